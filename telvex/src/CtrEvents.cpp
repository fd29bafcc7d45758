// Events: the ring of 8-byte records in bank 2 with its write and read pointers in the clock
// memory, read in blocks or enumerated along the ring, and the decoders of the records.
#include "Controller.h"
#include "CtrRecords.h"

#include <algorithm>
#include <cstring>

namespace telvex {

namespace {

// A start or count the pointers decide; a count of the whole ring.
constexpr std::int32_t kFromPointers = -1;
// Replaced by the ring's capacity, so the enumeration goes once around. Other counts above the
// capacity are not cut and go round again.
constexpr std::int32_t kWholeRing = 0x7FFFFFFF;
// Mask bits of TX_Ctr_WriteEventIdxs.
constexpr std::uint32_t kWritePointer = 0x1;
constexpr std::uint32_t kReadPointer = 0x2;

// Records first to first + count - 1 lie within the 16-bit addresses (else TX_E_INVALIDARG).
void requireAddressable(std::int32_t first, std::int32_t count) {
    // The sum is taken in 64 bits so that a large start and count cannot overflow. With 8-byte
    // records the end may be at most 8192: record 8191 alone ends at 0x10000 and passes, record
    // 8192 does not.
    if ((std::int64_t(first) + count) * ctr::kEventRecordBytes > 0x10000)
        throw tx_error(TX_E_INVALIDARG);
}

void requireEvent(const std::uint8_t* event) {
    if (!event)
        throw tx_error(TX_E_INVALIDARG);
}

// Results are optional: a null pointer means the caller does not want that value.
template <class T> void put(T* out, T value) {
    if (out)
        *out = value;
}

void putTime(const std::uint8_t* event, std::uint8_t* time5) {
    if (time5)
        ctr::decodeEventTime(event, time5);
}

// The decoders of a time, a sub-event and flags.
std::int32_t decodeSubEvent(const std::uint8_t* event, std::uint8_t* time5, std::int32_t* subEvent,
                            std::int32_t* flags, ctr::SubEvent (*decode)(const std::uint8_t*)) {
    // Must come first, since the decoder reads the record without a null check here.
    requireEvent(event);
    const ctr::SubEvent e = decode(event);
    putTime(event, time5);
    put(subEvent, e.subEvent);
    put(flags, e.flags);
    return 0;
}

} // namespace

std::int32_t CQController::WriteEventIdxs(std::uint32_t mask, std::int32_t writeIndex,
                                          std::int32_t readIndex) {
    // Other mask bits are dropped, so a mask holding only those counts as empty and is refused
    // below.
    const std::uint32_t which = mask & (kWritePointer | kReadPointer);
    // An index outside the ring would break it; one past 0xFFFF / 8 cannot be stored.
    auto usable = [&](std::int32_t index) {
        // With a capacity of 0 no index is usable. In a larger ring 8191 is the last one that
        // passes, as 8191 * 8 = 65528 while 8192 * 8 = 65536.
        return index >= 0 && index < eventCapacity_ &&
               std::int64_t(index) * ctr::kEventRecordBytes <= 0xFFFF;
    };
    // Only the selected indexes are checked; the caller may pass anything for the other one.
    if (which == 0 || ((which & kWritePointer) && !usable(writeIndex)) ||
        ((which & kReadPointer) && !usable(readIndex)))
        throw tx_error(TX_E_INVALIDARG);
    std::uint8_t bytes[ctr::kEventPointersBytes] = {};
    // Both are encoded whatever the mask says, but the bytes of an unselected pointer are not
    // sent.
    auto w = ctr::encodeEventPointer(writeIndex), r = ctr::encodeEventPointer(readIndex);
    std::memcpy(bytes, w.data(), w.size());
    std::memcpy(bytes + ctr::kEventPointerBytes, r.data(), r.size());
    const bool both = which == (kWritePointer | kReadPointer);
    // The write pointer comes first in memory. Writing the read pointer alone therefore starts at
    // its own address and takes the second half of the buffer; both together go out in one
    // transfer from the first address.
    const std::uint16_t at = which == kReadPointer ? ctr::kReadPointerAt : ctr::kEventPointersAt;
    WriteMem(0, ctr::kPageClock, at,
             which == kReadPointer ? bytes + ctr::kEventPointerBytes : bytes,
             both ? ctr::kEventPointersBytes : ctr::kEventPointerBytes);
    return 0;
}

// Fills events[0] to events[count - 1] block by block. The ring's capacity is not consulted, only
// the address range. On cancellation the blocks already read stay in the array.
std::int32_t CQController::ReadEvents(std::int32_t start, TX_CtrEvent* events, std::int32_t count,
                                      TX_ProgressProc progress, void* user) {
    if (start < 0 || !events || count <= 0)
        throw tx_error(TX_E_INVALIDARG);
    // Not taken modulo the ring: a caller reading across its end splits the read.
    requireAddressable(start, count);
    // At least one record, because a chunk of 0 would keep the loop below from advancing.
    const std::int32_t chunk = std::max<std::int32_t>(1, caps_.block / ctr::kEventRecordBytes);
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t n = std::min(chunk, count - done);
        frame::Bytes b =
            ReadMem(ctr::kBankEvents, ctr::kPageEeprom,
                    static_cast<std::uint16_t>((start + done) * ctr::kEventRecordBytes),
                    static_cast<std::uint8_t>(n * ctr::kEventRecordBytes));
        for (std::int32_t j = 0; j < n; ++j) {
            TX_CtrEvent& e = events[done + j];
            std::memcpy(e.bytes, b.data() + ctr::kEventRecordBytes * j, sizeof e.bytes);
            e.eventType = ctr::EventTypeOf(e.bytes);
        }
        // Called after a block is stored but before it is counted: 20 records in chunks of 8
        // report 0, 8 and 16, never 20. Stopping at the last call still returns TX_S_CANCELLED,
        // although every record is in place.
        if (progress && !progress(done, count, user))
            return TX_S_CANCELLED;
        done += n;
    }
    return 0;
}

