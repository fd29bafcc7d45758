// Lock times, time zones and keys: the tables of banks 0 and 1 by which a controller decides who
// may pass. Key operations address either one bank or, on interleaved controllers, one list
// spread over both banks (even key indexes in bank 0, odd ones in bank 1).
#include "Controller.h"
#include "CtrRecords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace telvex {

namespace {

// A key start: the index after the last used record; a clear count: every record up to the top.
constexpr std::int32_t kUpToTop = 0x7FFFFFFF;
// The largest memory transfer any model takes, in bytes.
constexpr std::size_t kMaxTransfer = 255;

// Banks 0 and 1 hold the tables; bank 2 is the event ring.
void requireTableBank(std::int32_t bank) {
    if (bank != 0 && bank != 1)
        throw tx_error(TX_E_INVALIDARG);
}

// Zones start to start + count - 1 of a bank, as a read or write takes them: bank 0 from zone
// -9, the other bank from zone 0, none past zone 6.
void requireZones(std::int32_t start, const void* zones, std::int32_t count, std::int32_t bank) {
    requireTableBank(bank);
    const std::int32_t first = bank == 0 ? ctr::kFirstZone : 0;
    if (start < first || !zones || count <= 0 ||
        std::int64_t(start) + count > std::int64_t(ctr::kLastZone) + 1)
        throw tx_error(TX_E_INVALIDARG);
}

// Zones in chunks of the transfer block: step(done, n) moves the next n zones; after each chunk
// the progress callback hears of the zones done before it, against `total`.
template <class Step>
std::int32_t zoneChunks(std::int32_t count, std::int32_t total, std::int32_t block,
                        TX_ProgressProc progress, void* user, Step&& step) {
    const std::int32_t chunk = std::max(1, block / ctr::kZoneBytes);
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t n = std::min(chunk, count - done);
        step(done, n);
        if (progress && !progress(done, total, user))
            return TX_S_CANCELLED;
        done += n;
    }
    return 0;
}

// The first `count` of the zones from `start` on, as the base class stores them.
std::int32_t writeZones(CQController& c, std::int32_t start, const TX_CtrTimeZone* zones,
                        std::int32_t count, std::int32_t total, TX_ProgressProc progress,
                        void* user, std::int32_t bank) {
    return zoneChunks(
        count, total, c.blockSize(), progress, user, [&](std::int32_t done, std::int32_t n) {
            std::array<std::uint8_t, kMaxTransfer> bytes{};
            for (std::int32_t j = 0; j < n; ++j) {
                const std::int32_t zone = start + done + j;
                auto z = ctr::encodeZone(zones[done + j], ctr::zoneHasMode(bank, zone));
                std::memcpy(bytes.data() + ctr::kZoneBytes * j, z.data(), z.size());
            }
            c.WriteMem(static_cast<std::uint8_t>(bank), ctr::kPageEeprom,
                       ctr::zoneAddress(start + done), bytes.data(),
                       static_cast<std::uint8_t>(ctr::kZoneBytes * n));
        });
}

// The records one key operation moves in one bank: slots first to first + count - 1.
struct BankPart {
    std::uint8_t bank = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::int32_t top = 0;   // the bank's top index, once read
    std::int32_t moved = 0; // records moved so far
};
using BankParts = std::vector<BankPart>;
using Tops = std::array<std::int32_t, 2>;

// How a controller's key indexes map onto its banks, and the transfers of key records.
class KeyTable {
public:
    explicit KeyTable(CQController& c)
        : c_(c), size_(ctr::keyRecordBytes(c.flags())),
          interleaved_((c.flags() & CtrFlagInterleaved) != 0), capacity_(c.keyBankCapacity()),
          chunk_(std::max(1, c.blockSize() / size_)) {}

    bool interleaved() const { return interleaved_; }

    // The caller's bank: 0 or 1, except on interleaved controllers, where it is not used.
    void requireBank(std::int32_t bank) const {
        if (!interleaved_)
            requireTableBank(bank);
    }

