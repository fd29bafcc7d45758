// The program's use of a converter line: three controllers whose new events are checked every
// 100 ms by the worker thread and announced through a window of this thread, on a line simulated
// at 19200 baud. Measured: the power switch's round trip beside the polls (worst under 100 ms)
// and the delay from a new event to its callback (worst under 200 ms).
#include "BenchArgs.h"
#include "EmulatedLine.h"
#include "telvex.h"
#include "winmsg/MessageQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct PolledLine : telvex_testing::OpenLine {
    int announced = 0; // new events seen by the callbacks

    static void onNotify(int32_t kind, const void* data, void* user) {
        if (kind == 1)
            static_cast<PolledLine*>(user)->announced +=
                static_cast<const TX_CtrNewEvents*>(data)->newCount;
    }

    PolledLine() : OpenLine({1, 2, 3}, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0}, 19200) {
        port->simulateBaud(19200);
        for (TX_HANDLE c : controllers) {
            TX_CtrNotifySettings s{0x4000 | 0x1, onNotify, this, 0, 100, 0};
            TX_Ctr_FindNotification(c, &s);
        }
    }

    void pump() {
        if (winmsg::waitMessage(1))
            winmsg::processMessages();
    }
};

void report(benchmark::State& state, const std::vector<double>& ms, double limit) {
    if (ms.empty())
        return;
    double sum = 0;
    for (double m : ms)
        sum += m;
    state.counters["worst_ms"] = *std::max_element(ms.begin(), ms.end());
    state.counters["mean_ms"] = sum / static_cast<double>(ms.size());
    state.counters["limit_ms"] = limit;
}

void PowerSwitchBesideThePolls(benchmark::State& state) {
    PolledLine l;
    std::vector<double> ms;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        auto start = Clock::now();
        if (TX_Ctr_SetElectroPower(l.controllers[1], on ? 1 : 0) != 0)
            state.SkipWithError("power switch failed");
        ms.push_back(msSince(start));
        l.pump();
    }
    report(state, ms, 100);
}

void NewEventToCallback(benchmark::State& state) {
    PolledLine l;
    std::vector<double> ms;
    std::uint8_t next = 1;
    for (auto _ : state) {
        const int before = l.announced;
        auto start = Clock::now();
        l.line->movePointers(next, 1);
        while (l.announced == before && msSince(start) < 2000)
            l.pump();
        if (l.announced == before)
            state.SkipWithError("no notification within 2 s");
        ms.push_back(msSince(start));
        next = static_cast<std::uint8_t>(next % 3 + 1);
    }
    report(state, ms, 200);
}

} // namespace

BENCHMARK(PowerSwitchBesideThePolls)
    ->Name("Notify/power_switch_3_polled_19200")
    ->Iterations(benchSize(200, 1))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NewEventToCallback)
    ->Name("Notify/event_to_callback_3_polled_19200")
    ->Iterations(benchSize(30, 1))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
