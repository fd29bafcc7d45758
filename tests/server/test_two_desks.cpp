// Two or more workstations on one database of the server, each a process of its own.
//
// A case is a TEST_F of OnServer (a fresh copy of the cases' database, see ServerDesks.h) that
// starts its desks and sends them commands, one line each, as the user would act on each
// workstation in turn:
//
//   DeskProcess a("A"), b("B");
//   logIn(a);                                    // connected as SYSDBA, "Админ" logged in
//   logIn(b, "Кассир|2");
//   a("exec update ... ");                       // in A's shared transaction, not committed
//   EXPECT_THAT(s(b.fails("setconst X|1")), HasSubstr("update conflicts"));  // B's box
//   EXPECT_EQ(b.shown(), "...");                 // boxes the program showed meanwhile
//
// The commands are in desk/DeskCommands.cpp. A part of the program with two-desk behaviour of
// its own adds its commands there, or in a file of its own beside it listed in CMakeLists.txt,
// with RegisterDeskCommands (its lists with RegisterDeskLists), and its cases here.
#include "ServerDesks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST_F(OnServer, TwoUsersLoggedInAtOnceAreBothAttached) {
    DeskProcess a("A"), b("B");
    EXPECT_EQ(a(connectSysdba()), "0");
    EXPECT_EQ(a("login Админ|1"), "0");
    EXPECT_EQ(a("attached"), "1 SYSDBA");
    EXPECT_EQ(b(connectSysdba()), "0");
    EXPECT_EQ(b("login Кассир|2"), "0");
    EXPECT_EQ(a("user"), "1|Админ");
    EXPECT_EQ(b("user"), "2|Кассир");
    EXPECT_EQ(a("attached"), "2 SYSDBA,SYSDBA");
    b.quit();
    EXPECT_EQ(a("attached"), "1 SYSDBA");
}

TEST_F(OnServer, ChangeCommittedOnOneDeskShowsOnTheOtherAfterItsRefresh) {
    DeskProcess a("A"), b("B");
    for (DeskProcess* d : {&a, &b}) {
        logIn(*d);
        EXPECT_EQ((*d)("list users"), "2");
    }
    EXPECT_EQ(a("list-change users|2|FULL_NAME=Старший кассир"), "1");
    // The list shows what it read until it is refreshed; the database already has the change.
    EXPECT_EQ(b("list-rows users|FULL_NAME"), "1=Администратор,2=Кассир смены");
    EXPECT_EQ(b("value select FULL_NAME from SPR_SOTR where ID_SOTR = 2"), "Старший кассир");
    b("list-refresh users");
    EXPECT_EQ(b("list-rows users|FULL_NAME"), "1=Администратор,2=Старший кассир");
}

TEST_F(OnServer, SecondDeskChangingAHeldRowGetsTheConflictAndWritesNothing) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    EXPECT_EQ(b("list users"), "2");
    // Desk A has changed the row and not committed yet.
    EXPECT_EQ(a("exec update SPR_SOTR set FULL_NAME = 'Изменено на A' where ID_SOTR = 2"), "1");
    EXPECT_EQ(b("list-change users|2|FULL_NAME=Изменено на B|DOLJ=кассир"), "0");
    const QString box = b.shown();
    EXPECT_THAT(s(box), HasSubstr("update conflicts with concurrent update"));
    // The row stays in B's list, as the database has it, with nothing of B's waiting.
    EXPECT_EQ(b("list-rows users|FULL_NAME"), "1=Администратор,2=Кассир смены");
    a("commit");
    b("commit");
    DeskProcess c("C");
    EXPECT_EQ(c(connectSysdba()), "0");
    EXPECT_EQ(c("value select FULL_NAME || '/' || coalesce(DOLJ, '-') from SPR_SOTR "
                "where ID_SOTR = 2"),
              "Изменено на A/-");
}

