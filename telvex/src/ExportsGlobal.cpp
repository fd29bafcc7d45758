/*
 * These are the library-wide calls that need no converter handle: start and stop, closing a handle
 * of any kind, message texts, the proxy's converter list and a firmware update on a named port.
 * The last two refuse to run before TX_Initialize.
 */
#include "Boundary.h"
#include "Converter.h"
#include "Messages.h"
#include "ProxyService.h"

using namespace telvex;

extern "C" {

uint32_t TX_GetVersion(void) {
    return CTxLib::kVersion;
}

int32_t TX_Initialize(uint32_t flags) {
    return CTxLib::initialize(flags);
}

int32_t TX_Finalyze(void) {
    return CTxLib::finalyze();
}

int32_t TX_CloseHandle(TX_HANDLE handle) {
    if (!handle)
        return TX_E_INVALIDARG;
    return guarded([&] { return CTxLib::closeHandle(handle) ? 0 : TX_E_INVALIDARG; });
}

uint32_t TX_GetMessageText(int32_t code, uint32_t language, char16_t* buffer, uint32_t size) {
    auto text = messageText(code, language);
    if (text.empty() || !buffer)
        return 0;
    std::size_t length = text.size() + 2; // with CR LF
    // The size counts characters and must include the terminating zero, while the returned length
    // leaves it out. A text of 4 characters needs a buffer of 7 and returns 6. A buffer that is
    // too small gets nothing, not a cut text.
    if (size < length + 1)
        return 0;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\r';
    buffer[text.size() + 1] = u'\n';
    buffer[length] = 0;
    return static_cast<uint32_t>(length);
}

int32_t TX_GetProxyConverters(uint16_t* serials, int32_t size, int32_t* count,
                              const char16_t* address, const char* code,
                              const TX_CvtWaitSettings* wait) {
    if (!CTxLib::isInitialized())
        return TX_E_NOT_INITIALIZED;
    return guarded([&] { return GetProxyConverters(serials, size, count, address, code, wait); });
}

int32_t TX_UpdateCvtFirmware(const TX_CvtOpenParams* params, const void* image, int32_t length,
                             TX_ProgressProc progress, void* user) {
    if (!CTxLib::isInitialized())
        return TX_E_NOT_INITIALIZED;
    // No handle comes out of this call: the converter is opened and dropped inside it.
    return guarded([&] {
        return CQConverter::UpdateCvtFirmwareOnPort(length, params, image, progress, user);
    });
}

} // extern "C"
