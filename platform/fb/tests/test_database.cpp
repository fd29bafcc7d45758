/*
 * Exercises the Firebird layer against real scratch databases: connections, transactions, queries,
 * savepoints, script splitting and running, error sorting and recovery from a lost connection.
 * Tests in the Db fixture share one database and its default transaction, so each has to undo or
 * delete the rows it adds before the next one runs. Tests that close, cut off or reconfigure a
 * database build their own instead. A second attachment serves as the outside witness of what has
 * really been committed, while queries on the first connection also see its uncommitted work.
 */
#include "FbTestDb.h"
#include "fb/FbClient.h"
#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"

#include <ibase.h>

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// One scratch database for the whole binary: creation costs more than the tests.
class Db : public ::testing::Test {
protected:
    // Runs once before the first Db test, not before each one. T has a column for each kind of
    // value the round trip checks, and only ID is required, so a test may insert a bare key.
    static void SetUpTestSuite() {
        db = new FbTestDb();
        db->runScript(QStringLiteral(R"(
            create table T (
                ID integer not null primary key,
                NAME varchar(100),
                SYMA numeric(18,2),
                KOL numeric(18,3),
                F double precision,
                D date,
                TS timestamp,
                BODY blob sub_type text,
                FLAG smallint);
            create generator GEN_T;
        )"));
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    // Shared by the tests of the fixture, which use separate IDs (1, 2, 10, 20, 30 to 39), so a
    // leftover row of one does not at once break another.
    static FbTestDb* db;
};
FbTestDb* Db::db = nullptr;

} // namespace

// Writes a row through named parameters and reads it back by column name, comparing both value and
// kind.
TEST_F(Db, TypedValuesRoundTripThroughNamedParameters) {
    FbConnection& c = db->conn();
    // Each ж takes two bytes in UTF-8, so the text is 80000 bytes: more than the 65535 a single
    // blob segment can hold. Writing and reading it therefore has to go through several segments.
    QString longText = QString(40000, QChar(u'ж'));
    FbQuery ins(c, QStringLiteral("insert into T (ID, NAME, SYMA, KOL, F, D, TS, BODY, FLAG) "
                                  "values (:ID, :Имя, :СУММА, :KOL, :F, :D, :TS, :BODY, :FLAG)"));
    ins.setParam("ID", 1);
    // The statement spells these two names :Имя and :СУММА. Setting them in lower case checks that
    // names match without regard to case for Cyrillic too.
    ins.setParam("имя", QStringLiteral("Зал «Сауна» 'один'"));
    // A Decimal is a whole number of units and a scale: these units at scale 2 mean
    // -1234567890123.45. Comparing units below keeps the check exact, with no rounding through a
    // double.
    ins.setParam("сумма", Decimal{-123456789012345, 2});
    // Text given for a numeric column is converted to the column's scale: 1.5 in numeric(18,3)
    // comes back as 1500 units.
    ins.setParam("KOL", QStringLiteral("1.5"));
    ins.setParam("F", 0.25);
    ins.setParam("D", QDate(2024, 2, 29));
    ins.setParam("TS", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 120)));
    ins.setParam("BODY", longText);
    // A default FbValue stands for SQL null, and FLAG must come back as null rather than 0.
    ins.setParam("FLAG", FbValue());
    ins.exec();
    EXPECT_EQ(ins.rowsAffected(), 1);

    // Runs in the same default transaction as the insert, which is why it sees a row that was
    // never committed.
    FbQuery q(c, QStringLiteral("select * from T where ID = :ID"));
    q.setParam("ID", 1);
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("NAME").toString(), QStringLiteral("Зал «Сауна» 'один'"));
    EXPECT_EQ(q.value("SYMA").kind(), FbValue::Kind::Decimal);
    EXPECT_EQ(q.value("SYMA").toDecimal(2).units, -123456789012345);
    EXPECT_EQ(q.value("KOL").toDecimal(3).units, 1500);
    EXPECT_DOUBLE_EQ(q.value("F").toDouble(), 0.25);
    EXPECT_EQ(q.value("D").toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(q.value("TS").toDateTime(), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 120)));
    EXPECT_EQ(q.value("BODY").toString(), longText);
    EXPECT_TRUE(q.value("FLAG").isNull());
    EXPECT_FALSE(q.next());
    // A misspelt column or parameter throws. Were it to yield null or be ignored, a typing error
    // would pass as missing data.
    EXPECT_THROW(q.value("NOPE"), FbError);
    EXPECT_THROW(q.setParam("NOPE", 1), FbError);
    // Takes row 1 back, leaving the shared table empty for the tests that follow.
    c.defaultTransaction().rollback();
}

