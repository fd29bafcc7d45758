/*
 * Deletes rows with the table's own trigger switched off, committing each step, and switches the
 * trigger back on even when the delete throws, after which the exception goes on to the caller.
 */
#include "OlderRows.h"

#include "fb/FbNames.h"
#include "fb/FbQuery.h"

void DeleteAsOlderVersion(FbConnection& conn, const QString& table, const QString& where,
                          const FbValue& id) {
    fbRequireIdentifier(table);
    FbTransaction& t = conn.defaultTransaction();
    // The trigger that takes a deleted row's key idles meanwhile.
    const QString trigger = table + QStringLiteral("_KEYS_GONE");
    FbQuery(conn, QStringLiteral("alter trigger %1 inactive").arg(trigger)).exec();
    // Firebird applies the trigger's new state at commit, so the delete must come after it.
    t.commitRetaining();
    const auto activate = [&] {
        FbQuery(conn, QStringLiteral("alter trigger %1 active").arg(trigger)).exec();
        t.commitRetaining();
    };
    try {
        FbQuery del(conn, QStringLiteral("delete from %1 where %2").arg(table, where));
        if (del.hasParam(QStringLiteral("ID")))
            del.setParam(QStringLiteral("ID"), id);
        del.exec();
        t.commitRetaining();
    } catch (...) {
        t.rollback();
        activate();
        throw;
    }
    activate();
}
