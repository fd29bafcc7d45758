// The free-time test and the sale totals on a database holding a year of sales: by default 50
// halls, 30,000 sales over 365 days, each with its main period, some with an extension, a goods
// line and payments. Figures are per call. The sizes come from the command line, so that the
// growth with them can be measured:
//     bench_operations --halls=500 --sales=300000 --days=365
#include "BenchArgs.h"
#include "BenchScratch.h"
#include "FbTestDb.h"
#include "YearOfSales.h"
#include "fb/FbQuery.h"
#include "operations/OperDB.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

using namespace yearofsales;

Sizes sizes;

FbTestDb& database() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench_operations.fdb"));
        d->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/basa.sql"));
        Fill(d->conn(), sizes);
        return d;
    }();
    return *db;
}

void report(benchmark::State& state) {
    state.counters["halls"] = sizes.halls;
    state.counters["sales"] = sizes.sales;
    state.counters["days"] = sizes.days;
}

// A free hour, 14:00 to 15:00 of a random day and hall: the hall's periods near it are looked at
// before the answer. On the context of a window that keeps one the statement is
// prepared once; on a context of its own per call, as a window that keeps none would ask, every
// time.
void askFreeHour(benchmark::State& state, bool contextPerCall) {
    OperContext kept{database().conn(), {}, nullptr};
    std::mt19937 rnd(1);
    bool all = true;
    for (auto _ : state) {
        OperContext fresh{database().conn(), {}, nullptr};
        OperContext& ctx = contextPerCall ? fresh : kept;
        const QDate day = kFirstDay.addDays(int(rnd() % sizes.days));
        all &= IsTimeFree(ctx, 0, 0, int(rnd() % sizes.halls) + 1, QDateTime(day, QTime(14, 0)),
                          QDateTime(day, QTime(15, 0)));
    }
    report(state);
    if (!all)
        state.SkipWithError("a free hour was reported busy");
}
void IsTimeFree_Free(benchmark::State& state) {
    askFreeHour(state, false);
}
BENCHMARK(IsTimeFree_Free)->Unit(benchmark::kMillisecond);
void IsTimeFree_NewContext(benchmark::State& state) {
    askFreeHour(state, true);
}
BENCHMARK(IsTimeFree_NewContext)->Unit(benchmark::kMillisecond);

// An hour that overlaps a session (the day session of a random sale of the first round): the
// answer comes with the first overlap found.
void IsTimeFree_Busy(benchmark::State& state) {
    OperContext ctx{database().conn(), {}, nullptr};
    std::mt19937 rnd(2);
    const int firstRound = std::min(sizes.sales, sizes.halls * sizes.days);
    bool any = false;
    for (auto _ : state) {
        const int sale = int(rnd() % unsigned(firstRound));
        const QDate day = kFirstDay.addDays(sale / sizes.halls);
        any |= IsTimeFree(ctx, 0, 0, sale % sizes.halls + 1, QDateTime(day, QTime(11, 0)),
                          QDateTime(day, QTime(12, 30)));
    }
    report(state);
    if (any)
        state.SkipWithError("a busy hour was reported free");
}
BENCHMARK(IsTimeFree_Busy)->Unit(benchmark::kMillisecond);

// The totals of one sale, as the journal recomputes them after every change (the caller's
// commit is not part of the figure).
void RecalcDocSums_OneSale(benchmark::State& state) {
    OperContext ctx{database().conn(), {}, nullptr};
    std::mt19937 rnd(3);
    for (auto _ : state)
        RecalcDocSums(ctx, int(rnd() % sizes.sales) + 1);
    ctx.conn.defaultTransaction().commitRetaining();
}
BENCHMARK(RecalcDocSums_OneSale)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    sizes.halls = takeSizeArg(argc, argv, "halls", sizes.halls);
    sizes.sales = takeSizeArg(argc, argv, "sales", sizes.sales);
    sizes.days = takeSizeArg(argc, argv, "days", sizes.days);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
