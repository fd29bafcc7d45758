/*
 * Exercises the queues with real threads: who receives a message, in which order, and when the
 * descriptor is readable. Windows belong to the thread that creates them, so each test creates its
 * window on the thread meant to pump it. Joins and atomics fix the moments that matter, so that
 * the exact counts do not depend on scheduling.
 */
#include "winmsg/MessageQueue.h"
#include "winmsg/winmsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace winmsg;

TEST(MessageQueue, DeliversOnOwningThreadInPostingOrder) {
    std::vector<std::uint32_t> seen;
    auto owner = std::this_thread::get_id();
    WindowId w = createWindow([&](std::uint32_t msg, std::uintptr_t wp, std::intptr_t lp) {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        // Both parameters are derived from the message number, 6 and -3 for message 3, so mixed-up
        // or truncated values would show.
        EXPECT_EQ(wp, msg * 2u);
        EXPECT_EQ(lp, -static_cast<std::intptr_t>(msg));
        seen.push_back(msg);
    });
    std::thread poster([&] {
        for (std::uint32_t i = 1; i <= 100; ++i)
            ASSERT_TRUE(postMessage(w, i, i * 2u, -static_cast<std::intptr_t>(i)));
    });
    // With the poster finished, all 100 messages are waiting and a single pump has to deliver
    // them.
    poster.join();
    EXPECT_TRUE(waitMessage(0));
    EXPECT_EQ(processMessages(), 100u);
    ASSERT_EQ(seen.size(), 100u);
    for (std::uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i + 1);
    EXPECT_FALSE(waitMessage(0)) << "the descriptor must be quiet once everything is delivered";
    destroyWindow(w);
}

TEST(MessageQueue, DestroyedWindowRefusesPostsAndDropsQueuedMessages) {
    int calls = 0;
    // Compared with the count at the start, so windows that exist already do not matter.
    const std::size_t before = windowCount();
    WindowId w = createWindow([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++calls; });
    EXPECT_EQ(windowCount(), before + 1);
    ASSERT_TRUE(postMessage(w, WM_USER + 1, 0, 0));
    destroyWindow(w);
    EXPECT_EQ(windowCount(), before);
    EXPECT_FALSE(postMessage(w, WM_USER + 1, 0, 0));
    // The message was queued before the window went; it is dropped at delivery and not counted.
    EXPECT_EQ(processMessages(), 0u);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(postMessage(0, 1, 0, 0));
}

TEST(MessageQueue, EachThreadPumpsOnlyItsOwnWindows) {
    std::atomic<int> otherCalls{0};
    // Zero means "not created yet" here, which works because no window has that number.
    std::atomic<WindowId> other{0};
    std::atomic<bool> done{false};
    std::thread t([&] {
        other = createWindow([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++otherCalls; });
        while (!done) {
            // The short limit lets the loop look at the flag again even when no message comes.
            if (waitMessage(5))
                processMessages();
        }
        destroyWindow(other);
    });
    while (other == 0)
        std::this_thread::yield();
    int mine = 0;
    WindowId w = createWindow([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++mine; });
    postMessage(other, 1, 0, 0);
    postMessage(w, 1, 0, 0);
    EXPECT_EQ(processMessages(), 1u);
    EXPECT_EQ(mine, 1);
    // The other thread must have handled its message before it is told to stop, or its loop could
    // end with the message still queued.
    while (otherCalls == 0)
        std::this_thread::yield();
    done = true;
    t.join();
    EXPECT_EQ(otherCalls, 1);
    destroyWindow(w);
}

TEST(MessageQueue, MessagePostedByHandlerWaitsForNextPump) {
    int calls = 0;
    // Declared first and captured by reference, since the handler needs a number that
    // createWindow() has not returned yet.
    WindowId w = 0;
    w = createWindow([&](std::uint32_t msg, std::uintptr_t, std::intptr_t) {
        ++calls;
        if (msg == 1)
            postMessage(w, 2, 0, 0);
    });
    postMessage(w, 1, 0, 0);
    // Message 2 is posted during this call but not delivered by it; it makes the descriptor
    // readable again for the next one.
    EXPECT_EQ(processMessages(), 1u);
    EXPECT_TRUE(waitMessage(0));
    EXPECT_EQ(processMessages(), 1u);
    EXPECT_EQ(calls, 2);
    destroyWindow(w);
}

// The C interface pumps the same per-thread queue: each thread its own, through its descriptor,
// a wait with a limit and the delivery of what waits.
TEST(MessageQueue, CInterfacePumpsTheCallingThreadsQueue) {
    EXPECT_EQ(winmsg_queue_fd(), queueFd());
    EXPECT_EQ(winmsg_wait_message(0), 0);
    EXPECT_EQ(winmsg_process_messages(), 0);
    std::vector<std::uint32_t> seen;
    WindowId w = createWindow(
        [&](std::uint32_t msg, std::uintptr_t, std::intptr_t) { seen.push_back(msg); });
    // Neither call returns -2, so a value that was never set cannot pass for a result or a
    // failure.
    std::atomic<int> otherFd{-2}, otherWait{-2};
    std::thread poster([&] {
        otherFd = winmsg_queue_fd();
        otherWait = winmsg_wait_message(0); // its own queue: nothing for it
        postMessage(w, 7, 0, 0);
        postMessage(w, 8, 0, 0);
    });
    // This can return after the first post already; the join that follows makes sure both messages
    // are there to be counted.
    EXPECT_EQ(winmsg_wait_message(-1), 1);
    poster.join();
    // Both queues existed at the same time, so their descriptors must differ even though the other
    // thread has ended by now.
    EXPECT_NE(otherFd.load(), winmsg_queue_fd());
    EXPECT_GE(otherFd.load(), 0);
    EXPECT_EQ(otherWait.load(), 0);
    EXPECT_EQ(winmsg_process_messages(), 2);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{7, 8}));
    EXPECT_EQ(winmsg_wait_message(20), 0) << "the time runs out on a quiet queue";
    destroyWindow(w);
}
