// Firmware updates on simulated lines, beside their wire time (10 bits a byte, every byte the
// library wrote and the line sent back) plus the dialogue's fixed pauses (100 ms after PROG,
// 1000 ms for the restart): a 64 KB controller image through a plain converter at 57600 baud
// and through a converter in advanced mode at 230400 baud, in blocks of 128 bytes; wire_ratio is
// the measured time over that sum. And a converter's own update in advanced mode, as the time
// per block its boot loader asks (ms_per_block).
#include "BenchArgs.h"
#include "EmulatedLine.h"
#include "telvex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kSerial = 0x4321;
// 64 KB; a few blocks in a short run.
const std::uint32_t kImageBytes = benchSize(64u * 1024u, 1024u);
constexpr double kFixedPauseSeconds = 0.100 + 1.000;

struct Library {
    Library() { ok = TX_Initialize(0) == 0; }
    ~Library() { TX_Finalyze(); }
    bool ok;
};

// A boot loader that expects the image in blocks of 128 bytes and an information text.
emu::CtrBootLoader bootLoaderFor(const emu::Bytes& image) {
    emu::CtrBootLoader boot;
    boot.expected = image;
    boot.block = 128;
    boot.info = "bench";
    return boot;
}

// A line with one controller with that boot loader, behind a plain converter or one in advanced
// mode.
std::shared_ptr<emu::LineEmulator> bootLine(const emu::Bytes& image, bool advanced) {
    auto line = std::make_shared<emu::LineEmulator>();
    emu::EmuController c;
    c.address = 3;
    c.serial = kSerial;
    c.bootLoader = bootLoaderFor(image);
    line->addController(c);
    if (advanced)
        telvex_testing::advancedConverter(*line);
    return line;
}

void CtrUpdate(benchmark::State& state, bool advanced) {
    const auto baud = static_cast<std::uint32_t>(state.range(0));
    Library lib;
    const emu::Bytes image = emu::sampleControllerImage(kImageBytes);
    auto line = bootLine(image, advanced);
    auto* port = emu::InProcessPort::create(line);
    TX_HANDLE cvt = nullptr;
    if (telvex_testing::openConverter(&cvt, port, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0},
                                      advanced ? 2 : 1) != 0)
        return state.SkipWithError("the converter did not open");
    port->simulateBaud(baud);
    double measured = 0, wireSeconds = 0;
    for (auto _ : state) {
        {
            std::lock_guard g(line->mutex());
            *line->controllerBySerial(kSerial)->bootLoader = bootLoaderFor(image);
        }
        const double bytes = static_cast<double>(port->written().size() + port->deliveredBytes());
        const auto start = Clock::now();
        if (TX_Cvt_UpdateCtrFirmware(cvt, kSerial, image.data(),
                                     static_cast<std::int32_t>(image.size()), "bench", nullptr,
                                     nullptr) != 0)
            state.SkipWithError("the update failed");
        measured += std::chrono::duration<double>(Clock::now() - start).count();
        const double after = static_cast<double>(port->written().size() + port->deliveredBytes());
        wireSeconds += (after - bytes) * 10.0 / baud;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["wire_s"] = wireSeconds / n;
    state.counters["pauses_s"] = kFixedPauseSeconds;
    state.counters["measured_s"] = measured / n;
    state.counters["wire_ratio"] = measured / (wireSeconds + kFixedPauseSeconds * n);
    state.counters["limit"] = 1.1;
}

void PlainCtrUpdate(benchmark::State& state) {
    CtrUpdate(state, false);
}
void AdvancedCtrUpdate(benchmark::State& state) {
    CtrUpdate(state, true);
}

void CvtUpdate(benchmark::State& state) {
    const auto baud = static_cast<std::uint32_t>(state.range(0));
    Library lib;
    // 1 KB; two blocks and the trailer in a short run.
    const emu::SampleConverterImage sample =
        emu::sampleConverterImage(benchSize(1024u, 256u) - 8 - 64, 64);
    constexpr std::uint32_t kBlock = 128;
    auto line = std::make_shared<emu::LineEmulator>();
    telvex_testing::advancedConverter(*line);
    line->converter().boot.expected = sample.buffer;
    line->converter().boot.expectedTrailer = sample.trailer;
    line->converter().boot.block = kBlock;
    auto* port = emu::InProcessPort::create(line);
    TX_HANDLE cvt = nullptr;
    if (telvex_testing::openConverter(&cvt, port, TX_CvtWaitSettings{1500, 3, nullptr, 0, 0}, 2) !=
        0)
        return state.SkipWithError("the converter did not open");
    port->simulateBaud(baud);
    double measured = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (TX_Cvt_UpdateFirmware(cvt, sample.buffer.data(),
                                  static_cast<std::int32_t>(sample.buffer.size()), nullptr,
                                  nullptr) != 0)
            state.SkipWithError("the update failed");
        measured += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double blocks = static_cast<double>(sample.buffer.size() / kBlock + 1); // and trailer
    state.counters["blocks"] = blocks;
    state.counters["ms_per_block"] =
        measured * 1000.0 / static_cast<double>(state.iterations()) / blocks;
}

} // namespace

BENCHMARK(PlainCtrUpdate)
    ->Arg(57600)
    ->Name("CtrUpdate64K/plain/57600_baud")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(AdvancedCtrUpdate)
    ->Arg(230400)
    ->Name("CtrUpdate64K/advanced/230400_baud")
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(CvtUpdate)
    ->Arg(230400)
    ->Name("CvtUpdate1K/advanced/230400_baud")
    ->UseRealTime()
    ->Iterations(1);
