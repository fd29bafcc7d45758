/*
 * Exercises TFrmData against real Firebird databases, with the user's answers supplied by
 * ScriptedPrompts. The tests put connection parameters into the shared settings, call OpenDataBase
 * and then check its result code, the prompts shown, the log and the committed rows. They cover
 * creating a database from the structure script, comparing versions, committing at exit, logging
 * in, reconnecting after a break and replacing a damaged key file. Settings and log are shared by
 * the whole process, so a test that depends on their state sets or clears it first. Committed data
 * is read through a second attachment or a separate transaction.
 */
#include "registry/SettingsStore.h"
#include "shell/ErrorReport.h"
#include "shell/UData.h"
#include "shell/ULog.h"
#include "shell/UTQConvert.h"
#include "shell/UTQFiles.h"

#include "DataTestSupport.h"
#include "FbTestDb.h"
#include "fb/FbQuery.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Settings and log of the tests stay in a scratch folder, away from the user's own.
class ScratchHome : public ::testing::Environment {
public:
    // GoogleTest calls this before the first test, so the settings folder is redirected before a
    // test body can read or save anything.
    void SetUp() override {
        SettingsStore::setFolder(m_dir.filePath(QStringLiteral("config")));
        qputenv("BRINDOVA_DATA_DIR", m_dir.filePath(QStringLiteral("data")).toUtf8());
    }

private:
    QTemporaryDir m_dir;
};
// Registration happens while the program's globals are initialised, ahead of RUN_ALL_TESTS.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHome);

// Gives a test a data module whose program folder is the source tree's db folder, so a database it
// creates is built from the real basa.sql.
class DataModule : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the script, creation would fail later with a general error; this names the cause
        // at once.
        ASSERT_TRUE(QFile::exists(QDir(sourceDbDir()).filePath(QStringLiteral("basa.sql"))));
        data.setPrompts(&prompts);
    }
    // Only builds the parameters. Whether the file exists is up to the test, so a name never
    // written stands for a missing database.
    FbConnectParams paramsIn(const QString& file) const {
        return {QDir(tmp.path()).filePath(file),
                QStringLiteral("SYSDBA"),
                QStringLiteral("masterkey"),
                {}};
    }
    // The order of these members matters: they are destroyed in reverse, so data closes its
    // connection while prompts and the folder holding the database still exist.
    QTemporaryDir tmp;
    ScriptedPrompts prompts;
    TFrmData data{sourceDbDir()};
};

TEST_F(DataModule, StartsEmptyWithTodayAsJournalPeriod) {
    EXPECT_FALSE(data.Basa.isOpen());
    EXPECT_EQ(data.id_user, 0);
    EXPECT_TRUE(data.User_Name.isEmpty());
    EXPECT_EQ(std::count(data.User_Law.begin(), data.User_Law.end(), true), 0);
    EXPECT_EQ(data.jurn_period_beg, QDate::currentDate());
    EXPECT_EQ(data.jurn_period_end, QDate::currentDate());
}

TEST_F(DataModule, MissingDatabaseRefusedCreationStaysClosed) {
    const auto p = paramsIn(QStringLiteral("missing.fdb"));
    useSettings(p);
    prompts.answerYes = false;
    EXPECT_EQ(data.OpenDataBase(), 2);
    EXPECT_FALSE(data.Basa.isOpen());
    EXPECT_FALSE(QFile::exists(p.path));
    // ScriptedPrompts keeps the first three words of a warning's caption, hence the cut after "к".
    // The order shows that the failure is told before creation is offered.
    EXPECT_EQ(prompts.shown, QStringList({QStringLiteral("warning:Ошибка подключения к"),
                                          QStringLiteral("ask:Требуется подтверждение")}));
    EXPECT_EQ(prompts.lastQuestion,
              p.path + QStringLiteral("\n\rПопытаться создать базу данных по указанному пути?"));
}

TEST_F(DataModule, MissingDatabaseCreatedFromTheStructureScript) {
    // A quote in the path would break a CREATE DATABASE statement built as text.
    const auto p = paramsIn(QStringLiteral("new'base.fdb"));
    useSettings(p);
    prompts.answerYes = true;
    // Zero needs more than a successful creation: the script must also leave gen_ver equal to the
    // program's version, otherwise the result would be 3 or 4.
    EXPECT_EQ(data.OpenDataBase(), 0);
    EXPECT_TRUE(QFile::exists(p.path));
    ASSERT_TRUE(data.Basa.isOpen());
    EXPECT_TRUE(data.Trans().isActive());
    EXPECT_EQ(data.base_ver, data.exe_ver);
    // Firebird stores unquoted names in upper case, so the table has to be looked up that way.
    EXPECT_EQ(countRows(data.Basa, QStringLiteral("select count(*) from rdb$relations "
                                                  "where rdb$relation_name = 'SPR_SOTR'")),
              1);
}

