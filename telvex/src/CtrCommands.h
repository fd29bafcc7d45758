// The controllers' commands as bytes: command codes, the memory map, the builders of every
// request and the decoders of the replies. No I/O: the converter carries what is built here, so
// each command has its row in a table test.
#pragma once

#include "FrameCodec.h"
#include "telvex.h"

#include <array>
#include <cstdint>
#include <optional>

namespace telvex::ctr {

using frame::Bytes;

// Controller command codes (byte 2 of a controller request).
constexpr std::uint8_t kCmdReadMem = 2; // memory read of every model but 1 and 7
constexpr std::uint8_t kCmdWriteMem = 3;
constexpr std::uint8_t kCmdReadMemLintor = 4; // memory read of models 1 and 7
constexpr std::uint8_t kCmdWriteMemLintor = 5;
constexpr std::uint8_t kCmdReadRegs = 6;
constexpr std::uint8_t kCmdOpenLock = 7;
constexpr std::uint8_t kCmdCloseLock = 8;
constexpr std::uint8_t kCmdVersion = 9;
constexpr std::uint8_t kCmdReadPorts = 10;
constexpr std::uint8_t kCmdTakeAddress = 11; // sent after the address bytes in memory changed
constexpr std::uint8_t kCmdControlDevices = 14;
constexpr std::uint8_t kCmdElectroPower = 16;
constexpr std::uint8_t kCmdElectroState = 17;
constexpr std::uint8_t kCmdFireMode = 18;
constexpr std::uint8_t kCmdFireInfo = 19; // with two data bytes it sets the fire configuration
constexpr std::uint8_t kCmdSecurMode = 20;
constexpr std::uint8_t kCmdSecurInfo = 21; // with two data bytes it sets the security configuration
constexpr std::uint8_t kCmdCtrMode = 22;   // with one data byte it sets the mode

// Memory: two pages, addressed by bank, page and a 16-bit address.
constexpr std::uint8_t kPageEeprom = 0xA0; // banks 0 and 1 (tables), 2 (event records)
constexpr std::uint8_t kPageClock = 0xD0;  // bank 0: clock registers and battery-backed bytes
constexpr std::uint8_t kBankEvents = 2;
constexpr std::uint32_t kMemoryUnit = 8192;    // the version reply counts memory in these
constexpr std::uint32_t kKeyRecordsAt = 192;   // EEPROM: key records from here to the end
constexpr std::uint32_t kEventRecordBytes = 8; // EEPROM bank 2: event i at 8 * i
constexpr std::uint16_t kAddressAt = 32;       // both pages (EEPROM banks 0 and 1): address
constexpr std::uint16_t kKeyTopAt = 190; // EEPROM banks 0 and 1: where the used key records end
constexpr std::uint8_t kKeyTopBytes = 2;
constexpr std::uint8_t kErased = 0x55;    // every byte of a free key record
constexpr std::uint16_t kLockTimesAt = 0; // EEPROM banks 0 and 1: open, let and maximum time
constexpr std::uint8_t kLockTimesBytes = 3;
constexpr std::uint16_t kZonesAt = 120; // EEPROM banks 0 and 1: zone n at 120 + 8n
constexpr std::uint8_t kZoneBytes = 8;
constexpr std::int32_t kFirstZone = -9; // bank 0 only; the other bank starts at zone 0
constexpr std::int32_t kLastZone = 6;
constexpr std::uint16_t kPowerConfigAt = 168;   // EEPROM bank 0, model 2 with power
constexpr std::uint8_t kPowerConfigBytes = 8;   // zone 6, settings A and B, CRC-8
constexpr std::uint16_t kPowerSettingsAt = 173; // settings A and B and the CRC only
constexpr std::uint8_t kPowerSettingsBytes = 3;
constexpr std::uint16_t kClockAt = 0; // clock memory from here on
constexpr std::uint8_t kClockBytes = 7;
constexpr std::uint16_t kEventPointersAt = 8; // write pointer, read pointer: 8 * index, MSB first
constexpr std::uint8_t kEventPointersBytes = 4;
constexpr std::uint16_t kReadPointerAt = 10;
constexpr std::uint8_t kEventPointerBytes = 2;
constexpr std::uint16_t kLastKeyAt = 12;
constexpr std::uint8_t kLastKeyBytes = 6;
constexpr std::uint8_t kClockStateBytes = 18; // clock, event pointers and last key in one read
constexpr std::uint16_t kEmergencyUnlockAt = 21;
constexpr std::uint8_t kEmergencyUnlockOn = 's';

// Bytes of one memory transfer, by model (CtrModels.h chooses).
constexpr std::int32_t kBlockShort = 48;
constexpr std::int32_t kBlockLong = 92;
constexpr std::int32_t kBlockDorvel = 96;         // on a plain converter
constexpr std::int32_t kBlockDorvelAdvanced = 88; // through a type-2 converter in advanced mode

// Controller request payload: marker, address, command, data. Reply: byte 4 the status, the
// data from byte 5; status 'U' refuses, 'U' 'U' acknowledges without data.
constexpr std::uint8_t kCtrRequest = 0x01;
constexpr std::size_t kReplyStatusAt = 4;
constexpr std::size_t kReplyDataAt = 5;
constexpr std::size_t kReplyMinLength = 6;
constexpr std::uint8_t kRefused = 'U';

// A controller command: what is sent and what its reply must carry.
struct Request {
    std::uint8_t command = 0;
    Bytes data;
    std::size_t replySize = 0; // reply data bytes taken at most; 0 asks for none
    std::size_t minData = 0;   // a reply with fewer data bytes is a bad answer
    bool shortForm = false;    // how advanced-mode converters place the data
};

// The plain payload of a command to the controller at an address.
Bytes payload(std::uint8_t address, const Request& request);

Request version(); // 5 bytes at most, at least 4
Request readMemory(std::uint8_t command, std::uint8_t bank, std::uint8_t page,
                   std::uint16_t address, std::uint8_t count);
Request writeMemory(std::uint8_t command, std::uint8_t bank, std::uint8_t page,
                    std::uint16_t address, const std::uint8_t* data, std::uint8_t count);
// Clock, event pointers and last key in one read (the notification poll's check).
Request readClockState(std::uint8_t readCommand);
// The stored key top of a bank.
Request readKeyTop(std::uint8_t readCommand, std::uint8_t bank);
Request takeAddress();
Request openLock(std::int32_t lock);
Request closeLock();
Request readRegs(std::uint8_t reg, std::uint8_t count); // count 0: TX_E_INVALIDARG
Request readPorts();
// Device number's low 3 bits with 0x80; above 2550 the time goes in tenths of a second (0x08).
// A time that fits neither byte raises TX_E_INVALIDARG instead of reaching the device wrapped.
Request controlDevices(std::int32_t device, std::int32_t time);
Request setFireMode(bool on);
Request getFireInfo();
Request setFireConfig(std::int32_t first, std::int32_t second, bool replyWanted);
// Modes 1 to 256 (sent as mode - 1); others raise TX_E_INVALIDARG.
Request setSecurMode(std::int32_t mode);
Request getSecurInfo();
Request setSecurConfig(std::int32_t first, std::int32_t second, bool replyWanted);
Request setCtrMode(std::int32_t mode); // the mode as setSecurMode takes it
Request getCtrMode(); // its one data byte is due: an acknowledgement is a bad answer
Request getElectroState();
Request setElectroPower(bool on);

enum class ReplyKind { Short, Acknowledgement, Refusal, Data };
ReplyKind classifyReply(const Bytes& reply);
// The data of a controller's reply to the request, cut to its reply size: empty for an
// acknowledgement. Raises TX_E_CTR_REFUSED for a refusal and TX_E_BAD_ANSWER for a short reply
// or fewer data bytes than the request needs (an acknowledgement included).
Bytes replyData(const Bytes& reply, const Request& request);

// Converter-level requests, answered by the converter for a controller on its line.
struct CvtRequest {
    Bytes payload;
    std::size_t minReply; // a shorter reply is a bad answer
};
CvtRequest infoByAddress(std::uint8_t address);
CvtRequest infoBySerial(std::uint16_t serial);
// Line index from 0; it travels as index + 1 in one byte, so 0 to 254 (else TX_E_INVALIDARG).
CvtRequest infoLine(std::uint16_t serial, std::int32_t line);
CvtRequest setAddressBySerial(std::uint16_t serial, std::uint8_t address);

// Discovery. A range request is answered by every controller whose serial number lies in
// [low, high] (several at once garble each other: any bytes are an answer).
Bytes rangeRequest(std::uint16_t low, std::uint16_t high);
// A controller of type 0x27 may carry sub-devices: their count, then the serial number of
// sub-device n (from 1), asked with the serial number of the controller that carries them.
constexpr std::uint8_t kTypeWithSubDevices = 0x27;
CvtRequest subDeviceCount(std::uint16_t serial);
CvtRequest subDeviceSerial(std::uint16_t serial, std::uint8_t n);
// The count (0 when the reply says there are none) and a sub-device's serial number; a reply
// shorter than the request's minimum raises TX_E_BAD_ANSWER.
std::uint8_t decodeSubDeviceCount(const Bytes& reply);
std::uint16_t decodeSubDeviceSerial(const Bytes& reply);

struct CtrInfoReply {
    std::uint8_t type = 0;
    std::uint16_t version = 0; // major in the low byte
    std::int32_t lines = 0;
    std::int32_t flags = 0;
    std::uint16_t serial = 0; // by address only
    std::uint8_t address = 0; // by serial number only
};
// Decoders raise TX_E_BAD_ANSWER for a reply shorter than its request's minimum.
CtrInfoReply decodeInfoByAddress(const Bytes& reply);
CtrInfoReply decodeInfoBySerial(const Bytes& reply);
Bytes decodeInfoLine(const Bytes& reply); // the line's 8-bit text

// The version reply (command 9): memory size and the flags it states itself.
using VersionBytes = std::array<std::uint8_t, 5>;
struct VersionReply {
    std::uint32_t memorySize = 0;
    std::int32_t flags = 0; // CtrFlagReversedKeys, Interleaved, ShortKeys, 20, 40
};
VersionReply decodeVersion(const VersionBytes& v);

std::uint8_t toBcd(unsigned value);
unsigned fromBcd(std::uint8_t bcd);
// Dallas/Maxim CRC-8 (reflected polynomial 0x8C, initial 0).
std::uint8_t Crc8(const std::uint8_t* data, std::size_t length);

// Year of the clock's two BCD digits in the century window around the current year.
int ClockYear(std::uint8_t bcdYear, int currentYear);
TX_CtrClock decodeClock(const std::uint8_t* bytes7, int currentYear);
// The current year of the local calendar, which completes the clock's two year digits.
int currentLocalYear();
// Whole seconds between what a clock shows, taken as local time, and a moment (seconds since
// the epoch), as an absolute value.
std::uint64_t clockDrift(const TX_CtrClock& clock, std::int64_t now);
// The clock registers of a date and time (weekday from the local calendar); a date or time the
// clock cannot hold raises TX_E_INVALIDARG.
std::array<std::uint8_t, kClockBytes> encodeClock(const TX_CtrClock& clock);

// Length and number bytes of a key number; the rest of the record is left as it is.
void decodeKeyNum(const std::uint8_t* bytes6, bool reversed, TX_KeyNum* key);
// An event pointer as an index; nothing when it is no multiple of 8 within the capacity.
std::optional<std::int32_t> eventIndex(const std::uint8_t* pointer2, std::int32_t capacity);
// Events written since the write index was `readIndex`, across the end of the ring.
std::int32_t newEventCount(std::int32_t writeIndex, std::int32_t readIndex, std::int32_t capacity);

// Bytes of one key record: 4 with CtrFlagShortKeys, else 8.
std::int32_t keyRecordBytes(std::int32_t flags);
// The key top index of a bank from its stored address (most significant byte first): the key
// capacity when none is stored, else the records below it (0 when there are none).
std::int32_t keyTopIndex(const std::uint8_t* stored2, std::int32_t capacity, std::int32_t flags);

struct CtrMode {
    std::int32_t mode = 0;
    std::int32_t flags = 0;
};
CtrMode decodeCtrMode(std::uint8_t b);

// The power configuration block: time zone 6, settings A and B (low bytes), CRC-8.
std::array<std::uint8_t, kPowerConfigBytes>
encodePowerConfig(const TX_CtrTimeZone& zone, std::int32_t powerA, std::int32_t powerB);
// Into a configuration record: the zone's times always, settings A and B only when the CRC
// matches (else 0); the zone's mode is left as it is.
void decodePowerConfig(const std::uint8_t* bytes8, TX_CtrElectroConfig* config);

} // namespace telvex::ctr
