// The controller library end to end: a converter opened on a port whose far end answers each
// write with the next reply the fuzzer gives, then the controller exports in the order and with
// the arguments the fuzzer chooses, on virtual time. Whatever the line answers and whatever the
// caller passes, every call ends with a result, the library writes only into what it was given,
// and finalization releases everything.
//
// Input: two bytes (little endian) give the length of the calls, which follow; the rest are the
// line's replies (each a length byte and that many bytes, as ScriptedPort reads them).
#include "FuzzClock.h"
#include "FuzzSupport.h"
#include "ScriptedPort.h"
#include "telvex.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The calls' bytes; a value read past their end is 0.
class Calls {
public:
    Calls(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() {
        const std::uint8_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    // A 32-bit argument, often one at an edge.
    std::int32_t value() {
        switch (byte() % 8) {
        case 0:
            return INT32_MIN;
        case 1:
            return INT32_MAX;
        case 2:
            return -1;
        case 3:
            return 0;
        case 4:
            return 0xFFFF;
        case 5:
            return 0x10000;
        case 6:
            return static_cast<std::int8_t>(byte());
        default: {
            std::uint32_t v = word();
            return static_cast<std::int32_t>(v | std::uint32_t{word()} << 16);
        }
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What the library may call back: the progress of a transfer and the records of an enumeration.
struct Callbacks {
    int calls = 0;
    int stopAfter = 0;
    static TX_BOOL progress(std::int32_t, std::int32_t, void* user) {
        auto* c = static_cast<Callbacks*>(user);
        return ++c->calls < c->stopAfter;
    }
    static TX_BOOL record(std::int32_t, const void* record, std::int32_t, std::int32_t,
                          void* user) {
        FUZZ_CHECK(record != nullptr);
        return progress(0, 0, user);
    }
    static TX_BOOL zone(std::int32_t, const TX_CtrTimeZone* zone, void* user) {
        FUZZ_CHECK(zone != nullptr);
        return progress(0, 0, user);
    }
};

constexpr std::int32_t kRecords = 64; // records of each kind the caller's buffers hold
constexpr std::int32_t kBytes = 1024; // bytes of the caller's memory buffer
constexpr std::size_t kMaxCalls = 48; // calls per input: each may cost many exchanges
constexpr std::int32_t kSlots = 4;    // controller handles kept at once

// A count of items for a buffer that holds `capacity` of them: any value up to it. The memory
// transfers move the caller's bytes one block at a time, so theirs may be any value at all: one
// beyond the buffer gets a callback that stops the transfer after its first block.
std::int32_t countFor(Calls& in, std::int32_t capacity, Callbacks& cb, bool blockwise = false) {
    std::int32_t count = in.value();
    if (!blockwise)
        count = std::min(count, capacity);
    cb.stopAfter = count <= capacity ? 1 + in.byte() % 8 : 0;
    return count;
}

struct Session {
    TX_HANDLE cvt = nullptr;
    std::array<TX_HANDLE, kSlots> controllers{}; // closed ones stay as they were: stale handles
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kBytes);
    std::array<TX_CtrKey, kRecords> keys{};
    std::array<TX_CtrTimeZone, kRecords> zones{};
    std::array<TX_CtrEvent, kRecords> events{};

    // A controller handle, the converter's, or none.
    TX_HANDLE handle(Calls& in) {
        const std::uint8_t b = in.byte() % (kSlots + 2);
        return b < kSlots ? controllers[b] : b == kSlots ? cvt : nullptr;
    }

    void call(Calls& in) {
        Callbacks cb;
        std::int32_t n = -1, a = 0, b = 0, c = 0, d = 0;
        switch (in.byte() % 32) {
        case 0: {
            TX_HANDLE h = nullptr;
            TX_CtrInfo info{};
            std::array<char16_t, 96> text{};
            info.text = in.byte() & 1 ? text.data() : nullptr;
            info.textSize = static_cast<std::int32_t>(in.byte() % (text.size() + 1));
            const std::uint8_t address = in.byte();
            const std::uint16_t serial = in.word();
            const std::int32_t r = TX_Ctr_Open(&h, cvt, address, serial, &info);
            FUZZ_CHECK((r == 0) == (h != nullptr));
            if (r == 0 && info.text && info.textSize > 0)
                FUZZ_CHECK(std::find(text.begin(), text.begin() + info.textSize, 0) !=
                           text.begin() + info.textSize);
            controllers[in.byte() % kSlots] = h;
            break;
        }
        case 1:
            TX_CloseHandle(handle(in));
            break;
        case 2: {
            TX_CtrInfo info{};
            std::array<char16_t, 96> text{};
            info.text = text.data();
            info.textSize = static_cast<std::int32_t>(in.byte() % (text.size() + 1));
            if (TX_Ctr_GetInformation(handle(in), &info) == 0 && info.textSize > 0)
                FUZZ_CHECK(std::find(text.begin(), text.begin() + info.textSize, 0) !=
                           text.begin() + info.textSize);
            break;
        }
        case 3: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = in.value();
            c = countFor(in, kBytes, cb, true);
            const std::int32_t r =
                TX_Ctr_ReadData(h, a, b, c, memory.data(), &n, Callbacks::progress, &cb);
            if (r == 0)
                FUZZ_CHECK(n == c);
            break;
        }
        case 4: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = in.value();
            c = countFor(in, kBytes, cb, true);
            TX_Ctr_WriteData(h, a, b, memory.data(), c, &n, Callbacks::progress, &cb);
            break;
        }
        case 5: {
            TX_HANDLE h = handle(in);
            TX_Ctr_SetCtrMode(h, in.value());
            break;
        }
        case 6: {
            TX_HANDLE h = handle(in);
            TX_Ctr_SetSecurMode(h, in.value());
            break;
        }
        case 7:
            if (TX_Ctr_GetCtrModeInfo(handle(in), &a, &b) == 0)
                FUZZ_CHECK(a >= 1 && a <= 4);
            break;
        case 8: {
            TX_CtrClock clock{};
            TX_Ctr_GetClock(handle(in), &clock);
            break;
        }
        case 9: {
            TX_HANDLE h = handle(in);
            TX_CtrClock clock{};
            clock.stopped = in.byte() & 1;
            clock.year = in.word();
            clock.month = in.byte();
            clock.day = in.byte();
            clock.hour = in.byte();
            clock.minute = in.byte();
            clock.second = in.byte();
            TX_Ctr_SetClock(h, &clock);
            break;
        }
        case 10: {
            TX_HANDLE h = handle(in);
            TX_CtrClock clock{};
            TX_KeyNum key{};
            TX_Ctr_ReadRTCState(h, &clock, &a, &b, &key);
            TX_Ctr_ReadLastKeyNum(h, &key);
            break;
        }
        case 11: {
            TX_HANDLE h = handle(in);
            const std::uint32_t mask = in.byte();
            a = in.value();
            b = in.value();
            TX_Ctr_WriteEventIdxs(h, mask, a, b);
            TX_Ctr_ReadEventIdxs(h, &c, &d);
            break;
        }
        case 12: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = countFor(in, kRecords, cb);
            TX_Ctr_ReadEvents(h, a, events.data(), b, Callbacks::progress, &cb);
            break;
        }
        case 13: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = in.value();
            cb.stopAfter = 1 + in.byte() % 16;
            TX_Ctr_EnumEvents(h, a, b, Callbacks::record, &cb);
            break;
        }
        case 14: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = countFor(in, kRecords, cb);
            TX_Ctr_ReadKeys(h, a, keys.data(), b, Callbacks::progress, &cb, in.value());
            break;
        }
        case 15: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = countFor(in, kRecords, cb);
            for (auto& k : keys) {
                k.erased = in.byte() & 1;
                k.number.length = in.byte();
                k.number.bytes[0] = in.byte();
                k.keyType = in.value();
                k.access = in.value();
            }
            c = in.value();
            TX_Ctr_WriteKeys(h, a, keys.data(), b, Callbacks::progress, &cb, c, in.byte() & 1);
            break;
        }
        case 16: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = countFor(in, INT32_MAX, cb); // no buffer to overrun
            c = in.value();
            TX_Ctr_ClearKeys(h, a, b, Callbacks::progress, &cb, c, in.byte() & 1);
            break;
        }
        case 17: {
            TX_HANDLE h = handle(in);
            cb.stopAfter = 1 + in.byte() % 16;
            a = in.value();
            TX_Ctr_EnumKeys(h, a, Callbacks::record, &cb, in.value());
            TX_Ctr_GetKeyTopIndex(h, &b, in.value());
            break;
        }
        case 18: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = countFor(in, kRecords, cb);
            TX_Ctr_ReadTimeZones(h, a, zones.data(), b, Callbacks::progress, &cb, in.value());
            break;
        }
        case 19: {
            TX_HANDLE h = handle(in);
            a = in.value();
            b = countFor(in, kRecords, cb);
            for (auto& z : zones) {
                z.days = in.byte();
                z.beginHour = in.byte();
                z.endMinute = in.byte();
                z.mode = in.value();
            }
            TX_Ctr_WriteTimeZones(h, a, zones.data(), b, Callbacks::progress, &cb, in.value());
            break;
        }
        case 20: {
            TX_HANDLE h = handle(in);
            cb.stopAfter = 1 + in.byte() % 16;
            a = in.value();
            TX_Ctr_EnumTimeZones(h, a, Callbacks::zone, &cb, in.value());
            break;
        }
        case 21: {
            TX_HANDLE h = handle(in);
            const std::int32_t bank = in.value();
            TX_Ctr_ReadLockTimes(h, &a, &b, &c, bank);
            const std::uint32_t mask = in.byte();
            a = in.value();
            b = in.value();
            TX_Ctr_WriteLockTimes(h, mask, a, b, in.value(), bank);
            break;
        }
        case 22: {
            TX_HANDLE h = handle(in);
            TX_Ctr_OpenLock(h, in.value());
            TX_Ctr_CloseLock(h);
            break;
        }
        case 23: {
            TX_HANDLE h = handle(in);
            std::array<std::uint8_t, 256> regs{};
            const std::uint8_t reg = in.byte();
            TX_Ctr_ReadRegs(h, reg, in.byte(), regs.data());
            TX_Ctr_ReadPorts(h, regs.data());
            break;
        }
        case 24: {
            TX_HANDLE h = handle(in);
            a = in.value();
            TX_Ctr_ControlDevices(h, a, 0, in.value());
            break;
        }
        case 25: {
            TX_HANDLE h = handle(in);
            TX_CtrElectroConfig config{};
            TX_CtrElectroState state{};
            TX_Ctr_ReadElectroConfig(h, &config);
            config.powerA = in.value();
            config.zone6.days = in.byte();
            TX_Ctr_WriteElectroConfig(h, &config, in.byte() & 1);
            TX_Ctr_GetElectroState(h, &state);
            TX_Ctr_SetElectroPower(h, in.byte() & 1);
            break;
        }
        case 26: {
            TX_HANDLE h = handle(in);
            TX_Ctr_SetFireMode(h, in.byte() & 1);
            TX_Ctr_GetFireInfo(h, &a, &b, &c, &d);
            a = in.value();
            b = in.value();
            TX_Ctr_SetFireConfig(h, a, b, &c, in.byte() & 1 ? &d : nullptr);
            break;
        }
        case 27: {
            TX_HANDLE h = handle(in);
            TX_Ctr_GetSecurInfo(h, &a, &b, &c);
            a = in.value();
            b = in.value();
            TX_Ctr_SetSecurConfig(h, a, b, in.byte() & 1 ? &c : nullptr);
            break;
        }
        case 28: {
            TX_HANDLE h = handle(in);
            TX_BOOL on = 0;
            TX_Ctr_EnableEmergencyUnlocking(h, in.byte() & 1);
            TX_Ctr_IsEmergencyUnlockingEnabled(h, &on);
            break;
        }
        case 29: {
            TX_HANDLE h = handle(in);
            const std::uint8_t address = in.byte();
            if (in.byte() & 1)
                TX_Ctr_SetNewAddr(h, address);
            else
                TX_Ctr_AssignAddr(h, address);
            break;
        }
        case 30: {
            TX_HANDLE h = handle(in);
            std::uint8_t event[8], time5[5];
            TX_KeyNum key{};
            for (auto& e : event)
                e = in.byte();
            TX_Ctr_DecodePassEvent(h, event, time5, &a, &b, &c);
            TX_Ctr_DecodeEcEvent(h, event, time5, &a, &b);
            TX_Ctr_DecodeUnkKeyEvent(h, event, &key);
            TX_Ctr_DecodeFireEvent(h, event, time5, &a, &b);
            TX_Ctr_DecodeSecurEvent(h, event, time5, &a, &b);
            TX_Ctr_DecodeModeEvent(h, event, time5, &a, &b);
            TX_DecodeHotelEvent(event, time5, &a, &b, &c);
            break;
        }
        default: {
            std::uint8_t version[5];
            TX_Cvt_GetCtrVersion(cvt, in.byte(), version, nullptr);
            break;
        }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::size_t callBytes = std::min<std::size_t>(data[0] | data[1] << 8, size - 3);
    Calls in(data + 3, callBytes);
    const std::uint8_t* replies = data + 3 + callBytes;
    const std::size_t replyBytes = size - 3 - callBytes;

    telvex_fuzz::VirtualTimeScope time;
    if (TX_Initialize(0) != 0)
        return 0;
    // Byte 2: the converter type asked for (plain or one that is probed) and the tries.
    auto* port = telvex_fuzz::ScriptedPort::create(replies, replyBytes);
    TX_CvtWaitSettings wait{100, 1u + (data[2] >> 1) % 3, nullptr, 0, 0};
    TX_CvtOpenParams params{};
    params.portType = port->PortType();
    params.portHandle = port;
    params.cvtType = data[2] & 1 ? 2 : 1;
    params.waitSettings = &wait;
    Session s;
    if (TX_Cvt_Open(&s.cvt, &params, nullptr) != 0) {
        FUZZ_CHECK(s.cvt == nullptr);
        port->Release(); // a failed open leaves the port with its caller
        TX_Finalyze();
        return 0;
    }
    for (std::size_t i = 0; i < kMaxCalls && in.more(); ++i)
        s.call(in);
    TX_Finalyze(); // every handle still open, the converter and its port with them
    return 0;
}
