// Discovery of the controllers on a converter's line: the search over serial numbers with its
// range requests, the records it builds, the resolution of address clashes, the enumeration and
// the lookup of one address, for plain converters and (TelvexCvtAdvanced.cpp's bitmap) for the
// Dorvel family in its other modes.
#include "Converter.h"
#include "CtrModels.h"
#include "SerialSearch.h"
#include "TelvexCvt.h"
#include "kanlo.h"

#include <array>

namespace telvex {

namespace {
// Any answer to a range request comes within this time.
constexpr std::uint32_t kRangeAnswerMs = 60;
// Input taken (and dropped) after a range request: answers of several controllers at once.
constexpr std::uint32_t kRangeAnswerBytes = 256;
// Addresses below 2 are never handed out, and a record that has one counts as a clash.
constexpr std::uint8_t kFirstFreeAddress = 2;
constexpr std::uint8_t kLastFreeAddress = 254;
constexpr std::int32_t kBitmapCount = adv::kBitmapBytes * 8;

// Hands records to an enumeration callback with their index and count.
std::int32_t handOut(const std::vector<TX_CtrScanInfo>& records, TX_EnumCtrsProc callback,
                     void* user) {
    // The callback gets the full count from its first call on; a false result ends the
    // enumeration.
    const auto count = static_cast<std::int32_t>(records.size());
    for (std::int32_t i = 0; i < count; ++i)
        if (!callback(&records[static_cast<std::size_t>(i)], i, count, user))
            return TX_S_CANCELLED;
    return 0;
}

// The codes that mean nobody answered, as opposed to a request that failed in some other way.
bool isSilence(std::int32_t code) {
    return code == TX_E_NO_ANSWER || code == TX_E_CTR_NOT_FOUND;
}
} // namespace

std::int32_t CQConverter::ProbeSerialRange(std::uint16_t low, std::uint16_t high) {
    const frame::Bytes request = ctr::rangeRequest(low, high);
    WriteFrame(request.data(), request.size());
    const WaitSettings ws = waitSettings();
    std::uint32_t count = 0;
    if (!WaitInput(&count, kRangeAnswerMs, ws.abortFd, ws.checkPeriod))
        return TX_E_NO_ANSWER;
    // Several controllers may have answered at once: any bytes at all are an answer.
    std::array<std::uint8_t, kRangeAnswerBytes> dropped{};
    std::uint32_t got = 0;
    // The content does not matter, but the bytes must be taken out of the input so that they do
    // not pass for an answer to the next range.
    checkKanlo(
        KL_Read(port_, dropped.data(), std::min<std::uint32_t>(count, kRangeAnswerBytes), &got));
    return 0;
}

void CQConverter::SearchLine(const std::function<void(std::uint16_t)>& found) {
    SerialSearch search;
    // Each window depends on the answer to the one before: the probe's result goes back into
    // search, which gives a serial number once one is pinned down. A probe without an answer
    // counts as an empty range.
    while (std::optional<SerialWindow> w = search.window()) {
        // A line that answers every range (an echo, noise) would list every serial number: the
        // caller can still cancel between two requests.
        if (isEventSignalled(waitSettings().abortFd))
            throw cvt_cancelled();
        if (std::optional<std::uint16_t> serial =
                search.answer(ProbeSerialRange(w->low, w->high) == 0))
            found(*serial);
    }
}

std::vector<std::uint16_t> CQConverter::SearchSerials() {
    std::vector<std::uint16_t> serials;
    SearchLine([&](std::uint16_t serial) { serials.push_back(serial); });
    return serials;
}

std::optional<TX_CtrScanInfo> CQConverter::ControllerBySerial(std::uint16_t serial,
                                                              bool* versionRead) {
    std::uint8_t type = 0, address = 0;
    std::uint16_t version = 0;
    // requestCode gives 0 for success, so any failure here means no record at all.
    if (requestCode([&] { GetCtrInfoBySn(serial, &type, &address, &version, nullptr, nullptr); }))
        return std::nullopt;
    ctr::VersionBytes v{};
    *versionRead = requestCode([&] { v = QueryVersion(address); }) == 0;
    // The version is asked by address, not by serial number, and may fail on its own. The
    // controller is then still reported, with a bare record. versionRead is left untouched when
    // the information request above fails.
    if (!*versionRead)
        return BareScanRecord(type, address, serial, version);
    return ScanRecord(type, address, serial, version, ctr::decodeVersion(v), v[4]);
}

std::vector<std::uint16_t> CQConverter::SubDeviceSerials(std::uint16_t serial) {
    std::vector<std::uint16_t> serials;
    std::uint8_t count = 0;
    // Without a count there is nothing to ask for, so the list stays empty.
    if (requestCode(
            [&] { count = ctr::decodeSubDeviceCount(InfoRequest(ctr::subDeviceCount(serial))); }))
        return serials;
    // Sub-devices are numbered from 1. Counting down ends at 0 without wrapping the 8-bit counter,
    // even for a count of 255. One that does not answer is left out and the others are still
    // asked.
    for (std::uint8_t n = count; n >= 1; --n) {
        std::uint16_t sub = 0;
        if (!requestCode([&] {
                sub = ctr::decodeSubDeviceSerial(InfoRequest(ctr::subDeviceSerial(serial, n)));
            }))
            serials.push_back(sub);
    }
    return serials;
}

std::vector<TX_CtrScanInfo> CQConverter::CollectLineCtrs() {
    std::vector<TX_CtrScanInfo> records;
    // Returns the record as well as storing it, as the loop below needs its type byte. A
    // controller without an answer leaves no record.
    auto add = [&](std::uint16_t serial) {
        bool versionRead = false;
        std::optional<TX_CtrScanInfo> r = ControllerBySerial(serial, &versionRead);
        if (r)
            records.push_back(*r);
        return r;
    };
    // The whole search ends before the first information request, so the two kinds of request do
    // not mix on the line. Sub-devices are added one level deep: their own sub-devices are not
    // asked for.
    for (std::uint16_t serial : SearchSerials()) {
        std::optional<TX_CtrScanInfo> r = add(serial);
        if (r && r->typeByte == ctr::kTypeWithSubDevices)
            for (std::uint16_t sub : SubDeviceSerials(serial))
                add(sub);
    }
    return records;
}

// Works in two passes, so that no address is given away that a later record already holds.
// Addresses 3, 3, 0, 5 mark 3 and 5 as taken; the second record then moves to 2 and the third to
// 4. The first record at an address keeps it.
std::int32_t CQConverter::ResolveAddrClashes(std::vector<TX_CtrScanInfo>& records) {
    std::array<bool, 256> taken{};
    std::vector<std::size_t> clashes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint8_t a = records[i].address;
        if (a < kFirstFreeAddress || taken[a])
            clashes.push_back(i);
        else
            taken[a] = true;
    }
    for (std::size_t i : clashes) {
        TX_CtrScanInfo& r = records[i];
        // The address change goes by serial number, which a controller without one lacks.
        if (r.serialNumber == 0)
            continue;
        std::uint32_t free = kFirstFreeAddress;
        while (free <= kLastFreeAddress && taken[free])
            ++free;
        // No address is left. Moves already made stay in force, on the line and in the records.
        if (free > kLastFreeAddress)
            return TX_E_FAIL;
        const auto address = static_cast<std::uint8_t>(free);
        // The record changes only after the controller has taken the address, so on a failure the
        // records still match what was done.
        if (std::int32_t code =
                requestCode([&] { SetAddrBySnAndModel(r.serialNumber, address, r.model); }))
            return code;
        taken[address] = true;
        r.address = address;
    }
    return 0;
}

