// The user action journal over a month of 50,000 actions (about 1,700 a day, 40 users, sales
// among 5,000 objects): from the select to the filled model, as "Обновить" does it, for the whole
// month and for one sale's category of codes. Figures are per refresh.
#include "BenchScratch.h"
#include "FbTestDb.h"
#include "QtBenchMain.h"
#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "registry/SettingsStore.h"
#include "shell/UJurnReg.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kRows = 50000;
constexpr int kDays = 30;
constexpr int kObjects = 5000;
const QDate kFirstDay(2025, 3, 1);

FbTestDb& database() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench_journal.fdb"));
        d->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/basa.sql"));
        // The rows are spread over the month: the moment and user are given here, not stamped.
        d->runScript(QStringLiteral("alter trigger LOG_USER_MONITOR_BI inactive;\n"));
        d->conn().defaultTransaction().commit();
        TUserLogKinds kinds;
        FillUserLogKinds(kinds);
        std::mt19937 rnd(7);
        FbQuery ins(d->conn(),
                    QStringLiteral("insert into LOG_USER_MONITOR (ID_REG, VID, ID_OBJ_ZAG, "
                                   "ID_OBJ_CNT, KOMMENT, OBJ_ZAG_NAME, OBJ_CNT_NAME, FDATE, "
                                   "FDATETIME, USER_NAME) values (:ID, :VID, :Z, :C, :K, :ZN, "
                                   ":CN, :D, :DT, :U)"));
        const qint64 monthSecs = qint64(kDays) * 86400;
        for (int i = 0; i < kRows; ++i) {
            // In order of time, as the database writes them.
            const QDateTime at = QDateTime(kFirstDay, QTime(0, 0)).addSecs(monthSecs * i / kRows);
            const int vid = kinds[rnd() % kinds.size()].first;
            const int obj = int(rnd() % kObjects) + 1;
            ins.setParam("ID", i + 1);
            ins.setParam("VID", vid);
            ins.setParam("Z", obj);
            ins.setParam("C", int(rnd() % 4));
            ins.setParam("K", i % 5 == 0 ? QStringLiteral("Клиент попросил перенести сеанс")
                                         : QString());
            ins.setParam("ZN", QStringLiteral("Продажа № %1 от %2 на сумму 1500,00, долг 0,00")
                                   .arg(obj)
                                   .arg(at.date().toString(QStringLiteral("dd.MM.yyyy"))));
            ins.setParam("CN", QStringLiteral("Основное время"));
            ins.setParam("D", at.date());
            ins.setParam("DT", at);
            ins.setParam("U", QStringLiteral("Кассир %1").arg(rnd() % 40));
            ins.exec();
        }
        d->conn().defaultTransaction().commitRetaining();
        return d;
    }();
    return *db;
}

const TJurnPeriod kMonth{kFirstDay, kFirstDay.addDays(kDays - 1)};

void refresh(benchmark::State& state, TFrmJurnReg& journal) {
    journal.show();
    const int rows = journal.grid()->model()->rowCount();
    for (auto _ : state) {
        journal.ARefresh->trigger();
        benchmark::DoNotOptimize(journal.grid()->model()->rowCount());
    }
    state.counters["rows"] = rows;
    journal.close();
}

// Every action of the month: the tab of "Действия пользователей".
void JurnReg_RefreshMonth(benchmark::State& state) {
    TFrmJurnReg journal(database().conn(), kMonth);
    journal.setAttribute(Qt::WA_DeleteOnClose, false);
    refresh(state, journal);
}
BENCHMARK(JurnReg_RefreshMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sale's actions of the month by their category of codes, as the sales journal opens it.
void JurnReg_RefreshOneSale(benchmark::State& state) {
    TFrmJurnReg journal(database().conn(), kMonth);
    journal.setAttribute(Qt::WA_DeleteOnClose, false);
    // The sale with the most such actions.
    const int sale = FbQuery(database().conn(),
                             QStringLiteral("select first 1 ID_OBJ_ZAG from LOG_USER_MONITOR "
                                            "where VID between 6000 and 6999 group by ID_OBJ_ZAG "
                                            "order by count(*) desc"))
                         .scalar()
                         .toInt();
    TRegMonitorFilter f;
    f.caption = QStringLiteral("Продажа № %1").arg(sale);
    f.headerId = sale;
    f.vidFrom = 6000;
    f.vidTo = 6999;
    journal.SetFilter(f);
    refresh(state, journal);
}
BENCHMARK(JurnReg_RefreshOneSale)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    // Window layouts go to a scratch folder, not the user's settings.
    QTemporaryDir settings;
    return runQtBenchmarks<QApplication>(argc, argv,
                                         [&] { SettingsStore::setFolder(settings.path()); });
}