TEST_F(DataModule, AFailedConnectionIsCaptionedInRussianWithTheServersTextAsDetails) {
    // A file that exists but is no database, for the case where the failure has no more specific
    // message than the caption itself.
    ASSERT_TRUE(
        writeFile(QDir(tmp.path()).filePath(QStringLiteral("junk.fdb")), QByteArray(16384, 'x')));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.fdb", "Файл базы данных не найден"},
        {"junk.fdb", "Ошибка подключения к базе"},
    };
    // The log may already have been started by an earlier test in this process.
    if (LogFileName().isEmpty())
        StartLog();
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each file, so the size of 1 below counts the warnings of this attempt alone.
        // With creation refused, OpenDataBase tries to connect just once.
        prompts.detailed.clear();
        useSettings(paramsIn(QString::fromUtf8(c.file)));
        EXPECT_EQ(data.OpenDataBase(), 2);
        ASSERT_EQ(prompts.detailed.size(), 1);
        const QStringList& box = prompts.detailed[0];
        EXPECT_TRUE(box[0].startsWith(QStringLiteral("Ошибка подключения к базе")));
        // For the missing file the reason follows the caption's first words. For junk.fdb the
        // reason equals those words and is not repeated, so both checks hold on the same text.
        EXPECT_TRUE(box[0].endsWith(QString::fromUtf8(c.reason)));
        // Latin letters here would mean that the path or the server's text had got into the
        // caption.
        EXPECT_FALSE(box[0].contains(latin)) << box[0].toStdString();
        EXPECT_FALSE(box[0].contains(QLatin1Char('\n')));
        EXPECT_EQ(box[1], QString::fromUtf8(c.reason));
        // The server's own text is there to open, and in the log.
        EXPECT_TRUE(box[2].contains(latin)) << box[2].toStdString();
        QFile log(LogFileName());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(box[2].section(u'\n', 0, 0)));
    }
}

TEST_F(DataModule, ACommitThatFailsAtTheEndIsRetriedOrGivenUpKnowingly) {
    FbTestDb db;
    db.loadStructure();
    // A commit fails while the transaction says so.
    db.runScript(QStringLiteral(R"(
        create exception E_NO_COMMIT 'commit refused';
        set term ^;
        create trigger T_NO_COMMIT on transaction commit as
        begin
          if (rdb$get_context('USER_TRANSACTION', 'NO_COMMIT') = '1') then
            exception E_NO_COMMIT;
        end^
        set term ;^
    )"));
    // Commits what the fixture's default transaction still holds, so that the data module's own
    // attachment can see it.
    db.conn().defaultTransaction().commitRetaining();
    FbConnectParams p = db.params();
    useSettings(p);
    // The flag lives in the context of the current transaction, so it affects this module's
    // pending commit and not those of the fixture. Reading the row with scalar() is what makes the
    // server run the function.
    auto refuseCommits = [this] {
        FbQuery(data.Basa, QStringLiteral("select rdb$set_context('USER_TRANSACTION', "
                                          "'NO_COMMIT', '1') from rdb$database"))
            .scalar();
    };
    // Leaves a row uncommitted on the module's default transaction: the work that is at stake when
    // the program exits.
    auto waiting = [this](const QString& name) {
        FbQuery(data.Basa,
                QStringLiteral("insert into SPR_CONSTS (CONST_NAME, CONST_VALUE) values ('%1', "
                               "'1')")
                    .arg(name))
            .exec();
    };
    // With retry the first commit is refused, the prompt lifts the flag and the second commit
    // succeeds, leaving KEPT. With cancel the connection is closed without a commit and LOST is
    // gone.
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "cancel");
        ASSERT_EQ(data.OpenDataBase(), 0);
        const QString name = retry ? QStringLiteral("KEPT") : QStringLiteral("LOST");
        waiting(name);
        refuseCommits();
        int asked = 0;
        prompts.retry = [&] {
            ++asked;
            // Setting the variable to null removes it, so the trigger lets the next commit
            // through.
            if (retry)
                FbQuery(data.Basa,
                        QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'NO_COMMIT', "
                                       "null) from rdb$database"))
                    .scalar();
            return retry;
        };
        EXPECT_EQ(data.CloseDataBaseAtExit(), retry);
        // One question in both passes: a retry that succeeds does not ask again, and a cancel ends
        // the loop.
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(data.Basa.isOpen());
        EXPECT_TRUE(prompts.lastQuestion.contains(QStringLiteral("commit refused")));
        // Read through the fixture's connection in a new transaction, so only what was really
        // committed is counted.
        EXPECT_EQ(countRows(db.conn(), QStringLiteral("select count(*) from SPR_CONSTS where "
                                                      "CONST_NAME = '%1'")
                                           .arg(name)),
                  retry ? 1 : 0);
    }
    // The callback holds references to the loop's local variables, which are gone by now, while
    // prompts lives on until the fixture is destroyed.
    prompts.retry = nullptr;
}

