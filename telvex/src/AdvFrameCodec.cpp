/*
 * Turns request payloads into printable lines and reply lines into checked frames. A builder such
 * as ctrRequest gives a payload, and encodeFrame puts a computed header in place of its bytes 1 to
 * 3. On the way back decodeFrame undoes the groups and checks length and sum; replyData and the
 * decoders then read at offsets that count the four header bytes, so they fit its result and not
 * the raw line. No state is kept between calls.
 */
#include "AdvFrameCodec.h"

#include "Errors.h"
#include "telvex.h"

#include <algorithm>

namespace telvex::adv {

namespace {

constexpr std::uint8_t kInfoTag = 0xFD;
constexpr std::uint8_t kSetAddressTag = 0xF0;
constexpr std::uint8_t kSetAddressCount = 0x01;
constexpr std::uint8_t kPadBySerial = 0x20; // bytes 1 to 3 of the requests by serial number
constexpr std::size_t kLongFormData = 8;
constexpr std::size_t kMinShortPayload = 8;
// A line reply carries one byte after its text.
constexpr std::size_t kLineTextAt = 9;
constexpr std::size_t kLineMinReply = 10;

std::uint8_t masked(std::uint8_t b) {
    // Callers pass at most seven bits, so a masked byte lands in 0xC0 to 0xEF (0x00 gives 0xCA)
    // and an unmasked one stays in 0x30 to 0x7F. That gap lets decodeReplyGroup tell them apart by
    // the top bit alone.
    return b < 0x30 ? static_cast<std::uint8_t>(b ^ kMask) : b;
}

using frame::high;
using frame::low;
using frame::word;

void needLength(const Bytes& reply, std::size_t length) {
    if (reply.size() < length)
        throw tx_error(TX_E_BAD_ANSWER);
}

void appendGroup(Bytes& out, const std::uint8_t* four) {
    auto g = encodeRequestGroup(four);
    out.insert(out.end(), g.begin(), g.end());
}

// Payload bytes 4 to 7 as they travel: reversed on the reversed channel (as the converter sees
// it: the channel's low byte).
void reverseOnChannel(std::uint8_t* four, std::int32_t channel) {
    if (static_cast<std::uint8_t>(channel) == kReversedChannel)
        std::reverse(four, four + 4);
}

} // namespace

std::array<std::uint8_t, 5> encodeRequestGroup(const std::uint8_t* b) {
    // The first byte's top bit goes to bit 3, the last one's to bit 0: 80 01 02 FF gives top 0x09
    // and travels as C3 CA CB C8 7F.
    const std::uint8_t top = static_cast<std::uint8_t>(((b[0] >> 7) << 3) | ((b[1] >> 7) << 2) |
                                                       ((b[2] >> 7) << 1) | (b[3] >> 7));
    return {masked(top), masked(b[0] & 0x7F), masked(b[1] & 0x7F), masked(b[2] & 0x7F),
            masked(b[3] & 0x7F)};
}

std::array<std::uint8_t, 4> decodeReplyGroup(const std::uint8_t* r) {
    // Four bits are below 0x30 and so travel masked, hence no test here. Bit i belongs to byte i,
    // the opposite order to a request: CA 41 CB 7F C3 gives 80 41 01 FF.
    const std::uint8_t top = r[4] ^ kMask;
    std::array<std::uint8_t, 4> b{};
    for (int i = 0; i < 4; ++i) {
        b[i] = r[i] > 0x7F ? static_cast<std::uint8_t>(r[i] ^ kMask) : r[i];
        b[i] = static_cast<std::uint8_t>(b[i] | (((top >> i) & 1) << 7));
    }
    return b;
}

Bytes encodeFrame(const std::uint8_t* payload, std::size_t length, std::int32_t channel,
                  std::uint8_t sequence) {
    if (length < kMinPayload)
        return {};
    const std::uint8_t length8 = static_cast<std::uint8_t>(length);
    const std::uint8_t channel8 = static_cast<std::uint8_t>(channel);
    // The check byte is the negated sum of the rest: length 8, channel 1, sequence 2 and a zero
    // payload add up to 0x0B, so 0xF5 goes out and the total wraps to 0.
    std::uint8_t sum = static_cast<std::uint8_t>(length8 + channel8 + sequence);
    for (std::size_t i = kHeaderBytes; i < length; ++i)
        sum = static_cast<std::uint8_t>(sum + payload[i]);
    Bytes out;
    out.reserve(1 + 5 * (2 + length / 4) + 1);
    // Of the first four payload bytes only the type is sent, unencoded; bytes 1 to 3 are neither
    // sent nor summed.
    out.push_back(payload[0]);
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(0u - sum), length8, channel8,
                                    sequence};
    appendGroup(out, header);
    // The group of bytes 4 to 7 always goes, filled with zeros past the payload's end.
    const std::size_t end = std::max(length, kHeaderBytes + 4);
    for (std::size_t at = kHeaderBytes; at < end; at += 4) {
        std::uint8_t four[4] = {};
        if (at < length)
            std::copy_n(payload + at, std::min<std::size_t>(4, length - at), four);
        // Reversed after the zero fill, so in a payload of 6 bytes the two zeros travel first.
        if (at == kHeaderBytes)
            reverseOnChannel(four, channel);
        appendGroup(out, four);
    }
    out.push_back('\r');
    return out;
}

