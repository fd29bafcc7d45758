// Callbacks handed to the port library when the device kinds are registered.
#pragma once

#include "kanlo.h"

#include <cstdint>

namespace telvex {

// Fills the device record of a serial device from its answer to the probe request.
std::int32_t serialProbeCallback(const char* reply, std::int32_t length, void* result,
                                 KL_DeviceInfo* info, intptr_t, intptr_t, intptr_t);
// Network search replies (proxy and network converter search are not built yet: no device).
std::int32_t searchReplyCallback(const char* reply, std::int32_t length, void* record, void* user);

} // namespace telvex
