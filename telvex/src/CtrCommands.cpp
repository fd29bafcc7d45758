/*
 * Builds the bytes of controller and converter requests and turns reply bytes back into values,
 * keeping no state between calls. A controller request starts in a builder, gets its marker and
 * address from payload, and sets the reply limits that replyData later applies, after
 * classifyReply has told data, acknowledgement and refusal apart. Converter requests are complete
 * payloads with a minimum reply length, and their decoders check the length themselves. The codecs
 * for clock, keys, event pointers and power settings work on blocks of controller memory. Those
 * that take a bare pointer cannot check its length, so the caller must supply the full block.
 */
#include "CtrCommands.h"

#include "Errors.h"

#include <algorithm>
#include <ctime>

namespace telvex::ctr {

namespace {

using frame::high;
using frame::low;
using frame::word;

// Keeps the low eight bits with no range check: 256 becomes 0 and -1 becomes 255.
std::uint8_t lowByte(std::int32_t v) {
    return static_cast<std::uint8_t>(v);
}

// A mode travels as mode - 1 in one byte: a mode outside 1 to 256 would reach the controller
// wrapped (and mode - 1 of the lowest value does not exist at all).
std::uint8_t modeByte(std::int32_t mode) {
    if (mode < 1 || mode > 256)
        throw tx_error(TX_E_INVALIDARG);
    return static_cast<std::uint8_t>(mode - 1);
}

// The defaults fit a command that only has to be acknowledged: with replySize 0 any reply data is
// cut to nothing, and with minData 0 a bare acknowledgement passes.
Request command(std::uint8_t code, Bytes data = {}, std::size_t replySize = 0,
                std::size_t minData = 0) {
    Request r;
    r.command = code;
    r.data = std::move(data);
    r.replySize = replySize;
    r.minData = minData;
    return r;
}

// Bank, page, length and the address, most significant byte first: the head of both memory
// requests.
// Room is kept for the bytes a write appends.
Bytes memoryHead(std::uint8_t bank, std::uint8_t page, std::uint16_t address, std::uint8_t count,
                 std::size_t room = 0) {
    Bytes head;
    head.reserve(5 + room);
    // The count goes before the address. Bank 0, page 0xA0, address 190 and count 2 give 00 A0 02
    // 00 BE.
    head.assign({bank, page, count, static_cast<std::uint8_t>(address >> 8),
                 static_cast<std::uint8_t>(address)});
    return head;
}

// The decoders index the reply without bounds checks, so this has to run before the first byte is
// read. Longer replies pass.
void needLength(const Bytes& reply, std::size_t length) {
    if (reply.size() < length)
        throw tx_error(TX_E_BAD_ANSWER);
}

// What both controller information replies carry at the same places.
CtrInfoReply infoHead(const Bytes& r) {
    // Reads up to byte 10 unchecked; both callers have already required at least 12 bytes. Byte 10
    // holds two values: 0x42 gives 2 lines and flags 1.
    CtrInfoReply info;
    info.type = r[7];
    info.version = word(r, 8);
    info.lines = r[10] & 0x3F;
    info.flags = r[10] >> 6;
    return info;
}

constexpr std::uint8_t kInfoRequest = 0x20;
constexpr std::uint8_t kAddressRequest = 0x21;
constexpr std::uint8_t kByAddress = 0xFF; // in place of the serial number's high byte
constexpr std::uint8_t kInfoTag = 0xFD;
constexpr std::uint8_t kSetAddressTag = 0xF0;
constexpr std::uint8_t kDiscoveryTag = 0xFC;
constexpr std::size_t kSubDeviceReply = 8;

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// The month indexes the table, so it must be 1 to 12; encodeClock tests the month before it calls
// this.
int daysIn(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

} // namespace

// The address is no part of the request, so one request can go to several controllers. readRegs(3,
// 2) for address 5 becomes 01 05 06 02 03.
Bytes payload(std::uint8_t address, const Request& request) {
    Bytes p;
    p.reserve(3 + request.data.size());
    p.assign({kCtrRequest, address, request.command});
    p.insert(p.end(), request.data.begin(), request.data.end());
    return p;
}

Request version() {
    return command(kCmdVersion, {}, 5, 4);
}

Request readMemory(std::uint8_t code, std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                   std::uint8_t count) {
    // The count is sent, caps the reply and is also its minimum, so a partly filled block raises
    // an error instead of passing as a short read.
    Request r = command(code, memoryHead(bank, page, address, count), count, count);
    r.shortForm = true;
    return r;
}

// The 18 bytes span the clock at 0 to 6, the event pointers at 8 to 11 and the last key at 12 to
// 17.
Request readClockState(std::uint8_t readCommand) {
    return readMemory(readCommand, 0, kPageClock, kClockAt, kClockStateBytes);
}

Request readKeyTop(std::uint8_t readCommand, std::uint8_t bank) {
    return readMemory(readCommand, bank, kPageEeprom, kKeyTopAt, kKeyTopBytes);
}

// The data is copied into the request, so the caller's buffer need only hold count bytes until
// this returns.
Request writeMemory(std::uint8_t code, std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                    const std::uint8_t* data, std::uint8_t count) {
    Request r = command(code, memoryHead(bank, page, address, count, count));
    r.data.insert(r.data.end(), data, data + count);
    r.shortForm = true;
    return r;
}

Request takeAddress() {
    return command(kCmdTakeAddress);
}

Request openLock(std::int32_t lock) {
    Request r = command(kCmdOpenLock, {lowByte(lock), lowByte(lock)});
    r.shortForm = true;
    return r;
}

Request closeLock() {
    return command(kCmdCloseLock);
}

// On the wire the count precedes the register. No minimum is set, so replyData may return fewer
// bytes than asked, or none for an acknowledgement; the caller has to check the size.
Request readRegs(std::uint8_t reg, std::uint8_t count) {
    if (count == 0)
        throw tx_error(TX_E_INVALIDARG);
    return command(kCmdReadRegs, {count, reg}, count);
}

Request readPorts() {
    return command(kCmdReadPorts, {}, 4);
}

Request controlDevices(std::int32_t device, std::int32_t time) {
    // Up to 255 the time fits its byte as it is. From 256 to 2550 it is refused, and above that it
    // is divided by 100, which fits up to 25599.
    if (time < 0 || (time > 255 && time <= 2550) || time / 100 > 255)
        throw tx_error(TX_E_INVALIDARG);
    Bytes data{static_cast<std::uint8_t>((device & 7) | 0x80), 0};
    // Device 2 with time 3000 is sent as 8A 1E; with time 200 it is 82 C8. The division drops the
    // remainder, so 2551 goes as 25.
    if (time > 2550) {
        data[0] |= 0x08;
        data[1] = static_cast<std::uint8_t>(time / 100);
    } else {
        data[1] = static_cast<std::uint8_t>(time);
    }
    return command(kCmdControlDevices, std::move(data));
}

Request setFireMode(bool on) {
    return command(kCmdFireMode, {static_cast<std::uint8_t>(on ? 1 : 0)});
}

Request getFireInfo() {
    return command(kCmdFireInfo, {}, 4);
}

Request setFireConfig(std::int32_t first, std::int32_t second, bool replyWanted) {
    // Without a wanted reply only the returned data is dropped: replyData still raises an error
    // for a refusal or a short reply.
    return command(kCmdFireInfo, {lowByte(first), lowByte(second)}, replyWanted ? 4 : 0);
}

Request setSecurMode(std::int32_t mode) {
    return command(kCmdSecurMode, {modeByte(mode)});
}

Request getSecurInfo() {
    return command(kCmdSecurInfo, {}, 3);
}

Request setSecurConfig(std::int32_t first, std::int32_t second, bool replyWanted) {
    return command(kCmdSecurInfo, {lowByte(first), lowByte(second)}, replyWanted ? 3 : 0);
}

// Setting the mode accepts a bare acknowledgement, whereas getCtrMode, with the same command code,
// insists on the data byte.
Request setCtrMode(std::int32_t mode) {
    return command(kCmdCtrMode, {modeByte(mode)}, 1);
}

Request getCtrMode() {
    return command(kCmdCtrMode, {}, 1, 1);
}

Request getElectroState() {
    return command(kCmdElectroState, {}, 3);
}

Request setElectroPower(bool on) {
    return command(kCmdElectroPower, {static_cast<std::uint8_t>(on ? 1 : 0)});
}

ReplyKind classifyReply(const Bytes& reply) {
    // The minimum of 6 bytes makes the look at the byte after the status valid, and leaves a data
    // reply with at least one data byte.
    if (reply.size() < kReplyMinLength)
        return ReplyKind::Short;
    if (reply[kReplyStatusAt] != kRefused)
        return ReplyKind::Data;
    return reply[kReplyStatusAt + 1] == kRefused ? ReplyKind::Acknowledgement : ReplyKind::Refusal;
}

Bytes replyData(const Bytes& reply, const Request& request) {
    switch (classifyReply(reply)) {
    case ReplyKind::Short:
        throw tx_error(TX_E_BAD_ANSWER);
    case ReplyKind::Refusal:
        throw tx_error(TX_E_CTR_REFUSED);
    case ReplyKind::Acknowledgement:
        // An acknowledgement carries no data: for a request that needs data it is no answer.
        if (request.minData > 0)
            throw tx_error(TX_E_BAD_ANSWER);
        return {};
    case ReplyKind::Data:
        break;
    }
    std::size_t length = reply.size() - kReplyDataAt;
    if (length < request.minData)
        throw tx_error(TX_E_BAD_ANSWER);
    auto begin = reply.begin() + static_cast<std::ptrdiff_t>(kReplyDataAt);
    // Surplus bytes are dropped: a 12-byte reply to version() has 7 data bytes, of which 5 are
    // returned.
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(std::min(length, request.replySize)));
}

// 15 bytes are the least that hold the serial number decodeInfoByAddress reads from byte 13; by
// serial number 12 suffice, as the address is byte 11.
CvtRequest infoByAddress(std::uint8_t address) {
    return {{kInfoRequest, address, kByAddress, kInfoTag, 0x00}, 15};
}

CvtRequest infoBySerial(std::uint16_t serial) {
    return {{kInfoRequest, low(serial), high(serial), kInfoTag, 0x00}, 12};
}

CvtRequest infoLine(std::uint16_t serial, std::int32_t line) {
    if (line < 0 || line > 254)
        throw tx_error(TX_E_INVALIDARG);
    return {
        {kInfoRequest, low(serial), high(serial), kInfoTag, static_cast<std::uint8_t>(line + 1)},
        7};
}

CvtRequest setAddressBySerial(std::uint16_t serial, std::uint8_t address) {
    return {{kAddressRequest, low(serial), high(serial), kSetAddressTag, 0x01, address}, 8};
}

// The parameters hide the helpers low and high, hence the qualified calls.
Bytes rangeRequest(std::uint16_t low, std::uint16_t high) {
    return {kInfoRequest,
            0x00,
            0x00,
            kDiscoveryTag,
            frame::low(low),
            frame::high(low),
            frame::low(high),
            frame::high(high)};
}

CvtRequest subDeviceCount(std::uint16_t serial) {
    return {{kTypeWithSubDevices, low(serial), high(serial), kDiscoveryTag, 0x00, 0x00, 0x00, 0x01},
            kSubDeviceReply};
}

CvtRequest subDeviceSerial(std::uint16_t serial, std::uint8_t n) {
    return {{kTypeWithSubDevices, low(serial), high(serial), kDiscoveryTag, n, 0x01, 0x00, 0x00},
            kSubDeviceReply};
}

std::uint8_t decodeSubDeviceCount(const Bytes& reply) {
    needLength(reply, kSubDeviceReply);
    // Byte 6 decides whether byte 7 counts at all: 0 followed by 5 still means no sub-devices.
    return reply[6] != 0 ? reply[7] : 0;
}

std::uint16_t decodeSubDeviceSerial(const Bytes& reply) {
    needLength(reply, kSubDeviceReply);
    return word(reply, 6);
}

CtrInfoReply decodeInfoByAddress(const Bytes& reply) {
    needLength(reply, 15);
    CtrInfoReply info = infoHead(reply);
    info.serial = word(reply, 13);
    return info;
}

CtrInfoReply decodeInfoBySerial(const Bytes& reply) {
    needLength(reply, 12);
    CtrInfoReply info = infoHead(reply);
    info.address = reply[11];
    return info;
}

Bytes decodeInfoLine(const Bytes& reply) {
    needLength(reply, 7);
    // A reply of exactly 7 bytes is valid and gives an empty text.
    return Bytes(reply.begin() + 7, reply.end());
}

VersionReply decodeVersion(const VersionBytes& v) {
    VersionReply r;
    // The high nibble counts the units: 0x40 gives 4 * 8192 = 32768 bytes.
    r.memorySize = (v[0] >> 4) * kMemoryUnit;
    // This bit has two uses: it sets CtrFlag40 below and picks the nibble of byte 1 that tells the
    // key order. 0x01 means reversed only with the bit set, 0x10 only with it clear.
    bool b2bit8 = v[2] & 0x08;
    if ((b2bit8 && (v[1] & 0x0F) == 1) || (!b2bit8 && (v[1] >> 4) == 1))
        r.flags |= CtrFlagReversedKeys;
    if (v[2] & 0x01)
        r.flags |= CtrFlagInterleaved;
    if (v[2] & 0x02)
        r.flags |= CtrFlagShortKeys;
    if (v[2] & 0x04)
        r.flags |= CtrFlag20;
    if (v[2] & 0x08)
        r.flags |= CtrFlag40;
    return r;
}

// Adds 6 for every full ten: 37 + 3 * 6 = 55, which is 0x37. Only 0 to 99 give two decimal digits.
std::uint8_t toBcd(unsigned v) {
    return static_cast<std::uint8_t>((v & 0xFF) + ((v & 0xFF) / 10) * 6);
}

// Digits are not checked: 0x1F decodes to 25 rather than failing.
unsigned fromBcd(std::uint8_t b) {
    return (b >> 4) * 10u + (b & 0x0F);
}

// Takes each byte lowest bit first. The single byte 0x01 gives 0x5E, and an empty input gives 0.
std::uint8_t Crc8(const std::uint8_t* data, std::size_t length) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t b = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            bool mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

int ClockYear(std::uint8_t bcdYear, int currentYear) {
    int y = static_cast<int>(fromBcd(bcdYear));
    int year = (currentYear / 100) * 100 + y;
    // Digits more than 50 above the current ones belong to the century before: in 2024, 74 means
    // 2074 but 75 means 1975.
    if (y > currentYear % 100 + 50)
        year -= 100;
    return year;
}

TX_CtrClock decodeClock(const std::uint8_t* b, int currentYear) {
    TX_CtrClock c{};
    // The top bit of the seconds byte is the stop flag and must be masked off before decoding:
    // 0xB0 is a stopped clock at 30 seconds. Byte 3, the weekday, is skipped.
    c.stopped = (b[0] & 0x80) ? 1 : 0;
    c.second = static_cast<std::uint16_t>(fromBcd(b[0] & 0x7F));
    c.minute = static_cast<std::uint16_t>(fromBcd(b[1]));
    c.hour = static_cast<std::uint16_t>(fromBcd(b[2]));
    c.day = static_cast<std::uint16_t>(fromBcd(b[4]));
    c.month = static_cast<std::uint16_t>(fromBcd(b[5]));
    c.year = static_cast<std::uint16_t>(ClockYear(b[6], currentYear));
    return c;
}

int currentLocalYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local.tm_year + 1900;
}