    // The parts of `count` records from key index k: the bank's own slots, or on interleaved
    // controllers slot k / 2 of bank k & 1 on, both banks taking half and the bank of k the odd
    // one; bank 0 first.
    BankParts parts(std::int32_t k, std::int32_t count, std::int32_t bank, const Tops& tops) const {
        if (!interleaved_)
            return {{static_cast<std::uint8_t>(bank), k, count, tops[bank & 1]}};
        const std::int32_t own = k & 1, half = count / 2, odd = count % 2;
        return {{0, k / 2 + own, half + (own == 0 ? odd : 0), tops[0]},
                {1, k / 2, half + (own == 1 ? odd : 0), tops[1]}};
    }
    // The parts from key index k up to each bank's top.
    BankParts partsToTops(std::int32_t k, std::int32_t bank, const Tops& tops) const {
        BankParts ps = parts(k, 0, bank, tops);
        for (BankPart& p : ps)
            p.count = std::max(0, p.top - p.first);
        return ps;
    }
    // Where a bank's slot lies in the caller's array of a range starting at key index k: on
    // interleaved controllers the two banks alternate, starting with the bank of k.
    std::int32_t position(std::int32_t k, const BankPart& p, std::int32_t slot) const {
        return interleaved_ ? 2 * slot + p.bank - k : slot - p.first;
    }

    // Each part within its bank and within the 16-bit addresses: else TX_E_INVALIDARG.
    void requireWithin(const BankParts& ps) const {
        for (const BankPart& p : ps) {
            const std::int64_t end = std::int64_t(p.first) + p.count;
            if (p.count > 0 && (p.first < 0 || end > capacity_ ||
                                ctr::kKeyRecordsAt + std::int64_t(size_) * end > 0x10000))
                throw tx_error(TX_E_INVALIDARG);
        }
    }

    // The tops the operation needs: the bank's, or both on interleaved controllers.
    Tops readTops(std::int32_t bank) const {
        Tops t{};
        if (interleaved_) {
            t[0] = c_.KeyTopIndex(0);
            t[1] = c_.KeyTopIndex(1);
        } else {
            t[bank] = c_.KeyTopIndex(static_cast<std::uint8_t>(bank));
        }
        return t;
    }
    // The index after the last used record of the caller's list.
    std::int32_t listTop(const Tops& t, std::int32_t bank) const {
        return interleaved_ ? std::max(2 * t[0] - 1, 2 * t[1]) : t[bank];
    }

    // Records of a part in rounds of one chunk per part, in the order of the parts:
    // step(part, first slot, n) moves a chunk. When `report` is set the progress callback hears
    // after each chunk of the records moved so far, against `total`; FALSE stops at once.
    template <class Step>
    std::int32_t rounds(BankParts& ps, std::int32_t total, TX_ProgressProc progress, void* user,
                        bool report, Step&& step) const {
        std::int32_t done = 0;
        auto left = [&] {
            return std::any_of(ps.begin(), ps.end(),
                               [](const BankPart& p) { return p.moved < p.count; });
        };
        while (left()) {
            for (BankPart& p : ps) {
                const std::int32_t n = std::min(chunk_, p.count - p.moved);
                if (n <= 0)
                    continue;
                step(p, p.first + p.moved, n);
                p.moved += n;
                done += n;
                if (report && progress && !progress(done, total, user))
                    return TX_S_CANCELLED;
            }
        }
        return 0;
    }

    frame::Bytes read(std::uint8_t bank, std::int32_t slot, std::int32_t n) const {
        return c_.ReadMem(bank, ctr::kPageEeprom, address(slot), bytes(n));
    }
    void write(std::uint8_t bank, std::int32_t slot, const std::uint8_t* records,
               std::int32_t n) const {
        c_.WriteMem(bank, ctr::kPageEeprom, address(slot), records, bytes(n));
    }
    void decode(const std::uint8_t* record, TX_CtrKey* key) const {
        ctr::decodeKey(record, c_.flags(), key);
    }
    void encode(const TX_CtrKey& key, std::uint8_t* record) const {
        ctr::encodeKey(key, c_.flags(), record);
    }

    // After a write: a bank whose top lies below the end of what was written takes as its top
    // the end of the last written record that is not free, looked for from the last one down to
    // the record just below the old top (one bank: the top never moves down) or down to the first
    // written record (interleaved: all written beyond that one were free); none found, the top
    // stays.
    void moveTopsAfterWrite(const BankParts& ps, std::int32_t k, const TX_CtrKey* keys) const {
        for (const BankPart& p : ps) {
            if (p.top >= p.first + p.count)
                continue;
            const std::int32_t lowest = interleaved_ ? p.first : std::max(p.first, p.top - 1);
            for (std::int32_t slot = p.first + p.count - 1; slot >= lowest; --slot) {
                if (!keys[position(k, p, slot)].erased) {
                    c_.WriteKeyTop(p.bank, slot + 1);
                    break;
                }
            }
        }
    }
    // After a clear: a bank whose erased records start below its top and reach it has its top
    // moved down to where they start.
    void moveTopsAfterClear(const BankParts& ps) const {
        for (const BankPart& p : ps)
            if (p.first < p.top && p.first + p.moved >= p.top)
                c_.WriteKeyTop(p.bank, p.first);
    }

