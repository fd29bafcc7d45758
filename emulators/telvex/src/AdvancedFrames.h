// Advanced frames as the emulated converter reads and writes them, written from the wire
// description apart from the library's codec so that each checks the other: a request line
// (type byte, groups with the top-bit byte first) into its payload, a reply into its line
// (groups with the top-bit byte last), with the faults a test switches on.
#pragma once

#include "EmuFrame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace emu {

// A request frame as the converter checked it.
struct AdvancedRequest {
    std::uint8_t channel = 0;
    std::uint8_t sequence = 0;
    Bytes payload; // the frame type, three bytes not transmitted (zero), byte 4 on
};

// Faults of the advanced mode; counts are of frames still to come.
struct FrameFaults {
    int silent = 0;                  // no answer at all
    int notFound = 0;                // answered 02 H C
    int unknownError = 0;            // answered 02 H x
    int badSum = 0;                  // a byte sum other than 0xFF
    int zeroSum = 0;                 // a byte sum of 0, as a request's
    int partialGroup = 0;            // the last group lacks its top-bit byte
    std::string before;              // a text line sent before every reply frame
    std::string after;               // bytes sent after every reply frame, in the same piece
    std::size_t splitChunk = 0;      // replies arrive in pieces of this many bytes
    std::uint32_t bitmapDelayMs = 0; // the controller bitmap arrives this late
};

// Five bytes of a request group into four: the first byte carries the top bits (of the first
// byte in its bit 3); bytes at 0xC0 and above travel XOR 0xCA.
std::array<std::uint8_t, 4> unpackRequestGroup(const std::uint8_t* five);
// Four bytes into a reply group: the low seven bits of each (XOR 0xCA below 0x30), then the
// top bits (of the first byte in bit 0) XOR 0xCA.
std::array<std::uint8_t, 5> packReplyGroup(const std::uint8_t* four);

// A request line (type byte first, without its CR): nothing when its groups, bytes, length or
// check byte break the rules. Bytes 4 to 7 travel reversed on `reversedChannel`.
std::optional<AdvancedRequest> readRequest(const Bytes& line, int reversedChannel = 5);

struct ReplyShape {
    bool badSum = false;
    bool zeroSum = false;
    bool partialGroup = false;
};
// The reply line (with its CR) of a frame whose bytes from 4 on are `body`: the header gets the
// length and the check byte that make the sum 0xFF, the channel and the sequence.
Bytes writeReply(std::uint8_t type, std::uint8_t channel, std::uint8_t sequence, Bytes body,
                 const ReplyShape& shape = {}, int reversedChannel = 5);

} // namespace emu
