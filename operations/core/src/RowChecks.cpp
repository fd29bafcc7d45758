/*
 * Checks on a row about to be posted that let old stored values pass and refuse those the post
 * brings in.
 */
#include "operations/RowChecks.h"

#include "fb/FbDataset.h"
#include "fb/FbNames.h"
#include "fb/FbQuery.h"

bool PostBringsValue(const FbDataset& row, const QString& table, const QStringList& keyColumns,
                     const QString& column) {
    if (row.state() == FbDataset::State::Insert)
        return true;
    // Names cannot be bound as parameters and go into the SQL text, so each is checked first; the
    // key values are bound.
    fbRequireIdentifier(table);
    fbRequireIdentifier(column);
    QStringList where;
    for (const QString& k : keyColumns) {
        fbRequireIdentifier(k);
        where << QStringLiteral("%1 = :%1").arg(k);
    }
    FbQuery q(row.connection(), row.transaction(),
              QStringLiteral("select %1 from %2 where %3")
                  .arg(column, table, where.join(QStringLiteral(" and "))));
    for (const QString& k : keyColumns)
        q.setParam(k, row.field(k));
    q.exec();
    // With no stored row to compare, the value counts as new.
    if (!q.next())
        return true;
    const FbValue stored = q.value(0);
    const FbValue posted = row.field(column);
    // Null against null is unchanged; null against 0 is a change.
    if (stored.isNull() || posted.isNull())
        return stored.isNull() != posted.isNull();
    return stored.toExactDecimal() != posted.toExactDecimal();
}

void RefuseNegativePrice(const FbDataset& row, const QString& table, const QStringList& keyColumns,
                         const QString& column) {
    // The sign is tested first, so a price of zero or more costs no query.
    if (row.field(column).toExactDecimal() < Decimal{0, 2} &&
        PostBringsValue(row, table, keyColumns, column))
        throw FbError(QString::fromUtf8(kNegativePrice));
}
