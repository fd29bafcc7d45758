/*
 * Checks the helpers that let the program work on one registered main connection: creating
 * queries, drawing keys, and committing. Each test gets a scratch database whose connection is
 * registered with SetMainBasa; the helpers use it unless a call passes another one. A second
 * attachment plays another workstation, and what it can or cannot see tells whether work was
 * committed. The registration is process-wide, so it has to be cleared after each test.
 */
#include "FbTestDb.h"
#include "shell/UTQOperDB.h"

#include "fb/FbError.h"

#include <gtest/gtest.h>

namespace {

// Builds the tables and generators before registering the connection, so a test starts with a
// complete schema. GEN_BIG is set to 4000000000, above the largest signed 32-bit number,
// 2147483647, for the range check.
class OperDb : public ::testing::Test {
protected:
    void SetUp() override {
        db.runScript(QStringLiteral(R"(
            create table SPR_ZAL (ID_ZAL integer not null primary key, NAME varchar(50));
            create table DOC_EXP_CNT (ID_CNT integer not null, ID_DOC integer not null,
                                      NAME varchar(50), primary key (ID_DOC, ID_CNT));
            create generator GEN_ID_DOC;
            create generator GEN_BIG;
            set generator GEN_BIG to 4000000000;
            commit;
        )"));
        SetMainBasa(&db.conn());
    }
    // The registered pointer refers to the fixture's own database, which is destroyed after this
    // call, so it must be withdrawn first.
    void TearDown() override { SetMainBasa(nullptr); }

    int count(FbConnection& c, const QString& table) {
        // Counts through the given connection, so the result includes that connection's own
        // uncommitted rows but not those of others.
        return FbQuery(c, "select count(*) from " + table).scalar().toInt();
    }
    void exec(const QString& sql) { FbQuery(db.conn(), sql).exec(); }

    FbTestDb db;
};

} // namespace

TEST(OperDbNoConnection, MainBasaWithoutARegisteredConnectionIsAnError) {
    SetMainBasa(nullptr);
    EXPECT_FALSE(HasMainBasa());
    EXPECT_THROW(MainBasa(), FbError);
    EXPECT_THROW(GetNextId("GEN_ID_DOC"), FbError);
    EXPECT_THROW(RefreshBasa(), FbError);
}

TEST_F(OperDb, CreateQueryOnTheMainOrAGivenConnection) {
    EXPECT_TRUE(HasMainBasa());
    exec("insert into SPR_ZAL values (1, 'Сауна')");

    auto blank = CreateQuery();
    EXPECT_TRUE(blank->sql().isEmpty());
    // Compares addresses: the query must use the registered connection object itself, not a second
    // one to the same database.
    EXPECT_EQ(&blank->connection(), &db.conn());

    auto opened = CreateQuery("select NAME from SPR_ZAL where ID_ZAL = 1", true);
    ASSERT_TRUE(opened->next());
    EXPECT_EQ(opened->value("NAME").toString(), "Сауна");

    // Without the open flag nothing runs yet.
    auto pending = CreateQuery("insert into SPR_ZAL values (2, 'x')");
    // Still one row, the one inserted above; creating the query has not run its text.
    EXPECT_EQ(count(db.conn(), "SPR_ZAL"), 1);
    pending->exec();
    EXPECT_EQ(count(db.conn(), "SPR_ZAL"), 2);

    auto other = db.attachAgain();
    auto onOther = CreateQuery("select count(*) from SPR_ZAL", true, other.get());
    EXPECT_EQ(&onOther->connection(), other.get());
    ASSERT_TRUE(onOther->next());
    EXPECT_EQ(onOther->value(0).toInt(), 0); // the first connection has not committed
}

// The key functions themselves are tested with the Firebird layer (fb/FbKeys.h); here, that
// these run there on the program's connection unless given another.
TEST_F(OperDb, KeysComeFromTheMainConnectionUnlessAnotherIsGiven) {
    exec("insert into DOC_EXP_CNT values (4, 100, 'b')"); // not committed yet
    auto other = db.attachAgain();
    EXPECT_EQ(GetNextId("GEN_ID_DOC"), 1);
    // Firebird generators stand outside transactions, so the second attachment continues with 2
    // although nothing has been committed.
    EXPECT_EQ(GetNextId("GEN_ID_DOC", other.get()), 2);
    // Reading the value does not advance it: both connections see 2.
    EXPECT_EQ(GetGenValue("GEN_ID_DOC"), 2);
    EXPECT_EQ(GetGenValue("GEN_ID_DOC", other.get()), 2);
    // The next number is the highest ID_CNT among the matching rows plus one, or 1 when there are
    // none. The single row has ID_CNT 4 in document 100, so that filter gives 5 and document 200
    // gives 1. An empty filter takes in the whole table and gives 5 again.
    struct Case {
        IdFilter filter;
        FbConnection* conn;
        int next;
    } cases[] = {
        {{"ID_DOC", 100}, nullptr, 5},
        {{"ID_DOC", 100}, other.get(), 1}, // the other attachment does not see the line yet
        {{"ID_DOC", 200}, nullptr, 1},
        {{}, nullptr, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMaxIdNext("DOC_EXP_CNT", c.filter, "ID_CNT", c.conn), c.next)
            << c.filter.column.toStdString() << " " << c.filter.value << " " << (c.conn != nullptr);
    // The checks of names and of the 32-bit range hold for them too.
    EXPECT_THROW(GetGenValue("GEN_BIG"), FbError);
    // Names become part of the SQL text and cannot be passed as parameters, so anything but a
    // plain name must be refused; the next line checks this for the filter's column.
    EXPECT_THROW(GetNextId("SPR_ZAL; delete from SPR_ZAL"), FbError);
    EXPECT_THROW(GetMaxIdNext("SPR_ZAL", {"max(ID_ZAL)", 1}, "ID_ZAL"), FbError);
}

TEST_F(OperDb, ApplyAndCommitMakesAListChangeVisibleToOthers) {
    FbDataset ds(MainBasa());
    ds.setSelectSql("select ID_ZAL, NAME from SPR_ZAL order by ID_ZAL");
    ds.setInsertSql("insert into SPR_ZAL (ID_ZAL, NAME) values (:ID_ZAL, :NAME)");
    ds.setModifySql("update SPR_ZAL set NAME = :NAME where ID_ZAL = :OLD_ID_ZAL");
    ds.setDeleteSql("delete from SPR_ZAL where ID_ZAL = :OLD_ID_ZAL");
    ds.setRefreshSql("select ID_ZAL, NAME from SPR_ZAL where ID_ZAL = :ID_ZAL");
    ds.open();
    ds.insert();
    // The table is empty here, so the key is 1.
    ds.setField("ID_ZAL", GetMaxIdNext("SPR_ZAL", {}, "ID_ZAL"));
    ds.setField("NAME", QStringLiteral("Зал 1"));
    ds.post();
    ApplyAndCommit(ds);

    auto other = db.attachAgain();
    // The new attachment sees the row only if the change was both sent to the database and
    // committed; either step alone would leave the count at 0.
    EXPECT_EQ(count(*other, "SPR_ZAL"), 1);
    EXPECT_FALSE(ds.hasPendingUpdates());
}

TEST_F(OperDb, RefreshBasaCommitsAndKeepsTheSharedTransaction) {
    exec("insert into SPR_ZAL values (1, 'a')");
    auto other = db.attachAgain();
    EXPECT_EQ(count(*other, "SPR_ZAL"), 0);
    RefreshBasa();
    // The transaction must still be active after the commit, since later statements go on using it
    // without starting one.
    EXPECT_TRUE(MainBasa().defaultTransaction().isActive());
    other->defaultTransaction().commitRetaining(); // a fresh read-committed view either way
    EXPECT_EQ(count(*other, "SPR_ZAL"), 1);
    exec("insert into SPR_ZAL values (2, 'b')"); // the program goes on in the same transaction
    RefreshBasa();
    EXPECT_EQ(count(*other, "SPR_ZAL"), 2);
}
