// Plain binary frames: 0xFA, the escaped payload and check byte, 0xF5.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace telvex::frame {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStart = 0xFA;
constexpr std::uint8_t kEnd = 0xF5;
constexpr std::uint8_t kEscape = 0xFF;
constexpr std::size_t kMaxPayload = 256;
// The longest frame a valid payload can make: every byte and the check byte escaped.
constexpr std::size_t kMaxFrameBytes = 2 + 2 * (kMaxPayload + 1);
// Replies can be longer than requests: a controller's head of 5 bytes and 255 data bytes.
constexpr std::size_t kMaxReplyPayload = 5 + 255;
constexpr std::size_t kMaxReplyFrameBytes = 2 + 2 * (kMaxReplyPayload + 1);

// The bytes of a 16-bit number (low byte first on the wire).
inline std::uint8_t low(std::uint16_t v) {
    return static_cast<std::uint8_t>(v);
}
inline std::uint8_t high(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}
// The 16-bit number at bytes at and at + 1 (low byte first).
inline std::uint16_t word(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// XOR of the payload from its third byte on; 0 for shorter payloads.
std::uint8_t checkByte(const std::uint8_t* payload, std::size_t length);
// The frame of a payload (no length check: the writer refuses long payloads).
Bytes encode(const std::uint8_t* payload, std::size_t length);
// The payload of a whole frame (0xFA ... 0xF5), or nothing when the frame is not valid. An
// empty payload decodes (the caller decides that it is a bad answer).
std::optional<Bytes> decode(const std::uint8_t* frame, std::size_t length);

// Input accumulated by a reader: noise before 0xFA is dropped, the first complete frame wins.
class FrameScanner {
public:
    enum class State { NeedMore, Frame, Overflow };
    void append(const std::uint8_t* bytes, std::size_t length);
    // After append: Frame when a whole frame is in frame(), Overflow when a frame has started
    // but grown beyond the longest valid reply without its end byte.
    State state() const { return state_; }
    const Bytes& frame() const { return frame_; }
    std::size_t buffered() const { return buffer_.size(); }

private:
    Bytes buffer_;
    Bytes frame_;
    State state_ = State::NeedMore;
};

} // namespace telvex::frame