std::uint64_t clockDrift(const TX_CtrClock& c, std::int64_t now) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    // Lets mktime find out whether daylight saving time applies; a fixed 0 would put summer times
    // off by the shift.
    t.tm_isdst = -1;
    const std::int64_t shown = static_cast<std::int64_t>(std::mktime(&t));
    // Subtracting the smaller from the larger keeps the difference from going negative before the
    // unsigned cast.
    return static_cast<std::uint64_t>(shown >= now ? shown - now : now - shown);
}

std::array<std::uint8_t, kClockBytes> encodeClock(const TX_CtrClock& c) {
    // The whole date and time are checked: a month of 13 or a minute of 75 would otherwise be
    // written to the clock as nonsense BCD.
    if (c.year < 1900 || c.year > 2099 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > daysIn(c.month, c.year) || c.hour > 23 || c.minute > 59 || c.second > 59)
        throw tx_error(TX_E_INVALIDARG);
    // Built only to have mktime fill in the weekday, so the time of day stays at midnight.
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_isdst = -1;
    if (std::mktime(&t) == static_cast<std::time_t>(-1))
        throw tx_error(TX_E_INVALIDARG);
    // tm_wday counts Sunday as 0, while the register takes 7 for it; Monday to Saturday stay 1 to
    // 6.
    int weekday = t.tm_wday == 0 ? 7 : t.tm_wday;
    // Seconds reach 0x59 at most, which leaves the top bit free for the stop flag. The century is
    // not stored; ClockYear has to infer it on reading.
    return {static_cast<std::uint8_t>(toBcd(c.second) | (c.stopped ? 0x80 : 0)),
            toBcd(c.minute),
            toBcd(c.hour),
            static_cast<std::uint8_t>(weekday),
            toBcd(c.day),
            toBcd(c.month),
            toBcd(static_cast<unsigned>(c.year % 100))};
}

