// What closing the program costs, step by step, in the program's own order: the main window with
// four tabs open (users, cash desks, goods, the sales journal) on the demo database stores its
// layout and each tab's, closes the tabs and then the fiscal register (the ATOL emulator of the
// workstation's desk); then what waited for the next commit is committed and the connection
// detached, on a database made with forced writes as the program makes it. Figures per close, in
// milliseconds; the whole program's close from the click is timed by close_timing.sh beside this.
// Printed, never asserted.
#include "BenchArgs.h"
#include "BenchScratch.h"
#include "FbTestDb.h"
#include "QtBenchMain.h"
#include "devices/SharedKKM.h"
#include "fb/FbQuery.h"
#include "fiscalemu/FiscalEmulators.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "operations/ui/USprKassa.h"
#include "operations/ui/USprTov.h"
#include "registry/SettingsStore.h"
#include "shell/ULogin.h"
#include "shell/UMain.h"
#include "shell/USprSotr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const char* const kTabs[] = {"ASprUsers", "ASprKassa", "ASprTov", "AJurnReserv"};

struct Workstation {
    Workstation() : db(QStringLiteral("bench_close.fdb"), true) {
        db.runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/basa.sql"));
        db.runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/demo.sql"));
        db.conn().defaultTransaction().commitRetaining();
        SettingsStore::setFolder(settings.path());
        session.User_Law = AllRights(true);
        settingsOf = {{automation::ObjectFactory::emulatorsKey(), QStringLiteral("1")}};
        const auto reader = [this](const QString& key) { return settingsOf.value(key); };
        factory.setSettingsReader(reader);
        fiscalemu::registerFiscalEmulators(factory, tapes.path());
        FiscalRegisterLayer& kkm = SharedKKM();
        kkm.setObjectFactory(&factory);
        kkm.setSettingsReader(reader);
        kkm.setLogSink([](QChar, const QString&) {});
        kkm.setWorkstationDesk(1); // "Касса ресепшн (АТОЛ)"
    }
    ~Workstation() {
        SharedKKM().setObjectFactory(nullptr);
        SharedKKM().reset();
    }

    // The main window as the program makes it, with the tabs open and the register opened.
    std::unique_ptr<TFrmMain> mainWindow() {
        auto w = std::make_unique<TFrmMain>();
        FbConnection& conn = db.conn();
        w->SetTabForm(QStringLiteral("ASprUsers"),
                      [&]() -> QWidget* { return new TFrmSprSotr(conn, session); });
        w->SetTabForm(QStringLiteral("ASprKassa"),
                      [&]() -> QWidget* { return new TFrmSprKassa(conn, session); });
        w->SetTabForm(QStringLiteral("ASprTov"),
                      [&]() -> QWidget* { return new TFrmSprTov(conn, session); });
        w->SetTabForm(QStringLiteral("AJurnReserv"),
                      [&]() -> QWidget* { return new TFrmJurnReserv(conn, session); });
        w->KKMCloseKassa = [this] {
            QElapsedTimer t;
            t.start();
            KKMCloseKassa();
            registerMs = t.nsecsElapsed() / 1e6;
        };
        w->show();
        w->SetUserLaw(session.User_Law);
        for (const char* a : kTabs)
            w->Action(QString::fromLatin1(a))->trigger();
        QApplication::processEvents();
        KKMOpenKassa(QStringLiteral("Администратор"), conn);
        if (!SharedKKM().KKMDriver())
            qFatal("the register emulator did not open");
        return w;
    }

    QTemporaryDir settings, tapes;
    FbTestDb db;
    TUserSession session;
    QHash<QString, QString> settingsOf;
    automation::ObjectFactory factory;
    double registerMs = 0;
};

Workstation* g_desk = nullptr;

// The main window's close: its layout and every tab's stored, the tabs closed, then the register.
void BM_MainWindowClose(benchmark::State& state) {
    double total = 0, kassa = 0;
    for (auto _ : state) {
        std::unique_ptr<TFrmMain> w = g_desk->mainWindow();
        QElapsedTimer t;
        t.start();
        w->close();
        const double ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        total += ms;
        kassa += g_desk->registerMs;
        w.reset();
        QApplication::processEvents();
    }
    const double n = double(state.iterations());
    state.counters["close_ms"] = total / n;
    state.counters["register_ms"] = kassa / n;
    state.counters["layouts_tabs_ms"] = (total - kassa) / n;
}
BENCHMARK(BM_MainWindowClose)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchSize(10, 1));

// After the loop: what waits for the next commit (a settings change, user-action rows) is
// committed and the connection detached.
void BM_CommitAndDetachAtExit(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        FbConnection conn;
        conn.open(g_desk->db.params());
        conn.defaultTransaction().ensureActive();
        FbQuery(conn, QStringLiteral("update SPR_CONSTS set CONST_VALUE = CONST_VALUE")).exec();
        QElapsedTimer t;
        t.start();
        conn.close(true);
        const double ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    state.counters["commit_detach_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_CommitAndDetachAtExit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchSize(10, 1));

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    const int rc = runQtBenchmarks<QApplication>(argc, argv, [] { g_desk = new Workstation(); });
    delete g_desk;
    return rc;
}