// The name holds a quote, a second statement and a comment mark. Sent as a parameter it stays
// data, so the row must exist afterwards and hold the text unchanged.
TEST_F(Db, TextCannotChangeTheStatement) {
    FbConnection& c = db->conn();
    FbQuery ins(c, QStringLiteral("insert into T (ID, NAME) values (:ID, :NAME)"));
    ins.setParam("ID", 2);
    ins.setParam("NAME", QStringLiteral("x'); delete from T; --"));
    ins.exec();
    FbQuery q(c, QStringLiteral("select NAME from T where ID = 2"));
    // scalar() is called with no exec() or next() before it: it runs the query itself and returns
    // the first value.
    EXPECT_EQ(q.scalar().toString(), QStringLiteral("x'); delete from T; --"));
    c.defaultTransaction().rollback();
}

// The same count is asked twice from the second attachment without ending its transaction. It has
// to go from 0 to 1, which only works if default transactions read committed data; a snapshot
// would keep answering 0.
TEST_F(Db, SecondConnectionSeesChangeOnlyAfterCommitAndContinue) {
    FbConnection& c = db->conn();
    auto other = db->attachAgain();
    FbQuery ins(c, QStringLiteral("insert into T (ID, NAME) values (10, 'ten')"));
    ins.exec();
    FbQuery look(*other, QStringLiteral("select count(*) from T where ID = 10"));
    EXPECT_EQ(look.scalar().toInt(), 0);
    // Makes the row visible to others yet leaves the transaction active, so the caller need not
    // start a new one.
    c.defaultTransaction().commitRetaining();
    EXPECT_TRUE(c.defaultTransaction().isActive());
    EXPECT_EQ(look.scalar().toInt(), 1);
    // The first connection keeps working in its new transaction.
    FbQuery again(c, QStringLiteral("select NAME from T where ID = 10"));
    EXPECT_EQ(again.scalar().toString(), QStringLiteral("ten"));
    // The row is committed by now, so a rollback could not remove it; the delete must be committed
    // as well.
    FbQuery del(c, QStringLiteral("delete from T where ID = 10"));
    del.exec();
    c.defaultTransaction().commitRetaining();
}

// Two attachments update the same row from one thread. If the second waited for the first the test
// would hang, since the first commits only further down.
TEST_F(Db, NoWaitUpdateConflictFailsAtOnce) {
    FbConnection& c = db->conn();
    FbQuery(c, QStringLiteral("insert into T (ID, NAME) values (20, 'a')")).exec();
    // The row must be committed before the second attachment looks for it. Otherwise its update
    // would match no row and there would be no conflict to report.
    c.defaultTransaction().commitRetaining();
    auto other = db->attachAgain();
    FbQuery mine(c, QStringLiteral("update T set NAME = 'mine' where ID = 20"));
    // Left uncommitted on purpose: this pending change is what the other update runs into.
    mine.exec();
    FbQuery theirs(*other, QStringLiteral("update T set NAME = 'theirs' where ID = 20"));
    try {
        theirs.exec();
        FAIL() << "the second update should conflict";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
        EXPECT_FALSE(e.text().isEmpty());
    }
    // Ends the losing transaction first, then keeps the winner's change, so that the delete below
    // meets no pending work on row 20.
    other->defaultTransaction().rollback();
    c.defaultTransaction().commitRetaining();
    FbQuery(c, QStringLiteral("delete from T where ID = 20")).exec();
    c.defaultTransaction().commitRetaining();
}

