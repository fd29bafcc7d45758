// Callbacks handed to the port library when the device kinds are registered.
#pragma once

#include "kanlo.h"

#include <cstdint>
#include <string>

namespace telvex {

// Fills the device record of a serial device from its answer to the probe request.
std::int32_t serialProbeCallback(const char* reply, std::int32_t length, void* result,
                                 KL_DeviceInfo* info, intptr_t, intptr_t, intptr_t);
// Network search replies (proxy and network converter search are not built yet: no device).
std::int32_t searchReplyCallback(const char* reply, std::int32_t length, void* record, void* user);

// Result of the converter information parser for a probe reply.
struct CvtInfoText {
    std::int32_t cvtType = 0;
    std::uint16_t serial = 0;
    std::uint32_t version = 0;
    std::int32_t mode = 0;
};
// The text-protocol information parser; a seam until the text-protocol converters are built.
extern bool (*parseCvtInfo)(const std::string& text, CvtInfoText* out);

} // namespace telvex
