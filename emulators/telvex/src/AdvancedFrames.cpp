/*
 * Converts the converter's advanced lines to bytes and back, five transmitted bytes for four
 * carried ones, keeping no state between calls. readRequest screens the characters, unpacks the
 * groups, checks their number against the length byte, undoes the reversal and then checks the
 * sum. writeReply goes the other way: header and check byte, reversal, padding, packed groups and
 * CR. Requests must sum to 0, replies to 0xFF.
 */
#include "AdvancedFrames.h"

#include <algorithm>

namespace emu {

namespace {
// Maps 0x00-0x2F onto 0xC0-0xEF and back, so a carried 0x0D travels as 0xC7 and cannot be taken
// for the closing CR.
constexpr std::uint8_t kXor = 0xCA;

// A transmitted request byte, or nothing when no request byte looks like it.
std::optional<std::uint8_t> plain(std::uint8_t b) {
    if (b >= 0x30 && b <= 0x7F)
        return b;
    if (b >= 0xC0 && b <= 0xEF)
        return static_cast<std::uint8_t>(b ^ kXor);
    return std::nullopt;
}
} // namespace

// For example C2 41 30 30 30 gives a first byte of 0x08, whose bit 3 turns 0x41 into 0xC1. Byte
// ranges are not checked here.
std::array<std::uint8_t, 4> unpackRequestGroup(const std::uint8_t* five) {
    std::array<std::uint8_t, 5> v{};
    for (int i = 0; i < 5; ++i)
        v[i] = five[i] >= 0xC0 ? static_cast<std::uint8_t>(five[i] ^ kXor) : five[i];
    std::array<std::uint8_t, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>((v[i + 1] & 0x7F) | (((v[0] >> (3 - i)) & 1) << 7));
    return out;
}

std::array<std::uint8_t, 5> packReplyGroup(const std::uint8_t* four) {
    std::array<std::uint8_t, 5> out{};
    std::uint8_t top = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t low = four[i] & 0x7F;
        out[i] = low < 0x30 ? static_cast<std::uint8_t>(low ^ kXor) : low;
        top = static_cast<std::uint8_t>(top | ((four[i] >> 7) << i));
    }
    // Only four bits can be set, so the value is below 0x30 and needs the XOR in every case.
    out[4] = static_cast<std::uint8_t>(top ^ kXor);
    return out;
}

std::optional<AdvancedRequest> readRequest(const Bytes& line, int reversedChannel) {
    if (line.size() < 11 || (line.size() - 1) % 5 != 0)
        return std::nullopt;
    for (std::size_t i = 1; i < line.size(); ++i)
        if (!plain(line[i]))
            return std::nullopt;
    Bytes bytes; // header, then payload bytes from 4 on
    for (std::size_t at = 1; at < line.size(); at += 5) {
        auto four = unpackRequestGroup(line.data() + at);
        bytes.insert(bytes.end(), four.begin(), four.end());
    }
    const std::size_t length = bytes[1] == 0 ? 256 : bytes[1];
    // A length of 10 needs three groups, 12 bytes with two of padding. The check also keeps the
    // sum loop inside the unpacked bytes.
    const std::size_t groups = (line.size() - 1) / 5;
    // The header, the group of bytes 4 to 7 (always sent), one more for every four bytes on.
    if (length < 4 || groups != 1 + std::max<std::size_t>(1, (length - 4 + 3) / 4))
        return std::nullopt;
    AdvancedRequest r;
    r.channel = bytes[2];
    r.sequence = bytes[3];
    // This must precede the sum: with a length below 8 the reversal decides which of bytes 4 to 7
    // count.
    if (r.channel == reversedChannel)
        std::reverse(bytes.begin() + 4, bytes.begin() + 8);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    if (sum != 0)
        return std::nullopt;
    r.payload = {line[0], 0, 0, 0};
    r.payload.insert(r.payload.end(), bytes.begin() + 4,
                     bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return r;
}

Bytes writeReply(std::uint8_t type, std::uint8_t channel, std::uint8_t sequence, Bytes body,
                 const ReplyShape& shape, int reversedChannel) {
    // The reversal below needs bytes 4 to 7 to exist.
    if (body.size() < 4)
        body.resize(4, 0);
    Bytes frame{0, static_cast<std::uint8_t>(4 + body.size()), channel, sequence};
    frame.insert(frame.end(), body.begin(), body.end());
    std::uint8_t rest = 0;
    for (std::size_t i = 1; i < frame.size(); ++i)
        rest = static_cast<std::uint8_t>(rest + frame[i]);
    frame[0] = static_cast<std::uint8_t>(0xFF - rest);
    if (shape.zeroSum)
        frame[0] = static_cast<std::uint8_t>(0x00 - rest);
    else if (shape.badSum)
        frame[0] = static_cast<std::uint8_t>(frame[0] + 0x11);
    if (channel == reversedChannel)
        std::reverse(frame.begin() + 4, frame.begin() + 8);
    // Padding comes after the length and the sum, so neither includes it.
    frame.resize((frame.size() + 3) / 4 * 4, 0);
    Bytes line{type};
    for (std::size_t at = 0; at < frame.size(); at += 4) {
        auto five = packReplyGroup(frame.data() + at);
        line.insert(line.end(), five.begin(), five.end());
    }
    if (shape.partialGroup)
        line.pop_back();
    line.push_back('\r');
    return line;
}

} // namespace emu
