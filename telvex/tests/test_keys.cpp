// Lock times, time zones and keys through the exports, against the line emulator's memory and
// request log: single-bank, direction-bank and interleaved controllers, 8- and 4-byte records,
// the key top, progress and cancellation, and what is refused before anything is sent.
#include "Controller.h"
#include "CtrRecords.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace testing_support;
using emu::Bytes;

namespace {

// Has two uses: as the start of TX_Ctr_WriteKeys it means append at the stored top, as the count
// of TX_Ctr_ClearKeys it means everything from the start up to the top.
constexpr std::int32_t kUpToTop = 0x7FFFFFFF;
// kInterleaved spreads one key list over both banks, even indexes in bank 0 and odd ones in bank
// 1. kShortKeys makes a record 4 bytes long instead of 8.
constexpr std::uint8_t kInterleaved = 0x01, kShortKeys = 0x02; // version reply byte 2

// A key whose first number byte is its index, every time zone allowed.
TX_CtrKey numbered(std::int32_t index) {
    TX_CtrKey k{};
    k.number.length = 6;
    // Low byte first, so 510 becomes FE 01. numberOf puts the two bytes together again, which lets
    // a test tell from a record which key it is.
    k.number.bytes[0] = static_cast<std::uint8_t>(index);
    k.number.bytes[1] = static_cast<std::uint8_t>(index >> 8);
    k.keyType = 1;
    k.access = 0xFF;
    return k;
}

std::vector<TX_CtrKey> numberedFrom(std::int32_t first, std::int32_t count) {
    std::vector<TX_CtrKey> keys;
    for (std::int32_t i = 0; i < count; ++i)
        keys.push_back(numbered(first + i));
    return keys;
}

// The number a key record read back carries (-1 for a free one).
std::int32_t numberOf(const TX_CtrKey& k) {
    // A free record is told apart by its erased flag before the number is looked at, so it cannot
    // be mistaken for key 0.
    return k.erased ? -1 : k.number.bytes[0] | (k.number.bytes[1] << 8);
}

// Records each progress call as a pair of done and total, and can cancel the operation from a
// chosen call on.
struct Progress {
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    std::size_t stopAfter = 1000; // FALSE from this call on
    static TX_BOOL proc(std::int32_t done, std::int32_t total, void* user) {
        auto* p = static_cast<Progress*>(user);
        p->calls.push_back({done, total});
        // The call is stored before the comparison, so the one that returns FALSE is counted too:
        // with stopAfter = 1 the first call is recorded and cancels.
        return p->calls.size() < p->stopAfter;
    }
};

using EnumeratedKeys = Enumerated<TX_CtrKey>;

// Sets up controllers with chosen version flags and looks behind the exports: memory and store
// touch the emulator's bytes directly, since cuts the request log. Tests can therefore check what
// was stored and what was sent separately.
class Keys : public LineTest {
protected:
    // A controller of a type with the version reply's byte 2 (interleaved, short keys) and 8 KB.
    TX_HANDLE add(std::uint8_t address, std::uint8_t type, std::uint8_t byte2 = 0,
                  std::uint8_t byte0 = 0x1F, std::uint16_t version = 0x0001) {
        auto c = controller(address, static_cast<std::uint16_t>(4000 + address), type, version);
        // The flags are in place before the controller is opened below, so the handle never meets
        // it with other record sizes or bank layouts.
        c.versionReply = {byte0, 0x00, byte2, 0x00, 0x00};
        line->addController(c);
        return open(address);
    }
    TX_HANDLE open(std::uint8_t address) {
        TX_HANDLE h = nullptr;
        // The cast makes a failure print the address as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(TX_Ctr_Open(&h, cvt, address, 0, nullptr), 0) << int(address);
        return h;
    }
    // The address must already have a controller on the line, since the pointer is dereferenced at
    // once.
    emu::EmuController& at(std::uint8_t address) { return *line->controllerAt(address); }
    // Reads page 0xA0 of a bank without sending a request, so it can stand between two looks at
    // requestCount without changing the result.
    Bytes memory(std::uint8_t address, std::uint8_t bank, std::uint16_t from, std::size_t n) {
        Bytes b;
        for (std::size_t i = 0; i < n; ++i)
            b.push_back(at(address).memory.at(bank, 0xA0, static_cast<std::uint16_t>(from + i)));
        return b;
    }
    void store(std::uint8_t address, std::uint8_t bank, std::uint16_t from, const Bytes& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            at(address).memory[emu::ControllerMemory::key(
                bank, 0xA0, static_cast<std::uint16_t>(from + i))] = bytes[i];
    }
    // Records of 8 bytes numbered with their key index, in slots of a bank.
    void storeKeys(std::uint8_t address, std::uint8_t bank, std::int32_t slots,
                   std::int32_t (*indexOf)(std::int32_t slot)) {
        // Slot s lies at 192 + 8 * s. indexOf turns the slot into the key's index: on interleaved
        // controllers 2 * s for bank 0 and 2 * s + 1 for bank 1.
        for (std::int32_t s = 0; s < slots; ++s) {
            const std::int32_t k = indexOf(s);
            store(address, bank, static_cast<std::uint16_t>(192 + 8 * s),
                  {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), 0, 0, 0, 0, 0,
                   0xFF});
        }
    }
    // The argument is a requestCount() taken earlier; the result holds the requests logged after
    // that moment, oldest first.
    std::vector<Bytes> since(int before) const {
        auto all = line->requests();
        return std::vector<Bytes>(all.begin() + before, all.end());
    }
    int32_t top(TX_HANDLE h, int32_t bank = 0) {
        // -1 is no valid top, so a call that fails without writing its output cannot pass for an
        // empty list.
        int32_t t = -1;
        EXPECT_EQ(TX_Ctr_GetKeyTopIndex(h, &t, bank), 0);
        return t;
    }
};

} // namespace

