/*
 * Turns converters' replies into the port library's records. A serial device's reply goes through
 * ParseCvtInfo and a network converter's through proxy::parseSearchReply, and a reply that fails
 * its parse leaves the device record untouched. A network reply then leads to up to two calls of
 * the device callback, both made with the same port record.
 */
#include "ProbeCallback.h"

#include "ProxyText.h"
#include "TextReply.h"
#include "telvex.h"

#include <algorithm>
#include <string>

#include <string_view>

namespace telvex {

namespace {
constexpr std::uint32_t kConnected = 0x1; // port record flag: the line has a connection

// 8-bit text into a wide field of `size` characters, cut and terminated.
void copyWide(const std::string& text, char16_t* field, std::size_t size) {
    // The size must be at least 1, since size - 1 wraps at 0. One place is kept for the
    // terminator, so a field of 4 takes 3 characters.
    const std::size_t n = std::min(text.size(), size - 1);
    // Without the cast a byte such as 0xE9 would widen to 0xFFE9 where char is signed.
    for (std::size_t i = 0; i < n; ++i)
        field[i] = static_cast<unsigned char>(text[i]);
    field[n] = 0;
}
} // namespace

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

std::int32_t searchReplyCallback(const char* reply, std::int32_t length, std::int32_t* result,
                                 void* record, KL_PortInfo* port, KL_NetDeviceProc proc,
                                 void* user) {
    proxy::SearchReply r;
    const proxy::SearchParse parsed =
        reply && length > 0
            ? proxy::parseSearchReply(std::string_view(reply, static_cast<std::size_t>(length)), &r)
            : proxy::SearchParse::TooFewTokens;
    // A malformed reply also returns 0 but leaves *result as it was.
    if (parsed == proxy::SearchParse::TooFewTokens && result)
        *result = TX_S_NOT_FOUND;
    if (parsed != proxy::SearchParse::Ok || !record || !port)
        return 0;
    // The replying converter's host: the port record's address before its last colon.
    std::string host;
    // The host is copied out first because the loop over the lines overwrites port->name with each
    // line's own address.
    for (std::size_t i = 0; i < std::size(port->name) && port->name[i]; ++i)
        host += port->name[i] < 0x100 ? static_cast<char>(port->name[i]) : '?';
    host = host.substr(0, host.rfind(':'));

    auto* device = static_cast<KL_NetDeviceInfo*>(record);
    device->model = r.model;
    device->serial = r.serial;
    device->version = r.version;
    device->cvtType = r.cvtType;
    device->mode = TX_CvtModeAdvanced;
    device->interfaceMode = r.interfaceMode;
    for (const proxy::SearchReply::Line& line : r.lines) {
        const std::string address = line.port ? host + ":" + std::to_string(line.port) : host;
        copyWide(address, port->name, std::size(port->name));
        copyWide(line.connection, port->connection, std::size(port->connection));
        // The second line reuses the first one's record, so the flag must be cleared as well as
        // set.
        if (line.connection.empty())
            port->flags &= ~kConnected;
        else
            port->flags |= kConnected;
        // A stop leaves the fields above filled but the state unchanged.
        if (proc && !proc(record, port, user))
            return 0;
    }
    device->state = -1;
    return 1;
}

} // namespace telvex
