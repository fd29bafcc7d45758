/*
 * Checks that a live database can be brought to the structure a script describes without losing
 * the site's data. The tests share one path: build a live database, read it and a reference built
 * from a script, compare the two, apply the resulting statements in order, then read and compare
 * again. An empty second difference is the proof that the statements did their work. What cannot
 * be changed without loss comes back as refused, and what the reference lacks but holds data comes
 * back as kept, so both lists are checked beside the statements.
 */
#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"
#include "fb/SchemaDiff.h"
#include "fb/SchemaReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>

namespace {

// One of every kind the reader knows, with the dependencies between them.
const char* const kRichStructure = R"SQL(
CREATE DOMAIN D_MONEY AS NUMERIC(18,2) DEFAULT 0 NOT NULL CHECK (VALUE >= -1000000);
CREATE DOMAIN D_NAME AS VARCHAR(100) CHARACTER SET UTF8 COLLATE UNICODE_CI;
CREATE GENERATOR G_DOC;
CREATE SEQUENCE G_STEP START WITH 10 INCREMENT BY 5;
CREATE EXCEPTION E_BAD 'Плохое значение';
CREATE ROLE R_CASHIER;
DECLARE EXTERNAL FUNCTION UDF_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE
    ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf';
DECLARE EXTERNAL FUNCTION UDF_LOWER CSTRING(255) NULL RETURNS CSTRING(255) FREE_IT
    ENTRY_POINT 'IB_UDF_lower' MODULE_NAME 'ib_udf';
CREATE TABLE CLIENT (
    ID INTEGER NOT NULL,
    NAME D_NAME,
    PHONE VARCHAR(20) DEFAULT '-' NOT NULL,
    CODE CHAR(4) CHARACTER SET OCTETS,
    NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8,
    CONSTRAINT PK_CLIENT PRIMARY KEY (ID),
    CONSTRAINT UQ_CLIENT_PHONE UNIQUE (PHONE)
);
CREATE TABLE SALE (
    ID BIGINT NOT NULL PRIMARY KEY,
    ID_CLIENT INTEGER,
    SUMMA D_MONEY,
    PAID NUMERIC(18,2) DEFAULT 0,
    DEBT COMPUTED BY (SUMMA - COALESCE(PAID, 0)),
    WHEN_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    DONE BOOLEAN DEFAULT FALSE,
    RATE DOUBLE PRECISION,
    CONSTRAINT FK_SALE_CLIENT FOREIGN KEY (ID_CLIENT) REFERENCES CLIENT (ID) ON DELETE SET NULL,
    CHECK (PAID >= 0)
);
CREATE DESCENDING INDEX IX_SALE_WHEN ON SALE (WHEN_AT);
CREATE INDEX IX_SALE_DEBT ON SALE COMPUTED BY (SUMMA - PAID);
CREATE UNIQUE INDEX IX_CLIENT_CODE ON CLIENT (CODE);
CREATE INDEX IX_CLIENT_LOWER ON CLIENT (NAME);
ALTER INDEX IX_CLIENT_LOWER INACTIVE;
CREATE VIEW V_DEBT (ID, DEBT) AS SELECT ID, DEBT FROM SALE WHERE DEBT <> 0;
CREATE VIEW V_BIG_DEBT AS SELECT ID FROM V_DEBT WHERE DEBT > 1000;
SET TERM ^ ;
CREATE FUNCTION F_TWICE (X NUMERIC(18,2)) RETURNS NUMERIC(18,2) DETERMINISTIC
AS
BEGIN
    RETURN X * 2;
END^
CREATE PROCEDURE P_DEBTS (MIN_DEBT NUMERIC(18,2) = 0, WHO TYPE OF COLUMN CLIENT.NAME = NULL)
RETURNS (ID BIGINT, DEBT TYPE OF D_MONEY)
AS
BEGIN
    FOR SELECT ID, DEBT FROM V_DEBT WHERE DEBT >= :MIN_DEBT INTO :ID, :DEBT DO
        SUSPEND;
END^
CREATE PROCEDURE P_TOTAL RETURNS (TOTAL NUMERIC(18,2))
AS
BEGIN
    SELECT SUM(DEBT) FROM P_DEBTS(0) INTO :TOTAL;
    TOTAL = F_TWICE(COALESCE(TOTAL, 0));
END^
CREATE PACKAGE PK_MONEY
AS
BEGIN
    FUNCTION HALF(X NUMERIC(18,2)) RETURNS NUMERIC(18,2);
END^
CREATE PACKAGE BODY PK_MONEY
AS
BEGIN
    FUNCTION HALF(X NUMERIC(18,2)) RETURNS NUMERIC(18,2)
    AS
    BEGIN
        RETURN X / 2;
    END
END^
CREATE TRIGGER SALE_BIU FOR SALE ACTIVE BEFORE INSERT OR UPDATE POSITION 5
AS
BEGIN
    IF (NEW.SUMMA < 0) THEN
        EXCEPTION E_BAD;
    IF (NEW.ID IS NULL) THEN
        NEW.ID = GEN_ID(G_DOC, 1);
END^
CREATE TRIGGER SALE_AD FOR SALE INACTIVE AFTER DELETE POSITION 0
AS
BEGIN
    POST_EVENT 'SALE_GONE';
END^
CREATE TRIGGER ON_CONNECT_LOG ACTIVE ON CONNECT POSITION 0
AS
BEGIN
    RDB$SET_CONTEXT('USER_SESSION', 'STARTED', 1);
END^
SET TERM ; ^
GRANT SELECT ON V_DEBT TO ROLE R_CASHIER;
GRANT UPDATE (PAID) ON SALE TO USER KASSIR;
GRANT EXECUTE ON PROCEDURE P_DEBTS TO PROCEDURE P_TOTAL;
GRANT USAGE ON SEQUENCE G_DOC TO TRIGGER SALE_BIU;
GRANT R_CASHIER TO USER KASSIR;
COMMENT ON DATABASE IS 'Тестовая база';
COMMENT ON TABLE SALE IS 'Продажи';
COMMENT ON COLUMN SALE.DEBT IS 'Долг';
COMMENT ON DOMAIN D_MONEY IS 'Деньги';
COMMENT ON PROCEDURE P_DEBTS IS 'Долги';
COMMENT ON PARAMETER P_DEBTS.MIN_DEBT IS 'Наименьший долг';
COMMENT ON TRIGGER SALE_BIU IS 'Ключ и проверка';
COMMENT ON INDEX IX_SALE_WHEN IS 'По времени';
COMMENT ON GENERATOR G_DOC IS 'Документы';
COMMENT ON VIEW V_DEBT IS 'Должники';
COMMIT;
)SQL";

