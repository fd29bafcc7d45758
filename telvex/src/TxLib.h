// The library object: initialization of the port library, registration of the converter device
// kinds, and the registry of open handles.
#pragma once

#include "TxObject.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace telvex {

class CTxLib {
public:
    static constexpr std::uint32_t kVersion = 0x00031B03;

    // TX_Initialize and TX_Finalyze.
    static std::int32_t initialize(std::uint32_t flags);
    static std::int32_t finalyze();
    static bool isInitialized();

    // Makes an opened object a handle: registers it and marks the caller's reference.
    static void insert(TxObject* object);
    // Called by an object whose count reached zero.
    static void remove(TxObject* object);
    // The object behind a live, open handle with a reference for the call, or nothing.
    static Ref<TxObject> lookup(void* handle);
    // Ends a handle: the caller's reference is taken back; false for an unknown or closed one.
    static bool closeHandle(void* handle, Ref<TxObject>* taken = nullptr);
    static std::size_t registeredCount();

private:
    CTxLib() = default;
    ~CTxLib();
    std::int32_t init(std::uint32_t flags);
    void finalization();

    std::atomic<std::int32_t> refs_{0};
    bool initialized_ = false;
    std::uint32_t flags_ = 0;
    std::vector<TxObject*> registry_;
};

} // namespace telvex
