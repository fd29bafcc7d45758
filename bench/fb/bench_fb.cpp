// Statements per second, on the embedded engine and through a Firebird server on this machine:
// a prepared primary-key select, and an insert committed one by one as the list windows do after
// every post. The two are printed side by side, so the cost of a server round trip is known.
//
// The server is a private one started for the run (scripts/fbserver.sh); where it cannot start,
// only the embedded figures are given, with the reason.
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

FbConnection& embedded() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench.fdb"));
        fill(d->conn());
        return d;
    }();
    return db->conn();
}

// The private server of the run, its database and the one connection to it.
struct ServerSide {
    QTemporaryDir dir;
    QString whyNot;
    std::unique_ptr<FbConnection> conn;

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
        FbConnectParams p;
        p.path = QStringLiteral("localhost/%1:%2")
                     .arg(read("port"), QDir(dir.path()).filePath(QStringLiteral("bench.fdb")));
        p.user = QStringLiteral("SYSDBA");
        p.password = read("password");
        try {
            FbConnection::createDatabase(p);
            conn = std::make_unique<FbConnection>();
            conn->open(p);
            fill(*conn);
        } catch (const FbError& e) {
            whyNot = e.text();
            conn.reset();
        }
    }
    ~ServerSide() {
        if (conn)
            conn->dropDatabase();
        conn.reset();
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

void registerBoth(const char* name, void (*f)(benchmark::State&, FbConnection*),
                  FbConnection* server) {
    benchmark::RegisterBenchmark((std::string(name) + "/embedded").c_str(), f, &embedded())
        ->UseRealTime();
    if (server)
        benchmark::RegisterBenchmark((std::string(name) + "/server").c_str(), f, server)
            ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ServerSide server;
    const char* names[] = {"PreparedPrimaryKeySelect", "InsertWithCommit"};
    registerBoth(names[0], PreparedPrimaryKeySelect, server.conn.get());
    registerBoth(names[1], InsertWithCommit, server.conn.get());
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-26s %16s %16s %8s\n", "statements per second", "embedded", "server", "ratio");
    for (const char* name : names) {
        const double local = reporter.rates[std::string(name) + "/embedded"];
        const double remote = reporter.rates[std::string(name) + "/server"];
        if (remote > 0)
            std::printf("%-26s %16.0f %16.0f %7.1fx\n", name, local, remote, local / remote);
        else
            std::printf("%-26s %16.0f %16s\n", name, local, "-");
    }
    if (!server.conn)
        std::printf("no server figures: %s\n", qPrintable(server.whyNot));
    return 0;
}
