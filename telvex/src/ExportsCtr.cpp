#include "Boundary.h"
#include "Controller.h"
#include "Converter.h"

#include <initializer_list>

using namespace telvex;

namespace {

// Runs f on the controller behind the handle; E_INVALIDARG for anything that is not one.
template <class F> int32_t onController(TX_HANDLE handle, F&& f) {
    Ref<CQController> c = handleAs<CQController>(handle);
    if (!c)
        return TX_E_INVALIDARG;
    return guarded([&] { return f(*c); });
}

// The power operations need model 2 (checked first) with the power feature.
COmbrelNetCtr* powered(CQController& c) {
    if (c.model() != CtrModelOmbrelNet || !(c.features() & FeaturePower))
        return nullptr;
    return dynamic_cast<COmbrelNetCtr*>(&c);
}

// Reply bytes into the optional 32-bit outputs, in order.
void putBytes(const uint8_t* b, std::initializer_list<int32_t*> outs) {
    int i = 0;
    for (int32_t* o : outs) {
        if (o)
            *o = b[i];
        ++i;
    }
}

} // namespace

extern "C" {

int32_t TX_Ctr_Open(TX_HANDLE* controller, TX_HANDLE converter, uint8_t address, uint16_t serial,
                    TX_CtrInfo* info) {
    if (!CTxLib::isInitialized())
        return TX_E_NOT_INITIALIZED;
    if (!controller)
        return TX_E_INVALIDARG;
    *controller = nullptr;
    Ref<CQConverter> cvt = handleAs<CQConverter>(converter);
    if (!cvt || (address == 255 && serial == 0))
        return TX_E_INVALIDARG;
    return guarded([&] {
        Ref<CQController> c;
        int32_t r = CQController::Open(*cvt, address, serial, info, &c);
        if (r < 0)
            return r;
        CTxLib::insert(c.get());
        *controller = static_cast<TxObject*>(c.release());
        return r;
    });
}

int32_t TX_Ctr_GetInformation(TX_HANDLE controller, TX_CtrInfo* info) {
    return onController(controller, [&](CQController& c) { return c.GetInformation(info); });
}

int32_t TX_Ctr_FindNotification(TX_HANDLE controller, const TX_CtrNotifySettings*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ProcessMessages(TX_HANDLE controller, TX_NotifyProc, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_SetNewAddr(TX_HANDLE controller, uint8_t address) {
    return onController(controller, [&](CQController& c) { return c.SetNewAddress(address); });
}

int32_t TX_Ctr_AssignAddr(TX_HANDLE controller, uint8_t address) {
    return onController(controller, [&](CQController& c) { return c.AssignAddr(address); });
}

int32_t TX_Ctr_UpdateFirmware(TX_HANDLE controller, const void*, int32_t, const char*,
                              TX_ProgressProc, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_OpenLock(TX_HANDLE controller, int32_t lock) {
    return onController(controller, [&](CQController& c) {
        const uint8_t data[2] = {static_cast<uint8_t>(lock), static_cast<uint8_t>(lock)};
        return c.Request(7, data, 2, nullptr, 0, nullptr, true);
    });
}

int32_t TX_Ctr_CloseLock(TX_HANDLE controller) {
    return onController(
        controller, [&](CQController& c) { return c.Request(8, nullptr, 0, nullptr, 0, nullptr); });
}

int32_t TX_Ctr_ReadRegs(TX_HANDLE controller, uint8_t reg, uint8_t count, void* buffer) {
    return onController(controller, [&](CQController& c) {
        if (count == 0 || !buffer)
            return TX_E_INVALIDARG;
        const uint8_t data[2] = {count, reg};
        return c.Request(6, data, 2, static_cast<uint8_t*>(buffer), count, nullptr);
    });
}

int32_t TX_Ctr_ReadPorts(TX_HANDLE controller, void* buffer4) {
    return onController(controller, [&](CQController& c) {
        if (!buffer4)
            return TX_E_INVALIDARG;
        return c.Request(10, nullptr, 0, static_cast<uint8_t*>(buffer4), 4, nullptr);
    });
}

int32_t TX_Ctr_ControlDevices(TX_HANDLE controller, int32_t device, int32_t /*unused*/,
                              int32_t time) {
    return onController(controller, [&](CQController& c) {
        uint8_t data[2] = {static_cast<uint8_t>((device & 7) | 0x80), 0};
        // A time that does not fit the byte is refused instead of reaching the door wrapped.
        if (time < 0 || (time > 255 && time <= 2550) || time / 100 > 255)
            return TX_E_INVALIDARG;
        if (time > 2550) {
            data[0] |= 0x08;
            data[1] = static_cast<uint8_t>(time / 100);
        } else {
            data[1] = static_cast<uint8_t>(time);
        }
        return c.Request(14, data, 2, nullptr, 0, nullptr);
    });
}

int32_t TX_Ctr_ReadData(TX_HANDLE controller, int32_t bank, int32_t address, int32_t count,
                        void* buffer, int32_t* read, TX_ProgressProc progress, void* user) {
    return onController(controller, [&](CQController& c) {
        return c.ReadData(bank, address, count, static_cast<uint8_t*>(buffer), read, progress,
                          user);
    });
}

int32_t TX_Ctr_WriteData(TX_HANDLE controller, int32_t bank, int32_t address, const void* data,
                         int32_t count, int32_t* written, TX_ProgressProc progress, void* user) {
    return onController(controller, [&](CQController& c) {
        return c.WriteData(bank, address, static_cast<const uint8_t*>(data), count, written,
                           progress, user);
    });
}

int32_t TX_Ctr_ReadLockTimes(TX_HANDLE controller, int32_t*, int32_t*, int32_t*, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_WriteLockTimes(TX_HANDLE controller, uint32_t, int32_t, int32_t, int32_t, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadTimeZones(TX_HANDLE controller, int32_t, TX_CtrTimeZone*, int32_t,
                             TX_ProgressProc, void*, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_WriteTimeZones(TX_HANDLE controller, int32_t, const TX_CtrTimeZone*, int32_t,
                              TX_ProgressProc, void*, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_EnumTimeZones(TX_HANDLE controller, int32_t, TX_EnumZoneProc, void*, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadKeys(TX_HANDLE controller, int32_t, TX_CtrKey*, int32_t, TX_ProgressProc, void*,
                        int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_WriteKeys(TX_HANDLE controller, int32_t, const TX_CtrKey*, int32_t, TX_ProgressProc,
                         void*, int32_t, TX_BOOL) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ClearKeys(TX_HANDLE controller, int32_t, int32_t, TX_ProgressProc, void*, int32_t,
                         TX_BOOL) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_GetKeyTopIndex(TX_HANDLE controller, int32_t*, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_EnumKeys(TX_HANDLE controller, int32_t, TX_EnumRecordProc, void*, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_GetClock(TX_HANDLE controller, TX_CtrClock* clock) {
    return onController(controller, [&](CQController& c) { return c.GetClock(clock); });
}

int32_t TX_Ctr_SetClock(TX_HANDLE controller, const TX_CtrClock* clock) {
    return onController(
        controller, [&](CQController& c) { return clock ? c.SetClock(*clock) : TX_E_INVALIDARG; });
}

int32_t TX_Ctr_ReadLastKeyNum(TX_HANDLE controller, TX_KeyNum* key) {
    return onController(controller, [&](CQController& c) { return c.ReadLastKeyNum(key); });
}

int32_t TX_Ctr_ReadRTCState(TX_HANDLE controller, TX_CtrClock* clock, int32_t* writeIndex,
                            int32_t* readIndex, TX_KeyNum* key) {
    return onController(controller, [&](CQController& c) {
        return c.ReadRTCState(clock, writeIndex, readIndex, key);
    });
}

int32_t TX_Ctr_EnableEmergencyUnlocking(TX_HANDLE controller, TX_BOOL on) {
    return onController(controller,
                        [&](CQController& c) { return c.EnableEmergencyUnlocking(on != 0); });
}

int32_t TX_Ctr_IsEmergencyUnlockingEnabled(TX_HANDLE controller, TX_BOOL* on) {
    return onController(controller,
                        [&](CQController& c) { return c.IsEmergencyUnlockingEnabled(on); });
}

int32_t TX_Ctr_ReadEventIdxs(TX_HANDLE controller, int32_t* writeIndex, int32_t* readIndex) {
    return onController(controller,
                        [&](CQController& c) { return c.ReadEventIdxs(writeIndex, readIndex); });
}

int32_t TX_Ctr_WriteEventIdxs(TX_HANDLE controller, uint32_t, int32_t, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadEvents(TX_HANDLE controller, int32_t, TX_CtrEvent*, int32_t, TX_ProgressProc,
                          void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_EnumEvents(TX_HANDLE controller, int32_t, int32_t, TX_EnumRecordProc, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_DecodePassEvent(TX_HANDLE controller, const uint8_t*, uint8_t*, int32_t*, int32_t*,
                               int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_DecodeEcEvent(TX_HANDLE controller, const uint8_t*, uint8_t*, int32_t*, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_DecodeUnkKeyEvent(TX_HANDLE controller, const uint8_t*, TX_KeyNum*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_DecodeFireEvent(TX_HANDLE controller, const uint8_t*, uint8_t*, int32_t*, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_DecodeSecurEvent(TX_HANDLE controller, const uint8_t*, uint8_t*, int32_t*,
                                int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_DecodeModeEvent(TX_HANDLE controller, const uint8_t*, uint8_t*, int32_t*, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_DecodeHotelEvent(const uint8_t* event, uint8_t*, int32_t*, int32_t*, int32_t*) {
    return event ? TX_E_NOTIMPL : TX_E_INVALIDARG;
}

int32_t TX_Ctr_SetFireMode(TX_HANDLE controller, TX_BOOL on) {
    return onController(controller, [&](CQController& c) {
        if (c.model() != CtrModelDorvelNet)
            return TX_E_NOINTERFACE;
        const uint8_t data = on ? 1 : 0;
        return c.Request(18, &data, 1, nullptr, 0, nullptr);
    });
}

int32_t TX_Ctr_GetFireInfo(TX_HANDLE controller, int32_t* v0, int32_t* v1, int32_t* v2,
                           int32_t* v3) {
    return onController(controller, [&](CQController& c) {
        if (c.model() != CtrModelDorvelNet)
            return TX_E_NOINTERFACE;
        uint8_t b[4] = {};
        int32_t r = c.Request(19, nullptr, 0, b, 4, nullptr);
        if (r < 0)
            return r;
        putBytes(b, {v0, v1, v2, v3});
        return r;
    });
}

int32_t TX_Ctr_SetFireConfig(TX_HANDLE controller, int32_t first, int32_t second, int32_t* out0,
                             int32_t* out1) {
    return onController(controller, [&](CQController& c) {
        if (c.model() != CtrModelDorvelNet)
            return TX_E_NOINTERFACE;
        const uint8_t data[2] = {static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
        uint8_t b[4] = {};
        bool wanted = out0 || out1;
        int32_t r = c.Request(19, data, 2, wanted ? b : nullptr, wanted ? 4 : 0, nullptr);
        if (r < 0)
            return r;
        putBytes(b, {out0, out1});
        return r;
    });
}

int32_t TX_Ctr_SetSecurMode(TX_HANDLE controller, int32_t mode) {
    return onController(controller, [&](CQController& c) {
        if (c.model() != CtrModelDorvelNet)
            return TX_E_NOINTERFACE;
        const uint8_t data = static_cast<uint8_t>(mode - 1);
        return c.Request(20, &data, 1, nullptr, 0, nullptr);
    });
}

int32_t TX_Ctr_GetSecurInfo(TX_HANDLE controller, int32_t* v0, int32_t* v1, int32_t* v2) {
    return onController(controller, [&](CQController& c) {
        if (c.model() != CtrModelDorvelNet)
            return TX_E_NOINTERFACE;
        uint8_t b[3] = {};
        int32_t r = c.Request(21, nullptr, 0, b, 3, nullptr);
        if (r < 0)
            return r;
        putBytes(b, {v0, v1, v2});
        return r;
    });
}

int32_t TX_Ctr_SetSecurConfig(TX_HANDLE controller, int32_t first, int32_t second, int32_t* out0) {
    return onController(controller, [&](CQController& c) {
        if (c.model() != CtrModelDorvelNet)
            return TX_E_NOINTERFACE;
        const uint8_t data[2] = {static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
        uint8_t b[3] = {};
        int32_t r = c.Request(21, data, 2, out0 ? b : nullptr, out0 ? 3 : 0, nullptr);
        if (r < 0)
            return r;
        putBytes(b, {out0});
        return r;
    });
}

int32_t TX_Ctr_SetCtrMode(TX_HANDLE controller, int32_t mode) {
    return onController(controller, [&](CQController& c) {
        const uint8_t data = static_cast<uint8_t>(mode - 1);
        uint8_t b[1] = {};
        return c.Request(22, &data, 1, b, 1, nullptr);
    });
}

int32_t TX_Ctr_GetCtrModeInfo(TX_HANDLE controller, int32_t* mode, int32_t* flags) {
    return onController(controller, [&](CQController& c) {
        uint8_t b[1] = {};
        int32_t r = c.Request(22, nullptr, 0, b, 1, nullptr);
        if (r < 0)
            return r;
        if (mode)
            *mode = (b[0] & 3) + 1;
        if (flags)
            *flags = b[0] >> 2;
        return r;
    });
}

int32_t TX_Ctr_ReadElectroConfig(TX_HANDLE controller, TX_CtrElectroConfig* config) {
    return onController(controller, [&](CQController& c) {
        COmbrelNetCtr* o = powered(c);
        if (!o)
            return TX_E_NOINTERFACE;
        return config ? o->ReadElectroConfig(config) : TX_E_INVALIDARG;
    });
}

int32_t TX_Ctr_WriteElectroConfig(TX_HANDLE controller, const TX_CtrElectroConfig* config,
                                  TX_BOOL full) {
    return onController(controller, [&](CQController& c) {
        COmbrelNetCtr* o = powered(c);
        if (!o)
            return TX_E_NOINTERFACE;
        return config ? o->WriteElectroConfig(*config, full != 0) : TX_E_INVALIDARG;
    });
}

int32_t TX_Ctr_GetElectroState(TX_HANDLE controller, TX_CtrElectroState* state) {
    return onController(controller, [&](CQController& c) {
        if (!powered(c))
            return TX_E_NOINTERFACE;
        if (!state)
            return TX_E_INVALIDARG;
        uint8_t b[3] = {};
        int32_t r = c.Request(17, nullptr, 0, b, 3, nullptr);
        if (r < 0)
            return r;
        for (int i = 0; i < 3; ++i)
            state->values[i] = b[i];
        return r;
    });
}

int32_t TX_Ctr_SetElectroPower(TX_HANDLE controller, TX_BOOL on) {
    return onController(controller, [&](CQController& c) {
        if (!powered(c))
            return TX_E_NOINTERFACE;
        const uint8_t data = on ? 1 : 0;
        return c.Request(16, &data, 1, nullptr, 0, nullptr, false);
    });
}

} // extern "C"
