#include "ProbeCallback.h"

#include "TextReply.h"

#include <string_view>

namespace telvex {

std::int32_t serialProbeCallback(const char* reply, std::int32_t length, void*, KL_DeviceInfo* info,
                                 intptr_t, intptr_t, intptr_t) {
    if (!info)
        return 0;
    if (!reply) {
        std::int32_t type = info->kind == 1 ? 2 : 1;
        info->cvtType = info->cvtTypeCopy = type;
        return 1;
    }
    std::string_view text(reply, length > 0 ? static_cast<std::size_t>(length) : 0);
    if (text.find('\n', 2) == std::string_view::npos)
        return 0; // no line ended after the first two characters: not an information reply
    std::uint16_t serial = 0;
    std::int32_t type = 0, mode = 0;
    std::uint32_t version = 0;
    if (!ParseCvtInfo(text, &serial, &version, &type, &mode))
        return 0;
    info->cvtType = info->cvtTypeCopy = type;
    info->serial = serial;
    info->version = version;
    info->mode = mode;
    return 1;
}

std::int32_t searchReplyCallback(const char*, std::int32_t, void*, void*) {
    return 0;
}

} // namespace telvex
