#include "ProbeCallback.h"

namespace telvex {

namespace {
bool noTextProtocolParser(const std::string&, CvtInfoText*) {
    return false;
}
} // namespace

bool (*parseCvtInfo)(const std::string& text, CvtInfoText* out) = noTextProtocolParser;

std::int32_t serialProbeCallback(const char* reply, std::int32_t length, void*, KL_DeviceInfo* info,
                                 intptr_t, intptr_t, intptr_t) {
    if (!info)
        return 0;
    if (!reply) {
        std::int32_t type = info->kind == 1 ? 2 : 1;
        info->cvtType = info->cvtTypeCopy = type;
        return 1;
    }
    std::string text(reply, length > 0 ? static_cast<std::size_t>(length) : 0);
    auto lf = text.find('\n');
    if (lf == std::string::npos || lf < 2)
        return 0;
    CvtInfoText parsed;
    if (!parseCvtInfo(text, &parsed))
        return 0;
    info->cvtType = info->cvtTypeCopy = parsed.cvtType;
    info->serial = parsed.serial;
    info->version = parsed.version;
    info->mode = parsed.mode;
    return 1;
}

std::int32_t searchReplyCallback(const char*, std::int32_t, void*, void*) {
    return 0;
}

} // namespace telvex
