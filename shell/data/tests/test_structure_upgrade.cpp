/*
 * Builds a database from the program's own basa.sql, takes parts of it away or changes them, lets
 * the data module upgrade it, and compares the result with the script again. The fixture ties one
 * scratch program folder, one test database, the scripted answers and the data module together. A
 * test makes the old database first, then opens it through the data module, then starts the
 * upgrade, and looks at the outcome through attachments of its own. GEN_VER tells whether an
 * upgrade was completed, since the test rows set it to 1000000 and a finished upgrade sets it to
 * the program's version. Later tests cover refusals, failing statements, other workstations
 * attached at the same time, and the connection loop around it all.
 */
#include "DataTestSupport.h"
#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"
#include "fb/SchemaReader.h"
#include "shell/ConnectionLoop.h"
#include "shell/SoleAttachment.h"
#include "shell/StringDictionary.h"
#include "shell/StructureUpgrade.h"
#include "shell/ULog.h"
#include "shell/UTQConvert.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <deque>
#include <memory>

namespace {

namespace T = Dict::UpdateBasa;

// What the program's basa.sql builds, plus what it does not have yet: a foreign key and
// descriptions, so that old databases can lack them too.
const char* const kAppendix = R"SQL(
ALTER TABLE DOC_EXP_TIMES ADD CONSTRAINT FK_DOC_EXP_TIMES_DOC
    FOREIGN KEY (ID_DOC) REFERENCES DOC_EXP (ID_DOC);
COMMENT ON TABLE SPR_ZAL IS 'Залы и кабинеты';
COMMENT ON COLUMN SPR_ZAL.TIME_SERVICE IS 'Минуты уборки после сеанса';
COMMIT;
)SQL";

// The rows every old database holds.
const char* const kRows = R"SQL(
INSERT INTO SPR_SOTR (ID_SOTR, NAME) VALUES (1, 'Администратор');
INSERT INTO SPR_ZAL (ID_ZAL, NAME, TIME_SERVICE) VALUES (1, 'Зал 1', 15);
INSERT INTO SPR_TOV (ID_TOV, NAME, UNIT_EXP, ZENA_EXP) VALUES (1, 'Чай', 'шт', 100.50);
INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, SYMA, SYMA_PLAT) VALUES (1, '2024-03-01', 1, 500, 200);
INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, ZENA_PRICE, CNT_PRICE) VALUES (1, 1, 250, 2);
INSERT INTO SPR_KASSA (ID_KASSA, NAME) VALUES (1, 'Касса');
INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, SYMA, ID_KASSA) VALUES (1, 1, 1, 200, 1);
SET GENERATOR GEN_ID_DOC TO 42;
SET GENERATOR GEN_VER TO 1000000;
COMMIT;
)SQL";

// The rows and generators an upgrade must keep, as one text.
const char* const kFingerprint =
    "select (select count(*) from SPR_SOTR) || '|' || (select NAME from SPR_ZAL) || '|' || "
    "(select UNIT_EXP || ZENA_EXP from SPR_TOV) || '|' || (select SYMA || DOCDATE from DOC_EXP) "
    "|| '|' || (select SYMA from DOC_EXP_TIMES) || '|' || (select count(*) from REG_KASSA_MOVE) "
    "|| '|' || gen_id(GEN_ID_DOC, 0) || '|' || gen_id(GEN_ID_REG, 0) from RDB$DATABASE";

