// Key, time-zone and lock-time records as the controller keeps them: each mapping of a key
// record and back, the zones' BCD times and mode byte, the writes of each lock-time mask and the
// stored key top.
#include "CtrRecords.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace telvex;
using frame::Bytes;

namespace {

// Builds a key whose number length is 6 however few bytes are given: the value-initialised record
// leaves the rest of the number, erased and rawFlags at 0. The tables rely on this, since {0x39,
// 0x30, 0x7B} stands for a six-byte number ending in three zeros.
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

// The buffer is sized by keyRecordBytes, 8 bytes or 4 with CtrFlagShortKeys, because encodeKey
// gets a bare pointer and no length.
Bytes encoded(const TX_CtrKey& k, std::int32_t flags) {
    Bytes b(static_cast<std::size_t>(ctr::keyRecordBytes(flags)));
    ctr::encodeKey(k, flags, b.data());
    return b;
}

} // namespace

// In an 8-byte record, byte 6 carries the flags with the type in bits 3 and 4, stored as type
// minus 1 modulo 4: types 1, 2, 3 and 0 give 0x00, 0x08, 0x10 and 0x18. Type 2 with flag 0x01 thus
// becomes 0x01 + 0x20 + 0x08 = 0x29 and reads back with flags 0x21. A 4-byte record has room for
// three number bytes and the access byte, so type and flags are lost and come back as 1 and 0.
TEST(KeyRecords, EachMappingWrittenAndReadBack) {
    constexpr std::int32_t kReversed = CtrFlagReversedKeys, kShort = CtrFlagShortKeys;
    struct Case {
        const char* what;
        // Selects the record layout, and is unrelated to the key's own keyFlags.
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
        // The filler proves that decodeKey sets the whole structure for a used record: a byte it
        // skipped would stay 0xEE and fail the memcmp below.
        std::memset(&back, 0xEE, sizeof back);
        ctr::decodeKey(c.record.data(), c.flags, &back);
        TX_CtrKey want = c.back;
        // key() leaves rawFlags at 0, which is right for 4-byte records as they have no flag byte.
        // With 8 bytes the read also returns byte 6 unsplit, type bits included, for example 0xD6
        // where keyFlags is 0xC6.
        if (ctr::keyRecordBytes(c.flags) == 8)
            want.rawFlags = c.record[6];
        EXPECT_EQ(std::memcmp(&back, &want, sizeof back), 0) << c.what;
    }
}

// A free record is 0x55 in each of its bytes. Encoding an erased key ignores its number, type and
// access, and decoding a free record leaves those fields as the caller had them, so erased must be
// looked at before anything else is used.
TEST(KeyRecords, FreeRecords) {
    for (std::int32_t flags : {0, static_cast<std::int32_t>(CtrFlagShortKeys)}) {
        TX_CtrKey erased = key({1, 2, 3, 4, 5, 6}, 1, 0, 0xFF);
        erased.erased = 1;
        const Bytes free(static_cast<std::size_t>(ctr::keyRecordBytes(flags)), 0x55);
        EXPECT_EQ(encoded(erased, flags), free) << flags;
        EXPECT_TRUE(ctr::isFreeKey(free.data(), ctr::keyRecordBytes(flags)));

        // Starts from a filled key rather than zeros, so that a decode that cleared or overwrote
        // the other fields would show.
        TX_CtrKey read = key({7, 7, 7, 7, 7, 7}, 2, 4, 9);
        ctr::decodeKey(free.data(), flags, &read);
        TX_CtrKey want = key({7, 7, 7, 7, 7, 7}, 2, 4, 9);
        want.erased = 1;
        want.number.length = 0;
        EXPECT_EQ(std::memcmp(&read, &want, sizeof read), 0) << "only erased and length change";
    }
    // One differing byte is enough to make the record a used key, here with 0x54 as its access.
    const Bytes almost{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x54};
    EXPECT_FALSE(ctr::isFreeKey(almost.data(), 8));
    TX_CtrKey read{};
    ctr::decodeKey(almost.data(), 0, &read);
    EXPECT_EQ(read.erased, 0);
    EXPECT_EQ(read.access, 0x54);
}

