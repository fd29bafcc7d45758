/*
 * Answers whether a query keyed by a parent id finds anything, fetching at most one row.
 */
#include "operations/TreeRows.h"

#include "fb/FbQuery.h"

bool HasChildRows(FbConnection& conn, const QString& sql, int idUpper) {
    FbQuery q(conn, sql);
    q.setParam(QStringLiteral("id_upper"), idUpper);
    q.exec();
    const bool some = q.next();
    q.close();
    return some;
}
