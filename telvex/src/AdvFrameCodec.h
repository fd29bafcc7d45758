// Advanced frames of the Dorvel family as pure bytes: the groups that carry four bytes in five
// printable ones, the frame around a request payload (type byte, header group, payload groups,
// CR), the decoding of a reply line, the payloads of every request and the reading of their
// replies. No I/O: CTelvexCvt carries what is built here, so each rule has a table test and a
// fuzz target, checked against the emulator's own codec.
#pragma once

#include "CtrCommands.h"
#include "FrameCodec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace telvex::adv {

using frame::Bytes;

// Frame types (byte 0 of a payload and of a reply line).
constexpr std::uint8_t kTypeRequest = 0x1F; // to controllers, and by serial number
constexpr std::uint8_t kTypeInfo = 0x20;    // information by address
// Bytes below 0x30 travel XOR this, so a frame never holds CR, LF, 0x02 or a type byte.
constexpr std::uint8_t kMask = 0xCA;
constexpr std::size_t kMinPayload = 4;
constexpr std::size_t kMaxPayload = 256;
// On this channel (the low byte of the converter's) payload bytes 4 to 7 travel in reverse
// order, both ways.
constexpr std::int32_t kReversedChannel = 5;
// A valid reply's bytes add up to this (a request's to 0).
constexpr std::uint8_t kReplySum = 0xFF;

// Decoded reply: check, length, channel, sequence, then the reply bytes.
constexpr std::size_t kReplyLengthAt = 1;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kNoControllerAt = 5; // bit 7 in a reply too short for data
constexpr std::uint8_t kNoController = 0x80;
constexpr std::size_t kReplyDataAt = 8;
constexpr std::uint8_t kAcknowledged = 'U';
// A controller request reads its reply with this minimum length.
constexpr std::size_t kCtrReplyMinLength = 6;

// Four bytes into a request group: the top-bit byte first, then the low seven bits of each.
std::array<std::uint8_t, 5> encodeRequestGroup(const std::uint8_t* four);
// A reply group into its four bytes: the top-bit byte last.
std::array<std::uint8_t, 4> decodeReplyGroup(const std::uint8_t* five);

// The wire form of a payload (4 to 256 bytes; a shorter one gives nothing) with the channel's
// low byte and the sequence in its header.
Bytes encodeFrame(const std::uint8_t* payload, std::size_t length, std::int32_t channel,
                  std::uint8_t sequence);
// A reply line (type byte first, without its CR) into the frame it carries, cut to its length;
// nothing when it is not valid: fewer than 4 bytes, a length under 4 or beyond what the line
// carries, or a byte sum other than 0xFF. A last group that lacks bytes is not decoded.
std::optional<Bytes> decodeFrame(const std::uint8_t* line, std::size_t length,
                                 std::int32_t channel);

// Payloads of the requests.
Bytes bitmapRequest();
// A controller command: short form with the data from byte 6 (at least 8 bytes), long form
// with bytes 6 and 7 zero and the data from byte 8.
Bytes ctrRequest(std::uint8_t address, const ctr::Request& request);
ctr::CvtRequest infoByAddress(std::uint8_t address);
ctr::CvtRequest infoBySerial(std::uint16_t serial);
// Line index from 0; it travels as index + 1 in one byte, so 0 to 254 (else TX_E_INVALIDARG).
ctr::CvtRequest infoLine(std::uint16_t serial, std::int32_t line);
ctr::CvtRequest setAddressBySerial(std::uint16_t serial, std::uint8_t address);

// Whether a controller refused a command that wants no reply data (its first data byte is
// no acknowledgement); the request is then tried again.
bool refused(const Bytes& reply, const ctr::Request& request);
// The data of a controller's reply, cut to the request's reply size: TX_E_CTR_NOT_FOUND when a
// reply too short for data says nobody answered, TX_E_BAD_ANSWER for any other short reply or
// fewer data bytes than the request needs (raised).
Bytes replyData(const Bytes& reply, const ctr::Request& request);

// What an information reply by address gives; its text is the rest of the reply.
struct InfoNormReply {
    std::uint16_t serial = 0;
    std::uint8_t type = 0;
    std::int32_t flags = 0;
    std::uint16_t version = 0;
    Bytes text;
};
// Decoders raise TX_E_BAD_ANSWER for a reply too short for their fields (text that took a
// frame's place included).
InfoNormReply decodeInfoNorm(const Bytes& reply);
// What the flags byte of an information reply by address tells about the controller when its
// version reply cannot be read: its memory (16, 32, 64 or 128 KB) and its flags.
ctr::VersionReply decodeCvtFlagsByte(std::uint8_t flags);
ctr::CtrInfoReply decodeInfoBySerial(const Bytes& reply);
Bytes decodeInfoLine(const Bytes& reply);

// The controller bitmap: bit i (byte i / 8, bit i % 8) set when a controller answers at
// address i + 2.
constexpr std::size_t kBitmapBytes = 13;
constexpr std::size_t kBitmapReplyLength = kReplyDataAt + kBitmapBytes;
constexpr std::uint8_t kFirstBitmapAddress = 2;
using Bitmap = std::array<std::uint8_t, kBitmapBytes>;
// Raises TX_E_BAD_ANSWER for a reply shorter than 21 bytes.
Bitmap decodeBitmap(const Bytes& reply);
std::vector<std::uint8_t> answeringAddresses(const Bitmap& bitmap);

} // namespace telvex::adv
