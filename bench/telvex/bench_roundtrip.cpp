// Request-reply round trips through the converter against the in-process line emulator: as fast
// as the library goes, and on simulated lines beside the wire-time limit (10 bits a byte), so the
// library's own overhead shows as a ratio: plain frames at 19200 and 57600 baud, and advanced
// frames through a converter of the Dorvel family in advanced mode at its 230400 baud.
#include "AdvFrameCodec.h"
#include "AdvancedFrames.h"
#include "BenchArgs.h"
#include "EmuFrame.h"
#include "EmulatedLine.h"
#include "telvex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Bytes on the wire for one version request and its reply, in plain frames.
double plainWireBytes() {
    auto request = emu::wrapFrame({0x01, 0x01, 0x09});
    auto reply = emu::wrapFrame({0x02, 0x01, 0x09, 0x05, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00});
    return static_cast<double>(request.size() + reply.size());
}

// The same in advanced frames (the library's request, the emulator's reply).
double advancedWireBytes() {
    auto payload = telvex::adv::ctrRequest(1, telvex::ctr::version());
    auto request = telvex::adv::encodeFrame(payload.data(), payload.size(), 5, 1);
    auto reply = emu::writeReply(0x1F, 5, 1, {0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0x00});
    return static_cast<double>(request.size() + reply.size());
}

// Version queries to address 1 for as long as the benchmark runs, with the counters that set
// them beside the wire time.
void measure(benchmark::State& state, TX_HANDLE cvt, emu::InProcessPort* port, std::uint32_t baud,
             double wireBytes) {
    port->simulateBaud(baud);
    std::uint8_t v[5];
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr) != 0)
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(v);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (baud) {
        double limit = baud / 10.0 / wireBytes;
        state.counters["wire_limit_per_s"] = limit;
        state.counters["wire_bytes"] = wireBytes;
        // Measured time per round trip over the wire time: 1.0 would be a library costing nothing.
        double measured = static_cast<double>(state.iterations()) / seconds;
        state.counters["overhead_ratio"] = limit / measured;
    }
}

void RoundTrip(benchmark::State& state) {
    auto baud = static_cast<std::uint32_t>(state.range(0));
    // Opening the controller wakes the line; its traffic runs at the simulated speed from then.
    telvex_testing::OpenLine b({1}, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0}, baud);
    measure(state, b.cvt, b.port, baud, plainWireBytes());
}

void AdvancedRoundTrip(benchmark::State& state) {
    auto baud = static_cast<std::uint32_t>(state.range(0));
    if (TX_Initialize(0) != 0)
        return state.SkipWithError("no library");
    auto line = telvex_testing::lineWith({1});
    telvex_testing::advancedConverter(*line);
    auto* port = emu::InProcessPort::create(line);
    TX_HANDLE cvt = nullptr;
    if (telvex_testing::openConverter(&cvt, port, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0}, 2) ==
        0)
        measure(state, cvt, port, baud, advancedWireBytes());
    else
        state.SkipWithError("the converter did not open");
    TX_Finalyze();
}

} // namespace

BENCHMARK(RoundTrip)->Arg(0)->Name("RoundTrip/in_process")->UseRealTime();
BENCHMARK(RoundTrip)
    ->Arg(19200)
    ->Name("RoundTrip/19200_baud")
    ->UseRealTime()
    ->MinTime(benchSize(0.5, 0.001));
BENCHMARK(RoundTrip)
    ->Arg(57600)
    ->Name("RoundTrip/57600_baud")
    ->UseRealTime()
    ->MinTime(benchSize(0.5, 0.001));
BENCHMARK(AdvancedRoundTrip)->Arg(0)->Name("AdvancedRoundTrip/in_process")->UseRealTime();
BENCHMARK(AdvancedRoundTrip)
    ->Arg(230400)
    ->Name("AdvancedRoundTrip/230400_baud")
    ->UseRealTime()
    ->MinTime(benchSize(0.5, 0.001));

BENCHMARK_MAIN();
