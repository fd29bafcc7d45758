// Key, time-zone and lock-time records as the controller keeps them: each mapping of a key
// record and back, the zones' BCD times and mode byte, the writes of each lock-time mask and the
// stored key top.
#include "CtrRecords.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace telvex;
using frame::Bytes;

namespace {

TX_CtrKey key(std::initializer_list<std::uint8_t> number, std::int32_t type, std::int32_t flags,
              std::int32_t access, Bytes extra = {0, 0, 0}) {
    TX_CtrKey k{};
    k.number.length = 6;
    std::copy(number.begin(), number.end(), k.number.bytes);
    k.keyType = type;
    k.keyFlags = flags;
    k.access = access;
    std::copy(extra.begin(), extra.end(), k.extraNumber);
    return k;
}

Bytes encoded(const TX_CtrKey& k, std::int32_t flags) {
    Bytes b(static_cast<std::size_t>(ctr::keyRecordBytes(flags)));
    ctr::encodeKey(k, flags, b.data());
    return b;
}

} // namespace

TEST(KeyRecords, EachMappingWrittenAndReadBack) {
    constexpr std::int32_t kReversed = CtrFlagReversedKeys, kShort = CtrFlagShortKeys;
    struct Case {
        const char* what;
        std::int32_t flags;
        TX_CtrKey key;
        Bytes record;
        TX_CtrKey back; // as a read gives it
    } cases[] = {
        {"8 bytes, type 1",
         0,
         key({1, 2, 3, 4, 5, 6}, 1, 0, 0xFF),
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0xFF},
         key({1, 2, 3, 4, 5, 6}, 1, 0, 0xFF)},
        {"8 bytes, type 0 goes into bits 3 and 4",
         0,
         key({1, 2, 3, 4, 5, 6}, 0, 0, 0x03),
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x18, 0x03},
         key({1, 2, 3, 4, 5, 6}, 0, 0, 0x03)},
        {"8 bytes, flag bit 0 also travels as 0x20",
         0,
         key({9, 9, 9, 9, 9, 9}, 2, 0x01, 0x01),
         {0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x29, 0x01},
         key({9, 9, 9, 9, 9, 9}, 2, 0x21, 0x01)},
        {"8 bytes, the type bits of the flags are not kept",
         0,
         key({1, 0, 0, 0, 0, 0}, 3, 0xDE, 0x00),
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD6, 0x00},
         key({1, 0, 0, 0, 0, 0}, 3, 0xC6, 0x00)},
        {"8 bytes reversed: extra bytes, then the number last byte first",
         kReversed,
         key({0x39, 0x30, 0x7B}, 1, 0, 0x7F, {0xAA, 0xBB, 0xCC}),
         {0xAA, 0xBB, 0xCC, 0x7B, 0x30, 0x39, 0x00, 0x7F},
         key({0x39, 0x30, 0x7B}, 1, 0, 0x7F, {0xAA, 0xBB, 0xCC})},
        {"4 bytes",
         kShort,
         key({0x39, 0x30, 0x7B, 4, 5, 6}, 3, 0x40, 0x0F),
         {0x39, 0x30, 0x7B, 0x0F},
         key({0x39, 0x30, 0x7B}, 1, 0, 0x0F)},
        {"4 bytes reversed",
         kShort | kReversed,
         key({0x39, 0x30, 0x7B}, 1, 0, 0x0F),
         {0x7B, 0x30, 0x39, 0x0F},
         key({0x39, 0x30, 0x7B}, 1, 0, 0x0F)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoded(c.key, c.flags), c.record) << c.what;
        TX_CtrKey back;
        std::memset(&back, 0xEE, sizeof back);
        ctr::decodeKey(c.record.data(), c.flags, &back);
        TX_CtrKey want = c.back;
        if (ctr::keyRecordBytes(c.flags) == 8)
            want.rawFlags = c.record[6];
        EXPECT_EQ(std::memcmp(&back, &want, sizeof back), 0) << c.what;
    }
}

TEST(KeyRecords, FreeRecords) {
    for (std::int32_t flags : {0, static_cast<std::int32_t>(CtrFlagShortKeys)}) {
        TX_CtrKey erased = key({1, 2, 3, 4, 5, 6}, 1, 0, 0xFF);
        erased.erased = 1;
        const Bytes free(static_cast<std::size_t>(ctr::keyRecordBytes(flags)), 0x55);
        EXPECT_EQ(encoded(erased, flags), free) << flags;
        EXPECT_TRUE(ctr::isFreeKey(free.data(), ctr::keyRecordBytes(flags)));

        TX_CtrKey read = key({7, 7, 7, 7, 7, 7}, 2, 4, 9);
        ctr::decodeKey(free.data(), flags, &read);
        TX_CtrKey want = key({7, 7, 7, 7, 7, 7}, 2, 4, 9);
        want.erased = 1;
        want.number.length = 0;
        EXPECT_EQ(std::memcmp(&read, &want, sizeof read), 0) << "only erased and length change";
    }
    const Bytes almost{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x54};
    EXPECT_FALSE(ctr::isFreeKey(almost.data(), 8));
    TX_CtrKey read{};
    ctr::decodeKey(almost.data(), 0, &read);
    EXPECT_EQ(read.erased, 0);
    EXPECT_EQ(read.access, 0x54);
}

