/*
 * Builds the Firebird database the tests share on the first call of basaDb(), by running basa.sql
 * and then demo.sql, and hands out the same instance afterwards. The query helpers bind named
 * parameters and execute on the connection they are given, so what one test writes through
 * basaDb() can be seen by later tests unless it is rolled back.
 */
#include "BasaDb.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class BasaEnvironment : public ::testing::Environment {
public:
    // Drops the database when gtest tears its environments down, not during static destruction
    // after main.
    void TearDown() override { db.reset(); }
    std::unique_ptr<FbTestDb> db;
};

// Registered during static initialisation, before the tests run. gtest owns and deletes the
// object, so this pointer must not be deleted here.
BasaEnvironment* environment =
    static_cast<BasaEnvironment*>(::testing::AddGlobalTestEnvironment(new BasaEnvironment));

void bind(FbQuery& q, const Params& params) {
    for (const auto& [name, value] : params)
        q.setParam(name, value);
}

} // namespace

QString dbScriptPath(const QString& fileName) {
    return QStringLiteral(BRINDOVA_DB_DIR "/") + fileName;
}

FbTestDb& basaDb() {
    if (!environment->db) {
        auto db = std::make_unique<FbTestDb>(QStringLiteral("basa.fdb"));
        db->runScriptFile(dbScriptPath(QStringLiteral("basa.sql")));
        db->runScriptFile(dbScriptPath(QStringLiteral("demo.sql")));
        // Reached only when neither script threw; otherwise environment->db stays empty and the
        // next call starts over.
        environment->db = std::move(db);
    }
    return *environment->db;
}

void execSql(FbConnection& c, const QString& sql, const Params& params) {
    FbQuery q(c, sql);
    bind(q, params);
    q.exec();
}

std::vector<Row> selectRows(FbConnection& c, const QString& sql, const Params& params) {
    FbQuery q(c, sql);
    bind(q, params);
    q.exec();
    std::vector<Row> rows;
    while (q.next())
        rows.push_back(q.row());
    return rows;
}

FbValue selectOne(FbConnection& c, const QString& sql, const Params& params) {
    FbQuery q(c, sql);
    bind(q, params);
    return q.scalar();
}

// rdb$set_context runs when the row is fetched, hence selectRows.
void setSessionUser(FbConnection& c, const QString& name, int id) {
    selectRows(
        c,
        QStringLiteral("select rdb$set_context('USER_SESSION', 'TQ_USER_NAME', "
                       "cast(:NAME as varchar(100))), "
                       "rdb$set_context('USER_SESSION', 'TQ_USER_ID', cast(:ID as varchar(20))) "
                       "from rdb$database"),
        {{"NAME", name}, {"ID", QString::number(id)}});
}

void clearSessionUser(FbConnection& c) {
    selectRows(c, QStringLiteral("select rdb$set_context('USER_SESSION', 'TQ_USER_NAME', null), "
                                 "rdb$set_context('USER_SESSION', 'TQ_USER_ID', null) "
                                 "from rdb$database"));
}

Decimal dec(const char* text) {
    bool ok = false;
    Decimal d = Decimal::fromString(QString::fromUtf8(text), &ok);
    EXPECT_TRUE(ok) << text;
    return d;
}