// The message must carry the server's own detail, here the name of the unknown table, and not just
// a general failure.
TEST_F(Db, ErrorsCarryFirebirdStatusText) {
    FbQuery q(db->conn(), QStringLiteral("select * from NO_SUCH_TABLE"));
    try {
        q.exec();
        FAIL();
    } catch (const FbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.text().toStdString();
    }
    // Ends the transaction the failed query ran in, so the next test starts with a new one.
    db->conn().defaultTransaction().rollback();
}

TEST_F(Db, GeneratorsAndAttachedUsers) {
    FbConnection& c = db->conn();
    FbQuery next(c, QStringLiteral("select gen_id(GEN_T, 1) from RDB$DATABASE"));
    int64_t a = next.scalar().toInt64();
    // Each scalar() runs the statement anew, so the generator steps once per call: a first, then a
    // + 1. A cached result would give a twice.
    EXPECT_EQ(next.scalar().toInt64(), a + 1);
    // Has to stay in scope while the users are read. The list has one entry per attachment, not
    // per distinct name, so two attachments of the same user give 2; an attachment left open by an
    // earlier test would raise the count.
    auto other = db->attachAgain();
    QStringList users = c.attachedUsers();
    EXPECT_EQ(users.size(), 2) << users.join(',').toStdString();
    EXPECT_EQ(users.value(0), QStringLiteral("SYSDBA"));
    c.defaultTransaction().commitRetaining();
}

// A savepoint undoes on destruction whatever ran after it, unless release() was called. The test
// leaves a scope in three ways: by exception, by simply reaching its end, and after a release.
TEST_F(Db, SavepointTakesBackWhatRanSinceUnlessReleased) {
    FbConnection& c = db->conn();
    FbTransaction& tr = c.defaultTransaction();
    auto insert = [&](int id) {
        FbQuery q(c, QStringLiteral("insert into T (ID) values (:ID)"));
        q.setParam("ID", id);
        q.exec();
    };
    // Gives the keys from 30 to 39 as one string, such as "30 33". It reads in the same
    // transaction, so it shows the uncommitted state the savepoints leave behind.
    auto ids = [&] {
        QStringList out;
        FbQuery q(c, QStringLiteral("select ID from T where ID between 30 and 39 order by ID"));
        q.exec();
        while (q.next())
            out << q.value(0).toString();
        return out.join(u' ');
    };
    insert(30);
    // Row 31 goes in, then the second 30 breaks the primary key and the exception destroys the
    // savepoint unreleased. Row 31 is undone, while 30 stays because it was inserted before the
    // savepoint.
    EXPECT_THROW(
        {
            FbSavepoint savepoint(tr, QStringLiteral("TEST_SP"));
            insert(31);
            insert(30); // a duplicate key ends the scope with the insert's error
            savepoint.release();
        },
        FbError);
    EXPECT_EQ(ids(), QStringLiteral("30"));
    {
        // The name can be used again since the earlier savepoint of that name has already ended.
        FbSavepoint savepoint(tr, QStringLiteral("TEST_SP"));
        insert(32); // an early way out without release takes it back as well
    }
    {
        FbSavepoint savepoint(tr, QStringLiteral("TEST_SP"));
        insert(33);
        savepoint.release();
    }
    EXPECT_EQ(ids(), QStringLiteral("30 33"));
    EXPECT_TRUE(tr.isActive()); // the transaction itself goes on
    // The constructor refuses a name that carries a further statement.
    EXPECT_THROW(FbSavepoint(tr, QStringLiteral("SP; commit")), FbError);
    // Releasing a savepoint does not commit: this rollback also removes 30 and 33. The ids() call
    // after it runs in a transaction again, which the last rollback ends.
    tr.rollback();
    EXPECT_EQ(ids(), QString());
    tr.rollback();
}

