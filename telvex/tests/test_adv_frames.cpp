// Advanced frames: golden bytes for the library's codec and the emulator's own, each checked
// against the other, and the payloads and replies of every request.
#include "AdvFrameCodec.h"
#include "AdvancedFrames.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace telvex;
using frame::Bytes;

namespace {

// Joins the parts in order, so that a line can be written with one list per five-byte group,
// between its type byte and its CR.
Bytes wireOf(std::initializer_list<std::initializer_list<std::uint8_t>> parts) {
    Bytes all;
    for (auto p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Turns a tx_error into its code and a normal return into 0. Another exception passes through and
// fails the test.
std::int32_t codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const tx_error& e) {
        return e.code();
    }
    return 0;
}

// The line without its CR, as the reply reader hands it to the decoder.
std::optional<Bytes> decodeLine(const Bytes& line, std::int32_t channel) {
    return adv::decodeFrame(line.data(), line.size() - 1, channel);
}

} // namespace

// In these rows a request group puts the byte of top bits first and a reply group puts it last,
// with the bits in opposite order. For 81 00 41 30 only the first byte has its top bit set: that
// is 8 in the request and 1 in the reply. Seven-bit values under 0x30 travel XORed with 0xCA, so 8
// becomes C2, 1 becomes CB and 0 becomes CA, while 41 and 30 stay as they are.
TEST(AdvFrames, GroupsBothWays) {
    struct Case {
        Bytes four;
        Bytes request; // as the library sends it
        Bytes reply;   // as the emulator sends it
    } cases[] = {
        {{0x81, 0x00, 0x41, 0x30}, {0xC2, 0xCB, 0xCA, 0x41, 0x30}, {0xCB, 0xCA, 0x41, 0x30, 0xCB}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, {0xC5, 0x7F, 0x7F, 0x7F, 0x7F}, {0x7F, 0x7F, 0x7F, 0x7F, 0xC5}},
        {{0x00, 0x80, 0x2F, 0xB0}, {0xCF, 0xCA, 0xCA, 0xE5, 0x30}, {0xCA, 0xCA, 0xE5, 0x30, 0xC0}},
    };
    // Each side is held to the fixed bytes and not just to the other side, so a mistake made alike
    // in both codecs would still show.
    for (const auto& c : cases) {
        auto sent = adv::encodeRequestGroup(c.four.data());
        EXPECT_EQ(Bytes(sent.begin(), sent.end()), c.request);
        auto read = emu::unpackRequestGroup(c.request.data());
        EXPECT_EQ(Bytes(read.begin(), read.end()), c.four) << "the emulator reads the request";
        auto answered = emu::packReplyGroup(c.four.data());
        EXPECT_EQ(Bytes(answered.begin(), answered.end()), c.reply);
        auto back = adv::decodeReplyGroup(c.reply.data());
        EXPECT_EQ(Bytes(back.begin(), back.end()), c.four) << "the library reads the reply";
    }
}

TEST(AdvFrames, TheBitmapRequestAsTheFirstFrameOnChannel5) {
    const Bytes payload = adv::bitmapRequest();
    EXPECT_EQ(payload, (Bytes{0x20, 0, 0, 0, 0, 0, 0, 0}));
    // The first group carries F2 08 05 01: the sum byte, the length 8, the channel and the
    // sequence number. F2 + 08 + 05 + 01 is 0x100, so a request's bytes after the type add up to 0
    // modulo 256. The three payload bytes after the type are not sent; the second group holds the
    // last four.
    const Bytes wire = adv::encodeFrame(payload.data(), payload.size(), 5, 1);
    EXPECT_EQ(wire,
              (Bytes{0x20, 0xC2, 0x72, 0xC2, 0xCF, 0xCB, 0xCA, 0xCA, 0xCA, 0xCA, 0xCA, 0x0D}));
    auto seen = emu::readRequest(Bytes(wire.begin(), wire.end() - 1));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->channel, 5);
    EXPECT_EQ(seen->sequence, 1);
    EXPECT_EQ(seen->payload, payload);
}

