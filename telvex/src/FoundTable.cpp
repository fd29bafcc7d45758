/*
 * Keeps the controllers of a line scan in two linked tables: entries by key and, in keys_, the key
 * last seen at each address. A search pass runs begin, then markUnseen when it is not the first,
 * see for each controller that answers, and dropUnseen for those that did not. The two tables can
 * differ on purpose, as several entries may share an address while keys_ names just one of them.
 */
#include "FoundTable.h"

namespace telvex {

namespace {
constexpr std::uint32_t kChangedAddress = 1, kChangedVersion = 2, kChangedFlags = 4;
}

std::uint32_t FoundTable::keyOf(const TX_CtrScanInfo& r) {
    // Records with the same model and serial number are one controller to the table, whatever
    // their addresses.
    return (static_cast<std::uint32_t>(r.model) << 16) | r.serialNumber;
}

TX_CtrScanChange FoundTable::changeOf(const TX_CtrScanInfo& before, const TX_CtrScanInfo& now) {
    TX_CtrScanChange c{};
    if (before.address != now.address)
        c.mask |= kChangedAddress;
    if (before.version != now.version)
        c.mask |= kChangedVersion;
    if (before.flags != now.flags)
        c.mask |= kChangedFlags;
    c.info = now;
    c.oldVersion = before.version;
    c.oldAddress = before.address;
    return c;
}

FoundTable::FoundTable() = default;

bool FoundTable::begin(std::uint32_t now) {
    const bool first = !scanned;
    scanned = true;
    lastScan = now;
    if (first) {
        entries.clear();
        keys_.fill(std::nullopt);
        scanPosition = 0;
    }
    return first;
}

void FoundTable::markUnseen() {
    // Only this bit is set, so a kToMove mark outlives the pass.
    for (auto& [key, e] : entries)
        e.state |= kNotSeen;
    keys_.fill(std::nullopt);
}

bool FoundTable::anyUnseen() const {
    for (const auto& [key, e] : entries)
        if (e.state & kNotSeen)
            return true;
    return false;
}

std::vector<TX_CtrScanInfo> FoundTable::dropUnseen() {
    std::vector<TX_CtrScanInfo> lost;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.state & kNotSeen) {
            lost.push_back(it->second.record);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    return lost;
}

FoundTable::Seen FoundTable::see(const TX_CtrScanInfo& record) {
    const std::uint32_t key = keyOf(record);
    Seen seen;
    auto it = entries.find(key);
    if (it == entries.end()) {
        entries.emplace(key, Entry{record, 0});
        seen.added = true;
    } else {
        Entry& e = it->second;
        // Compared before the record is overwritten below, or no difference would ever show.
        seen.change = changeOf(e.record, record);
        // A controller that moved is no longer the one last seen at its old address: a poll of
        // that address must not take it for lost.
        if (e.record.address != record.address && keyAt(e.record.address) == key)
            keys_[e.record.address].reset();
        e.record = record;
        e.state = static_cast<std::uint8_t>(e.state & ~kNotSeen);
    }
    // The latest controller seen at an address takes it over; another one there keeps its entry.
    keys_[record.address] = key;
    return seen;
}

std::optional<std::uint32_t> FoundTable::keyAt(std::uint8_t address) const {
    return keys_[address];
}

void FoundTable::clearAt(std::uint8_t address) {
    keys_[address].reset();
}

std::optional<std::uint8_t> FoundTable::moveTo(std::uint32_t key, std::uint8_t newAddress) {
    auto it = entries.find(key);
    if (it == entries.end())
        return std::nullopt;
    const std::uint8_t old = it->second.record.address;
    // Another controller may have been seen at the old address since, and its key must stay.
    // Clearing comes before setting, so a move to the same address keeps the key.
    if (keys_[old] == key)
        keys_[old].reset();
    it->second.record.address = newAddress;
    keys_[newAddress] = key;
    return old;
}

std::optional<std::uint32_t> FoundTable::firstKeyAt(std::uint8_t address) const {
    // Searches the records, not keys_, so it also finds a controller whose address was cleared or
    // taken over by another.
    for (const auto& [key, e] : entries)
        if (e.record.address == address)
            return key;
    return std::nullopt;
}

void FoundTable::erase(std::uint32_t key) {
    // keys_ is not touched: the address can still name the key until clearAt or a new see there.
    entries.erase(key);
}

} // namespace telvex
