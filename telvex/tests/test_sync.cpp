/*
 * Tests the virtual clock, the manual-reset event and the recursive lock whose wait can be
 * aborted. The event's descriptor ties them together: the clock waits on it, and the lock takes it
 * as the signal that ends a blocked wait with cvt_cancelled. Ownership belongs to a thread, so the
 * cases about contention or a free lock start threads of their own.
 */
#include "Fixtures.h"
#include "Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace telvex;
using testing_support::VirtualTime;

TEST(VirtualClock, TimedWaitsAdvanceTimeInsteadOfSleeping) {
    // Starts 256 ms short of the wrap, so 61000 ms later the tick stands at 60744.
    VirtualClock clk(0xFFFFFF00u);
    ManualResetEvent e;
    int fd = e.fd();
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(clk.waitAny(&fd, 1, 60000), -1);
    clk.sleep(1000);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(clk.tick(), 0xFFFFFF00u + 61000u) << "wraps modulo 2^32";
    e.set();
    EXPECT_EQ(clk.waitAny(&fd, 1, 60000), 0);
    EXPECT_EQ(clk.tick(), 0xFFFFFF00u + 61000u) << "a ready event costs no time";
}

TEST(ManualResetEvent, StaysSignalledUntilReset) {
    ManualResetEvent e;
    EXPECT_FALSE(e.isSet());
    e.set();
    e.set();
    EXPECT_TRUE(e.isSet());
    EXPECT_TRUE(e.isSet());
    e.reset();
    EXPECT_FALSE(e.isSet());
}

TEST(AbortableLock, IsRecursiveForItsOwner) {
    AbortableLock lock;
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.ownedByCurrentThread());
    lock.unlock();
    EXPECT_TRUE(lock.ownedByCurrentThread());
    lock.unlock();
    EXPECT_FALSE(lock.ownedByCurrentThread());
    std::thread([&] {
        lock.lock();
        lock.unlock();
    }).join();
}

TEST(AbortableLock, AbortEventBreaksAWaitForABusyLockPromptly) {
    AbortableLock lock;
    ManualResetEvent abort;
    lock.lock();
    // 0 while the waiter has not finished its attempt, 1 if it got the lock, 2 if the abort event
    // ended the wait.
    std::atomic<int> outcome{0};
    std::thread waiter([&] {
        try {
            lock.lock(abort.fd());
            outcome = 1;
            lock.unlock();
        } catch (const cvt_cancelled&) {
            outcome = 2;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(outcome.load(), 0) << "the waiter must block while the lock is held";
    auto start = std::chrono::steady_clock::now();
    abort.set();
    waiter.join();
    EXPECT_EQ(outcome.load(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    lock.unlock();
}

TEST(AbortableLock, FreeLockWinsOverASignalledAbortEvent) {
    AbortableLock lock;
    ManualResetEvent abort;
    abort.set();
    // Taking the lock must be tried before the abort event is looked at, or this thread would
    // throw although nobody holds the lock.
    std::thread([&] {
        EXPECT_NO_THROW(lock.lock(abort.fd()));
        lock.unlock();
    }).join();
}

TEST(AbortableLock, ManyThreadsExcludeEachOther) {
    AbortableLock lock;
    int counter = 0; // guarded by lock only: ThreadSanitizer checks the exclusion
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // The second guard relies on the lock being recursive. Four threads of 500 rounds
                // make 2000, and a lost update would leave less.
                LockGuard g(lock, -1);
                LockGuard again(lock, -1);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 2000);
}
