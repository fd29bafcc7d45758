// Session control on the real controller and port libraries: telvex-emu on a pseudo-terminal
// with the demo's controllers, the workstation's controllers opened on it, and the power commands
// of a start and a stop seen on the line.
#include "EmulatorProcess.h"
#include "PowerTestSupport.h"
#include "devices/UTQKovan.h"
#include "operations/sales/SalesJournal.h"
#include "operations/sales/SessionControl.h"

using telvex_testing::EmulatorProcess;
using telvex_testing::OnlyPortSearched;

namespace {

class SessionOnTheLine : public PowerTest {
protected:
    void TearDown() override {
        TX_Finalyze();
        PowerTest::TearDown();
    }
    void exec(const QString& sql) {
        FbQuery q(db->conn(), sql);
        q.exec();
    }
};

} // namespace

TEST_F(SessionOnTheLine, StartAndStopSwitchTheDemoHallsControllersOnTheLine) {
    EmulatorProcess emulator; // the demo's controllers 1 to 3
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    OnlyPortSearched search(emulator.path());
    ASSERT_TRUE(ConnectControllers(ui()));

    // The demo's halls: "Лотос" (controller 1) with its cabins "Лотос-1" (controller 2) and
    // "Лотос-2" (none), the sauna (controller 3); and a hall whose controller (address 9) this
    // workstation does not serve.
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (1, 0, 'Зал «Лотос»', 1)");
    exec(
        "insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (2, 1, 'Кабинет «Лотос-1»', "
        "2)");
    exec(
        "insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (3, 1, 'Кабинет «Лотос-2»', "
        "0)");
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (4, 0, 'Сауна', 3)");
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (6, 0, 'Чужой зал', 5)");
    const QDate day(2033, 6, 1);
    for (int hall : {1, 4, 6})
        exec(QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, DATETIME_BEG, "
                            "DATETIME_END) values (%1, '2033-06-01', %1, 0, "
                            "'2033-06-01 10:00', '2033-06-01 12:00')")
                 .arg(hall));

    FixedClock clock(QDateTime(day, QTime(10, 0)));
    SalesJournal journal(db->conn(), &clock);
    journal.setCurrentDate(day);
    journal.Refresh();
    TUserSession session;
    session.User_Law = AllRights(true);
    QStringList shown;
    SessionControl::Ui ui;
    ui.message = [&](const QString& t) { shown << t; };
    ui.error = ui.message;
    ui.ask = [](const QString&) { return true; };
    ui.refresh = [&] { journal.Refresh(); };
    SessionControl control(journal, session, KovanPower(), ui);
    const auto beginFact = [&](int id) {
        FbQuery q(
            db->conn(),
            QStringLiteral("select DATETIME_BEG_FACT from DOC_EXP where ID_DOC = %1").arg(id));
        return q.scalar();
    };

    ASSERT_TRUE(journal.LocateSale(4));
    control.AStart();
    EXPECT_EQ(emulator.readLine(), "power 01 03 10 01");
    EXPECT_FALSE(beginFact(4).isNull());

    ASSERT_TRUE(journal.LocateSale(1));
    control.AStart();
    EXPECT_EQ(emulator.readLine(), "power 01 02 10 01");
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 01");
    clock.set(QDateTime(day, QTime(11, 0)));
    control.AStop();
    EXPECT_EQ(emulator.readLine(), "power 01 02 10 00");
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 00");
    EXPECT_EQ(shown, QStringList{});

    // Another workstation's controller: the start fails and the visit stays planned.
    ASSERT_TRUE(journal.LocateSale(6));
    log.mark();
    control.AStart();
    EXPECT_EQ(shown, QStringList{"Ошибка включения питания"});
    EXPECT_TRUE(beginFact(6).isNull());
    EXPECT_TRUE(log.lines().contains("[E] Контроллер не подключен к программе"));
}

