// The text side of the Dorvel-family converters as pure byte code: the information reply parser,
// the short-information parser, the error-reply mapping, CR-ended lines and the 8-bit code page
// of their texts. No I/O: the probe, the reply reader and the device search use it, so each rule
// has its row in a table test and a fuzz target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvex {

// The information request "i\r\n" and the short-information request.
constexpr std::string_view kInfoRequest = "i\r\n";
constexpr std::string_view kShortInfoRequest = "\xE8\r";

// Converter type and mode from the information reply, and the serial number and version
// (a + (b << 8) + (c << 16) + (d << 24) of "Version a.b.c.d"). Each search starts where the
// previous one found its keyword; an output not asked for (null) is skipped and does not move
// that position. False when an asked-for keyword is missing. Never reads past the text.
bool ParseCvtInfo(std::string_view text, std::uint16_t* serial, std::uint32_t* version,
                  std::int32_t* cvtType, std::int32_t* mode);

// The one line of the short information: the number after "S/N:", and the number after the
// "Mode:" that follows it, plus 1 (so 0 is normal). False when either keyword is missing.
bool ParseShortInfo(std::string_view line, std::uint16_t* serial, std::int32_t* mode);

// The code of an error reply from the bytes after its 0x02 (the CR not included): H C is the
// controller not found, anything else (fewer than two bytes too) an unknown converter error.
std::int32_t MapErrorReply(const std::uint8_t* bytes, std::size_t count);

// The first CR-ended line of a buffer, without its CR and without one LF before it (the end of
// the previous line); the line, its CR and one LF directly after the CR leave the buffer.
// Nothing when the buffer holds no CR.
std::optional<std::string> takeLine(std::string& buffer);

// Windows-1251, the converters' and controllers' 8-bit code page, to UTF-16.
char16_t FromCp1251(std::uint8_t c);
std::u16string FromCp1251(std::string_view text);

} // namespace telvex