TEST(AdvFrames, ABitmapReplyWorkedByHand) {
    const Bytes line = wireOf({{0x20},
                               {0x63, 0xDF, 0xCF, 0xCB, 0xCA},
                               {0xCA, 0xCA, 0xCA, 0xCA, 0xCA},
                               {0xCB, 0xCA, 0xCA, 0xCA, 0xCA},
                               {0xCA, 0xCA, 0xCA, 0xCA, 0xCA, 0xCA, 0xCA, 0xCA, 0xCA, 0xCA},
                               {0xCA, 0xCA, 0xCA, 0xCA, 0xCB},
                               {0x0D}});
    auto frame = decodeLine(line, 5);
    ASSERT_TRUE(frame);
    // Six groups decode to 24 bytes, and the length byte, 21, cuts off the three that only fill
    // the last group.
    ASSERT_EQ(frame->size(), 21u);
    EXPECT_EQ((*frame)[1], 21);
    // A reply adds up to 0xFF where a request gives 0: 63 + 15 + 05 + 01 + 01 + 80 in hex. The
    // type byte is neither in the frame nor in the sum.
    EXPECT_EQ(std::accumulate(frame->begin(), frame->end(), 0) % 256, 0xFF);
    // The bitmap is the 13 bytes from frame byte 8 on, and its bit 0 is address 2. Bit 0 of the
    // first byte therefore gives 2, and bit 7 of the last gives 12 * 8 + 7 + 2 = 105.
    EXPECT_EQ(adv::answeringAddresses(adv::decodeBitmap(*frame)),
              (std::vector<std::uint8_t>{2, 105}));
    // The emulator's body starts after the four header bytes, so bitmap byte 0 is at body index 4
    // and byte 12 at index 16.
    Bytes body(4 + 13, 0);
    body[4] = 0x01;
    body[4 + 12] = 0x80;
    EXPECT_EQ(emu::writeReply(0x20, 5, 1, body), line) << "the emulator sends the same bytes";
}

TEST(AdvFrames, ChannelLengthAndSumBothWays) {
    struct Case {
        const char* what;
        std::size_t length;
        std::int32_t channel;
    } cases[] = {
        {"shortest payload", 4, 5}, {"eight bytes on channel 5", 8, 5},
        {"in order on 7", 8, 7},    {"a partly filled last group", 13, 5},
        {"256 bytes", 256, 5},      {"256 bytes on channel 1", 256, 1},
    };
    for (const auto& c : cases) {
        // The factor 37 is odd, so no value comes twice within 256 bytes, and bytes that change
        // places cannot go unnoticed. The values also cover both states of the top bit.
        Bytes payload(c.length);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<std::uint8_t>(i * 37 + 11);
        payload[0] = adv::kTypeRequest;
        const Bytes wire = adv::encodeFrame(payload.data(), payload.size(), c.channel, 200);
        ASSERT_FALSE(wire.empty()) << c.what;
        auto seen = emu::readRequest(Bytes(wire.begin(), wire.end() - 1));
        ASSERT_TRUE(seen) << c.what;
        Bytes expected = payload;
        std::fill(expected.begin() + 1, expected.begin() + 4, 0); // not transmitted
        EXPECT_EQ(seen->payload, expected) << c.what;
        EXPECT_EQ(seen->channel, c.channel) << c.what;
        EXPECT_EQ(seen->sequence, 200) << c.what;
        // Between the type byte and the CR only these two ranges may occur. The CR that ends a
        // line, 0x0D, can thus never turn up inside a frame.
        for (std::uint8_t b : Bytes(wire.begin() + 1, wire.end() - 1))
            EXPECT_TRUE((b >= 0x30 && b <= 0x7F) || (b >= 0xC0 && b <= 0xEF)) << c.what;
        if (c.length == 256) {
            // The length is the second byte of the first group; 256 does not fit in it and is sent
            // as 0.
            EXPECT_EQ(emu::unpackRequestGroup(wire.data() + 1)[1], 0) << "the length byte wraps";
        }
        if (c.length > 200)
            continue; // a reply's length byte counts up to 255
        Bytes body(payload.begin() + 4, payload.end());
        auto back = decodeLine(emu::writeReply(0x1F, static_cast<std::uint8_t>(c.channel), 9, body),
                               c.channel);
        ASSERT_TRUE(back) << c.what;
        // The shortest payload leaves an empty body, and the emulator's reply still has four zero
        // bytes after its header. The other bodies must come back at their exact length, without
        // the filling of the last group.
        EXPECT_EQ(Bytes(back->begin() + 4, back->end()), body.size() < 4 ? Bytes(4, 0) : body)
            << c.what;
    }
    // Reversed on channel 5 only: the first payload group tells the two apart.
    const Bytes p{0x1F, 0, 0, 0, 0x41, 0x42, 0x43, 0x44};
    // Payload bytes start at index 7, after the type byte, the five-byte header group and the
    // second group's byte of top bits. The values 0x41 to 0x44 travel unchanged, so their order
    // can be read directly.
    Bytes on5 = adv::encodeFrame(p.data(), p.size(), 5, 1);
    Bytes on7 = adv::encodeFrame(p.data(), p.size(), 7, 1);
    EXPECT_EQ(Bytes(on5.begin() + 7, on5.begin() + 11), (Bytes{0x44, 0x43, 0x42, 0x41}));
    EXPECT_EQ(Bytes(on7.begin() + 7, on7.begin() + 11), (Bytes{0x41, 0x42, 0x43, 0x44}));
    auto readOn7 = emu::readRequest(Bytes(on7.begin(), on7.end() - 1));
    ASSERT_TRUE(readOn7);
    EXPECT_EQ(readOn7->payload, p);
}

