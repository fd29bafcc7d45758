// Request-reply round trips through the converter against the in-process line emulator: as fast
// as the library goes, and on simulated 19200 and 57600 baud lines beside the wire-time limit
// (10 bits a byte), so the library's own overhead shows as a ratio.
#include "EmuFrame.h"
#include "EmulatedLine.h"
#include "telvex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Bytes on the wire for one version request and its reply.
double wireBytesPerRoundTrip() {
    auto request = emu::wrapFrame({0x01, 0x01, 0x09});
    auto reply = emu::wrapFrame({0x02, 0x01, 0x09, 0x05, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00});
    return static_cast<double>(request.size() + reply.size());
}

void RoundTrip(benchmark::State& state) {
    auto baud = static_cast<std::uint32_t>(state.range(0));
    // Opening the controller wakes the line; its traffic runs at the simulated speed from then.
    telvex_testing::OpenLine b({1}, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0}, baud);
    b.port->simulateBaud(baud);
    std::uint8_t v[5];
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (TX_Cvt_GetCtrVersion(b.cvt, 1, v, nullptr) != 0)
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(v);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (baud) {
        double limit = baud / 10.0 / wireBytesPerRoundTrip();
        state.counters["wire_limit_per_s"] = limit;
        state.counters["wire_bytes"] = wireBytesPerRoundTrip();
        // Measured time per round trip over the wire time: 1.0 would be a library costing nothing.
        double measured = static_cast<double>(state.iterations()) / seconds;
        state.counters["overhead_ratio"] = limit / measured;
    }
}

} // namespace

BENCHMARK(RoundTrip)->Arg(0)->Name("RoundTrip/in_process")->UseRealTime();
BENCHMARK(RoundTrip)->Arg(19200)->Name("RoundTrip/19200_baud")->UseRealTime()->MinTime(0.5);
BENCHMARK(RoundTrip)->Arg(57600)->Name("RoundTrip/57600_baud")->UseRealTime()->MinTime(0.5);

BENCHMARK_MAIN();
