// Callbacks handed to the port library when the device kinds are registered.
#pragma once

#include "kanlo.h"

#include <cstdint>

namespace telvex {

// Fills the device record of a serial device from its answer to the probe request.
std::int32_t serialProbeCallback(const char* reply, std::int32_t length, void* result,
                                 KL_DeviceInfo* info, intptr_t, intptr_t, intptr_t);
// A network converter's reply to the search request: fills the device record (KL_NetDeviceInfo)
// and offers each of its two lines to the device callback in the port record. FALSE for a reply
// that is not a converter's (and 0x00040202 in *result for one of fewer than six tokens) or when
// the device callback stops.
std::int32_t searchReplyCallback(const char* reply, std::int32_t length, std::int32_t* result,
                                 void* record, KL_PortInfo* port, KL_NetDeviceProc proc,
                                 void* user);

} // namespace telvex
