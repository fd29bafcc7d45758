#include "shell/UTQOperDB.h"

#include "fb/FbError.h"
#include "fb/FbNames.h"

#include <limits>

namespace {

FbConnection* g_mainBasa = nullptr;

FbConnection& connOrMain(FbConnection* conn) {
    return conn ? *conn : MainBasa();
}

int toKey(const FbValue& v, const QString& what) {
    bool ok = false;
    qint64 n = v.isNull() ? 0 : v.toInt64(&ok);
    if (!v.isNull() && !ok)
        throw FbError(QStringLiteral("Значение %1 не является целым числом").arg(what));
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw FbError(QStringLiteral("Значение %1 (%2) не помещается в 32 бита").arg(what).arg(n));
    return int(n);
}

int genId(const QString& generator, int step, FbConnection* conn) {
    fbRequireIdentifier(generator);
    FbQuery q(
        connOrMain(conn),
        QStringLiteral("select gen_id(%1, %2) id from RDB$DATABASE").arg(generator).arg(step));
    return toKey(q.scalar(), generator);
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
    return genId(generator, 0, conn);
}

int GetNextId(const QString& generator, FbConnection* conn) {
    return genId(generator, 1, conn);
}

int GetMaxIdNext(const QString& table, const IdFilter& filter, const QString& column,
                 FbConnection* conn) {
    fbRequireIdentifier(table);
    fbRequireIdentifier(column);
    QString sql = QStringLiteral("select max(%1) id from %2").arg(column, table);
    if (!filter.isEmpty()) {
        fbRequireIdentifier(filter.column);
        sql += QStringLiteral(" where %1 = :FILTER_VALUE").arg(filter.column);
    }
    FbQuery q(connOrMain(conn), sql);
    if (!filter.isEmpty())
        q.setParam(QStringLiteral("FILTER_VALUE"), filter.value);
    FbValue max = q.scalar();
    qint64 next = max.isNull() ? 1 : qint64(toKey(max, column)) + 1;
    if (next > std::numeric_limits<int>::max())
        throw FbError(
            QStringLiteral("Значение %1 (%2) не помещается в 32 бита").arg(column).arg(next));
    return int(next);
}

void ApplyAndCommit(FbDataset& dataset) {
    dataset.applyAndCommit();
}

void RefreshBasa() {
    MainBasa().defaultTransaction().commitRetaining();
}