    std::int32_t size() const { return size_; }
    std::int32_t chunk() const { return chunk_; }

private:
    std::uint16_t address(std::int32_t slot) const {
        return static_cast<std::uint16_t>(ctr::kKeyRecordsAt + size_ * slot);
    }
    std::uint8_t bytes(std::int32_t n) const { return static_cast<std::uint8_t>(size_ * n); }

    CQController& c_;
    std::int32_t size_;
    bool interleaved_;
    std::int32_t capacity_;
    std::int32_t chunk_;
};

std::int32_t total(const BankParts& ps) {
    std::int32_t n = 0;
    for (const BankPart& p : ps)
        n += p.count;
    return n;
}

} // namespace

std::int32_t CQController::ReadLockTimes(std::int32_t* open, std::int32_t* let,
                                         std::int32_t* maximum, std::int32_t bank) {
    requireTableBank(bank);
    frame::Bytes b = ReadMem(static_cast<std::uint8_t>(bank), ctr::kPageEeprom, ctr::kLockTimesAt,
                             ctr::kLockTimesBytes);
    std::int32_t* outs[ctr::kLockTimesBytes] = {open, let, maximum};
    for (std::size_t i = 0; i < ctr::kLockTimesBytes; ++i)
        if (outs[i])
            *outs[i] = b[i] * ctr::kLockTimeUnit;
    return 0;
}

std::int32_t CQController::WriteLockTimes(std::uint32_t mask, std::int32_t open, std::int32_t let,
                                          std::int32_t maximum, std::int32_t bank) {
    requireTableBank(bank);
    for (const ctr::MemoryRun& run : ctr::lockTimeWrites(mask, open, let, maximum))
        WriteMem(static_cast<std::uint8_t>(bank), ctr::kPageEeprom, run.address, run.bytes.data(),
                 static_cast<std::uint8_t>(run.bytes.size()));
    return 0;
}

std::int32_t CQController::ReadTimeZones(std::int32_t start, TX_CtrTimeZone* zones,
                                         std::int32_t count, TX_ProgressProc progress, void* user,
                                         std::int32_t bank) {
    requireZones(start, zones, count, bank);
    return zoneChunks(
        count, count, caps_.block, progress, user, [&](std::int32_t done, std::int32_t n) {
            frame::Bytes b = ReadMem(static_cast<std::uint8_t>(bank), ctr::kPageEeprom,
                                     ctr::zoneAddress(start + done),
                                     static_cast<std::uint8_t>(ctr::kZoneBytes * n));
            for (std::int32_t j = 0; j < n; ++j)
                ctr::decodeZone(b.data() + ctr::kZoneBytes * j,
                                ctr::zoneHasMode(bank, start + done + j), &zones[done + j]);
        });
}

std::int32_t CQController::WriteTimeZones(std::int32_t start, const TX_CtrTimeZone* zones,
                                          std::int32_t count, TX_ProgressProc progress, void* user,
                                          std::int32_t bank) {
    requireZones(start, zones, count, bank);
    return writeZones(*this, start, zones, count, count, progress, user, bank);
}

std::int32_t COmbrelNetCtr::WriteTimeZones(std::int32_t start, const TX_CtrTimeZone* zones,
                                           std::int32_t count, TX_ProgressProc progress, void* user,
                                           std::int32_t bank) {
    if (!caps_.offers(Gate::Power))
        return CQController::WriteTimeZones(start, zones, count, progress, user, bank);
    if (bank != 0)
        throw tx_error(TX_E_INVALIDARG);
    requireZones(start, zones, count, bank);
    const std::int32_t beforeSix = std::min(count, ctr::kLastZone - start);
    std::int32_t r = writeZones(*this, start, zones, beforeSix, count, progress, user, bank);
    if (r != 0 || beforeSix == count)
        return r;
    {
        // The cached settings and the block written from them stay in step.
        CQConverter::Locked lock(converter());
        const TX_CtrElectroConfig& cache = powerCache();
        TX_CtrElectroConfig record{cache.powerA, cache.powerB, zones[beforeSix]};
        WriteElectroConfig(&record, true);
    }
    if (progress && !progress(beforeSix, count, user))
        return TX_S_CANCELLED;
    return 0;
}

