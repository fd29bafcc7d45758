/*
 * Gives the library its C interface: it checks arguments, turns exceptions into result codes and
 * passes each call on to a port object or a search. Registrations are copied into globals under
 * one mutex, and the searches fetch copies of them, so a kind must be registered before the search
 * that needs it. A handle is a Port pointer in disguise; KL_Open makes one, the calls on an open
 * port go through onPort, and KL_CloseHandle releases it.
 */
#include "FdPorts.h"
#include "Registry.h"

#include <mutex>

namespace kanlo {
namespace {
// Guards the two registrations below. It is not recursive, so no callback may run while it is
// held.
std::mutex g_mutex;
std::vector<SerialKind> g_serialKinds;
std::optional<IpKind> g_ipKind;

// The cast checks nothing at run time: the handle must have been made from a Port pointer, as
// KL_Open does.
Port* asPort(KL_HANDLE h) {
    return static_cast<Port*>(h);
}

// No exception leaves a C function: out of memory, or a port of the caller's that throws,
// is a failure result.
template <class F> int32_t guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return KL_E_FAIL;
    }
}

// Refuses a null handle before f runs, so the port methods can count on a real object and output
// arguments stay untouched.
template <class F> int32_t onPort(KL_HANDLE port, F&& f) noexcept {
    if (!port)
        return KL_E_INVALIDARG;
    return guarded([&] { return f(*asPort(port)); });
}
} // namespace

// Returns a copy so that the lock is gone before the caller goes through the kinds; a callback may
// then register kinds without a deadlock.
std::vector<SerialKind> registeredKinds() {
    std::lock_guard lock(g_mutex);
    return g_serialKinds;
}

std::optional<IpKind> registeredIpKind() {
    std::lock_guard lock(g_mutex);
    return g_ipKind;
}

} // namespace kanlo

using namespace kanlo;

extern "C" {

uint32_t KL_GetVersion(void) {
    // The low byte is 1 and the next byte 0x0D, which is 13.
    return 0x00000D01;
}

int32_t KL_Initialize(uint32_t) {
    return 0;
}

// Forgets the registrations only; ports that are open stay open and usable.
int32_t KL_Finalyze(void) {
    std::lock_guard lock(g_mutex);
    g_serialKinds.clear();
    g_ipKind.reset();
    return 0;
}

int32_t KL_RegSerialDevice(const KL_SerialDeviceReg* reg) {
    if (!reg || reg->productIdCount < 0 || (reg->productIdCount > 0 && !reg->productIds) ||
        (reg->probeLength > 0 && !reg->probe))
        return KL_E_INVALIDARG;
    // The copy is built in full before the lock is taken, so running out of memory here leaves the
    // registered kinds unchanged. The caller's arrays are not needed after the call.
    return guarded([&] {
        SerialKind k;
        k.kind = reg->kind;
        if (reg->probe && reg->probeLength > 0)
            k.probe.assign(reg->probe, static_cast<std::size_t>(reg->probeLength));
        k.probeProc = reg->probeProc;
        k.infoSize = reg->infoSize;
        // A null productIds gets here only with a count of 0, which makes an empty range.
        k.productIds.assign(reg->productIds, reg->productIds + reg->productIdCount);
        k.speed = reg->speed;
        k.eventChar = reg->eventChar;
        std::lock_guard lock(g_mutex);
        for (auto& existing : g_serialKinds) {
            // Registering a kind again replaces the old entry in its place, so a kind appears once
            // and the order is kept.
            if (existing.kind == k.kind) {
                existing = std::move(k);
                return 0;
            }
        }
        g_serialKinds.push_back(std::move(k));
        return 0;
    });
}

int32_t KL_RegIpDevice(const KL_IpDeviceReg* reg) {
    if (!reg || reg->requestLength < 0 || (reg->requestLength > 0 && !reg->request) ||
        reg->recordSize < 0)
        return KL_E_INVALIDARG;
    return guarded([&] {
        IpKind k;
        k.kind = reg->kind;
        // A null request gets here only with length 0, so nothing is copied from the substitute.
        // The explicit length lets the request contain zero bytes.
        k.request.assign(reg->request ? reg->request : "",
                         static_cast<std::size_t>(reg->requestLength));
        k.replyProc = reg->replyProc;
        k.recordSize = reg->recordSize;
        k.port = reg->port;
        std::lock_guard lock(g_mutex);
        // There is a single slot: a second registration replaces the first even when its kind
        // differs.
        g_ipKind = std::move(k);
        return 0;
    });
}

int32_t KL_EnumIpDevices(KL_NetDeviceProc proc, void* user, uint32_t timeoutMs) {
    if (!proc)
        return KL_E_INVALIDARG;
    return guarded([&] { return enumIpDevices(proc, user, timeoutMs); });
}

int32_t KL_EnumSerialDevices(uint32_t kindMask, intptr_t, intptr_t, KL_EnumDeviceProc proc,
                             void* user, intptr_t, uint32_t) {
    if (!proc)
        return KL_E_INVALIDARG;
    try {
        return enumSerialDevices(kindMask, proc, user);
    } catch (...) {
        return KL_E_FAIL;
    }
}

int32_t KL_Open(KL_HANDLE* port, const char16_t* name, int32_t portType, uint32_t speed,
                uint8_t eventChar, uint8_t) {
    if (!port)
        return KL_E_INVALIDARG;
    *port = nullptr;
    if (!name || !*name)
        return KL_E_INVALIDARG;
    try {
        Port* p = nullptr;
        int32_t r;
        // Both serial types open the same way, as do both TCP types; the type is only kept for
        // PortType to report. Speed and event character are not used for TCP, and SetLine on such
        // a port accepts them without effect.
        switch (portType) {
        case KL_PORT_SERIAL:
        case KL_PORT_SERIAL_USB:
            r = SerialPort::open(toUtf8(name), portType, speed, eventChar, &p);
            break;
        case KL_PORT_TCP:
        case KL_PORT_TCP_PROXY:
            r = TcpPort::open(toUtf8(name), portType, &p);
            break;
        default:
            return KL_E_INVALIDARG;
        }
        // On failure *port keeps the null set above, so a caller can test either the result or the
        // handle.
        if (r >= 0)
            *port = p;
        return r;
    } catch (...) {
        return KL_E_FAIL;
    }
}

int32_t KL_SetBaudAndEvChar(KL_HANDLE port, uint32_t speed, uint8_t eventChar) {
    return onPort(port, [&](Port& p) { return p.SetLine(speed, eventChar); });
}

int32_t KL_StartWaitEvent(KL_HANDLE port, int* eventFd) {
    return onPort(port, [&](Port& p) { return p.InputEvent(eventFd); });
}

int32_t KL_GetInCount(KL_HANDLE port, uint32_t* count) {
    return onPort(port, [&](Port& p) { return p.InCount(count); });
}

int32_t KL_Read(KL_HANDLE port, void* buffer, uint32_t count, uint32_t* read) {
    return onPort(port, [&](Port& p) { return p.Read(buffer, count, read); });
}

int32_t KL_Write(KL_HANDLE port, const void* bytes, uint32_t length) {
    return onPort(port, [&](Port& p) { return p.Write(bytes, length); });
}

int32_t KL_Clear(KL_HANDLE port, int32_t input, int32_t output) {
    return onPort(port, [&](Port& p) { return p.Clear(input, output); });
}

int32_t KL_CloseHandle(KL_HANDLE port) {
    if (!port)
        return KL_E_INVALIDARG;
    asPort(port)->Release();
    return 0;
}

} // extern "C"
