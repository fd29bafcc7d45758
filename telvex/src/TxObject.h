// The reference-counted base of every object behind a handle.
#pragma once

#include <atomic>
#include <cstdint>

namespace telvex {

class TxObject {
public:
    TxObject() = default;
    TxObject(const TxObject&) = delete;
    TxObject& operator=(const TxObject&) = delete;

    // No interface is ever handed out.
    virtual std::int32_t QueryInterface(const void* iid, void** out);
    virtual std::uint32_t AddRef() { return refs_.fetch_add(1) + 1; }
    // At zero the object leaves the registry, stops what still uses it, and is destroyed.
    virtual std::uint32_t Release();
    virtual ~TxObject() = default;

    std::uint32_t refCount() const { return refs_.load(); }
    // A reference for a registry lookup: fails once the count has reached zero.
    bool tryAddRef();

protected:
    // The last reference went: threads and windows that still use the object are stopped here,
    // before the destructor, so none of them ever meets a half-destroyed object. False when the
    // calling thread is still running inside the object: it destroys the object on its way out.
    virtual bool LastReleased() { return true; }

private:
    friend class CTxLib;
    std::atomic<std::uint32_t> refs_{0};
    // Whether the caller still holds the handle's own reference (cleared by TX_CloseHandle and
    // finalization, so each handle is released exactly once).
    bool handleOpen_ = false;
};

// A counted reference held by library code.
template <class T> class Ref {
public:
    Ref() = default;
    // Adopts a reference already taken.
    static Ref adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    explicit Ref(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() {
        if (p_)
            p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* release() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

} // namespace telvex