TEST(AdvFrames, RepliesThatAreNotValid) {
    const Bytes version{0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0x00}; // 13-byte frame, 4 groups
    // Each shape spoils one property of a frame that is otherwise the valid one of the first row.
    emu::ReplyShape zeroSum, badSum, partial;
    zeroSum.zeroSum = true;
    badSum.badSum = true;
    partial.partialGroup = true;
    Bytes trailing = emu::writeReply(0x1F, 5, 3, version);
    trailing.insert(trailing.end() - 1, {0xCA, 0xCA, 0xCA, 0xCA}); // an unfinished fifth group
    struct Case {
        const char* what;
        Bytes line; // with its CR
        bool valid;
    } cases[] = {
        {"as sent", emu::writeReply(0x1F, 5, 3, version), true},
        {"a byte sum of 0, as a request's", emu::writeReply(0x1F, 5, 3, version, zeroSum), false},
        {"a wrong sum", emu::writeReply(0x1F, 5, 3, version, badSum), false},
        {"the last group without its top-bit byte", emu::writeReply(0x1F, 5, 3, version, partial),
         false},
        {"an unfinished group after the frame is not decoded", trailing, true},
        {"the type byte alone", {0x1F, 0x0D}, false},
        {"fewer than four bytes", {0x1F, 0xCA, 0xCA, 0xCA, 0x0D}, false},
        {"a length under 4", wireOf({{0x1F}, {0x7C, 0xCB, 0xCA, 0xCA, 0xCA}, {0x0D}}), false},
        {"a length beyond the line",
         wireOf({{0x1F}, {0x7F, 0xC6, 0xCA, 0xCA, 0xC5}, {0xCA, 0xCA, 0xCA, 0xCA, 0xCA}, {0x0D}}),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeLine(c.line, 5).has_value(), c.valid) << c.what;
}

TEST(AdvFrames, RequestPayloads) {
    // A memory address goes out high byte first, 0x0120 as 01 20, but a serial number low byte
    // first, 0x1234 as 34 12. In the long form two zero bytes stand between the controller's
    // address and the data; the short form has no such gap.
    ctr::Request read = ctr::readMemory(ctr::kCmdReadMem, 1, ctr::kPageEeprom, 0x0120, 88);
    ctr::Request power = ctr::setElectroPower(true);
    struct Case {
        const char* what;
        Bytes payload;
        Bytes expected;
    } cases[] = {
        {"memory read, short form",
         adv::ctrRequest(7, read),
         {0x1F, 0, 0, 0, 0x02, 7, 1, 0xA0, 88, 0x01, 0x20}},
        {"open lock: short form filled to 8 bytes",
         adv::ctrRequest(7, ctr::openLock(3)),
         {0x1F, 0, 0, 0, 0x07, 7, 3, 3}},
        {"power, long form", adv::ctrRequest(7, power), {0x1F, 0, 0, 0, 0x10, 7, 0, 0, 0x01}},
        {"version, long form without data",
         adv::ctrRequest(7, ctr::version()),
         {0x1F, 0, 0, 0, 0x09, 7, 0, 0}},
        {"information by address", adv::infoByAddress(9).payload, {0x20, 0, 0, 0, 0, 9, 0, 0}},
        {"information by serial number",
         adv::infoBySerial(0x1234).payload,
         {0x1F, 0x20, 0x20, 0x20, 0xFD, 0, 0x34, 0x12, 0}},
        {"information line 2",
         adv::infoLine(0x1234, 2).payload,
         {0x1F, 0x20, 0x20, 0x20, 0xFD, 0, 0x34, 0x12, 3}},
        {"new address by serial number",
         adv::setAddressBySerial(0x1234, 42).payload,
         {0x1F, 0, 0, 0, 0xF0, 0, 0x34, 0x12, 0x01, 42}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.payload, c.expected) << c.what;
    EXPECT_EQ(codeOf([] { adv::infoLine(1, -1); }), TX_E_INVALIDARG);
    EXPECT_EQ(codeOf([] { adv::infoLine(1, 255); }), TX_E_INVALIDARG);
    EXPECT_TRUE(adv::encodeFrame(cases[0].payload.data(), 3, 5, 1).empty()) << "under 4 bytes";
}

TEST(AdvFrames, ControllerReplies) {
    ctr::Request ack = ctr::setElectroPower(true); // no reply data wanted
    ctr::Request data = ctr::version();            // 4 to 5 data bytes
    const Bytes head{0xAA, 0, 5, 1, 0, 0, 0, 0};
    // Appends the data to the eight leading bytes and sets byte 1 to the whole length, 9 for a
    // single data byte.
    auto with = [&](Bytes tail) {
        Bytes r = head;
        r.insert(r.end(), tail.begin(), tail.end());
        r[1] = static_cast<std::uint8_t>(r.size());
        return r;
    };
    struct Case {
        const char* what;
        Bytes reply;
        // A reference, so ack and data have to outlive the table.
        const ctr::Request& request;
        bool refused;
        std::int32_t code;
        Bytes data;
    } cases[] = {
        {"acknowledged", with({'U'}), ack, false, 0, {}},
        {"refused", with({0x00}), ack, true, TX_E_CTR_REFUSED, {}},
        {"data cut to the reply size", with({1, 2, 3, 4, 5, 6}), data, false, 0, {1, 2, 3, 4, 5}},
        {"fewer data than wanted", with({1, 2, 3}), data, false, TX_E_BAD_ANSWER, {}},
        {"nobody at the address",
         {0xAA, 8, 5, 1, 0, 0x80, 0, 0},
         data,
         false,
         TX_E_CTR_NOT_FOUND,
         {}},
        {"short without the bit", {0xAA, 8, 5, 1, 0, 0x7F, 0, 0}, ack, false, TX_E_BAD_ANSWER, {}},
        {"text shorter than byte 5", {'O', 'K', 0}, ack, false, TX_E_BAD_ANSWER, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(adv::refused(c.reply, c.request), c.refused) << c.what;
        // Fresh for each row: when replyData throws, it stays empty, as the failing rows expect.
        Bytes got;
        EXPECT_EQ(codeOf([&] { got = adv::replyData(c.reply, c.request); }), c.code) << c.what;
        EXPECT_EQ(got, c.data) << c.what;
    }
}

TEST(AdvFrames, InformationReplies) {
    // The type is at byte 8, the flags at 9, the version at 10 and 11 with the low byte first, and
    // the text runs from byte 12 to the end.
    const Bytes norm{0, 16, 5, 1, 0, 0, 0x34, 0x12, 0x27, 0x02, 0x05, 0x03, 'h', 'a', 'l', 'l'};
    adv::InfoNormReply n = adv::decodeInfoNorm(norm);
    EXPECT_EQ(n.serial, 0x1234);
    EXPECT_EQ(n.type, 0x27);
    EXPECT_EQ(n.flags, 2);
    EXPECT_EQ(n.version, 0x0305);
    EXPECT_EQ(n.text, (Bytes{'h', 'a', 'l', 'l'}));
    // Here the fields start one byte later than in the reply by address: the type is at byte 9 and
    // the version at 10 and 11. Byte 12, 0x82, yields both the line count and the flags, and byte
    // 13 is the address.
    const Bytes bySerial{0, 15, 5, 1, 0, 0, 0x34, 0x12, 0, 0x25, 0x06, 0x02, 0x82, 9, 0};
    ctr::CtrInfoReply s = adv::decodeInfoBySerial(bySerial);
    EXPECT_EQ(s.type, 0x25);
    EXPECT_EQ(s.version, 0x0206);
    EXPECT_EQ(s.lines, 2);
    EXPECT_EQ(s.flags, 2);
    EXPECT_EQ(s.address, 9);
    // The text starts at byte 9, and the zero that ends it is not part of the result.
    const Bytes line{0, 13, 5, 1, 0, 0, 0x34, 0x12, 1, 'a', 'b', 'c', 0};
    EXPECT_EQ(adv::decodeInfoLine(line), (Bytes{'a', 'b', 'c'}));
    // Text in a frame's place: too short for the fields.
    const Bytes text{'B', 'U', 'S', 'Y', '\r', '\n', 0};
    EXPECT_EQ(codeOf([&] { adv::decodeInfoNorm(text); }), TX_E_BAD_ANSWER);
    // One byte less than the 15 of the good reply is already refused.
    EXPECT_EQ(codeOf([&] { adv::decodeInfoBySerial(Bytes(bySerial.begin(), bySerial.end() - 1)); }),
              TX_E_BAD_ANSWER);
    EXPECT_EQ(codeOf([&] { adv::decodeInfoLine(Bytes(line.begin(), line.begin() + 9)); }),
              TX_E_BAD_ANSWER);
    // A bitmap frame needs 8 + 13 = 21 bytes, so 20 are one too few.
    EXPECT_EQ(codeOf([&] { adv::decodeBitmap(Bytes(20, 0)); }), TX_E_BAD_ANSWER);
}
