/*
 * Finds serial numbers by asking about windows of them: the caller takes window(), asks, and
 * passes the outcome to answer(), until window() gives nothing.
 */
#include "SerialSearch.h"

#include <algorithm>

namespace telvex {

namespace {
constexpr std::uint32_t kLastSerial = 0xFFFF;
// After a serial number is found the search looks just beyond it.
constexpr std::uint32_t kAfterFound = 9;
constexpr std::uint32_t kGrowth = 8;
} // namespace

std::optional<SerialWindow> SerialSearch::window() const {
    if (ended_)
        return std::nullopt;
    return SerialWindow{static_cast<std::uint16_t>(low_), static_cast<std::uint16_t>(high_)};
}

std::optional<std::uint16_t> SerialSearch::answer(bool answered) {
    if (ended_)
        return std::nullopt;
    if (answered) {
        narrowing_ = true;
        if (low_ < high_) {
            // The lower half is asked first, so 1..9 becomes 1..5.
            high_ = (low_ + high_) / 2;
            return std::nullopt;
        }
        const auto found = static_cast<std::uint16_t>(low_);
        if (low_ == kLastSerial) {
            ended_ = true;
            return found;
        }
        high_ = std::min(low_ + kAfterFound, kLastSerial);
        ++low_;
        narrowing_ = false;
        return found;
    }
    // Silence up to the last serial ends the search, which also keeps high_ + 1 in range below.
    if (high_ == kLastSerial) {
        ended_ = true;
        return std::nullopt;
    }
    if (low_ == high_)
        narrowing_ = false;
    const std::uint32_t width = low_ == high_ ? 1 : high_ - low_;
    const std::uint32_t start = high_ + 1;
    // Silence on 101..109 moves on to 110..174, eight times the width of 8. While narrowing,
    // silence on 1..5 gives 6..8.
    std::uint32_t end = std::min(start + (narrowing_ ? width : kGrowth * width), kLastSerial);
    if (narrowing_)
        end = (start + end) / 2;
    low_ = start;
    high_ = end;
    return std::nullopt;
}

} // namespace telvex
