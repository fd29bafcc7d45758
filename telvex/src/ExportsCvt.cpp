/*
 * These are the C entry points that work on one converter. TX_Cvt_Open creates the object,
 * registers it and gives the caller its handle. After that, each call except TX_Cvt_DettachPort
 * goes through onConverter, which turns the handle back into a counted reference and runs one
 * converter method inside guarded. Pointers and sizes are mostly passed on as they come, so
 * checking them is left to the methods. Calls that exist for just one family of converters test
 * the object's type first and give TX_E_NOINTERFACE for the other.
 */
#include "Boundary.h"
#include "Converter.h"
#include "TelvexCvt.h"

using namespace telvex;

namespace {

// Converters of types 2 to 5 are text-protocol converters; the plain one is the only other.
CTelvexCvt* dorvelFamily(CQConverter& c) {
    // The pointer form of the cast gives null for the plain converter instead of throwing, so
    // callers test the result.
    return dynamic_cast<CTelvexCvt*>(&c);
}
bool isDorvelFamily(CQConverter& c) {
    return dorvelFamily(c) != nullptr;
}

// Runs f on the converter behind the handle; E_INVALIDARG for anything that is not one.
template <class F> int32_t onConverter(TX_HANDLE handle, F&& f) {
    // The counted reference lasts until the return, so a handle closed on another thread meanwhile
    // does not destroy the converter while f is using it.
    Ref<CQConverter> c = handleAs<CQConverter>(handle);
    if (!c)
        return TX_E_INVALIDARG;
    return guarded([&] { return f(*c); });
}

} // namespace