// Hands records to the callback in ring order, going on at index 0 after the last one. Start and
// count can each come from the pointers independently of the other.
std::int32_t CQController::EnumEvents(std::int32_t start, std::int32_t count,
                                      TX_EnumRecordProc callback, void* user) {
    // A count of 0 is an error when passed in, whereas a count of 0 worked out from the pointers
    // simply ends the call with success.
    if (start < kFromPointers || (count <= 0 && count != kFromPointers) || !callback)
        throw tx_error(TX_E_INVALIDARG);
    const std::int32_t capacity = eventCapacity_;
    if (capacity <= 0)
        throw tx_error(TX_E_BAD_ANSWER); // a controller without a ring
    if (start >= capacity)
        throw tx_error(TX_E_INVALIDARG); // the chunks would go on without end
    // The callback runs under the line's lock: the ring and its pointers stay as they were read.
    CQConverter::Locked lock(*converter_);
    if (start == kFromPointers || count == kFromPointers) {
        std::int32_t writeIndex = 0;
        ReadEventIdxs(count == kFromPointers ? &writeIndex : nullptr,
                      start == kFromPointers ? &start : nullptr);
        // Counted from the start in use, given or just read, so this has to follow the pointer
        // read.
        if (count == kFromPointers)
            count = ctr::newEventCount(writeIndex, start, capacity);
        if (count == 0)
            return 0;
    }
    if (count == kWholeRing)
        count = capacity;
    // The highest record the enumeration touches must be addressable.
    requireAddressable(0, count >= capacity - start ? capacity : start + count);
    const std::int32_t chunk = std::max<std::int32_t>(1, caps_.block / ctr::kEventRecordBytes);
    for (std::int32_t done = 0; done < count;) {
        // The third limit stops a chunk at the ring's end, since ReadEvents does not wrap. With
        // capacity 100, start 95, count 10 and chunk 16 the reads are 5 records from 95, then 5
        // from 0.
        const std::int32_t n = std::min({count - done, chunk, capacity - start});
        // Room for 31 records, which is enough as long as the transfer block is at most 255 bytes.
        TX_CtrEvent events[255 / ctr::kEventRecordBytes];
        // Without a progress callback ReadEvents can only return 0 or throw, so its result is not
        // looked at.
        ReadEvents(start, events, n, nullptr, nullptr);
        // done grows after the callback returns, so each record is reported with the number handed
        // over before it; the last one hears count - 1.
        for (std::int32_t j = 0; j < n; ++j, ++done)
            if (!callback(start + j, &events[j], done, count, user))
                return TX_S_CANCELLED;
        start = (start + n) % capacity;
    }
    return 0;
}

// The controller's flags take part in the decoding, so a record must be decoded by an object set
// up for the controller it came from.
std::int32_t CQController::DecodePassEvent(const std::uint8_t* event, std::uint8_t* time5,
                                           std::int32_t* direction, std::int32_t* keyIndex,
                                           std::int32_t* bank) const {
    requireEvent(event);
    const ctr::PassEvent p = ctr::decodePassEvent(event, flags_);
    putTime(event, time5);
    put(direction, p.direction);
    put(keyIndex, p.keyIndex);
    put(bank, p.bank);
    return 0;
}

std::int32_t CQController::DecodeEcEvent(const std::uint8_t* event, std::uint8_t* time5,
                                         std::int32_t* subEvent, std::int32_t* flags) const {
    return decodeSubEvent(event, time5, subEvent, flags, ctr::decodePowerEvent);
}

// The key is the only result, so unlike the outputs of the other decoders it may not be null.
std::int32_t CQController::DecodeUnkKeyEvent(const std::uint8_t* event, TX_KeyNum* key) const {
    requireEvent(event);
    if (!key)
        throw tx_error(TX_E_INVALIDARG);
    ctr::decodeKeyNum(event + ctr::kUnknownKeyAt, flags_ & CtrFlagReversedKeys, key);
    return 0;
}

std::int32_t CQController::DecodeFireEvent(const std::uint8_t* event, std::uint8_t* time5,
                                           std::int32_t* subEvent, std::int32_t* flags) const {
    return decodeSubEvent(event, time5, subEvent, flags, ctr::decodeFireEvent);
}

std::int32_t CQController::DecodeSecurEvent(const std::uint8_t* event, std::uint8_t* time5,
                                            std::int32_t* subEvent, std::int32_t* flags) const {
    return decodeSubEvent(event, time5, subEvent, flags, ctr::decodeSecurEvent);
}

std::int32_t CQController::DecodeModeEvent(const std::uint8_t* event, std::uint8_t* time5,
                                           std::int32_t* mode, std::int32_t* source) const {
    requireEvent(event);
    const ctr::ModeEvent m = ctr::decodeModeEvent(event);
    putTime(event, time5);
    put(mode, m.mode);
    put(source, m.source);
    return 0;
}

// Not a member: the record alone is enough, with no controller flags involved.
std::int32_t DecodeHotelEvent(const std::uint8_t* event, std::uint8_t* time5, std::int32_t* mode,
                              std::int32_t* subEvent, std::int32_t* flags) {
    requireEvent(event);
    const ctr::HotelEvent h = ctr::decodeHotelEvent(event);
    putTime(event, time5);
    put(mode, h.mode);
    put(subEvent, h.subEvent);
    put(flags, h.flags);
    return 0;
}

} // namespace telvex