TEST_F(OnServer, SettingsWrittenOnTwoDesksWaitForTheWritersCommit) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    a("setconst TIME_STEP|30");
    a("commit");
    a("setconst TIME_STEP|15");
    // Not committed on A: B reads the old value, and its own write meets A's lock at once.
    EXPECT_EQ(b("getconst TIME_STEP"), "30");
    EXPECT_THAT(s(b.fails("setconst TIME_STEP|20")),
                HasSubstr("update conflicts with concurrent update"));
    a("commit");
    EXPECT_EQ(b("getconst TIME_STEP"), "15");
    b("setconst TIME_STEP|20");
    b("commit");
    EXPECT_EQ(a("getconst TIME_STEP"), "20");
}

TEST_F(OnServer, PasswordAndRightsChangedOnOneDeskTakeEffectAtTheNextLogin) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b, "Кассир|2");
    EXPECT_EQ(b("law 50"), "0");

    a("list users");
    EXPECT_EQ(a("list-change users|2|LAW=" + QString(100, QLatin1Char('1'))), "1");
    EXPECT_EQ(a("password Кассир|2|новый"), "Пароль успешно изменен");
    // B keeps what it logged in with.
    EXPECT_EQ(b("law 50"), "0");
    b.quit();

    DeskProcess b2("B again");
    EXPECT_EQ(b2(connectSysdba()), "0");
    EXPECT_EQ(b2("login Кассир|2"), "1");
    EXPECT_EQ(b2.shown(), "Неправильно введен пароль");
    EXPECT_EQ(b2("login Кассир|новый"), "0");
    EXPECT_EQ(b2("law 50"), "1");
}

TEST_F(OnServer, NewDatabaseIsMadeAtHostPathThroughTheDataModule) {
    const QString file = folder() + QStringLiteral("/other.fdb");
    const QString connect = QStringLiteral("connect ") + server().sysdba(file);
    DeskProcess a("A"), b("B");
    EXPECT_EQ(a(connect), "2"); // the creation question answered no
    EXPECT_THAT(s(a.shown()), HasSubstr("Попытаться создать базу данных по указанному пути?"));
    EXPECT_FALSE(QFile::exists(file));
    a("answer yes");
    EXPECT_EQ(a(connect), "0");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(a("value select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'SPR_SOTR'"),
              "1");
    EXPECT_EQ(b(connect), "0");
    EXPECT_EQ(a("attached"), "2 SYSDBA,SYSDBA");
}

TEST_F(OnServer, DeskUnderAnUnprivilegedServerAccountIsCountedBySysdba) {
    DeskProcess a("A"), b("B");
    logIn(a);
    // What an administrator does once for a workstation's own server account.
    a("exec create or alter user DESK2 password 'desk2-pass'");
    for (const char* grant :
         {"grant usage on sequence GEN_VER to user DESK2", "grant select on SPR_SOTR to user DESK2",
          "grant select on SPR_CONSTS to user DESK2"})
        a(QStringLiteral("exec ") + QString::fromUtf8(grant));
    a("commit");

    EXPECT_EQ(b(QStringLiteral("connect ") + db() + QStringLiteral("|DESK2|desk2-pass")), "0");
    EXPECT_EQ(b("login Кассир|2"), "0");
    EXPECT_EQ(a("attached"), "2 DESK2,SYSDBA");
    // An ordinary account sees its own attachments only.
    EXPECT_EQ(b("attached"), "1 DESK2");
}

// The structure upgrade needs the database to itself: with another desk attached it asks to
// retry, and Cancel leaves the database as it was and the desk connected.
TEST_F(OnServer, UpgradeAsksWhileAnotherDeskIsAttachedAndCancelChangesNothing) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    const QString version = a("value select gen_id(gen_ver, 0) from rdb$database");
    a("answer no");
    EXPECT_EQ(a("upgrade"), "0");
    EXPECT_THAT(s(a.shown()), HasSubstr("монопольный доступ к базе"));
    EXPECT_EQ(a("value select gen_id(gen_ver, 0) from rdb$database"), version);
    EXPECT_EQ(b("value select count(*) from SPR_SOTR"), a("value select count(*) from SPR_SOTR"));
}

