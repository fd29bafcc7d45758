/*
 * Opens a controller behind a converter and carries out its commands. Open identifies the device,
 * picks the class for its model, works out its capabilities and registers it with the converter.
 * After that a method checks its arguments and, where a feature depends on the model, its gate; it
 * then builds a request that Execute sends to the current address through the converter, memory
 * access going by way of ReadMem and WriteMem. Methods whose steps must not be interleaved with
 * other requests hold the converter's lock over them. Failures found here are raised as tx_error,
 * not returned.
 */
#include "Controller.h"

#include "TextReply.h"
#include "TxLib.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace telvex {

namespace {

// A reply byte; one that a shorter reply does not carry counts as 0.
std::uint8_t byteAt(const frame::Bytes& data, std::size_t i) {
    return i < data.size() ? data[i] : 0;
}

// Reply bytes into the optional 32-bit outputs, in order.
void putBytes(const frame::Bytes& data, std::initializer_list<std::int32_t*> outs) {
    std::size_t i = 0;
    for (std::int32_t* o : outs) {
        if (o)
            *o = byteAt(data, i);
        // A null output still uses up its byte: for a reply 07 09 and outputs {null, x}, x gets 9.
        ++i;
    }
}

// A block transfer: `step(done, n)` moves the next n bytes; the progress callback hears of each
// block and may stop the transfer (TX_S_CANCELLED), with `done` telling how far it came.
template <class Step>
std::int32_t inBlocks(std::int32_t count, std::int32_t block, std::int32_t* done,
                      TX_ProgressProc progress, void* user, Step&& step) {
    // The size of a block must fit the one-byte count of a memory request, and a block of 0 would
    // divide by zero on the next line. With count 600 and block 255 there are three blocks: 255,
    // 255 and 90 bytes.
    block = std::clamp(block, 1, 255);
    const std::int32_t total = count / block + (count % block != 0); // no overflow near the top
    *done = 0;
    for (std::int32_t number = 1; *done < count; ++number) {
        auto n = static_cast<std::uint8_t>(std::min(count - *done, block));
        // If this throws, done still holds the bytes of the blocks before it, since it is raised
        // only after the step.
        step(*done, n);
        *done += n;
        // The callback is asked after the last block as well, so stopping there returns
        // TX_S_CANCELLED with done equal to count.
        if (progress && !progress(number, total, user))
            return TX_S_CANCELLED;
    }
    return 0;
}

// Memory addresses travel in 16 bits: one beyond them cannot be sent. A transfer that runs past
// the last address goes on at address 0.
void checkMemoryAddress(std::int32_t address) {
    if (address < 0 || address > 0xFFFF)
        throw tx_error(TX_E_INVALIDARG);
}

std::uint16_t memoryAddress(std::int32_t address, std::int32_t offset) {
    // Added in 64 bits because the offset can be near the 32-bit limit. Address 0xFFF0 with offset
    // 0x20 gives 0x0010.
    return static_cast<std::uint16_t>((std::int64_t{address} + offset) & 0xFFFF);
}

} // namespace

CQController::CQController(Ref<CQConverter> converter) : converter_(std::move(converter)) {}

CQController::~CQController() = default;

void CQController::Close() {
    // A second call returns here, so the controller is detached once.
    if (closed_)
        return;
    closed_ = true;
    // Window, settings and queue first: nothing more is delivered or checked while the worker
    // may still come by before it drops the controller.
    {
        // The lock covers only the stop of the notifications; it is released at the end of this
        // block, before DetachController is called.
        CQConverter::Locked lock(*converter_, false);
        notify_.stop();
    }
    converter_->DetachController(this);
}

class CQControllerFactory {
public:
    // Both Dorvel models share one class and differ in what Open stores in model_ and caps_. A
    // model with no case raises before anything is registered with the converter.
    static CQController* make(std::int32_t model, Ref<CQConverter> c) {
        switch (model) {
        case CtrModelLintor:
            return new CLintorCtr(std::move(c));
        case CtrModelOmbrelNet:
            return new COmbrelNetCtr(std::move(c));
        case CtrModelQ2mNet:
            return new CQ2mNetCtr(std::move(c));
        case CtrModelQ2mNetXl:
            return new CQ2mNetXlCtr(std::move(c));
        case CtrModelDorvelNet:
        case CtrModelDorvelNet2:
            return new CDorvelNetCtr(std::move(c));
        case CtrModelGeneric:
            return new CGenericCtr(std::move(c));
        case CtrModelQ4:
            return new CQ4Ctr(std::move(c));
        default:
            throw tx_error(TX_E_FAIL);
        }
    }
};