// Semicolons inside comments, quoted text and a trigger body must not end a statement. SET TERM
// changes the terminator and is used up by the splitter, so twelve lines give five statements.
TEST(FbScriptSplit, HandlesTermCommentsAndQuotedText) {
    const QString script = QStringLiteral("SET SQL DIALECT 3;\n"
                                          "/* a comment; with ; semicolons */\n"
                                          "create table A (X varchar(10) default 'a;b');\n"
                                          "-- line comment ; here\n"
                                          "insert into A values ('it''s; fine');\n"
                                          "SET TERM ^ ;\n"
                                          "create trigger TA for A before insert as\n"
                                          "begin\n"
                                          "  new.X = ';' || :new.X;\n"
                                          "end^\n"
                                          "SET TERM ; ^\n"
                                          "commit;");
    auto st = FbScript::split(script);
    ASSERT_EQ(st.size(), 5u);
    EXPECT_EQ(st[0].sql, QStringLiteral("SET SQL DIALECT 3"));
    EXPECT_TRUE(st[1].sql.startsWith(QStringLiteral("create table A")));
    EXPECT_EQ(st[1].line, 3);
    EXPECT_EQ(st[2].sql, QStringLiteral("insert into A values ('it''s; fine')"));
    // The terminator in force, ^ at this point, is cut off just as a semicolon would be.
    EXPECT_TRUE(st[3].sql.endsWith(QStringLiteral("end")));
    EXPECT_EQ(st[3].line, 7);
    EXPECT_EQ(st[4].sql, QStringLiteral("commit"));
    // A quote or comment left open is an error. Otherwise the rest of the script would silently
    // become part of it.
    EXPECT_THROW(FbScript::split(QStringLiteral("select 'open from x;")), FbError);
    EXPECT_THROW(FbScript::split(QStringLiteral("/* open")), FbError);
}

// The script inserts into a table it has just created. Firebird lets data statements use a new
// table only once its creation is committed, so the runner must commit definitions as it goes and
// not only at the end.
TEST(FbScriptRun, BuildsObjectsUsesThemAtOnceAndNamesTheFailingLine) {
    FbTestDb db;
    db.runScript(QStringLiteral("SET NAMES UTF8;\n"
                                "create table A (ID integer, X varchar(20));\n"
                                "create generator G;\n"
                                "SET TERM ^ ;\n"
                                "create trigger TA for A before insert as\n"
                                "begin\n"
                                "  if (new.ID is null) then new.ID = gen_id(G, 1);\n"
                                "  new.X = 'т;' || coalesce(:new.X, '');\n"
                                "end^\n"
                                "SET TERM ; ^\n"
                                "insert into A (X) values ('a');\n"
                                "set generator G to 100;\n"));
    FbQuery q(db.conn(), QStringLiteral("select ID, X from A"));
    q.exec();
    ASSERT_TRUE(q.next());
    // The trigger took 1 from the generator, because setting it to 100 comes after the insert in
    // the script. The order of statements is kept.
    EXPECT_EQ(q.value("ID").toInt(), 1);
    EXPECT_EQ(q.value("X").toString(), QStringLiteral("т;a"));
    q.close();
    try {
        db.runScript(
            QStringLiteral("create table B (ID integer);\n\ncreate table B (ID integer);"));
        FAIL();
    } catch (const FbError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Строка 3:"))) << e.text().toStdString();
    }
    // What ran before the error stays.
    EXPECT_EQ(FbQuery(db.conn(), QStringLiteral("select count(*) from RDB$RELATIONS where "
                                                "RDB$RELATION_NAME = 'B'"))
                  .scalar()
                  .toInt(),
              1);
}

