/*
 * Converts between the bytes a controller stores and the structures of the API, for lock times,
 * time zones, keys and events. The controller flags select the key record size and byte order, so
 * a key must be decoded with the same flags it was encoded with. Event bytes go through
 * EventTypeOf for their type and through one of the decode functions for their details. Only a
 * lock time out of range raises an error here; event codes without a meaning become CtrEvNone or
 * 0.
 */
#include "CtrRecords.h"

#include "Errors.h"

#include <algorithm>
#include <cstring>

namespace telvex::ctr {

namespace {

std::uint8_t lockTimeByte(std::int32_t ms) {
    if (ms < 0 || ms > kLongestLockTime)
        throw tx_error(TX_E_INVALIDARG);
    // The division drops the remainder: 1550 ms is stored as 15 and so means 1500 ms.
    return static_cast<std::uint8_t>(ms / kLockTimeUnit);
}

// Key flags bits the flags byte keeps as they are; bits 3 and 4 carry the key type, and bit 0 of
// the key flags travels as bit 0x20.
constexpr std::uint8_t kKeptFlags = 0xE7;
constexpr std::uint8_t kTypeShift = 3;
constexpr std::uint8_t kFlagBit0 = 0x20;

} // namespace

std::vector<MemoryRun> lockTimeWrites(std::uint32_t mask, std::int32_t open, std::int32_t let,
                                      std::int32_t maximum) {
    const std::uint32_t selected = mask & (kLockOpen | kLockLet | kLockMaximum);
    const std::int32_t times[kLockTimesBytes] = {open, let, maximum};
    // The let time lies between these two, so a single run would have to overwrite it; two runs
    // leave it alone.
    if (selected == (kLockOpen | kLockMaximum))
        return {{kLockTimesAt, {lockTimeByte(open)}},
                {static_cast<std::uint16_t>(kLockTimesAt + 2), {lockTimeByte(maximum)}}};
    MemoryRun run;
    run.address = kLockTimesAt + kLockTimesBytes; // where nothing selected writes its no bytes
    // With that pair handled, the remaining selections are contiguous, so one run covers them.
    // Mask 0x6 starts at kLockTimesAt + 1 and carries the let and maximum bytes.
    for (std::uint16_t i = 0; i < kLockTimesBytes; ++i) {
        if (!(selected & (1u << i)))
            continue;
        if (run.bytes.empty())
            run.address = static_cast<std::uint16_t>(kLockTimesAt + i);
        run.bytes.push_back(lockTimeByte(times[i]));
    }
    return {run};
}

bool zoneHasMode(std::int32_t bank, std::int32_t zone) {
    return bank == 0 && (zone == -2 || zone == -1);
}

std::uint16_t zoneAddress(std::int32_t zone) {
    // Negative zones lie below kZonesAt: zone -1 starts one zone record before it.
    return static_cast<std::uint16_t>(kZonesAt + kZoneBytes * zone);
}

std::array<std::uint8_t, kZoneBytes> encodeZone(const TX_CtrTimeZone& z, bool withMode) {
    std::array<std::uint8_t, kZoneBytes> b = {z.days,
                                              toBcd(z.beginHour),
                                              toBcd(z.beginMinute),
                                              toBcd(z.endHour),
                                              toBcd(z.endMinute),
                                              0,
                                              0,
                                              0};
    // Mode 3 is stored as 2. Modes 0 and 1 both leave 0 here, which decodeZone reads back as mode
    // 1.
    if (withMode && z.mode > 1)
        b[5] = static_cast<std::uint8_t>(z.mode - 1);
    return b;
}

void decodeZone(const std::uint8_t* b, bool withMode, TX_CtrTimeZone* z) {
    z->days = b[0];
    z->beginHour = static_cast<std::uint8_t>(fromBcd(b[1]));
    z->beginMinute = static_cast<std::uint8_t>(fromBcd(b[2]));
    z->endHour = static_cast<std::uint8_t>(fromBcd(b[3]));
    z->endMinute = static_cast<std::uint8_t>(fromBcd(b[4]));
    if (withMode)
        z->mode = b[5] <= 3 ? b[5] + 1 : 0;
}

bool isFreeKey(const std::uint8_t* record, std::int32_t size) {
    return std::all_of(record, record + size, [](std::uint8_t b) { return b == kErased; });
}

// The buffer must have room for keyRecordBytes(flags) bytes.
void encodeKey(const TX_CtrKey& key, std::int32_t flags, std::uint8_t* r) {
    const std::int32_t size = keyRecordBytes(flags);
    if (key.erased) {
        std::memset(r, kErased, static_cast<std::size_t>(size));
        return;
    }
    const bool reversed = flags & CtrFlagReversedKeys;
    const std::uint8_t* n = key.number.bytes;
    // A short record has room for three number bytes and the access byte only; the key type and
    // key flags are not stored.
    if (size == 4) {
        for (int i = 0; i < 3; ++i)
            r[i] = reversed ? n[2 - i] : n[i];
    } else if (reversed) {
        // The extra number fills the first three bytes, and the number follows back to front: 01
        // 02 03 is stored as 03 02 01.
        std::memcpy(r, key.extraNumber, 3);
        for (int i = 0; i < 3; ++i)
            r[3 + i] = n[2 - i];
    } else {
        std::memcpy(r, n, 6);
    }
    if (size == 8) {
        auto f = static_cast<std::uint8_t>(key.keyFlags & kKeptFlags);
        // Stores the type less 1, modulo 4: types 1, 2 and 3 become 0, 1 and 2, and type 0 becomes
        // 3.
        f |= static_cast<std::uint8_t>(((key.keyType + 3) & 3) << kTypeShift);
        if (key.keyFlags & 1)
            f |= kFlagBit0;
        r[6] = f;
    }
    // Byte 3 of a short record, byte 7 of a long one.
    r[size - 1] = static_cast<std::uint8_t>(key.access);
}

void decodeKey(const std::uint8_t* r, std::int32_t flags, TX_CtrKey* key) {
    const std::int32_t size = keyRecordBytes(flags);
    if (isFreeKey(r, size)) {
        key->erased = 1;
        key->number.length = 0;
        return;
    }
    std::memset(key, 0, sizeof *key);
    // The length is 6 for short records too; the bytes they do not store stay zero from the
    // memset.
    key->number.length = 6;
    const bool reversed = flags & CtrFlagReversedKeys;
    std::uint8_t* n = key->number.bytes;
    if (size == 4) {
        for (int i = 0; i < 3; ++i)
            n[i] = reversed ? r[2 - i] : r[i];
        // A short record does not hold the type, so it reads as 1.
        key->keyType = 1;
    } else {
        if (reversed) {
            std::memcpy(key->extraNumber, r, 3);
            for (int i = 0; i < 3; ++i)
                n[i] = r[5 - i];
        } else {
            std::memcpy(n, r, 6);
        }
        const std::uint8_t f = r[6];
        // Undoes the shift of encodeKey: stored 0 gives type 1, stored 3 gives type 0.
        key->keyType = (((f >> kTypeShift) & 3) + 1) % 4;
        key->keyFlags = (f & kKeptFlags) | ((f & kFlagBit0) ? 1 : 0);
        key->rawFlags = f;
    }
    key->access = r[size - 1];
}

std::array<std::uint8_t, kKeyTopBytes> encodeKeyTop(std::int32_t index, std::int32_t flags) {
    // A top of 64 KB (a full 64 KB controller) wraps to 0, which reads back as the capacity.
    const auto end =
        static_cast<std::uint32_t>(kKeyRecordsAt + std::int64_t(keyRecordBytes(flags)) * index);
    // Only the low 16 bits are kept: an end of 0x1234 gives 0x12, 0x34.
    return {static_cast<std::uint8_t>(end >> 8), static_cast<std::uint8_t>(end)};
}

std::int32_t EventTypeOf(const std::uint8_t* e) {
    // Must come before the test of the code: byte 0 equal to kErased is also the code of an
    // unknown key, and only the other bytes tell that event from an empty record.
    if (std::all_of(e, e + kEventRecordBytes, [](std::uint8_t b) { return b == kErased; }))
        return CtrEvNone;
    const std::int32_t c = e[0];
    // Codes mostly come in pairs that share a type, with bit 0 as the direction: 8 and 9 both give
    // CtrEvButtonOpen + 4. The upper bounds rise from test to test, so each range starts where the
    // one before ended.
    if (c <= 9)
        return c / 2 + CtrEvButtonOpen;
    // A zero key address means that no key was involved.
    if (c <= 11)
        return e[1] == 0 && e[2] == 0 ? CtrEvButtonDoorBlocked : CtrEvKeyDoorBlocked;
    if (c <= 17)
        return (c - 12) / 2 + CtrEvDoorBroken;
    if (c <= 20)
        return c - 7;
    if (c == 21)
        return CtrEvPowerLost;
    if (c <= 27)
        return (c - 22) / 2 + CtrEvButtonBlocked;
    if (c <= 31)
        return (c - 28) / 2 + CtrEvLockOn;
    if (c <= 35)
        return (c - 32) / 2 + CtrEvDoorOpened;
    if (c == 36)
        return (e[1] & 1) ? CtrEvPowerOn : CtrEvPowerOff;
    if (c <= 39)
        return c - 14;
    // The lower bound is needed here because codes 40 to 47 have no type.
    if (c >= 48 && c <= 55)
        return (c - 48) / 2 + CtrEvGateEntered;
    if (c == 64 || c == 65)
        return c - 33;
    if (c == kErased)
        return CtrEvUnknownKey;
    return CtrEvNone;
}

std::array<std::uint8_t, kEventPointerBytes> encodeEventPointer(std::int32_t index) {
    // Index 300 gives 2400, or 0x0960, stored as 0x09, 0x60.
    const auto pointer = static_cast<std::uint32_t>(index) * kEventRecordBytes;
    return {static_cast<std::uint8_t>(pointer >> 8), static_cast<std::uint8_t>(pointer)};
}

void decodeEventTime(const std::uint8_t* e, std::uint8_t* time5) {
    for (int i = 0; i < 5; ++i)
        time5[i] = static_cast<std::uint8_t>(fromBcd(e[3 + i]));
}

PassEvent decodePassEvent(const std::uint8_t* e, std::int32_t flags) {
    PassEvent p;
    p.direction = (e[0] & 1) + 1;
    const std::int32_t address = (e[1] << 8) | e[2];
    // An address below the key records names no key; the direction is still valid and keyIndex
    // stays -1.
    if (address < static_cast<std::int32_t>(kKeyRecordsAt))
        return p;
    const std::int32_t size = keyRecordBytes(flags);
    const std::int32_t offset = address - static_cast<std::int32_t>(kKeyRecordsAt);
    if (flags & CtrFlagInterleaved) {
        // Bit 0 of the address names the bank of the interleaved list.
        p.keyIndex = offset / (size / 2) + (address & 1);
    } else {
        p.keyIndex = offset / size;
        // Bank 1 is used only for direction 2, and only when the controller keeps a bank per
        // direction.
        p.bank = (e[0] & 1) && (flags & CtrFlagDirBanks) ? 1 : 0;
    }
    return p;
}

SubEvent decodePowerEvent(const std::uint8_t* e) {
    // Sub-events 1 to 10 are stored as they are, while fire and security events store theirs from
    // 0 and are raised by 1. In all three, 0 stands for a value out of range.
    return {e[2] >= 1 && e[2] <= 10 ? e[2] : 0, e[1]};
}

SubEvent decodeFireEvent(const std::uint8_t* e) {
    return {e[2] < 6 ? e[2] + 1 : 0, e[1]};
}

SubEvent decodeSecurEvent(const std::uint8_t* e) {
    return {e[2] < 8 ? e[2] + 1 : 0, e[1]};
}

ModeEvent decodeModeEvent(const std::uint8_t* e) {
    ModeEvent m;
    m.mode = (e[1] & 3) + 1;
    const std::uint8_t b = e[2];
    // A byte outside these cases, such as 7, leaves the source at 0.
    if (b >= 1 && b <= 4)
        m.source = 1;
    else if (b == 5)
        m.source = 3;
    else if (b == 6)
        m.source = 4;
    else if (b == 8)
        m.source = 5;
    else if (b >= 0x81 && b <= 0x84)
        m.source = 2;
    else if (b == 0x88)
        m.source = 6;
    return m;
}

HotelEvent decodeHotelEvent(const std::uint8_t* e) {
    // The stored order differs from the API's: stored 1 is mode 3 and stored 2 is mode 2.
    static constexpr std::int32_t kModes[4] = {1, 3, 2, 4};
    HotelEvent h;
    h.mode = kModes[(e[1] >> 4) & 3];
    const std::uint8_t b = e[2];
    h.subEvent = b < 8 ? b + 1 : b == 0x10 ? 9 : b == 0x11 ? 10 : 0;
    // Clears bits 4 and 5, which carried the mode.
    h.flags = e[1] & 0xCF;
    return h;
}

} // namespace telvex::ctr