// Runs the statements in the order the difference gives them, which matters because later ones
// rely on earlier drops and creations. Each is committed on its own, so the next one meets
// finished metadata. A failure therefore undoes only the failing statement: those before it stay
// in the database.
void apply(FbConnection& conn, const SchemaDifference& diff) {
    FbTransaction& tr = conn.defaultTransaction();
    for (const QString& s : diff.statements) {
        try {
            fbExecuteImmediate(tr, s);
            tr.commitRetaining();
        } catch (const FbError& e) {
            // Clears the failed statement's work before the error goes on. The new error carries
            // the statement's text, as the engine's message alone may not tell which of many
            // statements it was.
            tr.rollback();
            throw FbError(e.text() + QStringLiteral("\n") + s);
        }
    }
}

// One text of all statements, used in failure messages, for substring searches, and for comparing
// a whole expected sequence at once.
QString joined(const SchemaDifference& d) {
    return QStringList(d.statements.begin(), d.statements.end()).join(QStringLiteral(";\n"));
}

// Holds the two sides of a comparison: db is the live database a test prepares and alters, and
// reference() gives the structure wanted. Each test gets its own instance, so changes applied in
// one are not seen by another.
class Schema : public ::testing::Test {
protected:
    // The reference: what a script builds, read from a scratch database of its own.
    DbSchema reference(const QString& script) {
        // The same file name serves each call, so Truncate is needed: a shorter script would
        // otherwise keep the tail of a longer one. The file is closed before it is read so that
        // the buffered text has reached the disk.
        const QString path = m_dir.filePath(QStringLiteral("reference.sql"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script.toUtf8());
        f.close();
        return SchemaReader::readScript(path);
    }
    // Reads the structure anew on each call, so a call after apply() sees the altered database and
    // not the earlier state.
    DbSchema live() { return SchemaReader(db.conn()).read(); }

    // Holds reference.sql and is removed with its contents when the fixture goes.
    QTemporaryDir m_dir;
    FbTestDb db;
};

TEST_F(Schema, AnEmptyDatabaseIsBroughtToEveryKindOfObject) {
    const DbSchema ref = reference(QString::fromUtf8(kRichStructure));
    // These counts guard the reader itself: an object kind it missed would be absent from the
    // reference and the comparison could not notice. Only declared objects count. The 5
    // constraints are two primary keys, one unique, one foreign key and one check, without the NOT
    // NULL columns; the 4 indexes leave out those the engine makes for keys; the 2 domains leave
    // out the ones it makes for plain columns.
    EXPECT_EQ(ref.domains.size(), 2u);
    EXPECT_EQ(ref.views.size(), 2u);
    EXPECT_EQ(ref.procedures.size(), 2u);
    EXPECT_EQ(ref.packages.size(), 1u);
    EXPECT_EQ(ref.triggers.size(), 3u);
    EXPECT_EQ(ref.indexes.size(), 4u);
    EXPECT_EQ(ref.constraints.size(), 5u);
    EXPECT_EQ(ref.grants.size(), 5u);
    EXPECT_EQ(ref.descriptions.size(), 10u);

    // The live structure comes first and the wanted one second; the statements lead from the first
    // to the second. The live database is still empty here, so every object has to be created, in
    // an order that respects the dependencies.
    const SchemaDifference diff = SchemaDiff(live(), ref);
    ASSERT_TRUE(diff.refused.empty());
    ASSERT_NO_THROW(apply(db.conn(), diff)) << joined(diff).toStdString();
    const SchemaDifference after = SchemaDiff(live(), ref);
    EXPECT_TRUE(after.empty()) << joined(after).toStdString();
}

// Two databases built separately from one script must compare equal, so names and numbers the
// engine gives by itself, such as that of SALE's unnamed key, may not show up as differences. The
// kept list must be empty too, as neither side has anything extra.
TEST_F(Schema, TheSameScriptGivesNoDifference) {
    db.runScript(QString::fromUtf8(kRichStructure));
    const SchemaDifference diff = SchemaDiff(live(), reference(QString::fromUtf8(kRichStructure)));
    EXPECT_TRUE(diff.empty()) << joined(diff).toStdString();
    EXPECT_TRUE(diff.kept.empty());
}

// One change of a column's type, with the expected outcome: refused is empty where the change is
// made in place, and otherwise holds the reason for the refusal.
struct TypeCase {
    const char* from;
    const char* to;
    const char* value; // a value the column holds before; none for a computed column
    std::optional<SchemaRefusal::Reason> refused;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of TypeCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.from << " -> " << c.to;
}

class ColumnTypes : public Schema, public ::testing::WithParamInterface<TypeCase> {};

// A column changes in place where no value can be lost; anything else is refused while
// comparing, naming the table and the column.
TEST_P(ColumnTypes, ChangeInPlaceOrRefuse) {
    const TypeCase& c = GetParam();
    const QString table = QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, C %1);");
    // A computed column takes no value, so its row names ID alone. For the others the value is
    // pasted as SQL text: 'abc' gives INSERT INTO T VALUES (1, 'abc').
    const QString row = c.value ? QStringLiteral("INSERT INTO T VALUES (1, %1);").arg(c.value)
                                : QStringLiteral("INSERT INTO T (ID) VALUES (1);");
    db.runScript(table.arg(QLatin1String(c.from)) + row);
    const DbSchema ref = reference(table.arg(QLatin1String(c.to)));
    const SchemaDifference diff = SchemaDiff(live(), ref);
    if (c.refused) {
        // The size is asserted before the first element is used. A refused case ends here: there
        // is nothing to apply, and the column keeps its old type.
        ASSERT_EQ(diff.refused.size(), 1u) << joined(diff).toStdString();
        EXPECT_EQ(diff.refused[0].reason, *c.refused);
        EXPECT_EQ(diff.refused[0].table, QStringLiteral("T"));
        EXPECT_EQ(diff.refused[0].column, QStringLiteral("C"));
        return;
    }
    ASSERT_TRUE(diff.refused.empty());
    // Widening one column takes a single ALTER. More statements would mean that the table or
    // something beside the column was touched as well.
    ASSERT_EQ(diff.statements.size(), 1u) << joined(diff).toStdString();
    EXPECT_TRUE(
        diff.statements[0].startsWith(QStringLiteral("ALTER TABLE \"T\" ALTER \"C\" TYPE")));
    // Read as text before the change, so that values of different types can be compared
    // afterwards.
    const QString before =
        FbQuery(db.conn(), QStringLiteral("select cast(C as varchar(40)) from T"))
            .scalar()
            .toString();
    apply(db.conn(), diff);
    EXPECT_TRUE(SchemaDiff(live(), ref).empty()) << joined(SchemaDiff(live(), ref)).toStdString();
    FbQuery after(db.conn(), QStringLiteral("select cast(C as varchar(40)) from T"));
    // Only the first ten characters are compared, because a wider type may print more. The DATE
    // 2024-01-02 is exactly ten long, and as a TIMESTAMP it starts with the same text, followed by
    // a time.
    EXPECT_TRUE(after.scalar().toString().startsWith(before.left(10)));
}

