// Lock times, time zones, key and event records as the controller keeps them, and back. No I/O:
// the controller object moves these bytes with its memory requests.
#pragma once

#include "CtrCommands.h"

#include <array>
#include <cstdint>
#include <vector>

namespace telvex::ctr {

// Lock times: one byte each, in units of 100 ms; mask bits of the times a write selects.
constexpr std::int32_t kLockTimeUnit = 100;
constexpr std::int32_t kLongestLockTime = 255 * kLockTimeUnit;
constexpr std::uint32_t kLockOpen = 0x1;
constexpr std::uint32_t kLockLet = 0x2;
constexpr std::uint32_t kLockMaximum = 0x4;

// Bytes written at one address.
struct MemoryRun {
    std::uint16_t address = 0;
    Bytes bytes;
};
// The writes of the times a mask selects: all three in one run, open and maximum time apart,
// else one run from the first selected; no time selected writes no bytes after the three.
// A selected time outside 0 to 25 500 ms raises TX_E_INVALIDARG (it would wrap in its byte);
// the others are not looked at.
std::vector<MemoryRun> lockTimeWrites(std::uint32_t mask, std::int32_t open, std::int32_t let,
                                      std::int32_t maximum);

// Time zones: only zones -2 and -1 of bank 0 keep a mode.
bool zoneHasMode(std::int32_t bank, std::int32_t zone);
std::uint16_t zoneAddress(std::int32_t zone);
// Days as given, the four times in BCD, the mode less 1 (0 for a mode of 1 or less) when the
// zone keeps one, else 0.
std::array<std::uint8_t, kZoneBytes> encodeZone(const TX_CtrTimeZone& zone, bool withMode);
// Days and times into the record; the mode only when the zone keeps one (a stored byte above 3
// gives 0); the rest of the record is left as it is.
void decodeZone(const std::uint8_t* bytes8, bool withMode, TX_CtrTimeZone* zone);

// Key records of 4 or 8 bytes (keyRecordBytes); a free one holds 0x55 in every byte.
bool isFreeKey(const std::uint8_t* record, std::int32_t size);
// The record of a key; a key marked erased is written as a free record. The raw flags byte of
// the key is not used.
void encodeKey(const TX_CtrKey& key, std::int32_t flags, std::uint8_t* record);
// A free record sets only erased = 1 and a number length of 0; any other clears the key first.
void decodeKey(const std::uint8_t* record, std::int32_t flags, TX_CtrKey* key);
// The stored key top after `index` records: their end address, most significant byte first.
std::array<std::uint8_t, kKeyTopBytes> encodeKeyTop(std::int32_t index, std::int32_t flags);

// Event records: 8 bytes, byte 0 the code; bytes 3 to 7 of an event with a time are BCD.
std::int32_t EventTypeOf(const std::uint8_t* event8);
// An event index as its pointer: 8 * index, most significant byte first.
std::array<std::uint8_t, kEventPointerBytes> encodeEventPointer(std::int32_t index);
// Bytes 3 to 7 from BCD, in their order.
void decodeEventTime(const std::uint8_t* event8, std::uint8_t* time5);

struct PassEvent {
    std::int32_t direction = 0; // 1 or 2
    std::int32_t keyIndex = -1; // -1: no key record
    std::int32_t bank = 0;
};
// The key from the record address of bytes 1 and 2 (flags: record size, interleaved list, a
// bank per direction).
PassEvent decodePassEvent(const std::uint8_t* event8, std::int32_t flags);
struct SubEvent {
    std::int32_t subEvent = 0;
    std::int32_t flags = 0;
};
SubEvent decodePowerEvent(const std::uint8_t* event8);
SubEvent decodeFireEvent(const std::uint8_t* event8);
SubEvent decodeSecurEvent(const std::uint8_t* event8);
struct ModeEvent {
    std::int32_t mode = 0;
    std::int32_t source = 0;
};
ModeEvent decodeModeEvent(const std::uint8_t* event8);
struct HotelEvent {
    std::int32_t mode = 0;
    std::int32_t subEvent = 0;
    std::int32_t flags = 0;
};
HotelEvent decodeHotelEvent(const std::uint8_t* event8);
// An unknown key's number: bytes 2 to 7, read as decodeKeyNum reads the last key.
constexpr std::size_t kUnknownKeyAt = 2;

} // namespace telvex::ctr