Ref<CQController> CQController::Open(CQConverter& cvt, std::uint8_t address, std::uint16_t serial,
                                     TX_CtrInfo* info) {
    CQConverter::Locked lock(cvt);
    std::uint8_t type = 0;
    std::uint16_t version = 0;
    std::int32_t lines = 0;
    ctr::VersionBytes v{};
    // Address 255 means that the controller is looked up by serial number. The address has to be
    // learned first on that path, as the version query needs it; on the other path the serial
    // argument is ignored and overwritten by what the controller reports.
    if (address == 255) {
        cvt.GetCtrInfoBySn(serial, &type, &address, &version, &lines, nullptr);
        v = cvt.QueryVersion(address);
    } else {
        v = cvt.QueryVersion(address);
        cvt.GetCtrInfoNorm(address, &type, &serial, &version, &lines, nullptr, nullptr, 0, nullptr);
        // An advanced-mode converter's reply by address has no line count; by serial number it has.
        if (cvt.cvtMode() == TX_CvtModeAdvanced)
            cvt.GetCtrInfoBySn(serial, nullptr, nullptr, nullptr, &lines, nullptr);
    }
    std::int32_t model = ModelOf(type, v);
    if (model == CtrModelUnknown)
        throw tx_error(TX_E_FAIL);
    VersionInfo vi = DecodeVersionReply(v, model, version);

    Ref<CQController> c =
        Ref<CQController>(CQControllerFactory::make(model, Ref<CQConverter>(&cvt)));
    c->model_ = model;
    c->type_ = type;
    c->address_ = address;
    c->serial_ = serial;
    c->version_ = version;
    c->flags_ = vi.flags;
    c->keyCapacity_ = vi.keyCapacity;
    c->eventCapacity_ = vi.eventCapacity;
    c->infoLines_ = lines;
    // The model and version give the block size first, then BlockThrough adapts it to this
    // converter's type and mode. The result is the block ReadData and WriteData use, and it must
    // be set before Init, which reports it through GetInformation.
    c->caps_ = CapabilitiesOf(model, version);
    c->caps_.block = BlockThrough(model, c->caps_.block, cvt.cvtType(), cvt.cvtMode());
    // Registered before Init runs, so an Init that throws has to be undone by removing the
    // controller again; otherwise the converter would keep an entry for an open that failed.
    cvt.AddController(c.get());
    try {
        c->Init(info);
    } catch (...) {
        cvt.RemoveController(c.get()); // never seen by the worker: the lock is still held
        throw;
    }
    return c;
}

std::int32_t CQController::Init(TX_CtrInfo* info) {
    // This and the key tops are set before the optional information is read, so they are ready
    // even if that read throws.
    dropped_ = std::make_unique<ManualResetEvent>();
    keyTop_[0] = keyTop_[1] = -1;
    if (info)
        return GetInformation(info);
    return 0;
}

std::int32_t COmbrelNetCtr::Init(TX_CtrInfo* info) {
    std::int32_t r = CQController::Init(info);
    if (!caps_.offers(Gate::Power))
        return r;
    // powerCache raises TX_E_NOINTERFACE while power_ is empty, so the cache must exist before the
    // read below.
    if (!power_)
        power_ = std::make_unique<TX_CtrElectroConfig>();
    TX_CtrElectroConfig ignored;
    // The record is dropped; the read is made to fill the cache. A later partial
    // WriteElectroConfig takes zone6 from there and would otherwise work with the zeros of a new
    // record. A failed read fails the whole Open.
    ReadElectroConfig(&ignored);
    return r;
}

void CQController::require(Gate gate) const {
    if (!caps_.offers(gate))
        throw tx_error(TX_E_NOINTERFACE);
}

void CQController::require(Gate gate, const void* record) const {
    // The gate is checked first: a model without the feature gives TX_E_NOINTERFACE even when the
    // record is null too.
    require(gate);
    if (!record)
        throw tx_error(TX_E_INVALIDARG);
}

TX_CtrElectroConfig& CQController::powerCache() {
    throw tx_error(TX_E_NOINTERFACE); // no model without its own cache offers power
}

