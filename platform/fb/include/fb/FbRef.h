#pragma once

#include <utility>

// Owns one reference to an object of the Firebird client API (an attachment, a statement, a
// result set, a blob, metadata...) and gives it back when it goes: release() for the reference
// counted interfaces, dispose() for the disposable ones (parameter block builders). Move-only.
//
// The calls that end an object's life (close, free, detach, commit, rollback) release it
// themselves when they succeed; after such a call the handle lets go with disown(), and when the
// call throws the handle still holds the object and releases it as usual.
//
// The interface type may stay incomplete wherever the handle is merely declared; the code that
// creates or destroys one includes the client's headers.
template <class T> class FbRef {
public:
    FbRef() = default;
    explicit FbRef(T* object) : m_object(object) {}
    FbRef(FbRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    FbRef& operator=(FbRef&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    FbRef(const FbRef&) = delete;
    FbRef& operator=(const FbRef&) = delete;
    ~FbRef() { reset(); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Gives back the object held so far and holds the given one instead.
    void reset(T* object = nullptr) {
        T* old = std::exchange(m_object, object);
        if (!old)
            return;
        if constexpr (requires { old->release(); })
            old->release();
        else
            old->dispose();
    }
    // Lets go of the object without giving it back: a call has released it already, or the
    // caller takes it over.
    T* disown() { return std::exchange(m_object, nullptr); }

private:
    T* m_object = nullptr;
};