std::int32_t CQController::EnumTimeZones(std::int32_t start, TX_EnumZoneProc callback, void* user,
                                         std::int32_t bank) {
    requireTableBank(bank);
    if (start < 0 || start > ctr::kLastZone || !callback)
        throw tx_error(TX_E_INVALIDARG);
    const std::int32_t chunk = std::max(1, caps_.block / ctr::kZoneBytes);
    for (std::int32_t zone = start; zone <= ctr::kLastZone;) {
        const std::int32_t n = std::min(chunk, ctr::kLastZone + 1 - zone);
        frame::Bytes b =
            ReadMem(static_cast<std::uint8_t>(bank), ctr::kPageEeprom, ctr::zoneAddress(zone),
                    static_cast<std::uint8_t>(ctr::kZoneBytes * n));
        for (std::int32_t j = 0; j < n; ++j, ++zone) {
            TX_CtrTimeZone z{};
            ctr::decodeZone(b.data() + ctr::kZoneBytes * j, false, &z);
            if (!callback(zone, &z, user))
                return TX_S_CANCELLED;
        }
    }
    return 0;
}

std::int32_t CQController::keyBankCapacity() const {
    return (flags_ & CtrFlagInterleaved) ? keyCapacity_ / 2 : keyCapacity_;
}

std::int32_t CQController::KeyTopIndex(std::uint8_t bank) {
    frame::Bytes b = Execute(ctr::readKeyTop(caps_.memory.read, bank));
    return ctr::keyTopIndex(b.data(), keyBankCapacity(), flags_);
}

void CQController::WriteKeyTop(std::uint8_t bank, std::int32_t index) {
    auto b = ctr::encodeKeyTop(index, flags_);
    WriteMem(bank, ctr::kPageEeprom, ctr::kKeyTopAt, b.data(), ctr::kKeyTopBytes);
}

std::int32_t CQController::ReadKeys(std::int32_t start, TX_CtrKey* keys, std::int32_t count,
                                    TX_ProgressProc progress, void* user, std::int32_t bank) {
    KeyTable t(*this);
    t.requireBank(bank);
    if (start < 0 || !keys || count <= 0)
        throw tx_error(TX_E_INVALIDARG);
    BankParts ps = t.parts(start, count, bank, {});
    t.requireWithin(ps);
    CQConverter::Locked lock(*converter_);
    // A single record of an interleaved list is read directly, without progress.
    const bool report = !(t.interleaved() && count < 2);
    return t.rounds(ps, count, progress, user, report,
                    [&](const BankPart& p, std::int32_t slot, std::int32_t n) {
                        frame::Bytes b = t.read(p.bank, slot, n);
                        for (std::int32_t j = 0; j < n; ++j)
                            t.decode(b.data() + t.size() * j,
                                     &keys[t.position(start, p, slot + j)]);
                    });
}

std::int32_t CQController::WriteKeys(std::int32_t start, const TX_CtrKey* keys, std::int32_t count,
                                     TX_ProgressProc progress, void* user, std::int32_t bank,
                                     bool updateTop) {
    KeyTable t(*this);
    t.requireBank(bank);
    if (start < 0 || !keys || count <= 0)
        throw tx_error(TX_E_INVALIDARG);
    const bool atTop = start == kUpToTop;
    if (!atTop)
        t.requireWithin(t.parts(start, count, bank, {}));
    CQConverter::Locked lock(*converter_);
    Tops tops{};
    if (updateTop || atTop) {
        tops = t.readTops(bank);
        if (atTop)
            start = t.listTop(tops, bank);
    }
    BankParts ps = t.parts(start, count, bank, tops);
    t.requireWithin(ps);
    const bool report = !(t.interleaved() && count < 2);
    std::int32_t r = t.rounds(ps, count, progress, user, report,
                              [&](const BankPart& p, std::int32_t slot, std::int32_t n) {
                                  std::array<std::uint8_t, kMaxTransfer> records{};
                                  for (std::int32_t j = 0; j < n; ++j)
                                      t.encode(keys[t.position(start, p, slot + j)],
                                               records.data() + t.size() * j);
                                  t.write(p.bank, slot, records.data(), n);
                              });
    if (r == 0 && updateTop)
        t.moveTopsAfterWrite(ps, start, keys);
    return r;
}

