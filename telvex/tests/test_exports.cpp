/*
 * Checks how the exported TX_ functions answer at their edges, through the converter handle that
 * the LineTest fixture supplies. The first test runs a table of calls, most of them with arguments
 * to be refused, and compares each result code. The line's request counter, read before and after
 * the table, then shows that none of the calls put a request on the line. The second test follows
 * state kept behind the handle: the scan state, the nested capture count and the converter
 * information.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

class Exports : public LineTest {};

TEST_F(Exports, ArgumentChecksSendNothing) {
    wake();
    // b gets no contents, so the rows that pass it have to be decided by pointers and lengths
    // alone.
    uint8_t b[8];
    int32_t n;
    uint16_t sn;
    uint32_t ver;
    int32_t mode;
    char text[8];
    TX_CtrScanInfo scanInfo{};
    // A settings record that is present but holds null pointers must be refused, while a null
    // settings pointer means "stop" and gives 0 even when nothing was set. The two
    // FindNotification rows keep these cases apart.
    TX_CvtNotifySettings noCallback{0x4, nullptr, nullptr, 0, 0};
    // Each call is a lambda over the locals above, so the table must not outlive them. The
    // GetLongInfo rows also fix the order of checks: a buffer with size 0, or a size of 8 with a
    // last argument of 0, gives TX_E_INVALIDARG, and only the consistent null, 0, 0 gets as far as
    // TX_E_NOINTERFACE.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
    } cases[] = {
        {"SetWaitSettings null", [&] { return TX_Cvt_SetWaitSettings(cvt, nullptr); },
         TX_E_INVALIDARG},
        {"GetWaitSettings null", [&] { return TX_Cvt_GetWaitSettings(cvt, nullptr); },
         TX_E_INVALIDARG},
        {"Send null", [&] { return TX_Cvt_Send(cvt, nullptr, 3); }, TX_E_INVALIDARG},
        {"Send length 0", [&] { return TX_Cvt_Send(cvt, b, 0); }, TX_E_INVALIDARG},
        {"Send negative", [&] { return TX_Cvt_Send(cvt, b, -1); }, TX_E_INVALIDARG},
        {"Receive null", [&] { return TX_Cvt_Receive(cvt, nullptr, 8, 0, &n); }, TX_E_INVALIDARG},
        {"Receive size 0", [&] { return TX_Cvt_Receive(cvt, b, 0, 0, &n); }, TX_E_INVALIDARG},
        {"Exec null request", [&] { return TX_Cvt_Exec(cvt, nullptr, 3, b, 8, 0, &n); },
         TX_E_INVALIDARG},
        {"Exec null reply with size", [&] { return TX_Cvt_Exec(cvt, b, 3, nullptr, 8, 0, &n); },
         TX_E_INVALIDARG},
        {"Exec negative length", [&] { return TX_Cvt_Exec(cvt, b, -3, b, 8, 0, &n); },
         TX_E_INVALIDARG},
        {"GetInformation null", [&] { return TX_Cvt_GetInformation(cvt, nullptr); },
         TX_E_INVALIDARG},
        {"GetScanCtrsState null", [&] { return TX_Cvt_GetScanCtrsState(cvt, nullptr); },
         TX_E_INVALIDARG},
        {"GetCtrVersion null", [&] { return TX_Cvt_GetCtrVersion(cvt, 1, nullptr, nullptr); },
         TX_E_INVALIDARG},
        {"GetCtrInfoLine negative line",
         [&] { return TX_Cvt_GetCtrInfoLine(cvt, 1003, -1, text, 8, &n); }, TX_E_INVALIDARG},
        {"GetCtrInfoLine line beyond a byte",
         [&] { return TX_Cvt_GetCtrInfoLine(cvt, 1003, 255, text, 8, &n); }, TX_E_INVALIDARG},
        {"GetCtrInfoLine null text",
         [&] { return TX_Cvt_GetCtrInfoLine(cvt, 1003, 0, nullptr, 8, &n); }, TX_E_INVALIDARG},
        {"GetCtrInfoLine size 0", [&] { return TX_Cvt_GetCtrInfoLine(cvt, 1003, 0, text, 0, &n); },
         TX_E_INVALIDARG},
        {"SetCtrAddr old not 255", [&] { return TX_Cvt_SetCtrAddr(cvt, 1, 2); }, TX_E_INVALIDARG},
        {"SetCtrAddrBySn serial 0", [&] { return TX_Cvt_SetCtrAddrBySn(cvt, 0, 2); },
         TX_E_INVALIDARG},
        {"GetLongInfo buffer size 0",
         [&] { return TX_Cvt_GetLongInfo(cvt, &sn, &ver, &mode, text, 0, 1); }, TX_E_INVALIDARG},
        {"GetLongInfo zero last argument",
         [&] { return TX_Cvt_GetLongInfo(cvt, &sn, &ver, &mode, text, 8, 0); }, TX_E_INVALIDARG},
        {"GetShortInfo on a plain converter", [&] { return TX_Cvt_GetShortInfo(cvt, &sn, &mode); },
         TX_E_NOINTERFACE},
        {"GetLongInfo on a plain converter",
         [&] { return TX_Cvt_GetLongInfo(cvt, &sn, &ver, &mode, nullptr, 0, 0); },
         TX_E_NOINTERFACE},
        {"EnumControllers without a callback",
         [&] { return TX_Cvt_EnumControllers(cvt, nullptr, nullptr, 0); }, TX_E_INVALIDARG},
        {"FindController without a record", [&] { return TX_Cvt_FindController(cvt, 1, nullptr); },
         TX_E_INVALIDARG},
        {"FindController at address 255",
         [&] { return TX_Cvt_FindController(cvt, 255, &scanInfo); }, TX_E_INVALIDARG},
        {"FindNotification without a callback",
         [&] { return TX_Cvt_FindNotification(cvt, &noCallback); }, TX_E_INVALIDARG},
        {"FindNotification stopped when never set",
         [&] { return TX_Cvt_FindNotification(cvt, nullptr); }, 0},
        {"ProcessMessages without a callback empties the queue",
         [&] { return TX_Cvt_ProcessMessages(cvt, nullptr, nullptr); }, 0},
        {"ProcessMessages on an empty queue without settings",
         [&] {
             // An empty callback is enough here: with no messages queued and no settings made, the
             // result has to be 0 and not an error.
             return TX_Cvt_ProcessMessages(
                 cvt, [](int32_t, const void*, void*) {}, nullptr);
         },
         0},
        {"UpdateFirmware without an image",
         [&] { return TX_Cvt_UpdateFirmware(cvt, nullptr, 8, nullptr, nullptr); }, TX_E_INVALIDARG},
        {"UpdateFirmware without the image's footer",
         [&] { return TX_Cvt_UpdateFirmware(cvt, b, 7, nullptr, nullptr); }, TX_E_INVALIDARG},
        {"UpdateCtrFirmware without an image",
         [&] { return TX_Cvt_UpdateCtrFirmware(cvt, 1, nullptr, 8, nullptr, nullptr, nullptr); },
         TX_E_INVALIDARG},
        {"UpdateCtrFirmware with an image too short",
         [&] { return TX_Cvt_UpdateCtrFirmware(cvt, 1, b, 4, nullptr, nullptr, nullptr); },
         TX_E_INVALIDARG},
        {"DecodeHotelEvent null",
         [&] { return TX_DecodeHotelEvent(nullptr, nullptr, nullptr, nullptr, nullptr); },
         TX_E_INVALIDARG},
    };
    // Read after wake(), so that requests sent for waking do not count against the table.
    int before = line->requestCount();
    // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and the row's text
    // tells which one it was.
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    // One comparison covers the whole table, so a failure here does not name the row that sent
    // something.
    EXPECT_EQ(line->requestCount(), before);
}

TEST_F(Exports, StateAndCaptureExports) {
    // Starts at a value other than the expected 0, so the test passes only if the call writes the
    // result.
    int32_t state = -1;
    ASSERT_EQ(TX_Cvt_GetScanCtrsState(cvt, &state), 0);
    EXPECT_EQ(state, 0) << "no line scan table yet";
    EXPECT_EQ(TX_Cvt_SetCapture(cvt), 0);
    // Captures nest: two calls bring the count to 2, and one release leaves 1, so the converter is
    // still held until the second release.
    EXPECT_EQ(TX_Cvt_SetCapture(cvt), 0);
    EXPECT_EQ(object().captureCount(), 2);
    EXPECT_EQ(TX_Cvt_ReleaseCapture(cvt), 0);
    EXPECT_EQ(object().captureCount(), 1);
    EXPECT_EQ(TX_Cvt_ReleaseCapture(cvt), 0);
    EXPECT_EQ(TX_Cvt_Clear(cvt), 0);
    TX_CvtInfo info{};
    ASSERT_EQ(TX_Cvt_GetInformation(cvt, &info), 0);
    EXPECT_EQ(info.cvtType, 1);
    EXPECT_EQ(info.speed, 19200u);
}