std::int32_t CQConverter::EnumControllers(TX_EnumCtrsProc callback, void* user,
                                          std::uint32_t flags) {
    if (!callback)
        throw tx_error(TX_E_INVALIDARG);
    // Held while the callback runs too, so a slow callback keeps other threads off the converter.
    Locked l(*this);
    if (found_)
        return EnumFoundTable(callback, user, flags);
    std::vector<TX_CtrScanInfo> records = CollectLineCtrs();
    if (flags & kEnumResolve)
        ResolveAddrClashes(records); // how it went is not told: the records show it
    return handOut(records, callback, user);
}

std::int32_t CQConverter::EnumFoundTable(TX_EnumCtrsProc callback, void* user,
                                         std::uint32_t flags) {
    // A table that has been scanned is handed out as it stands, without asking the line, unless a
    // rescan is wanted. On that path kEnumResolve has no effect.
    if ((flags & kEnumRescan) || !found_->scanned) {
        // Only negative codes are errors; after any other result the table is still handed out.
        const std::int32_t r = RescanForEnum((flags & kEnumResolve) != 0);
        if (r < 0)
            return r;
    }
    // Copied first: a callback may change the notification settings, and with them the table.
    std::vector<TX_CtrScanInfo> records;
    for (const auto& [key, e] : found_->entries)
        records.push_back(e.record);
    return handOut(records, callback, user);
}

