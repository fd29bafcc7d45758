// Backup with packing, and unpacking with restore, of a database holding a year of sales as
// varied as real ones (VariedSales.h: names, comments and amounts of their own, so that the
// backup compresses as a centre's does), made with forced writes as the program makes its
// databases, as the backup dialog runs them on its worker: the engine's backup into the work
// file packed under a password (AES-256), then the archive unpacked and restored into a new
// database. Times in seconds per round; MB/s of the database file; the sizes of the database,
// the engine's backup and the archive. The number of sales comes from the command line
// (--sales=30000 by default).
#include "BenchArgs.h"
#include "BenchScratch.h"
#include "FbTestDb.h"
#include "VariedSales.h"
#include "fb/FbService.h"
#include "shell/BackupArchive.h"
#include "shell/DatabaseBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

const QString kPassword = QStringLiteral("Пароль архива");
int g_sales = variedsales::kSales;

struct Sample {
    FbTestDb db{QStringLiteral("bench_backup.fdb"), true};
    QTemporaryDir work;
    double databaseMb = 0;
    QString gbk() const { return work.filePath(QStringLiteral("temp.gbk")); }
    QString zip() const { return work.filePath(QStringLiteral("b.zip")); }
};

Sample& sample() {
    static Sample* s = [] {
        auto* d = new Sample;
        d->db.runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/basa.sql"));
        variedsales::Fill(d->db.conn(), g_sales);
        d->db.conn().defaultTransaction().commit();
        d->databaseMb = double(QFileInfo(d->db.params().path).size()) / (1024.0 * 1024.0);
        return d;
    }();
    return *s;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, const char* first, double firstSeconds, const char* second,
            double secondSeconds) {
    const double n = double(state.iterations());
    const Sample& s = sample();
    state.counters["db_MB"] = s.databaseMb;
    state.counters["gbk_MB"] = double(QFileInfo(s.gbk()).size()) / (1024.0 * 1024.0);
    state.counters["zip_MB"] = double(QFileInfo(s.zip()).size()) / (1024.0 * 1024.0);
    state.counters[first] = firstSeconds / n;
    state.counters[second] = secondSeconds / n;
    state.counters["MB/s"] = s.databaseMb * n / (firstSeconds + secondSeconds);
}

// The engine's backup (into a file on a local database, through the client for a server), then
// the work file packed.
void BackupAndPack(benchmark::State& state) {
    Sample& s = sample();
    const bool stream = state.range(0) != 0;
    double backup = 0, pack = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ServerBackup(s.db.params(), s.gbk(), stream, {});
        backup += secondsSince(start);
        start = std::chrono::steady_clock::now();
        BackupArchive::Pack(s.gbk(), s.zip(), kPassword);
        pack += secondsSince(start);
    }
    report(state, "backup_s", backup, "pack_s", pack);
}
BENCHMARK(BackupAndPack)
    ->ArgName("streamed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(benchSize(3, 1))
    ->UseRealTime();

// The archive unpacked, then restored into a new database (always streamed: see ServerRestore).
void UnpackAndRestore(benchmark::State& state) {
    Sample& s = sample();
    if (!QFile::exists(s.zip())) {
        ServerBackup(s.db.params(), s.gbk(), false, {});
        BackupArchive::Pack(s.gbk(), s.zip(), kPassword);
    }
    double unpack = 0, restore = 0;
    int round = 0;
    for (auto _ : state) {
        const QString target = s.work.filePath(QStringLiteral("restored-%1.fdb").arg(++round));
        auto start = std::chrono::steady_clock::now();
        BackupArchive::Unpack(s.zip(), kPassword, s.gbk());
        unpack += secondsSince(start);
        start = std::chrono::steady_clock::now();
        ServerRestore(s.db.params(), s.gbk(), target, FbService::Restore::Create, {});
        restore += secondsSince(start);
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    report(state, "unpack_s", unpack, "restore_s", restore);
}
BENCHMARK(UnpackAndRestore)->Unit(benchmark::kSecond)->Iterations(benchSize(3, 1))->UseRealTime();

// For comparison: the engine reading the work file itself, which the program does not do (a
// file cut short would pass for a whole one).
void RestoreFromFile(benchmark::State& state) {
    Sample& s = sample();
    ServerBackup(s.db.params(), s.gbk(), false, {});
    const FbService service(s.db.params());
    double restore = 0;
    int round = 0;
    for (auto _ : state) {
        const QString target = s.work.filePath(QStringLiteral("from-file-%1.fdb").arg(++round));
        const auto start = std::chrono::steady_clock::now();
        service.restoreFromFile(s.gbk(), target, FbService::Restore::Create, {});
        restore += secondsSince(start);
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["restore_s"] = restore / double(state.iterations());
    state.counters["MB/s"] = s.databaseMb * double(state.iterations()) / restore;
}
BENCHMARK(RestoreFromFile)->Unit(benchmark::kSecond)->Iterations(benchSize(3, 1))->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    g_sales = takeSizeArg(argc, argv, "sales", g_sales);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