TEST_F(SessionOnTheLine, ASubHallKeepsItsPowerUnderItsParentsVisitAndAnotherDesksHallIsLeftAlone) {
    EmulatorProcess emulator;
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    OnlyPortSearched search(emulator.path());
    ASSERT_TRUE(ConnectControllers(ui()));

    // "Бассейн" (controller 1) with its cabin "Бассейн-1" (controller 2); a hall whose
    // controller (address 9) this workstation does not serve.
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (11, 0, 'Бассейн', 1)");
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (12, 11, 'Бассейн-1', 2)");
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (16, 0, 'Зал соседей', 5)");
    const QDate day(2033, 6, 2);
    const auto sale = [&](int id, int hall, const char* end) {
        exec(QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, DATETIME_BEG, "
                            "DATETIME_END) values (%1, '2033-06-02', %2, 0, "
                            "'2033-06-02 10:00', '2033-06-02 %3')")
                 .arg(id)
                 .arg(hall)
                 .arg(QString::fromLatin1(end)));
    };
    sale(11, 11, "14:00"); // the pool's visit
    sale(12, 12, "11:00"); // the cabin's own visit, within the pool's
    sale(16, 16, "11:00"); // started on the neighbours' workstation
    exec("update DOC_EXP set DATETIME_BEG_FACT = '2033-06-02 10:00' where ID_DOC = 16");

    FixedClock clock(QDateTime(day, QTime(10, 0)));
    SalesJournal journal(db->conn(), &clock);
    SalesSettings settings;
    settings.manageTimeAfter = 15;
    settings.manageTimeAlarm = 2;
    journal.setSettings(settings);
    journal.setCurrentDate(day);
    journal.Refresh();
    TUserSession session;
    session.User_Law = AllRights(true);
    QStringList shown, status;
    int pauses = 0;
    SessionControl::Ui ui;
    ui.message = [&](const QString& t) { shown << t; };
    ui.error = ui.message;
    ui.ask = [](const QString&) { return true; };
    ui.refresh = [&] { journal.Refresh(); };
    ui.sleep = [&](int) { ++pauses; };
    ui.status = [&](const QString& t) { status << t; };
    SessionControl control(journal, session, KovanPower(), ui);
    const auto column = [&](int id, const char* name) {
        FbQuery q(db->conn(), QStringLiteral("select %1 from DOC_EXP where ID_DOC = %2")
                                  .arg(QString::fromLatin1(name))
                                  .arg(id));
        return q.scalar();
    };
    const auto passAt = [&](QTime t) {
        clock.set(QDateTime(day, t));
        control.WarnAndStop(journal.RefreshZals());
    };

    ASSERT_TRUE(journal.LocateSale(11));
    control.AStart();
    EXPECT_EQ(emulator.readLine(), "power 01 02 10 01");
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 01");
    ASSERT_TRUE(journal.LocateSale(12));
    control.AStart();
    EXPECT_EQ(emulator.readLine(), "power 01 02 10 01");

    log.mark();
    // The cabin's last minute and the neighbours' hall's: neither is warned from here, the
    // cabin because the pool's visit powers it.
    passAt(QTime(10, 59, 30));
    EXPECT_EQ(pauses, 0);
    // The grace is over: the cabin's visit closes with its power on; the neighbours' visit is
    // left to their workstation, without a box.
    passAt(QTime(11, 15));
    EXPECT_EQ(column(12, "DATETIME_END_FACT").toDateTime(), QDateTime(day, QTime(11, 15)));
    EXPECT_TRUE(column(16, "DATETIME_END_FACT").isNull());
    EXPECT_EQ(shown, QStringList{});
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last(), QStringLiteral("Просрочен визит № 16 («Зал соседей»): его остановит "
                                            "рабочее место, к которому подключен контроллер зала"));
    EXPECT_FALSE(log.lines().contains("[E] Контроллер не подключен к программе"));

    // The pool's stop switches both off: the first power commands since the cabin's start.
    clock.set(QDateTime(day, QTime(11, 30)));
    ASSERT_TRUE(journal.LocateSale(11));
    control.AStop();
    EXPECT_EQ(emulator.readLine(), "power 01 02 10 00");
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 00");
    EXPECT_EQ(shown, QStringList{});
}

