/*
 * Tests the emulator from single frames up to a paced terminal, and the converter in front of it.
 * The usual path wraps a payload with wrapFrame, hands the bytes to a LineEmulator, joins the
 * pieces that come back with wire and reads the payload out again with unwrap; the advanced mode
 * has its own encoder and decoder here. A test that needs a line builds its own, so tests do not
 * affect each other. Within a test the order counts, because memory, pointers, fault counters and
 * request logs carry over from one step to the next.
 */
#include "EmuFrame.h"
#include "InProcessPort.h"
#include "LineEmulator.h"
#include "PacedPty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace emu;

namespace {
Bytes wire(const std::vector<Bytes>& pieces) {
    Bytes all;
    for (const auto& p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds the bytes to a new receiver and keeps the last valid payload; noise alone or a failed
// check gives nothing.
std::optional<Bytes> unwrap(const Bytes& w) {
    FrameReceiver r;
    std::optional<Bytes> out;
    for (auto b : w)
        if (auto p = r.push(b))
            out = p;
    return out;
}

// The controller most tests ask: address 3, serial 0x1234, version 3.5 stored as 0x0503 with the
// major number in the low byte.
struct TestLine {
    LineEmulator line;
    TestLine() {
        EmuController c;
        c.address = 3;
        c.serial = 0x1234;
        c.type = 0x24;
        c.version = 0x0503;
        c.infoLines = {"hall"};
        c.infoFlags = 1;
        line.addController(c);
    }
    // Nothing comes back both when the line stays silent and when its reply fails the check, so a
    // false result here does not tell the two apart.
    std::optional<Bytes> ask(const Bytes& payload) {
        Bytes w = wrapFrame(payload);
        return unwrap(wire(line.receive(w.data(), w.size())));
    }
};
} // namespace

TEST(EmuFrame, GoldenPowerFramesAndReceiverChecks) {
    EXPECT_EQ(wrapFrame({0x01, 0x03, 0x10, 0x01}),
              (Bytes{0xFA, 0x01, 0x03, 0x10, 0x01, 0x11, 0xF5}));
    EXPECT_EQ(wrapFrame({0x01, 0x03, 0x10, 0x00}),
              (Bytes{0xFA, 0x01, 0x03, 0x10, 0x00, 0x10, 0xF5}));
    struct Case {
        const char* what;
        Bytes w;
        bool valid;
    } cases[] = {
        {"plain", {0xFA, 0x01, 0x03, 0x10, 0x01, 0x11, 0xF5}, true},
        {"noise around", {0x00, 0x13, 0xFA, 0x01, 0x03, 0x10, 0x01, 0x11, 0xF5, 0x42}, true},
        {"wrong check", {0xFA, 0x01, 0x03, 0x10, 0x01, 0x12, 0xF5}, false},
        {"broken escape", {0xFA, 0x01, 0xFF, 0x07, 0x00, 0xF5}, false},
        {"escape before end", {0xFA, 0x01, 0x00, 0xFF, 0xF5}, false},
        {"empty", {0xFA, 0xF5}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unwrap(c.w).has_value(), c.valid) << c.what;
}

TEST(LineEmulator, AnswersLineRequestsAndCommands) {
    TestLine t;
    // 03 FF asks by address, while 34 12 further down asks by serial number, low byte first. The
    // last byte picks the answer: 0 the data, 1 the first text line.
    auto info = t.ask({0x20, 0x03, 0xFF, 0xFD, 0x00});
    ASSERT_TRUE(info);
    ASSERT_EQ(info->size(), 15u);
    EXPECT_EQ((*info)[7], 0x24);
    EXPECT_EQ((*info)[8], 0x03);
    EXPECT_EQ((*info)[9], 0x05);
    EXPECT_EQ((*info)[10], 0x41) << "one line, flags 1";
    EXPECT_EQ((*info)[13], 0x34);
    EXPECT_EQ((*info)[14], 0x12);

    // Asked by serial, the reply is 12 bytes long and ends with the address; asked by address it
    // had the serial in bytes 13 and 14.
    auto bySn = t.ask({0x20, 0x34, 0x12, 0xFD, 0x00});
    ASSERT_TRUE(bySn);
    EXPECT_EQ(bySn->size(), 12u);
    EXPECT_EQ((*bySn)[11], 3);

    auto text = t.ask({0x20, 0x34, 0x12, 0xFD, 0x01});
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin() + 7, text->end()), "hall");
    EXPECT_FALSE(t.ask({0x20, 0x34, 0x12, 0xFD, 0x02})) << "no second line";

    auto power = t.ask({0x01, 0x03, 0x10, 0x01});
    ASSERT_TRUE(power);
    EXPECT_EQ((*power)[4], 'U');
    EXPECT_EQ((*power)[5], 'U');
    EXPECT_TRUE(t.line.controllerAt(3)->powerOn);

    auto unknown = t.ask({0x01, 0x03, 0x63});
    ASSERT_TRUE(unknown);
    EXPECT_EQ((*unknown)[4], 'U');
    EXPECT_NE((*unknown)[5], 'U') << "a refusal, not an acknowledgement";

    EXPECT_FALSE(t.ask({0x01, 0x09, 0x09})) << "nobody at address 9";
}

// A line left running for days: the count goes on, the kept requests stay bounded.
TEST(LineEmulator, KeepsTheRecentRequestsOnly) {
    TestLine t;
    const Bytes w = wrapFrame({0x01, 0x09, 0x09}); // nobody answers: the cheapest request
    // Ten more than twice the limit forces a trim however seldom the line does it; the bounds
    // below allow anything from the limit up to one less than double.
    const int total = int(2 * LineEmulator::kKeptRequests) + 10;
    for (int i = 0; i < total; ++i)
        t.line.receive(w.data(), w.size());
    EXPECT_EQ(t.line.requestCount(), total);
    const auto kept = t.line.requests();
    EXPECT_GE(kept.size(), LineEmulator::kKeptRequests);
    EXPECT_LT(kept.size(), 2 * LineEmulator::kKeptRequests);
    EXPECT_EQ(kept.back(), (Bytes{0x01, 0x09, 0x09}));
}

TEST(LineEmulator, FaultsShapeTheReplies) {
    TestLine t;
    t.line.faults().silent = 1;
    EXPECT_FALSE(t.ask({0x01, 0x03, 0x09}));
    EXPECT_TRUE(t.ask({0x01, 0x03, 0x09}));
    t.line.faults().badCheck = 1;
    EXPECT_FALSE(t.ask({0x01, 0x03, 0x09}));
    // This fault is a piece size, not a count: no piece may exceed two bytes, and joined they must
    // still form a valid frame.
    t.line.faults().splitChunk = 2;
    Bytes w = wrapFrame({0x01, 0x03, 0x09});
    auto pieces = t.line.receive(w.data(), w.size());
    EXPECT_GT(pieces.size(), 3u);
    for (const auto& p : pieces)
        EXPECT_LE(p.size(), 2u);
    EXPECT_TRUE(unwrap(wire(pieces)));
}

TEST(InProcessPort, DeliversRepliesThroughThePortInterface) {
    auto line = std::make_shared<LineEmulator>();
    EmuController c;
    c.address = 1;
    line->addController(c);
    auto* port = InProcessPort::create(line);
    Bytes w = wrapFrame({0x01, 0x01, 0x09});
    // The reply is there as soon as Write returns, so InCount can be asked without waiting.
    ASSERT_EQ(port->Write(w.data(), static_cast<uint32_t>(w.size())), 0);
    uint32_t n = 0;
    ASSERT_EQ(port->InCount(&n), 0);
    EXPECT_GT(n, 0u);
    Bytes buf(n);
    uint32_t got = 0;
    ASSERT_EQ(port->Read(buf.data(), n, &got), 0);
    EXPECT_TRUE(unwrap(buf));
    port->refuseSpeed(230400);
    EXPECT_EQ(port->SetLine(230400, 0x0D), KL_E_CONFIG);
    EXPECT_EQ(port->SetLine(19200, 0xF5), 0);
    port->disconnect();
    EXPECT_EQ(port->InCount(&n), KL_E_COMM);
    port->Release();
}

// The paced terminal answers as a serial line does: the reply comes byte by byte, none before
// the line could have carried it, so the host reads it in pieces. A recording starts with the
// host's next request: what nobody answered before is not part of it.
TEST(PacedPty, RepliesComeAtTheLinesPace) {
    auto line = std::make_shared<LineEmulator>();
    EmuController c;
    c.address = 1;
    line->addController(c);
    PacedPty pty(line);
    ASSERT_TRUE(pty.ok());
    const int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B2400); // 4.2 ms a byte
    ::cfsetospeed(&tio, B2400);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);

    const Bytes request = wrapFrame({0x01, 0x01, 0x09});
    // Asked directly, without the terminal, this gives the bytes to compare with; the request must
    // therefore give the same reply twice.
    const Bytes expected = wire(line->receive(request.data(), request.size()));
    ASSERT_FALSE(expected.empty());
    const Bytes unanswered = wrapFrame({0x09, 0x01, 0x09}); // nobody at address 9
    ASSERT_EQ(::write(fd, unanswered.data(), unanswered.size()),
              static_cast<ssize_t>(unanswered.size()));
    // Waits until the terminal has taken in the whole request, giving up after 2000 turns of a
    // millisecond. Without it, late bytes would fall into the recording and the counts below.
    for (int i = 0; i < 2000 && pty.traffic().hostBytes < unanswered.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const PacedPty::Traffic before = pty.traffic();
    ASSERT_EQ(before.hostBytes, unanswered.size());
    ASSERT_EQ(before.replies, 0u);
    pty.startRecording();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    Bytes got;
    int reads = 0;
    while (got.size() < expected.size()) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 2000), 0) << "the reply stopped after " << got.size() << " bytes";
        std::uint8_t buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got.insert(got.end(), buffer, buffer + n);
            ++reads;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    EXPECT_EQ(got, expected);
    EXPECT_GT(reads, 1) << "read in pieces";
    // A byte takes 10 bits on the line, start and stop bit included, so 6 bytes at 2400 take 25
    // ms. The request counts as well because the clock started before it was written.
    const double wireSeconds = (request.size() + expected.size()) * 10.0 / 2400;
    EXPECT_GE(seconds, wireSeconds * 0.99) << "not before the line could carry it";
    // The counters run on from the unanswered request, so the earlier values are subtracted; no
    // reply had come yet, so lineBytes and replies stand as they are.
    const PacedPty::Traffic t = pty.traffic();
    EXPECT_EQ(t.hostBytes - before.hostBytes, request.size());
    EXPECT_EQ(t.lineBytes, expected.size());
    EXPECT_EQ(t.replies, 1u);
    EXPECT_NEAR(t.wireSeconds - before.wireSeconds, wireSeconds, 1e-6);
    const std::vector<PacedPty::Exchange> recorded = pty.stopRecording();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].request, request);
    EXPECT_EQ(recorded[0].replyBytes, expected.size());
}

