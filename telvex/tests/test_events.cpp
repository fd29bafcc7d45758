// Events through the exports, against the line emulator's ring and request log: the pointers and
// their corrections, reading and enumerating along the ring, and the decoders.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using namespace testing_support;
using emu::Bytes;

namespace {

// Length and number bytes of a key number.
Bytes number(const TX_KeyNum& k) {
    // The unused bytes of the key are left out, so comparing two results says nothing about them;
    // the decoder test checks them separately.
    Bytes b(7);
    b[0] = k.length;
    std::copy(k.bytes, k.bytes + 6, b.begin() + 1);
    return b;
}

using EnumeratedEvents = Enumerated<TX_CtrEvent>;

// Each test starts with an open handle on controller 1. The helpers change the emulator's memory
// directly, so preparing pointers or records adds nothing to the request log that the tests count.
class Events : public LineTest {
protected:
    // The controller at address 1: model 2, 92-byte blocks (11 events a chunk), 1024 events.
    void SetUp() override {
        // The base class has to run first: open() needs the converter and the line it sets up.
        LineTest::SetUp();
        h = open(1);
    }
    TX_HANDLE open(std::uint8_t address) {
        TX_HANDLE c = nullptr;
        // A non-fatal check, because gtest's ASSERT macros work only in functions returning void.
        // On failure the caller gets whatever is in c, null by default.
        EXPECT_EQ(TX_Ctr_Open(&c, cvt, address, 0, nullptr), 0) << int(address);
        return c;
    }
    emu::EmuController& ctr() { return *line->controllerAt(1); }
    // Four bytes from address 8: the write pointer, then the read pointer, each high byte first.
    // They hold byte addresses and not indexes: a record takes 8 bytes, so index 5 is stored as
    // 40, 0x00 0x28.
    void setPointers(Bytes bytes) {
        for (std::uint16_t i = 0; i < 4; ++i)
            ctr().memory[emu::ControllerMemory::key(0, 0xD0, 8 + i)] = bytes[i];
    }
    Bytes pointers() {
        Bytes b;
        for (std::uint16_t i = 0; i < 4; ++i)
            b.push_back(ctr().memory.at(0, 0xD0, 8 + i));
        return b;
    }
    // Event i of the ring gets the code i modulo 256 (its byte 1 and 2 set).
    void fillRing() {
        // 1024 records of 8 bytes fill the addresses 0 to 8191. The code repeats every 256
        // records, so it tells neighbours apart but not record 0 from record 256; the bytes 1 to 7
        // are all set to 1.
        for (std::uint16_t i = 0; i < 1024; ++i)
            for (std::uint16_t j = 0; j < 8; ++j)
                ctr().memory[emu::ControllerMemory::key(2, 0xA0, 8 * i + j)] =
                    j == 0 ? static_cast<std::uint8_t>(i) : 1;
    }
    // Takes the request count from before an action and gives the requests sent since, which keeps
    // those of the set-up out of the checks.
    std::vector<Bytes> since(int before) const {
        auto all = line->requests();
        return std::vector<Bytes>(all.begin() + before, all.end());
    }
    TX_HANDLE h = nullptr;
};

} // namespace

