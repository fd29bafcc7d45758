// Statements per second, on the embedded engine and through a Firebird server on this machine:
// a prepared primary-key select, and an insert committed one by one as the list windows do after
// every post. Each is measured on databases with forced writes on (as the program creates its
// databases: a commit waits for the disk) and off (the system's cache takes the write), and the
// embedded and server figures of each are printed side by side, so that the cost of a server
// round trip is told apart from the cost of the disk's sync.
//
// The server is a private one started for the run (scripts/fbserver.sh); where it cannot start,
// only the embedded figures are given, with the reason.
#include "BenchScratch.h"
#include "FbTestDb.h"
#include "fb/FbQuery.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

const QString kTable = QStringLiteral(
    "create table B (ID integer not null primary key, NAME varchar(100), SYMA numeric(18,2))");

void fill(FbConnection& c) {
    FbQuery(c, kTable).exec();
    c.defaultTransaction().commitRetaining();
    FbQuery ins(c, QStringLiteral("insert into B values (:ID, :NAME, :SYMA)"));
    for (int i = 1; i <= 10000; ++i) {
        ins.setParam("ID", i);
        ins.setParam("NAME", QStringLiteral("Строка %1").arg(i));
        ins.setParam("SYMA", Decimal{i * 100LL + 5, 2});
        ins.exec();
    }
    c.defaultTransaction().commitRetaining();
}

// Forced writes on (the program's databases) and off.
constexpr bool kForcedWrites[] = {true, false};

const char* forcedWritesName(bool on) {
    return on ? "forced_writes_on" : "forced_writes_off";
}

FbConnection& embedded(bool forcedWrites) {
    static FbTestDb* db[2] = {};
    FbTestDb*& d = db[forcedWrites ? 0 : 1];
    if (!d) {
        d = new FbTestDb(QStringLiteral("bench.fdb"), forcedWrites);
        fill(d->conn());
    }
    return d->conn();
}

// The private server of the run, its databases (forced writes on and off) and one connection
// to each.
struct ServerSide {
    QTemporaryDir dir;
    QString whyNot;
    std::unique_ptr<FbConnection> conn[2];

    FbConnection* connection(bool forcedWrites) { return conn[forcedWrites ? 0 : 1].get(); }

    QString script(const char* command) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("bash"),
                {QStringLiteral(BRINDOVA_FBSERVER_SCRIPT), QString::fromUtf8(command), dir.path()});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString read(const char* name) const {
        QFile f(QDir(dir.path()).filePath(QString::fromUtf8(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    ServerSide() {
        if (script("start").isEmpty()) {
            whyNot = read("unavailable");
            return;
        }
        const QString port = read("port"), password = read("password");
        for (const bool forced : kForcedWrites) {
            FbConnectParams p;
            p.path =
                QStringLiteral("localhost/%1:%2")
                    .arg(port,
                         QDir(dir.path())
                             .filePath(QStringLiteral("bench-%1.fdb")
                                           .arg(QString::fromLatin1(forcedWritesName(forced)))));
            p.user = QStringLiteral("SYSDBA");
            p.password = password;
            auto& c = conn[forced ? 0 : 1];
            try {
                FbConnection::createDatabase(p, 8192, forced);
                c = std::make_unique<FbConnection>();
                c->open(p);
                fill(*c);
            } catch (const FbError& e) {
                whyNot = e.text();
                c.reset();
            }
        }
    }
    ~ServerSide() {
        for (auto& c : conn) {
            if (c)
                c->dropDatabase();
            c.reset();
        }
        script("stop");
    }
};

void PreparedPrimaryKeySelect(benchmark::State& state, FbConnection* c) {
    FbQuery q(*c, QStringLiteral("select NAME, SYMA from B where ID = :ID"));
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

void InsertWithCommit(benchmark::State& state, FbConnection* c) {
    FbQuery q(*c, QStringLiteral("insert into B values (:ID, :NAME, :SYMA)"));
    static int id = 100000;
    for (auto _ : state) {
        q.setParam("ID", ++id);
        q.setParam("NAME", QStringLiteral("Новая строка"));
        q.setParam("SYMA", Decimal{12345, 2});
        q.exec();
        c->defaultTransaction().commitRetaining();
    }
    state.counters["statements/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Prints as the console does and keeps each run's rate for the table at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("statements/s");
            if (it != r.counters.end())
                rates[r.run_name.function_name] = it->second.value;
        }
    }
};

// "<name>/<forced writes>/<engine>", as the runs are named.
std::string runName(const char* name, bool forcedWrites, const char* engine) {
    return std::string(name) + '/' + forcedWritesName(forcedWrites) + '/' + engine;
}

void registerAll(const char* name, void (*f)(benchmark::State&, FbConnection*),
                 ServerSide& server) {
    for (const bool forced : kForcedWrites) {
        benchmark::RegisterBenchmark(runName(name, forced, "embedded").c_str(), f,
                                     &embedded(forced))
            ->UseRealTime();
        if (FbConnection* c = server.connection(forced))
            benchmark::RegisterBenchmark(runName(name, forced, "server").c_str(), f, c)
                ->UseRealTime();
    }
}

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    benchmark::Initialize(&argc, argv);
    ServerSide server;
    const char* names[] = {"PreparedPrimaryKeySelect", "InsertWithCommit"};
    registerAll(names[0], PreparedPrimaryKeySelect, server);
    registerAll(names[1], InsertWithCommit, server);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-26s %-18s %12s %12s %8s\n", "statements per second", "forced writes",
                "embedded", "server", "ratio");
    for (const char* name : names) {
        for (const bool forced : kForcedWrites) {
            const double local = reporter.rates[runName(name, forced, "embedded")];
            const double remote = reporter.rates[runName(name, forced, "server")];
            const char* fw = forced ? "on (as the program)" : "off";
            if (remote > 0)
                std::printf("%-26s %-18s %12.0f %12.0f %7.1fx\n", name, fw, local, remote,
                            local / remote);
            else
                std::printf("%-26s %-18s %12.0f %12s\n", name, fw, local, "-");
        }
    }
    if (!server.connection(true) || !server.connection(false))
        std::printf("no server figures: %s\n", qPrintable(server.whyNot));
    return 0;
}
