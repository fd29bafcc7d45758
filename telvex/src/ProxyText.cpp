/*
 * Builds the proxy's commands and reads its answers and the network converters' search replies,
 * working on bytes alone. The command builders refuse a code with control characters or one too
 * long for the buffer sizes below, rather than cutting it. The readers take views into the
 * caller's text and copy out only the results. In a search reply the position of a token decides
 * its meaning, and the parser uses the small helpers for numbers, versions and interface words.
 */
#include "ProxyText.h"

#include "telvex.h"

#include <cstdio>
#include <vector>

namespace telvex::proxy {

namespace {

constexpr std::size_t kConnBuffer = 256;
constexpr std::size_t kListBuffer = 2048;
constexpr std::size_t kFieldsFrom = 5;
constexpr std::size_t kFieldWidth = 5;
constexpr std::uint32_t kLastPort = 0xBFFF;
constexpr std::size_t kTokens = 6;
// A token longer than this is no token of a search reply.
constexpr std::size_t kMaxToken = 255;

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number at the start of the text (0 when it has no digits); nothing when it goes
// beyond the limit.
std::optional<std::uint32_t> decimal(std::string_view text, std::uint32_t limit,
                                     std::size_t* used = nullptr) {
    // The limit is tested after each digit, so v is at most 0xFFFFFFFF before it is multiplied and
    // 64 bits cannot overflow. Reading stops at the first other character: "80x" gives 80.
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (v > limit)
            return std::nullopt;
    }
    if (used)
        *used = i;
    return static_cast<std::uint32_t>(v);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// "SW:a.b.c" as the reply's version: one byte each; missing numbers are 0.
std::optional<std::uint32_t> version(std::string_view text) {
    // A text without the prefix is version 0, not an error; only a number above 255 makes the
    // reply malformed.
    if (!startsWith(text, "SW:"))
        return 0;
    text.remove_prefix(3);
    std::uint32_t v = 0;
    for (int part = 0; part < 3; ++part) {
        std::size_t used = 0;
        std::optional<std::uint32_t> n = decimal(text, 255, &used);
        if (!n)
            return std::nullopt;
        if (used == 0)
            break;
        // The first number goes into the lowest byte: "SW:1.2.3" gives 0x030201.
        v |= *n << (8 * part);
        text.remove_prefix(used);
        if (text.empty() || text[0] != '.')
            break;
        text.remove_prefix(1);
    }
    return v;
}

std::int32_t interfaceModeOf(std::string_view word) {
    if (word == "ALL")
        return 255;
    if (word == "VCP")
        return 1;
    if (word == "WEB")
        return 2;
    return 0;
}

} // namespace

bool codeIsText(std::string_view code) {
    // The cast lets bytes from 0x80 up pass; as a signed char they would be negative and count as
    // control characters.
    for (char c : code)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::optional<std::string> connCommand(std::uint32_t serial, std::string_view code) {
    if (!codeIsText(code) || code.size() >= kConnBuffer)
        return std::nullopt;
    // Precision 4 is a minimum: 0x2F gives "002F", and a full 32-bit serial gives 8 digits. The
    // head is then 14 characters and its terminator, which fits in 16.
    char head[16];
    const int n = std::snprintf(head, sizeof head, "CONN %.4X ", serial);
    std::string command = std::string(head, static_cast<std::size_t>(n)).append(code);
    // The added 1 is for the zero byte. A serial of four digits makes a head of 10 characters,
    // which leaves 245 for the code.
    if (command.size() + 1 > kConnBuffer)
        return std::nullopt;
    command.push_back('\0');
    return command;
}

std::optional<std::string> listCommand(std::string_view code) {
    if (!codeIsText(code))
        return std::nullopt;
    std::string command = std::string("LIST ").append(code);
    // One byte of the buffer stays free, so the command has at most 2047 bytes, of which 2042 can
    // be the code.
    if (command.size() + 1 > kListBuffer)
        return std::nullopt;
    return command;
}

std::int32_t connAnswer(std::string_view line) {
    if (line == "OK")
        return 0;
    if (line == "NONE")
        return TX_E_CVT_NOT_FOUND;
    if (line == "BUSY")
        return TX_E_CVT_BUSY;
    return TX_E_BAD_ANSWER;
}

bool listAnswerComplete(std::string_view received) {
    return received.size() >= kListAnswerMax ||
           received.find_first_of("\r\n") != std::string_view::npos;
}

void readList(std::string_view answer, std::uint16_t* buffer, std::int32_t size,
              std::int32_t* count) {
    // Fields are found by position, not by separator, and the last may be shorter than five
    // characters.
    for (std::size_t at = kFieldsFrom; at < answer.size(); at += kFieldWidth) {
        std::string_view field = answer.substr(at, kFieldWidth);
        while (!field.empty() && field[0] == ' ')
            field.remove_prefix(1);
        std::uint32_t v = 0;
        // The first character that is not a hexadecimal digit ends the number, so "002F " gives
        // 0x2F. A field holding just the line end gives 0 and is skipped below.
        for (char c : field) {
            const int d = hexDigit(c);
            if (d < 0)
                break;
            v = (v << 4) | static_cast<std::uint32_t>(d);
        }
        const auto serial = static_cast<std::uint16_t>(v);
        if (serial == 0)
            continue;
        // The size limits the count even when there is no buffer.
        if (*count >= size)
            return;
        if (buffer)
            buffer[*count] = serial;
        ++*count;
    }
}

SearchParse parseSearchReply(std::string_view text, SearchReply* out) {
    // The reply is a text: up to its first zero byte, without its line end.
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    std::vector<std::string_view> tokens;
    // Empty tokens are skipped, so several spaces count as one. Whatever follows the sixth token
    // is ignored.
    while (tokens.size() < kTokens && !text.empty()) {
        const std::size_t space = text.find(' ');
        std::string_view token = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        if (token.empty())
            continue;
        if (token.size() > kMaxToken)
            return SearchParse::Malformed;
        tokens.push_back(token);
    }
    // Filled on the side and moved to *out only at the end, so a failed parse leaves the caller's
    // record as it was.
    SearchReply r;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string_view t = tokens[i];
        if (i == 0) {
            // The first token has three parts: "Q718-WEB-SW:1.2.3" splits into the model Q718, the
            // interface word WEB and the version text.
            const std::size_t dash = t.find('-');
            const std::size_t second =
                dash == std::string_view::npos ? dash : t.find('-', dash + 1);
            if (second == std::string_view::npos)
                return SearchParse::Malformed;
            const std::string_view model = t.substr(0, dash);
            if (model == "Q718IP")
                r.model = 0;
            else if (model == "Q718")
                r.model = 1;
            else if (model == "Q2M")
                r.model = 2;
            else
                return SearchParse::Malformed;
            r.interfaceMode = interfaceModeOf(t.substr(dash + 1, second - dash - 1));
            std::optional<std::uint32_t> v = version(t.substr(second + 1));
            if (!v)
                return SearchParse::Malformed;
            r.version = *v;
            // Bit 2 is set in both WEB (2) and ALL (255), so a Q718 with either word is type 4,
            // and with VCP or another word type 3.
            r.cvtType = r.model == 0 ? 3 : r.model == 1 ? ((r.interfaceMode & 2) ? 4 : 3) : 5;
        } else if (i == 1) {
            if (!startsWith(t, "SN"))
                return SearchParse::Malformed;
            // "SN" without digits gives serial 0, while "SN70000" is beyond 16 bits and malformed.
            std::optional<std::uint32_t> serial = decimal(t.substr(2), 0xFFFF);
            if (!serial)
                return SearchParse::Malformed;
            r.serial = static_cast<std::uint16_t>(*serial);
        } else if (i <= 3) {
            const std::string_view prefix = i == 2 ? "L1_Port:" : "L2_Port:";
            if (!startsWith(t, prefix))
                return SearchParse::Malformed;
            std::optional<std::uint32_t> port = decimal(t.substr(prefix.size()), 0xFFFFFFFF);
            if (!port)
                return SearchParse::Malformed;
            // Port 49151 is kept and 49152 becomes 0, for which searchReplyCallback gives the host
            // without a port.
            r.lines[i - 2].port = *port > kLastPort ? 0 : *port;
        } else {
            const std::string_view prefix = i == 4 ? "L1_Conn:" : "L2_Conn:";
            if (!startsWith(t, prefix))
                return SearchParse::Malformed;
            std::string_view connection = t.substr(prefix.size(), kMaxConnection);
            if (connection == "0.0.0.0")
                connection = {};
            r.lines[i - 4].connection = std::string(connection);
        }
    }
    // Tested after the tokens, so a short reply with a wrong token is Malformed; TooFewTokens
    // means that those present were all well formed.
    if (tokens.size() < kTokens)
        return SearchParse::TooFewTokens;
    *out = std::move(r);
    return SearchParse::Ok;
}

} // namespace telvex::proxy
