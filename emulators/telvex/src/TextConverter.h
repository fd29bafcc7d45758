// The converter in front of the emulated controller bus, written from the wire description of
// the Dorvel family: its identity, the text replies it gives, the faults a test switches on, and
// the splitting of what the host writes into plain frames and text lines.
#pragma once

#include "AdvancedFrames.h"
#include "BootLoaders.h"
#include "EmuFrame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emu {

// Faults of the text dialogue.
struct TextFaults {
    int infoLines = 8;           // lines of the information reply: 6, 7, 8 or 9
    bool crOnly = false;         // lines end with CR alone
    bool emptyFirstLine = false; // an empty line before the reply
    bool leadingBlank = false;   // one line of the reply starts with a blank
    bool noMode = false;         // the reply names no mode
    bool unparsable = false;     // the reply names no serial number
    bool onePiece = false;       // the whole reply arrives at once instead of line by line
    int silent = 0;              // the next n text commands get no answer
    std::uint32_t delayMs = 0;   // every text reply arrives this late
};

struct ConverterModel {
    int type = 1; // 1: plain, ignores text; 2 to 5: the text-protocol family
    int mode = 1; // 0 none, 1 normal, 2 advanced, 3 test, 4 accept
    // The mode word as the reply spells it (any case); empty: the mode's own word.
    std::string modeWord;
    std::uint16_t serial = 4660;
    std::array<unsigned, 4> version{1, 2, 3, 4}; // "Version a.b.c.d"
    int channel = 5;
    // Plain frames in normal mode are answered only when the line runs at this speed.
    std::uint32_t lineSpeed = 19200;
    TextFaults text;
    FrameFaults frames; // of the advanced mode
    CvtBootLoader boot; // its own firmware update (with an image expected)
};

// The model word of a type ("" for type 2, which has none).
std::string modelWord(int type);
// The mode word as a converter of that mode writes it.
std::string modeWordOf(const ConverterModel& m);
// The information reply, one element a line with its line end (faults applied).
std::vector<std::string> infoReply(const ConverterModel& m, int controllers);
// Lines as one text.
std::string joined(const std::vector<std::string>& lines);
// The short information line.
std::string shortInfo(const ConverterModel& m);

// Mode from its number or word in any case; nothing for anything else.
std::optional<int> parseMode(const std::string& text);
// TYPE:MODE[:SERIAL[:VERSION]] of the command line, VERSION as a.b.c.d; false when malformed.
bool parseConverter(const std::string& text, ConverterModel* m);

// What the host writes, split as a converter of the family reads it: a 0xFA starts a plain
// frame (up to its 0xF5), any other byte belongs to a text line ended by CR; a LF directly after
// a CR belongs to that line end. A line longer than kMaxLine is dropped.
class HostStream {
public:
    static constexpr std::size_t kMaxLine = 4096;
    struct Item {
        enum Kind { PlainFrame, TextLine } kind;
        Bytes bytes; // the frame's payload, or the line without its CR
    };
    std::optional<Item> push(std::uint8_t byte);
    int rejected() const { return frame_.rejected(); }

private:
    bool inFrame_ = false;
    bool afterCr_ = false;
    bool overlong_ = false;
    FrameReceiver frame_;
    Bytes line_;
};

} // namespace emu