// Reversed, byte 5 of the source comes first. The source must not overlap the key's own bytes,
// since they are written while it is still being read.
void decodeKeyNum(const std::uint8_t* b, bool reversed, TX_KeyNum* key) {
    key->length = kLastKeyBytes;
    for (int i = 0; i < kLastKeyBytes; ++i)
        key->bytes[i] = reversed ? b[kLastKeyBytes - 1 - i] : b[i];
}

std::optional<std::int32_t> eventIndex(const std::uint8_t* p, std::int32_t capacity) {
    std::uint32_t pointer = (std::uint32_t(p[0]) << 8) | p[1];
    // With a capacity of 0 no pointer is valid and nothing divides by it.
    if (pointer % kEventRecordBytes != 0 ||
        pointer >= kEventRecordBytes * static_cast<std::uint32_t>(capacity))
        return std::nullopt;
    // The bytes 01 08 are 264 and give index 33, which needs a capacity of at least 34.
    return static_cast<std::int32_t>(pointer / kEventRecordBytes);
}

std::int32_t newEventCount(std::int32_t writeIndex, std::int32_t readIndex, std::int32_t capacity) {
    // With capacity 100, read index 95 and write index 5 the count is 100 - 95 + 5 = 10. Equal
    // indexes count as no new events, so a full lap of the ring does not show.
    return writeIndex >= readIndex ? writeIndex - readIndex : capacity - readIndex + writeIndex;
}

