/*
 * Keeps a sparse map of bytes in which access through operator[] leaves an entry, while at() works
 * out a missing byte from its key and leaves the map unchanged.
 */
#include "ControllerMemory.h"

namespace emu {

namespace {
constexpr std::uint16_t kKeyRecordsAt = 192;
constexpr std::uint8_t kBankEvents = 2;
} // namespace

std::uint8_t ControllerMemory::freshByte(std::uint32_t key) {
    const auto bank = static_cast<std::uint8_t>(key >> 24);
    const auto page = static_cast<std::uint8_t>(key >> 16);
    const auto address = static_cast<std::uint16_t>(key);
    if (page != kPageEeprom)
        return 0;
    const bool keyRecord = (bank == 0 || bank == 1) && address >= kKeyRecordsAt;
    return keyRecord || bank == kBankEvents ? kErased : 0;
}

std::uint8_t& ControllerMemory::operator[](std::uint32_t k) {
    // try_emplace keeps a byte that is already there. Even a mere read through this operator
    // stores the fresh byte, after which written() returns true for it.
    return bytes_.try_emplace(k, freshByte(k)).first->second;
}

std::uint8_t ControllerMemory::at(std::uint8_t bank, std::uint8_t page,
                                  std::uint16_t address) const {
    const std::uint32_t k = key(bank, page, address);
    auto it = bytes_.find(k);
    return it != bytes_.end() ? it->second : freshByte(k);
}

} // namespace emu