std::optional<Bytes> decodeFrame(const std::uint8_t* line, std::size_t length,
                                 std::int32_t channel) {
    Bytes out;
    out.reserve(length);
    for (std::size_t at = 1; at + 5 <= length; at += 5) {
        auto four = decodeReplyGroup(line + at);
        out.insert(out.end(), four.begin(), four.end());
    }
    if (out.size() < kHeaderBytes)
        return std::nullopt;
    const std::size_t frameLength = out[kReplyLengthAt];
    if (frameLength < kHeaderBytes || out.size() < frameLength)
        return std::nullopt;
    // Must come before the sum and the cut: with a frame length of 6 both would otherwise take the
    // wrong two bytes of this group.
    if (out.size() >= kHeaderBytes + 4)
        reverseOnChannel(out.data() + kHeaderBytes, channel);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < frameLength; ++i)
        sum = static_cast<std::uint8_t>(sum + out[i]);
    if (sum != kReplySum)
        return std::nullopt;
    out.resize(frameLength);
    return out;
}

Bytes bitmapRequest() {
    return infoByAddress(0).payload;
}

Bytes ctrRequest(std::uint8_t address, const ctr::Request& r) {
    Bytes p{kTypeRequest, 0, 0, 0, r.command, address};
    p.reserve(kLongFormData + r.data.size());
    // The long form puts zeros in bytes 6 and 7 before the data is appended; a short form with one
    // data byte has 7 bytes and is filled up to 8 below.
    if (!r.shortForm)
        p.resize(kLongFormData, 0);
    p.insert(p.end(), r.data.begin(), r.data.end());
    if (p.size() < kMinShortPayload)
        p.resize(kMinShortPayload, 0);
    return p;
}

ctr::CvtRequest infoByAddress(std::uint8_t address) {
    return {{kTypeInfo, 0, 0, 0, 0, address, 0, 0}, 12};
}

ctr::CvtRequest infoBySerial(std::uint16_t serial) {
    return {{kTypeRequest, kPadBySerial, kPadBySerial, kPadBySerial, kInfoTag, 0, low(serial),
             high(serial), 0},
            15};
}

ctr::CvtRequest infoLine(std::uint16_t serial, std::int32_t line) {
    // Index 255 would wrap to 0 in the last byte, which is what infoBySerial sends there.
    if (line < 0 || line > 254)
        throw tx_error(TX_E_INVALIDARG);
    return {{kTypeRequest, kPadBySerial, kPadBySerial, kPadBySerial, kInfoTag, 0, low(serial),
             high(serial), static_cast<std::uint8_t>(line + 1)},
            kLineMinReply};
}