// Serves both sides of the comparison: SetUp writes this text as the program's basa.sql and
// makeOldBase builds the database from it, so a difference can come only from what a test replaces
// or downgrades. EXPECT is used because a gtest ASSERT cannot stand in a function that returns a
// value.
QString referenceScript() {
    QFile f(QDir(sourceDbDir()).filePath(QStringLiteral("basa.sql")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll()) + QString::fromUtf8(kAppendix);
}

// Each call starts a transaction of its own, so it sees what was committed before the call,
// including work committed meanwhile through another connection.
QString valueOf(FbConnection& c, const QString& sql) {
    FbTransaction tr(c);
    FbQuery q(c, tr, sql);
    return q.scalar().toString();
}

// The database's own identity; empty when it has none (or not even its table).
QString identityOf(FbConnection& c) {
    try {
        return valueOf(c, QStringLiteral("select ID_BASA from SYS_BASA"));
    } catch (const FbError&) {
        // Any database error ends up here, so a dropped SYS_BASA gives the same empty text as a
        // lack of identity. The upgrade test reads empty as "nothing to preserve" and then checks
        // only the form of the new identity.
        return {};
    }
}

// The common ground of the upgrade tests. The program folder is a scratch one, so a test can
// replace or remove basa.sql there without touching the sources.
class Upgrade : public ::testing::Test {
protected:
    void SetUp() override {
        // The log goes to the scratch folder of these tests and is read back.
        if (LogFileName().isEmpty())
            StartLog();
        // remaining() reads this same file after the upgrade, so the script the upgrade works
        // towards and the one the result is judged by are one.
        ASSERT_TRUE(writeFile(QDir(m_program.path()).filePath(QStringLiteral("basa.sql")),
                              referenceScript().toUtf8()));
        data = std::make_unique<TFrmData>(m_program.path());
        data->setPrompts(&prompts);
    }

    // An old database: basa.sql with some texts replaced, the rows, then the downgrade.
    void makeOldBase(const std::vector<std::pair<QString, QString>>& replaced,
                     const QString& downgrade) {
        // A text to be replaced must occur in the script; otherwise the replacement would do
        // nothing and the test would pass on a database that was never old. Every occurrence is
        // replaced, so a column declared alike in several tables changes in all of them. The
        // ASSERT ends only this helper, not the test that called it.
        QString script = referenceScript();
        for (const auto& [from, to] : replaced) {
            ASSERT_TRUE(script.contains(from)) << from.toStdString();
            script.replace(from, to);
        }
        // The rows go in while the structure is still complete, and the downgrade comes last, so
        // that it works on filled tables, as in a database that has been in use. Replaced column
        // types are already in force when the rows are stored, so the rows have to fit them.
        db.runScript(script);
        db.runScript(QString::fromUtf8(kRows));
        db.runScript(downgrade);
        // The program is the only workstation attached.
        db.conn().close();
        // Has to come before OpenDataBase. A test that wants another account calls useSettings
        // again after this helper.
        useSettings(db.params());
    }

    // What still separates the database from the script; empty means the upgrade got all the way.
    // The attachment is local to the call, so it is not kept as a second workstation while a later
    // upgrade attempt counts attachments.
    SchemaDifference remaining() {
        auto c = db.attachAgain();
        const QString script = QDir(m_program.path()).filePath(QStringLiteral("basa.sql"));
        return SchemaDiff(SchemaReader(*c).read(), SchemaReader::readScript(script));
    }

    // gen_id with a step of 0 reads the generator without moving it, so looking at the version
    // does not change it. A value of 1000000 means the upgrade did not stamp the database.
    qint64 genVer() {
        auto c = db.attachAgain();
        return countRows(*c, QStringLiteral("select gen_id(GEN_VER, 0) from RDB$DATABASE"));
    }

    // The order of these members matters: they are destroyed from last to first, so the data
    // module goes before the prompts whose address it was given, before the database it works on,
    // and before the folder with its script.
    QTemporaryDir m_program;
    FbTestDb db;
    ScriptedPrompts prompts;
    std::unique_ptr<TFrmData> data;
};

// Used for failure messages: shows the statements that would still have to run.
QString statements(const SchemaDifference& d) {
    return QStringList(d.statements.begin(), d.statements.end()).join(QStringLiteral(";\n"));
}

// The sales and periods of the version before: open visits found by their actual end alone, no
// index on a sale's length; periods without their sale's hall, found by their times.
const QString kOlderSaleIndexes =
    QStringLiteral("DROP INDEX IDX_DOC_EXP_OPEN; DROP INDEX IDX_DOC_EXP_SPAN; "
                   "CREATE INDEX IDX_DOC_EXP_END_FACT ON DOC_EXP (DATETIME_END_FACT);");
// The triggers and indexes go before the column, because Firebird refuses to drop a column that
// other objects still use. The last index is on an expression, the earlier of the two times: a
// period with TIME_BEG 12:00 and TIME_END 11:00 is indexed at 11:00.
const QString kOlderPeriods =
    QStringLiteral("DROP TRIGGER DOC_EXP_AIU; DROP TRIGGER DOC_EXP_TIMES_BIU_ZAL; "
                   "DROP INDEX IDX_DOC_EXP_TIMES_ZAL_BEG; DROP INDEX IDX_DOC_EXP_TIMES_ZAL_END; "
                   "ALTER TABLE DOC_EXP_TIMES DROP ID_ZAL; "
                   "CREATE INDEX IDX_DOC_EXP_TIMES_BEG ON DOC_EXP_TIMES (TIME_BEG); "
                   "CREATE INDEX IDX_DOC_EXP_TIMES_FROM ON DOC_EXP_TIMES "
                   "COMPUTED BY (MINVALUE(TIME_BEG, TIME_END));");

// The version before the tables of keys: no foreign keys to them, no triggers keeping them, no
// step filling them, and an index of its own on the columns their foreign keys index now.
QString beforeKeys() {
    // The order follows the dependencies: first the foreign keys, since a table they refer to
    // cannot be dropped, then the triggers and the procedure that use the tables of keys, then
    // those tables, and at the end the plain indexes of the older version.
    QString sql;
    const std::pair<const char*, const char*> foreignKeys[] = {
        {"SPR_ZAL", "FK_SPR_ZAL_UPPER"},
        {"SPR_TOV", "FK_SPR_TOV_UPPER"},
        {"SPR_TOV", "FK_SPR_TOV_SHTRAF"},
        {"SPR_PRICE_CNT", "FK_SPR_PRICE_CNT_PRICE"},
        {"SPR_PRICE_CNT", "FK_SPR_PRICE_CNT_ZAL"},
        {"SPR_PRICE_CNT", "FK_SPR_PRICE_CNT_TOV"},
        {"DOC_EXP", "FK_DOC_EXP_ZAL"},
        {"DOC_EXP_TIMES", "FK_DOC_EXP_TIMES_PRICE"},
        {"DOC_EXP_CNT", "FK_DOC_EXP_CNT_TOV"},
        {"DOC_EXP_PLAT", "FK_DOC_EXP_PLAT_KASSA"},
        {"DOC_KASSA", "FK_DOC_KASSA_KASSA"},
        {"DOC_KASSA", "FK_DOC_KASSA_STAT"},
        {"DOC_KASSA", "FK_DOC_KASSA_PRED"}};
    for (const auto& [table, key] : foreignKeys)
        sql += QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2;")
                   .arg(QLatin1String(table), QLatin1String(key));
    // Both places marked %1 take the same name: SPR_ZAL gives DROP TRIGGER SPR_ZAL_KEYS and DROP
    // TRIGGER SPR_ZAL_KEYS_GONE. Books that have only the first of the two triggers are handled
    // after this loop.
    for (const char* book :
         {"SPR_ZAL", "SPR_TOV", "SPR_PRICE_ZAG", "SPR_KASSA", "SPR_STAT", "SPR_PRED"})
        sql += QStringLiteral("DROP TRIGGER %1_KEYS; DROP TRIGGER %1_KEYS_GONE;")
                   .arg(QLatin1String(book));
    sql += QStringLiteral("DROP TRIGGER SPR_PRICE_CNT_KEYS; DROP TRIGGER SPR_SOTR_KEYS;"
                          "DROP PROCEDURE SP_UPGRADE_DATA; DROP TABLE KEYS_PRICE_CNT;");
    // Possible only now that no constraint, trigger or procedure dropped above holds on to these
    // tables.
    for (const char* keys : {"ZAL", "TOV", "PRICE", "KASSA", "STAT", "PRED", "SOTR"})
        sql += QStringLiteral("DROP TABLE KEYS_%1;").arg(QLatin1String(keys));
    const std::pair<const char*, const char*> indexes[] = {
        {"IDX_SPR_ZAL_UPPER", "SPR_ZAL (ID_UPPER)"},
        {"IDX_SPR_TOV_UPPER", "SPR_TOV (ID_UPPER)"},
        {"IDX_DOC_EXP_ZAL", "DOC_EXP (ID_ZAL)"},
        {"IDX_DOC_EXP_CNT_TOV", "DOC_EXP_CNT (ID_TOV)"},
        {"IDX_DOC_EXP_PLAT_KASSA", "DOC_EXP_PLAT (ID_KASSA)"},
        {"IDX_DOC_KASSA_KASSA", "DOC_KASSA (ID_KASSA)"}};
    for (const auto& [name, on] : indexes)
        sql += QStringLiteral("CREATE INDEX %1 ON %2;").arg(QLatin1String(name), QLatin1String(on));
    return sql;
}

// One way for a database to be old. The replaced texts change basa.sql before the database is
// built, for differences that are easier to create than to alter later; the downgrade is SQL run
// once the rows are in. The name becomes the end of the test's name, so it must be unique and made
// of letters, digits and underscores.
struct OldBase {
    std::string name;
    std::vector<std::pair<QString, QString>> replaced;
    QString downgrade;
};

// gtest finds this by the argument's type, so it has to stay in the same namespace as OldBase.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const OldBase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the common fixture through WithParamInterface, because TestWithParam would
// bring in a second Test base class.
class FromOldBase : public Upgrade, public ::testing::WithParamInterface<OldBase> {};

TEST_P(FromOldBase, ReachesTheScriptKeepingRowsAndGenerators) {
    // beforeKeys goes in front of each downgrade, so every case also upgrades from the time before
    // the tables of keys. A downgrade therefore must not drop anything beforeKeys has already
    // dropped.
    makeOldBase(GetParam().replaced, beforeKeys() + GetParam().downgrade);
    // Taken after the downgrade, so it is the state the upgrade finds. The attachment is a
    // temporary that ends with the statement, which matters because the upgrade wants to be the
    // only one attached.
    const QString before = valueOf(*db.attachAgain(), QString::fromUtf8(kFingerprint));
    const QString identityBefore = identityOf(*db.attachAgain());
    // OpenDataBase answers 3 for a database older than the program, and 0 once the upgrade has
    // stamped it, as the end of this test checks.
    ASSERT_EQ(data->OpenDataBase(), 3);

    ASSERT_TRUE(data->TryUpdBDVerToProgVer()) << prompts.errors.join('\n').toStdString();
    // Nothing was asked: with no other workstation attached the upgrade goes ahead without a
    // question.
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(' ').toStdString();
    const SchemaDifference left = remaining();
    EXPECT_TRUE(left.empty()) << statements(left).toStdString();
    EXPECT_EQ(valueOf(*db.attachAgain(), QString::fromUtf8(kFingerprint)), before);
    EXPECT_EQ(genVer(), data->exe_ver);
    // The database has its own identity: the one it had, or one made by the upgrade.
    const QString identity = identityOf(*db.attachAgain());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(identity).hasMatch())
        << identity.toStdString();
    // Skipped when there was no identity to keep, as in the cases that drop SYS_BASA; there the
    // upgrade has to make one, and the pattern above checks it.
    if (!identityBefore.isEmpty()) {
        EXPECT_EQ(identity, identityBefore);
    }
    EXPECT_EQ(data->OpenDataBase(), 0);
}