TEST(LineEmulator, MemoryTransfersKeepToTheModelsBlockAndMemorySize) {
    TestLine t; // type 0x24: 92-byte blocks, 8 KB of memory
    // The request names bank 0, page A0, the count and the offset, high byte first; the reply
    // carries five bytes before the data.
    auto ok = t.ask({0x01, 0x03, 0x02, 0x00, 0xA0, 92, 0x00, 0x00});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 5u + 92u);
    auto tooLong = t.ask({0x01, 0x03, 0x02, 0x00, 0xA0, 93, 0x00, 0x00});
    ASSERT_TRUE(tooLong);
    EXPECT_EQ((*tooLong)[4], 'U');
    // 0x1FFC + 8 is 0x2004, past the 0x2000 bytes of 8 KB, though a block of 8 is allowed.
    auto pastEnd = t.ask({0x01, 0x03, 0x02, 0x00, 0xA0, 8, 0x1F, 0xFC});
    ASSERT_TRUE(pastEnd);
    EXPECT_EQ((*pastEnd)[4], 'U') << "beyond the 8 KB memory";
    t.line.faults().shortReplies = 1;
    auto shortReply = t.ask({0x01, 0x03, 0x02, 0x00, 0xA0, 8, 0x00, 0x00});
    ASSERT_TRUE(shortReply);
    EXPECT_EQ(shortReply->size(), 5u + 7u);
}

