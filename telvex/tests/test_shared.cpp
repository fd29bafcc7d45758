// Through libtelvex.so, as the program uses it: a window the library makes on this thread is
// pumped by the program's own loop (a poll on winmsg::queueFd(), then processMessages()), since
// the library and the program share one message queue per thread; and as a caller in C does,
// through the C interface of the queue.
#include "EmulatedLine.h"
#include "WindowDeliveryC.h"
#include "telvex.h"
#include "winmsg/MessageQueue.h"
#include "winmsg/winmsg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <poll.h>

namespace {

struct Seen {
    std::vector<TX_CtrNewEvents> events;
    static void proc(int32_t kind, const void* data, void* user) {
        if (kind == 1)
            static_cast<Seen*>(user)->events.push_back(*static_cast<const TX_CtrNewEvents*>(data));
    }
};

} // namespace

TEST(SharedLibrary, WindowDeliveryThroughTheProgramsOwnPump) {
    telvex_testing::OpenLine l({1}, TX_CvtWaitSettings{200, 3, nullptr, 0, 100});
    ASSERT_TRUE(l.ok());
    TX_HANDLE ctr = l.controllers[0];
    const std::size_t windows = winmsg::windowCount();
    Seen seen;
    TX_CtrNotifySettings s{0x4000 | 0x1, Seen::proc, &seen, 0, 20, 0};
    ASSERT_EQ(TX_Ctr_FindNotification(ctr, &s), 0);
    EXPECT_EQ(winmsg::windowCount(), windows + 1) << "the library's window is in this queue";
    ASSERT_TRUE(l.line->movePointers(1, 3));

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (seen.events.empty() && std::chrono::steady_clock::now() < end) {
        pollfd q{winmsg::queueFd(), POLLIN, 0};
        if (::poll(&q, 1, 10) > 0)
            winmsg::processMessages();
    }
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].newCount, 3);
    EXPECT_EQ(TX_CloseHandle(ctr), 0);
    EXPECT_EQ(winmsg::windowCount(), windows) << "closing the controller destroys its window";
    EXPECT_EQ(TX_CloseHandle(l.cvt), 0);
}

// A caller in C (or through ctypes) has only the C headers: it asks for window delivery through
// telvex.h and pumps its thread's queue through winmsg/winmsg.h.
TEST(SharedLibrary, WindowDeliveryToACallerInC) {
    telvex_testing::OpenLine l({1}, TX_CvtWaitSettings{200, 3, nullptr, 0, 100});
    ASSERT_TRUE(l.ok());
    const std::size_t windows = winmsg::windowCount();
    EXPECT_EQ(winmsg_queue_fd(), winmsg::queueFd()) << "one queue a thread, whoever pumps it";
    CWindowDelivery seen{};
    runWindowDeliveryInC(
        l.controllers[0],
        [](void* line) { static_cast<emu::LineEmulator*>(line)->movePointers(1, 3); }, l.line.get(),
        &seen);
    ASSERT_EQ(seen.setResult, 0);
    EXPECT_EQ(seen.quietBefore, 0);
    EXPECT_EQ(seen.polled, 1) << "the descriptor tells that a notification waits";
    EXPECT_EQ(seen.callsBeforePump, 0) << "delivered only when the thread pumps";
    EXPECT_GE(seen.processed, 1);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.kind, 1);
    EXPECT_EQ(seen.events.newCount, 3);
    EXPECT_EQ(seen.quietAfter, 0) << "quiet once everything is delivered";
    EXPECT_EQ(seen.stopResult, 0);
    EXPECT_EQ(winmsg::windowCount(), windows) << "stopping destroys the window";
    EXPECT_EQ(TX_CloseHandle(l.controllers[0]), 0);
    EXPECT_EQ(TX_CloseHandle(l.cvt), 0);
}