ctr::CvtRequest setAddressBySerial(std::uint16_t serial, std::uint8_t address) {
    return {{kTypeRequest, 0, 0, 0, kSetAddressTag, 0, low(serial), high(serial), kSetAddressCount,
             address},
            10};
}

bool refused(const Bytes& reply, const ctr::Request& request) {
    // A reply too short for data is not a refusal; replyData raises for it.
    return request.replySize == 0 && reply.size() > kReplyDataAt &&
           reply[kReplyDataAt] != kAcknowledged;
}

Bytes replyData(const Bytes& reply, const ctr::Request& request) {
    if (reply.size() <= kReplyDataAt) {
        if (reply.size() > kNoControllerAt && (reply[kNoControllerAt] & kNoController))
            throw tx_error(TX_E_CTR_NOT_FOUND);
        throw tx_error(TX_E_BAD_ANSWER);
    }
    const std::size_t length = reply.size() - kReplyDataAt;
    if (request.minData > length)
        throw tx_error(TX_E_BAD_ANSWER);
    if (request.replySize == 0) {
        if (reply[kReplyDataAt] != kAcknowledged)
            throw tx_error(TX_E_CTR_REFUSED);
        return {};
    }
    auto begin = reply.begin() + static_cast<std::ptrdiff_t>(kReplyDataAt);
    // Between minData and replySize the caller gets what came, so the result can be shorter than
    // replySize.
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(std::min(length, request.replySize)));
}

InfoNormReply decodeInfoNorm(const Bytes& r) {
    needLength(r, 12);
    InfoNormReply info;
    info.serial = word(r, 6);
    info.type = r[8];
    info.flags = r[9];
    info.version = word(r, 10);
    info.text.assign(r.begin() + 12, r.end());
    return info;
}

ctr::VersionReply decodeCvtFlagsByte(std::uint8_t f) {
    ctr::VersionReply r;
    // The low two bits give 2, 4, 8 or 16 memory units. Bit 0x04 works the other way round from
    // the rest, its absence setting a flag: 0x0D means 4 units and reversed keys, without short
    // keys.
    r.memorySize = (2u << (f & 3)) * ctr::kMemoryUnit;
    if (!(f & 0x04))
        r.flags |= CtrFlagShortKeys;
    if (f & 0x08)
        r.flags |= CtrFlagReversedKeys;
    if (f & 0x10)
        r.flags |= CtrFlagInterleaved;
    if (f & 0x40)
        r.flags |= CtrFlagDirBanks;
    return r;
}

ctr::CtrInfoReply decodeInfoBySerial(const Bytes& r) {
    needLength(r, 15);
    ctr::CtrInfoReply info;
    info.type = r[9];
    info.version = word(r, 10);
    // One byte holds both: 0x83 is 3 lines with flags 2.
    info.lines = r[12] & 0x3F;
    info.flags = r[12] >> 6;
    info.address = r[13];
    return info;
}

Bytes decodeInfoLine(const Bytes& r) {
    needLength(r, kLineMinReply);
    return Bytes(r.begin() + kLineTextAt, r.end() - 1);
}

Bitmap decodeBitmap(const Bytes& reply) {
    needLength(reply, kBitmapReplyLength);
    Bitmap b{};
    std::copy_n(reply.begin() + kReplyDataAt, kBitmapBytes, b.begin());
    return b;
}

std::vector<std::uint8_t> answeringAddresses(const Bitmap& bitmap) {
    std::vector<std::uint8_t> addresses;
    // Covers addresses 2 to 105 in rising order; bit 9, in byte 1, is address 11.
    for (std::size_t i = 0; i < kBitmapBytes * 8; ++i)
        if ((bitmap[i / 8] >> (i % 8)) & 1)
            addresses.push_back(static_cast<std::uint8_t>(kFirstBitmapAddress + i));
    return addresses;
}

} // namespace telvex::adv
