#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"
#include "fb/FbSqlLexer.h"

#include <gtest/gtest.h>

namespace {

// What the statement layer makes of a text: each literal, quoted name and comment as the
// server reads it, and the parameters it binds.
struct LexCase {
    const char* what;
    const char* sql;
    std::vector<const char*> opaque; // literals, quoted names, comments, in order
    QStringList parameters;
};

std::vector<QString> opaqueParts(const QString& sql) {
    std::vector<QString> out;
    fbSqlForEachToken(sql, [&](const FbSqlToken& t) {
        if (t.isOpaque())
            out.push_back(t.text(sql).toString());
    });
    return out;
}

TEST(FbSqlLexer, ReadsLiteralsCommentsAndParametersAsTheServerDoes) {
    const LexCase cases[] = {
        {"plain literal with a doubled quote",
         "select 'it''s :no', :Y from T",
         {"'it''s :no'"},
         {"Y"}},
        {"alternative literal hides a marker and a quote",
         "select q'{it's :no}' from T where A = :Y",
         {"q'{it's :no}'"},
         {"Y"}},
        {"each bracket pair and any other delimiter",
         "select q'(a)', Q'[b]', q'<c>', q'!d'!', q'zez' from T",
         {"q'(a)'", "Q'[b]'", "q'<c>'", "q'!d'!'", "q'zez'"},
         {}},
        {"the literal ends at the first closing delimiter with a quote",
         "select q'{a}}' || :B, q'{}' from T",
         {"q'{a}}'", "q'{}'"},
         {"B"}},
        {"an alternative literal that never closes is the word q and a plain literal",
         "select q'abc' from T where A = :Y",
         {"'abc'"},
         {"Y"}},
        {"a delimiter outside ASCII never closes", "select q'ЖaЖ' || :Y", {"'ЖaЖ'"}, {"Y"}},
        {"q inside a word starts no literal",
         "select aq'{x' from T where A = 'y}'",
         {"'{x'", "'y}'"},
         {}},
        {"a literal right after a number", "select 1q'{:X}', :Y", {"q'{:X}'"}, {"Y"}},
        {"a malformed exponent gives its letters to a word",
         "select 1eq'<'>', :Y, '>'",
         {"'<'", "', :Y, '", "'"},
         {}},
        {"hexadecimal literal", "select x'4142', :Y, x'4' from T", {"x'4142'", "'4'"}, {"Y"}},
        {"quoted names and both comment forms",
         "select \"a:b\" /* :C */ -- :D\n, :E from T",
         {"\"a:b\"", "/* :C */", "-- :D"},
         {"E"}},
        {"parameter names take $ and Cyrillic letters",
         "select :A$B, :Код_2 from T where :_x = 1",
         {},
         {"A$B", "КОД_2", "_X"}},
        {"an introducer before a literal", "select _utf8'x' || :P", {"'x'"}, {"P"}},
        {"unterminated literal runs to the end", "select 'open :X", {"'open :X"}, {}},
        {"q'?...' that does not close could be closed by the marker of a parameter",
         "select q'?a' from T where A = :p', gen_id(G, 1), '",
         {"q'?a' from T where A = :p', gen_id(G, 1), '"},
         {}},
    };
    for (const LexCase& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        std::vector<QString> expected;
        for (const char* o : c.opaque)
            expected.push_back(QString::fromUtf8(o));
        EXPECT_EQ(opaqueParts(sql), expected) << c.what;
        EXPECT_EQ(FbParsedSql::parse(sql).positions, c.parameters) << c.what;
    }
}

// The server itself says where each literal ends: a marker we took from inside one, or one we
// left inside, would change the value it returns or the number of values it asks for.
TEST(FbSqlLexer, AgreesWithTheServerOnLiteralsAndMarkers) {
    FbTestDb db;
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select q'{:A}' || :B from rdb$database", ":Ax"},
        {"select q'!it's :A!' || :B from rdb$database", "it's :Ax"},
        {"select q'{a}}' || :B from rdb$database", "a}x"},
        {"select q'(a(b)' || :B from rdb$database", "a(bx"},
        {"select q'{a}x}' || q'{}' || :B from rdb$database", "a}xx"},
        {"select 'q''{' || :B || '}''' from rdb$database", "q'{x}'"},
        {"select /* :A */ :B -- :C\n from rdb$database", "x"},
        {"select :A$B || :B from rdb$database", "$x"},
    };
    for (const Case& c : cases) {
        // A marker alone says nothing of its type: each value goes in as a short text.
        QString sql = QString::fromUtf8(c.sql);
        sql.replace(QStringLiteral(":B"), QStringLiteral("cast(:B as varchar(5))"));
        sql.replace(QStringLiteral(":A$B"), QStringLiteral("cast(:A$B as varchar(5))"));
        FbQuery q(db.conn(), sql);
        for (const QString& name : q.paramNames())
            q.setParam(name, name == QStringLiteral("A$B") ? FbValue(QStringLiteral("$"))
                                                           : FbValue(QStringLiteral("x")));
        try {
            EXPECT_EQ(q.scalar().toString(), QString::fromUtf8(c.expected)) << c.sql;
        } catch (const FbError& e) {
            ADD_FAILURE() << c.sql << ": " << e.text().toStdString();
        }
    }
}

