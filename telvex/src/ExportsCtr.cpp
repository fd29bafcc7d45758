#include "Boundary.h"
#include "Controller.h"
#include "Converter.h"

using namespace telvex;

namespace {

// Runs f on the controller behind the handle; E_INVALIDARG for anything that is not one.
template <class F> int32_t onController(TX_HANDLE handle, F&& f) {
    Ref<CQController> c = handleAs<CQController>(handle);
    if (!c)
        return TX_E_INVALIDARG;
    return guarded([&] { return f(*c); });
}

} // namespace

extern "C" {

int32_t TX_Ctr_Open(TX_HANDLE* controller, TX_HANDLE converter, uint8_t address, uint16_t serial,
                    TX_CtrInfo*) {
    if (!CTxLib::isInitialized())
        return TX_E_NOT_INITIALIZED;
    if (!controller)
        return TX_E_INVALIDARG;
    *controller = nullptr;
    if (!handleAs<CQConverter>(converter) || (address == 255 && serial == 0))
        return TX_E_INVALIDARG;
    return TX_E_NOTIMPL;
}

int32_t TX_Ctr_GetInformation(TX_HANDLE controller, TX_CtrInfo*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_FindNotification(TX_HANDLE controller, const TX_CtrNotifySettings*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ProcessMessages(TX_HANDLE controller, TX_NotifyProc, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_SetNewAddr(TX_HANDLE controller, uint8_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_AssignAddr(TX_HANDLE controller, uint8_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_UpdateFirmware(TX_HANDLE controller, const void*, int32_t, const char*,
                              TX_ProgressProc, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_OpenLock(TX_HANDLE controller, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_CloseLock(TX_HANDLE controller) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadRegs(TX_HANDLE controller, uint8_t, uint8_t, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadPorts(TX_HANDLE controller, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ControlDevices(TX_HANDLE controller, int32_t, int32_t, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadData(TX_HANDLE controller, int32_t, int32_t, int32_t, void*, int32_t*,
                        TX_ProgressProc, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_WriteData(TX_HANDLE controller, int32_t, int32_t, const void*, int32_t, int32_t*,
                         TX_ProgressProc, void*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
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

int32_t TX_Ctr_GetClock(TX_HANDLE controller, TX_CtrClock*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_SetClock(TX_HANDLE controller, const TX_CtrClock*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadLastKeyNum(TX_HANDLE controller, TX_KeyNum*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadRTCState(TX_HANDLE controller, TX_CtrClock*, int32_t*, int32_t*, TX_KeyNum*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_EnableEmergencyUnlocking(TX_HANDLE controller, TX_BOOL) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_IsEmergencyUnlockingEnabled(TX_HANDLE controller, TX_BOOL*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadEventIdxs(TX_HANDLE controller, int32_t*, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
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

int32_t TX_Ctr_SetFireMode(TX_HANDLE controller, TX_BOOL) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_GetFireInfo(TX_HANDLE controller, int32_t*, int32_t*, int32_t*, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_SetFireConfig(TX_HANDLE controller, int32_t, int32_t, int32_t*, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_SetSecurMode(TX_HANDLE controller, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_GetSecurInfo(TX_HANDLE controller, int32_t*, int32_t*, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_SetSecurConfig(TX_HANDLE controller, int32_t, int32_t, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_SetCtrMode(TX_HANDLE controller, int32_t) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_GetCtrModeInfo(TX_HANDLE controller, int32_t*, int32_t*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_ReadElectroConfig(TX_HANDLE controller, TX_CtrElectroConfig*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_WriteElectroConfig(TX_HANDLE controller, const TX_CtrElectroConfig*, TX_BOOL) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_GetElectroState(TX_HANDLE controller, TX_CtrElectroState*) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

int32_t TX_Ctr_SetElectroPower(TX_HANDLE controller, TX_BOOL) {
    return onController(controller, [](CQController&) { return TX_E_NOTIMPL; });
}

} // extern "C"