// What a running controller does by itself, as the host reads it back from the memory.
TEST(LineEmulator, TriggersAsTextCommands) {
    TestLine t; // 8 KB: 1024 events, 8-byte key records
    // Returns the data only when the reply has the exact length; a refusal gives an empty result
    // that fails the comparison.
    auto read = [&](std::uint8_t bank, std::uint8_t page, std::uint8_t at, std::uint8_t n) {
        auto r = t.ask({0x01, 0x03, 0x02, bank, page, n, 0x00, at});
        return r && r->size() == 5u + n ? Bytes(r->begin() + 5, r->end()) : Bytes{};
    };
    // An event takes 8 bytes and the ring holds 1024. 1022 events put the write pointer at 8176,
    // or 1FF0; 4 more make 1026, which wraps to 2, or 0010. The read pointer moves by the third
    // number: 1023 + 2 wraps to 1, or 0008. Key records start at 192, so a top after 8 of them is
    // 192 + 64 = 256, or 0100.
    struct Case {
        const char* command;
        std::string reply;
        std::uint8_t bank, page, at, count;
        Bytes bytes; // read back after the command
    } cases[] = {
        {"pointers 3 1022", "ok", 0, 0xD0, 8, 4, {0x1F, 0xF0, 0x00, 0x00}},
        {"pointers 3 4", "ok", 0, 0xD0, 8, 4, {0x00, 0x10, 0x00, 0x00}},
        {"pointers 3 0 1023", "ok", 0, 0xD0, 8, 4, {0x00, 0x10, 0x1F, 0xF8}},
        {"pointers 3 -3 2", "ok", 0, 0xD0, 8, 4, {0x1F, 0xF8, 0x00, 0x08}},
        {"keytop 3 1 8", "ok", 1, 0xA0, 190, 2, {0x01, 0x00}},
        {"keytop 3 2 8", "error", 0, 0xA0, 190, 2, {0x00, 0x00}},
        {"pointers 9 1", "error", 0, 0xD0, 8, 2, {0x1F, 0xF8}},
        {"pointers 300 1", "error", 0, 0xD0, 8, 2, {0x1F, 0xF8}},
        {"sing 3", "error", 0, 0xD0, 8, 2, {0x1F, 0xF8}},
    };
    // The rows run on one controller and build on each other, and a refused command must leave the
    // memory as it was. Only the start of the reply is compared, as an error goes on with its
    // reason.
    for (const auto& c : cases) {
        EXPECT_EQ(t.line.command(c.command).substr(0, c.reply.size()), c.reply) << c.command;
        EXPECT_EQ(read(c.bank, c.page, c.at, c.count), c.bytes) << c.command;
    }

    EXPECT_EQ(t.line.command("drift 3 90"), "ok");
    EXPECT_EQ(t.line.controllerAt(3)->clockOffset, 90);
    EXPECT_EQ(t.line.command("silent 3"), "ok");
    EXPECT_FALSE(t.ask({0x01, 0x03, 0x09})) << "a silent controller";
    EXPECT_TRUE(t.ask({0x20, 0x03, 0xFF, 0xFD, 0x00})) << "the converter still knows it";
    EXPECT_EQ(t.line.command("silent 3 0"), "ok");
    EXPECT_TRUE(t.ask({0x01, 0x03, 0x09}));
}

