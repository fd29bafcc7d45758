// What every export shares: handle lookup with a reference for the call, and the mapping of
// internal failures (tx_error and its kinds, memory exhaustion, anything else) to result codes.
#pragma once

#include "Errors.h"
#include "TxLib.h"
#include "telvex.h"

#include <new>

namespace telvex {

template <class F> std::int32_t guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return currentErrorCode();
    }
}

// The object of the wanted class behind a live handle, referenced for the call; empty for a
// null, unknown, closed or foreign handle.
template <class T> Ref<T> handleAs(void* handle) {
    Ref<TxObject> o;
    try {
        o = CTxLib::lookup(handle);
    } catch (...) {
        return {};
    }
    T* t = o ? dynamic_cast<T*>(o.get()) : nullptr;
    if (!t)
        return {};
    o.release();
    return Ref<T>::adopt(t);
}

} // namespace telvex
