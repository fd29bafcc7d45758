#include "FbTestDb.h"
#include "shell/UTQOperDB.h"

#include "fb/FbError.h"

#include <gtest/gtest.h>

namespace {

class OperDb : public ::testing::Test {
protected:
    void SetUp() override {
        db.runScript(QStringLiteral(R"(
            create table SPR_ZAL (ID_ZAL integer not null primary key, NAME varchar(50));
            create table DOC_EXP_CNT (ID_CNT integer not null, ID_DOC integer not null,
                                      NAME varchar(50), primary key (ID_DOC, ID_CNT));
            create table BIG (ID bigint not null primary key);
            create generator GEN_ID_DOC;
            create generator GEN_ID_SMENA;
            create generator GEN_BIG;
            set generator GEN_BIG to 4000000000;
            commit;
        )"));
        SetMainBasa(&db.conn());
    }
    void TearDown() override { SetMainBasa(nullptr); }

    int count(FbConnection& c, const QString& table) {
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
    EXPECT_EQ(&blank->connection(), &db.conn());

    auto opened = CreateQuery("select NAME from SPR_ZAL where ID_ZAL = 1", true);
    ASSERT_TRUE(opened->next());
    EXPECT_EQ(opened->value("NAME").toString(), "Сауна");

    // Without the open flag nothing runs yet.
    auto pending = CreateQuery("insert into SPR_ZAL values (2, 'x')");
    EXPECT_EQ(count(db.conn(), "SPR_ZAL"), 1);
    pending->exec();
    EXPECT_EQ(count(db.conn(), "SPR_ZAL"), 2);

    auto other = db.attachAgain();
    auto onOther = CreateQuery("select count(*) from SPR_ZAL", true, other.get());
    EXPECT_EQ(&onOther->connection(), other.get());
    ASSERT_TRUE(onOther->next());
    EXPECT_EQ(onOther->value(0).toInt(), 0); // the first connection has not committed
}

TEST_F(OperDb, GeneratorsCurrentAndNextValue) {
    EXPECT_EQ(GetGenValue("GEN_ID_DOC"), 0);
    EXPECT_EQ(GetNextId("GEN_ID_DOC"), 1);
    EXPECT_EQ(GetNextId("gen_id_doc"), 2);
    EXPECT_EQ(GetGenValue("GEN_ID_DOC"), 2);
    EXPECT_EQ(GetGenValue("GEN_ID_SMENA"), 0);
    auto other = db.attachAgain();
    EXPECT_EQ(GetNextId("GEN_ID_DOC", other.get()), 3); // generators are outside transactions
    // A value beyond 32 bits is refused rather than cut to a wrong key.
    EXPECT_THROW(GetGenValue("GEN_BIG"), FbError);
    EXPECT_THROW(GetGenValue("NO_SUCH_GEN"), FbError);
}

TEST_F(OperDb, NamesThatAreNoPlainIdentifiersAreRefused) {
    exec("insert into SPR_ZAL values (1, 'a')");
    const QString bad[] = {
        "",
        "GEN_ID_DOC, 5) id from RDB$DATABASE --",
        "SPR_ZAL; delete from SPR_ZAL",
        "\"SPR_ZAL\"",
        "1ABC",
        "ID ZAL",
        "max(ID_ZAL)",
    };
    for (const QString& name : bad) {
        EXPECT_THROW(GetGenValue(name), FbError) << name.toStdString();
        EXPECT_THROW(GetNextId(name), FbError) << name.toStdString();
        EXPECT_THROW(GetMaxIdNext(name, {}, "ID_ZAL"), FbError) << name.toStdString();
        EXPECT_THROW(GetMaxIdNext("SPR_ZAL", {}, name), FbError) << name.toStdString();
        if (!name.isEmpty()) { // an empty filter column means no filter
            EXPECT_THROW(GetMaxIdNext("SPR_ZAL", {name, 1}, "ID_ZAL"), FbError)
                << name.toStdString();
        }
    }
    EXPECT_EQ(GetGenValue("GEN_ID_DOC"), 0);
    EXPECT_EQ(count(db.conn(), "SPR_ZAL"), 1);
}

TEST_F(OperDb, MaxIdNextOverTheTableOrOneDocument) {
    EXPECT_EQ(GetMaxIdNext("SPR_ZAL", {}, "ID_ZAL"), 1); // empty table
    exec("insert into SPR_ZAL values (5, 'a')");
    exec("insert into SPR_ZAL values (2, 'b')");
    EXPECT_EQ(GetMaxIdNext("SPR_ZAL", {}, "ID_ZAL"), 6);

    exec("insert into DOC_EXP_CNT values (1, 100, 'a')");
    exec("insert into DOC_EXP_CNT values (4, 100, 'b')");
    exec("insert into DOC_EXP_CNT values (9, 200, 'c')");
    struct Case {
        IdFilter filter;
        int next;
    } cases[] = {
        {{}, 10},
        {{"ID_DOC", 100}, 5},
        {{"ID_DOC", 200}, 10},
        {{"ID_DOC", 300}, 1}, // no line yet
        {{"id_doc", 100}, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMaxIdNext("DOC_EXP_CNT", c.filter, "ID_CNT"), c.next)
            << c.filter.column.toStdString() << " " << c.filter.value;

    exec("insert into BIG values (2147483647)");
    EXPECT_THROW(GetMaxIdNext("BIG", {}, "ID"), FbError);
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
    ds.setField("ID_ZAL", GetMaxIdNext("SPR_ZAL", {}, "ID_ZAL"));
    ds.setField("NAME", QStringLiteral("Зал 1"));
    ds.post();
    ApplyAndCommit(ds);

    auto other = db.attachAgain();
    EXPECT_EQ(count(*other, "SPR_ZAL"), 1);
    EXPECT_FALSE(ds.hasPendingUpdates());
}

TEST_F(OperDb, RefreshBasaCommitsAndKeepsTheSharedTransaction) {
    exec("insert into SPR_ZAL values (1, 'a')");
    auto other = db.attachAgain();
    EXPECT_EQ(count(*other, "SPR_ZAL"), 0);
    RefreshBasa();
    EXPECT_TRUE(MainBasa().defaultTransaction().isActive());
    other->defaultTransaction().commitRetaining(); // a fresh read-committed view either way
    EXPECT_EQ(count(*other, "SPR_ZAL"), 1);
    exec("insert into SPR_ZAL values (2, 'b')"); // the program goes on in the same transaction
    RefreshBasa();
    EXPECT_EQ(count(*other, "SPR_ZAL"), 2);
}
