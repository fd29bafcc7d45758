// Four threads open and close converter and controller handles over one emulated line at once,
// and close each other's controller handles on a converter they share. Every call ends with a
// result; afterwards the registry holds exactly what it held before. The ThreadSanitizer run
// (scripts/test.d/tsan.sh) runs it with the rest of the library's tests.
#include "Fixtures.h"
#include "TxLib.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

constexpr int kThreads = 4;
constexpr int kCycles = 200;

} // namespace

TEST(HandleStress, FourThreadsOpenAndCloseConvertersAndControllers) {
    ASSERT_EQ(TX_Initialize(0), 0);
    auto line = telvex_testing::lineWith({1, 2, 3});
    const TX_CvtWaitSettings wait{200, 3, nullptr, 0, 50};
    TX_HANDLE shared = telvex_testing::openPlain(emu::InProcessPort::create(line), wait);
    ASSERT_NE(shared, nullptr);
    const std::size_t registered = telvex::CTxLib::registeredCount();

    // Slot t: the controller thread t opened last on the shared converter, until thread t - 1
    // takes it and closes it.
    std::array<std::atomic<TX_HANDLE>, kThreads> handedOver{};
    std::atomic<int> failures{0};
    std::atomic<int> closedByNeighbour{0};
    auto fail = [&](bool failed) {
        if (failed)
            ++failures;
    };
    auto work = [&](int t) {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const auto address = static_cast<std::uint8_t>(1 + (t + cycle) % 3);
            TX_CtrClock clock{};
            // A converter of its own with one controller, closed in the order the cycle gives.
            TX_HANDLE cvt = telvex_testing::openPlain(emu::InProcessPort::create(line), wait);
            fail(cvt == nullptr);
            TX_HANDLE own = nullptr;
            fail(cvt && TX_Ctr_Open(&own, cvt, address, 0, nullptr) != 0);
            fail(own && TX_Ctr_GetClock(own, &clock) != 0);

            // One on the shared converter, handed over for the neighbour to close; the one the
            // neighbour left is closed here.
            TX_HANDLE mine = nullptr;
            fail(TX_Ctr_Open(&mine, shared, address, 0, nullptr) != 0);
            if (TX_HANDLE left = handedOver[t].exchange(mine))
                fail(TX_CloseHandle(left) != 0);
            if (TX_HANDLE theirs = handedOver[(t + 1) % kThreads].exchange(nullptr)) {
                fail(TX_CloseHandle(theirs) != 0);
                ++closedByNeighbour;
            }
            // The handle may be gone by now: a refused call, never a crash.
            const std::int32_t r = TX_Ctr_GetClock(mine, &clock);
            fail(r != 0 && r != TX_E_INVALIDARG);

            if (cycle % 2) {
                fail(cvt && TX_CloseHandle(cvt) != 0); // the controller keeps it alive
                fail(own && TX_CloseHandle(own) != 0);
            } else {
                fail(own && TX_CloseHandle(own) != 0);
                fail(cvt && TX_CloseHandle(cvt) != 0);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (auto& th : threads)
        th.join();
    for (auto& slot : handedOver) {
        if (TX_HANDLE left = slot.exchange(nullptr)) {
            EXPECT_EQ(TX_CloseHandle(left), 0);
        }
    }

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(closedByNeighbour.load(), 0) << "handles crossed threads";
    EXPECT_EQ(telvex::CTxLib::registeredCount(), registered);
    EXPECT_EQ(TX_CloseHandle(shared), 0);
    EXPECT_EQ(telvex::CTxLib::registeredCount(), 0u);
    TX_Finalyze();
}
