/*
 * Checks the helpers that hand out integer keys, either from a generator or as the largest key in
 * a table plus one. The fixture scripts a fresh database for each test, so the expected numbers
 * follow from the rows and calls made earlier in the same test. Names reach the helpers as text,
 * so many checks are about which names are refused; others cover results too big for 32 bits.
 */
#include "FbTestDb.h"
#include "fb/FbKeys.h"
#include "fb/FbQuery.h"

#include <gtest/gtest.h>

namespace {

class Keys : public ::testing::Test {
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
    }

    FbTestDb db;
};

} // namespace

TEST_F(Keys, GeneratorsCurrentAndNextValue) {
    FbConnection& c = db.conn();
    EXPECT_EQ(fbGetGenValue(c, "GEN_ID_DOC"), 0);
    EXPECT_EQ(fbGetNextId(c, "GEN_ID_DOC"), 1);
    // Lower case finds the same generator, so the count goes on from 1 to 2. The reading after it
    // still gives 2 because fbGetGenValue does not step the generator.
    EXPECT_EQ(fbGetNextId(c, "gen_id_doc"), 2);
    EXPECT_EQ(fbGetGenValue(c, "GEN_ID_DOC"), 2);
    EXPECT_EQ(fbGetGenValue(c, "GEN_ID_SMENA"), 0);
    auto other = db.attachAgain();
    EXPECT_EQ(fbGetNextId(*other, "GEN_ID_DOC"), 3); // generators are outside transactions
    // A value beyond 32 bits is refused rather than cut to a wrong key.
    EXPECT_THROW(fbGetGenValue(c, "GEN_BIG"), FbError);
    EXPECT_THROW(fbGetGenValue(c, "NO_SUCH_GEN"), FbError);
}

TEST_F(Keys, NamesThatAreNoPlainIdentifiersAreRefused) {
    FbConnection& c = db.conn();
    db.runScript("insert into SPR_ZAL values (1, 'a');");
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
        EXPECT_THROW(fbGetGenValue(c, name), FbError) << name.toStdString();
        EXPECT_THROW(fbGetNextId(c, name), FbError) << name.toStdString();
        EXPECT_THROW(fbGetMaxIdNext(c, name, {}, "ID_ZAL"), FbError) << name.toStdString();
        EXPECT_THROW(fbGetMaxIdNext(c, "SPR_ZAL", {}, name), FbError) << name.toStdString();
        if (!name.isEmpty()) { // an empty filter column means no filter
            EXPECT_THROW(fbGetMaxIdNext(c, "SPR_ZAL", {name, 1}, "ID_ZAL"), FbError)
                << name.toStdString();
        }
    }
    // Pasted into a gen_id call, the second name above would have stepped the generator by 5, and
    // the third would have emptied the table. The counter at 0 and the one row left show that
    // neither took effect.
    EXPECT_EQ(fbGetGenValue(c, "GEN_ID_DOC"), 0);
    EXPECT_EQ(FbQuery(c, "select count(*) from SPR_ZAL").scalar().toInt(), 1);
}

TEST_F(Keys, MaxIdNextOverTheTableOrOneDocument) {
    FbConnection& c = db.conn();
    EXPECT_EQ(fbGetMaxIdNext(c, "SPR_ZAL", {}, "ID_ZAL"), 1); // empty table
    db.runScript("insert into SPR_ZAL values (5, 'a'); insert into SPR_ZAL values (2, 'b');");
    EXPECT_EQ(fbGetMaxIdNext(c, "SPR_ZAL", {}, "ID_ZAL"), 6);

    db.runScript("insert into DOC_EXP_CNT values (1, 100, 'a');"
                 "insert into DOC_EXP_CNT values (4, 100, 'b');"
                 "insert into DOC_EXP_CNT values (9, 200, 'c');");
    struct Case {
        FbKeyFilter filter;
        int next;
    } cases[] = {
        {{}, 10},
        {{"ID_DOC", 100}, 5},
        {{"ID_DOC", 200}, 10},
        {{"ID_DOC", 300}, 1}, // no line yet
        {{"id_doc", 100}, 5},
        {{"ID_DOC", FbValue()}, 1}, // a document not saved yet has no lines
    };
    for (const Case& k : cases)
        EXPECT_EQ(fbGetMaxIdNext(c, "DOC_EXP_CNT", k.filter, "ID_CNT"), k.next)
            << k.filter.column.toStdString() << " " << k.filter.value.toString().toStdString();

    // The largest int itself fits, but the key after it, 2147483648, does not, so the call must
    // throw.
    db.runScript("insert into BIG values (2147483647);");
    EXPECT_THROW(fbGetMaxIdNext(c, "BIG", {}, "ID"), FbError);
}