// One old database per kind of difference, and one with all of them at once.
std::vector<OldBase> oldBases() {
    // Within a downgrade the objects that use something are dropped before it, as the trigger and
    // the procedure go before SPR_PRED. Bodies with semicolons inside need SET TERM around them,
    // or the script would be cut in the middle of the body. Each text must end its last statement,
    // because AllAtOnce joins them with nothing in between.
    std::vector<OldBase> cases{
        OldBase{"MissingTable",
                {},
                "DROP TRIGGER DOC_KASSA_REF; DROP PROCEDURE SP_REF_PRED; DROP TABLE SPR_PRED;"},
        OldBase{"MissingColumn", {}, "ALTER TABLE SPR_TOV DROP KOMMENT;"},
        OldBase{"MissingIndex", {}, "DROP INDEX IDX_SPR_TOV_NAME;"},
        OldBase{"MissingForeignKey",
                {},
                "ALTER TABLE DOC_EXP_TIMES DROP CONSTRAINT FK_DOC_EXP_TIMES_DOC;"},
        OldBase{"MissingGeneratorAndTheTriggersUsingIt",
                {},
                "DROP TRIGGER SPR_SMENA_BI; DROP TRIGGER DOC_EXP_PLAT_AI; "
                "DROP TRIGGER DOC_EXP_PLAT_AU; DROP TRIGGER DOC_KASSA_AI; "
                "DROP TRIGGER DOC_KASSA_AU; DROP GENERATOR GEN_ID_SMENA;"},
        OldBase{"ChangedTriggerBody",
                {},
                "SET TERM ^ ; CREATE OR ALTER TRIGGER SPR_SMENA_BU FOR SPR_SMENA "
                "ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN NEW.ID_SOTR = OLD.ID_SOTR; END^ "
                "SET TERM ; ^"},
        OldBase{"ChangedProcedureUsedByTriggers",
                {},
                "SET TERM ^ ; ALTER PROCEDURE SP_ROUND_KOP (KOP NUMERIC(18,7)) "
                "RETURNS (SYMA NUMERIC(18,2)) AS BEGIN SYMA = KOP / 100; END^ SET TERM ; ^"},
        OldBase{"ChangedExceptionText", {}, "ALTER EXCEPTION EX_BAD_VID 'Неверный вид';"},
        OldBase{"ChangedDefault", {}, "ALTER TABLE SPR_ZAL ALTER IS_ACT SET DEFAULT 0;"},
        OldBase{"ChangedComputedExpression",
                {},
                "ALTER TABLE DOC_EXP ALTER SYMA_DOLG COMPUTED BY (SYMA);"},
        OldBase{"ChangedDescriptions",
                {},
                "COMMENT ON TABLE SPR_ZAL IS 'Залы'; COMMENT ON COLUMN SPR_ZAL.TIME_SERVICE IS "
                "NULL; COMMENT ON COLUMN SPR_ZAL.IDX IS 'Порядок';"},
        OldBase{"NarrowerTextUsedByTriggers",
                {{QStringLiteral("USER_CREATE        VARCHAR(100)"),
                  QStringLiteral("USER_CREATE        VARCHAR(40)")},
                 {QStringLiteral("UNIT_EXP                        VARCHAR(100)"),
                  QStringLiteral("UNIT_EXP                        VARCHAR(20)")}},
                ""},
        OldBase{"MissingNotNull", {}, "ALTER TABLE DOC_EXP_PLAT ALTER VID DROP NOT NULL;"},
        OldBase{"OpenVisitsAndLongSalesWithoutTheirIndexes", {}, kOlderSaleIndexes},
        OldBase{"PeriodsWithoutTheirHall", {}, kOlderPeriods},
        // Made before databases held their own identity.
        OldBase{"WithoutItsIdentity", {}, "DROP TABLE SYS_BASA;"},
        // Before the start of a visit recorded what it switched on.
        OldBase{"VisitsWithoutWhatTheirStartSwitchedOn", {}, "DROP TABLE DOC_EXP_POWER;"},
        // Written before rows had to name existing reference rows: a sale of a deleted hall and
        // a goods line of a deleted item stay as they are. Last, so that in AllAtOnce no index
        // on an expression is dropped after it: the engine, collecting the sale's old version
        // while such an index of its table goes, now and then stops the database ("invalid SEND
        // request", then I/O errors on every write).
        OldBase{"MissingLinkGuardsOverRowsNamingDeletedOnes",
                {},
                "DROP TRIGGER DOC_EXP_REF; DROP TRIGGER DOC_EXP_CNT_REF; "
                "UPDATE DOC_EXP SET ID_ZAL = 77 WHERE ID_DOC = 1; "
                "INSERT INTO DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV) VALUES (1, 1, 99); COMMIT;"}};
    // Runs every downgrade one after another in list order, so a new case must still work on a
    // database that all cases before it have changed, and must leave those after it able to run.
    OldBase all{"AllAtOnce", {}, {}};
    for (const OldBase& c : cases) {
        all.replaced.insert(all.replaced.end(), c.replaced.begin(), c.replaced.end());
        all.downgrade += c.downgrade;
    }
    // Added after the loop: growing the vector while it is being walked would invalidate the
    // loop's iterators.
    cases.push_back(all);
    return cases;
}