struct VersionCase {
    const char* name;
    qint64 delta; // database version minus program version; INT64_MIN: no gen_ver at all
    // The result of OpenDataBase: 0 for equal versions, 3 for an older database, 4 for a newer
    // one.
    int expected;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

// DataModule is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class OpenByVersion : public DataModule, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(OpenByVersion, ComparesTheStructureVersion) {
    const VersionCase& c = GetParam();
    FbTestDb db;
    const qint64 program = ProgramVersionNumber();
    // Without the generator the version query throws, and CompareBaseVersion takes the version as
    // 0, which is below the program's.
    if (c.delta != INT64_MIN)
        db.runScript(QStringLiteral("CREATE GENERATOR GEN_VER; SET GENERATOR GEN_VER TO %1;")
                         .arg(program + c.delta));
    useSettings(db.params());
    EXPECT_EQ(data.OpenDataBase(), c.expected);
    // OpenDataBase only reports the difference by its code; asking what to do about it is left to
    // the caller.
    EXPECT_TRUE(prompts.shown.isEmpty());
    // Versions differing are no error: the connection stays open for the caller to decide.
    EXPECT_TRUE(data.Basa.isOpen());
    EXPECT_EQ(data.exe_ver, program);
    EXPECT_EQ(data.base_ver, c.delta == INT64_MIN ? 0 : program + c.delta);
}