// A fresh controller: free key records in banks 0 and 1, no key top stored; a byte written is
// kept, one read is not stored.
TEST(LineEmulator, FreshMemory) {
    TestLine t;
    auto read = [&](std::uint8_t bank, std::uint8_t at, std::uint8_t n) {
        auto r = t.ask({0x01, 0x03, 0x02, bank, 0xA0, n, 0x00, at});
        return r && r->size() == 5u + n ? Bytes(r->begin() + 5, r->end()) : Bytes{};
    };
    // Key records begin at offset 192 and read 0x55 while free; the four bytes before them, the
    // key top at 190 included, read 0.
    EXPECT_EQ(read(0, 188, 8), (Bytes{0, 0, 0, 0, 0x55, 0x55, 0x55, 0x55}));
    EXPECT_EQ(read(1, 190, 4), (Bytes{0, 0, 0x55, 0x55}));
    EXPECT_EQ(read(0, 0, 3), (Bytes{0, 0, 0})) << "lock times";
    auto& memory = t.line.controllerAt(3)->memory;
    EXPECT_FALSE(memory.written(ControllerMemory::key(0, 0xA0, 192))) << "reading stores nothing";
    // Changing a byte not stored before starts from the value it would read as: 0x55 ^ 0x0F is
    // 0x5A.
    memory[ControllerMemory::key(0, 0xA0, 192)] ^= 0x0F;
    EXPECT_EQ(read(0, 192, 2), (Bytes{0x5A, 0x55}));
    EXPECT_EQ(memory.at(0, 0xD0, 192), 0) << "the clock memory holds no keys";
}

// Events the controller logs: into the ring at the write pointer with the clock's time, the last
// key after a pass or an unknown key, and the power switch logged by the controller itself.
TEST(LineEmulator, EventsGoToTheRing) {
    TestLine t; // 8 KB: 1024 events
    EmuController& c = *t.line.controllerAt(3);
    c.clockStopped = true;
    std::tm moment{};
    // tm counts years from 1900 and months from 0, so 1 is February and the records show 02.
    moment.tm_year = 2031 - 1900;
    moment.tm_mon = 1;
    moment.tm_mday = 28;
    moment.tm_hour = 23;
    moment.tm_min = 59;
    moment.tm_sec = 58;
    moment.tm_isdst = -1;
    c.stoppedAt = static_cast<long long>(std::mktime(&moment));
    auto record = [&](unsigned index) {
        Bytes r;
        for (unsigned i = 0; i < 8; ++i)
            r.push_back(c.memory.at(2, 0xA0, static_cast<std::uint16_t>(8 * index + i)));
        return r;
    };
    auto pointer = [&](std::uint16_t at) {
        // Pointers are byte offsets stored high byte first: offset 8 holds the write pointer, 10
        // the read pointer.
        return (unsigned(c.memory.at(0, 0xD0, at)) << 8) | c.memory.at(0, 0xD0, at + 1);
    };
    auto lastKey = [&] {
        Bytes k;
        for (std::uint16_t i = 12; i < 18; ++i)
            k.push_back(c.memory.at(0, 0xD0, i));
        return k;
    };
    EXPECT_EQ(record(0), Bytes(8, 0x55)) << "an empty ring";
    EXPECT_EQ(record(1023), Bytes(8, 0x55));

    const Bytes key{0x39, 0x30, 0x7B, 0x01, 0x02, 0x03, 0x00, 0xFF};
    // 200 is 192 + 8, the second key record; the event below names it as 0x00C8 in its bytes 1 and
    // 2, and its first six bytes become the last key.
    for (std::uint16_t i = 0; i < 8; ++i)
        c.memory[ControllerMemory::key(0, 0xA0, 200 + i)] = key[i];
    EXPECT_EQ(t.line.command("event 3 16 0 0xC8"), "ok");
    EXPECT_EQ(record(0), (Bytes{16, 0x00, 0xC8, 0x58, 0x59, 0x23, 0x28, 0x02}))
        << "seconds, minutes, hours, day, month in BCD";
    EXPECT_EQ(pointer(8), 8u);
    EXPECT_EQ(lastKey(), (Bytes{0x39, 0x30, 0x7B, 0x01, 0x02, 0x03})) << "the key of the pass";

    // The blank inside the digits makes the command fail as a whole; nothing is logged, as the
    // next record lands in slot 1.
    EXPECT_EQ(t.line.command("record 3 5500393 07B000000"), "error: event ADDR CODE [B1 B2] or "
                                                            "record ADDR HEX16 (8 bytes in hex)");
    EXPECT_EQ(t.line.command("record 3 550039307B000000"), "ok");
    EXPECT_EQ(record(1), (Bytes{0x55, 0x00, 0x39, 0x30, 0x7B, 0x00, 0x00, 0x00}));
    // For an event of 0x55 the key comes from bytes 2 to 7 of the record itself, not from the key
    // memory.
    EXPECT_EQ(lastKey(), (Bytes{0x39, 0x30, 0x7B, 0x00, 0x00, 0x00})) << "the unknown key";

    auto power = t.ask({0x01, 0x03, 0x10, 0x01});
    ASSERT_TRUE(power);
    EXPECT_EQ(record(2), (Bytes{36, 0x01, 0x00, 0x58, 0x59, 0x23, 0x28, 0x02}));
    t.ask({0x01, 0x03, 0x10, 0x00});
    EXPECT_EQ(record(3)[1], 0x00) << "switched off";
    EXPECT_EQ(pointer(8), 32u);

    // 4 + 1019 is 1023, the last of the 1024 slots, so the next event takes the pointer past the
    // end and back to 0.
    ASSERT_TRUE(t.line.movePointers(3, 1019)); // to the last record
    EXPECT_EQ(t.line.command("event 3 0"), "ok");
    EXPECT_EQ(record(1023)[0], 0);
    EXPECT_EQ(pointer(8), 0u) << "the write pointer goes round the ring";
    EXPECT_EQ(t.line.command("event 3 21"), "ok");
    EXPECT_EQ(record(0)[0], 21) << "a full ring overwrites its oldest record";
    EXPECT_EQ(pointer(10), 0u) << "the read pointer stays";

    EXPECT_EQ(t.line.command("event 9 1").substr(0, 6), "error:");
    EXPECT_EQ(t.line.command("event 3 256").substr(0, 6), "error:");
    EXPECT_EQ(t.line.command("event 3").substr(0, 6), "error:");
}