using R = SchemaRefusal::Reason;
// The types decide, not the stored value: 'abc' would fit VARCHAR(50) and 12 would fit INTEGER,
// yet both narrowings are refused as LosesData. NotInPlace stands for changes refused for another
// reason than narrowing, such as a new character set or a computed column turned plain. The
// character set matters for numbers too: INTEGER goes to VARCHAR(20) in place with NONE but not
// with UTF8.
INSTANTIATE_TEST_SUITE_P(
    Changes, ColumnTypes,
    ::testing::Values(TypeCase{"VARCHAR(50)", "VARCHAR(100)", "'abc'", std::nullopt},
                      TypeCase{"CHAR(5)", "VARCHAR(5)", "'abc'", std::nullopt},
                      TypeCase{"SMALLINT", "INTEGER", "12", std::nullopt},
                      TypeCase{"INTEGER", "BIGINT", "12", std::nullopt},
                      TypeCase{"NUMERIC(9,2)", "NUMERIC(18,2)", "12.34", std::nullopt},
                      TypeCase{"INTEGER", "VARCHAR(20) CHARACTER SET NONE", "12", std::nullopt},
                      TypeCase{"DATE", "TIMESTAMP", "'2024-01-02'", std::nullopt},
                      TypeCase{"VARCHAR(20)", "INTEGER", "'12'", R::LosesData},
                      TypeCase{"VARCHAR(100)", "VARCHAR(50)", "'abc'", R::LosesData},
                      TypeCase{"NUMERIC(18,2)", "NUMERIC(9,2)", "12.34", R::LosesData},
                      TypeCase{"NUMERIC(18,3)", "NUMERIC(18,2)", "12.345", R::LosesData},
                      TypeCase{"BIGINT", "INTEGER", "12", R::LosesData},
                      TypeCase{"TIMESTAMP", "DATE", "'2024-01-02 10:00'", R::LosesData},
                      TypeCase{"DOUBLE PRECISION", "NUMERIC(18,2)", "1.5", R::LosesData},
                      TypeCase{"VARCHAR(10) CHARACTER SET UTF8",
                               "VARCHAR(10) CHARACTER SET WIN1251", "'abc'", R::NotInPlace},
                      TypeCase{"INTEGER", "NUMERIC(18,2)", "12", R::NotInPlace},
                      TypeCase{"INTEGER", "VARCHAR(20) CHARACTER SET UTF8", "12", R::NotInPlace},
                      TypeCase{"VARCHAR(100)", "BLOB SUB_TYPE TEXT", "'abc'", R::NotInPlace},
                      TypeCase{"BLOB SUB_TYPE TEXT", "VARCHAR(8000)", "'abc'", R::NotInPlace},
                      TypeCase{"INTEGER", "COMPUTED BY (ID * 2)", "12", R::NotInPlace},
                      TypeCase{"COMPUTED BY (ID * 2)", "INTEGER", nullptr, R::NotInPlace}));