std::int32_t CQConverter::FindController(std::uint8_t address, TX_CtrScanInfo* info) {
    if (address == 255 || !info)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this); // the two requests describe one controller
    *info = BareScanRecord(0, address, 0, 0);
    const TX_CvtWaitSettings once{500, 1, nullptr, 0, 0};
    ctr::VersionBytes v{};
    // The version request doubles as the test whether anyone is at the address, with wait settings
    // of its own. Silence is a normal result, not an error, and leaves the bare record with just
    // the address in info.
    const std::int32_t read = requestCode([&] { v = QueryVersion(address, &once); });
    if (isSilence(read))
        return TX_S_NOT_FOUND;
    if (read < 0)
        return read;
    std::uint8_t type = 0;
    std::uint16_t serial = 0, version = 0;
    // A failure here is returned although info has been filled from the version reply, so a caller
    // that gets an error may still find flags in it.
    const std::int32_t r = requestCode([&] {
        GetCtrInfoNorm(address, &type, &serial, &version, nullptr, nullptr, nullptr, 0, nullptr);
    });
    // Without the information the model stays unknown; the version reply still tells the rest.
    *info = ScanRecord(r == 0 ? type : 0, address, serial, version, ctr::decodeVersion(v), v[4]);
    return r;
}

std::int32_t CTelvexCvt::EnumControllers(TX_EnumCtrsProc callback, void* user,
                                         std::uint32_t flags) {
    if (!callback)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this);
    // Normal mode goes to the base class, which takes the lock again, so Locked must allow nesting
    // in one thread. In the other modes a found table comes first, and the bitmap is asked only
    // without one; flags play no part there.
    if (mode_ == TX_CvtModeNormal)
        return CQConverter::EnumControllers(callback, user, flags);
    if (found_)
        return EnumFoundTable(callback, user, flags);
    return EnumCtrsByBitmap(callback, user);
}

std::int32_t CTelvexCvt::EnumCtrsByBitmap(TX_EnumCtrsProc callback, void* user) {
    adv::Bitmap bitmap{};
    if (std::int32_t r = RequestCtrBitmap(&bitmap); r < 0)
        return r;
    for (std::uint8_t address : adv::answeringAddresses(bitmap)) {
        std::optional<TX_CtrScanInfo> record = ControllerByAddress(address, false);
        if (!record)
            continue;
        // Index and count describe places in the bitmap, not controllers found: the index has gaps
        // where an address is silent, and the count is the same in each call. Records are fetched
        // one at a time, so stopping early saves the remaining requests.
        if (!callback(&*record, address - adv::kFirstBitmapAddress, kBitmapCount, user))
            return TX_S_CANCELLED;
    }
    return 0;
}

std::optional<TX_CtrScanInfo> CTelvexCvt::ControllerByAddress(std::uint8_t address,
                                                              bool versionByte5) {
    std::uint8_t type = 0;
    std::uint16_t serial = 0, version = 0;
    std::int32_t flags = 0;
    // The information request decides whether there is a record; the version only refines it.
    if (requestCode([&] {
            GetCtrInfoNorm(address, &type, &serial, &version, nullptr, &flags, nullptr, 0, nullptr);
        }))
        return std::nullopt;
    ctr::VersionBytes v{};
    // versionByte5 chooses whether the fifth version byte goes into the record or 0 does.
    if (requestCode([&] { v = QueryVersion(address); }) == 0)
        return ScanRecord(type, address, serial, version, ctr::decodeVersion(v),
                          versionByte5 ? v[4] : 0);
    // Without a version reply the flags come from the information request, decoded from their low
    // byte.
    return ScanRecord(type, address, serial, version,
                      adv::decodeCvtFlagsByte(static_cast<std::uint8_t>(flags)), 0);
}

std::int32_t CTelvexCvt::FindController(std::uint8_t address, TX_CtrScanInfo* info) {
    if (address == 255 || !info)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this);
    *info = BareScanRecord(0, address, 0, 0);
    std::uint8_t type = 0;
    std::uint16_t serial = 0, version = 0;
    // Asks in the opposite order to the base class: the information request finds the controller,
    // and its failure ends the lookup.
    const std::int32_t r = requestCode([&] {
        GetCtrInfoNorm(address, &type, &serial, &version, nullptr, nullptr, nullptr, 0, nullptr);
    });
    if (isSilence(r))
        return TX_S_NOT_FOUND;
    if (r < 0)
        return r;
    *info = BareScanRecord(type, address, serial, version);
    ctr::VersionBytes v{};
    // A missing version is not an error here: info keeps the bare record set above and the result
    // is still 0.
    if (requestCode([&] { v = QueryVersion(address); }) == 0)
        *info = ScanRecord(type, address, serial, version, ctr::decodeVersion(v), v[4]);
    return 0;
}

} // namespace telvex
