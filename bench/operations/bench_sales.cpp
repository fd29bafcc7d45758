// The sales journal's refresh of a busy day in a database holding a year: by default 50 halls, a
// year of ordinary days (two sales a hall a day, visited and closed) and one busy day with 1,000
// sales, some of them running. Figures: the data steps of a refresh (the day's sales, the halls
// and the planner items), the colour pass, the panel's pass, all of them together as a refresh
// runs them, and the window's whole refresh drawn offscreen. Printed, never asserted. The sizes
// come from the command line, so that the growth with them can be measured:
//     bench_sales --halls=500 --sales=10000 --days=365 --daily=1000
// (--sales: the busy day's sales, spread evenly over the halls and the day from 08:00;
// --daily: the sales of each ordinary day).
#include "BenchArgs.h"
#include "BenchScratch.h"
#include "FbTestDb.h"
#include "QtBenchMain.h"
#include "fb/FbQuery.h"
#include "operations/sales/SalesJournal.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "planner/DayPlanner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

struct Sizes {
    int halls = 50;
    int days = 365;
    int busySales = 1000;
    int dailySales = 0; // 0: two a hall
} sizes;

const QDate kFirstDay(2025, 1, 1);
QDate busyDay() {
    return kFirstDay.addDays(std::min(200, sizes.days - 1));
}
QDateTime noon() {
    return QDateTime(busyDay(), QTime(12, 0));
}

FbTestDb& database() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench_sales.fdb"));
        d->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/basa.sql"));
        FbConnection& c = d->conn();
        FbQuery zal(c, QStringLiteral("insert into SPR_ZAL (ID_ZAL, NAME, IDX, ID_EQUIP) "
                                      "values (:ID, :N, :ID, 0)"));
        for (int z = 1; z <= sizes.halls; ++z) {
            zal.setParam("ID", z);
            zal.setParam("N", QStringLiteral("Зал %1").arg(z));
            zal.exec();
        }
        FbQuery doc(c, QStringLiteral(
                           "insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, KOMMENT, DATETIME_BEG, "
                           "DATETIME_END, DATETIME_BEG_FACT, DATETIME_END_FACT, SYMA, SYMA_PLAT) "
                           "values (:ID, :D, :Z, :K, :B, :E, :BF, :EF, 1500, :P)"));
        FbQuery per(c, QStringLiteral("insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, "
                                      "TIME_END, ZENA_PRICE, CNT_PRICE, CNT_PEOPLE) "
                                      "values (:ID, 1, 1, :B, :E, 1500, 1, 1)"));
        int id = 0;
        auto sale = [&](const QDate& day, int hall, const QDateTime& b, const QDateTime& e,
                        bool started, bool stopped) {
            ++id;
            doc.setParam("ID", id);
            doc.setParam("D", day);
            doc.setParam("Z", hall);
            doc.setParam("K", QStringLiteral("Клиент %1").arg(id));
            doc.setParam("B", b);
            doc.setParam("E", e);
            doc.setParam("BF", started ? FbValue(b) : FbValue());
            doc.setParam("EF", stopped ? FbValue(e) : FbValue());
            doc.setParam("P", id % 3 == 0 ? 0 : 1500);
            doc.exec();
            per.setParam("ID", id);
            per.setParam("B", b);
            per.setParam("E", e);
            per.exec();
        };
        const int daily = sizes.dailySales > 0 ? sizes.dailySales : 2 * sizes.halls;
        for (int dayNo = 0; dayNo < sizes.days; ++dayNo) {
            const QDate day = kFirstDay.addDays(dayNo);
            if (day == busyDay()) {
                // Every hall busy round the clock from 08:00, its sales of an hour (or of their
                // share of the day when shorter) evenly apart; those before noon visited, the
                // one at noon running.
                for (int h = 1; h <= sizes.halls; ++h) {
                    const int n = sizes.busySales / sizes.halls +
                                  (h <= sizes.busySales % sizes.halls ? 1 : 0);
                    if (n == 0)
                        continue;
                    const qint64 apart = qint64(24) * 3600 / n;
                    for (int k = 0; k < n; ++k) {
                        const QDateTime b = QDateTime(day, QTime(8, 0)).addSecs(k * apart);
                        const QDateTime e = b.addSecs(std::min<qint64>(3600, apart));
                        sale(day, h, b, e, b <= noon(), e <= noon());
                    }
                }
                continue;
            }
            for (int k = 0; k < daily; ++k) {
                const int hall = k % sizes.halls + 1;
                const QDateTime b = QDateTime(day, QTime(k < sizes.halls ? 10 : 16, 0));
                sale(day, hall, b, b.addSecs(2 * 3600), true, true);
            }
        }
        c.defaultTransaction().commitRetaining();
        return d;
    }();
    return *db;
}