TEST_F(OnServer, RestoreIsRefusedWhileAnotherDeskIsAttachedAndReplacesTheDatabaseOnceAlone) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    a("answer yes");
    const QString archive = folder() + QStringLiteral("/Копия базы.zip");
    EXPECT_EQ(a(QStringLiteral("backup save|") + archive + QStringLiteral("|пароль")), "1");
    EXPECT_EQ(a.shown(), "Сохранение базы успешно завершено");
    a("exec update SPR_SOTR set FULL_NAME = 'После копии' where ID_SOTR = 2");
    a("commit");

    const QString restore = QStringLiteral("backup restore|") + archive + QStringLiteral("|пароль");
    EXPECT_EQ(a(restore), "0");
    EXPECT_EQ(a.shown(), "Текущая база на сервере будет заменена базой из копии, ее нынешние "
                         "данные не сохранятся. Продолжить операцию?\n"
                         "Восстановление из резервной копии невозможно т.к. другие "
                         "пользователи работают в базе");
    EXPECT_EQ(b("value select FULL_NAME from SPR_SOTR where ID_SOTR = 2"), "После копии");

    b.quit();
    // Alone: the server restores a copy beside the database, then the database under its own
    // name, and drops the copy.
    EXPECT_EQ(a(restore), "1");
    EXPECT_THAT(s(a.shown()), HasSubstr("База успешно восстановлена. Программа будет закрыта."));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("brinbase.fdb"), QStringLiteral("Копия базы.zip")}));
    DeskProcess c("C");
    EXPECT_EQ(c(connectSysdba()), "0");
    EXPECT_EQ(c("value select FULL_NAME from SPR_SOTR where ID_SOTR = 2"), "Кассир смены");
}

// Two workstations with a register each on one sale of 1500, both journals showing it: desk 1
// an ATOL register (desk A's), desk 2 a Shtrikh register (desk B's).
class PaymentsOnServer : public OnServer {
protected:
    static constexpr const char* kDay = "2035-06-01";

    int deskAandBOnASaleOwing1500(DeskProcess& a, DeskProcess& b) {
        logIn(a);
        logIn(b);
        a("exec insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (1, 'Касса А', 100)");
        a("exec insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (2, 'Касса Б', 101)");
        const int id = AddSaleOwing1500(a, kDay);
        EXPECT_EQ(a("kkm 1"), "1");
        EXPECT_EQ(b("kkm 2"), "1");
        const QString sales = QStringLiteral("sales %1|%2").arg(QString::fromLatin1(kDay)).arg(id);
        EXPECT_EQ(a(sales), "1500.00");
        EXPECT_EQ(b(sales), "1500.00"); // B's journal keeps this row from now on
        return id;
    }
    static QString sums(int id) {
        return QStringLiteral("value select SYMA_PLAT || '/' || SYMA_DOLG from DOC_EXP "
                              "where ID_DOC = %1")
            .arg(id);
    }
};

TEST_F(PaymentsOnServer, DeskSeeingAnOldDebtIsOfferedNothingAfterTheOtherDeskPaid) {
    DeskProcess a("A"), b("B");
    const int id = deskAandBOnASaleOwing1500(a, b);
    EXPECT_EQ(a("pay-add"), "1500.00");
    EXPECT_EQ(a("pay-ok"), "stored 1");
    EXPECT_EQ(a("receipts"), "Оплата за услуги 1500.00 x 1 = 1500.00");
    // B reads the debt anew before proposing a payment: nothing is owed.
    EXPECT_EQ(b("pay-add"), "nothing");
    EXPECT_EQ(b("receipts"), "");
    EXPECT_EQ(b.shown(), "");
    EXPECT_EQ(b(sums(id)), "1500.00/0.00");
}

