// The line scan of a converter with a found-controller table: the search passes over the serial
// numbers and the address poll of plain converters, the bitmap passes of the Dorvel family in its
// other modes, what they queue (found, lost, changed), the moves of clashing controllers, and
// the enumeration's scan.
#include "Converter.h"
#include "CtrModels.h"
#include "TelvexCvt.h"

#include <algorithm>
#include <array>
#include <set>

namespace telvex {

namespace {
// Sub-devices waiting in a search pass, at most.
constexpr std::size_t kMaxPendingSubDevices = 256;
// ResolveTableClashes hands out addresses from this range, lowest free one first; 0 and 1 lie
// below it because a controller found there is itself due to be moved.
constexpr std::uint8_t kFirstFreeAddress = 2;
constexpr std::uint8_t kLastFreeAddress = 254;
constexpr std::uint32_t kMaxPollAddress = 255; // the address table's last entry
// The address poll reads each version reply with this timeout, twice where a controller was
// seen before.
constexpr std::uint32_t kPollTimeoutMs = 500;
} // namespace

// One step is either a search of the whole line or the poll of a single address, as rescan_ says.
// PollLineAddr sets the flag on reaching its last address, and ScanLine keeps it only if some
// serial number answered, so a line where the search hears nothing goes back to polling. A search
// completes a cycle in one step and returns 1; a poll returns its request's code.
std::int32_t CQConverter::ScanStep(bool resolveClashes, bool notify, bool* cycleComplete) {
    if (rescan_) {
        ScanLine(notify, resolveClashes);
        *cycleComplete = true;
        return 1;
    }
    return PollLineAddr(cycleComplete, notify, resolveClashes);
}

std::int32_t CQConverter::RescanForEnum(bool resolveClashes) {
    bool complete = false;
    return ScanStep(resolveClashes, false, &complete);
}

// Additions stay quiet on the first pass, while the table is being filled. A change does not
// depend on the pass, but needs its mask bit and a non-zero change mask.
void CQConverter::NoteSeen(const TX_CtrScanInfo& record, bool firstPass, bool notify) {
    const FoundTable::Seen seen = found_->see(record);
    if (seen.added) {
        if (notify && !firstPass)
            Queue(notify::kCvtFound, &record, sizeof record);
    } else if (notify && notify_.has(notify::kCvtChanged) && seen.change.mask) {
        Queue(notify::kCvtChange, &seen.change, sizeof seen.change);
    }
}

// The unseen entries leave the table whether or not notify is set; the flag only decides if their
// records are queued.
void CQConverter::DropUnseen(bool notify) {
    for (const TX_CtrScanInfo& lost : found_->dropUnseen())
        if (notify)
            Queue(notify::kCvtLost, &lost, sizeof lost);
}

// Known entries are marked unseen, the passes note those that answer, and what is still unseen at
// the end is dropped as lost. The first pass has nothing to compare with, so it neither marks nor
// drops.
void CQConverter::ScanLine(bool notify, bool resolveClashes) {
    FoundTable& table = *found_;
    const bool first = table.begin(clock().tick());
    if (!first)
        table.markUnseen();
    // Should this search hear nothing, the address poll that follows starts its cycle at address
    // 0.
    table.scanPosition = 0;
    bool answered = false;
    std::vector<std::uint16_t> pending; // sub-devices, the last added handled first
    std::set<std::uint16_t> subDevices; // asked for in this pass: a loop of them ends
    auto handle = [&](std::uint16_t serial) {
        bool versionRead = false;
        std::optional<TX_CtrScanInfo> r = ControllerBySerial(serial, &versionRead);
        if (!r || !versionRead)
            return;
        NoteSeen(*r, first, notify);
        if (r->typeByte != ctr::kTypeWithSubDevices)
            return;
        // The limit is tested before the insert, so a sub-device turned away while 256 are waiting
        // is not noted as asked for and can still be taken when it is reported again.
        for (std::uint16_t sub : SubDeviceSerials(serial))
            if (pending.size() < kMaxPendingSubDevices && subDevices.insert(sub).second)
                pending.push_back(sub);
    };
    auto pass = [&] {
        SearchLine([&](std::uint16_t serial) {
            answered = true;
            handle(serial);
            // Sub-devices are worked off before the search goes on to its next serial number;
            // those they report in turn join the same list, so nesting needs no recursion.
            while (!pending.empty()) {
                const std::uint16_t sub = pending.back();
                pending.pop_back();
                handle(sub);
            }
        });
    };
    pass();
    // Known controllers missing: one more look before they count as lost.
    if (notify_.has(notify::kCvtRepeatPass) && table.anyUnseen())
        pass();
    // Missing controllers are still in the table here, so their addresses count as taken and are
    // not given to others.
    if (resolveClashes)
        ResolveTableClashes(notify);
    if (!first)
        DropUnseen(notify);
    rescan_ = answered;
}

// The first entry met at an address keeps it, and later ones move to the lowest free address. With
// entries met at 0, 3 and 3, the one at 0 moves because 0 and 1 start as taken, the first 3 stays
// and the second moves; the movers get 2 and then 4.
void CQConverter::ResolveTableClashes(bool notify) {
    FoundTable& table = *found_;
    std::array<bool, 256> taken{};
    taken[0] = taken[1] = true;
    // Keys are collected first because every occupied address must be known before a free one is
    // handed out.
    std::vector<std::uint32_t> moving;
    for (auto& [key, e] : table.entries) {
        if (taken[e.record.address]) {
            e.state |= FoundTable::kToMove;
            moving.push_back(key);
        } else {
            taken[e.record.address] = true;
        }
    }
    for (std::uint32_t key : moving) {
        FoundTable::Entry& e = table.entries.at(key);
        e.state = static_cast<std::uint8_t>(e.state & ~FoundTable::kToMove);
        // The address change goes by serial number, which a controller without one lacks.
        if (e.record.serialNumber == 0)
            continue;
        std::uint32_t free = kFirstFreeAddress;
        while (free <= kLastFreeAddress && taken[free])
            ++free;
        if (free > kLastFreeAddress)
            break;
        const auto address = static_cast<std::uint8_t>(free);
        // moveTo changes the entry that e refers to, so the old record is copied for the
        // comparison below.
        const TX_CtrScanInfo before = e.record;
        if (requestCode([&] { SetAddrBySnAndModel(before.serialNumber, address, before.model); }))
            break;
        // The old address stays marked as taken: it is 0 or 1, or another entry holds it.
        taken[address] = true;
        found_->moveTo(key, address);
        if (notify) {
            TX_CtrScanChange change = FoundTable::changeOf(before, e.record);
            Queue(notify::kCvtChange, &change, sizeof change);
        }
    }
    // A break above leaves the mark on the entries not reached, so it is cleared from the whole
    // table.
    for (auto& [key, e] : table.entries)
        e.state = static_cast<std::uint8_t>(e.state & ~FoundTable::kToMove);
}

// Polls one address per call and returns the version query's code, or that of a pending move if
// one was tried. With a last address of 31, the call that finds the position at 31 reports the
// cycle complete, sets rescan_ and still polls 31, so the next ScanStep is a search.
std::int32_t CQConverter::PollLineAddr(bool* cycleComplete, bool notify, bool resolveClashes) {
    FoundTable& table = *found_;
    const TX_CvtNotifySettings* s = notify_.settings();
    const std::uint32_t last = std::min(
        s && s->lastAddress ? s->lastAddress : notify::kDefaultLastAddress, kMaxPollAddress);
    *cycleComplete = false;
    const bool first = table.begin(clock().tick());
    if (!first && table.scanPosition >= last) {
        // The position can be past the end, for instance after the last address was lowered in the
        // settings; only then does it restart here.
        if (table.scanPosition > last)
            table.scanPosition = 0;
        rescan_ = true;
        *cycleComplete = true;
    }
    const auto address = static_cast<std::uint8_t>(table.scanPosition++);

    const TX_CvtWaitSettings wait{kPollTimeoutMs, table.keyAt(address) ? 2u : 1u, nullptr, 0, 0};
    ctr::VersionBytes v{};
    std::int32_t result = requestCode([&] { v = QueryVersion(address, &wait); });
    std::optional<TX_CtrScanInfo> seen;
    if (result == 0) {
        std::uint8_t type = 0;
        std::uint16_t serial = 0, version = 0;
        if (!requestCode([&] {
                GetCtrInfoNorm(address, &type, &serial, &version, nullptr, nullptr, nullptr, 0,
                               nullptr);
            })) {
            TX_CtrScanInfo r =
                ScanRecord(type, address, serial, version, ctr::decodeVersion(v), v[4]);
            if (r.model != CtrModelUnknown)
                seen = r;
        }
    }

    const bool announceChanges = notify && notify_.has(notify::kCvtChanged);
    // Collected so that a change, including one from MovePending, is queued after this step's
    // found or lost block.
    std::vector<TX_CtrScanChange> changes; // queued at the end of the step
    if (seen) {
        const FoundTable::Seen entered = table.see(*seen);
        if (entered.added && notify && !first)
            Queue(notify::kCvtFound, &*seen, sizeof *seen);
        if (!entered.added && announceChanges && entered.change.mask)
            changes.push_back(entered.change);
    } else if (std::optional<std::uint32_t> key = table.keyAt(address)) {
        // The address slot is cleared even if its key no longer has an entry; lost is queued only
        // for an entry that existed.
        table.clearAt(address);
        auto it = table.entries.find(*key);
        if (it != table.entries.end()) {
            const TX_CtrScanInfo lost = it->second.record;
            table.erase(*key);
            if (notify)
                Queue(notify::kCvtLost, &lost, sizeof lost);
        }
    }
    // A move takes two steps: a controller seen at 0 or 1 is remembered, and the next polled
    // address from 2 up that yields no record becomes its target. If 0 and 2 answer and 3 does
    // not, the controller at 0 goes to 3. Only one move is remembered at a time.
    if (resolveClashes) {
        if (seen && address < kFirstFreeAddress) {
            if (table.pending.address < 0)
                table.pending = {seen->model, address};
        } else if (!seen && address >= kFirstFreeAddress && table.pending.address >= 0) {
            result = MovePending(address, announceChanges, changes);
        }
    }
    for (const TX_CtrScanChange& c : changes)
        Queue(notify::kCvtChange, &c, sizeof c);
    return result;
}

std::int32_t CQConverter::MovePending(std::uint8_t address, bool announce,
                                      std::vector<TX_CtrScanChange>& changes) {
    FoundTable& table = *found_;
    const auto from = static_cast<std::uint8_t>(table.pending.address);
    const std::int32_t model = table.pending.model;
    // Whether it succeeds or not, this move is over: a controller still at 0 or 1 becomes the
    // pending move again when its address is polled.
    table.pending = {};
    // If the table has no entry for the old address, the move is still made, but it is told with
    // serial number 0 and no change is queued.
    const std::optional<std::uint32_t> key = table.keyAt(from);
    if (std::int32_t code = requestCode([&] { ChangeAddrAt(from, address, model); }))
        return code;
    std::uint16_t serial = 0;
    if (auto it = key ? table.entries.find(*key) : table.entries.end(); it != table.entries.end()) {
        const TX_CtrScanInfo before = it->second.record;
        serial = before.serialNumber;
        table.moveTo(*key, address);
        if (announce)
            changes.push_back(FoundTable::changeOf(before, it->second.record));
    }
    tellMoved(serial, model, from, address);
    // While 0 was pending, a controller at 1 was not remembered. Taking it up now lets it move in
    // this cycle instead of waiting until address 1 is polled again.
    if (from == 0)
        if (std::optional<std::uint32_t> next = table.keyAt(1))
            if (auto it = table.entries.find(*next); it != table.entries.end())
                table.pending = {it->second.record.model, 1};
    return 0;
}

// Follows an address change in the table. A serial number identifies the entry together with the
// model, and if that entry is absent nothing is changed; only serial number 0 falls back to the
// old address.
void CQConverter::UpdateFoundAddr(std::uint16_t serial, std::int32_t model, std::uint8_t oldAddress,
                                  std::uint8_t newAddress) {
    if (!found_)
        return;
    std::optional<std::uint32_t> key;
    if (serial != 0) {
        TX_CtrScanInfo probe{};
        probe.model = model;
        probe.serialNumber = serial;
        if (found_->entries.count(FoundTable::keyOf(probe)))
            key = FoundTable::keyOf(probe);
    } else {
        key = found_->firstKeyAt(oldAddress);
    }
    if (!key)
        return;
    // Clashing controllers share an address, so the slot may belong to another entry and is
    // cleared only if it points to this one.
    if (found_->keyAt(oldAddress) == key)
        found_->clearAt(oldAddress);
    found_->moveTo(*key, newAddress);
}

std::int32_t CTelvexCvt::RescanForEnum(bool resolveClashes) {
    if (mode_ == TX_CvtModeNormal)
        return CQConverter::RescanForEnum(resolveClashes);
    return ScanLineAdvanced(false);
}

// A failed bitmap request returns before DropUnseen, so known controllers are not reported lost
// because one request failed. An address set in the bitmap whose record cannot be read leaves its
// entry unseen.
std::int32_t CTelvexCvt::ScanLineAdvanced(bool notify) {
    FoundTable& table = *found_;
    const bool first = table.begin(clock().tick());
    if (!first)
        table.markUnseen();
    auto pass = [&]() -> std::int32_t {
        adv::Bitmap bitmap{};
        if (std::int32_t r = RequestCtrBitmap(&bitmap); r < 0)
            return r;
        for (std::uint8_t address : adv::answeringAddresses(bitmap))
            if (std::optional<TX_CtrScanInfo> record = ControllerByAddress(address, true))
                NoteSeen(*record, first, notify);
        return 0;
    };
    if (std::int32_t r = pass(); r < 0)
        return r;
    if (notify_.has(notify::kCvtRepeatPass) && table.anyUnseen())
        if (std::int32_t r = pass(); r < 0)
            return r;
    if (!first)
        DropUnseen(notify);
    return 0;
}

void CTelvexCvt::ThreadStep(std::uint32_t& nextWait) {
    Locked l(*this, false);
    if (capture_ > 0)
        return;
    if (mode_ == TX_CvtModeNormal)
        return CQConverter::ThreadStep(nextWait);
    // has() is true only when settings exist, so the settings pointer read below is not null.
    if (!notify_.has(notify::kCvtScan) || !found_)
        return;
    const std::uint32_t period = notify_.settings()->scanPeriod;
    if (!ScanDue(nextWait, period))
        return;
    // Only shortens the wait: an earlier deadline already in nextWait is kept.
    nextWait = std::min(nextWait, period);
    ScanLineAdvanced(true); // a bitmap that did not come is tried again a period later
}

} // namespace telvex
