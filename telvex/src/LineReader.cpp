#include "LineReader.h"

#include "Errors.h"
#include "Sync.h"
#include "TextReply.h"
#include "kanlo.h"
#include "telvex.h"

#include <algorithm>

namespace telvex {

namespace {
// Input held without a CR at most: a line that never ends is a bad answer, not a growing buffer.
constexpr std::size_t kMaxLineBytes = 4096;
} // namespace

bool WaitPortInput(void* port, std::uint32_t* count, std::uint32_t timeout, int abortFd,
                   std::int32_t checkPeriod) {
    Clock& clk = clock();
    const std::uint32_t start = clk.tick();
    std::uint32_t slice = static_cast<std::uint32_t>(checkPeriod);
    for (;;) {
        int inputFd = -1;
        if (KL_StartWaitEvent(port, &inputFd) < 0) {
            inputFd = -1;
            if (slice >= 100)
                slice = 100; // without the input event, look at the port at least this often
        }
        const std::uint32_t elapsed = clk.tick() - start; // modulo 2^32: survives the tick wrap
        const std::uint32_t left = elapsed >= timeout ? 0 : timeout - elapsed;
        // The input event is signalled while input waits, so with it the count is asked after the
        // wait (one of no time once the time is up): a reader that has just taken everything
        // would otherwise ask the port for nothing before each byte of a reply. Without the event
        // the port is looked at first.
        auto look = [&] {
            checkKanlo(KL_GetInCount(port, count));
            return *count > 0;
        };
        if (inputFd < 0) {
            if (look())
                return true;
            if (left == 0)
                return false;
        }
        int fds[2];
        int n = 0, abortIndex = -1;
        if (inputFd >= 0)
            fds[n++] = inputFd;
        if (abortFd >= 0) {
            abortIndex = n;
            fds[n++] = abortFd;
        }
        const int which = clk.waitAny(fds, n, std::min(left, slice));
        if (which >= 0 && which == abortIndex)
            throw cvt_cancelled();
        if (inputFd >= 0) {
            if (look())
                return true;
            if (left == 0)
                return false;
        }
    }
}

std::size_t ReadWaiting(void* port, std::string& buffer, std::uint32_t known) {
    std::uint32_t n = known;
    if (n == 0)
        checkKanlo(KL_GetInCount(port, &n));
    if (n == 0)
        return 0;
    const std::size_t old = buffer.size();
    buffer.resize(old + n);
    std::uint32_t got = 0;
    try {
        checkKanlo(KL_Read(port, buffer.data() + old, n, &got));
    } catch (...) {
        buffer.resize(old);
        throw;
    }
    buffer.resize(old + std::min(got, n));
    return buffer.size() - old;
}

std::int32_t ReadLines(void* port, std::string* text, std::int32_t lines,
                       std::uint32_t firstTimeout, std::int32_t checkPeriod, int abortFd) {
    const std::int32_t wanted = std::max(lines, 1);
    text->clear();
    std::string buffer;
    Clock& clk = clock();
    std::uint32_t noted = clk.tick();
    std::uint32_t timeout = firstTimeout;
    std::int32_t taken = 0;
    std::uint32_t count = 0; // what the last input wait found
    for (;;) {
        if (buffer.find('\r') == std::string::npos) {
            ReadWaiting(port, buffer, count);
            count = 0;
            if (buffer.size() > kMaxLineBytes && buffer.find('\r') == std::string::npos)
                return TX_E_BAD_ANSWER;
        }
        if (std::optional<std::string> line = takeLine(buffer)) {
            if (taken > 0 || !line->empty()) {
                text->append(*line).append("\r\n");
                if (++taken >= wanted)
                    return 0;
            }
            noted = clk.tick();
            timeout = kNextLineMs;
            continue;
        }
        const std::uint32_t elapsed = clk.tick() - noted;
        if (elapsed >= timeout ||
            !WaitPortInput(port, &count, timeout - elapsed, abortFd, checkPeriod))
            return TX_E_NO_ANSWER;
    }
}

} // namespace telvex
