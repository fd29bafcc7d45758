// The texts of the proxy service and of the network converter search, as pure bytes: the CONN and
// LIST commands (bounded, a code never carries a second command), the proxy's answers, and the
// search reply of a network converter. No I/O: ProxyService.cpp and the search reply callback
// carry what is built and read here, so each rule has a table test and a fuzz target.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvex::proxy {

// "CONN %.4X %s" with its terminating zero byte, within 256 bytes; nothing when the code holds
// a control character or the command does not fit.
std::optional<std::string> connCommand(std::uint32_t serial, std::string_view code);
// "LIST %s" without a terminator, within 2048 bytes; nothing as above.
std::optional<std::string> listCommand(std::string_view code);
// Whether a code could go in a command at all (no control characters).
bool codeIsText(std::string_view code);

// The proxy's answer to CONN, its one line without the line end: 0 for "OK",
// TX_E_CVT_NOT_FOUND "NONE", TX_E_CVT_BUSY "BUSY", TX_E_BAD_ANSWER for any other.
std::int32_t connAnswer(std::string_view line);

// The LIST answer is read until one of these: a CR or LF, this many bytes, the peer closing.
constexpr std::size_t kListAnswerMax = 2047;
bool listAnswerComplete(std::string_view received);
// Serial numbers of a LIST answer: 5-character fields from the sixth character, each a
// hexadecimal number; 0 skipped. Stored from index *count on while *count is below size (a null
// buffer only counts).
void readList(std::string_view answer, std::uint16_t* buffer, std::int32_t size,
              std::int32_t* count);

// A network converter's reply to the search request.
struct SearchReply {
    std::int32_t model = 0; // 0 Q718IP, 1 Q718, 2 Q2M
    std::uint16_t serial = 0;
    std::uint32_t version = 0;
    std::int32_t cvtType = 0;
    std::int32_t interfaceMode = 0; // 255 ALL, 1 VCP, 2 WEB, 0 other
    struct Line {
        std::uint32_t port = 0; // 0: none (also for ports above 0xBFFF)
        std::string connection; // empty: nobody connected
    };
    std::array<Line, 2> lines;
};
enum class SearchParse { Ok, Malformed, TooFewTokens };
// Tokens are read in order; a malformed one (wrong word or prefix, a number that overflows) ends
// the reading. Texts are cut to kMaxConnection characters.
constexpr std::size_t kMaxConnection = 63;
SearchParse parseSearchReply(std::string_view text, SearchReply* out);

} // namespace telvex::proxy