// The converter of the text-protocol family: how it splits what the host writes, and what it
// answers in which mode.
TEST(TextConverter, HostStreamSplitsFramesFromTextLines) {
    HostStream s;
    std::vector<HostStream::Item> items;
    Bytes frame = wrapFrame({0x01, 0x03, 0x0D, 0x0A}); // CR and LF inside a frame are no line end
    Bytes in = {'i', '\r', '\n', 0xE8, '\r'};
    in.insert(in.end(), frame.begin(), frame.end());
    // The LF after the frame follows F5 and not a CR, so it opens the line with "ab"; of the two
    // CRs the second ends an empty line, whose LF is dropped.
    in.insert(in.end(), {'\n', 'a', 'b', '\r', '\r', '\n', 'x', 0xFA, 0x01, 0xF5});
    for (auto b : in)
        if (auto item = s.push(b))
            items.push_back(*item);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].bytes, (Bytes{'i'}));
    EXPECT_EQ(items[1].bytes, (Bytes{0xE8}));
    EXPECT_EQ(items[2].kind, HostStream::Item::PlainFrame);
    EXPECT_EQ(items[2].bytes, (Bytes{0x01, 0x03, 0x0D, 0x0A}));
    EXPECT_EQ(items[3].bytes, (Bytes{'\n', 'a', 'b'})) << "only a LF right after a CR is dropped";
    EXPECT_EQ(items[4].bytes, Bytes{}) << "an empty line";
    EXPECT_EQ(s.rejected(), 1) << "the unfinished 'x' went with the frame start, whose check fails";

    HostStream longLine;
    Bytes huge(HostStream::kMaxLine + 10, 'y');
    int lines = 0;
    for (auto b : huge)
        lines += longLine.push(b).has_value();
    lines += longLine.push('\r').has_value();
    EXPECT_EQ(lines, 0) << "an overlong line is dropped";
    EXPECT_TRUE(longLine.push('z') == std::nullopt);
    EXPECT_TRUE(longLine.push('\r').has_value()) << "the next line is read again";
}