TEST_F(PaymentsOnServer, TwoPaymentCardsOpenAtOnceBothStoreEachPrintedOnce) {
    DeskProcess a("A"), b("B");
    const int id = deskAandBOnASaleOwing1500(a, b);
    EXPECT_EQ(a("pay-add"), "1500.00");
    EXPECT_EQ(b("pay-add"), "1500.00");
    EXPECT_EQ(a("pay-ok 1000"), "stored 1");
    // B's card was opened before A's payment took key 1: B's takes the next one.
    EXPECT_EQ(b("pay-ok 500"), "stored 2");
    EXPECT_EQ(a("receipts"), "Оплата за услуги 1000.00 x 1 = 1000.00");
    EXPECT_EQ(b("receipts"), "Оплата за услуги 500.00 x 1 = 500.00");
    EXPECT_EQ(a.shown(), "");
    EXPECT_EQ(b.shown(), "");
    EXPECT_EQ(a(QStringLiteral("value select list(ID_PLAT || ':' || SYMA || ':' || ID_KASSA, ' ') "
                               "from (select * from DOC_EXP_PLAT where ID_DOC = %1 "
                               "order by ID_PLAT)")
                    .arg(id)),
              "1:1000.00:1 2:500.00:2");
    EXPECT_EQ(a(sums(id)), "1500.00/0.00");
}

// Two cashiers give back from one sale at the same moment, each within what was paid but together
// above it, while each receipt takes a while to print: the sale's rows are held from the check to
// the stored row, so the second desk sees the first one's return and is refused before printing.
TEST_F(PaymentsOnServer, TwoDesksReturningAtOnceGiveBackNoMoreThanWasPaid) {
    DeskProcess a("A"), b("B");
    const int id = deskAandBOnASaleOwing1500(a, b);
    EXPECT_EQ(a("pay-add"), "1500.00");
    EXPECT_EQ(a("pay-ok"), "stored 1");
    for (DeskProcess* d : {&a, &b}) {
        EXPECT_EQ((*d)("pay-return"), "0.00"); // nothing overpaid: the cashier types the amount
        (*d)("print-time 400");
    }
    const QString ok =
        QStringLiteral("pay-ok 1000|%1").arg(QDateTime::currentMSecsSinceEpoch() + 1500);
    a.post(ok);
    b.post(ok);
    const QStringList replies{a.reply(), b.reply()};
    EXPECT_EQ(replies.count("stored 2"), 1) << replies.join(", ").toStdString();
    EXPECT_EQ(replies.count("open"), 1) << replies.join(", ").toStdString();
    const QString refused = replies[0] == "open" ? a.shown() : b.shown();
    EXPECT_THAT(s(refused), HasSubstr("Нельзя вернуть больше, чем оплачено по продаже"));
    EXPECT_EQ((replies[0] == "open" ? b : a).shown(), "");
    // One return on the two tapes, and the rows and sums say the same.
    const QString tapes = a("receipts") + QLatin1Char('\n') + b("receipts");
    EXPECT_EQ(tapes.count(QStringLiteral("Оплата за услуги 1000.00 x 1 = 1000.00")), 1) << s(tapes);
    EXPECT_EQ(a(QStringLiteral("value select list(ID_PLAT || ':' || VID || ':' || SYMA, ' ') "
                               "from (select * from DOC_EXP_PLAT where ID_DOC = %1 "
                               "order by ID_PLAT)")
                    .arg(id)),
              "1:1:1500.00 2:-1:1000.00");
    EXPECT_EQ(a(sums(id)), "500.00/1000.00");
}

namespace {

// A hall and a sale in it for each desk, committed by desk a; their ids.
struct HallWithSales {
    int hall = 7001;
    int saleA = 7101;
    int saleB = 7102;
};

HallWithSales hallWithTwoSales(DeskProcess& a) {
    HallWithSales h;
    a(QStringLiteral("exec insert into SPR_ZAL (ID_ZAL, NAME) values (%1, 'Сауна')").arg(h.hall));
    for (int sale : {h.saleA, h.saleB})
        a(QStringLiteral("exec insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL) values (%1, "
                         "'2033-02-01', %2)")
              .arg(sale)
              .arg(h.hall));
    a("commit");
    return h;
}

QString periodSave(int hall, int sale, const char* begin, const char* end, qint64 at = 0) {
    QString c = QStringLiteral("period-save %1|%2|%3|%4").arg(hall).arg(sale).arg(begin).arg(end);
    if (at > 0)
        c += QStringLiteral("|%1").arg(at);
    return c;
}

QString periodsOfHall(DeskProcess& d, int hall) {
    return d(QStringLiteral("value select count(*) from DOC_EXP_TIMES t join DOC_EXP e on "
                            "e.ID_DOC = t.ID_DOC where e.ID_ZAL = %1")
                 .arg(hall));
}

} // namespace