// Delta is added to the program's version: -1 makes the database one version older and gives 3, +1
// makes it newer and gives 4.
INSTANTIATE_TEST_SUITE_P(Versions, OpenByVersion,
                         ::testing::Values(VersionCase{"equal", 0, 0}, VersionCase{"older", -1, 3},
                                           VersionCase{"newer", 1, 4},
                                           VersionCase{"unversioned", INT64_MIN, 3},
                                           VersionCase{"zero", 0 - 1000001, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataModule, ScriptFailingHalfWayKeepsWhatRanAndFails) {
    QTemporaryDir progDir;
    ASSERT_TRUE(writeFile(QDir(progDir.path()).filePath(QStringLiteral("basa.sql")),
                          "CREATE TABLE FIRST_ONE (X INTEGER);\n"
                          "INSERT INTO FIRST_ONE VALUES (1);\n"
                          "THIS IS NO SQL;\n"
                          "CREATE TABLE NEVER_MADE (X INTEGER);\n"));
    // A second module is needed because the program folder is fixed in the constructor; this one
    // finds the faulty script there.
    TFrmData other(progDir.path());
    other.setPrompts(&prompts);
    const auto p = paramsIn(QStringLiteral("half.fdb"));
    useSettings(p);
    prompts.answerYes = true;
    // The bad statement makes CreateDataBase fail, so OpenDataBase returns 2 without trying the
    // second connection.
    EXPECT_EQ(other.OpenDataBase(), 2);
    EXPECT_FALSE(other.Basa.isOpen());
    EXPECT_TRUE(prompts.shown.contains(QStringLiteral("error:Ошибка создания базы")));

    // The next attempt connects to what was made; without gen_ver it counts as older.
    prompts.answerYes = false;
    // The file exists now, so the first connection succeeds and the refusal set above is never
    // asked for.
    EXPECT_EQ(other.OpenDataBase(), 3);
    // The inserted row is there as well as the table, so data written before the error was
    // committed too.
    EXPECT_EQ(countRows(other.Basa, QStringLiteral("select count(*) from FIRST_ONE")), 1);
    EXPECT_EQ(countRows(other.Basa, QStringLiteral("select count(*) from rdb$relations "
                                                   "where rdb$relation_name = 'NEVER_MADE'")),
              0);
}

TEST_F(DataModule, ScriptFromTheProgramFolderOnly) {
    // A basa.sql in the working folder is not the program's and is not run.
    QTemporaryDir progDir, workDir;
    ASSERT_TRUE(writeFile(QDir(workDir.path()).filePath(QStringLiteral("basa.sql")),
                          "CREATE TABLE FROM_WORK_DIR (X INTEGER);\n"));
    const QString oldCwd = QDir::currentPath();
    // The working folder holds a valid script while the program folder is empty, so a lookup by
    // bare name would succeed here and the test would notice.
    QDir::setCurrent(workDir.path());
    TFrmData other(progDir.path());
    other.setPrompts(&prompts);
    useSettings(paramsIn(QStringLiteral("nowhere.fdb")));
    prompts.answerYes = true;
    const int r = other.OpenDataBase();
    // Restored before the checks because the working folder belongs to the whole process and the
    // later tests rely on it too.
    QDir::setCurrent(oldCwd);
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(prompts.shown.contains(QStringLiteral("error:Ошибка создания базы")));
}

TEST_F(DataModule, FailedConnectAfterCreationIsAFailure) {
    // The new database refuses every connection once it is made.
    QTemporaryDir progDir;
    ASSERT_TRUE(writeFile(QDir(progDir.path()).filePath(QStringLiteral("basa.sql")),
                          "CREATE EXCEPTION NO_ENTRY 'closed';\n"
                          "SET TERM ^ ;\n"
                          "CREATE TRIGGER REFUSE ON CONNECT AS BEGIN EXCEPTION NO_ENTRY; END^\n"
                          "SET TERM ; ^\n"));
    TFrmData other(progDir.path());
    other.setPrompts(&prompts);
    useSettings(paramsIn(QStringLiteral("refusing.fdb")));
    // Creation itself succeeds: its connection was opened before the trigger existed, so only the
    // connection made afterwards is refused.
    prompts.answerYes = true;
    EXPECT_EQ(other.OpenDataBase(), 2);
    EXPECT_FALSE(other.Basa.isOpen());
    // One warning for the file that was missing at first, and one for the refusal after it was
    // created.
    EXPECT_EQ(prompts.shown.count(QStringLiteral("warning:Ошибка подключения к")), 2);
}

TEST_F(DataModule, TransactionCommitsRollbacksAndUsers) {
    FbTestDb db;
    db.runScript(QStringLiteral("CREATE TABLE T (X INTEGER); CREATE GENERATOR GEN_VER; "
                                "SET GENERATOR GEN_VER TO %1;")
                     .arg(ProgramVersionNumber()));
    useSettings(db.params());
    ASSERT_EQ(data.OpenDataBase(), 0);
    // Plays the other workstation: a separate attachment sees only what the data module has
    // committed.
    auto other = db.attachAgain();
    const QString count = QStringLiteral("select count(*) from T");

    // Visible to another workstation after RefreshTransaction, which keeps it open.
    FbQuery(data.Basa, QStringLiteral("insert into T values (1)")).exec();
    EXPECT_EQ(countRows(*other, count), 0);
    data.RefreshTransaction();
    EXPECT_TRUE(data.Trans().isActive());
    // countRows starts a new transaction for each call, so the result is not held back by an
    // earlier snapshot.
    EXPECT_EQ(countRows(*other, count), 1);

    // Opening again first commits the pending work.
    FbQuery(data.Basa, QStringLiteral("insert into T values (2)")).exec();
    // OpenDataBase begins with CloseDataBase(true), and that is what commits the second row.
    ASSERT_EQ(data.OpenDataBase(), 0);
    EXPECT_EQ(countRows(*other, count), 2);

    // Closing without commit rolls back.
    FbQuery(data.Basa, QStringLiteral("insert into T values (3)")).exec();
    data.CloseDataBase(false);
    EXPECT_FALSE(data.Basa.isOpen());
    EXPECT_EQ(countRows(*other, count), 2);

    ASSERT_EQ(data.OpenDataBase(), 0);
    // The fixture's, the second and the data module's attachments; no system attachments.
    EXPECT_EQ(data.AttachedUsers(), QStringList({QStringLiteral("SYSDBA"), QStringLiteral("SYSDBA"),
                                                 QStringLiteral("SYSDBA")}));
}

TEST_F(DataModule, AfterConnectTellsTheMainCaption) {
    FbTestDb db;
    useSettings(db.params());
    QString caption;
    data.onMainCaption = [&](const QString& c) { caption = c; };
    // The result is ignored: the caption is set right after connecting, before the versions are
    // compared, so it appears even for this database without gen_ver.
    data.OpenDataBase();
    EXPECT_EQ(
        caption,
        QStringLiteral("Селвант. Бриндова %1 [%2]").arg(ProgramVersionText(), db.params().path));
}

} // namespace

namespace {

TEST_F(DataModule, ConnectionSettingsReachTheRegistryOnlyAfterLogin) {
    FbTestDb db;
    db.loadStructure();
    // The settings folder is shared by the tests of this process, and an earlier login may have
    // stored a path.
    SettingsStore::remove(QString(), QStringLiteral("Path"));
    useSettings(db.params());
    data.OpenDataBase();
    EXPECT_FALSE(SettingsStore::contains(QString(), QStringLiteral("Path")));
    // A new database has no users yet: the login lets the first administrator in.
    ASSERT_EQ(data.ConnectUser(true), 0);
    EXPECT_TRUE(data.User_Law[Law::UsersEdit]);
    // The login saved the settings through the saveBasaSettings callback; opening the database
    // alone had left the store without a path.
    EXPECT_EQ(SettingsStore::readString(QString(), QStringLiteral("Path")), db.params().path);
    // The password goes to the store protected, never in clear.
    EXPECT_TRUE(SettingsStore::isProtected(QString(), QStringLiteral("pass")));
}

TEST_F(DataModule, ADatabaseFailureUnderTheLoginLeadsBackToTheSettings) {
    FbTestDb db; // no users table: the login's first query fails
    useSettings(db.params());
    // Without gen_ver the database counts as older, but the connection stays open, and that is all
    // the login needs to reach its first query.
    data.OpenDataBase();
    prompts.shown.clear();
    // The exception ends in RunGuarded, and ConnectUser turns it into 2, the same code by which
    // the login asks for the connection settings.
    EXPECT_EQ(data.ConnectUser(true), 2);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("error:")));
    EXPECT_EQ(std::count(data.User_Law.begin(), data.User_Law.end(), true), 0);
}