TEST(TextConverter, CommandLineSettings) {
    // A mode given as a number leaves the word empty, one given as a word keeps its spelling. A
    // short version is filled with zeros: 3.27 becomes 3.27.0.0. The refused rows go one past a
    // limit, name an unknown mode or leave the mode out.
    struct Case {
        const char* text;
        bool ok;
        int type, mode;
        std::string word;
        std::uint16_t serial;
        std::array<unsigned, 4> version;
    } cases[] = {
        {"2:1", true, 2, 1, "", 4660, {1, 2, 3, 4}},
        {"3:ADVANCED:77:3.27", true, 3, 2, "ADVANCED", 77, {3, 27, 0, 0}},
        {"5:accept:65535:1.2.3.4", true, 5, 4, "accept", 65535, {1, 2, 3, 4}},
        {"1:none", true, 1, 0, "none", 4660, {1, 2, 3, 4}},
        {"6:1", false, 0, 0, "", 0, {}},
        {"2:fast", false, 0, 0, "", 0, {}},
        {"2:1:65536", false, 0, 0, "", 0, {}},
        {"2:1:5:1.256", false, 0, 0, "", 0, {}},
        {"2", false, 0, 0, "", 0, {}},
    };
    for (const auto& c : cases) {
        // A fresh model for each row lets the defaults show through: "2:1" keeps serial 4660 and
        // version 1.2.3.4.
        ConverterModel m;
        ASSERT_EQ(parseConverter(c.text, &m), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(m.type, c.type) << c.text;
        EXPECT_EQ(m.mode, c.mode) << c.text;
        EXPECT_EQ(m.modeWord, c.word) << c.text;
        EXPECT_EQ(m.serial, c.serial) << c.text;
        EXPECT_EQ(m.version, c.version) << c.text;
    }
}

TEST(TextConverter, InformationReplyShapes) {
    ConverterModel m;
    m.type = 4;
    m.mode = 2;
    auto reply = infoReply(m, 2);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply[0], "DORVEL Q718-WEB converter\r\n");
    EXPECT_EQ(reply[3], "Current mode : Advanced\r\n");
    m.text.infoLines = 6;
    m.text.crOnly = true;
    m.text.emptyFirstLine = true;
    reply = infoReply(m, 2);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(reply[0], "\r");
    EXPECT_EQ(reply[1], "DORVEL Q718-WEB converter\r");
    // Mode 2 appears as 1 in the short line, and the CR alone ends this line too.
    EXPECT_EQ(shortInfo(m), "S/N: 4660, Mode: 1\r");
}

TEST(TextConverter, AnswersTextInEveryModeAndPlainFramesInNormalModeAtItsSpeed) {
    TestLine t;
    ConverterModel m;
    m.type = 2;
    m.mode = 1;
    m.lineSpeed = 19200;
    t.line.setConverter(m);
    const Bytes info = {'i', '\r', '\n'};
    // Text is answered at 230400 although the converter runs at 19200; the speed matters to plain
    // frames.
    auto d = t.line.receiveAt(info.data(), info.size(), 230400);
    EXPECT_EQ(d.pieces.size(), 8u) << "one piece a line";
    Bytes version = wrapFrame({0x01, 0x03, 0x09});
    EXPECT_TRUE(t.line.receiveAt(version.data(), version.size(), 230400).pieces.empty())
        << "not at the converter's speed";
    EXPECT_TRUE(unwrap(wire(t.line.receiveAt(version.data(), version.size(), 19200).pieces)));
    m.mode = 3;
    m.text.onePiece = true;
    m.text.delayMs = 4000;
    t.line.setConverter(m);
    EXPECT_TRUE(t.line.receiveAt(version.data(), version.size(), 19200).pieces.empty())
        << "test mode: no plain frames";
    d = t.line.receiveAt(info.data(), info.size(), 19200);
    EXPECT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.delayMs, 4000u);
}

namespace {
// A request line as the library sends it, encoded here by hand from the wire description: the
// header (check, length, channel, sequence) and the payload from byte 4, in request groups.
Bytes requestLine(Bytes payload, std::uint8_t channel, std::uint8_t sequence, int checkError = 0) {
    std::uint8_t sum = static_cast<std::uint8_t>(payload.size() + channel + sequence);
    for (std::size_t i = 4; i < payload.size(); ++i)
        sum = static_cast<std::uint8_t>(sum + payload[i]);
    // The check byte brings header and payload to 0 modulo 256. For an 8-byte payload with zeros
    // from byte 4, channel 5 and sequence 1, the sum is 8 + 5 + 1 = 14 and the check 0xF2.
    Bytes bytes{static_cast<std::uint8_t>(0u - sum + checkError),
                static_cast<std::uint8_t>(payload.size()), channel, sequence};
    bytes.insert(bytes.end(), payload.begin() + 4, payload.end());
    // Zeros fill the last group of four, eight bytes at least; they change neither the check nor
    // the length byte, so nine bytes go out as twelve with length 9.
    bytes.resize(std::max<std::size_t>(8, (bytes.size() + 3) / 4 * 4), 0);
    // Channel 5 reverses the order of bytes 4 to 7 after the check is made; being a sum, the check
    // is not affected.
    if (channel == 5)
        std::reverse(bytes.begin() + 4, bytes.begin() + 8);
    Bytes line{payload[0]};
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        std::uint8_t top = 0;
        // The top bits of four bytes are gathered in one byte ahead of them, the first byte's at
        // bit 3. F2 08 05 01 gives 8, sent as C2, and then 72 C2 CF CB.
        for (int i = 0; i < 4; ++i)
            top = static_cast<std::uint8_t>(top | ((bytes[at + i] >> 7) << (3 - i)));
        line.push_back(static_cast<std::uint8_t>(top ^ 0xCA));
        for (int i = 0; i < 4; ++i) {
            std::uint8_t low = bytes[at + i] & 0x7F;
            // Values below 0x30 are moved to C0 to EF, so a coded line holds neither the CR that
            // would end it nor the FA that would start a plain frame.
            line.push_back(low < 0x30 ? static_cast<std::uint8_t>(low ^ 0xCA) : low);
        }
    }
    return line;
}