// The last argument turns the case's name into the test's name, giving for example
// Downgrades/FromOldBase.ReachesTheScriptKeepingRowsAndGenerators/MissingTable, so that a single
// kind of difference can be run by a filter.
INSTANTIATE_TEST_SUITE_P(Downgrades, FromOldBase, ::testing::ValuesIn(oldBases()),
                         [](const auto& info) { return info.param.name; });

// A recording upgrade window, as the data module's updateBasaWindow runs it.
class RecordingView : public StructureUpgradeView {
public:
    QStringList infos;
    QStringList scripts;
    QStringList failures;
    QStringList errors;
    int progressCalls = 0;
    // Decides for each statement whether it runs. It starts as the program's own rule; tests put
    // in another to refuse a statement, or to do something at the moment the upgrade is under way.
    std::function<bool(const QString&)> filter = AcceptUpgradeStatement;

    void SetInfo(const QString& text) override { infos << text; }
    // The position may reach the maximum but not pass it. The calls are only counted, as their
    // number depends on the size of the structure.
    void ProgressUpdate(int maximum, int position) override {
        EXPECT_LE(position, maximum);
        ++progressCalls;
    }
    bool StatementAdd(const QString& sql) override { return filter(sql); }
    // Receives the error of a single statement, while ShowFailure receives the failure of the
    // upgrade as a whole; a statement that fails leads to one of each.
    void ErrorMessage(const QString& text) override { errors << text; }
    // Gets the whole script before it runs. With equal structures there is nothing to show and
    // this is not called.
    void LoadScript(const QString& script) override { scripts << script; }
    void ShowFailure(const QString& text) override { failures << text; }
};

TEST_F(Upgrade, EqualStructuresGiveAnEmptyDifferenceAndAreStamped) {
    makeOldBase({}, QString());
    // Still 3 although the structure is equal: the answer comes from the version in GEN_VER, which
    // the test rows set to 1000000. So the upgrade has to run and stamp the database even when it
    // has no statement to execute.
    ASSERT_EQ(data->OpenDataBase(), 3);
    RecordingView view;
    // Puts the recording view in the place of the upgrade window. The view is held by reference,
    // so it has to outlive the calls of the data module below.
    data->updateBasaWindow = [&](TFrmData& d) {
        return RunStructureUpgrade(d.Basa, d.Trans(), d.BasaScriptPath(), view);
    };
    ASSERT_TRUE(data->TryUpdBDVerToProgVer());
    // All five stages are announced in this order, the executing one too, even though there is
    // nothing to execute.
    EXPECT_EQ(view.infos,
              QStringList({T::LoadingScript, T::LoadingBase, T::Comparing, T::Executing, T::Done}));
    EXPECT_TRUE(view.scripts.isEmpty());
    EXPECT_GT(view.progressCalls, 0);
    EXPECT_EQ(genVer(), data->exe_ver);
    EXPECT_TRUE(logText().contains(T::LogUpgradeTo.arg(ProgramVersionText())));
}

