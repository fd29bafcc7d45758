#pragma once

#include "fb/FbConnection.h"
#include "fb/FbError.h"
#include "fb/FbRef.h"

#include <firebird/Interface.h>

// Access to the client library's master interface and a status wrapper that turns Firebird's
// status vector into FbError.
namespace fbapi {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

[[noreturn]] void raise(const Firebird::FbException& e);
[[noreturn]] void raise(Firebird::IStatus* status);

// Runs f(status) and converts a Firebird exception into FbError.
template <class F> auto call(F&& f) {
    Firebird::ThrowStatusWrapper st(master()->getStatus());
    try {
        if constexpr (std::is_void_v<decltype(f(&st))>) {
            f(&st);
            st.dispose();
        } else {
            auto r = f(&st);
            st.dispose();
            return r;
        }
    } catch (const Firebird::FbException& e) {
        st.dispose();
        raise(e);
    } catch (...) {
        st.dispose();
        throw;
    }
}

// call() for an operation of the connection: an error that says the connection broke marks it
// lost before it is thrown.
template <class F> auto callOn(FbConnection& conn, F&& f) {
    try {
        return call(std::forward<F>(f));
    } catch (const FbError& e) {
        conn.noteFailure(e);
        throw;
    }
}

// Runs a call that ends the object's life (close, free, detach, rollback) as f(object, status).
// Such a call releases the object itself when it succeeds; when it fails the object is released
// here all the same, and the error is thrown. The handle passed in is empty afterwards.
template <class T, class F> void finish(FbRef<T>&& ref, F&& f) {
    FbRef<T> owned = std::move(ref);
    call([&](Firebird::ThrowStatusWrapper* st) { f(owned.get(), st); });
    owned.disown();
}

// finish() where the caller goes on whatever happens (closing in a destructor, before reuse):
// the object is released either way and an error is dropped.
template <class T, class F> void finishQuietly(FbRef<T>&& ref, F&& f) noexcept {
    try {
        finish(std::move(ref), std::forward<F>(f));
    } catch (...) {
    }
}

} // namespace fbapi
