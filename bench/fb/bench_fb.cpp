// Statements per second on the embedded engine: a prepared primary-key select, and an insert
// committed one by one as the list windows do after every post.
#include "FbTestDb.h"
#include "fb/FbQuery.h"

#include <benchmark/benchmark.h>

namespace {

FbTestDb& database() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench.fdb"));
        d->runScript(
            QStringLiteral("create table B (ID integer not null primary key, NAME varchar(100), "
                           "SYMA numeric(18,2));"));
        FbQuery ins(d->conn(), QStringLiteral("insert into B values (:ID, :NAME, :SYMA)"));
        for (int i = 1; i <= 10000; ++i) {
            ins.setParam("ID", i);
            ins.setParam("NAME", QStringLiteral("Строка %1").arg(i));
            ins.setParam("SYMA", Decimal{i * 100LL + 5, 2});
            ins.exec();
        }
        d->conn().defaultTransaction().commitRetaining();
        return d;
    }();
    return *db;
}

void PreparedPrimaryKeySelect(benchmark::State& state) {
    FbQuery q(database().conn(), QStringLiteral("select NAME, SYMA from B where ID = :ID"));
    int id = 0;
    for (auto _ : state) {
        q.setParam("ID", 1 + (id++ % 10000));
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(1));
        q.close();
    }
    state.counters["statements/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PreparedPrimaryKeySelect)->UseRealTime();

void InsertWithCommit(benchmark::State& state) {
    FbConnection& c = database().conn();
    FbQuery q(c, QStringLiteral("insert into B values (:ID, :NAME, :SYMA)"));
    static int id = 100000;
    for (auto _ : state) {
        q.setParam("ID", ++id);
        q.setParam("NAME", QStringLiteral("Новая строка"));
        q.setParam("SYMA", Decimal{12345, 2});
        q.exec();
        c.defaultTransaction().commitRetaining();
    }
    state.counters["statements/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(InsertWithCommit)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