// The path has an apostrophe, a space and Cyrillic letters, and the password has both kinds of
// quote. Creation and opening must both take them literally.
TEST(FbConnection, CreationTakesQuotesInUserAndPasswordAsTheyAre) {
    // Declared before the connection so that it is destroyed after it, and the directory is
    // removed only once nothing is attached to the file.
    QTemporaryDir dir;
    FbConnectParams p;
    p.path = dir.filePath(QStringLiteral("o'neil база.fdb"));
    p.user = QStringLiteral("SYSDBA");
    p.password = QStringLiteral("pa'ss\"word");
    FbConnection::createDatabase(p);
    EXPECT_TRUE(QFile::exists(p.path));
    FbConnection c;
    c.open(p);
    EXPECT_TRUE(c.isOpen());
    c.close();
    EXPECT_FALSE(c.isOpen());
    // Differs from the working parameters in the path alone, so the failure can only come from the
    // absent file. The failed open must leave the connection closed.
    FbConnectParams missing = p;
    missing.path = dir.filePath(QStringLiteral("missing.fdb"));
    EXPECT_THROW(c.open(missing), FbError);
    EXPECT_FALSE(c.isOpen());
}

// The server's error codes, as the client reports them, sorted into what the program tells
// apart. The failures a user can act on get the program's own words and what to do, with the
// server's text beneath; a missing or closed file is worded only where a connection is made.
TEST(FbErrorKinds, ServerCodesAreToldApart) {
    // These are the exact words the user sees, so a change of wording in the error class has to be
    // repeated here.
    const QString lost = QStringLiteral("Нет связи с сервером базы данных");
    const QString full = QStringLiteral("На диске не осталось места");
    const QString readOnly = QStringLiteral("База данных доступна только для чтения");
    const QString held = QString::fromUtf8(FbError::kLockConflict);
    // One reported status and the kind expected of it. A specific code wins over the general one
    // before it: isc_network_error alone is a lost connection, but with isc_net_connect_err it is
    // an unreachable server. Where codes are not enough, the system error or the arguments decide:
    // isc_no_priv is read-only for "read-write", "database", and Other for SELECT on a table.
    struct Case {
        std::vector<long> codes;
        int osError;
        QStringList arguments;
        FbFailure failure;
        QString message; // the first line of the text; empty: the server's text alone
    } cases[] = {
        {{isc_lock_conflict, isc_deadlock, isc_update_conflict},
         0,
         {},
         FbFailure::LockConflict,
         held},
        {{isc_deadlock, isc_update_conflict}, 0, {}, FbFailure::LockConflict, held},
        // A row naming one another transaction is deleting; a delete of a row others name.
        {{isc_foreign_key, isc_foreign_key_target_doesnt_exist},
         0,
         {},
         FbFailure::LockConflict,
         held},
        {{isc_foreign_key, isc_foreign_key_references_present}, 0, {}, FbFailure::RowNamed, {}},
        {{isc_login},
         0,
         {},
         FbFailure::LoginRejected,
         QStringLiteral("Сервер базы данных не принял имя пользователя или пароль")},
        {{isc_network_error, isc_net_lookup_err, isc_host_unknown},
         0,
         {},
         FbFailure::HostUnknown,
         QStringLiteral("Не найден компьютер сервера базы данных")},
        {{isc_network_error, isc_net_connect_err},
         0,
         {},
         FbFailure::ServerUnreachable,
         QStringLiteral("Сервер базы данных не отвечает по указанному адресу")},
        {{isc_network_error}, 0, {}, FbFailure::ConnectionLost, lost},
        {{isc_net_read_err}, 0, {}, FbFailure::ConnectionLost, lost},
        {{isc_net_write_err}, 0, {}, FbFailure::ConnectionLost, lost},
        {{isc_lost_db_connection}, 0, {}, FbFailure::ConnectionLost, lost},
        {{isc_att_shutdown}, 0, {}, FbFailure::ConnectionLost, lost},
        {{isc_shutdown}, 0, {}, FbFailure::ConnectionLost, lost},
        // Deeper in the status the codes come from another attachment's statement.
        {{isc_random, isc_network_error}, 0, {}, FbFailure::Other, {}},
        // The embedded engine gives the system's error number; a server, its text.
        {{isc_io_error, isc_io_write_err}, ENOSPC, {}, FbFailure::DiskFull, full},
        {{isc_io_error, isc_io_write_err},
         0,
         {QStringLiteral("write"), QStringLiteral("No space left on device")},
         FbFailure::DiskFull,
         full},
        {{isc_io_error, isc_io_write_err}, EIO, {}, FbFailure::Other, {}},
        {{isc_dsql_error, isc_read_only_database}, 0, {}, FbFailure::ReadOnly, readOnly},
        {{isc_no_priv},
         0,
         {QStringLiteral("read-write"), QStringLiteral("database"), QStringLiteral("/b.fdb")},
         FbFailure::ReadOnly,
         readOnly},
        {{isc_no_priv},
         0,
         {QStringLiteral("SELECT"), QStringLiteral("TABLE")},
         FbFailure::Other,
         {}},
        {{isc_io_error, isc_io_write_err}, EROFS, {}, FbFailure::ReadOnly, readOnly},
        {{isc_io_error, isc_io_open_err}, ENOENT, {}, FbFailure::FileMissing, {}},
        {{isc_io_error, isc_io_open_err},
         0,
         {QStringLiteral("No such file or directory")},
         FbFailure::FileMissing,
         {}},
        {{isc_io_error, isc_io_open_err}, EACCES, {}, FbFailure::FileAccessDenied, {}},
        {{isc_io_error}, 0, {}, FbFailure::Other, {}},
        {{}, 0, {}, FbFailure::Other, {}},
    };
    for (const Case& c : cases) {
        // The text and the number -902 are the same for every case, so the result can depend only
        // on the codes, the system error and the arguments.
        const FbError e(QStringLiteral("server text"), c.codes, -902, c.osError, c.arguments);
        // Names the failing case by its first code. The last case has no codes, and front() on an
        // empty vector is undefined, hence the 0.
        SCOPED_TRACE(c.codes.empty() ? 0 : c.codes.front());
        EXPECT_EQ(e.failure(), c.failure);
        EXPECT_EQ(e.serverText(), QStringLiteral("server text"));
        EXPECT_EQ(e.osError(), c.osError);
        EXPECT_EQ(QString::fromUtf8(e.what()), e.text()) << "whoever shows what() shows the words";
        // Covers the kinds with no words of their own at this level, such as RowNamed or
        // FileMissing: the text is then the server's alone, with no empty line ahead of it.
        if (c.message.isEmpty()) {
            EXPECT_EQ(e.text(), QStringLiteral("server text"));
            continue;
        }
        const QString advice = FbError::failureAdvice(c.failure);
        EXPECT_EQ(e.message(), c.message);
        // The parts are joined by line breaks: message, advice if the kind has some, server text.
        // Without advice its line is dropped, not left blank.
        EXPECT_EQ(e.text(), c.message + u'\n' + (advice.isEmpty() ? QString() : advice + u'\n') +
                                QStringLiteral("server text"));
    }
    // Uses the message this machine gives for the error, in its own language and encoding, since
    // the text is all there is to go by when no number arrives. The second check makes sure that a
    // text reporting no error is not taken for one.
    EXPECT_EQ(FbError::systemFailure(QString::fromLocal8Bit(std::strerror(ENOSPC))),
              FbFailure::DiskFull);
    EXPECT_EQ(FbError::systemFailure(QStringLiteral("Ошибка записи: Success")), FbFailure::Other);
}