// An older database whose rows name reference rows deleted long ago: a running visit of a deleted
// hall with periods under a deleted price list and tariff line, its goods line of a deleted item
// and payment at a deleted desk, and a cash document of a deleted desk, item, counterparty and
// user. The upgrade keeps every row as it was and keeps those keys taken: the next new hall,
// price list, tariff line, item, desk, counterparty or user is numbered after them, and takes
// over nothing. A reference row that rows name can no longer be deleted.
TEST_F(Upgrade, AnOlderDatabasesRowsNamingDeletedRowsKeepThoseKeysTaken) {
    // The reference rows are stored first and committed together with the documents that name
    // them, because the triggers guarding such links are still in place. They can be deleted
    // afterwards only because beforeKeys has removed the foreign keys that would refuse it.
    makeOldBase({}, beforeKeys() + QStringLiteral(R"SQL(
INSERT INTO SPR_ZAL (ID_ZAL, NAME) VALUES (5, 'Кабинет 5');
INSERT INTO SPR_PRICE_ZAG (ID_PRICE, KOMMENT) VALUES (3, 'Старый прайс');
INSERT INTO SPR_PRICE_CNT (ID_PRICE, ID_STR, ZENA) VALUES (3, 4, 700);
INSERT INTO SPR_TOV (ID_TOV, NAME) VALUES (60, 'Старый товар');
INSERT INTO SPR_KASSA (ID_KASSA, NAME) VALUES (4, 'Старая касса');
INSERT INTO SPR_STAT (ID_STAT, NAME) VALUES (9, 'Старая статья');
INSERT INTO SPR_PRED (ID_PRED, NAME) VALUES (9, 'Старый контрагент');
INSERT INTO SPR_SOTR (ID_SOTR, NAME) VALUES (7, 'Уволенный');
INSERT INTO DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, DATETIME_BEG_FACT) VALUES (90, '2024-05-01', 5, '2024-05-01 10:00');
INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, ID_PRICE_ZAG, ID_PRICE_CNT, ZENA_PRICE, CNT_PRICE) VALUES (90, 1, 3, 4, 700, 1);
INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, ID_PRICE_ZAG, ID_PRICE_CNT, ZENA_PRICE, CNT_PRICE) VALUES (90, 2, 3, 4, 700, 1);
INSERT INTO DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT) VALUES (90, 1, 60, 50, 1);
INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, SYMA, ID_KASSA) VALUES (90, 1, 1, 100, 4);
INSERT INTO DOC_KASSA (ID_DOC, DOCDATE, VID, SYMA, ID_KASSA, ID_STAT, ID_PRED, ID_SOTR) VALUES (91, '2024-05-01', 1, 10, 4, 9, 9, 7);
COMMIT;
DELETE FROM SPR_ZAL WHERE ID_ZAL = 5;
DELETE FROM SPR_PRICE_ZAG WHERE ID_PRICE = 3;
DELETE FROM SPR_TOV WHERE ID_TOV = 60;
DELETE FROM SPR_KASSA WHERE ID_KASSA = 4;
DELETE FROM SPR_STAT WHERE ID_STAT = 9;
DELETE FROM SPR_PRED WHERE ID_PRED = 9;
DELETE FROM SPR_SOTR WHERE ID_SOTR = 7;
COMMIT;
)SQL"));
    const QString rows = QStringLiteral(
        "select (select ID_ZAL from DOC_EXP where ID_DOC = 90) || '/' || (select list(ID_PRICE_ZAG "
        "|| ':' || ID_PRICE_CNT) from DOC_EXP_TIMES where ID_DOC = 90) || '/' || (select ID_TOV "
        "from DOC_EXP_CNT where ID_DOC = 90) || '/' || (select ID_KASSA from DOC_EXP_PLAT where "
        "ID_DOC = 90) || '/' || (select ID_KASSA || ':' || ID_STAT || ':' || ID_PRED || ':' || "
        "ID_SOTR from DOC_KASSA where ID_DOC = 91) from RDB$DATABASE");
    const QString before = valueOf(*db.attachAgain(), rows);
    EXPECT_EQ(before, QStringLiteral("5/3:4,3:4/60/4/4:9:9:7"));
    ASSERT_EQ(data->OpenDataBase(), 3);
    ASSERT_TRUE(data->TryUpdBDVerToProgVer()) << prompts.errors.join('\n').toStdString();
    EXPECT_TRUE(remaining().empty()) << statements(remaining()).toStdString();
    auto c = db.attachAgain();
    EXPECT_EQ(valueOf(*c, rows), before);
    // The next keys, as the lists draw them: the maximum of the tables of keys plus one.
    const std::pair<const char*, const char*> next[] = {
        {"select max(ID_ZAL) + 1 from KEYS_ZAL", "6"},
        {"select max(ID_PRICE) + 1 from KEYS_PRICE", "4"},
        {"select max(ID_STR) + 1 from KEYS_PRICE_CNT where ID_PRICE = 3", "5"},
        {"select max(ID_TOV) + 1 from KEYS_TOV", "61"},
        {"select max(ID_KASSA) + 1 from KEYS_KASSA", "5"},
        {"select max(ID_STAT) + 1 from KEYS_STAT", "10"},
        {"select max(ID_PRED) + 1 from KEYS_PRED", "10"},
        {"select max(ID_SOTR) + 1 from KEYS_SOTR", "8"}};
    for (const auto& [sql, key] : next)
        EXPECT_EQ(valueOf(*c, QString::fromUtf8(sql)), QString::fromUtf8(key)) << sql;
    // Hall 1, which sale 1 names, stays; the new hall 6 takes no sale.
    FbTransaction tr(*c);
    EXPECT_THROW(fbExecuteImmediate(tr, QStringLiteral("DELETE FROM SPR_ZAL WHERE ID_ZAL = 1")),
                 FbError);
    // The refused delete undid only itself, so the same transaction can go on and be committed.
    fbExecuteImmediate(tr,
                       QStringLiteral("INSERT INTO SPR_ZAL (ID_ZAL, NAME) VALUES (6, 'Новый')"));
    tr.commit();
    // Sale 90 still names hall 5. Had the new hall been given that number, it would have inherited
    // the sale.
    EXPECT_EQ(valueOf(*c, QStringLiteral("select count(*) from DOC_EXP where ID_ZAL = 6")),
              QStringLiteral("0"));
    EXPECT_EQ(valueOf(*c, QStringLiteral("select count(*) from SPR_ZAL where ID_ZAL = 1")),
              QStringLiteral("1"));
}

// After the upgrade every period written carries its sale's hall, and a sale moved to another
// hall takes its periods along; a period stored before is left without one (the free-time test
// finds such periods by their times).
TEST_F(Upgrade, AnOlderDatabasesPeriodsCarryTheirHallFromTheUpgradeOn) {
    makeOldBase({}, beforeKeys() + kOlderSaleIndexes + kOlderPeriods);
    ASSERT_EQ(data->OpenDataBase(), 3);
    ASSERT_TRUE(data->TryUpdBDVerToProgVer()) << prompts.errors.join('\n').toStdString();
    EXPECT_TRUE(remaining().empty());
    auto c = db.attachAgain();
    {
        FbTransaction tr(*c);
        // The order carries the test: the halls come before the sale that names them, and sale 2
        // gets its period while still in hall 5, so that the last statement has a period to take
        // along to hall 6. No statement writes a period's ID_ZAL, so whatever is found there was
        // put in by the upgraded database itself.
        for (const char* sql : {"INSERT INTO SPR_ZAL (ID_ZAL, NAME) VALUES (5, 'Зал 5')",
                                "INSERT INTO SPR_ZAL (ID_ZAL, NAME) VALUES (6, 'Зал 6')",
                                "INSERT INTO DOC_EXP (ID_DOC, ID_ZAL) VALUES (2, 5)",
                                "INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, TIME_BEG, TIME_END) "
                                "VALUES (2, 1, '2024-03-02 10:00', '2024-03-02 11:00')",
                                "INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, TIME_BEG, TIME_END) "
                                "VALUES (1, 2, '2024-03-01 12:00', '2024-03-01 13:00')",
                                "UPDATE DOC_EXP SET ID_ZAL = 6 WHERE ID_DOC = 2"})
            fbExecuteImmediate(tr, QString::fromUtf8(sql));
        tr.commit();
    }
    // Gives -1 for a period stored without a hall, a key that no hall in this test has.
    const auto hallOf = [&](int doc, int line) {
        return valueOf(*c, QStringLiteral("select coalesce(ID_ZAL, -1) from DOC_EXP_TIMES "
                                          "where ID_DOC = %1 and ID_STR = %2")
                               .arg(doc)
                               .arg(line));
    };
    EXPECT_EQ(hallOf(1, 1), QStringLiteral("-1")); // stored before the upgrade
    // A new period of the old sale 1 gets that sale's hall, though the period beside it stays
    // without one.
    EXPECT_EQ(hallOf(1, 2), QStringLiteral("1"));
    EXPECT_EQ(hallOf(2, 1), QStringLiteral("6"));
}

