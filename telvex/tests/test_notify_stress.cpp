// A converter with three controllers, one for each way of delivery, opened, notified and closed
// over and over in every order (controllers first, converter first, from a worker callback, by
// finalization): afterwards no handle, thread, descriptor or window is left behind.
#include "Fixtures.h"
#include "NotifySupport.h"
#include "TxLib.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace testing_support;

namespace {

constexpr int kCycles = 200;

struct Pulled {
    TX_HANDLE handle = nullptr;
    Recorder got;
    static void proc(int32_t kind, const void*, void* user) {
        auto* p = static_cast<Pulled*>(user);
        if (kind == 0)
            TX_Ctr_ProcessMessages(p->handle, Recorder::proc, &p->got);
    }
};

// Closes every handle from the worker, its own controller's last.
struct Closer {
    TX_HANDLE handles[4] = {};
    std::atomic<bool> done{false};
    static void proc(int32_t kind, const void*, void* user) {
        auto* c = static_cast<Closer*>(user);
        if (kind != 1 || c->done)
            return;
        for (TX_HANDLE h : c->handles)
            TX_CloseHandle(h);
        c->done = true;
    }
};

int32_t writeIndex(TX_HANDLE h) {
    int32_t w = -1;
    EXPECT_EQ(TX_Ctr_ReadEventIdxs(h, &w, nullptr), 0);
    return w;
}

} // namespace

TEST(NotificationStress, OpenNotifyAndCloseInRotatingOrders) {
    winmsg::queueFd(); // this thread's queue lives as long as the process
    ASSERT_EQ(TX_Initialize(0), 0);
    auto line = telvex_testing::lineWith({1, 2, 3});
    const ProcessUse start = baseProcessUse();

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        TX_HANDLE cvt = telvex_testing::openPlain(emu::InProcessPort::create(line),
                                                  TX_CvtWaitSettings{50, 3, nullptr, 0, 100});
        ASSERT_NE(cvt, nullptr);
        TX_HANDLE h[3] = {};
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(TX_Ctr_Open(&h[i], cvt, static_cast<std::uint8_t>(i + 1), 0, nullptr), 0);

        Recorder byWindow, byWorker;
        Pulled pulled;
        pulled.handle = h[2];
        Closer closer{{h[0], h[2], cvt, h[1]}};
        auto index = [&](int i) { return static_cast<std::uint32_t>(writeIndex(h[i])); };
        TX_CtrNotifySettings s[3] = {
            {0x4000 | 0x1, Recorder::proc, &byWindow, index(0), 5, 0},
            {0x1, Recorder::proc, &byWorker, index(1), 5, 0},
            {0x8000 | 0x1, Pulled::proc, &pulled, index(2), 5, 0},
        };
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(TX_Ctr_FindNotification(h[i], &s[i]), 0);
        for (std::uint8_t a : {1, 2, 3})
            ASSERT_TRUE(line->movePointers(a, 1));
        ASSERT_TRUE(pumpUntil([&] {
            return byWindow.count(1) >= 1 && byWorker.count(1) >= 1 && pulled.got.count(1) >= 1;
        }));

        switch (cycle % 4) {
        case 0: // controllers first
            for (TX_HANDLE c : h)
                EXPECT_EQ(TX_CloseHandle(c), 0);
            EXPECT_EQ(TX_CloseHandle(cvt), 0);
            break;
        case 1: // the converter first: its controllers keep it
            EXPECT_EQ(TX_CloseHandle(cvt), 0);
            for (int i = 2; i >= 0; --i)
                EXPECT_EQ(TX_CloseHandle(h[i]), 0);
            break;
        case 2: { // from a callback on the worker
            TX_CtrNotifySettings closing{0x1, Closer::proc, &closer, index(1), 5, 0};
            ASSERT_EQ(TX_Ctr_FindNotification(h[1], &closing), 0);
            ASSERT_TRUE(line->movePointers(2, 1));
            ASSERT_TRUE(waitUntil([&] { return closer.done.load(); }));
            break;
        }
        default: // finalization closes what is open
            TX_Finalyze();
            ASSERT_EQ(TX_Initialize(0), 0);
        }
        ASSERT_TRUE(waitUntil([] { return telvex::CTxLib::registeredCount() == 0; }))
            << telvex::CTxLib::registeredCount() << " objects left";
    }

    TX_Finalyze();
    EXPECT_TRUE(waitUntil([&] { return ProcessUse{}.within(start); }, 5000ms))
        << ProcessUse{} << " against " << start << " at the start";
}