// A database in read-only mode, as the engine refuses a row.
TEST(FbErrorKinds, AReadOnlyDatabaseIsToldByItsCodes) {
    FbTestDb db;
    db.runScript(QStringLiteral("create table T (ID integer);"));
    // gfix needs the database to itself to change its mode, so the test's own connection must be
    // closed first.
    db.conn().close();
    const QString path = db.params().path;
    // Runs the gfix tool, which has to be found on the path. Anything but 0, including a failure
    // to start, stops the test here, as the rest would prove nothing.
    ASSERT_EQ(QProcess::execute(QStringLiteral("gfix"),
                                {QStringLiteral("-mode"), QStringLiteral("read_only"), path}),
              0);
    FbConnection c;
    c.open(db.params());
    try {
        FbQuery(c, QStringLiteral("insert into T values (1)")).exec();
        FAIL() << "a read-only database takes no row";
    } catch (const FbError& e) {
        EXPECT_EQ(e.failure(), FbFailure::ReadOnly) << e.text().toStdString();
        EXPECT_TRUE(
            e.text().startsWith(QStringLiteral("База данных доступна только для чтения\n")));
        EXPECT_TRUE(e.text().endsWith(e.serverText()));
    }
    c.close(false);
}

namespace {

// Counts in a read-only transaction of its own, leaving the connection's default transaction
// alone. The table name is joined into the statement as it is, so pass fixed names only.
qint64 count(FbConnection& c, const QString& table) {
    FbTransaction tr(c, FbTransaction::Mode::ReadOnlyReadCommitted);
    FbQuery q(c, tr, QStringLiteral("select count(*) from ") + table);
    const qint64 n = q.scalar().toInt64();
    tr.commit();
    return n;
}

} // namespace