// The database gets extra objects of many kinds around a common part. Tables, columns and
// generators hold data and are kept; code, indexes, views and exceptions are dropped. D_OWN stays
// because the kept columns OWN.V and T.EXTRA have it as their type, while D_UNUSED has no user and
// goes.
TEST_F(Schema, WhatTheReferenceLacksIsKeptOrDropped) {
    const QString common =
        QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(10), PRIMARY KEY (ID));"
                       "CREATE INDEX IX_T_NAME ON T (NAME);");
    // The site's own table comes first, so the engine numbers the shared unnamed key apart. Its
    // data stays; its index and trigger are not in the reference and go.
    db.runScript(
        QStringLiteral("CREATE DOMAIN D_OWN AS INTEGER; CREATE DOMAIN D_UNUSED AS INTEGER;"
                       "CREATE TABLE OWN (ID INTEGER NOT NULL, V D_OWN);"
                       "CREATE INDEX IX_OWN_V ON OWN (V);"
                       "CREATE GENERATOR G_OWN; SET GENERATOR G_OWN TO 77;"
                       "CREATE EXCEPTION E_OLD 'old';") +
        common +
        QStringLiteral("ALTER TABLE T ADD EXTRA D_OWN;"
                       "CREATE INDEX IX_T_EXTRA ON T (EXTRA);"
                       "CREATE VIEW V_T AS SELECT ID, EXTRA FROM T;"
                       "SET TERM ^ ;"
                       "CREATE PROCEDURE P_OLD AS BEGIN IF (1 = 0) THEN EXCEPTION E_OLD; END^"
                       "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN "
                       "EXECUTE PROCEDURE P_OLD; END^"
                       "CREATE TRIGGER OWN_BI FOR OWN BEFORE INSERT AS BEGIN "
                       "IF (NEW.V IS NULL) THEN NEW.V = 1; END^"
                       "SET TERM ; ^"
                       "INSERT INTO OWN VALUES (1, 5); INSERT INTO T VALUES (1, 'a', 2);"));
    const DbSchema ref = reference(common);
    const SchemaDifference diff = SchemaDiff(live(), ref);
    ASSERT_TRUE(diff.refused.empty());
    QStringList kept;
    for (const SchemaKept& k : diff.kept)
        kept << (k.table.isEmpty() ? k.name : k.table + QLatin1Char('.') + k.name);
    // Sorted so that the check does not depend on the order in which the comparison lists kept
    // objects.
    kept.sort();
    EXPECT_EQ(kept, QStringList({QStringLiteral("D_OWN"), QStringLiteral("G_OWN"),
                                 QStringLiteral("OWN"), QStringLiteral("T.EXTRA")}));
    // The order is part of the expectation. P_OLD is first emptied, which frees E_OLD from its
    // body, and is dropped only after its caller T_BI is gone. The view goes after the triggers
    // and indexes, the exception last.
    EXPECT_EQ(
        joined(diff).toStdString(),
        QStringList(
            {QStringLiteral("CREATE OR ALTER PROCEDURE \"P_OLD\"\nAS\nBEGIN EXIT; END"),
             QStringLiteral("DROP TRIGGER \"OWN_BI\""), QStringLiteral("DROP TRIGGER \"T_BI\""),
             QStringLiteral("DROP INDEX \"IX_OWN_V\""), QStringLiteral("DROP INDEX \"IX_T_EXTRA\""),
             QStringLiteral("DROP VIEW \"V_T\""), QStringLiteral("DROP PROCEDURE \"P_OLD\""),
             QStringLiteral("DROP DOMAIN \"D_UNUSED\""),
             QStringLiteral("DROP EXCEPTION \"E_OLD\"")})
            .join(QStringLiteral(";\n"))
            .toStdString());
    apply(db.conn(), diff);
    EXPECT_TRUE(SchemaDiff(live(), ref).empty());
    // The generator still at 77 plus the row's V of 5 gives 82, so one number shows that both the
    // generator's value and the table's data survived. A step of 0 reads the generator without
    // moving it.
    EXPECT_EQ(
        FbQuery(db.conn(), QStringLiteral("select gen_id(G_OWN, 0) + V from OWN")).scalar().toInt(),
        82);
    EXPECT_EQ(FbQuery(db.conn(), QStringLiteral("select EXTRA from T")).scalar().toInt(), 2);
}

