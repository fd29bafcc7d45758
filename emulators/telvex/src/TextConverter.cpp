/*
 * Covers the text side of the emulated converter: it builds the information replies from a
 * ConverterModel, parses a mode or a whole converter description, and splits the host's bytes into
 * text lines and plain frames. The free functions keep no state between calls. HostStream takes
 * one byte at a time, is either inside a frame or gathering a line, and returns an item on the
 * byte that completes it. Mode numbers index both word tables, so the two must keep the same
 * order.
 */
#include "TextConverter.h"

#include <cctype>
#include <cstdio>

namespace emu {

namespace {
const char* const kModeWords[] = {"Unknown", "Normal", "Advanced", "Test", "Accept"};
const char* const kModeNames[] = {"none", "normal", "advanced", "test", "accept"};

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can
    // be; hence the cast.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

std::string modelWord(int type) {
    switch (type) {
    case 3:
        return "Q718-IP";
    case 4:
        return "Q718-WEB";
    case 5:
        return "Q2M-WEB";
    default:
        return "";
    }
}

std::string modeWordOf(const ConverterModel& m) {
    if (!m.modeWord.empty())
        return m.modeWord;
    // A mode outside 0 to 4 gets the word for 0 instead of reading past the table.
    return m.mode >= 0 && m.mode <= 4 ? kModeWords[m.mode] : kModeWords[0];
}

std::vector<std::string> infoReply(const ConverterModel& m, int controllers) {
    const TextFaults& f = m.text;
    const std::string model = modelWord(m.type);
    std::vector<std::string> lines = {
        "DORVEL " + (model.empty() ? std::string("Q718") : model) + " converter",
        f.unparsable ? "Serial number unknown" : "S/N: " + std::to_string(m.serial),
        "Version " + std::to_string(m.version[0]) + "." + std::to_string(m.version[1]) + "." +
            std::to_string(m.version[2]) + "." + std::to_string(m.version[3]),
        f.noMode ? "Operating as configured" : "Current mode : " + modeWordOf(m),
        std::string(f.leadingBlank ? " " : "") + "Channel: " + std::to_string(m.channel),
        "Line speed: " + std::to_string(m.lineSpeed),
        "\xC3\xEE\xF2\xEE\xE2", // "Готов" (ready) in the converter's code page, Windows-1251
        "Controllers: " + std::to_string(controllers),
        "End of information",
    };
    // Nine lines are built and then cut from the end: 3 keeps the first three, 12 is taken as 9
    // and -1 as 0. The empty first line is added after the cut, so it comes on top of that number.
    lines.resize(static_cast<std::size_t>(f.infoLines < 0 ? 0 : f.infoLines > 9 ? 9 : f.infoLines));
    if (f.emptyFirstLine)
        lines.insert(lines.begin(), "");
    const char* end = f.crOnly ? "\r" : "\r\n";
    for (auto& l : lines)
        l += end;
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        all += l;
    return all;
}

std::string shortInfo(const ConverterModel& m) {
    // The short form counts modes from one lower: mode 1 is written as 0, mode 4 as 3.
    return "S/N: " + std::to_string(m.serial) + ", Mode: " + std::to_string(m.mode - 1) +
           (m.text.crOnly ? "\r" : "\r\n");
}

// Takes a digit or a name in any letter case: "2" and "Advanced" both give 2.
std::optional<int> parseMode(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '4')
        return text[0] - '0';
    const std::string l = lower(text);
    for (int i = 0; i < 5; ++i)
        if (l == kModeNames[i])
            return i;
    return std::nullopt;
}

// Reads "type:mode[:serial[:version]]": "4:test:1234:1.2" gives type 4, mode 3, serial 1234 and
// version 1.2.0.0. Fields left out keep the values *m had.
bool parseConverter(const std::string& text, ConverterModel* m) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (;;) {
        std::size_t colon = text.find(':', pos);
        parts.push_back(text.substr(pos, colon == std::string::npos ? colon : colon - pos));
        if (colon == std::string::npos)
            break;
        pos = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 4 || parts[0].size() != 1 || parts[0][0] < '1' ||
        parts[0][0] > '5')
        return false;
    // Changes go to a copy, so a text refused halfway leaves *m as it was.
    ConverterModel c = *m;
    c.type = parts[0][0] - '0';
    std::optional<int> mode = parseMode(parts[1]);
    if (!mode)
        return false;
    c.mode = *mode;
    // A mode given by name keeps its spelling for the reply; a digit clears it, so modeWordOf
    // falls back to the table. parseMode has already refused an empty part, so the first character
    // exists.
    c.modeWord = std::isdigit(static_cast<unsigned char>(parts[1][0])) ? "" : parts[1];
    if (parts.size() > 2) {
        unsigned serial = 0;
        char extra = 0;
        // The extra character catches text behind the number: "12x" converts two items and is
        // refused.
        if (std::sscanf(parts[2].c_str(), "%u%c", &serial, &extra) != 1 || serial > 0xFFFF)
            return false;
        c.serial = static_cast<std::uint16_t>(serial);
    }
    if (parts.size() > 3) {
        unsigned v[4] = {0, 0, 0, 0};
        char extra = 0;
        int n = std::sscanf(parts[3].c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &extra);
        if (n < 1 || n > 4 || v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] > 255)
            return false;
        c.version = {v[0], v[1], v[2], v[3]};
    }
    *m = c;
    return true;
}

std::optional<HostStream::Item> HostStream::push(std::uint8_t byte) {
    if (inFrame_) {
        std::optional<Bytes> payload = frame_.push(byte);
        // The end byte leaves the frame state even if no payload came out, so a bad frame cannot
        // swallow the text after it.
        if (byte == 0xF5)
            inFrame_ = false;
        if (payload)
            return Item{Item::PlainFrame, std::move(*payload)};
        return std::nullopt;
    }
    if (byte == 0xFA) { // a plain frame starts; an unfinished text line is dropped
        inFrame_ = true;
        afterCr_ = false;
        overlong_ = false;
        line_.clear();
        frame_.push(byte);
        return std::nullopt;
    }
    // The line was already returned at its "\r", so the "\n" of a "\r\n" is skipped here and does
    // not begin the next line. A "\n" without "\r" before it is kept as text.
    if (byte == '\n' && afterCr_) {
        afterCr_ = false;
        return std::nullopt;
    }
    afterCr_ = byte == '\r';
    if (byte == '\r') {
        Item item{Item::TextLine, std::move(line_)};
        line_.clear();
        // The line outgrew the limit and lost its beginning, so its end is swallowed and the next
        // line starts clean.
        if (overlong_) {
            overlong_ = false;
            return std::nullopt;
        }
        return item;
    }
    // Dropping what was gathered bounds the memory; the flag stays set until "\r" or a frame
    // start.
    if (line_.size() >= kMaxLine) {
        overlong_ = true;
        line_.clear();
    }
    line_.push_back(byte);
    return std::nullopt;
}

} // namespace emu
