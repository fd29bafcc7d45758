/*
 * Pins the wire format down with literal bytes in both directions: payloads are encoded, decoded
 * back, and compared with what the emulator's own wrapper produces. A frame is FA, the payload, a
 * check byte and F5, where FA, F5 and FF between the two ends travel as FF 01, FF 02 and FF 03.
 * Malformed frames must decode to no value. The scanner tests feed a byte stream in pieces, look
 * at state() between the pieces, and take frame() once the state is Frame.
 */
#include "EmuFrame.h"
#include "FrameCodec.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace telvex;
using frame::Bytes;

// The check byte is the XOR of the payload from its third byte on: 10 ^ 01 gives 11 for power on.
// It is escaped like the payload, so a check of F5 goes out as FF 02.
TEST(FrameCodec, GoldenFrames) {
    struct Case {
        const char* what;
        Bytes payload;
        Bytes wire;
    } cases[] = {
        {"power on at address 3",
         {0x01, 0x03, 0x10, 0x01},
         {0xFA, 0x01, 0x03, 0x10, 0x01, 0x11, 0xF5}},
        {"power off at address 3",
         {0x01, 0x03, 0x10, 0x00},
         {0xFA, 0x01, 0x03, 0x10, 0x00, 0x10, 0xF5}},
        {"end byte in payload",
         {0x01, 0x02, 0xF5},
         {0xFA, 0x01, 0x02, 0xFF, 0x02, 0xFF, 0x02, 0xF5}},
        {"start and escape bytes",
         {0xFA, 0xFF, 0x00},
         {0xFA, 0xFF, 0x01, 0xFF, 0x03, 0x00, 0x00, 0xF5}},
        {"check byte equal to the start byte",
         {0x01, 0x01, 0xFA},
         {0xFA, 0x01, 0x01, 0xFF, 0x01, 0xFF, 0x01, 0xF5}},
        {"short payload has check 0", {0x07, 0x08}, {0xFA, 0x07, 0x08, 0x00, 0xF5}},
        {"clock state of address 1 (the notification check)",
         {0x01, 0x01, 0x02, 0x00, 0xD0, 0x12, 0x00, 0x00},
         {0xFA, 0x01, 0x01, 0x02, 0x00, 0xD0, 0x12, 0x00, 0x00, 0xC0, 0xF5}},
        {"key top of bank 0 at address 1",
         {0x01, 0x01, 0x02, 0x00, 0xA0, 0x02, 0x00, 0xBE},
         {0xFA, 0x01, 0x01, 0x02, 0x00, 0xA0, 0x02, 0x00, 0xBE, 0x1E, 0xF5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame::encode(c.payload.data(), c.payload.size()), c.wire) << c.what;
        auto back = frame::decode(c.wire.data(), c.wire.size());
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(*back, c.payload) << c.what;
        // The emulator's own codec agrees byte for byte.
        EXPECT_EQ(emu::wrapFrame(c.payload), c.wire) << c.what;
    }
}

TEST(FrameCodec, InvalidFramesAreRefused) {
    struct Case {
        const char* what;
        Bytes wire;
    } cases[] = {
        {"too short", {0xFA}},
        {"no start", {0x01, 0x02, 0x00, 0xF5}},
        {"no end", {0xFA, 0x01, 0x02, 0x00}},
        {"wrong check byte", {0xFA, 0x01, 0x03, 0x10, 0x01, 0x12, 0xF5}},
        {"unknown escape", {0xFA, 0x01, 0xFF, 0x04, 0x00, 0xF5}},
        {"escape as last byte", {0xFA, 0x01, 0x00, 0xFF, 0xF5}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(frame::decode(c.wire.data(), c.wire.size())) << c.what;
    Bytes empty{0xFA, 0xF5};
    EXPECT_FALSE(frame::decode(empty.data(), empty.size())) << "no check byte at all";
    // The check covers no bytes here, so 0 is the matching value and the frame is well formed,
    // unlike FA F5.
    Bytes onlyCheck{0xFA, 0x00, 0xF5};
    auto d = frame::decode(onlyCheck.data(), onlyCheck.size());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->empty()) << "decodes to an empty payload, which readers refuse";
}

TEST(FrameScanner, DropsNoiseAndCapsAFrameWithoutEnd) {
    frame::FrameScanner s;
    Bytes noise{0x00, 0xF5, 0x13};
    s.append(noise.data(), noise.size());
    EXPECT_EQ(s.state(), frame::FrameScanner::State::NeedMore);
    EXPECT_EQ(s.buffered(), 0u);
    Bytes part{0xFA, 0x01, 0x02};
    s.append(part.data(), part.size());
    EXPECT_EQ(s.state(), frame::FrameScanner::State::NeedMore);
    // 77 and 88 follow the end byte and must not show up in frame().
    Bytes rest{0x00, 0xF5, 0x77, 0x88};
    s.append(rest.data(), rest.size());
    ASSERT_EQ(s.state(), frame::FrameScanner::State::Frame);
    EXPECT_EQ(s.frame(), (Bytes{0xFA, 0x01, 0x02, 0x00, 0xF5}));

    frame::FrameScanner endless;
    Bytes start{0xFA};
    endless.append(start.data(), 1);
    // Together with the start byte this is one byte more than kMaxReplyFrameBytes, and no end byte
    // has come.
    Bytes filler(frame::kMaxReplyFrameBytes, 0x11);
    endless.append(filler.data(), filler.size());
    EXPECT_EQ(endless.state(), frame::FrameScanner::State::Overflow);
}

TEST(FrameScanner, TheLongestReplyWithEveryByteEscapedArrivesInPieces) {
    // A controller's head and 255 data bytes, every one of them escaped.
    const Bytes payload(frame::kMaxReplyPayload, 0xFF);
    const Bytes wire = frame::encode(payload.data(), payload.size());
    // Start and end make 2, each payload byte takes 2, and the check takes 1: the FF bytes it
    // covers cancel out to 0, which needs no escape.
    ASSERT_EQ(wire.size(), 2 + 2 * frame::kMaxReplyPayload + 1);
    // Pieces of 1 split every escape pair. The state must stay NeedMore until the last piece
    // brings the end byte.
    for (std::size_t piece : {1u, 7u, 100u, 523u}) {
        frame::FrameScanner s;
        for (std::size_t at = 0; at < wire.size(); at += piece) {
            EXPECT_EQ(s.state(), frame::FrameScanner::State::NeedMore) << piece;
            s.append(wire.data() + at, std::min(piece, wire.size() - at));
        }
        ASSERT_EQ(s.state(), frame::FrameScanner::State::Frame) << piece;
        EXPECT_EQ(frame::decode(s.frame().data(), s.frame().size()), payload) << piece;
    }
}