TX_CtrElectroConfig& COmbrelNetCtr::powerCache() {
    if (!power_)
        throw tx_error(TX_E_NOINTERFACE);
    return *power_;
}

void CQController::buildInfoText(char16_t* text, std::int32_t size) {
    // The text is gathered as single bytes and converted only at the end, so text is untouched if
    // a line read throws out of this method. The size must be at least 1, which GetInformation
    // checks, because the terminator is always written.
    std::string work(static_cast<std::size_t>(size), '\0');
    std::int32_t remaining = size;
    std::size_t pos = 0;
    for (std::int32_t i = 0; remaining >= 2 && i < infoLines_; ++i) {
        std::int32_t n = 0;
        try {
            converter_->GetCtrInfoLine(serial_, i, work.data() + pos, remaining, &n);
        } catch (...) {
            // A line the converter cannot give ends the text; a port failure, a cancellation or
            // anything else ends the call, as it ends any other.
            if (!currentIsRequestFailure())
                throw;
            break;
        }
        pos += static_cast<std::size_t>(n);
        remaining -= n;
        // The line break goes in whole or not at all; with less than 2 bytes left the loop ends as
        // well.
        if (remaining >= 2) {
            work[pos++] = '\r';
            work[pos++] = '\n';
            remaining -= 2;
        }
    }
    // Keeps one place for the terminator. With size 10, a line of 8 characters and its break fill
    // all 10 bytes; used becomes 9, so the final line feed gives way to the zero.
    std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(size - remaining),
                                             static_cast<std::size_t>(size - 1));
    for (std::size_t i = 0; i < used; ++i)
        text[i] = FromCp1251(static_cast<std::uint8_t>(work[i])); // the lines' code page
    text[used] = 0;
}

std::int32_t CQController::GetInformation(TX_CtrInfo* info) {
    if (!info)
        throw tx_error(TX_E_INVALIDARG);
    info->model = model_;
    info->typeByte = type_;
    info->address = address_;
    info->serialNumber = serial_;
    info->version = version_;
    info->infoLineCount = infoLines_;
    info->keyCapacity = keyCapacity_;
    info->eventCapacity = eventCapacity_;
    info->flags = flags_;
    // Counted in units of 8 bytes and rounded down: a block of 60 would give 7.
    info->readBlock8 = caps_.block / 8;
    info->writeBlock8 = caps_.block / 8;
    // Only the text needs the converter; the other fields come from what Open stored. A null
    // buffer or a size of 0 skips the text without an error.
    if (info->text && info->textSize >= 1) {
        if (infoLines_ > 0) {
            CQConverter::Locked lock(*converter_);
            buildInfoText(info->text, info->textSize);
        } else {
            info->text[0] = 0;
        }
    }
    return 0;
}

std::int32_t CQController::SetNewAddress(std::uint8_t address) {
    // 255 is what Open takes as the sign to search by serial number, so it cannot serve as a real
    // address.
    if (address == 255)
        throw tx_error(TX_E_INVALIDARG);
    CQConverter::Locked lock(*converter_);
    std::uint8_t old = address_;
    // Without a serial number the controller can only be reached at its old address, so the
    // command goes there.
    if (serial_ != 0)
        converter_->SetCtrAddrBySn(serial_, address);
    else
        converter_->ChangeAddrAt(old, address, model_); // the controller itself is told
    // Changed only after the converter's call has come back, so a throw leaves later requests
    // going to the old address. UpdateFoundAddr needs both addresses, which is why the old one was
    // copied.
    address_ = address;
    converter_->UpdateFoundAddr(serial_, model_, old, address);
    return 0;
}

std::int32_t CQController::AssignAddr(std::uint8_t address) {
    if (address == 255)
        throw tx_error(TX_E_INVALIDARG);
    // Nothing is sent: only the address that later requests use changes, while the device keeps
    // its own.
    address_ = address;
    return 0;
}

frame::Bytes CQController::Execute(const ctr::Request& request) {
    // Reads address_ at each call, so a new address applies from the next request on. No lock is
    // taken here; a method that needs several requests in a row takes it itself.
    return converter_->CtrRequest(address_, request);
}

frame::Bytes CQController::ReadMem(std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                                   std::uint8_t count) {
    // Callers read up to count bytes of the result without checking its size, so the request must
    // demand at least that many from the reply.
    return Execute(ctr::readMemory(caps_.memory.read, bank, page, address, count));
}

