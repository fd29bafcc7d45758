// The boot loaders' dialogues as pure bytes: the firmware image with its length (and a
// converter's trailer), the controller boot loader's requests, replies, data frames and
// information answers in plain and advanced frames (one table of places for both), the check
// that the new firmware runs, and the converter boot loader's "ASK" requests and blocks framed
// as RFC 1055. No I/O: Firmware.cpp carries what is built here, so each rule has a table test
// and a fuzz target, checked against the emulator's own boot loaders.
#pragma once

#include "FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace telvex::fw {

using frame::Bytes;

// A firmware image: the last 4 bytes of the buffer give L (low byte first); the image is the
// last L bytes of the buffer.
struct Image {
    const std::uint8_t* data = nullptr; // start of the image
    std::uint32_t length = 0;           // L
};
// The image of a controller's buffer: nothing when the buffer is shorter than 5 bytes or L is
// larger than the buffer.
std::optional<Image> controllerImage(const std::uint8_t* buffer, std::int64_t length);
// A converter's buffer also holds the trailer length T in the 4 bytes before L, and the T bytes
// of the trailer before those: nothing unless the buffer holds its 8-byte footer, the trailer
// fits before it and L fits the buffer.
struct ConverterImage {
    Image image;
    const std::uint8_t* trailer = nullptr;
    std::uint32_t trailerLength = 0;
};
std::optional<ConverterImage> converterImage(const std::uint8_t* buffer, std::int64_t length);

// Where the controller boot loader's fields lie, in plain and in advanced frames.
struct BootProtocol {
    bool advanced;
    std::size_t bootAt;      // "BOOT": the boot loader announces itself
    std::size_t typeAt;      // reply type
    std::size_t offsetAt;    // block offset, 24-bit, low byte first
    std::size_t lengthAt;    // block length
    std::size_t statusAt;    // finish status
    std::size_t headerAt;    // the 9 bytes echoed in front of a block or an answer
    std::size_t minReply;    // of a reply to NEXT
    std::size_t finishMin;   // of a reply of type 255
    std::size_t checkMin;    // of the reply to the check that the new firmware runs
    std::int32_t checks;     // checks before giving up
    std::int32_t nextTurns;  // the block dialogue's turns at least (else the converter's tries)
    std::int32_t freeStarts; // failed starts of the boot loader not counted as attempts
    Bytes dataPrefix;        // in front of a data frame's header
    Bytes infoPrefix;        // in front of an information answer's header
};
const BootProtocol& plainBoot();
const BootProtocol& advancedBoot();

constexpr std::size_t kHeaderBytes = 9;
// Reply types of the boot loader.
constexpr std::uint8_t kBlockRequest = 1;
constexpr std::uint8_t kInfoRequest = 2;
constexpr std::uint8_t kAskAgain = 128;
constexpr std::uint8_t kFinished = 255;

// The requests: the boot loader starts, the next step, the check that the new firmware runs.
Bytes progRequest(const BootProtocol& p, std::uint16_t serial);
Bytes nextRequest(const BootProtocol& p, std::uint16_t serial);
Bytes checkRequest(const BootProtocol& p, std::uint16_t serial);

// What a reply to NEXT (or to a data frame) asks.
struct BootReply {
    enum Kind { Boot, Block, ShortBlock, Info, AskAgain, Finished, Bad } kind = Bad;
    std::uint32_t offset = 0; // Block
    std::uint32_t length = 0; // Block
    std::uint8_t status = 0;  // Finished
};
BootReply readBootReply(const BootProtocol& p, const Bytes& reply);
// The data frame for a block request: the prefix, the echoed header and the block from the
// image; nothing when the block's end lies beyond the image.
std::optional<Bytes> blockFrame(const BootProtocol& p, const Bytes& reply, const BootReply& r,
                                const Image& image);
// The answer to an information request: the prefix, the echoed header and the caller's text.
Bytes infoAnswer(const BootProtocol& p, const Bytes& reply, std::string_view text);
// The longest information text an answer can carry (the frames take 256 bytes at most).
std::size_t maxInfoText(const BootProtocol& p);

// The converter boot loader.
// "PROG" C0 0D: the boot loader starts.
Bytes converterProg();
// "ASK", the block length in hexadecimal, one separator, the block number in decimal; nothing
// for a text without one or with numbers beyond their bounds.
struct Ask {
    std::uint32_t length = 0;
    std::uint32_t block = 0;
};
constexpr std::uint32_t kTrailerBlock = 999;
std::optional<Ask> parseAsk(std::string_view text);
// The bytes an ASK wants: the trailer for block 999, else length bytes at length * block of
// the image; nothing when they lie outside.
std::optional<std::pair<std::uint32_t, std::uint32_t>> askedRange(const Ask& ask,
                                                                  std::uint32_t imageLength);
// A block framed as RFC 1055: C0 as DB DC, DB as DB DD, one C0 at the end.
Bytes slipFrame(const std::uint8_t* bytes, std::size_t length);

} // namespace telvex::fw