std::int32_t keyRecordBytes(std::int32_t flags) {
    return (flags & CtrFlagShortKeys) ? 4 : 8;
}

std::int32_t keyTopIndex(const std::uint8_t* stored, std::int32_t capacity, std::int32_t flags) {
    const std::int32_t value = (std::int32_t(stored[0]) << 8) | stored[1];
    // Zero stands for no stored top, so the whole bank is then taken as used.
    if (value == 0)
        return capacity;
    // With 8-byte records a stored 272 gives (272 - 192) / 8 = 10. An address below 192 comes out
    // negative or 0 and ends as 0; the result is not capped at the capacity.
    const std::int32_t index =
        (value - static_cast<std::int32_t>(kKeyRecordsAt)) / keyRecordBytes(flags);
    return index < 1 ? 0 : index;
}

CtrMode decodeCtrMode(std::uint8_t b) {
    // The low two bits hold the mode less one, the other six the flags: 0x05 is mode 2 with flags
    // 1.
    return {(b & 3) + 1, b >> 2};
}

std::array<std::uint8_t, kPowerConfigBytes>
encodePowerConfig(const TX_CtrTimeZone& zone, std::int32_t powerA, std::int32_t powerB) {
    std::array<std::uint8_t, kPowerConfigBytes> b = {zone.days,
                                                     toBcd(zone.beginHour),
                                                     toBcd(zone.beginMinute),
                                                     toBcd(zone.endHour),
                                                     toBcd(zone.endMinute),
                                                     lowByte(powerA),
                                                     lowByte(powerB),
                                                     0};
    // The CRC covers the seven bytes before it, so it is computed last, after both settings are in
    // place.
    b[7] = Crc8(b.data(), 7);
    return b;
}

void decodePowerConfig(const std::uint8_t* b, TX_CtrElectroConfig* config) {
    config->zone6.days = b[0];
    config->zone6.beginHour = static_cast<std::uint8_t>(fromBcd(b[1]));
    config->zone6.beginMinute = static_cast<std::uint8_t>(fromBcd(b[2]));
    config->zone6.endHour = static_cast<std::uint8_t>(fromBcd(b[3]));
    config->zone6.endMinute = static_cast<std::uint8_t>(fromBcd(b[4]));
    // The CRC also spans the zone bytes, so one damaged time byte zeroes both settings, even
    // though the times above have already been handed over.
    bool intact = Crc8(b, 7) == b[7];
    config->powerA = intact ? b[5] : 0;
    config->powerB = intact ? b[6] : 0;
}

} // namespace telvex::ctr