std::int32_t CQController::ClearKeys(std::int32_t start, std::int32_t count,
                                     TX_ProgressProc progress, void* user, std::int32_t bank,
                                     bool updateTop) {
    KeyTable t(*this);
    t.requireBank(bank);
    if (start < 0 || count <= 0)
        throw tx_error(TX_E_INVALIDARG);
    const bool toTop = count == kUpToTop;
    if (!toTop)
        t.requireWithin(t.parts(start, count, bank, {}));
    CQConverter::Locked lock(*converter_);
    Tops tops{};
    if (updateTop || toTop)
        tops = t.readTops(bank);
    BankParts ps = toTop ? t.partsToTops(start, bank, tops) : t.parts(start, count, bank, tops);
    t.requireWithin(ps);
    const bool report = !(t.interleaved() && count < 2);
    std::array<std::uint8_t, kMaxTransfer> erased;
    erased.fill(ctr::kErased);
    std::int32_t r = t.rounds(ps, total(ps), progress, user, report,
                              [&](const BankPart& p, std::int32_t slot, std::int32_t n) {
                                  t.write(p.bank, slot, erased.data(), n);
                              });
    // Stopped by the callback, the records erased so far still move the top.
    if (updateTop)
        t.moveTopsAfterClear(ps);
    return r;
}

std::int32_t CQController::GetKeyTopIndex(std::int32_t* top, std::int32_t bank) {
    KeyTable t(*this);
    t.requireBank(bank);
    if (!top)
        throw tx_error(TX_E_INVALIDARG);
    CQConverter::Locked lock(*converter_);
    *top = t.listTop(t.readTops(bank), bank);
    return 0;
}

std::int32_t CQController::EnumKeys(std::int32_t start, TX_EnumRecordProc callback, void* user,
                                    std::int32_t bank) {
    KeyTable t(*this);
    t.requireBank(bank);
    if (start < 0 || !callback)
        throw tx_error(TX_E_INVALIDARG);
    CQConverter::Locked lock(*converter_);
    BankParts ps = t.partsToTops(start, bank, t.readTops(bank));
    t.requireWithin(ps);
    const std::int32_t all = total(ps);
    std::int32_t handed = 0;
    if (!t.interleaved()) {
        // Positions count the records handed before this one.
        BankPart& p = ps[0];
        while (p.moved < p.count) {
            const std::int32_t n = std::min(t.chunk(), p.count - p.moved);
            const std::int32_t first = p.first + p.moved;
            frame::Bytes b = t.read(p.bank, first, n);
            p.moved += n;
            for (std::int32_t j = 0; j < n; ++j) {
                TX_CtrKey key{};
                t.decode(b.data() + t.size() * j, &key);
                if (!callback(first + j, &key, handed++, all, user))
                    return TX_S_CANCELLED;
            }
        }
        return 0;
    }
    // Interleaved: each round reads a chunk of the start's bank, then of the other bank, and
    // hands the records index by index; an index whose bank has nothing left in the round is
    // passed over. Positions count the records handed including this one.
    struct Chunk {
        frame::Bytes bytes;
        std::int32_t first = 0;
        std::int32_t n = 0;
    };
    const std::int32_t own = start & 1;
    std::int32_t index = start;
    while (ps[0].moved < ps[0].count || ps[1].moved < ps[1].count) {
        Chunk chunks[2];
        for (std::int32_t b : {own, 1 - own}) {
            BankPart& p = ps[b];
            Chunk& c = chunks[b];
            c.first = p.first + p.moved;
            c.n = std::min(t.chunk(), p.count - p.moved);
            if (c.n <= 0) {
                c.n = 0;
                continue;
            }
            c.bytes = t.read(p.bank, c.first, c.n);
            p.moved += c.n;
        }
        for (std::int32_t left = chunks[0].n + chunks[1].n; left > 0; ++index) {
            const Chunk& c = chunks[index & 1];
            const std::int32_t slot = index / 2;
            if (slot < c.first || slot >= c.first + c.n)
                continue;
            TX_CtrKey key{};
            t.decode(c.bytes.data() + t.size() * (slot - c.first), &key);
            --left;
            if (!callback(index, &key, ++handed, all, user))
                return TX_S_CANCELLED;
        }
    }
    return 0;
}

} // namespace telvex