void CQController::WriteMem(std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                            const std::uint8_t* data, std::uint8_t count) {
    // The reply is dropped, so a refused write reaches the caller only as an exception.
    Execute(ctr::writeMemory(caps_.memory.write, bank, page, address, data, count));
}

std::int32_t CQController::ReadData(std::int32_t bank, std::int32_t address, std::int32_t count,
                                    std::uint8_t* buffer, std::int32_t* read,
                                    TX_ProgressProc progress, void* user) {
    if (count <= 0 || !buffer || !read || bank < 0 || bank > 255)
        throw tx_error(TX_E_INVALIDARG);
    checkMemoryAddress(address);
    // The lock is not taken across the blocks, so other requests can come between them and a long
    // read is no snapshot of the memory.
    return inBlocks(count, caps_.block, read, progress, user, [&](std::int32_t at, std::uint8_t n) {
        frame::Bytes b = ReadMem(static_cast<std::uint8_t>(bank), ctr::kPageEeprom,
                                 memoryAddress(address, at), n);
        std::memcpy(buffer + at, b.data(), n);
    });
}

std::int32_t CQController::WriteData(std::int32_t bank, std::int32_t address,
                                     const std::uint8_t* data, std::int32_t count,
                                     std::int32_t* written, TX_ProgressProc progress, void* user) {
    if (count <= 0 || !data || !written || bank < 0 || bank > 255)
        throw tx_error(TX_E_INVALIDARG);
    checkMemoryAddress(address);
    // Blocks already written stay written when a later one fails or the callback stops the
    // transfer; written tells how many bytes that is.
    return inBlocks(count, caps_.block, written, progress, user,
                    [&](std::int32_t at, std::uint8_t n) {
                        WriteMem(static_cast<std::uint8_t>(bank), ctr::kPageEeprom,
                                 memoryAddress(address, at), data + at, n);
                    });
}

std::int32_t CQController::OpenLock(std::int32_t lock) {
    Execute(ctr::openLock(lock));
    return 0;
}

std::int32_t CQController::CloseLock() {
    Execute(ctr::closeLock());
    return 0;
}

std::int32_t CQController::ReadRegs(std::uint8_t reg, std::uint8_t count, void* buffer) {
    if (!buffer)
        throw tx_error(TX_E_INVALIDARG);
    frame::Bytes data = Execute(ctr::readRegs(reg, count));
    // An acknowledgement carries no data: nothing is copied (memcpy may not see its null source).
    std::copy(data.begin(), data.end(), static_cast<std::uint8_t*>(buffer));
    return 0;
}

std::int32_t CQController::ReadPorts(void* buffer4) {
    if (!buffer4)
        throw tx_error(TX_E_INVALIDARG);
    frame::Bytes data = Execute(ctr::readPorts());
    std::copy(data.begin(), data.end(), static_cast<std::uint8_t*>(buffer4));
    return 0;
}

std::int32_t CQController::ControlDevices(std::int32_t device, std::int32_t time) {
    Execute(ctr::controlDevices(device, time));
    return 0;
}

std::int32_t CQController::GetClock(TX_CtrClock* clock) {
    if (!clock)
        throw tx_error(TX_E_INVALIDARG);
    frame::Bytes b = ReadMem(0, ctr::kPageClock, ctr::kClockAt, ctr::kClockBytes);
    *clock = ctr::decodeClock(b.data(), ctr::currentLocalYear());
    return 0;
}

std::int32_t CQController::SetClock(const TX_CtrClock* clock) {
    if (!clock)
        throw tx_error(TX_E_INVALIDARG);
    auto bytes = ctr::encodeClock(*clock);
    // Whatever the write gives, a drift is announced afresh from now on.
    try {
        WriteMem(0, ctr::kPageClock, ctr::kClockAt, bytes.data(), ctr::kClockBytes);
    } catch (...) {
        ResetDrift();
        throw;
    }
    ResetDrift();
    return 0;
}

std::int32_t CQController::ReadLastKeyNum(TX_KeyNum* key) {
    if (!key)
        throw tx_error(TX_E_INVALIDARG);
    frame::Bytes b = ReadMem(0, ctr::kPageClock, ctr::kLastKeyAt, ctr::kLastKeyBytes);
    // The flag comes from the version reply decoded in Open and tells how the key's bytes are to
    // be read.
    ctr::decodeKeyNum(b.data(), flags_ & CtrFlagReversedKeys, key);
    return 0;
}

