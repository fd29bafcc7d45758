#include "EmuFrame.h"
#include "InProcessPort.h"
#include "LineEmulator.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace emu;

namespace {
Bytes wire(const std::vector<Bytes>& pieces) {
    Bytes all;
    for (const auto& p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::optional<Bytes> unwrap(const Bytes& w) {
    FrameReceiver r;
    std::optional<Bytes> out;
    for (auto b : w)
        if (auto p = r.push(b))
            out = p;
    return out;
}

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
    auto info = t.ask({0x20, 0x03, 0xFF, 0xFD, 0x00});
    ASSERT_TRUE(info);
    ASSERT_EQ(info->size(), 15u);
    EXPECT_EQ((*info)[7], 0x24);
    EXPECT_EQ((*info)[8], 0x03);
    EXPECT_EQ((*info)[9], 0x05);
    EXPECT_EQ((*info)[10], 0x41) << "one line, flags 1";
    EXPECT_EQ((*info)[13], 0x34);
    EXPECT_EQ((*info)[14], 0x12);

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

TEST(LineEmulator, FaultsShapeTheReplies) {
    TestLine t;
    t.line.faults().silent = 1;
    EXPECT_FALSE(t.ask({0x01, 0x03, 0x09}));
    EXPECT_TRUE(t.ask({0x01, 0x03, 0x09}));
    t.line.faults().badCheck = 1;
    EXPECT_FALSE(t.ask({0x01, 0x03, 0x09}));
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

TEST(LineEmulator, MemoryTransfersKeepToTheModelsBlockAndMemorySize) {
    TestLine t; // type 0x24: 92-byte blocks, 8 KB of memory
    auto ok = t.ask({0x01, 0x03, 0x02, 0x00, 0xA0, 92, 0x00, 0x00});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 5u + 92u);
    auto tooLong = t.ask({0x01, 0x03, 0x02, 0x00, 0xA0, 93, 0x00, 0x00});
    ASSERT_TRUE(tooLong);
    EXPECT_EQ((*tooLong)[4], 'U');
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
    auto read = [&](std::uint8_t bank, std::uint8_t page, std::uint8_t at, std::uint8_t n) {
        auto r = t.ask({0x01, 0x03, 0x02, bank, page, n, 0x00, at});
        return r && r->size() == 5u + n ? Bytes(r->begin() + 5, r->end()) : Bytes{};
    };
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
    EXPECT_EQ(read(0, 188, 8), (Bytes{0, 0, 0, 0, 0x55, 0x55, 0x55, 0x55}));
    EXPECT_EQ(read(1, 190, 4), (Bytes{0, 0, 0x55, 0x55}));
    EXPECT_EQ(read(0, 0, 3), (Bytes{0, 0, 0})) << "lock times";
    auto& memory = t.line.controllerAt(3)->memory;
    EXPECT_FALSE(memory.written(ControllerMemory::key(0, 0xA0, 192))) << "reading stores nothing";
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
    for (std::uint16_t i = 0; i < 8; ++i)
        c.memory[ControllerMemory::key(0, 0xA0, 200 + i)] = key[i];
    EXPECT_EQ(t.line.command("event 3 16 0 0xC8"), "ok");
    EXPECT_EQ(record(0), (Bytes{16, 0x00, 0xC8, 0x58, 0x59, 0x23, 0x28, 0x02}))
        << "seconds, minutes, hours, day, month in BCD";
    EXPECT_EQ(pointer(8), 8u);
    EXPECT_EQ(lastKey(), (Bytes{0x39, 0x30, 0x7B, 0x01, 0x02, 0x03})) << "the key of the pass";

    EXPECT_EQ(t.line.command("record 3 5500393 07B000000"), "error: event ADDR CODE [B1 B2] or "
                                                            "record ADDR HEX16 (8 bytes in hex)");
    EXPECT_EQ(t.line.command("record 3 550039307B000000"), "ok");
    EXPECT_EQ(record(1), (Bytes{0x55, 0x00, 0x39, 0x30, 0x7B, 0x00, 0x00, 0x00}));
    EXPECT_EQ(lastKey(), (Bytes{0x39, 0x30, 0x7B, 0x00, 0x00, 0x00})) << "the unknown key";

    auto power = t.ask({0x01, 0x03, 0x10, 0x01});
    ASSERT_TRUE(power);
    EXPECT_EQ(record(2), (Bytes{36, 0x01, 0x00, 0x58, 0x59, 0x23, 0x28, 0x02}));
    t.ask({0x01, 0x03, 0x10, 0x00});
    EXPECT_EQ(record(3)[1], 0x00) << "switched off";
    EXPECT_EQ(pointer(8), 32u);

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
