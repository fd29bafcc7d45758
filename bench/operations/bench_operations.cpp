// The free-time test and the sale totals on a database holding a year of sales: 50 halls,
// 30,000 sales, each with its main period, some with an extension, a goods line and payments.
// Figures are per call.
#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "operations/OperDB.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

constexpr int kHalls = 50;
constexpr int kSales = 30000;
constexpr int kDays = 365;
const QDate kFirstDay(2025, 1, 1);

FbTestDb& database() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench_operations.fdb"));
        d->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/basa.sql"));
        FbConnection& c = d->conn();
        FbQuery zal(c, QStringLiteral("insert into SPR_ZAL (ID_ZAL, NAME) values (:ID, :N)"));
        for (int z = 1; z <= kHalls; ++z) {
            zal.setParam("ID", z);
            zal.setParam("N", QStringLiteral("Зал %1").arg(z));
            zal.exec();
        }
        FbQuery doc(c, QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, DATETIME_BEG, "
                                      "DATETIME_END) values (:ID, :D, :Z, :B, :E)"));
        FbQuery per(c, QStringLiteral("insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, "
                                      "TIME_END, ZENA_PRICE, CNT_PRICE, CNT_PEOPLE) "
                                      "values (:ID, :S, :V, :B, :E, 500, :C, 1)"));
        FbQuery cnt(c, QStringLiteral("insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT) "
                                      "values (:ID, 1, 1, 99.99, 3)"));
        FbQuery pay(c,
                    QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, "
                                   "ID_KASSA) values (:ID, :P, :V, :D, :S, 1)"));
        const int hallDays = kHalls * kDays;
        for (int i = 0; i < kSales; ++i) {
            const int id = i + 1, hall = i % kHalls + 1;
            const QDate day = kFirstDay.addDays((i / kHalls) % kDays);
            // First round of sales by day 10:00-12:00, the second overnight 22:00-01:00.
            const bool night = i >= hallDays;
            const QDateTime b(day, night ? QTime(22, 0) : QTime(10, 0));
            const QDateTime e = b.addSecs(night ? 3 * 3600 : 2 * 3600);
            const bool extended = i % 10 == 0;
            const QDateTime end = extended ? e.addSecs(3600) : e;
            doc.setParam("ID", id);
            doc.setParam("D", day);
            doc.setParam("Z", hall);
            doc.setParam("B", b);
            doc.setParam("E", end);
            doc.exec();
            per.setParam("ID", id);
            per.setParam("S", 1);
            per.setParam("V", 1);
            per.setParam("B", b);
            per.setParam("E", e);
            per.setParam("C", night ? 3 : 2);
            per.exec();
            if (extended) {
                per.setParam("S", 2);
                per.setParam("V", 2);
                per.setParam("B", e);
                per.setParam("E", end);
                per.setParam("C", 1);
                per.exec();
            }
            cnt.setParam("ID", id);
            cnt.exec();
            pay.setParam("ID", id);
            pay.setParam("P", 1);
            pay.setParam("V", 1);
            pay.setParam("D", day);
            pay.setParam("S", Decimal{150000, 2});
            pay.exec();
            if (i % 25 == 0) {
                pay.setParam("P", 2);
                pay.setParam("V", -1);
                pay.setParam("S", Decimal{20000, 2});
                pay.exec();
            }
        }
        c.defaultTransaction().commitRetaining();
        return d;
    }();
    return *db;
}

// A free hour, 14:00 to 15:00 of a random day and hall: the periods near it are looked at, of
// every hall, before the answer. On the context of a window that keeps one the statement is
// prepared once; on a context of its own per call, as a window that keeps none would ask, every
// time.
void askFreeHour(benchmark::State& state, bool contextPerCall) {
    OperContext kept{database().conn(), {}, nullptr};
    std::mt19937 rnd(1);
    bool all = true;
    for (auto _ : state) {
        OperContext fresh{database().conn(), {}, nullptr};
        OperContext& ctx = contextPerCall ? fresh : kept;
        const QDate day = kFirstDay.addDays(int(rnd() % kDays));
        all &= IsTimeFree(ctx, 0, 0, int(rnd() % kHalls) + 1, QDateTime(day, QTime(14, 0)),
                          QDateTime(day, QTime(15, 0)));
    }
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

// An hour that overlaps a session: the answer comes with the first overlap found.
void IsTimeFree_Busy(benchmark::State& state) {
    OperContext ctx{database().conn(), {}, nullptr};
    std::mt19937 rnd(2);
    bool any = false;
    for (auto _ : state) {
        const QDate day = kFirstDay.addDays(int(rnd() % kDays));
        any |= IsTimeFree(ctx, 0, 0, int(rnd() % kHalls) + 1, QDateTime(day, QTime(11, 0)),
                          QDateTime(day, QTime(12, 30)));
    }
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
        RecalcDocSums(ctx, int(rnd() % kSales) + 1);
    ctx.conn.defaultTransaction().commitRetaining();
}
BENCHMARK(RecalcDocSums_OneSale)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