// Work in flight when the connection broke is never committed, in part or later: every
// operation fails with the loss until the connection is attached again, and then starts afresh.
TEST(FbLostConnection, NothingRunsUntilAttachedAgainAndNothingOfTheLostWorkIsKept) {
    FbTestDb db;
    db.runScript(QStringLiteral("create table T (ID integer not null primary key);"));
    FbConnection& c = db.conn();
    // Row 1 is committed and must survive. Row 2, inserted last, is still uncommitted at the cut
    // and must vanish. A prepared query, a second transaction and an open list are also set up, to
    // show how each object fares.
    FbQuery(c, QStringLiteral("insert into T values (1)")).exec();
    c.defaultTransaction().commitRetaining();
    FbQuery prepared(c, QStringLiteral("select count(*) from T"));
    prepared.prepare();
    FbTransaction other(c);
    other.start();
    FbDataset list(c);
    list.setSelectSql(QStringLiteral("select ID from T order by ID"));
    list.open();
    FbQuery(c, QStringLiteral("insert into T values (2)")).exec(); // in flight

    db.cutOff(c);
    // Expects the call to fail as a lost connection, in the program's own words. ADD_FAILURE
    // records a miss without leaving the test, so the remaining operations are still tried.
    const auto expectLost = [](const std::function<void()>& f, const char* what) {
        try {
            f();
            ADD_FAILURE() << what << " ran on a lost connection";
        } catch (const FbError& e) {
            EXPECT_EQ(e.failure(), FbFailure::ConnectionLost) << what << ": " << e.what();
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Нет связи с сервером базы данных\n")));
        }
    };
    expectLost([&] { FbQuery(c, QStringLiteral("insert into T values (3)")).exec(); }, "insert");
    // A lost connection still counts as open: isOpen() alone does not tell whether statements can
    // run.
    EXPECT_TRUE(c.isLost());
    EXPECT_TRUE(c.isOpen());
    expectLost([&] { c.defaultTransaction().commitRetaining(); }, "commit");
    expectLost([&] { prepared.scalar(); }, "prepared select");
    expectLost([&] { other.commit(); }, "other transaction");
    expectLost([&] { list.open(); }, "list");
    // The failed open keeps the row read earlier but marks it as out of date, so the list does not
    // appear to be empty.
    EXPECT_FALSE(list.rowsCurrent());
    EXPECT_EQ(list.rowCount(), 1);
    expectLost([&] { c.defaultTransaction().start(); }, "new transaction");
    // A new attachment finds row 1 only: the commit attempted above did not save row 2, nor did
    // the insert of row 3 go through.
    EXPECT_EQ(count(*db.attachAgain(), QStringLiteral("T")), 1);

    c.reconnect();
    EXPECT_FALSE(c.isLost());
    EXPECT_TRUE(c.defaultTransaction().isActive()) << "the shared transaction is back";
    // The same query object works without being built again, and its answer of 1 shows row 2 was
    // not brought back.
    EXPECT_EQ(prepared.scalar().toInt(), 1) << "prepared again on the new attachment";
    // Had the lost row 2 been kept, this insert would break the primary key.
    FbQuery(c, QStringLiteral("insert into T values (2)")).exec();
    c.defaultTransaction().commitRetaining();
    EXPECT_EQ(count(*db.attachAgain(), QStringLiteral("T")), 2);
    // The list held one row before the cut; after the reread it has both and is current again.
    c.rereadDatasets();
    EXPECT_TRUE(list.rowsCurrent());
    EXPECT_EQ(list.rowCount(), 2);
    // The transaction object whose commit failed can be started again as it is.
    other.start();
    other.commit();
}