void CQController::eventIndexes(const std::uint8_t* raw, std::int32_t* writeIndex,
                                std::int32_t* readIndex) {
    // Rewriting a valid pointer "as read" could move back the write pointer of a controller that
    // has logged an event since: only the invalid ones go back, 2 bytes each, 4 when both.
    auto invalid = [&](int at, std::int32_t* out) {
        // An output the caller did not ask for is not examined, so its pointer is not reset even
        // if it is invalid.
        if (!out)
            return false;
        // An invalid pointer is reported as 0, the same value that is written back for it below.
        std::optional<std::int32_t> index = ctr::eventIndex(raw + at, eventCapacity_);
        *out = index.value_or(0);
        return !index;
    };
    // Two separate statements, because joining the calls with || would skip the second one and
    // leave readIndex unset when the first pointer is bad.
    const bool badWrite = invalid(0, writeIndex);
    const bool badRead = invalid(ctr::kEventPointerBytes, readIndex);
    if (!badWrite && !badRead)
        return;
    const std::uint8_t zeros[ctr::kEventPointersBytes] = {};
    // One write spans the bad pointers. If only the write pointer is bad it covers the first 2
    // bytes; if only the read pointer is, it starts at kReadPointerAt and leaves the write pointer
    // alone.
    const std::uint16_t from = badWrite ? ctr::kEventPointersAt : ctr::kReadPointerAt;
    const std::uint16_t to = badRead ? ctr::kReadPointerAt + ctr::kEventPointerBytes
                                     : ctr::kEventPointersAt + ctr::kEventPointerBytes;
    WriteMem(0, ctr::kPageClock, from, zeros, static_cast<std::uint8_t>(to - from));
}

std::int32_t CQController::ReadEventIdxs(std::int32_t* writeIndex, std::int32_t* readIndex) {
    // Held from the read to the possible rewrite in eventIndexes, so no other request through this
    // converter falls between them.
    CQConverter::Locked lock(*converter_);
    frame::Bytes raw = ReadMem(0, ctr::kPageClock, ctr::kEventPointersAt, ctr::kEventPointersBytes);
    eventIndexes(raw.data(), writeIndex, readIndex);
    return 0;
}

std::int32_t CQController::ReadRTCState(TX_CtrClock* clock, std::int32_t* writeIndex,
                                        std::int32_t* readIndex, TX_KeyNum* key) {
    static_assert(ctr::kClockAt == 0, "the state read starts at the clock: offsets are addresses");
    CQConverter::Locked lock(*converter_);
    // A single read supplies clock, key and pointers, so they belong to the same moment.
    frame::Bytes b = ReadMem(0, ctr::kPageClock, ctr::kClockAt, ctr::kClockStateBytes);
    if (clock)
        *clock = ctr::decodeClock(b.data(), ctr::currentLocalYear());
    if (key)
        ctr::decodeKeyNum(b.data() + ctr::kLastKeyAt, flags_ & CtrFlagReversedKeys, key);
    // Comes last because it may write to the controller and throw; clock and key are already
    // filled by then.
    if (writeIndex || readIndex)
        eventIndexes(b.data() + ctr::kEventPointersAt, writeIndex, readIndex);
    return 0;
}

std::int32_t CQController::EnableEmergencyUnlocking(bool on) {
    require(Gate::EmergencyUnlock);
    std::uint8_t b = on ? ctr::kEmergencyUnlockOn : 0;
    WriteMem(0, ctr::kPageClock, ctr::kEmergencyUnlockAt, &b, 1);
    return 0;
}

std::int32_t CQController::IsEmergencyUnlockingEnabled(TX_BOOL* on) {
    require(Gate::EmergencyUnlock, on);
    frame::Bytes b = ReadMem(0, ctr::kPageClock, ctr::kEmergencyUnlockAt, 1);
    *on = b[0] == ctr::kEmergencyUnlockOn ? 1 : 0;
    return 0;
}

std::int32_t CQController::SetFireMode(bool on) {
    require(Gate::FireAndSecurity);
    Execute(ctr::setFireMode(on));
    return 0;
}

std::int32_t CQController::GetFireInfo(std::int32_t* v0, std::int32_t* v1, std::int32_t* v2,
                                       std::int32_t* v3) {
    require(Gate::FireAndSecurity);
    putBytes(Execute(ctr::getFireInfo()), {v0, v1, v2, v3});
    return 0;
}

