// The library beside the floor of the machine, over a real pseudo-terminal whose far end writes
// each reply byte by byte at the line's pace (emu::PacedPty), so the library reads replies in
// pieces as from a serial line. On the same terminal the floor (FloorExchange.c: plain C, write,
// poll, read, no library) repeats the very exchanges the library made, byte for byte, in the same
// run, the two taking turns.
//   wire_ratio         the library's time over the wire time (10 bits a byte, converter delays)
//   floor_ratio        the floor's time over the same wire time: what the machine and the
//                      terminal cost, with nothing of ours on the path
//   library_per_floor  the library's time over the floor's: what the library costs
// (sums over every round; *_median the middle of the turns' own ratios, each library round over
// the floor round of its turn, which a busy moment of the machine spoils less). library_cpu_us and
// floor_cpu_us are the processor time of the calling thread for one round of each.
// Plain frames at 19200 and 57600 baud, advanced frames at 230400, the address-poll cycle over
// 0 to 254 at 19200 and 57600 and the enumeration of 104 controllers from the bitmap of a
// converter in advanced mode at 230400.
#include "BenchArgs.h"
#include "EmulatedLine.h"
#include "FloorExchange.h"
#include "LineScan.h"
#include "PacedPty.h"
#include "telvex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One emulated line behind one paced terminal, opened twice: the floor's descriptor first, then
// the library's converter (whose port takes the terminal for itself from then on). Both sides
// share the terminal and the thread that serves it, so neither has a faster far end.
struct Rig {
    emu::PacedPty pty;
    int floorFd = -1;
    TX_HANDLE cvt = nullptr;

