/*
 * Gets integer keys from Firebird, either from a generator or as the highest value of a column
 * plus one, and throws rather than cut a number that does not fit 32 bits. Names go into the SQL
 * text, where parameters cannot stand, so they pass fbRequireIdentifier first.
 */
#include "fb/FbKeys.h"

#include "fb/FbNames.h"
#include "fb/FbQuery.h"

#include <limits>

namespace {

[[noreturn]] void tooWide(const QString& what, qint64 n) {
    throw FbError(QStringLiteral("Значение %1 (%2) не помещается в 32 бита").arg(what).arg(n));
}

// Null counts as 0; a value that does not convert to an integer is an error.
int toKey(const FbValue& v, const QString& what) {
    bool ok = false;
    qint64 n = v.isNull() ? 0 : v.toInt64(&ok);
    if (!v.isNull() && !ok)
        throw FbError(QStringLiteral("Значение %1 не является целым числом").arg(what));
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        tooWide(what, n);
    return int(n);
}

int genId(FbConnection& conn, const QString& generator, int step) {
    fbRequireIdentifier(generator);
    FbQuery q(
        conn,
        QStringLiteral("select gen_id(%1, %2) id from RDB$DATABASE").arg(generator).arg(step));
    return toKey(q.scalar(), generator);
}

} // namespace

int fbGetGenValue(FbConnection& conn, const QString& generator) {
    // A step of 0 reads the generator without advancing it.
    return genId(conn, generator, 0);
}

int fbGetNextId(FbConnection& conn, const QString& generator) {
    return genId(conn, generator, 1);
}

int fbGetMaxIdNext(FbConnection& conn, const QString& table, const FbKeyFilter& filter,
                   const QString& column) {
    fbRequireIdentifier(table);
    fbRequireIdentifier(column);
    QString sql = QStringLiteral("select max(%1) id from %2").arg(column, table);
    if (!filter.isEmpty()) {
        fbRequireIdentifier(filter.column);
        sql += QStringLiteral(" where %1 = :FILTER_VALUE").arg(filter.column);
    }
    FbQuery q(conn, sql);
    if (!filter.isEmpty())
        q.setParam(QStringLiteral("FILTER_VALUE"), filter.value);
    FbValue max = q.scalar();
    // No rows give 1, a maximum of 41 gives 42. The sum is done in 64 bits, so 2147483647 reaches
    // the check below instead of overflowing.
    qint64 next = max.isNull() ? 1 : qint64(toKey(max, column)) + 1;
    if (next > std::numeric_limits<int>::max())
        tooWide(column, next);
    return int(next);
}
