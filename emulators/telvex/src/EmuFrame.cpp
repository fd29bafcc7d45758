/*
 * Turns payloads into delimited, escaped frames and reads them back one byte at a time. Both
 * directions use the same xor, so a change to it alters what is sent and what is accepted alike.
 */
#include "EmuFrame.h"

namespace emu {

namespace {
constexpr std::uint8_t START = 0xFA, END = 0xF5, ESC = 0xFF;

// The first two bytes are left out of the check: 20 01 00 FC gives 00 ^ FC = FC. With two bytes or
// fewer the result is 0.
std::uint8_t xorFromThird(const Bytes& b, std::size_t count) {
    std::uint8_t x = 0;
    for (std::size_t i = 2; i < count; ++i)
        x = static_cast<std::uint8_t>(x ^ b[i]);
    return x;
}

void emit(Bytes& out, std::uint8_t v) {
    if (v == START || v == END || v == ESC) {
        out.push_back(ESC);
        out.push_back(v == START ? 1 : v == END ? 2 : 3);
    } else {
        out.push_back(v);
    }
}
} // namespace

Bytes wrapFrame(const Bytes& payload, bool badCheck) {
    Bytes out{START};
    for (auto v : payload)
        emit(out, v);
    std::uint8_t check = xorFromThird(payload, payload.size());
    // The check byte is escaped like the data, so a check of FA goes out as FF 01.
    emit(out, badCheck ? static_cast<std::uint8_t>(check ^ 0x5A) : check);
    out.push_back(END);
    return out;
}

std::optional<Bytes> FrameReceiver::push(std::uint8_t byte) {
    // A raw START begins a new frame in any state, even after an escape. An unfinished frame is
    // dropped without being counted in rejected_.
    if (byte == START) {
        state_ = Inside;
        body_.clear();
        broken_ = false;
        return std::nullopt;
    }
    if (state_ == Outside)
        return std::nullopt;
    if (byte == END) {
        // The last byte of the body is the check, so it is left out of the xor; the test for an
        // empty body must come before back().
        bool ok = !broken_ && state_ != AfterEscape && !body_.empty() &&
                  xorFromThird(body_, body_.size() - 1) == body_.back();
        state_ = Outside;
        if (!ok) {
            ++rejected_;
            return std::nullopt;
        }
        body_.pop_back();
        return body_;
    }
    if (state_ == AfterEscape) {
        state_ = Inside;
        if (byte >= 1 && byte <= 3)
            body_.push_back(byte == 1 ? START : byte == 2 ? END : ESC);
        else
            broken_ = true;
        return std::nullopt;
    }
    if (byte == ESC)
        state_ = AfterEscape;
    else
        body_.push_back(byte);
    return std::nullopt;
}

} // namespace emu
