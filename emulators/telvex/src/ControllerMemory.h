// A controller's two memories as the emulator keeps them: only the bytes ever written are
// stored; every other byte reads as a fresh controller leaves it.
#pragma once

#include <cstdint>
#include <map>

namespace emu {

class ControllerMemory {
public:
    static constexpr std::uint8_t kPageEeprom = 0xA0;
    static constexpr std::uint8_t kPageClock = 0xD0;
    static constexpr std::uint8_t kErased = 0x55;

    // The key of a byte: bank in bits 24-31, page in 16-23, address in 0-15.
    static constexpr std::uint32_t key(std::uint8_t bank, std::uint8_t page,
                                       std::uint16_t address) {
        return (std::uint32_t(bank) << 24) | (std::uint32_t(page) << 16) | address;
    }
    // A fresh controller's byte: the key records of banks 0 and 1 (from address 192) are erased
    // and the event ring of bank 2 is empty (0x55 both); everything else, the key tops and the
    // event pointers included, is 0.
    static std::uint8_t freshByte(std::uint32_t key);

    // The byte for reading and writing; a byte not written yet starts as the fresh one.
    std::uint8_t& operator[](std::uint32_t key);
    // The byte without storing it.
    std::uint8_t at(std::uint8_t bank, std::uint8_t page, std::uint16_t address) const;
    bool written(std::uint32_t key) const { return bytes_.count(key) != 0; }

private:
    std::map<std::uint32_t, std::uint8_t> bytes_;
};

} // namespace emu
