#include "TxLib.h"

#include "ProbeCallback.h"
#include "kanlo.h"
#include "telvex.h"

#include <algorithm>

namespace telvex {
namespace {

// The registry's critical section outlives the library object, so a release that comes after
// the last finalization still finds a lock (and no registry) instead of freed memory.
std::mutex g_registryMutex;
CTxLib* g_lib = nullptr; // guarded by g_registryMutex
// TX_Initialize and TX_Finalyze are not meant to race, but keeping them serialized costs
// nothing and keeps a careless caller from a half-built library.
std::mutex g_initMutex;

// A scoped holder of the registry's critical section.
class CCritLock {
public:
    explicit CCritLock(std::mutex& m) : guard_(m) {}

private:
    std::lock_guard<std::mutex> guard_;
};

const std::uint16_t kIds5[] = {0x0000, 0x1235, 0x1237, 0x6001};
const std::uint16_t kIds[] = {0x1235, 0x1237, 0x6001};

} // namespace

std::int32_t TxObject::QueryInterface(const void*, void** out) {
    if (out)
        *out = nullptr;
    return TX_E_FAIL;
}

std::uint32_t TxObject::Release() {
    std::uint32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) {
        CTxLib::remove(this);
        if (LastReleased())
            delete this;
    }
    return left;
}

bool TxObject::tryAddRef() {
    std::uint32_t n = refs_.load();
    while (n != 0)
        if (refs_.compare_exchange_weak(n, n + 1))
            return true;
    return false;
}

std::int32_t CTxLib::init(std::uint32_t flags) {
    if (initialized_)
        return 0;
    std::uint32_t v = KL_GetVersion();
    if ((v & 0xFF) != 1 || ((v >> 8) & 0xFF) != 13)
        return TX_E_KANLO_VERSION;
    std::int32_t r = KL_Initialize(flags);
    if (r < 0)
        return r;
    // A positive (informational) result is success: the library is set up in full.
    flags_ = flags;

    KL_SerialDeviceReg reg5{5,    "i\r\n", 3,      serialProbeCallback, 24, kIds5, 4, 230400,
                            0x0D, 0,       nullptr};
    KL_SerialDeviceReg reg1{1,      "i\r\n", 3, serialProbeCallback,     24, kIds, 3,
                            230400, 0x0D,    0, u"Q718 DORVEL Converter"};
    KL_SerialDeviceReg reg2{
        2, nullptr, 0, nullptr, 24, kIds, 3, 230400, 0x0D, 0, u"USB <-> RS-485/422"};
    KL_RegSerialDevice(&reg5);
    KL_RegSerialDevice(&reg1);
    KL_RegSerialDevice(&reg2);
    KL_IpDeviceReg ip{32, "SEEK Q718IP", 11, searchReplyCallback, 28, 9000};
    KL_RegIpDevice(&ip);
    initialized_ = true;
    return 0;
}

std::int32_t CTxLib::initialize(std::uint32_t flags) {
    try {
        std::lock_guard init(g_initMutex);
        CTxLib* lib;
        {
            CCritLock lock(g_registryMutex);
            lib = g_lib;
        }
        if (!lib) {
            lib = new CTxLib();
            std::int32_t r = lib->init(flags);
            if (r < 0) {
                delete lib;
                return r;
            }
            CCritLock lock(g_registryMutex);
            g_lib = lib;
        }
        ++lib->refs_;
        return 0;
    } catch (...) {
        return TX_E_FAIL;
    }
}

std::int32_t CTxLib::finalyze() {
    try {
        std::lock_guard init(g_initMutex);
        CTxLib* lib;
        {
            CCritLock lock(g_registryMutex);
            lib = g_lib;
        }
        if (!lib || --lib->refs_ > 0)
            return 0;
        lib->finalization();
        {
            CCritLock lock(g_registryMutex);
            g_lib = nullptr;
        }
        delete lib;
    } catch (...) {
    }
    return 0;
}

bool CTxLib::isInitialized() {
    CCritLock lock(g_registryMutex);
    return g_lib != nullptr;
}

// Closes every handle still open, newest first, exactly once each. Objects that only live on
// through the library's own references (a converter held by its controllers) go when their
// holders release them.
void CTxLib::finalization() {
    if (!initialized_)
        return;
    for (;;) {
        TxObject* next = nullptr;
        {
            CCritLock lock(g_registryMutex);
            for (auto it = registry_.rbegin(); it != registry_.rend(); ++it) {
                if ((*it)->handleOpen_) {
                    (*it)->handleOpen_ = false;
                    next = *it;
                    break;
                }
            }
        }
        if (!next)
            break;
        next->Release();
    }
    KL_Finalyze();
    initialized_ = false;
}

CTxLib::~CTxLib() = default;

void CTxLib::insert(TxObject* object) {
    CCritLock lock(g_registryMutex);
    if (!g_lib)
        throw std::logic_error("library not initialized");
    g_lib->registry_.push_back(object);
    object->handleOpen_ = true;
}

void CTxLib::remove(TxObject* object) {
    CCritLock lock(g_registryMutex);
    if (!g_lib)
        return;
    auto& r = g_lib->registry_;
    auto it = std::find(r.begin(), r.end(), object);
    if (it != r.end())
        r.erase(it);
}

Ref<TxObject> CTxLib::lookup(void* handle) {
    if (!handle)
        return {};
    CCritLock lock(g_registryMutex);
    if (!g_lib)
        return {};
    for (TxObject* o : g_lib->registry_)
        if (o == handle && o->handleOpen_ && o->tryAddRef())
            return Ref<TxObject>::adopt(o);
    return {};
}

bool CTxLib::closeHandle(void* handle, Ref<TxObject>* taken) {
    TxObject* found = nullptr;
    {
        CCritLock lock(g_registryMutex);
        if (!handle || !g_lib)
            return false;
        for (TxObject* o : g_lib->registry_) {
            if (o == handle && o->handleOpen_) {
                o->handleOpen_ = false;
                found = o;
                break;
            }
        }
    }
    if (!found)
        return false;
    if (taken)
        *taken = Ref<TxObject>::adopt(found);
    else
        found->Release();
    return true;
}

std::size_t CTxLib::registeredCount() {
    CCritLock lock(g_registryMutex);
    return g_lib ? g_lib->registry_.size() : 0;
}

} // namespace telvex
