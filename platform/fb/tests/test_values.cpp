/*
 * Checks how values convert and compare, how named parameters become question marks, and which
 * names pass as identifiers. The tests share no state and open no database, so each can run alone
 * and in any order.
 */
#include "fb/FbNames.h"
#include "fb/FbQuery.h"
#include "fb/FbValue.h"

#include <gtest/gtest.h>

TEST(FbValue, ConvertsLenientlyAndComparesExactly) {
    EXPECT_EQ(FbValue("42").toInt(), 42);
    // A text must be a number throughout: the leading 4 is not salvaged, and the failure gives 0
    // instead of throwing.
    EXPECT_EQ(FbValue("4x").toInt(), 0);
    EXPECT_EQ(FbValue().toInt(), 0);
    EXPECT_EQ(FbValue(int64_t(1) << 40).toInt(), 0); // does not fit 32 bits
    EXPECT_EQ(FbValue(Decimal{1250, 2}).toDecimal(2).units, 1250);
    // Both are 12.5 (1250 with two decimals, 125 with one), so equality goes by amount, not by
    // stored units.
    EXPECT_TRUE(FbValue(Decimal{1250, 2}) == FbValue(Decimal{125, 1}));
    EXPECT_TRUE(FbValue(12) == FbValue(Decimal{1200, 2}));
    // Null reads as 0 through toInt but is not equal to 0.
    EXPECT_FALSE(FbValue(0) == FbValue());
    EXPECT_TRUE(FbValue() == FbValue::null());
    EXPECT_EQ(FbValue(QDate(2026, 3, 5)).toString(), QStringLiteral("05.03.2026"));
    EXPECT_TRUE(FbValue(QDate()).isNull());
}

TEST(FbParsedSql, FindsNamedParametersOutsideTextAndComments) {
    struct Case {
        const char* sql;
        const char* expected;
        QStringList names;
    } cases[] = {
        {"select * from T where ID = :ID", "select * from T where ID = ?", {"ID"}},
        {"update T set A = :a, B = :Б where ID = :id",
         "update T set A = ?, B = ? where ID = ?",
         {"A", "Б", "ID"}},
        {"select ':X' from T where A = :Код_Документа",
         "select ':X' from T where A = ?",
         {"КОД_ДОКУМЕНТА"}},
        {"select 1 -- :NOT\nfrom T /* :NOR */ where \"a:b\" = :Y",
         "select 1 -- :NOT\nfrom T /* :NOR */ where \"a:b\" = ?",
         {"Y"}},
        {"select 'it''s :no' from T", "select 'it''s :no' from T", {}},
    };
    for (const Case& c : cases) {
        FbParsedSql p = FbParsedSql::parse(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.expected));
        // Names come back upper-cased in marker order, so :a is listed as A.
        EXPECT_EQ(p.positions, c.names) << c.sql;
    }
}

TEST(FbNames, AcceptsOnlyPlainIdentifiers) {
    for (const char* good : {"SPR_SOTR", "GEN_ID_DOC", "gen_ver", "RDB$DATABASE", "Таблица"})
        EXPECT_TRUE(fbIsIdentifier(QString::fromUtf8(good))) << good;
    // 1ABC fails only for its leading digit.
    for (const char* bad : {"", "1ABC", "A B", "T;drop table X", "A'", "A--", "\"A\"", "a.b"})
        EXPECT_FALSE(fbIsIdentifier(QString::fromUtf8(bad))) << bad;
    EXPECT_THROW(fbRequireIdentifier(QStringLiteral("x;y")), FbError);
}