TEST(KeyRecords, StoredTopIsTheEndOfTheLastRecord) {
    // The stored top is 192 + index * record size, high byte first. Index 13 with 8-byte records
    // gives 192 + 104 = 296 = 0x0128, and index 16 with 4-byte records gives 192 + 64 = 0x0100.
    // Index 8168 gives 65536, which wraps to 0 in two bytes.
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
    // Zero can stand for a full bank because a top that has not wrapped is at least 192. The
    // capacity passed as the second argument supplies the answer.
    const std::uint8_t full[2] = {0x00, 0x00};
    EXPECT_EQ(ctr::keyTopIndex(full, 8168, 0), 8168);
}

TEST(TimeZoneRecords, BcdTimesAndTheModeByte) {
    // Only zones -1 and -2 of bank 0 carry a mode, stored as mode minus 1, with 0 for modes of 0
    // or less. Times are BCD, so minute 30 is stored as 0x30, not 0x1E.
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
    // Zones lie 8 bytes apart with zone 0 at 120: zone -9 is at 120 - 72 = 48 and zone 6 at 120 +
    // 48 = 168.
    EXPECT_EQ(ctr::zoneAddress(-9), 48);
    EXPECT_EQ(ctr::zoneAddress(-1), 0x70);
    EXPECT_EQ(ctr::zoneAddress(6), 168);

    // Reading adds 1 to mode bytes 0 to 3 and gives 0 for the larger ones tried. A written mode 0
    // therefore comes back as 1, since both are stored as 0. Without a mode, the caller's value of
    // 99 must survive.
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
    // Mask bits 0 to 2 choose the bytes at addresses 0 to 2; higher bits are ignored. Neighbouring
    // bytes share one write, but mask 5 needs two, as a single run would overwrite the unselected
    // byte 1. With no bit chosen, the result is still one run, empty and at address 3.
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
    // The times are divided by 100 and the remainder dropped, so 1550 is stored as 15.
    for (const auto& c : cases) {
        std::vector<std::pair<std::uint16_t, Bytes>> writes;
        for (const auto& run : ctr::lockTimeWrites(c.mask, 1000, 1550, 20000))
            writes.emplace_back(run.address, run.bytes);
        EXPECT_EQ(writes, c.writes) << c.mask;
    }
    // 25500 is the top of the range, since 25500 / 100 = 255 just fills a byte, while -1 and 99999
    // would not fit.
    EXPECT_EQ(ctr::lockTimeWrites(2, -1, 25500, 99999)[0].bytes, Bytes{255})
        << "times the mask leaves out are not looked at";
}

