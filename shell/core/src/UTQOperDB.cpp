/*
 * Holds the main database connection and lets the query and key helpers fall back on it when they
 * get a null connection. SetMainBasa must come before any such call, because MainBasa throws
 * without a connection.
 */
#include "shell/UTQOperDB.h"

#include "fb/FbError.h"
#include "fb/FbKeys.h"

namespace {

// Not owned: whoever sets it keeps the connection alive while it is in use here.
FbConnection* g_mainBasa = nullptr;

FbConnection& connOrMain(FbConnection* conn) {
    return conn ? *conn : MainBasa();
}

} // namespace

void SetMainBasa(FbConnection* conn) {
    g_mainBasa = conn;
}

FbConnection& MainBasa() {
    if (!g_mainBasa)
        throw FbError(QStringLiteral("Нет подключения к базе данных"));
    return *g_mainBasa;
}

bool HasMainBasa() {
    return g_mainBasa != nullptr;
}

// Pass open as false for a statement with parameters, then set them and call exec.
std::unique_ptr<FbQuery> CreateQuery(const QString& sql, bool open, FbConnection* conn) {
    auto q = std::make_unique<FbQuery>(connOrMain(conn));
    if (!sql.isEmpty()) {
        q->setSql(sql);
        if (open)
            q->exec();
    }
    return q;
}

int GetGenValue(const QString& generator, FbConnection* conn) {
    return fbGetGenValue(connOrMain(conn), generator);
}

int GetNextId(const QString& generator, FbConnection* conn) {
    return fbGetNextId(connOrMain(conn), generator);
}

int GetMaxIdNext(const QString& table, const IdFilter& filter, const QString& column,
                 FbConnection* conn) {
    return fbGetMaxIdNext(connOrMain(conn), table, {filter.column, filter.value}, column);
}

void ApplyAndCommit(FbDataset& dataset) {
    dataset.applyAndCommit();
}

void RefreshBasa() {
    MainBasa().defaultTransaction().commitRetaining();
}
