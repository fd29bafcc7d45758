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

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

std::string s(const QString& text) {
    return text.toStdString();
}

} // namespace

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
    EXPECT_EQ(b2.shown(), "Не правильно введен пароль");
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
    EXPECT_EQ(a.shown(), "Текущая база будет безвозвратно утеряна. Продолжить операцию?\n"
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
        const int id = a("value select gen_id(GEN_ID_DOC, 1) from rdb$database").toInt();
        a(QStringLiteral("exec insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, SYMA) "
                         "values (%1, '%2', 0, 0, 1500)")
              .arg(id)
              .arg(QString::fromLatin1(kDay)));
        a(QStringLiteral("exec insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT) "
                         "values (%1, 1, 0, 1500, 1)")
              .arg(id));
        a("commit");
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