extern "C" {

// The library state is tested before the arguments, so a call made too early gets
// TX_E_NOT_INITIALIZED even with null pointers. A port name or an already open port handle is
// enough; with neither there is nothing to open.
int32_t TX_Cvt_Open(TX_HANDLE* converter, const TX_CvtOpenParams* params, TX_CvtInfo* info) {
    if (!CTxLib::isInitialized())
        return TX_E_NOT_INITIALIZED;
    if (!converter || !params || (!params->portName && !params->portHandle))
        return TX_E_INVALIDARG;
    *converter = nullptr;
    // The output is null by now and is set only as the last step, so a failed open leaves the
    // caller with a null handle, not a stale one.
    return guarded([&] {
        Ref<CQConverter> c = CQConverter::Open(*params, true, info);
        // Registering comes before release: if it throws, c still owns the converter and destroys
        // it on the way out.
        CTxLib::insert(c.get()); // the registry's handle reference is the one taken here
        *converter = static_cast<TxObject*>(c.release());
        return 0;
    });
}

// Closes the handle but keeps the port, which DetachPort passes back through port. Once
// closeHandle has succeeded the handle is gone, whatever DetachPort then returns.
int32_t TX_Cvt_DettachPort(TX_HANDLE converter, void** port) {
    // Held across the close, so the object closed is the converter looked up, not another
    // object that a parallel close and open placed at the same address.
    Ref<CQConverter> keep = handleAs<CQConverter>(converter);
    if (!keep || !port)
        return TX_E_INVALIDARG; // a refused call leaves the handle open
    Ref<TxObject> taken;
    // Another thread may close the handle between the lookup and this line. The registry then
    // refuses the second close, and the port is left alone.
    if (!CTxLib::closeHandle(converter, &taken))
        return TX_E_INVALIDARG;
    taken = Ref<TxObject>(); // the handle's reference; `keep` may now be the only one left
    // The reference is moved, not copied, so this function keeps none of its own while DetachPort
    // takes the converter apart.
    return guarded([&] { return CQConverter::DetachPort(std::move(keep), port); });
}

int32_t TX_Cvt_SetWaitSettings(TX_HANDLE converter, const TX_CvtWaitSettings* wait) {
    return onConverter(converter, [&](CQConverter& c) { return c.SetWaitSettings(wait); });
}

int32_t TX_Cvt_GetWaitSettings(TX_HANDLE converter, TX_CvtWaitSettings* wait) {
    return onConverter(converter, [&](CQConverter& c) { return c.GetWaitSettings(wait); });
}

int32_t TX_Cvt_SetCapture(TX_HANDLE converter) {
    return onConverter(converter, [](CQConverter& c) { return c.SetCapture(); });
}

int32_t TX_Cvt_ReleaseCapture(TX_HANDLE converter) {
    return onConverter(converter, [](CQConverter& c) { return c.ReleaseCapture(); });
}

int32_t TX_Cvt_Clear(TX_HANDLE converter) {
    return onConverter(converter, [](CQConverter& c) { return c.Clear(); });
}

int32_t TX_Cvt_Send(TX_HANDLE converter, const void* bytes, int32_t length) {
    return onConverter(converter, [&](CQConverter& c) { return c.Send(bytes, length); });
}

int32_t TX_Cvt_Receive(TX_HANDLE converter, void* buffer, int32_t size, int32_t minLength,
                       int32_t* length) {
    return onConverter(converter,
                       [&](CQConverter& c) { return c.Receive(buffer, size, minLength, length); });
}

int32_t TX_Cvt_Exec(TX_HANDLE converter, const void* request, int32_t requestLength, void* reply,
                    int32_t replySize, int32_t minLength, int32_t* replyLength) {
    return onConverter(converter, [&](CQConverter& c) {
        return c.Exec(request, requestLength, reply, replySize, minLength, replyLength);
    });
}

int32_t TX_Cvt_EnumControllers(TX_HANDLE converter, TX_EnumCtrsProc callback, void* user,
                               uint32_t flags) {
    return onConverter(converter,
                       [&](CQConverter& c) { return c.EnumControllers(callback, user, flags); });
}

int32_t TX_Cvt_FindController(TX_HANDLE converter, uint8_t address, TX_CtrScanInfo* info) {
    return onConverter(converter, [&](CQConverter& c) { return c.FindController(address, info); });
}

int32_t TX_Cvt_GetInformation(TX_HANDLE converter, TX_CvtInfo* info) {
    return onConverter(converter, [&](CQConverter& c) { return c.GetInformation(info); });
}

// Passes the settings to SetNotification: the call sets up notification and does not itself look
// for a message. Messages reach the caller's callback through TX_Cvt_ProcessMessages.
int32_t TX_Cvt_FindNotification(TX_HANDLE converter, const TX_CvtNotifySettings* settings) {
    return onConverter(converter, [&](CQConverter& c) { return c.SetNotification(settings); });
}

int32_t TX_Cvt_ProcessMessages(TX_HANDLE converter, TX_NotifyProc callback, void* user) {
    return onConverter(converter,
                       [&](CQConverter& c) { return c.ProcessMessages(callback, user); });
}

int32_t TX_Cvt_GetScanCtrsState(TX_HANDLE converter, int32_t* state) {
    return onConverter(converter, [&](CQConverter& c) { return c.GetScanCtrsState(state); });
}

int32_t TX_Cvt_UpdateFirmware(TX_HANDLE converter, const void* image, int32_t length,
                              TX_ProgressProc progress, void* user) {
    // UpdateCvtFirmware takes the callback and its user pointer before the image, the reverse of
    // this function's order. A callback that returns 0 ends the update with TX_S_CANCELLED.
    return onConverter(converter, [&](CQConverter& c) {
        return c.UpdateCvtFirmware(progress, user, image, length);
    });
}

int32_t TX_Cvt_GetShortInfo(TX_HANDLE converter, uint16_t* serial, int32_t* mode) {
    return onConverter(converter, [&](CQConverter& c) {
        CTelvexCvt* t = dorvelFamily(c);
        // On a plain converter the outputs stay untouched.
        return t ? t->GetCvtShortInfo(serial, mode) : TX_E_NOINTERFACE;
    });
}

int32_t TX_Cvt_GetLongInfo(TX_HANDLE converter, uint16_t* serial, uint32_t* version, int32_t* mode,
                           char* text, int32_t size, int32_t textWanted) {
    return onConverter(converter, [&](CQConverter& c) {
        // Tested before the converter's type, so a bad text buffer gives TX_E_INVALIDARG on a
        // plain converter too. With a text buffer, a size of 64 and textWanted 0 the call is
        // refused; with a null text neither size nor textWanted is looked at here.
        if (text && (size <= 0 || textWanted == 0))
            return TX_E_INVALIDARG;
        CTelvexCvt* t = dorvelFamily(c);
        return t ? t->GetLongInfo(serial, version, mode, text, size) : TX_E_NOINTERFACE;
    });
}

int32_t TX_Cvt_UpdateCtrFirmware(TX_HANDLE converter, uint16_t serial, const void* image,
                                 int32_t length, const char* text, TX_ProgressProc progress,
                                 void* user) {
    // An image that cannot be read makes the method throw rather than return a code, so this call
    // has to stay inside guarded.
    return onConverter(converter, [&](CQConverter& c) {
        return c.UpdateCtrFirmware(serial, image, length, text, progress, user);
    });
}

int32_t TX_Cvt_SetCtrAddrBySn(TX_HANDLE converter, uint16_t serial, uint8_t address) {
    return onConverter(converter,
                       [&](CQConverter& c) { return c.SetAddrBySnAndModel(serial, address, 0); });
}

int32_t TX_Cvt_SetCtrAddr(TX_HANDLE converter, uint8_t oldAddress, uint8_t newAddress) {
    return onConverter(converter,
                       [&](CQConverter& c) { return c.SetCtrAddr(oldAddress, newAddress); });
}

int32_t TX_Cvt_GetCtrInfoNorm(TX_HANDLE converter, uint8_t address, uint8_t* type, uint16_t* serial,
                              uint16_t* version, int32_t* lineCount, int32_t* flags) {
    return onConverter(converter, [&](CQConverter& c) {
        // Refused before anything is sent; for these converters TX_Cvt_GetCtrInfoBySn has no such
        // type test.
        if (isDorvelFamily(c))
            return TX_E_NOINTERFACE;
        return c.GetCtrInfoNorm(address, type, serial, version, lineCount, flags, nullptr, 0,
                                nullptr);
    });
}

int32_t TX_Cvt_GetCtrInfoAdv(TX_HANDLE converter, uint8_t address, uint8_t* type, uint16_t* serial,
                             uint16_t* version, int32_t* flags, int32_t* readBlock,
                             int32_t* writeBlock) {
    return onConverter(converter, [&](CQConverter& c) {
        if (isDorvelFamily(c))
            return TX_E_NOINTERFACE;
        // Zeroed, with a length of 0, so that a reply without block sizes is told apart by
        // blockLength alone.
        uint8_t block[4] = {};
        int32_t blockLength = 0;
        // The block can hold two 16-bit values, low byte first: the read size, then the write
        // size. The shift by 3 divides each by 8, so the bytes 00 08 make 0x0800 = 2048 and give
        // 256.
        int32_t r = c.GetCtrInfoNorm(address, type, serial, version, nullptr, flags, block,
                                     sizeof block, &blockLength);
        // A converter that reports no block sizes leaves them 0.
        if (readBlock)
            *readBlock = blockLength >= 2 ? (block[0] | (block[1] << 8)) >> 3 : 0;
        // The write size needs all four bytes. A reply of two or three bytes still gives the read
        // size and leaves this one 0.
        if (writeBlock)
            *writeBlock = blockLength >= 4 ? (block[2] | (block[3] << 8)) >> 3 : 0;
        // The code is returned after both sizes are stored, so they are written even when the
        // method returns a failure.
        return r;
    });
}

int32_t TX_Cvt_GetCtrInfoBySn(TX_HANDLE converter, uint16_t serial, uint8_t* type, uint8_t* address,
                              uint16_t* version, int32_t* lineCount, int32_t* flags) {
    return onConverter(converter, [&](CQConverter& c) {
        return c.GetCtrInfoBySn(serial, type, address, version, lineCount, flags);
    });
}

int32_t TX_Cvt_GetCtrInfoLine(TX_HANDLE converter, uint16_t serial, int32_t line, char* text,
                              int32_t size, int32_t* length) {
    return onConverter(converter, [&](CQConverter& c) {
        return c.GetCtrInfoLine(serial, line, text, size, length);
    });
}

int32_t TX_Cvt_GetCtrVersion(TX_HANDLE converter, uint8_t address, uint8_t* version5,
                             const TX_CvtWaitSettings* wait) {
    return onConverter(converter,
                       [&](CQConverter& c) { return c.GetCtrVersion(address, version5, wait); });
}

} // extern "C"