// Every code against the table of event types, written out range by range.
TEST(EventRecords, TypeOfEveryCode) {
    // Both ends of a range are included. Codes in no range, such as 40, are expected to give type
    // 0.
    struct Range {
        int first, last, type;
    } table[] = {{0, 1, 1},    {2, 3, 2},    {4, 5, 3},    {6, 7, 4},    {8, 9, 5},    {12, 13, 8},
                 {14, 15, 9},  {16, 17, 10}, {18, 18, 11}, {19, 19, 12}, {20, 20, 13}, {21, 21, 18},
                 {22, 23, 14}, {24, 25, 15}, {26, 27, 16}, {28, 29, 21}, {30, 31, 22}, {32, 33, 16},
                 {34, 35, 17}, {37, 37, 23}, {38, 38, 24}, {39, 39, 25}, {48, 49, 27}, {50, 51, 28},
                 {52, 53, 29}, {54, 55, 30}, {64, 64, 31}, {65, 65, 32}, {85, 85, 26}};
    auto expected = [&](int code) {
        if (code == 10 || code == 11)
            return 6; // bytes 1 and 2 are not both 0 below
        if (code == 36)
            return 19; // bit 0 of byte 1 is set below
        for (const auto& r : table)
            if (code >= r.first && code <= r.last)
                return r.type;
        return 0;
    };
    for (int code = 0; code < 256; ++code) {
        // Bytes 1 and 2 are tied to the special cases in expected(): changing them would change
        // the types of codes 10, 11 and 36. They also keep code 85 from looking like an empty
        // record.
        const std::uint8_t e[8] = {static_cast<std::uint8_t>(code), 0x01, 0x01, 0, 0, 0, 0, 0};
        EXPECT_EQ(ctr::EventTypeOf(e), expected(code)) << code;
    }
    // These types depend on more than the code. A record is empty only if all eight bytes are
    // 0x55. Power looks at bit 0 of byte 1, so 0xFE means off.
    struct Case {
        const char* what;
        Bytes event;
        std::int32_t type;
    } cases[] = {
        {"an empty record", Bytes(8, 0x55), CtrEvNone},
        {"code 0x55 with other bytes: an unknown key",
         {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0},
         CtrEvUnknownKey},
        {"power with byte 1 = 01", {36, 0x01, 0, 0, 0, 0, 0, 0}, CtrEvPowerOn},
        {"power with byte 1 = 00", {36, 0x00, 0, 0, 0, 0, 0, 0}, CtrEvPowerOff},
        {"power with byte 1 = FE", {36, 0xFE, 0, 0, 0, 0, 0, 0}, CtrEvPowerOff},
        {"code 10 with bytes 1 and 2 zero", {10, 0, 0, 1, 2, 3, 4, 5}, CtrEvButtonDoorBlocked},
        {"code 11 with byte 2 set", {11, 0, 7, 1, 2, 3, 4, 5}, CtrEvKeyDoorBlocked},
        {"code 10 with byte 1 set", {10, 1, 0, 1, 2, 3, 4, 5}, CtrEvKeyDoorBlocked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ctr::EventTypeOf(c.event.data()), c.type) << c.what;
}

TEST(EventRecords, PassEventsNameTheirKey) {
    constexpr std::int32_t kShort = CtrFlagShortKeys, kInterleaved = CtrFlagInterleaved,
                           kDir = CtrFlagDirBanks;
    // Bytes 1 and 2 hold the key's address, high byte first: 0x00C8 - 192 = 8, which is record 1
    // at 8 bytes and record 2 at 4. Interleaved lists take the bank from address bit 0 and count
    // slots of both banks together: 0xC9 is slot 1 of bank 1, index 1 * 2 + 1 = 3, with bank
    // reported as 0. Direction is bit 0 of the code plus 1, and stays valid when there is no key.
    struct Case {
        const char* what;
        std::int32_t flags;
        std::uint8_t code, high, low;
        std::int32_t direction, keyIndex, bank;
    } cases[] = {
        {"00 C0: the first record", 0, 16, 0x00, 0xC0, 1, 0, 0},
        {"00 C8: 8-byte records", 0, 16, 0x00, 0xC8, 1, 1, 0},
        {"00 C8: 4-byte records", kShort, 16, 0x00, 0xC8, 1, 2, 0},
        {"00 C9 interleaved: slot 1 of bank 1", kInterleaved, 16, 0x00, 0xC9, 1, 3, 0},
        {"00 C8 interleaved: slot 1 of bank 0", kInterleaved, 17, 0x00, 0xC8, 2, 2, 0},
        {"interleaved 4-byte records", kInterleaved | kShort, 16, 0x00, 0xC5, 1, 3, 0},
        {"a bank per direction, bit 0 set", kDir, 17, 0x01, 0x00, 2, 8, 1},
        {"a bank per direction, bit 0 clear", kDir, 16, 0x01, 0x00, 1, 8, 0},
        {"bit 0 without direction banks", 0, 17, 0x01, 0x00, 2, 8, 0},
        {"below 192: no key", kDir, 17, 0x00, 0xBF, 2, -1, 0},
    };
    for (const auto& c : cases) {
        const std::uint8_t e[8] = {c.code, c.high, c.low, 0x58, 0x59, 0x23, 0x28, 0x02};
        ctr::PassEvent p = ctr::decodePassEvent(e, c.flags);
        EXPECT_EQ(p.direction, c.direction) << c.what;
        EXPECT_EQ(p.keyIndex, c.keyIndex) << c.what;
        EXPECT_EQ(p.bank, c.bank) << c.what;
    }
    // The time is in bytes 3 to 7, converted in the order stored.
    const std::uint8_t e[8] = {16, 0, 0xC0, 0x58, 0x59, 0x23, 0x28, 0x02};
    std::uint8_t time[5] = {};
    ctr::decodeEventTime(e, time);
    EXPECT_EQ(Bytes(time, time + 5), (Bytes{58, 59, 23, 28, 2})) << "each byte from BCD";
}

TEST(EventRecords, SubEventsModesAndHotelEvents) {
    // Byte 2 gives the sub-event and byte 1 is passed on as flags. Power keeps 1 to 10 as they
    // are, whereas fire and security count from 0 and are shifted up by 1, so that 0 can mean an
    // unknown value in all three.
    struct Sub {
        const char* what;
        ctr::SubEvent (*decode)(const std::uint8_t*);
        std::uint8_t b1, b2;
        std::int32_t subEvent, flags;
    } subs[] = {
        {"power 1", ctr::decodePowerEvent, 0x81, 1, 1, 0x81},
        {"power 10", ctr::decodePowerEvent, 0, 10, 10, 0},
        {"power 0", ctr::decodePowerEvent, 0, 0, 0, 0},
        {"power 11", ctr::decodePowerEvent, 0, 11, 0, 0},
        {"fire 0", ctr::decodeFireEvent, 0x12, 0, 1, 0x12},
        {"fire 5", ctr::decodeFireEvent, 0, 5, 6, 0},
        {"fire 6", ctr::decodeFireEvent, 0, 6, 0, 0},
        {"security 7", ctr::decodeSecurEvent, 0xFF, 7, 8, 0xFF},
        {"security 8", ctr::decodeSecurEvent, 0, 8, 0, 0},
    };
    for (const auto& s : subs) {
        // Code 37 goes to all three decoders, so the choice of the right one rests with the
        // caller.
        const std::uint8_t e[8] = {37, s.b1, s.b2, 0, 0, 0, 0, 0};
        ctr::SubEvent got = s.decode(e);
        EXPECT_EQ(got.subEvent, s.subEvent) << s.what;
        EXPECT_EQ(got.flags, s.flags) << s.what;
    }

    // The mode is the low two bits of byte 1 plus 1, so 0xFF gives 4. In byte 2, bit 7 changes the
    // source for 1, 4 and 8, but 0x85 is unknown although 5 is known.
    struct Mode {
        std::uint8_t b1, b2;
        std::int32_t mode, source;
    } modes[] = {{0x00, 1, 1, 1}, {0x01, 4, 2, 1},    {0x02, 5, 3, 3},    {0xFF, 6, 4, 4},
                 {0x00, 8, 1, 5}, {0x00, 0x81, 1, 2}, {0x00, 0x84, 1, 2}, {0x00, 0x88, 1, 6},
                 {0x00, 0, 1, 0}, {0x00, 7, 1, 0},    {0x00, 0x85, 1, 0}};
    for (const auto& m : modes) {
        const std::uint8_t e[8] = {38, m.b1, m.b2, 0, 0, 0, 0, 0};
        ctr::ModeEvent got = ctr::decodeModeEvent(e);
        EXPECT_EQ(got.mode, m.mode) << int(m.b1) << " " << int(m.b2);
        EXPECT_EQ(got.source, m.source) << int(m.b1) << " " << int(m.b2);
    }

    // Bits 4 and 5 of byte 1 select the mode, but not in numeric order: 0x10 gives 3 and 0x20
    // gives 2. Those bits are removed from the flags, so 0xFF leaves 0xCF. In byte 2, 0 to 7
    // become sub-events 1 to 8, 0x10 and 0x11 become 9 and 10, and 8 and 0x12 give 0.
    struct Hotel {
        std::uint8_t b1, b2;
        std::int32_t mode, subEvent, flags;
    } hotels[] = {{0x00, 0, 1, 1, 0x00},    {0x10, 7, 3, 8, 0x00},     {0x20, 8, 2, 0, 0x00},
                  {0x31, 0x10, 4, 9, 0x01}, {0xFF, 0x11, 4, 10, 0xCF}, {0xC0, 0x12, 1, 0, 0xC0}};
    for (const auto& h : hotels) {
        const std::uint8_t e[8] = {39, h.b1, h.b2, 0, 0, 0, 0, 0};
        ctr::HotelEvent got = ctr::decodeHotelEvent(e);
        EXPECT_EQ(got.mode, h.mode) << int(h.b1) << " " << int(h.b2);
        EXPECT_EQ(got.subEvent, h.subEvent) << int(h.b1) << " " << int(h.b2);
        EXPECT_EQ(got.flags, h.flags) << int(h.b1) << " " << int(h.b2);
    }

    // Event pointers are byte offsets of 8-byte records without the 192 added for keys: 1023 * 8 =
    // 8184 = 0x1FF8.
    auto pointer = ctr::encodeEventPointer(1023);
    EXPECT_EQ(Bytes(pointer.begin(), pointer.end()), (Bytes{0x1F, 0xF8}));
}
