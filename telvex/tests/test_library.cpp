/*
 * Exercises the library's C entry points for initialization, handle validation and closing.
 * Reference counts on in-process ports serve as the evidence: a port held only by its test has one
 * reference, and an open converter adds another. Tests that open converters initialize the library
 * first and finalize it at the end, while the ports outlive both. The last test closes a handle
 * while other threads are calling through it.
 */
#include "Fixtures.h"
#include "TxLib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

// Opens a plain converter on an in-process line; the converter gets a reference to the port of
// its own (it closes the port when it closes).
TX_HANDLE openOn(emu::InProcessPort* port) {
    // Taken before the open, because a successful open leaves this reference with the converter,
    // which drops it on closing.
    port->AddRef();
    TX_HANDLE h = telvex_testing::openPlain(port, TX_CvtWaitSettings{});
    // An ASSERT macro returns void and cannot be used in a function that returns a handle, so a
    // failed open is recorded here and null goes back to the caller.
    EXPECT_NE(h, nullptr);
    if (!h)
        port->Release();
    return h;
}

// Owns one reference to its port, so portRefs is 1 when no converter is open on it. The emulator
// is declared before the port because members are initialized in that order and the port is
// created from it. A copy would release the same reference twice, hence the deleted copy
// operations.
struct Line {
    std::shared_ptr<emu::LineEmulator> emu = std::make_shared<emu::LineEmulator>();
    emu::InProcessPort* port;
    Line() : port(emu::InProcessPort::create(emu)) {}
    ~Line() { port->Release(); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
};

} // namespace

