// The emulator's own view of the line's plain frames, written from the wire description and kept
// apart from the library's codec so each checks the other.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace emu {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a 16-bit number (low byte first on the wire).
inline std::uint8_t lo(std::uint16_t v) {
    return static_cast<std::uint8_t>(v);
}
inline std::uint8_t hi(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}
// The 16-bit number at bytes at and at + 1 (low byte first).
inline std::uint16_t word(const Bytes& p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

// A frame on the wire for a payload; badCheck flips the check byte.
Bytes wrapFrame(const Bytes& payload, bool badCheck = false);

// Byte-at-a-time receiver: everything outside a frame is ignored; a frame with a broken escape or
// a wrong check byte is dropped.
class FrameReceiver {
public:
    // The payload of a frame that ends with this byte.
    std::optional<Bytes> push(std::uint8_t byte);
    int rejected() const { return rejected_; }

private:
    enum { Outside, Inside, AfterEscape } state_ = Outside;
    Bytes body_;
    bool broken_ = false;
    int rejected_ = 0;
};

} // namespace emu