// The action that finds the connection lost fails and saves nothing; the next one connects
// again first, with the user's session context, and the user is told once.
TEST_F(DataModule, ALostConnectionIsMadeAgainAtTheNextActionAndToldOnce) {
    if (LogFileName().isEmpty())
        StartLog();
    FbTestDb db;
    db.loadStructure();
    useSettings(db.params());
    ASSERT_EQ(data.OpenDataBase(), 0);
    ASSERT_EQ(data.ConnectUser(true), 0); // no users yet: the first administrator
    // A recognisable name, set by hand, to be looked for later in the session context of the new
    // attachment.
    data.User_Name = QStringLiteral("Кассир");
    QStringList told;
    data.onReconnected = [&](const QString& text) { told << text; };
    data.ReconnectOnNextAction(true);
    // Stands for an action of the user. RunGuarded runs the hook set by ReconnectOnNextAction
    // first, so a lost connection is restored before the statement is executed.
    const auto action = [this](const QString& sql) {
        QString shown;
        const bool ran = RunGuarded(
            [&] {
                FbQuery(data.Basa, sql).exec();
                data.RefreshTransaction();
            },
            QStringLiteral("действие"), [&](const QString& t) { shown = t; });
        return ran ? QStringLiteral("ok") : shown;
    };
    const QString insert = QStringLiteral("insert into SPR_CONSTS (CONST_NAME, CONST_VALUE) "
                                          "values ('%1', '1')");
    // Written outside an action and never committed, so it is pending when the connection breaks.
    FbQuery(data.Basa, insert.arg(QStringLiteral("IN_FLIGHT"))).exec();

    db.cutOff(data.Basa);
    // The break is discovered by this statement itself. The hook had already run, so the action
    // fails and nothing is reconnected yet.
    EXPECT_TRUE(action(insert.arg(QStringLiteral("AT_THE_BREAK")))
                    .startsWith(QStringLiteral("Нет связи с сервером базы данных\n")));
    EXPECT_TRUE(data.ConnectionLost());
    EXPECT_TRUE(told.isEmpty());

    // This time the hook finds the connection lost and restores it, then the insert runs on the
    // new attachment and is committed.
    EXPECT_EQ(action(insert.arg(QStringLiteral("AFTER"))), QStringLiteral("ok"));
    EXPECT_FALSE(data.ConnectionLost());
    EXPECT_EQ(told, QStringList{QString::fromUtf8(TFrmData::kReconnected)});
    // Matches no row; it only shows that an action on a sound connection does not announce the
    // reconnection a second time.
    EXPECT_EQ(action(QStringLiteral("update SPR_CONSTS set CONST_VALUE = '2' where 1 = 0")),
              QStringLiteral("ok"));
    EXPECT_EQ(told.size(), 1);
    // Of the work in flight at the break nothing was committed, then or later.
    auto other = db.attachAgain();
    // list() joins the names found into one string, so a single comparison shows both that AFTER
    // is present and that the other two are absent.
    EXPECT_EQ(FbQuery(*other, QStringLiteral("select list(CONST_NAME) from SPR_CONSTS where "
                                             "CONST_NAME in ('IN_FLIGHT', 'AT_THE_BREAK', "
                                             "'AFTER')"))
                  .scalar()
                  .toString(),
              QStringLiteral("AFTER"));
    // USER_SESSION values die with their attachment, so finding the name here proves that
    // Reconnect set the context again.
    EXPECT_EQ(FbQuery(data.Basa, QStringLiteral("select rdb$get_context('USER_SESSION', "
                                                "'TQ_USER_NAME') from rdb$database"))
                  .scalar()
                  .toString(),
              QStringLiteral("Кассир"));
    EXPECT_TRUE(logText().contains(QString::fromUtf8(TFrmData::kReconnected)));

    // While the database cannot be reached, a retry fails quietly, and is logged once a loss.
    db.cutOff(data.Basa);
    // A successful action returns "ok", so a text that does not begin with a Latin o is the error
    // shown.
    EXPECT_FALSE(action(QStringLiteral("select 1 from rdb$database")).startsWith(u'o'));
    other.reset();
    db.conn().close(); // the engine keeps a database open while anyone is attached
    const QString moved = db.params().path + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(db.params().path, moved));
    // Called directly, so the pause that the hook keeps between slow attempts does not apply. Both
    // attempts fail, but the log entry is written once until a reconnection succeeds.
    EXPECT_FALSE(data.Reconnect());
    EXPECT_FALSE(data.Reconnect());
    EXPECT_EQ(logText().count(QStringLiteral("Не удалось подключиться к базе снова")), 1);
    ASSERT_TRUE(QFile::rename(moved, db.params().path));
    EXPECT_TRUE(data.Reconnect());
    EXPECT_EQ(told.size(), 2);
    // The hook is global and holds a pointer to this module, so it is taken out before the module
    // goes away.
    data.ReconnectOnNextAction(false);
}