TEST_F(OnServer, TwoDesksSaveOverlappingPeriodsInOneHallAtTheSameMomentExactlyOneWins) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    const HallWithSales h = hallWithTwoSales(a);
    // Both desks wake at the same moment and save; the free-time test alone lets both pass.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() + 1500;
    a.post(periodSave(h.hall, h.saleA, "2033-02-01T10:00", "2033-02-01T12:00", at));
    b.post(periodSave(h.hall, h.saleB, "2033-02-01T11:00", "2033-02-01T13:00", at));
    const QStringList replies{a.reply(), b.reply()};
    EXPECT_EQ(replies.count("saved"), 1) << replies.join(", ").toStdString();
    EXPECT_EQ(replies.count("Время занято"), 1) << replies.join(", ").toStdString();
    EXPECT_EQ(periodsOfHall(a, h.hall), "1");
}

TEST_F(OnServer, TwoDesksSaveOverlappingPeriodsOneAfterTheOtherTheFirstWins) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    const HallWithSales h = hallWithTwoSales(a);
    EXPECT_EQ(a(periodSave(h.hall, h.saleA, "2033-02-01T10:00", "2033-02-01T12:00")), "saved");
    EXPECT_EQ(b(periodSave(h.hall, h.saleB, "2033-02-01T11:00", "2033-02-01T13:00")),
              "Время занято");
    EXPECT_EQ(b(periodSave(h.hall, h.saleB, "2033-02-01T12:00", "2033-02-01T13:00")), "saved");
    EXPECT_EQ(periodsOfHall(b, h.hall), "2");
    // The save stored the sale's span with its period.
    EXPECT_EQ(a(QStringLiteral("value select extract(hour from DATETIME_END) from DOC_EXP where "
                               "ID_DOC = %1")
                    .arg(h.saleB)),
              "13");
}

TEST_F(OnServer, ASaveWaitsBrieflyForTheHallAnotherDeskIsSavingAndThenSeesItsPeriod) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    const HallWithSales h = hallWithTwoSales(a);
    // A is in the middle of its save: the hall taken, its period written, not committed.
    EXPECT_EQ(a(QStringLiteral("value select ID_ZAL from SPR_ZAL where ID_ZAL = %1 with lock")
                    .arg(h.hall)),
              QString::number(h.hall));
    a(QStringLiteral("exec insert into DOC_EXP_TIMES (ID_DOC, ID_STR, TIME_BEG, TIME_END) values "
                     "(%1, 1, '2033-02-01 10:00', '2033-02-01 12:00')")
          .arg(h.saleA));
    b.post(periodSave(h.hall, h.saleB, "2033-02-01T11:00", "2033-02-01T13:00"));
    QThread::msleep(300);
    a("commit");
    EXPECT_EQ(b.reply(), "Время занято");
    EXPECT_EQ(periodsOfHall(b, h.hall), "1");
}