// S grows from VARCHAR(10) to VARCHAR(20), and the engine does not let a column change while other
// objects use it. The same tail of dependants follows both tables, so the column is the only real
// difference, and the dependants must be taken away and put back around the ALTER.
TEST_F(Schema, DependantsOfAChangedColumnGoBeforeAndComeBackAfter) {
    const QString tail =
        QStringLiteral("CREATE VIEW V_S AS SELECT ID, S FROM T;"
                       "CREATE INDEX IX_T_UPPER ON T COMPUTED BY (UPPER(S));"
                       "ALTER TABLE T ADD CONSTRAINT CK_S CHECK (S <> '');"
                       "SET TERM ^ ;"
                       "CREATE PROCEDURE P_S RETURNS (S TYPE OF COLUMN T.S) AS BEGIN "
                       "FOR SELECT S FROM V_S INTO :S DO SUSPEND; END^"
                       "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.S = TRIM(NEW.S); END^"
                       "CREATE TRIGGER T_OTHER FOR T BEFORE UPDATE AS BEGIN NEW.ID = OLD.ID; END^"
                       "SET TERM ; ^");
    db.runScript(
        QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(10));") + tail +
        QStringLiteral("INSERT INTO T VALUES (1, 'ab');"));
    const DbSchema ref = reference(
        QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(20));") + tail);
    const SchemaDifference diff = SchemaDiff(live(), ref);
    const QStringList s(diff.statements.begin(), diff.statements.end());
    // Gives the position of the first statement with this start. The -1 for a missing one would
    // pass the "before" comparisons below, so the failure is recorded here as well.
    const auto at = [&](const QString& start) {
        for (int i = 0; i < s.size(); ++i)
            if (s[i].startsWith(start))
                return i;
        ADD_FAILURE() << "no " << start.toStdString() << " in\n" << s.join('\n').toStdString();
        return -1;
    };
    const int alter = at(QStringLiteral("ALTER TABLE \"T\" ALTER \"S\" TYPE VARCHAR(20)"));
    // For P_S the first match is the statement ahead of the ALTER. That its full body returns is
    // not checked by position but by the empty difference and the query at the end.
    for (const char* before : {"DROP VIEW \"V_S\"", "DROP INDEX \"IX_T_UPPER\"",
                               "ALTER TABLE \"T\" DROP CONSTRAINT \"CK_S\"",
                               "DROP TRIGGER \"T_BI\"", "CREATE OR ALTER PROCEDURE \"P_S\""})
        EXPECT_LT(at(QString::fromUtf8(before)), alter) << before;
    for (const char* after :
         {"CREATE VIEW \"V_S\"", "CREATE INDEX \"IX_T_UPPER\"",
          "ALTER TABLE \"T\" ADD CONSTRAINT \"CK_S\"", "CREATE TRIGGER \"T_BI\""})
        EXPECT_GT(at(QString::fromUtf8(after)), alter) << after;
    // What does not use the column stays as it is.
    EXPECT_FALSE(s.join('\n').contains(QStringLiteral("T_OTHER")));
    apply(db.conn(), diff);
    EXPECT_TRUE(SchemaDiff(live(), ref).empty());
    // P_S reads V_S, which reads T, so the row coming back as 'ab' shows that the procedure and
    // the view work again and that the data outlived the change.
    EXPECT_EQ(FbQuery(db.conn(), QStringLiteral("select S from P_S")).scalar().toString(),
              QStringLiteral("ab"));
}

} // namespace