// The end of a visit switches off the controllers its start switched on, on the line, though the
// cabin was moved under another hall and the sauna given another controller while the visits
// ran, and the program was started anew in between.
TEST_F(SessionOnTheLine, AVisitsEndSwitchesOffWhatItsStartSwitchedOnThoughHallsChanged) {
    EmulatorProcess emulator;
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    OnlyPortSearched search(emulator.path());
    ASSERT_TRUE(ConnectControllers(ui()));

    // No visit the other tests left open keeps a controller on.
    exec("update DOC_EXP set DATETIME_END_FACT = DATETIME_BEG_FACT "
         "where DATETIME_BEG_FACT is not null and DATETIME_END_FACT is null");
    // "Бассейн" (controller 1) with its cabin "Бассейн-1" (controller 2); "Баня" without a
    // controller; the sauna (controller 3).
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (21, 0, 'Бассейн', 1)");
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (22, 21, 'Бассейн-1', 2)");
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (23, 0, 'Баня', 0)");
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (24, 0, 'Сауна', 3)");
    const QDate day(2033, 6, 3);
    for (int hall : {21, 24})
        exec(QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, DATETIME_BEG, "
                            "DATETIME_END) values (%1, '2033-06-03', %1, 0, "
                            "'2033-06-03 10:00', '2033-06-03 12:00')")
                 .arg(hall));

    FixedClock clock(QDateTime(day, QTime(10, 0)));
    TUserSession session;
    session.User_Law = AllRights(true);
    QStringList shown;
    SessionControl::Ui boxes;
    boxes.message = [&](const QString& t) { shown << t; };
    boxes.error = boxes.message;
    boxes.ask = [](const QString&) { return true; };
    // The sales journal and its session control in one run of the program.
    struct Run {
        SalesJournal journal;
        SessionControl control;
        Run(FbConnection& conn, const FixedClock& clock, const QDate& day,
            const TUserSession& session, SessionControl::Ui ui)
            : journal(conn, &clock), control(journal, session, KovanPower(), withRefresh(ui)) {
            journal.setCurrentDate(day);
            journal.Refresh();
        }
        SessionControl::Ui withRefresh(SessionControl::Ui ui) {
            ui.refresh = [this] { journal.Refresh(); };
            return ui;
        }
    };
    auto run = std::make_unique<Run>(db->conn(), clock, day, session, boxes);
    const auto act = [&](int idDoc, void (SessionControl::*action)()) {
        ASSERT_TRUE(run->journal.LocateSale(idDoc));
        (run->control.*action)();
    };

    act(21, &SessionControl::AStart);
    EXPECT_EQ(emulator.readLine(), "power 01 02 10 01");
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 01");
    act(24, &SessionControl::AStart);
    EXPECT_EQ(emulator.readLine(), "power 01 03 10 01");

    // The cabin goes under the bath, the sauna gets the cabin's controller; the program starts
    // anew.
    exec("update SPR_ZAL set ID_UPPER = 23 where ID_ZAL = 22");
    exec("update SPR_ZAL set ID_EQUIP = 2 where ID_ZAL = 24");
    run.reset();
    clock.set(QDateTime(day, QTime(11, 0)));
    run = std::make_unique<Run>(db->conn(), clock, day, session, boxes);

    act(21, &SessionControl::AStop);
    EXPECT_EQ(emulator.readLine(), "power 01 02 10 00");
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 00");
    act(24, &SessionControl::AStop);
    EXPECT_EQ(emulator.readLine(), "power 01 03 10 00");
    // Nothing else went to the line: the next command is the first after the sauna's.
    ASSERT_TRUE(KovanPower().PowerOn(1));
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 01");
    EXPECT_EQ(shown, QStringList{});
}
