// How long users wait for the structure upgrade to know what to do: the reference structure
// built from the full basa.sql on a scratch database and read back, the live structure read,
// and the two compared. Executing the difference is left out (it depends on the site's data).
#include "BenchScratch.h"
#include "FbTestDb.h"
#include "fb/SchemaDiff.h"
#include "fb/SchemaReader.h"

#include <benchmark/benchmark.h>

namespace {

const QString kScript = QStringLiteral(BRINDOVA_DB_DIR "/basa.sql");

FbTestDb& liveDatabase() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench_schema.fdb"));
        d->loadStructure();
        return d;
    }();
    return *db;
}

void ReadReferenceFromScript(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(SchemaReader::readScript(kScript));
}
BENCHMARK(ReadReferenceFromScript)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadLiveStructure(benchmark::State& state) {
    SchemaReader reader(liveDatabase().conn());
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read());
}
BENCHMARK(ReadLiveStructure)->Unit(benchmark::kMillisecond)->UseRealTime();

void CompareStructures(benchmark::State& state) {
    const DbSchema live = SchemaReader(liveDatabase().conn()).read();
    const DbSchema reference = SchemaReader::readScript(kScript);
    for (auto _ : state)
        benchmark::DoNotOptimize(SchemaDiff(live, reference));
}
BENCHMARK(CompareStructures)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the user waits for before the first statement of an upgrade runs.
void ReadAndCompareBoth(benchmark::State& state) {
    for (auto _ : state) {
        const DbSchema reference = SchemaReader::readScript(kScript);
        const DbSchema live = SchemaReader(liveDatabase().conn()).read();
        const SchemaDifference diff = SchemaDiff(live, reference);
        if (!diff.empty())
            state.SkipWithError("basa.sql differs from the database built from it");
    }
}
BENCHMARK(ReadAndCompareBoth)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
