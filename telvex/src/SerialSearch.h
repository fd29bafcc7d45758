// The search over serial numbers as windows: which range of serial numbers to ask next, from the
// answers so far. No I/O: the converter asks each window on its line (any answer means that at
// least one controller's serial number lies in it) and tells the search what it heard. Empty
// windows grow eightfold, answered ones halve until one serial number is left.
#pragma once

#include <cstdint>
#include <optional>

namespace telvex {

struct SerialWindow {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};

class SerialSearch {
public:
    // The window to ask next; nothing once every serial number is covered.
    std::optional<SerialWindow> window() const;
    // The answer to the window last given: a serial number found when an answered window holds
    // just one.
    std::optional<std::uint16_t> answer(bool answered);

private:
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0x7FFF;
    bool narrowing_ = false;
    bool ended_ = false;
};

} // namespace telvex
