/*
 * Builds parameterized insert, update and delete texts for one table. Names go in as given, and a
 * column's name doubles as its parameter's name.
 */
#include "fb/FbTableSql.h"

namespace {

// The names, each written into the pattern (%1 the name), between separators.
QString joinedNames(const QStringList& names, const QString& pattern, const QString& separator) {
    QStringList parts;
    for (const QString& n : names)
        parts << pattern.arg(n);
    return parts.join(separator);
}

// For ID and LINE: "ID = :OLD_ID and LINE = :OLD_LINE". The prefix keeps the old key apart from a
// new value for the same column. The list must not be empty, or nothing follows "where".
QString byOldKey(const QStringList& keyColumns) {
    return joinedNames(keyColumns, QStringLiteral("%1 = :OLD_%1"), QStringLiteral(" and "));
}

} // namespace

QString fbInsertSql(const QString& table, const QStringList& columns) {
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, columns.join(QStringLiteral(", ")),
             joinedNames(columns, QStringLiteral(":%1"), QStringLiteral(", ")));
}

QString fbModifySql(const QString& table, const QStringList& columns,
                    const QStringList& keyColumns) {
    return QStringLiteral("update %1 set %2 where %3")
        .arg(table, joinedNames(columns, QStringLiteral("%1 = :%1"), QStringLiteral(", ")),
             byOldKey(keyColumns));
}

QString fbDeleteSql(const QString& table, const QStringList& keyColumns) {
    return QStringLiteral("delete from %1 where %2").arg(table, byOldKey(keyColumns));
}