// The top is kept at address 190 of a bank, high byte first, as the address just behind the last
// used record. Its index is (top - 192) / record size, so 0x0100 gives 64 / 8 = 8 or 64 / 4 = 16.
// A stored 0 means no top yet and counts as the full capacity. Interleaved banks combine to one
// past the highest key either of them covers: 3 and 2 records hold keys 0 to 4, hence 5.
TEST_F(Keys, StoredTopsAsIndexes) {
    struct Case {
        const char* what;
        std::uint8_t type, byte2;
        Bytes top0, top1;
        int32_t index;
    } cases[] = {
        {"nothing stored: the capacity", 0x24, 0, {0x00, 0x00}, {}, 1000},
        {"the first record's address: 0", 0x24, 0, {0x00, 0xC0}, {}, 0},
        {"256: 8 records of 8 bytes", 0x24, 0, {0x01, 0x00}, {}, 8},
        {"256: 16 records of 4 bytes", 0x24, kShortKeys, {0x01, 0x00}, {}, 16},
        {"4-byte records, nothing stored", 0x24, kShortKeys, {0x00, 0x00}, {}, 2000},
        {"interleaved, nothing stored: each bank its own capacity",
         0x27,
         kInterleaved,
         {0x00, 0x00},
         {0x00, 0x00},
         2000},
        {"interleaved, 3 and 2 records: keys 0 to 4", 0x27, kInterleaved, {0, 216}, {0, 208}, 5},
        {"interleaved, 3 and 3 records: keys 0 to 5", 0x28, kInterleaved, {0, 216}, {0, 216}, 6},
        {"interleaved, none in bank 0", 0x27, kInterleaved, {0, 192}, {0, 192}, 0},
    };
    // Each case gets an address of its own, so no memory or version flags carry over from the one
    // before.
    std::uint8_t address = 10;
    for (const auto& c : cases) {
        auto& e = line->addController(controller(address, 4000, c.type, 0x0001));
        e.versionReply = {0x1F, 0, c.byte2, 0, 0};
        store(address, 0, 190, c.top0);
        // The cases with an empty top1 have a single-bank list, and their bank 1 is left as it is.
        if (!c.top1.empty())
            store(address, 1, 190, c.top1);
        TX_HANDLE h = open(address);
        EXPECT_EQ(top(h, 0), c.index) << c.what;
        ++address;
    }
}