// Were ":p" below taken for a parameter, the server would read "q'?a' ... = ?'" as one literal
// and run gen_id; it must get the text as written, which it refuses.
TEST(FbSqlLexer, AMarkerNeverClosesAnAlternativeLiteral) {
    FbTestDb db;
    db.runScript(QStringLiteral("create generator G;"));
    FbQuery q(db.conn(), QStringLiteral("select q'?a' as x from rdb$database where 1 = :p', "
                                        "gen_id(G, 1) as y, 'z' as w from rdb$database --'"));
    EXPECT_TRUE(q.paramNames().isEmpty());
    EXPECT_THROW(q.exec(), FbError);
    EXPECT_EQ(FbQuery(db.conn(), QStringLiteral("select gen_id(G, 0) from rdb$database"))
                  .scalar()
                  .toInt(),
              0);
}

// Report datasets run in a read-only transaction: a statement that reads like a select but
// writes through a procedure is refused by the server itself.
TEST(FbTransaction, ReadOnlyRefusesAWriteHiddenInASelect) {
    FbTestDb db;
    db.runScript(QStringLiteral("create table W (ID integer);\n"
                                "SET TERM ^ ;\n"
                                "create procedure P returns (N integer) as\n"
                                "begin\n"
                                "  insert into W values (1);\n"
                                "  N = 1;\n"
                                "  suspend;\n"
                                "end^\n"
                                "SET TERM ; ^\n"));
    {
        FbTransaction ro(db.conn(), FbTransaction::Mode::ReadOnlyReadCommitted);
        FbQuery q(db.conn(), ro, QStringLiteral("select N from P"));
        EXPECT_THROW(q.scalar(), FbError);
        ro.rollback();
    }
    EXPECT_EQ(FbQuery(db.conn(), QStringLiteral("select count(*) from W")).scalar().toInt(), 0);
}

TEST(FbScriptSplit, AnAlternativeLiteralKeepsItsTerminators) {
    const auto st = FbScript::split(
        QStringLiteral("insert into A values (q'{a;b}');\ninsert into A values (q'!;'!');"));
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].sql, QStringLiteral("insert into A values (q'{a;b}')"));
    EXPECT_EQ(st[1].sql, QStringLiteral("insert into A values (q'!;'!')"));
    EXPECT_EQ(st[1].line, 2);
    // White space the server does not take for blanks (a vertical tab) still leaves a statement of
    // comments alone empty, so nothing is run for it.
    const auto tail = FbScript::split(QStringLiteral("select 1 from T;\n\v\v-- only a comment\v"));
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].line, 1);
}

} // namespace
