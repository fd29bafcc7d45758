/*
 * Turns payloads into frames and back, and cuts frames out of a stream of input. encode and decode
 * mirror each other: the check byte is taken over the unescaped payload and is then escaped like
 * any other byte. FrameScanner only looks for the start and end bytes, so the frame it finds still
 * has to go through decode.
 */
#include "FrameCodec.h"

#include <algorithm>

namespace telvex::frame {

std::uint8_t checkByte(const std::uint8_t* payload, std::size_t length) {
    std::uint8_t x = 0;
    for (std::size_t i = 2; i < length; ++i)
        x ^= payload[i];
    return x;
}

namespace {
void putEscaped(Bytes& out, std::uint8_t b) {
    // The second byte is 1, 2 or 3, so a start or end byte never appears inside an encoded frame
    // and a reader can search for them directly.
    switch (b) {
    case kStart:
        out.insert(out.end(), {kEscape, 0x01});
        break;
    case kEnd:
        out.insert(out.end(), {kEscape, 0x02});
        break;
    case kEscape:
        out.insert(out.end(), {kEscape, 0x03});
        break;
    default:
        out.push_back(b);
    }
}
} // namespace

Bytes encode(const std::uint8_t* payload, std::size_t length) {
    Bytes out;
    // Worst case: every payload byte doubled, two bytes for the check byte, and the two markers.
    out.reserve(length * 2 + 4);
    out.push_back(kStart);
    for (std::size_t i = 0; i < length; ++i)
        putEscaped(out, payload[i]);
    putEscaped(out, checkByte(payload, length));
    out.push_back(kEnd);
    return out;
}

std::optional<Bytes> decode(const std::uint8_t* frame, std::size_t length) {
    if (length < 2 || frame[0] != kStart || frame[length - 1] != kEnd)
        return std::nullopt;
    Bytes raw;
    raw.reserve(length);
    for (std::size_t i = 1; i + 1 < length; ++i) {
        std::uint8_t b = frame[i];
        if (b != kEscape) {
            raw.push_back(b);
            continue;
        }
        // The last byte is the end marker and cannot complete an escape: in FA 01 FF F5 the escape
        // is at i = 2, and 2 + 2 >= 4.
        if (i + 2 >= length)
            return std::nullopt; // escape byte with nothing after it
        switch (frame[++i]) {
        case 0x01:
            raw.push_back(kStart);
            break;
        case 0x02:
            raw.push_back(kEnd);
            break;
        case 0x03:
            raw.push_back(kEscape);
            break;
        default:
            return std::nullopt;
        }
    }
    // Not even a check byte. FA 00 F5 does hold one, 0, and decodes to an empty payload.
    if (raw.empty())
        return std::nullopt;
    std::uint8_t check = raw.back();
    raw.pop_back();
    if (checkByte(raw.data(), raw.size()) != check)
        return std::nullopt;
    return raw;
}

void FrameScanner::append(const std::uint8_t* bytes, std::size_t length) {
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    auto start = std::find(buffer_.begin(), buffer_.end(), kStart);
    buffer_.erase(buffer_.begin(), start);
    if (buffer_.empty()) {
        state_ = State::NeedMore;
        return;
    }
    auto end = std::find(buffer_.begin(), buffer_.end(), kEnd);
    if (end != buffer_.end()) {
        frame_.assign(buffer_.begin(), end + 1);
        // Bytes after the end marker stay for the next append, which is also when a second frame
        // already waiting there is found.
        buffer_.erase(buffer_.begin(), end + 1);
        state_ = State::Frame;
        return;
    }
    // The buffer is kept on overflow, so a late end byte still makes a frame. The limit is 2 + 2 *
    // (260 + 1) = 524 bytes.
    state_ = buffer_.size() > kMaxReplyFrameBytes ? State::Overflow : State::NeedMore;
}

} // namespace telvex::frame