namespace {
// Returns void because ASSERT_TRUE needs it. A failure there leaves only this helper, while the
// calling test is marked as failed and goes on.
void damageKeyFile() {
    QFile f(SettingsStore::keyFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a key");
}
} // namespace

// A damaged key file of the protected settings is told to the user, at the start (and the
// password asked for in the connection settings before anything connects) or when the login
// saves the settings (the password is then stored with the new key).
TEST_F(DataModule, ADamagedKeyFileIsToldAndThePasswordAskedForAgain) {
    FbTestDb db;
    db.loadStructure();
    useSettings(db.params());
    ASSERT_TRUE(SaveBasaSettings());
    damageKeyFile();
    // The stored password cannot be read with the replaced key: it comes back empty, and a notice
    // is left for OpenDataBase to pick up.
    LoadBasaSettings();
    EXPECT_TRUE(BasaSettings().pass.isEmpty());
    prompts.shown.clear();
    // Code 2 comes from the lost password, before a connection is tried, so the notice is the only
    // warning and no offer to create a database follows.
    EXPECT_EQ(data.OpenDataBase(), 2);
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("warning:Настройки подключения")});
    EXPECT_FALSE(data.Basa.isOpen());

    // Typed again in the connection settings: the next pass connects, the login saves it.
    BasaSettings().pass = db.params().password;
    prompts.shown.clear();
    // The earlier call has already taken the notice, so this one goes on to connect.
    ASSERT_EQ(data.OpenDataBase(), 0);
    // The password in memory is unaffected; what the login must cope with is a key file that can
    // no longer be used for saving.
    damageKeyFile(); // and again before the login saves
    ASSERT_EQ(data.ConnectUser(true), 0);
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("warning:Настройки подключения")});
    // Emptied first, so the password found after loading can only have come from the store.
    BasaSettings() = {};
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().pass, db.params().password);
    EXPECT_TRUE(TakeBasaSettingsNotice().text.isEmpty());
}

} // namespace