    // A plain converter (type 1) at its speed, or a Dorvel-family one (type 2) at 230400.
    Rig(const std::shared_ptr<emu::LineEmulator>& line, std::int32_t cvtType, std::uint32_t speed)
        : pty(line) {
        if (!pty.ok() || TX_Initialize(0) != 0)
            return;
        floorFd = floorOpen(pty.path().c_str(), cvtType == 1 ? speed : 230400);
        const std::u16string name(pty.path().begin(), pty.path().end());
        TX_CvtWaitSettings wait{1500, 3, nullptr, 0, 0};
        TX_CvtOpenParams p{};
        p.portType = 1;
        p.portName = name.c_str();
        p.cvtType = cvtType;
        p.speed = speed;
        p.waitSettings = &wait;
        if (TX_Cvt_Open(&cvt, &p, nullptr) != 0)
            cvt = nullptr;
    }
    ~Rig() {
        TX_Finalyze();
        floorClose(floorFd);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return cvt && floorFd >= 0; }
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Rounds of the library's operation and of the floor's replay of it, taking turns.
// `operation` is one round of the library (false: it failed); `between` runs after each round of
// the library, untimed (what a round leaves to do before the next one can start).
void libraryAgainstFloor(
    benchmark::State& state, Rig& rig, const std::function<bool()>& operation,
    const std::function<void()>& between = [] {}) {
    if (!rig.ok())
        return state.SkipWithError("the line did not open");
    // A first round untimed: the exchanges the floor repeats.
    rig.pty.startRecording();
    const bool first = operation();
    const std::vector<emu::PacedPty::Exchange> script = rig.pty.stopRecording();
    between();
    if (!first || script.empty())
        return state.SkipWithError("the library's first round failed");
    auto floorRound = [&] {
        for (const emu::PacedPty::Exchange& x : script)
            if (floorExchange(rig.floorFd, x.request.data(), x.request.size(), x.replyBytes,
                              5000) != 0)
                return false;
        return true;
    };
    std::vector<double> library, floor, wire, floorWire;
    double cpu = 0, floorCpu = 0;
    // One round of a side: its time, processor time and wire time added to that side's.
    auto timed = [&](auto&& round, const char* failed, std::vector<double>& times, double& cpuSum,
                     std::vector<double>& wireTimes) {
        const auto before = rig.pty.traffic();
        const double cpuBefore = threadCpuSeconds();
        const auto start = Clock::now();
        if (!round())
            state.SkipWithError(failed);
        times.push_back(secondsSince(start));
        cpuSum += threadCpuSeconds() - cpuBefore;
        wireTimes.push_back(rig.pty.traffic().wireSeconds - before.wireSeconds);
    };
    auto libraryRound = [&] {
        timed(operation, "the library's round failed", library, cpu, wire);
        between();
    };
    auto floorTimed = [&] {
        timed(floorRound, "the floor's round failed", floor, floorCpu, floorWire);
    };
    bool libraryFirst = true;
    for (auto _ : state) {
        // Turns alternate, so neither side always follows the other.
        if (libraryFirst) {
            libraryRound();
            floorTimed();
        } else {
            floorTimed();
            libraryRound();
        }
        libraryFirst = !libraryFirst;
    }
    const double n = static_cast<double>(library.size());
    if (n == 0)
        return;
    state.counters["exchanges"] = static_cast<double>(script.size());
    state.counters["wire_s"] = sum(wire) / n;
    state.counters["library_s"] = sum(library) / n;
    state.counters["floor_s"] = sum(floor) / n;
    state.counters["wire_ratio"] = sum(library) / sum(wire);
    state.counters["floor_ratio"] = sum(floor) / sum(floorWire);
    state.counters["library_per_floor"] = sum(library) / sum(floor);
    std::vector<double> paired; // each library round beside the floor round of its turn
    for (std::size_t i = 0; i < library.size() && i < floor.size(); ++i)
        paired.push_back(library[i] / floor[i]);
    state.counters["library_per_floor_median"] = median(paired);
    state.counters["library_cpu_us"] = cpu / n * 1e6;
    state.counters["floor_cpu_us"] = floorCpu / n * 1e6;
}

void PtyRoundTrip(benchmark::State& state) {
    const auto speed = static_cast<std::uint32_t>(state.range(0));
    const bool advanced = state.range(1) != 0;
    auto line = telvex_testing::lineWith({1});
    if (advanced)
        telvex_testing::advancedConverter(*line);
    Rig rig(line, advanced ? 2 : 1, speed);
    std::uint8_t v[5];
    if (rig.ok())
        TX_Cvt_GetCtrVersion(rig.cvt, 1, v, nullptr); // the first frame wakes the line
    libraryAgainstFloor(state, rig,
                        [&] { return TX_Cvt_GetCtrVersion(rig.cvt, 1, v, nullptr) == 0; });
}

void PtyPollCycle(benchmark::State& state) {
    const auto speed = static_cast<std::uint32_t>(state.range(0));
    // The search finds nobody: the scan polls address after address.
    const int last = int(bench_telvex::pollLastAddress());
    auto line = telvex_testing::lineFromTo(0, last, 20000, false);
    Rig rig(line, 1, speed);
    if (!rig.ok())
        return state.SkipWithError("the line did not open");
    bench_telvex::PollSteps scan(rig.cvt);
    scan.step(); // the search pass that finds nobody (and the first frame's wake-up)
    libraryAgainstFloor(
        state, rig, [&] { return scan.cycle() == last + 1; },
        // The search pass that starts the next cycle: silent windows, untimed.
        [&] { scan.step(); });
}

void PtyBitmapEnumeration(benchmark::State& state) {
    auto line = telvex_testing::lineFromTo(2, 105);
    telvex_testing::advancedConverter(*line);
    Rig rig(line, 2, 230400);
    libraryAgainstFloor(state, rig, [&] { return bench_telvex::enumerated(rig.cvt) == 104; });
}

} // namespace

BENCHMARK(PtyRoundTrip)
    ->Args({19200, 0})
    ->Name("Pty/RoundTrip/19200_baud")
    ->UseRealTime()
    ->MinTime(benchSize(2.0, 0.001));
BENCHMARK(PtyRoundTrip)
    ->Args({57600, 0})
    ->Name("Pty/RoundTrip/57600_baud")
    ->UseRealTime()
    ->MinTime(benchSize(2.0, 0.001));
BENCHMARK(PtyRoundTrip)
    ->Args({230400, 1})
    ->Name("Pty/AdvancedRoundTrip/230400_baud")
    ->UseRealTime()
    ->MinTime(benchSize(2.0, 0.001));
BENCHMARK(PtyPollCycle)
    ->Arg(19200)
    ->Name("Pty/PollCycle/19200_baud")
    ->UseRealTime()
    ->Iterations(benchSize(2, 1));
BENCHMARK(PtyPollCycle)
    ->Arg(57600)
    ->Name("Pty/PollCycle/57600_baud")
    ->UseRealTime()
    ->Iterations(benchSize(6, 1));
BENCHMARK(PtyBitmapEnumeration)
    ->Name("Pty/BitmapEnumeration104/230400_baud")
    ->UseRealTime()
    ->Iterations(benchSize(20, 1));
