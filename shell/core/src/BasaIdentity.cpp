/*
 * Looks for a stored identity first and inserts one only when none is found; after the commit the
 * loop goes round, so the value returned is the one read back from the table, whoever inserted it.
 */
#include "shell/BasaIdentity.h"

#include "fb/FbConnection.h"
#include "fb/FbError.h"
#include "fb/FbQuery.h"

#include <QThread>

namespace {

QString stored(FbConnection& conn) {
    FbQuery q(conn, QStringLiteral("select ID_BASA from SYS_BASA where ID_ROW = 1"));
    q.exec();
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

} // namespace

QString BasaIdentity(FbConnection& conn) {
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        if (const QString id = stored(conn); !id.isEmpty())
            return id;
        FbTransaction t(conn);
        try {
            t.start();
            // As basa.sql makes it.
            FbQuery q(conn, t,
                      QStringLiteral("insert into SYS_BASA (ID_ROW, ID_BASA) values (1, "
                                     "lower(replace(uuid_to_char(gen_uuid()), '-', '')))"));
            q.exec();
            t.commit();
        } catch (const FbError&) {
            // A failed rollback is swallowed so that the throw below still passes on the first
            // error.
            if (t.isActive()) {
                try {
                    t.rollback();
                } catch (...) {
                }
            }
            // Another workstation is making it (its row not committed yet, or committed since):
            // read again a moment later.
            if (conn.isLost() || attempt >= kAttempts)
                throw;
            // Only a failed attempt waits: 19 pauses of 50 ms, about a second, before the 20th
            // failure is thrown.
            QThread::msleep(50);
        }
    }
}
