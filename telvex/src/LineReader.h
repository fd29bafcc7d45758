// Reading from a port before or beside a converter object: the wait for input that every reader
// of the library shares, and the reader of CR-ended text lines that the converter probe uses.
#pragma once

#include <cstdint>
#include <string>

namespace telvex {

// After a text line, the next one must follow within this time (ms).
constexpr std::uint32_t kNextLineMs = 500;

// True when input waits at the port before the timeout (ms) passes, with its count; waits in
// slices of the check period (negative: no limit) on the port's input event, or looks every
// 100 ms when the port has none. Raises cvt_cancelled on the abort event (-1: none) and
// kanlo_error when the port fails.
bool WaitPortInput(void* port, std::uint32_t* count, std::uint32_t timeout, int abortFd,
                   std::int32_t checkPeriod);

// Bytes waiting at the port, appended to the buffer; their count. `known` is a count the caller
// has just had from the port (the input wait's); 0 asks the port. Port failures are raised.
std::size_t ReadWaiting(void* port, std::string& buffer, std::uint32_t known = 0);

// Reads `lines` CR-ended lines (0 or 1: one) into text, each followed by a LF: the first within
// firstTimeout ms, each further one within kNextLineMs of the line before. An empty first line is
// not taken; one LF left over before a line is skipped. 0, TX_E_NO_ANSWER when a wait passes first,
// TX_E_BAD_ANSWER when more than 4 KB come without a CR; port failures are raised.
std::int32_t ReadLines(void* port, std::string* text, std::int32_t lines,
                       std::uint32_t firstTimeout, std::int32_t checkPeriod, int abortFd);

} // namespace telvex