// The frame of a reply line (without its CR) on channel 5 read back by hand.
Bytes replyFrame(const Bytes& line) {
    Bytes out;
    for (std::size_t at = 1; at + 5 <= line.size(); at += 5) {
        // Replies put the top bits after their four bytes and the first byte's at bit 0, the
        // reverse of a request.
        const std::uint8_t top = line[at + 4] ^ 0xCA;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = line[at + i] > 0x7F ? line[at + i] ^ 0xCA : line[at + i];
            out.push_back(static_cast<std::uint8_t>(b | (((top >> i) & 1) << 7)));
        }
    }
    if (out.size() >= 8)
        std::reverse(out.begin() + 4, out.begin() + 8);
    return out;
}
} // namespace

TEST(AdvancedFrames, RequestsAreCheckedBeforeTheyAreAnswered) {
    const Bytes bitmap{0x20, 0, 0, 0, 0, 0, 0, 0};
    auto ok = readRequest(requestLine(bitmap, 5, 1));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->payload, bitmap);
    struct Case {
        const char* what;
        Bytes line;
    } refused[] = {
        {"wrong check byte", requestLine(bitmap, 5, 1, 1)},
        {"a group short",
         [&] {
             Bytes l = requestLine(bitmap, 5, 1);
             l.pop_back();
             return l;
         }()},
        {"a byte no request carries",
         [&] {
             Bytes l = requestLine(bitmap, 5, 1);
             // 0x0D is the line end itself, which the coding above does not produce.
             l[3] = 0x0D;
             return l;
         }()},
        {"a group more than the length says",
         [&] {
             Bytes l = requestLine(bitmap, 5, 1);
             // Five CA decode to four zeros, which leave the check right, so only the length byte
             // can give this away.
             l.insert(l.end(), {0xCA, 0xCA, 0xCA, 0xCA, 0xCA});
             return l;
         }()},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(readRequest(c.line)) << c.what;
}

TEST(AdvancedFrames, TheConverterAnswersOnItsChannelInTheFormEachCommandTakes) {
    TestLine t; // a controller of type 0x24 at address 3
    EmuController dorvel;
    dorvel.address = 4;
    dorvel.serial = 44;
    dorvel.type = 0x27;
    t.line.addController(dorvel);
    ConverterModel m;
    m.type = 2;
    m.mode = 2;
    t.line.setConverter(m);
    auto ask = [&](const Bytes& payload, std::uint8_t channel, std::uint8_t sequence) {
        Bytes line = requestLine(payload, channel, sequence);
        line.push_back('\r');
        Bytes all = wire(t.line.receiveAt(line.data(), line.size(), 0).pieces);
        return all.empty() ? Bytes{} : replyFrame(Bytes(all.begin(), all.end() - 1));
    };
    // Command 09 and address 3 sit in bytes 4 and 5. The reply is 8 bytes and the 5 of the
    // version, 13 in all, filled up to 16.
    Bytes version = ask({0x1F, 0, 0, 0, 0x09, 3, 0, 0}, 5, 7);
    ASSERT_EQ(version.size(), 16u) << "13 bytes filled up to whole groups";
    EXPECT_EQ(version[1], 13);
    EXPECT_EQ(version[2], 5) << "the channel echoed";
    EXPECT_EQ(version[3], 7) << "the sequence echoed";
    EXPECT_EQ(Bytes(version.begin() + 8, version.begin() + 13), (Bytes{0x1F, 0, 0, 0, 0}));
    std::uint8_t sum = 0;
    for (int i = 0; i < 13; ++i)
        sum = static_cast<std::uint8_t>(sum + version[i]);
    // The bytes of a reply add up to 0xFF, those of a request to 0.
    EXPECT_EQ(sum, 0xFF);

    EXPECT_TRUE(ask({0x1F, 0, 0, 0, 0x09, 3, 0, 0}, 6, 8).empty()) << "another channel's frame";
    EXPECT_EQ(ask({0x1F, 0, 0, 0, 0x09, 9, 0, 0}, 5, 9)[5], 0x80) << "nobody at 9";
    // In the long form the data starts at byte 8, in the short form at byte 6; power takes the
    // long form, a memory read the short one.
    EXPECT_EQ(ask({0x1F, 0, 0, 0, 0x10, 3, 0, 0, 1}, 5, 10)[8], 'U') << "power, long form";
    EXPECT_EQ(ask({0x1F, 0, 0, 0, 0x10, 3, 1, 0}, 5, 11)[8], 0x00) << "refused in the short form";
    EXPECT_EQ(ask({0x1F, 0, 0, 0, 0x02, 3, 0, 0xA0, 4, 0, 0}, 5, 12)[1], 12) << "read, short";
    EXPECT_EQ(ask({0x1F, 0, 0, 0, 0x02, 3, 0, 0, 0, 0xA0, 4, 0, 0}, 5, 13)[8], 0x00)
        << "a memory read in the long form is refused";
    EXPECT_EQ(ask({0x1F, 0, 0, 0, 0x02, 4, 0, 0xA0, 88, 0, 0}, 5, 14)[1], 8 + 88);
    EXPECT_EQ(ask({0x1F, 0, 0, 0, 0x02, 4, 0, 0xA0, 89, 0, 0}, 5, 15)[8], 0x00)
        << "model 5 through a type-2 converter: 88 bytes a transfer";
    auto log = t.line.advancedRequests();
    // Nine requests were sent; the one on channel 6 is missing and the refused ones count.
    ASSERT_EQ(log.size(), 8u) << "the other channel's frame is not taken";
    EXPECT_EQ(log.front().sequence, 7);
    EXPECT_EQ(log.back().sequence, 15);
}