TEST(FbLostConnection, AClosedLostConnectionOpensAgainAndAServerAddressIsProbed) {
    FbTestDb db;
    FbConnection& c = db.conn();
    db.cutOff(c);
    // Running a statement brings the loss to light, and isLost() is checked after that.
    EXPECT_THROW(FbQuery(c, QStringLiteral("select 1 from rdb$database")).scalar(), FbError);
    ASSERT_TRUE(c.isLost());
    // Closing must not throw though there is no live attachment to detach, and it clears both the
    // lost and the open state, so open() can start from scratch.
    EXPECT_NO_THROW(c.close());
    EXPECT_FALSE(c.isLost());
    EXPECT_FALSE(c.isOpen());
    c.open(db.params());
    EXPECT_EQ(FbQuery(c, QStringLiteral("select 1 from rdb$database")).scalar().toInt(), 1);
    EXPECT_TRUE(c.serverAnswers(10)) << "a local database needs no server";
    EXPECT_NO_THROW(c.reconnect()) << "nothing to do while attached";
}

TEST_F(Db, ErrorsKeepEveryCodeOfTheStatus) {
    try {
        FbQuery(db->conn(), QStringLiteral("select NOPE from T")).exec();
        FAIL() << "the statement should fail";
    } catch (const FbError& e) {
        // The status holds several codes, from general to specific. All of them are kept, with the
        // first also given by gdsCode(). An unknown column belongs to no kind the program tells
        // apart, hence Other.
        EXPECT_GT(e.codes().size(), 1u) << e.text().toStdString();
        EXPECT_EQ(e.codes().front(), e.gdsCode());
        EXPECT_EQ(e.failure(), FbFailure::Other);
    }
}

TEST(FbClient, AMissingClientLibraryIsAnErrorNamingTheFile) {
    // Run in a fresh process: this one has loaded the client already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the outcomes apart: 3 if loading threw, 0 if it went through. The
    // pattern is matched against the child's stderr, which is why the message is printed there.
    EXPECT_EXIT(
        {
            qputenv("BRINDOVA_FBCLIENT", "/nonexistent/libfbclient.so.2");
            try {
                FbLoadClient();
            } catch (const FbError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "/nonexistent/libfbclient.so.2");
    // The variable was set in the child process only, so this process still has the default name.
    EXPECT_EQ(FbClientLibraryPath(), QStringLiteral("libfbclient.so.2"));
}