TEST_F(Upgrade, ExtraTableAndColumnAreKeptAndLogged) {
    // The dropped index gives the upgrade a statement to run; the extra table and column alone are
    // only noted in the log. Both extras hold a value, so the test shows that their contents
    // survive and not just their names.
    makeOldBase({}, QStringLiteral("CREATE TABLE SITE_NOTES (ID INTEGER, NOTE VARCHAR(50));"
                                   "INSERT INTO SITE_NOTES VALUES (1, 'своё');"
                                   "ALTER TABLE SPR_ZAL ADD FLOOR_NO INTEGER;"
                                   "UPDATE SPR_ZAL SET FLOOR_NO = 3;"
                                   "DROP INDEX IDX_SPR_TOV_NAME;"));
    ASSERT_EQ(data->OpenDataBase(), 3);
    RecordingView view;
    data->updateBasaWindow = [&](TFrmData& d) {
        return RunStructureUpgrade(d.Basa, d.Trans(), d.BasaScriptPath(), view);
    };
    ASSERT_TRUE(data->TryUpdBDVerToProgVer());
    auto c = db.attachAgain();
    EXPECT_EQ(valueOf(*c, QStringLiteral("select NOTE from SITE_NOTES")), QStringLiteral("своё"));
    // countRows returns the number the query selects, here the floor stored above, not how many
    // rows there are.
    EXPECT_EQ(countRows(*c, QStringLiteral("select FLOOR_NO from SPR_ZAL")), 3);
    const QString log = logText();
    EXPECT_TRUE(log.contains(T::KeptTable.arg(QStringLiteral("SITE_NOTES"))));
    EXPECT_TRUE(
        log.contains(T::KeptColumn.arg(QStringLiteral("SPR_ZAL"), QStringLiteral("FLOOR_NO"))));
    // The script that ran is shown and logged.
    ASSERT_EQ(view.scripts.size(), 1);
    EXPECT_TRUE(view.scripts[0].contains(QStringLiteral("CREATE INDEX \"IDX_SPR_TOV_NAME\"")));
    // section counts lines from 0, so this looks in the log for the third line of the script.
    EXPECT_TRUE(log.contains(view.scripts[0].section(QLatin1Char('\n'), 2, 2)));
    EXPECT_TRUE(remaining().empty());
}

TEST(UpgradeStatements, AReconnectNeverRuns) {
    const struct {
        const char* sql;
        bool accepted;
    } cases[] = {{"RECONNECT", false},
                 {"reconnect 'other.fdb'", false},
                 {"  \n RECONNECT;", false},
                 {"CREATE TABLE RECONNECT_LOG (X INTEGER)", true},
                 {"COMMENT ON TABLE T IS 'RECONNECT'", true}};
    // Only the first word decides, in upper or lower case and after any blanks. The same word
    // inside a table's name or a quoted text does not stop a statement.
    for (const auto& c : cases)
        EXPECT_EQ(AcceptUpgradeStatement(QString::fromUtf8(c.sql)), c.accepted) << c.sql;
}

TEST_F(Upgrade, AStatementTheFilterRefusesIsNotRun) {
    makeOldBase({}, QStringLiteral("DROP INDEX IDX_SPR_TOV_NAME; DROP INDEX IDX_SPR_TOV_VID;"));
    ASSERT_EQ(data->OpenDataBase(), 3);
    RecordingView view;
    view.filter = [](const QString& sql) { return !sql.contains(QStringLiteral("VID")); };
    // A refused statement is passed over and does not count as a failure, so the result is still
    // true: one index is back and the other is still absent.
    ASSERT_TRUE(RunStructureUpgrade(data->Basa, data->Trans(), data->BasaScriptPath(), view));
    auto c = db.attachAgain();
    const QString count =
        QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = '%1'");
    EXPECT_EQ(countRows(*c, count.arg(QStringLiteral("IDX_SPR_TOV_NAME"))), 1);
    EXPECT_EQ(countRows(*c, count.arg(QStringLiteral("IDX_SPR_TOV_VID"))), 0);
}

TEST_F(Upgrade, NotNullOverNullsFailsAndASecondTryReopens) {
    // The table's two triggers are switched off so that a payment without VID can be stored at
    // all. That row (1, 2) is what later makes NOT NULL impossible to set.
    makeOldBase({}, QStringLiteral("ALTER TABLE DOC_EXP_PLAT ALTER VID DROP NOT NULL;"
                                   "ALTER TRIGGER DOC_EXP_PLAT_BI INACTIVE;"
                                   "ALTER TRIGGER DOC_EXP_PLAT_BU INACTIVE;"
                                   "INSERT INTO DOC_EXP_PLAT (ID_DOC, ID_PLAT) VALUES (1, 2);"));
    ASSERT_EQ(data->OpenDataBase(), 3);
    EXPECT_FALSE(data->TryUpdBDVerToProgVer());
    // A failed upgrade closes the connection and leaves the old version number, so the database is
    // still recognised as old at the next try.
    EXPECT_FALSE(data->Basa.isOpen());
    EXPECT_EQ(genVer(), 1000000);
    // First the error of the statement, then the one for the upgrade as a whole.
    ASSERT_EQ(prompts.errors.size(), 2) << prompts.errors.join('\n').toStdString();
    EXPECT_TRUE(prompts.errors[0].startsWith(T::StatementError + QStringLiteral("\n\r")));
    EXPECT_TRUE(prompts.errors[1].startsWith(T::Failed + QStringLiteral("\n\rFbError ") +
                                             T::WithMessage + QLatin1Char(' ')))
        << prompts.errors[1].toStdString();

    // The site mends its rows; choosing the upgrade again opens the connection again.
    auto c = db.attachAgain();
    FbScript(*c, c->defaultTransaction())
        .execute(QStringLiteral("UPDATE DOC_EXP_PLAT SET VID = 1 WHERE VID IS NULL;"));
    // Has to be closed before the second try, which would otherwise find another workstation
    // attached and ask about it.
    c->close();
    prompts.errors.clear();
    EXPECT_TRUE(data->TryUpdBDVerToProgVer()) << prompts.errors.join('\n').toStdString();
    EXPECT_TRUE(data->Basa.isOpen());
    EXPECT_EQ(genVer(), data->exe_ver);
}

TEST_F(Upgrade, TextToNumberIsRefusedBeforeAnyStatement) {
    // The dropped index is a probe: putting it back would be possible, so its absence at the end
    // shows that the upgrade stopped before running even the harmless statements.
    makeOldBase({{QStringLiteral("TIME_SERVICE INTEGER DEFAULT 0"),
                  QStringLiteral("TIME_SERVICE VARCHAR(10) DEFAULT '0'")}},
                QStringLiteral("DROP INDEX IDX_SPR_TOV_NAME;"));
    ASSERT_EQ(data->OpenDataBase(), 3);
    EXPECT_FALSE(data->TryUpdBDVerToProgVer());
    // One error and not two, since no statement was reached that could fail by itself.
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].contains(T::ColumnLosesData.arg(
        QStringLiteral("SPR_ZAL"), QStringLiteral("TIME_SERVICE"),
        QStringLiteral("VARCHAR(10) CHARACTER SET UTF8"), QStringLiteral("INTEGER"))))
        << prompts.errors[0].toStdString();
    auto c = db.attachAgain();
    EXPECT_EQ(countRows(*c, QStringLiteral("select count(*) from RDB$INDICES "
                                           "where RDB$INDEX_NAME = 'IDX_SPR_TOV_NAME'")),
              0);
    EXPECT_EQ(genVer(), 1000000);
}