TEST(KeyRecords, StoredTopIsTheEndOfTheLastRecord) {
    struct Case {
        std::int32_t index, flags;
        Bytes stored;
    } cases[] = {{0, 0, {0x00, 0xC0}},
                 {13, 0, {0x01, 0x28}},
                 {16, CtrFlagShortKeys, {0x01, 0x00}},
                 {8168, 0, {0x00, 0x00}}}; // a full 64 KB bank reads back as its capacity
    for (const auto& c : cases) {
        auto b = ctr::encodeKeyTop(c.index, c.flags);
        EXPECT_EQ(Bytes(b.begin(), b.end()), c.stored) << c.index;
    }
    const std::uint8_t full[2] = {0x00, 0x00};
    EXPECT_EQ(ctr::keyTopIndex(full, 8168, 0), 8168);
}

TEST(TimeZoneRecords, BcdTimesAndTheModeByte) {
    struct Case {
        const char* what;
        std::int32_t bank, zone, mode;
        std::uint8_t modeByte;
    } cases[] = {
        {"zone -1 of bank 0, mode 3", 0, -1, 3, 2}, {"zone -2 of bank 0, mode 1", 0, -2, 1, 0},
        {"mode 0 stores 0", 0, -1, 0, 0},           {"a negative mode stores 0", 0, -2, -5, 0},
        {"zone -3 keeps no mode", 0, -3, 3, 0},     {"zone 0 keeps no mode", 0, 0, 4, 0},
        {"bank 1 keeps no mode", 1, 0, 4, 0},
    };
    for (const auto& c : cases) {
        TX_CtrTimeZone z{0x7F, 8, 30, 23, 59, {}, c.mode};
        auto b = ctr::encodeZone(z, ctr::zoneHasMode(c.bank, c.zone));
        EXPECT_EQ(Bytes(b.begin(), b.end()),
                  (Bytes{0x7F, 0x08, 0x30, 0x23, 0x59, c.modeByte, 0, 0}))
            << c.what;
    }
    EXPECT_EQ(ctr::zoneAddress(-9), 48);
    EXPECT_EQ(ctr::zoneAddress(-1), 0x70);
    EXPECT_EQ(ctr::zoneAddress(6), 168);

    struct Read {
        std::uint8_t modeByte;
        bool withMode;
        std::int32_t mode;
    } reads[] = {{0, true, 1}, {3, true, 4}, {4, true, 0}, {7, true, 0}, {2, false, 99}};
    for (const auto& r : reads) {
        const std::uint8_t stored[8] = {0x41, 0x07, 0x05, 0x19, 0x45, r.modeByte, 0, 0};
        TX_CtrTimeZone z{};
        z.unused[0] = 0xEE;
        z.mode = 99;
        ctr::decodeZone(stored, r.withMode, &z);
        EXPECT_EQ(z.mode, r.mode) << int(r.modeByte);
        EXPECT_EQ(z.days, 0x41);
        EXPECT_EQ(z.beginHour, 7);
        EXPECT_EQ(z.beginMinute, 5);
        EXPECT_EQ(z.endHour, 19);
        EXPECT_EQ(z.endMinute, 45);
        EXPECT_EQ(z.unused[0], 0xEE) << "the rest of the record is left alone";
    }
}

TEST(LockTimeRecords, TheWritesOfEachMask) {
    struct Case {
        std::uint32_t mask;
        std::vector<std::pair<std::uint16_t, Bytes>> writes;
    } cases[] = {
        {7, {{0, {10, 15, 200}}}},
        {0xFF, {{0, {10, 15, 200}}}},
        {5, {{0, {10}}, {2, {200}}}},
        {6, {{1, {15, 200}}}},
        {3, {{0, {10, 15}}}},
        {1, {{0, {10}}}},
        {2, {{1, {15}}}},
        {4, {{2, {200}}}},
        {0, {{3, {}}}},
        {8, {{3, {}}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::uint16_t, Bytes>> writes;
        for (const auto& run : ctr::lockTimeWrites(c.mask, 1000, 1550, 20000))
            writes.emplace_back(run.address, run.bytes);
        EXPECT_EQ(writes, c.writes) << c.mask;
    }
    EXPECT_EQ(ctr::lockTimeWrites(2, -1, 25500, 99999)[0].bytes, Bytes{255})
        << "times the mask leaves out are not looked at";
}