TEST_F(OnServer, TwoDesksPressingStartOnOneSaleAtOnceStoreOneStartAndTheOtherIsTold) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    // A hall with its controller at address 5 and a sale in it planned around now.
    a("exec insert into SPR_EQUIP (ID_EQUIP, NAME, ADDRESS) values (7201, 'Контроллер', 5)");
    a("exec insert into SPR_ZAL (ID_ZAL, NAME, ID_EQUIP) values (7202, 'Сауна', 7201)");
    a("exec insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL) values (7203, current_date, "
      "7202, 0)");
    a("exec insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END) values (7203, 1, "
      "1, dateadd(-10 minute to localtimestamp), dateadd(50 minute to localtimestamp))");
    a("exec update DOC_EXP set DATETIME_BEG = (select TIME_BEG from DOC_EXP_TIMES where ID_DOC = "
      "7203), DATETIME_END = (select TIME_END from DOC_EXP_TIMES where ID_DOC = 7203) "
      "where ID_DOC = 7203");
    a("commit");
    // The journal's day of today lists it, whichever side of midnight it began.
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // Both cashiers answer "Открыть визит?" at the same moment.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() + 1500;
    const QString start = QStringLiteral("session-start %1|7203|%2").arg(day).arg(at);
    a.post(start);
    b.post(start);
    // Each switched the hall on; the one whose start was not stored leaves it on for the other's
    // visit.
    EXPECT_EQ(a.reply(), "on 5");
    EXPECT_EQ(b.reply(), "on 5");
    const QStringList shown{a.shown(), b.shown()};
    EXPECT_EQ(shown.count("Открыть визит?"), 1) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.count("Открыть визит?\nОшибка открытия визита"), 1)
        << shown.join(" | ").toStdString();
    EXPECT_EQ(a("value select count(*) from DOC_EXP where ID_DOC = 7203 and DATETIME_BEG_FACT is "
                "not null"),
              "1");
    // Both start rows stay in the user action log.
    EXPECT_EQ(a("value select count(*) from LOG_USER_MONITOR where VID = 6013 and ID_OBJ_ZAG = "
                "7203"),
              "2");
}

// Two cashiers press "Старт" on two different sales of one hall and answer "Открыть визит?" at
// the same moment, each having found the hall free before the question. The start is stored with
// the hall held: one visit opens, the other desk is told the hall has an open session. Raced
// round after round, on a hall of its own each time.
TEST_F(OnServer, TwoDesksStartingTwoSalesOfOneHallAtOnceOpenOneVisit) {
    DeskProcess a("A"), b("B");
    logIn(a);
    logIn(b);
    a("exec insert into SPR_EQUIP (ID_EQUIP, NAME, ADDRESS) values (7301, 'Контроллер', 6)");
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    const QString busy =
        QStringLiteral("В зале есть не закрытый сеанс. Активация продажи не возможна");
    constexpr int kRounds = 20;
    int bothAsked = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int hall = 7400 + round, saleA = 7500 + 2 * round, saleB = saleA + 1;
        a(QStringLiteral("exec insert into SPR_ZAL (ID_ZAL, NAME, ID_EQUIP) values (%1, 'Сауна', "
                         "7301)")
              .arg(hall));
        for (int sale : {saleA, saleB}) {
            a(QStringLiteral("exec insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, "
                             "DATETIME_BEG, DATETIME_END) values (%1, current_date, %2, 0, "
                             "dateadd(-10 minute to localtimestamp), "
                             "dateadd(50 minute to localtimestamp))")
                  .arg(sale)
                  .arg(hall));
            a(QStringLiteral("exec insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, "
                             "TIME_END) select ID_DOC, 1, 1, DATETIME_BEG, DATETIME_END from "
                             "DOC_EXP where ID_DOC = %1")
                  .arg(sale));
        }
        a("commit");
        const qint64 at = QDateTime::currentMSecsSinceEpoch() + 600;
        a.post(QStringLiteral("session-start %1|%2|%3").arg(day).arg(saleA).arg(at));
        b.post(QStringLiteral("session-start %1|%2|%3").arg(day).arg(saleB).arg(at));
        a.reply();
        b.reply();
        EXPECT_EQ(a(QStringLiteral("value select count(*) from DOC_EXP where ID_ZAL = %1 and "
                                   "DATETIME_BEG_FACT is not null")
                        .arg(hall)),
                  "1");
        const QStringList shown{a.shown(), b.shown()};
        EXPECT_EQ(shown.filter(busy).size(), 1) << shown.join(" | ").toStdString();
        bothAsked += shown.filter(QStringLiteral("Открыть визит?")).size() == 2 ? 1 : 0;
    }
    // The race is real: in most rounds both desks had found the hall free and asked.
    EXPECT_GT(bothAsked, kRounds / 2);
}
