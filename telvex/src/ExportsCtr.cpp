/*
 * Gives the controller object a flat C interface. TX_Ctr_Open creates a controller on an open
 * converter, registers it and hands out its handle; the other controller functions go through
 * onController, which resolves the handle and runs one method under guarded, so that failures
 * leave as result codes and not as exceptions. Apart from TX_Ctr_Open, the functions do not check
 * their arguments themselves but pass them to the method as received. The lambdas capture by
 * reference, which holds because they run before the function returns.
 */
#include "Boundary.h"
#include "Controller.h"
#include "Converter.h"

using namespace telvex;

namespace {

// Runs f on the controller behind the handle; E_INVALIDARG for anything that is not one.
template <class F> int32_t onController(TX_HANDLE handle, F&& f) {
    // The Ref stays in scope until the method has returned, so the object is held for the whole
    // call.
    Ref<CQController> c = handleAs<CQController>(handle);
    // Covers a handle of another kind as well, such as a converter's passed by mistake.
    if (!c)
        return TX_E_INVALIDARG;
    // The method's own return value becomes the result; a raised failure is turned into its code
    // at this boundary.
    return guarded([&] { return f(*c); });
}

} // namespace

extern "C" {

int32_t TX_Ctr_Open(TX_HANDLE* controller, TX_HANDLE converter, uint8_t address, uint16_t serial,
                    TX_CtrInfo* info) {
    // Comes before the handle lookup and the registration below, both of which belong to an
    // initialised library.
    if (!CTxLib::isInitialized())
        return TX_E_NOT_INITIALIZED;
    // Checked before the output is cleared. From then on a failed open leaves the caller with a
    // null handle and not an old value.
    if (!controller)
        return TX_E_INVALIDARG;
    *controller = nullptr;
    Ref<CQConverter> cvt = handleAs<CQConverter>(converter);
    // Address 255 with serial number 0 does not say which controller is meant. Address 255 with a
    // serial number is accepted, and so is any other address with serial number 0.
    if (!cvt || (address == 255 && serial == 0))
        return TX_E_INVALIDARG;
    return guarded([&] {
        Ref<CQController> c = CQController::Open(*cvt, address, serial, info);
        // Registered while the Ref still owns the object: if this raises, the Ref lets go of it
        // and the caller's handle stays null. Only then does release pass ownership to the handle,
        // which is stored as a TxObject pointer, the common base, and not as a CQController
        // pointer.
        CTxLib::insert(c.get());
        *controller = static_cast<TxObject*>(c.release());
        return 0;
    });
}

int32_t TX_Ctr_GetInformation(TX_HANDLE controller, TX_CtrInfo* info) {
    return onController(controller, [&](CQController& c) { return c.GetInformation(info); });
}

int32_t TX_Ctr_FindNotification(TX_HANDLE controller, const TX_CtrNotifySettings* settings) {
    return onController(controller, [&](CQController& c) { return c.FindNotification(settings); });
}

// The user pointer is handed on with the callback and is not looked at here.
int32_t TX_Ctr_ProcessMessages(TX_HANDLE controller, TX_NotifyProc callback, void* user) {
    return onController(controller,
                        [&](CQController& c) { return c.ProcessMessages(callback, user); });
}

int32_t TX_Ctr_SetNewAddr(TX_HANDLE controller, uint8_t address) {
    return onController(controller, [&](CQController& c) { return c.SetNewAddress(address); });
}

// Calls a different controller method from TX_Ctr_SetNewAddr, so the two are not interchangeable
// although their parameters match.
int32_t TX_Ctr_AssignAddr(TX_HANDLE controller, uint8_t address) {
    return onController(controller, [&](CQController& c) { return c.AssignAddr(address); });
}

// The one function here that works through the controller's converter: the target is named by its
// serial number, and the bus address is not passed.
int32_t TX_Ctr_UpdateFirmware(TX_HANDLE controller, const void* image, int32_t length,
                              const char* text, TX_ProgressProc progress, void* user) {
    return onController(controller, [&](CQController& c) {
        return c.converter().UpdateCtrFirmware(c.serialNumber(), image, length, text, progress,
                                               user);
    });
}

int32_t TX_Ctr_OpenLock(TX_HANDLE controller, int32_t lock) {
    return onController(controller, [&](CQController& c) { return c.OpenLock(lock); });
}

int32_t TX_Ctr_CloseLock(TX_HANDLE controller) {
    return onController(controller, [&](CQController& c) { return c.CloseLock(); });
}

// The register number and the count are single bytes, so one call covers at most 255 registers.
int32_t TX_Ctr_ReadRegs(TX_HANDLE controller, uint8_t reg, uint8_t count, void* buffer) {
    return onController(controller,
                        [&](CQController& c) { return c.ReadRegs(reg, count, buffer); });
}

int32_t TX_Ctr_ReadPorts(TX_HANDLE controller, void* buffer4) {
    return onController(controller, [&](CQController& c) { return c.ReadPorts(buffer4); });
}

// The third argument is ignored whatever its value; it keeps its place so that the time stays the
// fourth argument for callers.
int32_t TX_Ctr_ControlDevices(TX_HANDLE controller, int32_t device, int32_t /*unused*/,
                              int32_t time) {
    return onController(controller,
                        [&](CQController& c) { return c.ControlDevices(device, time); });
}

// The buffer is untyped in the C interface and becomes a byte pointer here, so the count is in
// bytes and not in records.
int32_t TX_Ctr_ReadData(TX_HANDLE controller, int32_t bank, int32_t address, int32_t count,
                        void* buffer, int32_t* read, TX_ProgressProc progress, void* user) {
    return onController(controller, [&](CQController& c) {
        return c.ReadData(bank, address, count, static_cast<uint8_t*>(buffer), read, progress,
                          user);
    });
}

// The data pointer comes before the count here, the reverse of TX_Ctr_ReadData.
int32_t TX_Ctr_WriteData(TX_HANDLE controller, int32_t bank, int32_t address, const void* data,
                         int32_t count, int32_t* written, TX_ProgressProc progress, void* user) {
    return onController(controller, [&](CQController& c) {
        return c.WriteData(bank, address, static_cast<const uint8_t*>(data), count, written,
                           progress, user);
    });
}

// The bank comes last, after the outputs, while the raw data functions above take it first.
int32_t TX_Ctr_ReadLockTimes(TX_HANDLE controller, int32_t* openTime, int32_t* letTime,
                             int32_t* maxTime, int32_t bank) {
    return onController(controller, [&](CQController& c) {
        return c.ReadLockTimes(openTime, letTime, maxTime, bank);
    });
}

// The mask and the three times have the same order as in lockTimeWrites, where bits 0x1, 0x2 and
// 0x4 select the open, let and maximum time; 0x5 there means open and maximum.
int32_t TX_Ctr_WriteLockTimes(TX_HANDLE controller, uint32_t mask, int32_t openTime,
                              int32_t letTime, int32_t maxTime, int32_t bank) {
    return onController(controller, [&](CQController& c) {
        return c.WriteLockTimes(mask, openTime, letTime, maxTime, bank);
    });
}

// The start is signed because zones can be negative: -2 and -1 are the ones that keep a mode in
// bank 0.
int32_t TX_Ctr_ReadTimeZones(TX_HANDLE controller, int32_t start, TX_CtrTimeZone* zones,
                             int32_t count, TX_ProgressProc progress, void* user, int32_t bank) {
    return onController(controller, [&](CQController& c) {
        return c.ReadTimeZones(start, zones, count, progress, user, bank);
    });
}

int32_t TX_Ctr_WriteTimeZones(TX_HANDLE controller, int32_t start, const TX_CtrTimeZone* zones,
                              int32_t count, TX_ProgressProc progress, void* user, int32_t bank) {
    return onController(controller, [&](CQController& c) {
        return c.WriteTimeZones(start, zones, count, progress, user, bank);
    });
}

// Takes a start but no count, unlike the read above.
int32_t TX_Ctr_EnumTimeZones(TX_HANDLE controller, int32_t start, TX_EnumZoneProc callback,
                             void* user, int32_t bank) {
    return onController(
        controller, [&](CQController& c) { return c.EnumTimeZones(start, callback, user, bank); });
}

int32_t TX_Ctr_ReadKeys(TX_HANDLE controller, int32_t start, TX_CtrKey* keys, int32_t count,
                        TX_ProgressProc progress, void* user, int32_t bank) {
    return onController(controller, [&](CQController& c) {
        return c.ReadKeys(start, keys, count, progress, user, bank);
    });
}

// updateTop is a C boolean, so any nonzero value, 2 or -1 included, counts as true.
int32_t TX_Ctr_WriteKeys(TX_HANDLE controller, int32_t start, const TX_CtrKey* keys, int32_t count,
                         TX_ProgressProc progress, void* user, int32_t bank, TX_BOOL updateTop) {
    return onController(controller, [&](CQController& c) {
        return c.WriteKeys(start, keys, count, progress, user, bank, updateTop != 0);
    });
}

// Takes no key array, only the range; otherwise the arguments match those of TX_Ctr_WriteKeys.
int32_t TX_Ctr_ClearKeys(TX_HANDLE controller, int32_t start, int32_t count,
                         TX_ProgressProc progress, void* user, int32_t bank, TX_BOOL updateTop) {
    return onController(controller, [&](CQController& c) {
        return c.ClearKeys(start, count, progress, user, bank, updateTop != 0);
    });
}

int32_t TX_Ctr_GetKeyTopIndex(TX_HANDLE controller, int32_t* top, int32_t bank) {
    return onController(controller, [&](CQController& c) { return c.GetKeyTopIndex(top, bank); });
}

// Like the zone enumeration, this has no count argument, whereas TX_Ctr_EnumEvents takes one.
int32_t TX_Ctr_EnumKeys(TX_HANDLE controller, int32_t start, TX_EnumRecordProc callback, void* user,
                        int32_t bank) {
    return onController(controller,
                        [&](CQController& c) { return c.EnumKeys(start, callback, user, bank); });
}

int32_t TX_Ctr_GetClock(TX_HANDLE controller, TX_CtrClock* clock) {
    return onController(controller, [&](CQController& c) { return c.GetClock(clock); });
}

int32_t TX_Ctr_SetClock(TX_HANDLE controller, const TX_CtrClock* clock) {
    return onController(controller, [&](CQController& c) { return c.SetClock(clock); });
}

int32_t TX_Ctr_ReadLastKeyNum(TX_HANDLE controller, TX_KeyNum* key) {
    return onController(controller, [&](CQController& c) { return c.ReadLastKeyNum(key); });
}

// Returns in one call what TX_Ctr_GetClock, TX_Ctr_ReadEventIdxs and TX_Ctr_ReadLastKeyNum return
// separately, with the write index ahead of the read index.
int32_t TX_Ctr_ReadRTCState(TX_HANDLE controller, TX_CtrClock* clock, int32_t* writeIndex,
                            int32_t* readIndex, TX_KeyNum* key) {
    return onController(controller, [&](CQController& c) {
        return c.ReadRTCState(clock, writeIndex, readIndex, key);
    });
}

// CapabilitiesOf grants this feature to CtrModelOmbrelNet, CtrModelQ2mNet and CtrModelQ2mNetXl,
// from version 2.5 on.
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

// Both indexes are always passed, so the mask is what tells the method which of them the caller
// means.
int32_t TX_Ctr_WriteEventIdxs(TX_HANDLE controller, uint32_t mask, int32_t writeIndex,
                              int32_t readIndex) {
    return onController(
        controller, [&](CQController& c) { return c.WriteEventIdxs(mask, writeIndex, readIndex); });
}

int32_t TX_Ctr_ReadEvents(TX_HANDLE controller, int32_t start, TX_CtrEvent* events, int32_t count,
                          TX_ProgressProc progress, void* user) {
    return onController(controller, [&](CQController& c) {
        return c.ReadEvents(start, events, count, progress, user);
    });
}

// Start and count come before the callback; the events go to the callback and not into an array as
// in TX_Ctr_ReadEvents.
int32_t TX_Ctr_EnumEvents(TX_HANDLE controller, int32_t start, int32_t count,
                          TX_EnumRecordProc callback, void* user) {
    return onController(
        controller, [&](CQController& c) { return c.EnumEvents(start, count, callback, user); });
}

// Needs a controller although the event bytes are already at hand: decodePassEvent depends on the
// controller flags for the key record size, the interleaved list and the banks.
int32_t TX_Ctr_DecodePassEvent(TX_HANDLE controller, const uint8_t* event, uint8_t* time5,
                               int32_t* direction, int32_t* keyIndex, int32_t* bank) {
    return onController(controller, [&](CQController& c) {
        return c.DecodePassEvent(event, time5, direction, keyIndex, bank);
    });
}

int32_t TX_Ctr_DecodeEcEvent(TX_HANDLE controller, const uint8_t* event, uint8_t* time5,
                             int32_t* subEvent, int32_t* flags) {
    return onController(controller, [&](CQController& c) {
        return c.DecodeEcEvent(event, time5, subEvent, flags);
    });
}

// Has no time output, because the key number takes bytes 2 to 7 of the event and so covers the
// bytes where other events keep their time.
int32_t TX_Ctr_DecodeUnkKeyEvent(TX_HANDLE controller, const uint8_t* event, TX_KeyNum* key) {
    return onController(controller,
                        [&](CQController& c) { return c.DecodeUnkKeyEvent(event, key); });
}

// In decodeFireEvent, stored values 0 to 5 become sub-events 1 to 6, and 0 means the stored value
// was out of range.
int32_t TX_Ctr_DecodeFireEvent(TX_HANDLE controller, const uint8_t* event, uint8_t* time5,
                               int32_t* subEvent, int32_t* flags) {
    return onController(controller, [&](CQController& c) {
        return c.DecodeFireEvent(event, time5, subEvent, flags);
    });
}

// Same shape as the fire event, but decodeSecurEvent accepts stored values 0 to 7, giving
// sub-events 1 to 8.
int32_t TX_Ctr_DecodeSecurEvent(TX_HANDLE controller, const uint8_t* event, uint8_t* time5,
                                int32_t* subEvent, int32_t* flags) {
    return onController(controller, [&](CQController& c) {
        return c.DecodeSecurEvent(event, time5, subEvent, flags);
    });
}

// The outputs are a mode and a source here, not a sub-event and flags; decodeModeEvent gives modes
// 1 to 4 and source 0 for a byte it does not know.
int32_t TX_Ctr_DecodeModeEvent(TX_HANDLE controller, const uint8_t* event, uint8_t* time5,
                               int32_t* mode, int32_t* source) {
    return onController(
        controller, [&](CQController& c) { return c.DecodeModeEvent(event, time5, mode, source); });
}

// Takes no handle, since the layout of a hotel event does not depend on the controller flags. It
// therefore calls guarded directly, and works without an open controller.
int32_t TX_DecodeHotelEvent(const uint8_t* event, uint8_t* time5, int32_t* mode, int32_t* subEvent,
                            int32_t* flags) {
    return guarded([&] { return DecodeHotelEvent(event, time5, mode, subEvent, flags); });
}

// Among the models CapabilitiesOf knows, only CtrModelDorvelNet has the fire and security modes.
int32_t TX_Ctr_SetFireMode(TX_HANDLE controller, TX_BOOL on) {
    return onController(controller, [&](CQController& c) { return c.SetFireMode(on != 0); });
}

int32_t TX_Ctr_GetFireInfo(TX_HANDLE controller, int32_t* v0, int32_t* v1, int32_t* v2,
                           int32_t* v3) {
    return onController(controller, [&](CQController& c) { return c.GetFireInfo(v0, v1, v2, v3); });
}

// The two settings go in by value and two results come back through the pointers; the security
// counterpart below has a single result.
int32_t TX_Ctr_SetFireConfig(TX_HANDLE controller, int32_t first, int32_t second, int32_t* out0,
                             int32_t* out1) {
    return onController(
        controller, [&](CQController& c) { return c.SetFireConfig(first, second, out0, out1); });
}

// The mode is a number and goes through unchanged, unlike the on/off value of TX_Ctr_SetFireMode,
// which is reduced to true or false.
int32_t TX_Ctr_SetSecurMode(TX_HANDLE controller, int32_t mode) {
    return onController(controller, [&](CQController& c) { return c.SetSecurMode(mode); });
}

int32_t TX_Ctr_GetSecurInfo(TX_HANDLE controller, int32_t* v0, int32_t* v1, int32_t* v2) {
    return onController(controller, [&](CQController& c) { return c.GetSecurInfo(v0, v1, v2); });
}

int32_t TX_Ctr_SetSecurConfig(TX_HANDLE controller, int32_t first, int32_t second, int32_t* out0) {
    return onController(controller,
                        [&](CQController& c) { return c.SetSecurConfig(first, second, out0); });
}

int32_t TX_Ctr_SetCtrMode(TX_HANDLE controller, int32_t mode) {
    return onController(controller, [&](CQController& c) { return c.SetCtrMode(mode); });
}

int32_t TX_Ctr_GetCtrModeInfo(TX_HANDLE controller, int32_t* mode, int32_t* flags) {
    return onController(controller, [&](CQController& c) { return c.GetCtrModeInfo(mode, flags); });
}

int32_t TX_Ctr_ReadElectroConfig(TX_HANDLE controller, TX_CtrElectroConfig* config) {
    return onController(controller, [&](CQController& c) { return c.ReadElectroConfig(config); });
}

// full is reduced to true or false like the other C booleans; the configuration is only read, as
// its const pointer shows.
int32_t TX_Ctr_WriteElectroConfig(TX_HANDLE controller, const TX_CtrElectroConfig* config,
                                  TX_BOOL full) {
    return onController(controller,
                        [&](CQController& c) { return c.WriteElectroConfig(config, full != 0); });
}

int32_t TX_Ctr_GetElectroState(TX_HANDLE controller, TX_CtrElectroState* state) {
    return onController(controller, [&](CQController& c) { return c.GetElectroState(state); });
}

// CapabilitiesOf grants the power feature to CtrModelOmbrelNet with major version 3 alone.
int32_t TX_Ctr_SetElectroPower(TX_HANDLE controller, TX_BOOL on) {
    return onController(controller, [&](CQController& c) { return c.SetElectroPower(on != 0); });
}

} // extern "C"