TEST_F(Events, PointersAndTheirCorrections) {
    // 0x0028 is 40 and 40 / 8 = 5; 0x0010 is 16 and gives 2.
    setPointers({0x00, 0x28, 0x00, 0x10});
    int32_t w = -1, r = -1;
    ASSERT_EQ(TX_Ctr_ReadEventIdxs(h, &w, &r), 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(r, 2);

    // 0x11 is 17, not a multiple of 8, so it cannot be the start of a record. The pointer is
    // reported as 0 and also written back as 0, while the valid write pointer stays.
    setPointers({0x00, 0x28, 0x00, 0x11});
    int before = line->requestCount();
    ASSERT_EQ(TX_Ctr_ReadEventIdxs(h, &w, &r), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(line->requestCount() - before, 2) << "the read and one write";
    // The write goes to bank 0, page 0xD0, with 2 bytes at address 0x000A: the read pointer sits
    // two bytes after the write pointer at 8.
    EXPECT_EQ(lastBytes(port->written(), 13), (Bytes{0xFA, 0x01, 0x01, 0x03, 0x00, 0xD0, 0x02, 0x00,
                                                     0x0A, 0x00, 0x00, 0xDB, 0xF5}));
    EXPECT_EQ(pointers(), (Bytes{0x00, 0x28, 0x00, 0x00}));

    // There are two ways to be invalid: 0x000C is 12 and not a multiple of 8, while 0x2000 is one
    // but gives index 1024, just beyond a ring of 1024. When both pointers are bad they are mended
    // by a single write of 4 bytes, otherwise by one of 2 bytes at the bad pointer's address.
    struct Case {
        const char* what;
        Bytes stored;
        bool askWrite, askRead;
        Bytes written; // the payload after the command: bank, page, length, address, bytes
        Bytes after;
    } cases[] = {
        {"both invalid: 4 bytes",
         {0x00, 0x0C, 0x20, 0x00},
         true,
         true,
         {0, 0xD0, 4, 0, 8, 0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"the write pointer invalid",
         {0x00, 0x0C, 0x00, 0x10},
         true,
         true,
         {0, 0xD0, 2, 0, 8, 0, 0},
         {0, 0, 0x00, 0x10}},
        {"an invalid pointer not asked for stays",
         {0x00, 0x0C, 0x00, 0x11},
         false,
         true,
         {0, 0xD0, 2, 0, 10, 0, 0},
         {0x00, 0x0C, 0, 0}},
        {"nothing invalid: nothing written",
         {0x00, 0x08, 0x00, 0x10},
         true,
         true,
         {},
         {0, 8, 0, 0x10}},
    };
    for (const auto& c : cases) {
        setPointers(c.stored);
        before = line->requestCount();
        // A null output means "not asked". It matters beyond the result, since a pointer that was
        // not asked for is not corrected either.
        ASSERT_EQ(TX_Ctr_ReadEventIdxs(h, c.askWrite ? &w : nullptr, c.askRead ? &r : nullptr), 0)
            << c.what;
        auto rq = since(before);
        ASSERT_EQ(rq.size(), c.written.empty() ? 1u : 2u) << c.what;
        if (!c.written.empty()) {
            // The first three bytes of a request are skipped, so the table can start at the bank.
            EXPECT_EQ(Bytes(rq[1].begin() + 3, rq[1].end()), c.written) << c.what;
        }
        EXPECT_EQ(pointers(), c.after) << c.what;
    }

    // The clock state read corrects in the same way.
    setPointers({0x00, 0x28, 0x00, 0x11});
    TX_CtrClock clock{};
    ASSERT_EQ(TX_Ctr_ReadRTCState(h, &clock, &w, &r, nullptr), 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(r, 0);
    const Bytes last = line->requests().back();
    // The correcting write is the last request, so it comes after the clock has been read.
    EXPECT_EQ(Bytes(last.begin() + 3, last.end()), (Bytes{0, 0xD0, 2, 0, 10, 0, 0}));
}

// Bit 0 of the mask selects the write pointer and bit 1 the read pointer. An unselected value is
// not looked at, which is why -7 and 99999 pass; further bits are ignored as long as one of the
// two is set. Index 1023 is stored as 1023 * 8 = 8184, 0x1FF8.
TEST_F(Events, WritingPointers) {
    struct Case {
        std::uint32_t mask;
        int32_t write, read;
        int32_t result;
        Bytes after;
    } cases[] = {
        {1, 5, -7, 0, {0x00, 0x28, 0xAA, 0xBB}},
        {2, 99999, 1023, 0, {0xAA, 0xBB, 0x1F, 0xF8}},
        {3, 2, 1, 0, {0x00, 0x10, 0x00, 0x08}},
        {7, 2, 1, 0, {0x00, 0x10, 0x00, 0x08}},
        {0, 2, 1, TX_E_INVALIDARG, {0xAA, 0xBB, 0xAA, 0xBB}},
        {4, 2, 1, TX_E_INVALIDARG, {0xAA, 0xBB, 0xAA, 0xBB}},
        {1, 1024, 0, TX_E_INVALIDARG, {0xAA, 0xBB, 0xAA, 0xBB}},
        {2, 0, -1, TX_E_INVALIDARG, {0xAA, 0xBB, 0xAA, 0xBB}},
        {3, 0, 1024, TX_E_INVALIDARG, {0xAA, 0xBB, 0xAA, 0xBB}},
    };
    for (const auto& c : cases) {
        // A pattern no row writes, so that a half left alone can be told from one set to 0.
        setPointers({0xAA, 0xBB, 0xAA, 0xBB});
        const int before = line->requestCount();
        EXPECT_EQ(TX_Ctr_WriteEventIdxs(h, c.mask, c.write, c.read), c.result) << c.mask;
        // Both pointers go out in one request. A bad index is caught before anything is sent, so
        // with mask 3 a valid write index is not stored when the read index is out of range.
        EXPECT_EQ(line->requestCount() - before, c.result == 0 ? 1 : 0) << c.mask;
        EXPECT_EQ(pointers(), c.after) << c.mask;
    }
}

TEST_F(Events, ReadingInChunks) {
    // The codes match the types checked below in order; the fourth is the code an empty record
    // starts with too, but with the other bytes filled in.
    for (std::uint8_t code : {4, 16, 36, 0x55})
        ASSERT_TRUE(line->logEvent(1, code, 0x00, 0xC8));
    std::vector<TX_CtrEvent> events(30);
    using Calls = std::vector<std::pair<int32_t, int32_t>>;
    struct Progress {
        Calls calls;
        static TX_BOOL proc(int32_t done, int32_t total, void* user) {
            static_cast<Progress*>(user)->calls.push_back({done, total});
            // Lets the first chunk through (0 < 11) and stops before the second (11 < 11 is
            // false). A block of 92 bytes holds 11 whole records, 88 bytes.
            return done < 11;
        }
    } p;
    EXPECT_EQ(TX_Ctr_ReadEvents(h, 0, events.data(), 30, Progress::proc, &p), TX_S_CANCELLED);
    EXPECT_EQ(p.calls, (Calls{{0, 30}, {11, 30}})) << "records read before each chunk";
    const int32_t types[] = {CtrEvKeyOpen, CtrEvPassage, CtrEvPowerOff, CtrEvUnknownKey, CtrEvNone};
    // The records read before the cancellation stay in the caller's buffer and are already
    // decoded.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(events[i].eventType, types[i]) << i;
    EXPECT_EQ(events[1].bytes[2], 0xC8);
    // Record 3 starts with 0x55 as well and is an unknown key, so the first byte alone does not
    // make a record empty.
    EXPECT_EQ(events[4].bytes[0], 0x55) << "an empty record";

    const int before = line->requestCount();
    // Reading by index knows nothing of the ring: 1023 * 8 = 0x1FF8 is sent with 16 bytes, of
    // which the last 8 lie beyond the ring, and it is the controller that refuses. Wrapping is the
    // work of the enumeration.
    EXPECT_EQ(TX_Ctr_ReadEvents(h, 1023, events.data(), 2, nullptr, nullptr), TX_E_CTR_REFUSED);
    auto rq = since(before);
    ASSERT_FALSE(rq.empty());
    EXPECT_EQ(Bytes(rq[0].begin() + 3, rq[0].end()), (Bytes{0x02, 0xA0, 16, 0x1F, 0xF8}))
        << "no wrap: the addresses after the last record";

    // These are refused before anything is sent. In the last row record 8191 starts at 0xFFF8 and
    // just fits, but the second one would start at 0x10000, beyond a 16-bit address.
    struct Bad {
        const char* what;
        int32_t start, count;
        bool buffer;
    } bad[] = {{"start below 0", -1, 1, true},
               {"no buffer", 0, 1, false},
               {"count 0", 0, 0, true},
               {"negative count", 0, -3, true},
               {"past address 0xFFFF", 8191, 2, true}};
    const int quiet = line->requestCount();
    for (const auto& b : bad)
        EXPECT_EQ(TX_Ctr_ReadEvents(h, b.start, b.buffer ? events.data() : nullptr, b.count,
                                    nullptr, nullptr),
                  TX_E_INVALIDARG)
            << b.what;
    EXPECT_EQ(line->requestCount(), quiet);
}

// From the read index (1020) to the write index (3) of a ring of 1024: two reads, one up to the
// ring's end and one from its start.
TEST_F(Events, EnumerationAlongTheRing) {
    fillRing();
    // The write pointer 0x18 gives 3 and the read pointer 0x1FE0, which is 8160, gives 1020.
    setPointers({0x00, 0x18, 0x1F, 0xE0});
    const std::size_t sent = port->written().size();
    EnumeratedEvents e;
    ASSERT_EQ(TX_Ctr_EnumEvents(h, -1, -1, EnumeratedEvents::proc, &e), 0);
    EXPECT_EQ(e.indexes(), (std::vector<int32_t>{1020, 1021, 1022, 1023, 0, 1, 2}));
    for (std::size_t i = 0; i < e.calls.size(); ++i) {
        EXPECT_EQ(e.calls[i].record.bytes[0], e.calls[i].index % 256);
        // The position counts from the start of the enumeration and does not jump at the wrap,
        // where the index falls from 1023 to 0.
        EXPECT_EQ(e.calls[i].position, static_cast<int32_t>(i)) << "enumerated before it";
        EXPECT_EQ(e.calls[i].total, 7);
    }
    Bytes frames = port->written();
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(sent));
    // Four records up to the end are 0x20 bytes from 0x1FE0, and three from the start are 0x18
    // bytes from 0. All seven would fit in one chunk of 11, but a single read cannot cross the
    // ring's end.
    EXPECT_EQ(lastBytes(frames, 22),
              (Bytes{0xFA, 0x01, 0x01, 0x02, 0x02, 0xA0, 0x20, 0x1F, 0xE0, 0x7F, 0xF5,
                     0xFA, 0x01, 0x01, 0x02, 0x02, 0xA0, 0x18, 0x00, 0x00, 0xB8, 0xF5}));
    EXPECT_EQ(frames.size(), 11u + 22u) << "the pointer read and the two reads";

    // The reads are counted per stretch between wraps, 11 records each. From 1000, 24 records take
    // 3 reads and the other 1000 take 91, together 94. From 1020, 2050 records split into 4, 1024
    // and 1022: 1 + 94 + 93 = 188. The count 0x7FFFFFFF is cut to one turn of the ring, while 2050
    // does go round more than once. Equal pointers mean no events, not a full ring.
    struct Case {
        const char* what;
        int32_t start, count;
        Bytes stored;
        std::vector<int32_t> first; // the first indexes
        std::size_t calls;
        int reads; // of the ring
    } cases[] = {
        {"the whole ring from 1000", 1000, 0x7FFFFFFF, {0, 0, 0, 0}, {1000, 1001}, 1024, 94},
        {"a count from 10", 10, 15, {0, 0, 0, 0}, {10, 11}, 15, 2},
        {"up to the write index from a start", 1022, -1, {0x00, 0x08, 0, 0}, {1022, 1023, 0}, 3, 2},
        {"from the read index, a count", -1, 2, {0, 0, 0x00, 0x20}, {4, 5}, 2, 1},
        {"a count from the pointers of 0", -1, -1, {0x00, 0x20, 0x00, 0x20}, {}, 0, 0},
        {"a count across the ring twice", 1020, 2050, {0, 0, 0, 0}, {1020, 1021}, 2050, 188},
    };
    for (const auto& c : cases) {
        setPointers(c.stored);
        EnumeratedEvents got;
        const int before = line->requestCount();
        ASSERT_EQ(TX_Ctr_EnumEvents(h, c.start, c.count, EnumeratedEvents::proc, &got), 0)
            << c.what;
        ASSERT_EQ(got.calls.size(), c.calls) << c.what;
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(got.calls[i].index, c.first[i]) << c.what;
        // One request reads both pointers, so it is spent once whether the start, the count or
        // both are -1.
        const int pointerReads = c.start == -1 || c.count == -1 ? 1 : 0;
        EXPECT_EQ(line->requestCount() - before, pointerReads + c.reads) << c.what;
    }

    // The callback returns FALSE at its third call; the seven records that remain are not
    // delivered although the first read may already hold them.
    EnumeratedEvents stopped;
    stopped.stopAfter = 3;
    EXPECT_EQ(TX_Ctr_EnumEvents(h, 0, 10, EnumeratedEvents::proc, &stopped), TX_S_CANCELLED);
    EXPECT_EQ(stopped.calls.size(), 3u);

    // -1 is a valid start and a valid count, standing for the pointers, so the limits lie at -2.
    // Zero is refused as a count, unlike an empty range between the pointers, which succeeds with
    // no calls.
    struct Bad {
        const char* what;
        int32_t start, count;
        bool callback;
    } bad[] = {{"start below -1", -2, 1, true},
               {"count 0", 0, 0, true},
               {"count -2", 0, -2, true},
               {"no callback", 0, 1, false},
               {"a start at the capacity", 1024, 1, true}};
    const int quiet = line->requestCount();
    for (const auto& b : bad)
        EXPECT_EQ(TX_Ctr_EnumEvents(h, b.start, b.count,
                                    b.callback ? EnumeratedEvents::proc : nullptr, &stopped),
                  TX_E_INVALIDARG)
            << b.what;
    EXPECT_EQ(line->requestCount(), quiet) << "the bad arguments sent nothing";

    // No ring at all: a bad answer, nothing sent.
    auto none = controller(21, 2100, 0x21, 0x0001);
    none.versionReply = {0x0F, 0, 0, 0, 0};
    line->addController(none);
    TX_HANDLE empty = open(21);
    // Counted after the controller has been opened, so requests sent by opening it do not disturb
    // the check.
    const int before = line->requestCount();
    EXPECT_EQ(TX_Ctr_EnumEvents(empty, 0, 1, EnumeratedEvents::proc, &stopped), TX_E_BAD_ANSWER);
    // With -1 the pointers would have to be read, but the missing ring is noticed first and not
    // even that request goes out.
    EXPECT_EQ(TX_Ctr_EnumEvents(empty, -1, -1, EnumeratedEvents::proc, &stopped), TX_E_BAD_ANSWER);
    EXPECT_EQ(line->requestCount(), before);

    // A ring beyond 64 KB: records past address 0xFFFF cannot be addressed.
    auto big = controller(22, 2200, 0x25, 0x0602);
    big.versionReply = {0x9F, 0, 0, 0, 0}; // 72 KB: 9216 events
    line->addController(big);
    TX_HANDLE xl = open(22);
    const int quietXl = line->requestCount();
    // The large count becomes one turn of 9216 records, but 16-bit addresses reach only 65536 / 8
    // = 8192 of them. The whole request is refused rather than cut short.
    EXPECT_EQ(TX_Ctr_EnumEvents(xl, 0, 0x7FFFFFFF, EnumeratedEvents::proc, &stopped),
              TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_EnumEvents(xl, 8190, 3, EnumeratedEvents::proc, &stopped), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), quietXl);
    EnumeratedEvents lastOnes;
    // 8190 + 2 = 8192 is the exact limit; one record more, as above, fails.
    EXPECT_EQ(TX_Ctr_EnumEvents(xl, 8190, 2, EnumeratedEvents::proc, &lastOnes), 0);
    EXPECT_EQ(lastOnes.indexes(), (std::vector<int32_t>{8190, 8191}));
}

TEST_F(Events, DecodersUseTheControllersFlags) {
    // The version reply decides how a handle's events are decoded, so each layout needs a
    // controller of its own. The serial number is made from the address to keep it unique.
    auto add = [&](std::uint8_t address, std::uint8_t type, std::array<std::uint8_t, 5> reply) {
        auto c = controller(address, static_cast<std::uint16_t>(3000 + address), type, 0x0001);
        c.versionReply = reply;
        line->addController(c);
        return open(address);
    };
    TX_HANDLE shortKeys = add(30, 0x21, {0x1F, 0, 0x02, 0, 0});
    TX_HANDLE interleaved = add(31, 0x27, {0x1F, 0, 0x01, 0, 0});
    TX_HANDLE directions = add(32, 0x27, {0x1F, 0, 0, 0, 0});
    TX_HANDLE reversed = add(33, 0x21, {0x1F, 0x10, 0, 0, 0});
    // Bytes 1 and 2 are the key's address, high byte first, and keys start at 192. 0xC8 is 200: 8
    // / 8 = 1 with 8-byte records, 8 / 4 = 2 with 4-byte ones. Interleaved, 0xC9 is 9 past the
    // start: record 1 and, being odd, its second key, 2 * 1 + 1 = 3. An address below 192 is no
    // key and gives -1, with bank 0 even for direction 2.
    struct Pass {
        const char* what;
        TX_HANDLE h;
        Bytes event;
        int32_t direction, keyIndex, bank;
    } passes[] = {
        {"00 C0", h, {16, 0x00, 0xC0, 0x58, 0x59, 0x23, 0x28, 0x02}, 1, 0, 0},
        {"00 C8", h, {16, 0x00, 0xC8, 0, 0, 0, 0, 0}, 1, 1, 0},
        {"00 C8, 4-byte records", shortKeys, {16, 0x00, 0xC8, 0, 0, 0, 0, 0}, 1, 2, 0},
        {"00 C9 interleaved", interleaved, {16, 0x00, 0xC9, 0, 0, 0, 0, 0}, 1, 3, 0},
        {"bank of the direction", directions, {17, 0x00, 0xD0, 0, 0, 0, 0, 0}, 2, 2, 1},
        {"below 192", directions, {17, 0x00, 0x10, 0, 0, 0, 0, 0}, 2, -1, 0},
    };
    for (const auto& p : passes) {
        std::uint8_t time[5] = {};
        // -5 is no possible bank, so a bank of 0 in the table proves that the output was written.
        int32_t direction = 0, keyIndex = 0, bank = -5;
        ASSERT_EQ(TX_Ctr_DecodePassEvent(p.h, p.event.data(), time, &direction, &keyIndex, &bank),
                  0)
            << p.what;
        EXPECT_EQ(direction, p.direction) << p.what;
        EXPECT_EQ(keyIndex, p.keyIndex) << p.what;
        EXPECT_EQ(bank, p.bank) << p.what;
    }
    std::uint8_t time[5] = {};
    const Bytes pass = passes[0].event;
    ASSERT_EQ(TX_Ctr_DecodePassEvent(h, pass.data(), time, nullptr, nullptr, nullptr), 0);
    // The time bytes are binary-coded decimal: 0x58 comes out as 58 and not as 88.
    EXPECT_EQ(Bytes(time, time + 5), (Bytes{58, 59, 23, 28, 2}));
    EXPECT_EQ(TX_Ctr_DecodePassEvent(h, pass.data(), nullptr, nullptr, nullptr, nullptr), 0)
        << "every output optional";

    TX_KeyNum key{};
    // A marker to show that the decoder leaves the unused bytes of the caller's structure alone.
    key.unused[0] = 0x77;
    const Bytes unknown{0x55, 0x00, 0x39, 0x30, 0x7B, 0x00, 0x00, 0x00};
    ASSERT_EQ(TX_Ctr_DecodeUnkKeyEvent(h, unknown.data(), &key), 0);
    EXPECT_EQ(number(key), (Bytes{6, 0x39, 0x30, 0x7B, 0, 0, 0}));
    EXPECT_EQ(key.unused[0], 0x77);
    // The same number with its six bytes in the opposite order. The flag of the handle makes the
    // decoder turn them round, so both handles give the same key.
    const Bytes backwards{0x55, 0x00, 0x00, 0x00, 0x00, 0x7B, 0x30, 0x39};
    ASSERT_EQ(TX_Ctr_DecodeUnkKeyEvent(reversed, backwards.data(), &key), 0);
    EXPECT_EQ(number(key), (Bytes{6, 0x39, 0x30, 0x7B, 0, 0, 0}));

    // One record goes through four decoders, and all accept it: they do not check the event code,
    // so choosing the right decoder by the event type is up to the caller. The third byte stays
    // the same, yet the fire and security decoders give 3 where the Ec decoder gives 2.
    const Bytes fire{38, 0x12, 2, 0x58, 0x59, 0x23, 0x28, 0x02};
    int32_t sub = 0, flags = 0, mode = 0, source = 0;
    ASSERT_EQ(TX_Ctr_DecodeFireEvent(h, fire.data(), time, &sub, &flags), 0);
    EXPECT_EQ(sub, 3);
    EXPECT_EQ(flags, 0x12);
    ASSERT_EQ(TX_Ctr_DecodeSecurEvent(h, fire.data(), nullptr, &sub, nullptr), 0);
    EXPECT_EQ(sub, 3);
    ASSERT_EQ(TX_Ctr_DecodeEcEvent(h, fire.data(), nullptr, &sub, &flags), 0);
    EXPECT_EQ(sub, 2);
    ASSERT_EQ(TX_Ctr_DecodeModeEvent(h, fire.data(), time, &mode, &source), 0);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(source, 1);

    // The record is required, while the other outputs may be null; the key number is the
    // exception, being the one result of its decoder.
    const int before = line->requestCount();
    EXPECT_EQ(TX_Ctr_DecodePassEvent(h, nullptr, time, nullptr, nullptr, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_DecodeUnkKeyEvent(h, nullptr, &key), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_DecodeUnkKeyEvent(h, unknown.data(), nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_DecodeEcEvent(h, nullptr, time, &sub, &flags), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_DecodeFireEvent(h, nullptr, time, &sub, &flags), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_DecodeSecurEvent(h, nullptr, time, &sub, &flags), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_DecodeModeEvent(h, nullptr, time, &mode, &source), TX_E_INVALIDARG);
    // The handle has to be that of a controller, since the layout flags used in decoding belong to
    // it.
    EXPECT_EQ(TX_Ctr_DecodePassEvent(cvt, pass.data(), time, nullptr, nullptr, nullptr),
              TX_E_INVALIDARG)
        << "a converter handle";
    EXPECT_EQ(line->requestCount(), before) << "decoders send nothing";
}

// The hotel decoder takes no handle and needs no initialization.
TEST(HotelEvents, DecodedWithoutTheLibrary) {
    // Takes no flags from a controller, so the result depends on these eight bytes alone. The time
    // uses the same coded decimals as the other events: 0x02 gives 2.
    const std::uint8_t event[8] = {40, 0x31, 0x10, 0x58, 0x59, 0x23, 0x28, 0x02};
    std::uint8_t time[5] = {};
    int32_t mode = 0, sub = 0, flags = 0;
    ASSERT_EQ(TX_DecodeHotelEvent(event, time, &mode, &sub, &flags), 0);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(sub, 9);
    EXPECT_EQ(flags, 0x01);
    EXPECT_EQ(time[4], 2);
    // As with the other decoders, each output may be left out, but the record itself may not.
    EXPECT_EQ(TX_DecodeHotelEvent(event, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(TX_DecodeHotelEvent(nullptr, time, &mode, &sub, &flags), TX_E_INVALIDARG);
}