// Three keys after the last used one, the top moved behind them.
TEST_F(Keys, AppendAtTheTop) {
    TX_HANDLE h = open(1);
    // A top has to be stored first: without one it reads as the capacity, and an append would have
    // no room.
    ASSERT_TRUE(line->setKeyTop(1, 0, 10));
    const auto keys = numberedFrom(100, 3);
    const int before = line->requestCount();
    // The append takes three requests in a fixed order: read the top, write the records, write the
    // new top. The records are in place before the top covers them.
    ASSERT_EQ(TX_Ctr_WriteKeys(h, kUpToTop, keys.data(), 3, nullptr, nullptr, 0, 1), 0);
    auto rq = since(before);
    ASSERT_EQ(rq.size(), 3u);
    EXPECT_EQ(rq[0], (Bytes{0x01, 0x01, 0x02, 0x00, 0xA0, 0x02, 0x00, 0xBE})) << "the top read";
    // After the two head bytes a request carries 03 for a write, the bank, the page, the length
    // and the address, high byte first. Key 10 lies at 192 + 8 * 10 = 272 = 0x0110, and three
    // records make 24 bytes.
    EXPECT_EQ(Bytes(rq[1].begin(), rq[1].begin() + 8),
              (Bytes{0x01, 0x01, 0x03, 0x00, 0xA0, 24, 0x01, 0x10}))
        << "one write at 0x0110";
    // The last frame on the wire stores the new top: 192 + 8 * 13 = 296 = 0x0128.
    EXPECT_EQ(lastBytes(port->written(), 13), (Bytes{0xFA, 0x01, 0x01, 0x03, 0x00, 0xA0, 0x02, 0x00,
                                                     0xBE, 0x01, 0x28, 0x36, 0xF5}));
    EXPECT_EQ(memory(1, 0, 0x110, 8), (Bytes{100, 0, 0, 0, 0, 0, 0x00, 0xFF}));
    EXPECT_EQ(top(h), 13);

    std::vector<TX_CtrKey> back(3);
    ASSERT_EQ(TX_Ctr_ReadKeys(h, 10, back.data(), 3, nullptr, nullptr, 0), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(numberOf(back[i]), 100 + i);
}

// With update on, the new top is the larger of the old one and one past the last used record
// written. For top 4, start 2 and only key 4 used, that is 5. In this single-bank list a write
// never lowers the top, even if free records lie across it.
TEST_F(Keys, WritingMovesTheTopUpToTheLastUsedRecordOnly) {
    TX_HANDLE h = open(1);
    struct Case {
        const char* what;
        int32_t top, start;
        std::vector<bool> free; // of the records written
        int32_t after;
    } cases[] = {
        {"beyond the top", 2, 5, {false, false}, 7},
        {"the last ones free", 2, 5, {false, true, true}, 6},
        {"all free: the top stays", 2, 5, {true, true}, 2},
        {"within the top", 10, 3, {false, true}, 10},
        {"across the top, free beyond it", 4, 2, {false, false, true, true}, 4},
        {"across the top, used beyond it", 4, 2, {true, true, false, true}, 5},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(line->setKeyTop(1, 0, c.top));
        auto keys = numberedFrom(c.start, static_cast<int32_t>(c.free.size()));
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i].erased = c.free[i] ? 1 : 0;
        ASSERT_EQ(TX_Ctr_WriteKeys(h, c.start, keys.data(), static_cast<int32_t>(keys.size()),
                                   nullptr, nullptr, 0, 1),
                  0)
            << c.what;
        EXPECT_EQ(top(h), c.after) << c.what;
        const auto last = static_cast<std::uint16_t>(192 + 8 * (c.start + c.free.size() - 1));
        // Compares two truth values, so it checks both ways: a free last record must be eight
        // bytes of 55, and a used one must not be.
        EXPECT_EQ(memory(1, 0, last, 8) == Bytes(8, 0x55), c.free.back())
            << c.what << ": a free key is written as a free record";
    }
    ASSERT_TRUE(line->setKeyTop(1, 0, 2));
    const auto keys = numberedFrom(5, 2);
    // The last argument is 0 here, which switches the top update off although the keys lie beyond
    // the top.
    ASSERT_EQ(TX_Ctr_WriteKeys(h, 5, keys.data(), 2, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(top(h), 2) << "without update the top is not touched";
}

// Clearing fills the records with 55 and lowers the top to the start of the range, but only if the
// start is below the top and the range reaches it. Otherwise used records would end up above the
// top.
TEST_F(Keys, ClearUpToTheTop) {
    TX_HANDLE h = open(1);
    ASSERT_TRUE(line->setKeyTop(1, 0, 0));
    const auto keys = numberedFrom(0, 10);
    ASSERT_EQ(TX_Ctr_WriteKeys(h, 0, keys.data(), 10, nullptr, nullptr, 0, 1), 0);
    ASSERT_EQ(top(h), 10);
    const int before = line->requestCount();
    ASSERT_EQ(TX_Ctr_ClearKeys(h, 4, kUpToTop, nullptr, nullptr, 0, 1), 0);
    auto rq = since(before);
    ASSERT_EQ(rq.size(), 3u);
    // Keys 4 to 9 are 6 records of 8 bytes, hence length 48, starting at 192 + 8 * 4 = 224 =
    // 0x00E0. The same address then becomes the new top.
    Bytes erase{0x01, 0x01, 0x03, 0x00, 0xA0, 48, 0x00, 0xE0};
    erase.insert(erase.end(), 48, 0x55);
    EXPECT_EQ(rq[1], erase) << "48 bytes of 55 at 0x00E0";
    EXPECT_EQ(rq[2], (Bytes{0x01, 0x01, 0x03, 0x00, 0xA0, 0x02, 0x00, 0xBE, 0x00, 0xE0}));
    EXPECT_EQ(top(h), 4);
    // Key 3, right below the cleared range, must keep its record.
    EXPECT_EQ(memory(1, 0, 192 + 8 * 3, 8), (Bytes{3, 0, 0, 0, 0, 0, 0, 0xFF}));

    struct Case {
        const char* what;
        int32_t top, start, count;
        int32_t after;
    } cases[] = {
        {"reaching the top from below it", 10, 6, 4, 6},
        {"beyond the top", 10, 8, 5, 8},
        {"short of the top", 10, 2, 3, 10},
        {"above the top", 10, 12, 2, 10},
        {"up to a top below the start: nothing", 3, 5, kUpToTop, 3},
    };
    // For top 10, clearing 6 to 9 ends exactly at the top and gives 6, while clearing 2 to 4
    // leaves keys 5 to 9 in use and the top at 10. A range with nothing to clear still returns 0.
    for (const auto& c : cases) {
        ASSERT_TRUE(line->setKeyTop(1, 0, c.top));
        EXPECT_EQ(TX_Ctr_ClearKeys(h, c.start, c.count, nullptr, nullptr, 0, 1), 0) << c.what;
        EXPECT_EQ(top(h), c.after) << c.what;
    }
}

// Reading 4 keys from index 1 of an interleaved list: slots 1 and 2 of bank 0 (keys 2 and 4),
// slots 0 and 1 of bank 1 (keys 1 and 3), bank 0 first, given back in the order 1, 2, 3, 4.
TEST_F(Keys, InterleavedReadGoldenFrames) {
    // The controller at address 1 is turned into an interleaved one before the handle is opened.
    line->controllerAt(1)->type = 0x27;
    line->controllerAt(1)->versionReply = {0x1F, 0, kInterleaved, 0, 0};
    line->controllerAt(1)->maxBlock = 96;
    storeKeys(1, 0, 4, [](int32_t s) { return 2 * s; });
    storeKeys(1, 1, 4, [](int32_t s) { return 2 * s + 1; });
    TX_HANDLE h = open(1);
    // written() collects everything sent so far, so the bytes from before the read are cut off
    // below.
    const std::size_t sent = port->written().size();
    std::vector<TX_CtrKey> keys(4);
    ASSERT_EQ(TX_Ctr_ReadKeys(h, 1, keys.data(), 4, nullptr, nullptr, 0), 0);
    Bytes frames = port->written();
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(sent));
    // Each bank is read with one request of 2 * 8 = 0x10 bytes: bank 0 from slot 1 at 192 + 8 =
    // 0x00C8, bank 1 from slot 0 at 0x00C0.
    EXPECT_EQ(frames, (Bytes{0xFA, 0x01, 0x01, 0x02, 0x00, 0xA0, 0x10, 0x00, 0xC8, 0x7A, 0xF5,
                             0xFA, 0x01, 0x01, 0x02, 0x01, 0xA0, 0x10, 0x00, 0xC0, 0x73, 0xF5}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(numberOf(keys[i]), i + 1);

    // Odd and even starts and counts divide differently: {0, 1} needs bank 0 alone and {1, 1} bank
    // 1 alone, while {0, 5} takes three records from bank 0 and two from bank 1.
    struct Case {
        int32_t start, count;
    } cases[] = {{0, 1}, {1, 1}, {0, 5}, {1, 5}, {2, 3}, {3, 4}};
    for (const auto& c : cases) {
        std::vector<TX_CtrKey> got(static_cast<std::size_t>(c.count));
        ASSERT_EQ(TX_Ctr_ReadKeys(h, c.start, got.data(), c.count, nullptr, nullptr, 9), 0)
            << "the bank is not used";
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(numberOf(got[static_cast<std::size_t>(i)]), c.start + i)
                << c.start << " " << c.count;
    }
}

// Each bank keeps its own stored top, counted in slots, and both must follow a write or clear. Key
// k sits in bank k % 2, slot k / 2.
TEST_F(Keys, InterleavedWriteAndClearMoveEachBanksTop) {
    TX_HANDLE h = add(20, 0x27, kInterleaved);
    ASSERT_TRUE(line->setKeyTop(20, 0, 0));
    ASSERT_TRUE(line->setKeyTop(20, 1, 0));
    EXPECT_EQ(top(h), 0);
    // Keys 0, 2 and 4 fill slots 0 to 2 of bank 0, keys 1 and 3 slots 0 and 1 of bank 1. The tops
    // become 192 + 24 and 192 + 16.
    auto first = numberedFrom(0, 5);
    ASSERT_EQ(TX_Ctr_WriteKeys(h, kUpToTop, first.data(), 5, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(memory(20, 0, 192 + 16, 1), Bytes{4}) << "key 4 in slot 2 of bank 0";
    EXPECT_EQ(memory(20, 1, 192 + 8, 1), Bytes{3}) << "key 3 in slot 1 of bank 1";
    EXPECT_EQ(memory(20, 0, 190, 2), (Bytes{0, 192 + 24}));
    EXPECT_EQ(memory(20, 1, 190, 2), (Bytes{0, 192 + 16}));
    EXPECT_EQ(top(h), 5);

    // This append starts at an odd index, so bank 1 takes the first key: 5 goes to its slot 2 and
    // 6 to slot 3 of bank 0.
    auto more = numberedFrom(5, 2);
    ASSERT_EQ(TX_Ctr_WriteKeys(h, kUpToTop, more.data(), 2, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(memory(20, 1, 192 + 16, 1), Bytes{5});
    EXPECT_EQ(memory(20, 0, 192 + 24, 1), Bytes{6});
    EXPECT_EQ(top(h), 7);

    // From key 3 on, bank 0 is cleared from slot 2 and bank 1 from slot 1. They keep 2 and 1
    // records, keys 0 to 2, so the common top is 3.
    ASSERT_EQ(TX_Ctr_ClearKeys(h, 3, kUpToTop, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(memory(20, 0, 192 + 16, 16), Bytes(16, 0x55)) << "keys 4 and 6";
    EXPECT_EQ(memory(20, 1, 192 + 8, 16), Bytes(16, 0x55)) << "keys 3 and 5";
    EXPECT_EQ(memory(20, 0, 192 + 8, 1), Bytes{2}) << "key 2 stays";
    EXPECT_EQ(top(h), 3);

    // Free records written at a bank's end: its top goes back to its last used record written.
    auto ending = numberedFrom(7, 5); // bank 1 slots 3 to 5, bank 0 slots 4 and 5
    // Elements 2 and 4 are keys 9 and 11, both in bank 1 (slots 4 and 5).
    ending[2].erased = ending[4].erased = 1;
    // Bank 1 starts with a top of 5 slots. The write covers its slots 3 to 5 with only slot 3
    // used, so the top must come down from 5 to 4, which is 192 + 32.
    ASSERT_TRUE(line->setKeyTop(20, 1, 5));
    ASSERT_EQ(TX_Ctr_WriteKeys(h, 7, ending.data(), 5, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(memory(20, 1, 190, 2), (Bytes{0, 192 + 32})) << "key 7 in slot 3 is the last";
    EXPECT_EQ(memory(20, 0, 190, 2), (Bytes{0, 192 + 48})) << "key 10 in slot 5";
    ASSERT_TRUE(line->setKeyTop(20, 0, 2));
    ASSERT_TRUE(line->setKeyTop(20, 1, 1));
    EXPECT_EQ(top(h), 3);

    // One record alone: written and erased directly, without progress.
    Progress p;
    auto nine = numberedFrom(9, 1);
    ASSERT_EQ(TX_Ctr_WriteKeys(h, 9, nine.data(), 1, Progress::proc, &p, 0, 1), 0);
    EXPECT_EQ(memory(20, 1, 190, 2), (Bytes{0, 192 + 40})) << "slot 4 of bank 1";
    // Bank 1 now has 5 slots and bank 0 only 2. The higher bank decides: key 9 is the highest, so
    // the top is 10.
    EXPECT_EQ(top(h), 10);
    ASSERT_EQ(TX_Ctr_ClearKeys(h, 9, 1, Progress::proc, &p, 0, 1), 0);
    // Bank 1 drops back to 4 slots, whose last key is 7, so the top is 8 and not the 3 that bank 0
    // alone would give.
    EXPECT_EQ(top(h), 8);
    EXPECT_TRUE(p.calls.empty());
}

// Callers see two ways of counting positions, and both are kept here: a single-bank list passes 0
// for the first record, an interleaved list passes 1. In both, total is the number of records from
// the start index up to the top.
TEST_F(Keys, EnumerationPositionsAndTotals) {
    TX_HANDLE h = open(1);
    ASSERT_TRUE(line->setKeyTop(1, 0, 0));
    const auto keys = numberedFrom(0, 5);
    ASSERT_EQ(TX_Ctr_WriteKeys(h, 0, keys.data(), 5, nullptr, nullptr, 0, 1), 0);
    EnumeratedKeys single;
    ASSERT_EQ(TX_Ctr_EnumKeys(h, 2, EnumeratedKeys::proc, &single, 0), 0);
    ASSERT_EQ(single.calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(single.calls[i].index, 2 + i);
        EXPECT_EQ(numberOf(single.calls[i].record), 2 + i);
        EXPECT_EQ(single.calls[i].position, i) << "records handed before this one";
        EXPECT_EQ(single.calls[i].total, 3);
    }
    EnumeratedKeys none;
    // A start above the top is no error: the call succeeds and the callback is never invoked.
    ASSERT_EQ(TX_Ctr_EnumKeys(h, 7, EnumeratedKeys::proc, &none, 0), 0);
    EXPECT_TRUE(none.calls.empty());
    EnumeratedKeys stopped;
    stopped.stopAfter = 2;
    EXPECT_EQ(TX_Ctr_EnumKeys(h, 0, EnumeratedKeys::proc, &stopped, 0), TX_S_CANCELLED);
    EXPECT_EQ(stopped.calls.size(), 2u);

    // Interleaved, 96-byte blocks: 12 records a chunk.
    TX_HANDLE il = add(21, 0x27, kInterleaved);
    storeKeys(21, 0, 20, [](int32_t s) { return 2 * s; });
    storeKeys(21, 1, 15, [](int32_t s) { return 2 * s + 1; });
    // The tops change from case to case while the stored records stay, so the top alone must
    // decide which records are handed out. With tops 4 and 1, bank 1 holds only key 1, and after
    // it come 2, 4 and 6 from bank 0.
    struct Case {
        const char* what;
        int32_t top0, top1, start;
        std::vector<int32_t> indexes;
        int reads;
    } cases[] = {
        {"from an odd index", 4, 3, 1, {1, 2, 3, 4, 5, 6}, 2},
        {"a bank that ends first is passed over", 4, 1, 1, {1, 2, 4, 6}, 2},
        {"from an even index", 2, 2, 2, {2, 3}, 2},
        {"several rounds", 20, 15, 0, {}, 4},
    };
    for (auto c : cases) {
        // Empty stands for the long list: with 20 and 15 slots both banks supply keys 0 to 29,
        // then bank 0 alone the even keys 30 to 38, 35 records in all.
        if (c.indexes.empty()) {
            for (int32_t i = 0; i < 30; ++i)
                c.indexes.push_back(i);
            for (int32_t i = 30; i < 40; i += 2)
                c.indexes.push_back(i);
        }
        ASSERT_TRUE(line->setKeyTop(21, 0, c.top0));
        ASSERT_TRUE(line->setKeyTop(21, 1, c.top1));
        EnumeratedKeys e;
        const int before = line->requestCount();
        // The bank argument is 3, which a single-bank list would refuse; an interleaved list
        // ignores it.
        ASSERT_EQ(TX_Ctr_EnumKeys(il, c.start, EnumeratedKeys::proc, &e, 3), 0) << c.what;
        EXPECT_EQ(e.indexes(), c.indexes) << c.what;
        // In the last case each bank needs two reads, 12 + 8 records in bank 0 and 12 + 3 in bank
        // 1.
        EXPECT_EQ(line->requestCount() - before, 2 + c.reads) << c.what << ": two tops, reads";
        for (std::size_t i = 0; i < e.calls.size(); ++i) {
            EXPECT_EQ(numberOf(e.calls[i].record), e.calls[i].index) << c.what;
            EXPECT_EQ(e.calls[i].position, static_cast<int32_t>(i + 1))
                << c.what << ": records handed including this one";
            EXPECT_EQ(e.calls[i].total, static_cast<int32_t>(c.indexes.size())) << c.what;
        }
    }
}

TEST_F(Keys, ProgressCountsAndCancellation) {
    TX_HANDLE h = open(1); // 92-byte blocks: 11 keys or 11 zones a chunk
    using Calls = std::vector<std::pair<int32_t, int32_t>>;
    const auto keys = numberedFrom(0, 30);
    Progress written;
    // 11 records take 88 of the 92 bytes and a twelfth would not fit, so 30 keys go out as 11, 11
    // and 8.
    ASSERT_EQ(TX_Ctr_WriteKeys(h, 0, keys.data(), 30, Progress::proc, &written, 0, 1), 0);
    EXPECT_EQ(written.calls, (Calls{{11, 30}, {22, 30}, {30, 30}})) << "keys done so far";
    std::vector<TX_CtrKey> back(30);
    Progress read;
    ASSERT_EQ(TX_Ctr_ReadKeys(h, 0, back.data(), 30, Progress::proc, &read, 0), 0);
    EXPECT_EQ(read.calls, written.calls);
    TX_CtrTimeZone zones[16] = {};
    Progress zoneCalls;
    // Zones -9 to 6 are 16 records in two chunks. Unlike keys, zones report before each chunk, so
    // the first call has 0 done and none comes with 16.
    ASSERT_EQ(TX_Ctr_ReadTimeZones(h, -9, zones, 16, Progress::proc, &zoneCalls, 0), 0);
    EXPECT_EQ(zoneCalls.calls, (Calls{{0, 16}, {11, 16}})) << "zones done before the chunk";

    // A write stopped after its first chunk: that chunk stays, the top does not move.
    ASSERT_TRUE(line->setKeyTop(1, 0, 0));
    // Numbers from 500 on differ from the 0 to 29 already stored, so memory shows which chunk was
    // overwritten.
    const auto others = numberedFrom(500, 30);
    Progress stop;
    stop.stopAfter = 1;
    int before = line->requestCount();
    EXPECT_EQ(TX_Ctr_WriteKeys(h, 0, others.data(), 30, Progress::proc, &stop, 0, 1),
              TX_S_CANCELLED);
    EXPECT_EQ(line->requestCount() - before, 2) << "the top read and one chunk";
    EXPECT_EQ(memory(1, 0, 192 + 8 * 10, 2), (Bytes{0xFE, 0x01})) << "key 510";
    EXPECT_EQ(memory(1, 0, 192 + 8 * 11, 1), Bytes{11}) << "the second chunk is not written";
    EXPECT_EQ(top(h), 0);

    // A clear stopped after its first chunk still moves the top when that chunk reached it.
    struct Case {
        int32_t top, after;
    } clears[] = {{5, 0}, {30, 30}};
    // Clearing from 0 with top 5 fits into one chunk, which reaches the top, so it moves to 0 in
    // spite of the cancellation. With top 30 the first chunk ends at key 11, keys above it are
    // still in use, and the top stays.
    for (const auto& c : clears) {
        ASSERT_TRUE(line->setKeyTop(1, 0, c.top));
        Progress once;
        once.stopAfter = 1;
        EXPECT_EQ(TX_Ctr_ClearKeys(h, 0, kUpToTop, Progress::proc, &once, 0, 1), TX_S_CANCELLED);
        EXPECT_EQ(once.calls.size(), 1u);
        EXPECT_EQ(top(h), c.after) << c.top;
    }

    // Records written before a failed request stay; the top is not updated.
    ASSERT_TRUE(line->setKeyTop(1, 0, 0));
    // Uses the progress callback to break the line in the middle of a write: it runs after the
    // first chunk and makes the emulator refuse what follows.
    struct Refuser {
        emu::LineEmulator* line;
        static TX_BOOL proc(int32_t, int32_t, void* user) {
            static_cast<Refuser*>(user)->line->faults().refuse = 10; // every try of the next
            return 1;
        }
    } refuser{line.get()};
    EXPECT_EQ(TX_Ctr_WriteKeys(h, 0, keys.data(), 30, Refuser::proc, &refuser, 0, 1),
              TX_E_CTR_REFUSED);
    // Refusals left over would otherwise hit the top read below.
    line->faults().refuse = 0;
    // Slot 10 held key 510 before, so a 10 here shows that the first chunk of this write arrived.
    EXPECT_EQ(memory(1, 0, 192 + 8 * 10, 1), Bytes{10});
    EXPECT_EQ(top(h), 0);
}

// The bank argument picks one of two separate lists here, each with its own records and top,
// unlike the interleaved layout where it is ignored.
TEST_F(Keys, FourByteRecordsAndDirectionBanks) {
    TX_HANDLE h = add(30, 0x28, kShortKeys); // model 8, a bank per direction, 4-byte records
    ASSERT_TRUE(line->setKeyTop(30, 1, 0));
    auto keys = numberedFrom(0x30, 3);
    keys[1].erased = 1;
    ASSERT_EQ(TX_Ctr_WriteKeys(h, kUpToTop, keys.data(), 3, nullptr, nullptr, 1, 1), 0);
    // A short record holds three number bytes and the access byte. The free key in the middle
    // becomes four bytes of 55 and still takes up its slot.
    EXPECT_EQ(memory(30, 1, 192, 12),
              (Bytes{0x30, 0, 0, 0xFF, 0x55, 0x55, 0x55, 0x55, 0x32, 0, 0, 0xFF}));
    // Three records of 4 bytes put the top at 192 + 12; the free one counts because a used one
    // follows it.
    EXPECT_EQ(memory(30, 1, 190, 2), (Bytes{0x00, 192 + 12}));
    EXPECT_EQ(memory(30, 0, 192, 4), Bytes(4, 0x55)) << "bank 0 is another list";
    EXPECT_EQ(top(h, 1), 3);
    EXPECT_EQ(top(h, 0), 2000) << "nothing stored in bank 0";
    std::vector<TX_CtrKey> back(3);
    ASSERT_EQ(TX_Ctr_ReadKeys(h, 0, back.data(), 3, nullptr, nullptr, 1), 0);
    EXPECT_EQ(numberOf(back[0]), 0x30);
    EXPECT_EQ(back[0].keyType, 1);
    EXPECT_EQ(back[1].erased, 1);
    EXPECT_EQ(back[1].number.length, 0);
    EXPECT_EQ(numberOf(back[2]), 0x32);
}

// Zone n lies at 120 + 8 * n, so zone -1 is at 112 = 0x70 and zone 6 at 168. Zones below 0 exist
// in bank 0 only.
TEST_F(Keys, TimeZones) {
    TX_HANDLE h = add(40, 0x25, 0, 0x1F, 0x0602); // model 3: the base class
    auto zone = [](std::uint8_t days, std::int32_t mode) {
        return TX_CtrTimeZone{days, 8, 30, 23, 59, {}, mode};
    };
    TX_CtrTimeZone minusOne = zone(0x7F, 3);
    const int before = line->requestCount();
    TX_CtrTimeZone z[8] = {};
    EXPECT_EQ(TX_Ctr_WriteTimeZones(h, -1, &minusOne, 1, nullptr, nullptr, 1), TX_E_INVALIDARG)
        << "bank 1 has no zone -1";
    EXPECT_EQ(TX_Ctr_ReadTimeZones(h, -1, z, 1, nullptr, nullptr, 1), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), before) << "nothing sent";

    ASSERT_EQ(TX_Ctr_WriteTimeZones(h, -1, &minusOne, 1, nullptr, nullptr, 0), 0);
    // The times are stored with two decimal digits to a byte, so 8:30 becomes 08 30 and 23:59
    // becomes 23 59. Mode 3 is stored as 02 in the sixth byte.
    EXPECT_EQ(memory(40, 0, 0x70, 8), (Bytes{0x7F, 0x08, 0x30, 0x23, 0x59, 0x02, 0x00, 0x00}));
    ASSERT_EQ(TX_Ctr_ReadTimeZones(h, -1, z, 1, nullptr, nullptr, 0), 0);
    EXPECT_EQ(z[0].mode, 3);
    EXPECT_EQ(z[0].endMinute, 59);
    // Overwrites just the mode byte in the emulator; a value outside the known modes must read
    // back as mode 0.
    store(40, 0, 0x70 + 5, {0x07});
    ASSERT_EQ(TX_Ctr_ReadTimeZones(h, -1, z, 1, nullptr, nullptr, 0), 0);
    EXPECT_EQ(z[0].mode, 0) << "a stored mode above 3";

    // Zones 0 to 6 of bank 1 written and enumerated from 4.
    TX_CtrTimeZone week[7];
    // days is the zone index plus 1, so the tests below can tell from a record which zone it came
    // from. Mode 4 is given on purpose: these zones must not store it.
    for (int i = 0; i < 7; ++i)
        week[i] = zone(static_cast<std::uint8_t>(i + 1), 4);
    ASSERT_EQ(TX_Ctr_WriteTimeZones(h, 0, week, 7, nullptr, nullptr, 1), 0);
    EXPECT_EQ(memory(40, 1, 120 + 8 * 6, 8), (Bytes{7, 0x08, 0x30, 0x23, 0x59, 0, 0, 0}))
        << "no mode byte outside zones -2 and -1 of bank 0";
    // Stops at the first zone whose days value is 6 or more. From zone 4 it sees days 5 and goes
    // on, then days 6 and stops.
    struct Zones {
        std::vector<std::pair<int32_t, std::uint8_t>> seen;
        static TX_BOOL proc(int32_t index, const TX_CtrTimeZone* z, void* user) {
            static_cast<Zones*>(user)->seen.push_back({index, z->days});
            return z->days < 6;
        }
    } seen;
    EXPECT_EQ(TX_Ctr_EnumTimeZones(h, 4, Zones::proc, &seen, 1), TX_S_CANCELLED);
    EXPECT_EQ(seen.seen, (std::vector<std::pair<int32_t, std::uint8_t>>{{4, 5}, {5, 6}}));
    Zones all;
    // Zone 6 is the last one, yet a callback that returns FALSE on it still makes the result
    // TX_S_CANCELLED.
    ASSERT_EQ(TX_Ctr_EnumTimeZones(h, 6, Zones::proc, &all, 1), TX_S_CANCELLED);
    EXPECT_EQ(all.seen.size(), 1u);

    // Valid zones run from -9 to 6 in bank 0, so 5 + 3 goes one too far. In the last row start +
    // count exceeds the int32 range, and a wrapped sum must not slip through as a small one.
    struct Bad {
        const char* what;
        int32_t start, count, bank;
        bool zones;
    } bad[] = {
        {"below zone -9", -10, 1, 0, true}, {"past zone 6", 5, 3, 0, true},
        {"count 0", 0, 0, 0, true},         {"negative count", 0, -1, 0, true},
        {"no zones", 0, 1, 0, false},       {"bank 2", 0, 1, 2, true},
        {"bank -1", 0, 1, -1, true},        {"start + count wraps", 3, 0x7FFFFFFF, 0, true},
    };
    const int quiet = line->requestCount();
    for (const auto& b : bad) {
        EXPECT_EQ(TX_Ctr_ReadTimeZones(h, b.start, b.zones ? z : nullptr, b.count, nullptr, nullptr,
                                       b.bank),
                  TX_E_INVALIDARG)
            << b.what;
        EXPECT_EQ(TX_Ctr_WriteTimeZones(h, b.start, b.zones ? week : nullptr, b.count, nullptr,
                                        nullptr, b.bank),
                  TX_E_INVALIDARG)
            << b.what;
    }
    // Enumeration starts at zone 0 at the lowest, although zone -1 of bank 0 can be read and
    // written by index.
    EXPECT_EQ(TX_Ctr_EnumTimeZones(h, -1, Zones::proc, &all, 0), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_EnumTimeZones(h, 7, Zones::proc, &all, 0), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_EnumTimeZones(h, 0, nullptr, nullptr, 0), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_EnumTimeZones(h, 0, Zones::proc, &all, 2), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), quiet);
}

// Model 2 of version 3: zone 6 of bank 0 is the power configuration block.
TEST_F(Keys, ZoneSixThroughThePowerBlock) {
    TX_HANDLE h = open(1);
    TX_CtrElectroConfig config{0x12, 0x07, TX_CtrTimeZone{1, 0, 0, 0, 0, {}, 0}};
    // Gives the handle its power settings 12 and 07 first; writing zone 6 has to put them back
    // into the block unchanged.
    ASSERT_EQ(TX_Ctr_WriteElectroConfig(h, &config, 1), 0);
    TX_CtrTimeZone zones[2] = {{0x1F, 7, 0, 12, 30, {}, 0}, {0x60, 9, 15, 18, 45, {}, 0}};
    Progress p;
    const int before = line->requestCount();
    ASSERT_EQ(TX_Ctr_WriteTimeZones(h, 5, zones, 2, Progress::proc, &p, 0), 0);
    // One request for zone 5 as an ordinary record at 160, one for zone 6 with its block, although
    // both would fit into a single chunk.
    EXPECT_EQ(line->requestCount() - before, 2);
    EXPECT_EQ(memory(1, 0, 160, 8), (Bytes{0x1F, 0x07, 0x00, 0x12, 0x30, 0, 0, 0}));
    // The zone's five bytes come first, then the two settings, then a CRC over these seven bytes.
    // The zone cannot be written alone, since the CRC covers the settings too.
    Bytes block{0x60, 0x09, 0x15, 0x18, 0x45, 0x12, 0x07};
    block.push_back(telvex::ctr::Crc8(block.data(), 7));
    EXPECT_EQ(memory(1, 0, 168, 8), block) << "8 bytes at 168 with the cached settings and CRC";
    EXPECT_EQ(p.calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}}));
    TX_CtrElectroConfig cached{};
    // The configuration read afterwards must show the new zone 6, not the one given to
    // TX_Ctr_WriteElectroConfig.
    ASSERT_EQ(TX_Ctr_ReadElectroConfig(h, &cached), 0);
    EXPECT_EQ(cached.zone6.endMinute, 45);

    TX_CtrTimeZone six = zones[1];
    EXPECT_EQ(TX_Ctr_WriteTimeZones(h, 6, &six, 1, nullptr, nullptr, 1), TX_E_INVALIDARG)
        << "bank 0 only";
    // Zones 4 and 5 do not touch the power block, and cancelling at the first progress call is
    // reported for them as well.
    Progress stop;
    stop.stopAfter = 1;
    EXPECT_EQ(TX_Ctr_WriteTimeZones(h, 4, zones, 2, Progress::proc, &stop, 0), TX_S_CANCELLED);
}

// Times are passed in milliseconds and stored in one byte each, in steps of 100: 1500 becomes 0F.
// The open time is at address 0, let at 1 and maximum at 2, chosen by mask bits 1, 2 and 4.
TEST_F(Keys, LockTimes) {
    TX_HANDLE h = open(1);
    ASSERT_EQ(TX_Ctr_WriteLockTimes(h, 2, 0, 1500, 0, 0), 0);
    EXPECT_EQ(lastBytes(port->written(), 12),
              (Bytes{0xFA, 0x01, 0x01, 0x03, 0x00, 0xA0, 0x01, 0x00, 0x01, 0x0F, 0xAC, 0xF5}));

    // Neighbouring times share one write, so mask 7 sends 3 bytes at once and mask 6 sends 2. Mask
    // 5 leaves out the middle byte and needs two writes, so the stored 15 survives. Mask 0 still
    // sends one write, of length 0 at address 3.
    struct Case {
        std::uint32_t mask;
        std::vector<Bytes> heads; // bank, page, length, address of each write
        Bytes stored;
    } cases[] = {
        {7, {{0, 0xA0, 3, 0, 0}}, {10, 20, 30}},
        {5, {{0, 0xA0, 1, 0, 0}, {0, 0xA0, 1, 0, 2}}, {10, 15, 30}},
        {6, {{0, 0xA0, 2, 0, 1}}, {0, 20, 30}},
        {0, {{0, 0xA0, 0, 0, 3}}, {0, 15, 0}},
    };
    for (const auto& c : cases) {
        // Puts the same three bytes back before each mask, so that stored shows this case's
        // changes only.
        store(1, 0, 0, {0, 15, 0});
        const int before = line->requestCount();
        ASSERT_EQ(TX_Ctr_WriteLockTimes(h, c.mask, 1000, 2000, 3000, 0), 0) << c.mask;
        auto rq = since(before);
        std::vector<Bytes> heads;
        for (const auto& r : rq)
            heads.emplace_back(r.begin() + 3, r.begin() + 8);
        EXPECT_EQ(heads, c.heads) << c.mask;
        EXPECT_EQ(memory(1, 0, 0, 3), c.stored) << c.mask;
    }
    // The last case left 0, 15, 0 in memory, which must come back as 0, 1500 and 0. From here on
    // the name open means this variable and no longer the fixture's method.
    int32_t open = -1, let = -1, maximum = -1;
    ASSERT_EQ(TX_Ctr_ReadLockTimes(h, &open, &let, &maximum, 0), 0);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(let, 1500);
    EXPECT_EQ(maximum, 0);
    // 25500 is the largest time that fits, 255 steps of 100.
    ASSERT_EQ(TX_Ctr_WriteLockTimes(h, 7, 25500, 0, 100, 1), 0);
    ASSERT_EQ(TX_Ctr_ReadLockTimes(h, nullptr, nullptr, &maximum, 1), 0);
    EXPECT_EQ(maximum, 100) << "outputs are optional";
    ASSERT_EQ(TX_Ctr_ReadLockTimes(h, &open, nullptr, nullptr, 1), 0);
    EXPECT_EQ(open, 25500);

    const int quiet = line->requestCount();
    // 25600 would need the value 256, one more than a byte can hold.
    EXPECT_EQ(TX_Ctr_WriteLockTimes(h, 2, 0, 25600, 0, 0), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_WriteLockTimes(h, 1, -100, 0, 0, 0), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_WriteLockTimes(h, 7, 0, 0, 0, 2), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_ReadLockTimes(h, &open, &let, &maximum, 2), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), quiet);
}

// Refusals must come before any request. The exception is an append, which has to read the top to
// learn where it would start.
TEST_F(Keys, RangesBeyondTheBankAndBadArgumentsSendNothing) {
    TX_HANDLE h = open(1); // 1000 records a bank
    std::vector<TX_CtrKey> keys = numberedFrom(0, 2);
    const int before = line->requestCount();
    EXPECT_EQ(TX_Ctr_WriteKeys(h, kUpToTop, keys.data(), 1, nullptr, nullptr, 0, 1),
              TX_E_INVALIDARG)
        << "nothing stored: the top is the capacity";
    // With no top stored the append would start at 1000, one past the last record, so the read is
    // the only request.
    auto rq = since(before);
    ASSERT_EQ(rq.size(), 1u) << "the top read only, no record written";
    EXPECT_EQ(rq[0][2], 0x02);

    int32_t t = 0;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
    } cases[] = {
        {"read past the capacity",
         [&] { return TX_Ctr_ReadKeys(h, 999, keys.data(), 2, nullptr, nullptr, 0); }},
        {"write past the capacity",
         [&] { return TX_Ctr_WriteKeys(h, 1000, keys.data(), 1, nullptr, nullptr, 0, 0); }},
        {"clear past the capacity",
         [&] { return TX_Ctr_ClearKeys(h, 990, 11, nullptr, nullptr, 0, 1); }},
        {"a start whose range wraps",
         [&] { return TX_Ctr_ReadKeys(h, 0x7FFFFFFE, keys.data(), 2, nullptr, nullptr, 0); }},
        {"start below 0",
         [&] { return TX_Ctr_ReadKeys(h, -1, keys.data(), 1, nullptr, nullptr, 0); }},
        {"no keys", [&] { return TX_Ctr_ReadKeys(h, 0, nullptr, 1, nullptr, nullptr, 0); }},
        {"count 0", [&] { return TX_Ctr_ReadKeys(h, 0, keys.data(), 0, nullptr, nullptr, 0); }},
        {"write, start below 0",
         [&] { return TX_Ctr_WriteKeys(h, -5, keys.data(), 1, nullptr, nullptr, 0, 1); }},
        {"write, no keys",
         [&] { return TX_Ctr_WriteKeys(h, 0, nullptr, 1, nullptr, nullptr, 0, 1); }},
        {"write, negative count",
         [&] { return TX_Ctr_WriteKeys(h, 0, keys.data(), -1, nullptr, nullptr, 0, 1); }},
        {"clear, start below 0",
         [&] { return TX_Ctr_ClearKeys(h, -1, 1, nullptr, nullptr, 0, 1); }},
        {"clear, count 0", [&] { return TX_Ctr_ClearKeys(h, 0, 0, nullptr, nullptr, 0, 1); }},
        {"no top out", [&] { return TX_Ctr_GetKeyTopIndex(h, nullptr, 0); }},
        {"enumerate from below 0",
         [&] {
             // A real callback is passed, so the start index alone can be the reason for the
             // refusal.
             return TX_Ctr_EnumKeys(
                 h, -1, [](int32_t, const void*, int32_t, int32_t, void*) -> TX_BOOL { return 1; },
                 nullptr, 0);
         }},
        {"enumerate without a callback",
         [&] { return TX_Ctr_EnumKeys(h, 0, nullptr, nullptr, 0); }},
        {"read from bank 2",
         [&] { return TX_Ctr_ReadKeys(h, 0, keys.data(), 1, nullptr, nullptr, 2); }},
        {"write to bank 2",
         [&] { return TX_Ctr_WriteKeys(h, 0, keys.data(), 1, nullptr, nullptr, 2, 1); }},
        {"clear in bank 2", [&] { return TX_Ctr_ClearKeys(h, 0, 1, nullptr, nullptr, 2, 1); }},
        {"top of bank 2", [&] { return TX_Ctr_GetKeyTopIndex(h, &t, 2); }},
        {"enumerate bank -1",
         [&] {
             // As above, only one argument is wrong here: the bank.
             return TX_Ctr_EnumKeys(
                 h, 0, [](int32_t, const void*, int32_t, int32_t, void*) -> TX_BOOL { return 1; },
                 nullptr, -1);
         }},
    };
    // The table above only stores the calls; they run in the loop below, after this count was
    // taken.
    const int quiet = line->requestCount();
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), TX_E_INVALIDARG) << c.what;
    EXPECT_EQ(line->requestCount(), quiet) << "nothing sent";

    // A 72 KB controller: records above address 0xFFFF cannot be addressed.
    TX_HANDLE xl = add(50, 0x25, 0, 0x9F, 0x0602);
    TX_CtrInfo info{};
    ASSERT_EQ(TX_Ctr_GetInformation(xl, &info), 0);
    // The capacity follows from the memory size alone: (72 * 1024 - 192) / 8 = 9192, more than a
    // 16-bit address can reach.
    EXPECT_EQ(field(info.keyCapacity), 9192);
    // (65536 - 192) / 8 - 1 = 8167, whose record fills 0xFFF8 to 0xFFFF. Key 8168 is below the
    // capacity but would start at 0x10000.
    const int32_t last = (0x10000 - 192) / 8 - 1;
    ASSERT_TRUE(line->setKeyTop(50, 0, 0));
    const int quietXl = line->requestCount();
    EXPECT_EQ(TX_Ctr_ReadKeys(xl, last, keys.data(), 2, nullptr, nullptr, 0), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_ClearKeys(xl, last + 1, 1, nullptr, nullptr, 0, 0), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), quietXl);
    // The last addressable key itself must still be written, with the top update on.
    ASSERT_EQ(TX_Ctr_WriteKeys(xl, last, keys.data(), 1, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(memory(50, 0, 0xFFF8, 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 0xFF}));
    EXPECT_EQ(memory(50, 0, 190, 2), (Bytes{0x00, 0x00})) << "the top at 64 KB wraps to 0";
}

// Two threads appending keys to one list: each append reads the top and writes it back under
// the line's lock, so the top covers every key of both.
TEST(KeysThreads, TwoWritersAppendingWithUpdateTop) {
    telvex_testing::OpenLine open({1}, TX_CvtWaitSettings{200, 3, nullptr, 0, 0});
    ASSERT_TRUE(open.ok());
    TX_HANDLE h = open.controllers[0];
    // The list must start with a stored top of 0; otherwise the top reads as the capacity and
    // every append is refused.
    ASSERT_TRUE(open.line->setKeyTop(1, 0, 0));
    constexpr int kRounds = 25, kPerWrite = 2;
    auto writer = [&](int first) {
        // The two writers number their keys from 0 and from 1000 and use 50 numbers each, so the
        // ranges never meet and each key shows who wrote it.
        for (int r = 0; r < kRounds; ++r) {
            auto keys = numberedFrom(first + r * kPerWrite, kPerWrite);
            EXPECT_EQ(TX_Ctr_WriteKeys(h, kUpToTop, keys.data(), kPerWrite, nullptr, nullptr, 0, 1),
                      0);
        }
    };
    std::thread a(writer, 0), b(writer, 1000);
    a.join();
    b.join();
    int32_t t = -1;
    ASSERT_EQ(TX_Ctr_GetKeyTopIndex(h, &t, 0), 0);
    // 2 writers * 25 rounds * 2 keys = 100. If two appends started from the same top, one would
    // overwrite the other's records and the top would end lower.
    EXPECT_EQ(t, 2 * kRounds * kPerWrite);
    std::vector<TX_CtrKey> keys(static_cast<std::size_t>(t));
    ASSERT_EQ(TX_Ctr_ReadKeys(h, 0, keys.data(), t, nullptr, nullptr, 0), 0);
    int fromA = 0, fromB = 0;
    // The top alone could be right while records were lost, so every slot must be in use and each
    // writer must find all 50 of its keys.
    for (const auto& k : keys) {
        ASSERT_EQ(k.erased, 0);
        (numberOf(k) >= 1000 ? fromB : fromA)++;
    }
    EXPECT_EQ(fromA, kRounds * kPerWrite);
    EXPECT_EQ(fromB, kRounds * kPerWrite);
}