struct BadScript {
    const char* name;
    const char* text; // nullptr: no basa.sql at all
    // A part of the message expected after the general failure text.
    const char* says;
};

void PrintTo(const BadScript& c, std::ostream* os) {
    *os << c.name;
}

class WithBadScript : public Upgrade, public ::testing::WithParamInterface<BadScript> {};

TEST_P(WithBadScript, FailsWithTheRunnersLineAndRunsNothing) {
    makeOldBase({}, QStringLiteral("DROP INDEX IDX_SPR_TOV_NAME;"));
    const QString script = QDir(m_program.path()).filePath(QStringLiteral("basa.sql"));
    // SetUp has put a good basa.sql there, so it is removed for every case; the case without a
    // text leaves the folder with none.
    QFile::remove(script);
    if (GetParam().text) {
        ASSERT_TRUE(writeFile(script, GetParam().text));
    }
    ASSERT_EQ(data->OpenDataBase(), 3);
    EXPECT_FALSE(data->TryUpdBDVerToProgVer());
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].startsWith(T::Failed));
    EXPECT_TRUE(prompts.errors[0].contains(QString::fromUtf8(GetParam().says)))
        << prompts.errors[0].toStdString();
    auto c = db.attachAgain();
    EXPECT_EQ(countRows(*c, QStringLiteral("select count(*) from RDB$INDICES "
                                           "where RDB$INDEX_NAME = 'IDX_SPR_TOV_NAME'")),
              0);
    EXPECT_EQ(genVer(), 1000000);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, WithBadScript,
    ::testing::Values(BadScript{"Missing", nullptr, "Не удалось открыть файл"},
                      BadScript{"Broken", "CREATE TABLE A (X INTEGER);\n\nCREATE TABLE;\n",
                                "Строка 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Upgrade, AWorkstationAttachingMeanwhileFailsTheUpgrade) {
    makeOldBase({}, QStringLiteral("COMMENT ON TABLE SPR_ZAL IS 'Залы';"));
    ASSERT_EQ(data->OpenDataBase(), 3);
    // It changes the same table in a transaction it holds open while the upgrade runs.
    std::unique_ptr<FbConnection> other;
    // Declared after the connection, so it is destroyed before the connection it belongs to,
    // should the test end early.
    std::unique_ptr<FbTransaction> held;
    RecordingView view;
    // The filter is called while statements are being executed, after the check for other
    // workstations has passed, so this attachment is one the check could not see. The change to
    // SPR_ZAL is left uncommitted, and the upgrade's own COMMENT ON the same table runs into it.
    // The statement itself is then accepted as usual.
    view.filter = [&](const QString& sql) {
        if (!other) {
            other = db.attachAgain();
            held = std::make_unique<FbTransaction>(*other);
            held->start();
            fbExecuteImmediate(*held, QStringLiteral("COMMENT ON TABLE SPR_ZAL IS 'Моё'"));
        }
        return AcceptUpgradeStatement(sql);
    };
    data->updateBasaWindow = [&](TFrmData& d) {
        return RunStructureUpgrade(d.Basa, d.Trans(), d.BasaScriptPath(), view);
    };
    EXPECT_FALSE(data->TryUpdBDVerToProgVer());
    EXPECT_EQ(view.errors.size(), 1);
    EXPECT_EQ(view.failures.size(), 1);
    EXPECT_EQ(view.infos.last(), T::Failed);
    EXPECT_FALSE(data->Basa.isOpen());
    held->rollback();
    other->close();
    EXPECT_EQ(genVer(), 1000000);
}

TEST_F(Upgrade, ASecondAttachmentAsksAndRetryAfterItLeftUpgrades) {
    makeOldBase({}, QStringLiteral("DROP INDEX IDX_SPR_TOV_NAME;"));
    ASSERT_EQ(data->OpenDataBase(), 3);
    auto other = db.attachAgain();
    // The other workstation leaves while the question is open, so the check made after Retry finds
    // the program alone.
    prompts.retry = [&] {
        other->close();
        return true;
    };
    EXPECT_TRUE(data->TryUpdBDVerToProgVer());
    EXPECT_EQ(prompts.shown, QStringList({QStringLiteral("retry?:") + T::ConfirmCaption}));
    EXPECT_EQ(prompts.lastQuestion, T::ExclusiveAccess);
    EXPECT_EQ(genVer(), data->exe_ver);
}

TEST_F(Upgrade, CancelKeepsTheConnectionAndChangesNothing) {
    makeOldBase({}, QStringLiteral("DROP INDEX IDX_SPR_TOV_NAME;"));
    ASSERT_EQ(data->OpenDataBase(), 3);
    auto other = db.attachAgain();
    int asked = 0;
    // The first answer is Retry, as 1 < 2; the workstation is still there, so the question comes
    // again, and 2 < 2 is false, which is Cancel.
    prompts.retry = [&] { return ++asked < 2; }; // Retry once while it stays, then Cancel
    EXPECT_FALSE(data->TryUpdBDVerToProgVer());
    EXPECT_EQ(asked, 2);
    // Unlike a failed upgrade, a cancelled one leaves the connection open and its transaction
    // active, as nothing had been started.
    EXPECT_TRUE(data->Basa.isOpen());
    EXPECT_TRUE(data->Trans().isActive());
    EXPECT_EQ(genVer(), 1000000);
    EXPECT_EQ(countRows(*other, QStringLiteral("select count(*) from RDB$INDICES "
                                               "where RDB$INDEX_NAME = 'IDX_SPR_TOV_NAME'")),
              0);
}

struct Desks {
    const char* name;
    const char* program; // the program's server account
    const char* role;
    std::vector<const char*> others; // accounts of the other desks
    // The expected verdict, and the number of attachments the program's account can see, its own
    // included.
    SoleAttachmentCheck::Result result;
    int attachments;
};

void PrintTo(const Desks& c, std::ostream* os) {
    *os << c.name;
}

class AttachmentCount : public ::testing::TestWithParam<Desks> {};

// The engine shows an ordinary account only its own attachments; the check counts with what
// the account can see, and refuses to count for an account that cannot see the others.
TEST_P(AttachmentCount, CountsWhatTheAccountSees) {
    // The role can be used only by an account it was granted to, hence the grant to ADM for the
    // case with the administrator's role. The connection that made the database is closed so that
    // only the listed desks and the program are counted; the desks stay open until the test ends.
    const Desks& c = GetParam();
    FbTestDb db;
    db.runScript(QStringLiteral("GRANT RDB$ADMIN TO ADM;"));
    db.conn().close();
    std::vector<std::unique_ptr<FbConnection>> desks;
    for (const char* user : c.others) {
        FbConnectParams p = db.params();
        p.user = QString::fromUtf8(user);
        desks.push_back(std::make_unique<FbConnection>());
        desks.back()->open(p);
    }
    FbConnectParams p = db.params();
    p.user = QString::fromUtf8(c.program);
    p.role = QString::fromUtf8(c.role);
    FbConnection program;
    program.open(p);
    const SoleAttachmentCheck check = CheckSoleAttachment(program);
    EXPECT_EQ(check.result, c.result);
    EXPECT_EQ(check.attachments, c.attachments);
    EXPECT_EQ(check.user, QString::fromUtf8(c.program));
}

using Result = SoleAttachmentCheck::Result;
// With one desk and the program the count is 2 wherever the account can see both, even for an
// ordinary account when the desk shares it. In the last case a desk is attached too, but KASSIR
// sees only itself: the count of 1 must give OthersUnseen and not Sole.
INSTANTIATE_TEST_SUITE_P(
    Accounts, AttachmentCount,
    ::testing::Values(
        Desks{"SysdbaAlone", "SYSDBA", "", {}, Result::Sole, 1},
        Desks{"SysdbaCountsADeskUnderAnotherAccount",
              "SYSDBA",
              "",
              {"KASSIR"},
              Result::OthersAttached,
              2},
        Desks{"AdminRoleCountsThemToo", "ADM", "RDB$ADMIN", {"KASSIR"}, Result::OthersAttached, 2},
        Desks{
            "DesksSharingAnAccountAreCounted", "KASSIR", "", {"KASSIR"}, Result::OthersAttached, 2},
        Desks{"AnOrdinaryAccountCannotCountOthers",
              "KASSIR",
              "",
              {"SYSDBA"},
              Result::OthersUnseen,
              1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttachmentCountOwner, TheOwnerSeesEveryDesk) {
    QTemporaryDir dir;
    const FbConnectParams owner{
        dir.filePath(QStringLiteral("own.fdb")), QStringLiteral("OWNERX"), {}, {}};
    // The account that creates a database owns it, and the owner is shown all attachments without
    // being an administrator.
    FbConnection::createDatabase(owner);
    FbConnection program, desk;
    program.open(owner);
    EXPECT_EQ(CheckSoleAttachment(program).result, Result::Sole);
    desk.open({owner.path, QStringLiteral("KASSIR"), {}, {}});
    EXPECT_EQ(CheckSoleAttachment(program).result, Result::OthersAttached);
    // A database cannot be dropped while someone else is attached.
    desk.close();
    program.dropDatabase();
}

TEST_F(Upgrade, AnAccountThatCannotCountOthersIsRefused) {
    makeOldBase({}, QStringLiteral("DROP INDEX IDX_SPR_TOV_NAME;"));
    FbConnectParams p = db.params();
    p.user = QStringLiteral("KASSIR");
    // Replaces the settings made by makeOldBase, and must come before the database is opened.
    // Nobody else is attached here: the upgrade is refused because this account could not tell.
    useSettings(p);
    ASSERT_EQ(data->OpenDataBase(), 3);
    EXPECT_FALSE(data->TryUpdBDVerToProgVer());
    EXPECT_EQ(prompts.errors, QStringList({T::OthersUnseen.arg(QStringLiteral("KASSIR"))}));
    EXPECT_TRUE(data->Basa.isOpen());
    EXPECT_EQ(genVer(), 1000000);
}

// The connection loop answered by the real data module; the dialogs must not be needed.
class DataModuleSteps : public ConnectionLoopSteps {
public:
    explicit DataModuleSteps(TFrmData& data) : m_data(data) {}
    QStringList trace;
    int OpenDataBase() override { return log("open", m_data.OpenDataBase()); }
    qint64 BaseVersion() const override { return m_data.base_ver; }
    bool TryUpdBDVerToProgVer() override { return log("upd", m_data.TryUpdBDVerToProgVer()); }
    // Answers without a dialog, but leaves its mark in the trace, so a loop that asks when it
    // should not is caught by the comparison of traces.
    int AskOldVersionAction(bool) override { return log("ask", 0); }
    void RollbackAndClose() override {
        trace << QStringLiteral("close");
        m_data.CloseDataBase(false);
    }
    int ConnectUser(bool allowChangeBase) override {
        return log("login", m_data.ConnectUser(allowChangeBase));
    }
    bool ShowSetupUser() override { return log("setup", false); }

private:
    // The step itself has already run when this is entered, since its result is the argument; the
    // trace thus shows completed steps in order, each with its answer as a number, true as 1. The
    // answer goes back to the loop unchanged.
    template <class V> V log(const char* what, V v) {
        trace << QStringLiteral("%1=%2").arg(QLatin1String(what)).arg(int(v));
        return v;
    }
    TFrmData& m_data;
};

TEST_F(Upgrade, AVersionZeroDatabaseIsUpgradedByTheConnectionLoop) {
    makeOldBase({}, beforeKeys() +
                        QStringLiteral("SET GENERATOR GEN_VER TO 0; DROP TRIGGER DOC_KASSA_REF;"
                                       "DROP PROCEDURE SP_REF_PRED; DROP TABLE SPR_PRED;"
                                       "ALTER TABLE SPR_TOV DROP KOMMENT;"));
    // Stands for a user who confirms the login at once, so the loop can run to its end without a
    // window.
    data->loginDialog = [](TEnterPassModel&, bool) {
        return std::pair{TLoginEnvironment::DialogResult::Ok, 1};
    };
    DataModuleSteps steps(*data);
    const ConnectionLoopResult r = RunConnectionLoop(steps);
    // The loop finds an old database, upgrades it without asking what to do, opens it again, now
    // at the program's version, and logs in. A question, a set-up or a close in between would
    // appear as an extra word.
    EXPECT_EQ(steps.trace.join(' '), QStringLiteral("open=3 upd=1 open=0 login=0"));
    EXPECT_TRUE(r.loggedIn);
    EXPECT_FALSE(r.quit);
    EXPECT_EQ(genVer(), data->exe_ver);
    EXPECT_TRUE(remaining().empty());
}

} // namespace
