// The found-controller table of a converter's line scan: the controllers seen on the line by key
// (model << 16 | serial number) with their records and pass state, the key last seen at each
// address, and where the scan stands. No I/O: the scans (LineScan.cpp) ask the line and tell the
// table what they saw; the table says what changed, and the scans queue it.
#pragma once

#include "telvex.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace telvex {

class FoundTable {
public:
    // State bits of an entry.
    static constexpr std::uint8_t kNotSeen = 0x01; // not seen yet in the current pass
    static constexpr std::uint8_t kToMove = 0x08;  // to be given a free address
    static constexpr std::uint32_t kNotScanned = 255;

    struct Entry {
        TX_CtrScanInfo record{};
        std::uint8_t state = 0;
    };
    static std::uint32_t keyOf(const TX_CtrScanInfo& record);
    // The change mask (1 address, 2 version, 4 flags) between two records of a controller, with
    // the new values and the old version and address.
    static TX_CtrScanChange changeOf(const TX_CtrScanInfo& before, const TX_CtrScanInfo& now);

    FoundTable();

    // A pass or poll step starts now; true when it is the first (the table is emptied then).
    bool begin(std::uint32_t now);
    // A later search pass: every entry is not seen yet, and no address names a key.
    void markUnseen();
    bool anyUnseen() const;
    // Entries still not seen leave the table; their records.
    std::vector<TX_CtrScanInfo> dropUnseen();

    // A controller seen: its key at its address (taken from any address it was seen at before),
    // a new entry or the known one seen and given the new values.
    struct Seen {
        bool added = false;
        TX_CtrScanChange change{}; // mask 0 when nothing the scan compares differs
    };
    Seen see(const TX_CtrScanInfo& record);

    // The address table: the key last seen at an address.
    std::optional<std::uint32_t> keyAt(std::uint8_t address) const;
    void clearAt(std::uint8_t address);
    // The entry of a key takes a new address; the old one is cleared where it named the key.
    // The old address, or nothing without such an entry.
    std::optional<std::uint8_t> moveTo(std::uint32_t key, std::uint8_t newAddress);
    // The first entry in key order at an address.
    std::optional<std::uint32_t> firstKeyAt(std::uint8_t address) const;
    void erase(std::uint32_t key);

    std::map<std::uint32_t, Entry> entries;
    // Whether a pass or step has run: a tick of 0 is a moment like any other after the wrap.
    bool scanned = false;
    std::uint32_t lastScan = 0;
    std::uint32_t scanPosition = kNotScanned;
    // A new table or a caller's call for a scan afresh: the next pass is not held back by the
    // scan period.
    bool rescanNow = true;
    // The address poll's controller at address 0 or 1 waiting for a free address.
    struct PendingMove {
        std::int32_t model = 0;
        std::int32_t address = -1; // none
    } pending;

private:
    std::array<std::optional<std::uint32_t>, 256> keys_;
};

} // namespace telvex
