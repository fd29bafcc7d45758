/*
 * Pulls numbers and words out of a converter's text replies by finding a keyword and reading what
 * follows it. ParseCvtInfo walks the reply forward with one position, while ParseShortInfo finds
 * both its keywords before it writes an output. Their numbers come from readDecimal, which moves
 * the position it is given past the digits. takeLine cuts lines off a buffer the caller owns, and
 * FromCp1251 turns text bytes into UTF-16. Nothing is kept between calls; all state lives in the
 * arguments.
 */
#include "TextReply.h"

#include "telvex.h"

#include <array>

namespace telvex {

namespace {

// Model words in the order they are searched; the first one found decides the type.
struct ModelWord {
    std::string_view word;
    std::int32_t cvtType;
};
constexpr std::array<ModelWord, 3> kModelWords = {ModelWord{"Q718-IP", 3}, ModelWord{"Q718-WEB", 4},
                                                  ModelWord{"Q2M-WEB", 5}};
constexpr std::int32_t kTypeWithoutModelWord = 2;

constexpr std::string_view kSerialKey = "S/N:";
constexpr std::string_view kVersionKey = "Version ";
constexpr std::string_view kModeKey = "Current mode ";
constexpr std::string_view kShortModeKey = "Mode:";
// One character after the mode keyword is always skipped (the colon of "Current mode : ...").
constexpr std::size_t kModeWordFrom = kModeKey.size() + 1;

// The order matters: an index here plus TX_CvtModeNormal is the mode returned. Entries must be
// lower case, as the word read is lowered before the comparison.
constexpr std::array<std::string_view, 4> kModeWords = {"normal", "advanced", "test", "accept"};

bool isSpace(char c) {
    // The range from tab to CR takes in LF too, so readDecimal can pass a line end before it meets
    // a digit.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A decimal number as the standard conversion reads it (leading blanks, a sign, digits; no
// digits gives 0), bounded by the text and taken modulo 2^32. `pos` moves past what was read.
std::uint32_t readDecimal(std::string_view text, std::size_t& pos) {
    std::size_t i = pos;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !isDigit(text[i]))
        return 0; // nothing read: the position stays where it was
    std::uint32_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    pos = i;
    return negative ? 0u - value : value;
}

// Up to four numbers separated by single points: a + (b << 8) + (c << 16) + (d << 24).
std::uint32_t readVersion(std::string_view text, std::size_t pos) {
    std::uint32_t version = 0;
    for (int part = 0; part < 4; ++part) {
        std::uint32_t n = readDecimal(text, pos);
        version += part == 0 ? n : (n & 0xFFu) << (8 * part);
        if (pos >= text.size() || text[pos] != '.')
            break;
        ++pos;
    }
    return version;
}

std::int32_t readModeWord(std::string_view text, std::size_t keyAt) {
    std::size_t begin = keyAt + kModeWordFrom;
    while (begin < text.size() && !isLetter(text[begin]))
        ++begin;
    // The start can lie past the end when the text stops at the keyword, and substr would throw
    // there.
    if (begin >= text.size())
        return TX_CvtModeNone;
    // The word runs to the CR, or to the end of the text without one, and must match whole:
    // "Advanced" matches, "Advanced x" gives TX_CvtModeNone.
    std::size_t end = text.find('\r', begin);
    std::string word(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    for (char& c : word)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (std::size_t i = 0; i < kModeWords.size(); ++i)
        if (word == kModeWords[i])
            return static_cast<std::int32_t>(i) + TX_CvtModeNormal;
    return TX_CvtModeNone;
}

} // namespace

bool ParseCvtInfo(std::string_view text, std::uint16_t* serial, std::uint32_t* version,
                  std::int32_t* cvtType, std::int32_t* mode) {
    std::size_t pos = 0;
    std::int32_t type = kTypeWithoutModelWord;
    for (const ModelWord& m : kModelWords) {
        std::size_t at = text.find(m.word);
        if (at != std::string_view::npos) {
            type = m.cvtType;
            pos = at + 1;
            break;
        }
    }
    // Written before the keyword checks, so the type is set even when the result is false.
    if (cvtType)
        *cvtType = type;
    if (serial) {
        std::size_t at = text.find(kSerialKey, pos);
        if (at == std::string_view::npos)
            return false;
        pos = at + kSerialKey.size();
        // A copy takes the reading, so the next search starts right after "S/N:" and not after the
        // digits.
        std::size_t number = pos;
        *serial = static_cast<std::uint16_t>(readDecimal(text, number));
    }
    if (version) {
        std::size_t at = text.find(kVersionKey, pos);
        if (at == std::string_view::npos)
            return false;
        pos = at + kVersionKey.size();
        *version = readVersion(text, pos);
    }
    if (mode) {
        std::size_t at = text.find(kModeKey, pos);
        if (at == std::string_view::npos)
            return false;
        *mode = readModeWord(text, at);
    }
    return true;
}

bool ParseShortInfo(std::string_view line, std::uint16_t* serial, std::int32_t* mode) {
    std::size_t at = line.find(kSerialKey);
    if (at == std::string_view::npos)
        return false;
    std::size_t pos = at + kSerialKey.size();
    std::size_t modeAt = line.find(kShortModeKey, pos);
    if (modeAt == std::string_view::npos)
        return false;
    // Both keywords are known to be present here, so a false result leaves the outputs untouched.
    std::uint32_t s = readDecimal(line, pos);
    pos = modeAt + kShortModeKey.size();
    std::uint32_t m = readDecimal(line, pos);
    if (serial)
        *serial = static_cast<std::uint16_t>(s);
    if (mode)
        *mode = static_cast<std::int32_t>(m + 1);
    return true;
}

std::int32_t MapErrorReply(const std::uint8_t* bytes, std::size_t count) {
    // The count is tested first, so a short reply is never read past its end.
    if (count >= 2 && bytes[0] == 'H' && bytes[1] == 'C')
        return TX_E_CTR_NOT_FOUND;
    return TX_E_CVT_UNKNOWN;
}

std::optional<std::string> takeLine(std::string& buffer) {
    std::size_t cr = buffer.find('\r');
    if (cr == std::string::npos)
        return std::nullopt;
    // The LF of a CR LF pair may arrive after its line was taken: "ab\r" gives "ab", then "\ncd\r"
    // gives "cd".
    std::size_t begin = !buffer.empty() && buffer[0] == '\n' ? 1 : 0;
    std::string line = buffer.substr(begin, cr - begin);
    std::size_t end = cr + 1;
    if (end < buffer.size() && buffer[end] == '\n')
        ++end;
    buffer.erase(0, end);
    return line;
}

char16_t FromCp1251(std::uint8_t c) {
    // 0x80 to 0xBF: the Serbian, Macedonian, Ukrainian and Belarusian letters and the signs
    // around them; 0x98 has no character and keeps its own value.
    static constexpr char16_t kHigh[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    if (c < 0x80)
        return c;
    // Both cases lie in one run: 0xC0 gives 0x0410 and 0xE0 gives 0x0430.
    if (c >= 0xC0)
        return static_cast<char16_t>(0x0410 + (c - 0xC0)); // А to я in alphabetical order
    // Only 0x80 to 0xBF get here, so the index stays within 0 to 63.
    return kHigh[c - 0x80];
}

std::u16string FromCp1251(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Each byte gives exactly one UTF-16 unit, so the length is kept.
    for (char c : text)
        out.push_back(FromCp1251(static_cast<std::uint8_t>(c)));
    return out;
}

} // namespace telvex