namespace {

TEST_F(Schema, AChangedViewTakesItsDependantsGrantsAndDescriptionsAlong) {
    QString old = QString::fromUtf8(kRichStructure);
    // The text replaced must match the script exactly. If the view in kRichStructure is reworded,
    // nothing is replaced, both sides are equal and the expectations below fail.
    old.replace(QStringLiteral("WHERE DEBT <> 0;"), QStringLiteral("WHERE DEBT > 0;"));
    db.runScript(old);
    const DbSchema ref = reference(QString::fromUtf8(kRichStructure));
    const SchemaDifference diff = SchemaDiff(live(), ref);
    const QString s = joined(diff);
    // V_BIG_DEBT selects from V_DEBT, and P_TOTAL reaches it through P_DEBTS, so both have to be
    // rebuilt with it. Dropping a view also drops its grants and its comment, which is why these
    // must be issued again although they did not change.
    for (const char* expected :
         {"DROP VIEW \"V_BIG_DEBT\"", "DROP VIEW \"V_DEBT\"", "CREATE VIEW \"V_DEBT\"",
          "CREATE VIEW \"V_BIG_DEBT\"", "CREATE OR ALTER PROCEDURE \"P_TOTAL\"",
          "GRANT SELECT ON \"V_DEBT\" TO ROLE \"R_CASHIER\"",
          "COMMENT ON VIEW \"V_DEBT\" IS 'Должники'"})
        EXPECT_TRUE(s.contains(QString::fromUtf8(expected))) << expected << "\n" << s.toStdString();
    // SALE_BIU does not use the view, so neither the trigger nor its grant or comment may appear
    // in the statements.
    EXPECT_FALSE(s.contains(QStringLiteral("SALE_BIU")));
    apply(db.conn(), diff);
    const SchemaDifference after = SchemaDiff(live(), ref);
    EXPECT_TRUE(after.empty()) << joined(after).toStdString();
}

} // namespace
