// Discovery and the line scan on simulated lines, beside their wire time (10 bits a byte, every
// byte the library wrote and the line sent back, plus the 60 ms the search waits at each window
// nobody answers): an address-poll cycle over 0 to 254 with a controller at every address, step
// after step, at 19200 and 57600 baud; the enumeration of 32 controllers found by the serial
// search at 19200 baud; the enumeration of 104 controllers from the bitmap of a converter in
// advanced mode at 230400 baud. wire_ratio is the measured time over the wire time.
#include "BenchArgs.h"
#include "EmulatedLine.h"
#include "LineScan.h"
#include "telvex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSilentWindowSeconds = 0.060;

// Bytes both ways and silent windows so far, to take the wire time of what happens between two
// readings. A window nobody answers costs its wait: its request goes out within it.
struct WireCount {
    const emu::InProcessPort* port;
    const emu::LineEmulator* line;
    double bytes() const {
        return static_cast<double>(port->written().size() + port->deliveredBytes() -
                                   line->silentRangeBytes());
    }
    int silentWindows() const { return line->rangeRequests() - line->answeredRanges(); }
};

// Measures f once per iteration against the wire time of what it sent and received.
template <class F>
void againstWire(benchmark::State& state, const WireCount& wire, std::uint32_t baud, F&& f) {
    double measured = 0, wireSeconds = 0;
    for (auto _ : state) {
        const double bytes = wire.bytes();
        const int silent = wire.silentWindows();
        const auto start = Clock::now();
        if (!f())
            state.SkipWithError("the line did not answer as expected");
        measured += std::chrono::duration<double>(Clock::now() - start).count();
        wireSeconds += (wire.bytes() - bytes) * 10.0 / baud +
                       (wire.silentWindows() - silent) * kSilentWindowSeconds;
    }
    state.counters["wire_s"] = wireSeconds / static_cast<double>(state.iterations());
    state.counters["measured_s"] = measured / static_cast<double>(state.iterations());
    state.counters["wire_ratio"] = wireSeconds > 0 ? measured / wireSeconds : 0;
}

struct Library {
    Library() { ok = TX_Initialize(0) == 0; }
    ~Library() { TX_Finalyze(); }
    bool ok;
};

void PollCycle(benchmark::State& state) {
    const auto baud = static_cast<std::uint32_t>(state.range(0));
    Library lib;
    // The search finds nobody: the scan polls address after address.
    const int last = int(bench_telvex::pollLastAddress());
    auto line = telvex_testing::lineFromTo(0, last, 20000, false);
    auto* port = emu::InProcessPort::create(line);
    TX_HANDLE cvt = telvex_testing::openPlain(port, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0});
    if (!cvt)
        return state.SkipWithError("no converter");
    bench_telvex::PollSteps scan(cvt);
    scan.step(); // the search pass that finds nobody (and the first frame's wake-up)
    port->simulateBaud(baud);
    againstWire(state, WireCount{port, line.get()}, baud, [&] {
        const int found = scan.cycle();
        scan.step(); // the search pass that follows the cycle (two silent windows) starts the next
        return found == last + 1;
    });
}

void SearchEnumeration(benchmark::State& state) {
    const auto baud = static_cast<std::uint32_t>(state.range(0));
    Library lib;
    const int controllers = benchSize(32, 4);
    auto line = telvex_testing::lineFromTo(1, controllers); // serial numbers as installed, in a row
    auto* port = emu::InProcessPort::create(line);
    TX_HANDLE cvt = telvex_testing::openPlain(port, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0});
    if (!cvt)
        return state.SkipWithError("no converter");
    std::uint8_t v[5];
    TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr); // wakes the line
    port->simulateBaud(baud);
    againstWire(state, WireCount{port, line.get()}, baud,
                [&] { return bench_telvex::enumerated(cvt) == controllers; });
}

void BitmapEnumeration(benchmark::State& state) {
    const auto baud = static_cast<std::uint32_t>(state.range(0));
    Library lib;
    auto line = telvex_testing::lineFromTo(2, 105);
    telvex_testing::advancedConverter(*line);
    auto* port = emu::InProcessPort::create(line);
    TX_HANDLE cvt = nullptr;
    if (telvex_testing::openConverter(&cvt, port, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0}, 2) !=
        0)
        return state.SkipWithError("the converter did not open");
    port->simulateBaud(baud);
    againstWire(state, WireCount{port, line.get()}, baud,
                [&] { return bench_telvex::enumerated(cvt) == 104; });
}

} // namespace

BENCHMARK(PollCycle)->Arg(19200)->Name("PollCycle/19200_baud")->UseRealTime()->Iterations(1);
BENCHMARK(PollCycle)
    ->Arg(57600)
    ->Name("PollCycle/57600_baud")
    ->UseRealTime()
    ->Iterations(benchSize(2, 1));
BENCHMARK(SearchEnumeration)
    ->Arg(19200)
    ->Name("SearchEnumeration32/19200_baud")
    ->UseRealTime()
    ->Iterations(benchSize(2, 1));
BENCHMARK(BitmapEnumeration)
    ->Arg(230400)
    ->Name("BitmapEnumeration104/230400_baud")
    ->UseRealTime()
    ->Iterations(benchSize(3, 1));