SalesSettings settings() {
    SalesSettings s;
    s.timeStep = 30;
    s.timeHourStart = 8;
    s.timeAlarm = 10;
    s.manageTimeAfter = 15;
    s.expShowComment = true;
    s.colors = {0xFF00FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFFFFFF, 0x800080, 0x808080};
    return s;
}

struct Journal {
    FixedClock clock{noon()};
    SalesJournal journal{database().conn(), &clock};
    Journal() {
        journal.setSettings(settings());
        journal.setCurrentDate(busyDay());
    }
};

void report(benchmark::State& state, const SalesJournal& j) {
    state.counters["items"] = double(j.dayView().items.size());
    state.counters["halls"] = j.dayView().halls.count();
}

// The day's sales reopened, the halls read, the items built.
void ARefresh_Data(benchmark::State& state) {
    Journal j;
    for (auto _ : state)
        j.journal.Refresh();
    report(state, j.journal);
}
BENCHMARK(ARefresh_Data)->Unit(benchmark::kMillisecond)->UseRealTime();

// The colours of every item as the timer's pass finds them: the day's sales read anew, and the
// periods of the open ones.
void ARefreshItems_Colours(benchmark::State& state) {
    Journal j;
    j.journal.Refresh();
    for (auto _ : state)
        benchmark::DoNotOptimize(j.journal.ItemColors(j.journal.dayView().items, noon()));
    report(state, j.journal);
}
BENCHMARK(ARefreshItems_Colours)->Unit(benchmark::kMillisecond)->UseRealTime();

// The open-visits panel of the whole database.
void RefreshZals_Panel(benchmark::State& state) {
    Journal j;
    for (auto _ : state)
        benchmark::DoNotOptimize(j.journal.RefreshZals().rows.size());
    state.counters["open"] = double(j.journal.lastVisitPass().rows.size());
}
BENCHMARK(RefreshZals_Panel)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a refresh reads and computes: query, items, colours (of the sales just read) and the
// panel.
void ARefresh_AllData(benchmark::State& state) {
    Journal j;
    for (auto _ : state) {
        j.journal.Refresh();
        benchmark::DoNotOptimize(j.journal.ItemColors(j.journal.dayView().items, noon(),
                                                      SalesJournal::SaleStatesFrom::ListJustRead));
        j.journal.RefreshZals();
    }
    report(state, j.journal);
}
BENCHMARK(ARefresh_AllData)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's refresh as the user's button runs it, with the planner and the grids laid out
// and painted offscreen.
void ARefresh_Window(benchmark::State& state) {
    FixedClock clock(noon());
    TUserSession session;
    session.User_Law = AllRights(true);
    TFrmJurnReserv w(database().conn(), session, &clock);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.readSettings = [] { return settings(); };
    w.resize(1280, 800);
    w.show();
    QCoreApplication::processEvents();
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    qint64 tRefresh = 0, tRender = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        w.ARefresh->trigger();
        tRefresh += t.nsecsElapsed();
        t.start();
        QPainter p(&image);
        w.render(&p);
        tRender += t.nsecsElapsed();
    }
    state.counters["refresh_ms"] = double(tRefresh) / 1e6 / double(state.iterations());
    state.counters["render_ms"] = double(tRender) / 1e6 / double(state.iterations());
    state.counters["items"] = w.Planner1->itemCount();
    state.counters["rows"] = w.QDocExp().rowCount();
}
BENCHMARK(ARefresh_Window)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    sizes.halls = takeSizeArg(argc, argv, "halls", sizes.halls);
    sizes.days = takeSizeArg(argc, argv, "days", sizes.days);
    sizes.busySales = takeSizeArg(argc, argv, "sales", sizes.busySales);
    sizes.dailySales = takeSizeArg(argc, argv, "daily", sizes.dailySales);
    return runQtBenchmarks<QApplication>(argc, argv);
}