std::int32_t CQController::SetFireConfig(std::int32_t first, std::int32_t second,
                                         std::int32_t* out0, std::int32_t* out1) {
    require(Gate::FireAndSecurity);
    // The builder is told whether any output is wanted; with both null, putBytes only steps past
    // them.
    putBytes(Execute(ctr::setFireConfig(first, second, out0 || out1)), {out0, out1});
    return 0;
}

std::int32_t CQController::SetSecurMode(std::int32_t mode) {
    require(Gate::FireAndSecurity);
    Execute(ctr::setSecurMode(mode));
    return 0;
}

std::int32_t CQController::GetSecurInfo(std::int32_t* v0, std::int32_t* v1, std::int32_t* v2) {
    require(Gate::FireAndSecurity);
    putBytes(Execute(ctr::getSecurInfo()), {v0, v1, v2});
    return 0;
}

std::int32_t CQController::SetSecurConfig(std::int32_t first, std::int32_t second,
                                          std::int32_t* out0) {
    require(Gate::FireAndSecurity);
    putBytes(Execute(ctr::setSecurConfig(first, second, out0 != nullptr)), {out0});
    return 0;
}

std::int32_t CQController::SetCtrMode(std::int32_t mode) {
    Execute(ctr::setCtrMode(mode)); // the mode byte of the reply is not passed on
    return 0;
}

std::int32_t CQController::GetCtrModeInfo(std::int32_t* mode, std::int32_t* flags) {
    // An empty reply is decoded as a mode byte of 0 and not reported as an error.
    ctr::CtrMode m = ctr::decodeCtrMode(byteAt(Execute(ctr::getCtrMode()), 0));
    if (mode)
        *mode = m.mode;
    if (flags)
        *flags = m.flags;
    return 0;
}

std::int32_t CQController::ReadElectroConfig(TX_CtrElectroConfig* config) {
    require(Gate::Power, config);
    TX_CtrElectroConfig& cache = powerCache();
    CQConverter::Locked lock(*converter_);
    frame::Bytes b = ReadMem(0, ctr::kPageEeprom, ctr::kPowerConfigAt, ctr::kPowerConfigBytes);
    // Decoded only after the read has succeeded, so a failed read leaves the cache and the
    // caller's record as they were.
    ctr::decodePowerConfig(b.data(), &cache);
    *config = cache;
    return 0;
}

std::int32_t CQController::WriteElectroConfig(const TX_CtrElectroConfig* config, bool full) {
    require(Gate::Power, config);
    TX_CtrElectroConfig& cache = powerCache();
    // Under the lock from building the block out of the cache until the cache follows the write.
    CQConverter::Locked lock(*converter_);
    // A partial write builds the block with the cached zone6, so config->zone6 is ignored in that
    // case.
    auto b =
        ctr::encodePowerConfig(full ? config->zone6 : cache.zone6, config->powerA, config->powerB);
    if (full) {
        WriteMem(0, ctr::kPageEeprom, ctr::kPowerConfigAt, b.data(), ctr::kPowerConfigBytes);
        cache = *config;
    } else {
        // The block b starts at kPowerConfigAt, so the difference of the two addresses is the
        // place of the settings inside it. Only that part is sent, and only powerA and powerB are
        // then updated in the cache. As in the full case the cache follows the write, so a throw
        // leaves it unchanged.
        WriteMem(0, ctr::kPageEeprom, ctr::kPowerSettingsAt,
                 b.data() + (ctr::kPowerSettingsAt - ctr::kPowerConfigAt),
                 ctr::kPowerSettingsBytes);
        cache.powerA = config->powerA;
        cache.powerB = config->powerB;
    }
    return 0;
}

std::int32_t CQController::GetElectroState(TX_CtrElectroState* state) {
    require(Gate::Power, state);
    frame::Bytes data = Execute(ctr::getElectroState());
    // Values that a short reply lacks are set to 0, so no old content of the record remains in
    // these three.
    for (std::size_t i = 0; i < 3; ++i)
        state->values[i] = byteAt(data, i);
    return 0;
}

std::int32_t CQController::SetElectroPower(bool on) {
    require(Gate::Power);
    Execute(ctr::setElectroPower(on));
    return 0;
}

} // namespace telvex
