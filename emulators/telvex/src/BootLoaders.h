// The boot loaders of the emulated devices, written from the dialogues' description: a
// controller's (started by PROG, asked with NEXT, taking blocks behind an echoed header, the
// information text, a finish status, the check after the restart) and the converter's (started by
// "PROG" C0 0D, asking blocks with ASK lines, taking them framed as RFC 1055, then the trailer).
// Faults a test switches on. Each keeps what it received, for the test to compare.
#pragma once

#include "EmuFrame.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace emu {

// What the controller boot loader answers, in neither frame's bytes: LineEmulator writes it.
struct BootAnswer {
    enum Kind { Boot, Block, ShortBlock, Info, AskAgain, Finished, Bad, Short } kind = Boot;
    std::uint16_t counter = 0; // of the request: the data frame's header must echo it
    std::uint32_t offset = 0;
    std::uint8_t length = 0;
    std::uint8_t status = 0;
};

struct CtrBootLoader {
    Bytes expected;          // the image the controller must end up with
    std::uint8_t block = 64; // the longest block asked
    std::string info;        // the information text expected; empty: none is asked for
    int progAfter = 0;       // PROG requests that do not start it yet (-1: none ever does)
    bool bootFirst = true;   // the first NEXT is answered "BOOT"
    int silentNexts = 0;     // the first so many NEXT get no answer
    int stuckBoot = 0;       // so many more NEXT answered "BOOT"
    int askAgainAt = -1;     // a reply of type 128 before block request k
    int shortAt = -1;        // block request k comes too short once
    int badAt = -1;          // the reply to data frame k is of an unknown type
    int shortReplyAt = -1;   // the reply to data frame k ends before its type
    int silentFrom = -1;     // from block request k on nothing answers
    bool pastEnd = false;    // the last block request asks one byte beyond the image
    int checksIgnored = 0;   // checks after the restart not answered (-1: none is)
    // The new firmware starts this long after the finish (on `clock`, milliseconds): checks
    // before then are not answered (and not counted in checksIgnored).
    std::uint32_t restartMs = 0;
    std::function<std::uint32_t()> clock;

    // What happened.
    bool running = false; // flag 0x2 of the information by serial number
    int progs = 0;
    int nexts = 0;
    int dataFrames = 0;
    Bytes received;
    std::string infoSeen;
    bool finished = false;
    int checks = 0; // answered or not, the restart's included

    // PROG: starts it (the dialogue anew) once progAfter requests went before.
    void prog();
    std::optional<BootAnswer> next();
    // A data frame whose header echoes a request (counter, offset, length); nothing when it
    // echoes none the boot loader asked.
    std::optional<BootAnswer> data(std::uint16_t counter, std::uint32_t offset, std::uint8_t length,
                                   const Bytes& bytes);
    std::optional<BootAnswer> information(std::uint16_t counter, const std::string& text);
    bool check();

private:
    std::optional<BootAnswer> request(); // the next request of the dialogue
    bool bootSent_ = false;
    bool askedAgain_ = false;
    bool shortSent_ = false;
    int blocksAsked_ = 0;
    std::uint16_t counter_ = 0;
    std::uint32_t finishedAt_ = 0;
    int checksAfterRestart_ = 0;
    std::optional<BootAnswer> current_; // the request the host answers now
};

struct CvtBootLoader {
    Bytes expected;           // the image
    Bytes expectedTrailer;    // the trailer
    std::uint32_t block = 64; // the length of the blocks asked
    bool framedProg = false;  // PROG inside a plain frame starts it too
    int silentAfter = -1;     // after this many blocks it falls silent
    bool outOfRange = false;  // its first ask is for a block beyond the image
    bool stuck = false;       // it asks for the first block again and again

    // What happened.
    bool active = false;
    bool done = false;
    int progs = 0;
    int rejectedFrames = 0; // broken escapes, blocks of the wrong length
    Bytes received;
    Bytes trailer;

    // The ASK line that starts the dialogue.
    std::string start();
    // Bytes of the host while active: the ASK lines they bring.
    std::string receive(const std::uint8_t* bytes, std::size_t length);

private:
    std::string ask();
    std::string frameDone(const Bytes& frame);
    std::uint32_t nextBlock_ = 0;
    int blocks_ = 0;
    Bytes frame_;
};

// Sample firmware images for tests, benchmarks and the emulator program. A controller's buffer:
// `size` bytes whose last 4 give their length (the whole buffer is the image). A converter's:
// a body, the trailer, the trailer's length and the buffer's length (the whole buffer is the
// image), with the trailer apart.
Bytes sampleControllerImage(std::uint32_t size);
struct SampleConverterImage {
    Bytes buffer;
    Bytes trailer;
};
SampleConverterImage sampleConverterImage(std::uint32_t body, std::uint32_t trailer);

// RFC 1055 framing as the boot loader reads it: the frame of bytes ending with C0; nothing for a
// broken escape.
std::optional<Bytes> slipDecode(const Bytes& framed);

} // namespace emu