TEST(Library, VersionAndGlobalsBeforeInitialize) {
    EXPECT_EQ(TX_GetVersion(), 0x00031B03u);
    TX_HANDLE h = reinterpret_cast<TX_HANDLE>(1);
    TX_CvtOpenParams p{};
    EXPECT_EQ(TX_Cvt_Open(&h, &p, nullptr), TX_E_NOT_INITIALIZED);
    EXPECT_EQ(TX_Ctr_Open(&h, nullptr, 1, 0, nullptr), TX_E_NOT_INITIALIZED);
    EXPECT_EQ(TX_GetProxyConverters(nullptr, 0, nullptr, u"x", "y", nullptr), TX_E_NOT_INITIALIZED);
    EXPECT_EQ(TX_UpdateCvtFirmware(nullptr, nullptr, 0, nullptr, nullptr), TX_E_NOT_INITIALIZED);
    EXPECT_EQ(TX_CloseHandle(nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Finalyze(), 0) << "finalizing an uninitialized library is harmless";
}

TEST(Library, InitializeIsCountedAndTheLastFinalizeClosesEverything) {
    Line a, b, c;
    ASSERT_EQ(TX_Initialize(7), 0);
    ASSERT_EQ(TX_Initialize(0), 0);
    TX_HANDLE ha = openOn(a.port), hb = openOn(b.port), hc = openOn(c.port);
    ASSERT_TRUE(ha && hb && hc);
    EXPECT_EQ(telvex::CTxLib::registeredCount(), 3u);
    EXPECT_EQ(TX_CloseHandle(hb), 0);
    EXPECT_EQ(portRefs(b.port), 1u) << "closing the converter closed its port";

    // Two initializations were made, so this call takes the count from 2 to 1 and the converter on
    // a.port keeps its reference.
    EXPECT_EQ(TX_Finalyze(), 0);
    EXPECT_TRUE(telvex::CTxLib::isInitialized()) << "one initialization is still open";
    EXPECT_EQ(portRefs(a.port), 2u);
    EXPECT_EQ(TX_Finalyze(), 0);
    EXPECT_FALSE(telvex::CTxLib::isInitialized());
    EXPECT_EQ(portRefs(a.port), 1u) << "finalization released the open converter once";
    EXPECT_EQ(portRefs(c.port), 1u);
    EXPECT_EQ(portRefs(b.port), 1u) << "the handle closed before was not released again";
    EXPECT_EQ(TX_CloseHandle(ha), TX_E_INVALIDARG) << "handles die with the library";

    ASSERT_EQ(TX_Initialize(0), 0) << "a new initialization starts over";
    TX_HANDLE again = openOn(a.port);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(TX_Finalyze(), 0);
    EXPECT_EQ(portRefs(a.port), 1u);
}

TEST(Library, BadHandlesAreRefusedNotFollowed) {
    Line line;
    ASSERT_EQ(TX_Initialize(0), 0);
    TX_HANDLE live = openOn(line.port);
    // A second converter on the same port, closed at once. None is opened after it, so no newer
    // converter can take over the stale handle value.
    TX_HANDLE closed = openOn(line.port);
    ASSERT_EQ(TX_CloseHandle(closed), 0);
    int foreignObject = 0;
    struct Case {
        const char* what;
        TX_HANDLE handle;
    } cases[] = {
        {"null", nullptr},
        {"foreign pointer", &foreignObject},
        {"port handle instead of converter", line.port},
        {"closed handle", closed},
    };
    for (const auto& c : cases) {
        TX_CvtWaitSettings w{};
        TX_CvtInfo info{};
        EXPECT_EQ(TX_Cvt_GetWaitSettings(c.handle, &w), TX_E_INVALIDARG) << c.what;
        EXPECT_EQ(TX_Cvt_GetInformation(c.handle, &info), TX_E_INVALIDARG) << c.what;
        EXPECT_EQ(TX_Cvt_Clear(c.handle), TX_E_INVALIDARG) << c.what;
        EXPECT_EQ(TX_CloseHandle(c.handle), TX_E_INVALIDARG) << c.what;
        EXPECT_EQ(TX_Ctr_CloseLock(c.handle), TX_E_INVALIDARG) << c.what;
    }
    EXPECT_EQ(TX_Ctr_CloseLock(live), TX_E_INVALIDARG) << "a converter is not a controller";
    // Starts non-null so that the null check below proves the failed open overwrote it.
    TX_HANDLE ctr = reinterpret_cast<TX_HANDLE>(1);
    EXPECT_EQ(TX_Ctr_Open(&ctr, &foreignObject, 1, 0, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(ctr, nullptr);
    EXPECT_EQ(TX_Ctr_Open(&ctr, live, 255, 0, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_CloseHandle(live), 0);
    EXPECT_EQ(TX_CloseHandle(live), TX_E_INVALIDARG) << "twice closed";
    TX_Finalyze();
}

TEST(Library, HandleClosedWhileOtherThreadsUseItStaysSafe) {
    Line line;
    line.emu->addController(controller(1, 1001));
    VirtualTime time;
    ASSERT_EQ(TX_Initialize(0), 0);
    for (int round = 0; round < 20; ++round) {
        TX_HANDLE h = openOn(line.port);
        // Holds the three threads back until all exist, so their 60 calls can overlap the close.
        std::atomic<bool> go{false};
        std::vector<std::thread> users;
        for (int t = 0; t < 3; ++t)
            users.emplace_back([&] {
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < 20; ++i) {
                    uint8_t v[5];
                    int32_t r = TX_Cvt_GetCtrVersion(h, 1, v, nullptr);
                    // The result depends on whether a call runs before, during or after the close,
                    // so several codes are accepted.
                    EXPECT_TRUE(r == 0 || r == TX_E_INVALIDARG || r == TX_E_ABORT ||
                                r == TX_E_COMMUNICATION)
                        << std::hex << r;
                }
            });
        go = true;
        EXPECT_EQ(TX_CloseHandle(h), 0);
        // The threads capture h and go by reference, so they must end before the round's locals
        // do.
        for (auto& u : users)
            u.join();
    }
    TX_Finalyze();
    // A reference leaked in any of the 20 rounds would leave the count above 1.
    EXPECT_EQ(portRefs(line.port), 1u);
}
