// The library's one internal error channel: a failure raised anywhere inside carries the result
// code the caller gets for it; the C boundary (Boundary.h) turns it back into that code.
#pragma once

#include "telvex.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>

namespace telvex {

class tx_error : public std::exception {
public:
    explicit tx_error(std::int32_t code) : code_(code) {
        std::snprintf(text_, sizeof text_, "telvex error 0x%08X", static_cast<unsigned>(code));
    }
    std::int32_t code() const noexcept { return code_; }
    const char* what() const noexcept override { return text_; }

private:
    std::int32_t code_;
    char text_[32];
};

// The converter's abort event was signalled during a wait.
class cvt_cancelled : public tx_error {
public:
    cvt_cancelled() : tx_error(TX_E_ABORT) {}
};

// A failed port library call; carries its negative code, which reaches the caller unchanged.
class kanlo_error : public tx_error {
public:
    using tx_error::tx_error;
};

// The result code of the exception being handled (call inside a catch block): a tx_error's own,
// E_OUTOFMEMORY for memory exhaustion, E_FAIL for anything else.
inline std::int32_t currentErrorCode() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return TX_E_OUTOFMEMORY;
    } catch (const tx_error& e) {
        return e.code();
    } catch (...) {
        return TX_E_FAIL;
    }
}

// Whether the exception being handled is a request's failure code (no answer, a refusal, a bad
// answer) rather than a raised failure (the port library, a cancellation, memory, anything else).
inline bool currentIsRequestFailure() noexcept {
    try {
        throw;
    } catch (const kanlo_error&) {
        return false;
    } catch (const cvt_cancelled&) {
        return false;
    } catch (const tx_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Runs f: 0, or the code of a request's failure (no answer, a refusal, a bad answer...); raised
// failures (the port library, a cancellation, memory) pass on.
template <class F> std::int32_t requestCode(F&& f) {
    try {
        f();
        return 0;
    } catch (...) {
        if (!currentIsRequestFailure())
            throw;
        return currentErrorCode();
    }
}

// Raises kanlo_error for a negative port library result and passes any other through.
inline std::int32_t checkKanlo(std::int32_t result) {
    if (result < 0)
        throw kanlo_error(result);
    return result;
}

} // namespace telvex