TEST(BusSearch, RangeRequestsAnsweredByEveryControllerInRange) {
    EXPECT_FALSE(readRangeRequest({0x20, 0x00, 0x00, 0xFC, 0x00, 0x00, 0xFF})) << "one byte short";
    EXPECT_FALSE(readRangeRequest({0x20, 0x01, 0x00, 0xFC, 0x00, 0x00, 0xFF, 0x7F}));
    auto r = readRangeRequest({0x20, 0x00, 0x00, 0xFC, 0x05, 0x00, 0x0E, 0x00});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->low, 5);
    EXPECT_EQ(r->high, 14);

    TestLine t; // serial 0x1234 at address 3
    EmuController other;
    other.address = 4;
    other.serial = 0x1235;
    t.line.addController(other);
    // Returns the raw bytes, since two replies at once form no valid frame to unwrap.
    auto ask = [&](std::uint16_t low, std::uint16_t high) {
        Bytes w = wrapFrame({0x20, 0x00, 0x00, 0xFC, static_cast<std::uint8_t>(low),
                             static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(high),
                             static_cast<std::uint8_t>(high >> 8)});
        return wire(t.line.receive(w.data(), w.size()));
    };
    EXPECT_TRUE(ask(0, 0x1233).empty());
    auto one = unwrap(ask(0x1234, 0x1234));
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (Bytes{0x20, 0x34, 0x12, 0xFC, 0x00, 0x03}));
    const Bytes both = ask(0x1234, 0x1235);
    EXPECT_EQ(both, collide({wrapFrame({0x20, 0x34, 0x12, 0xFC, 0x00, 0x03}),
                             wrapFrame({0x20, 0x35, 0x12, 0xFC, 0x00, 0x04})}))
        << "two at once: the line carries the OR of both";
    // The range that found nobody counts as asked, not as answered.
    EXPECT_EQ(t.line.rangeRequests(), 3);
    EXPECT_EQ(t.line.answeredRanges(), 2);

    // Absent for one search: from the first window of the next search to the one after it.
    t.line.changeController(0x1235, [](EmuController& c) { c.absentSearches = 1; });
    // A window from 0 opens a new search, which the second controller sits out; the narrow window
    // after it belongs to the same search, and the next one from 0 brings the controller back.
    EXPECT_TRUE(unwrap(ask(0, 0x7FFF))) << "0x1234 alone";
    EXPECT_TRUE(ask(0x1235, 0x1235).empty());
    EXPECT_FALSE(unwrap(ask(0, 0x7FFF))) << "both again: garbled";
    EXPECT_TRUE(unwrap(ask(0x1235, 0x1235)));
}

TEST(BusSearch, SubDevicesOfAControllerOfType0x27) {
    LineEmulator line;
    EmuController d;
    d.address = 9;
    d.serial = 900;
    d.type = 0x27;
    // 0x0384 is the controller's own serial 900, so its devices are 901 and 902.
    d.subDevices = {0x0384 + 1, 0x0384 + 2};
    line.addController(d);
    auto ask = [&](const Bytes& p) {
        Bytes w = wrapFrame(p);
        return unwrap(wire(line.receive(w.data(), w.size())));
    };
    EXPECT_EQ(ask({0x27, 0x84, 0x03, 0xFC, 0x00, 0x00, 0x00, 0x01}),
              (Bytes{0x27, 0x84, 0x03, 0xFC, 0x00, 0x00, 0x01, 0x02}));
    // Byte 4 picks the device: 2 gives 86 03, or 0x0386 = 902, low byte first, and 3 finds
    // nothing.
    EXPECT_EQ(ask({0x27, 0x84, 0x03, 0xFC, 0x02, 0x01, 0x00, 0x00}),
              (Bytes{0x27, 0x84, 0x03, 0xFC, 0x02, 0x01, 0x86, 0x03}));
    EXPECT_FALSE(ask({0x27, 0x84, 0x03, 0xFC, 0x03, 0x01, 0x00, 0x00})) << "only two";
    EXPECT_FALSE(ask({0x27, 0x85, 0x03, 0xFC, 0x00, 0x00, 0x00, 0x01})) << "nobody has 901";
}
