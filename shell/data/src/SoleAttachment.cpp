/*
 * Answers who else is attached to the database, once as a verdict for operations that need it
 * alone and once as a list for display. Both functions query in a read-only transaction of their
 * own and commit it before returning, which leaves the program's shared transaction out of it.
 */
#include "shell/SoleAttachment.h"

#include "fb/FbQuery.h"

#include <QSysInfo>

SoleAttachmentCheck CheckSoleAttachment(FbConnection& conn) {
    SoleAttachmentCheck check;
    check.attachments = int(conn.attachedUsers().size());
    FbTransaction tr(conn, FbTransaction::Mode::ReadOnlyReadCommitted);
    FbQuery q(conn, tr,
              QStringLiteral("select trim(current_user), trim(current_role), "
                             "(select trim(mon$owner) from mon$database) from rdb$database"));
    q.exec();
    q.next();
    check.user = q.value(0).toString();
    // Any one of the three is enough: the SYSDBA account, the owner's account or the RDB$ADMIN
    // role.
    const bool seesAll = check.user == u"SYSDBA" || check.user == q.value(2).toString() ||
                         q.value(1).toString() == u"RDB$ADMIN";
    q.close();
    tr.commit();
    // Seen attachments outweigh limited sight: an ordinary account that counts 2 gets
    // OthersAttached, one that counts 1 gets OthersUnseen, and SYSDBA counting 1 keeps the default
    // Sole.
    if (check.attachments > 1)
        check.result = SoleAttachmentCheck::Result::OthersAttached;
    else if (!seesAll)
        check.result = SoleAttachmentCheck::Result::OthersUnseen;
    return check;
}

QList<ConnectedUser> ConnectedUsers(FbConnection& conn) {
    // The program's user is the session variable its login sets in each attachment.
    FbTransaction tr(conn, FbTransaction::Mode::ReadOnlyReadCommitted);
    // The left join keeps attachments where nobody has logged in, which then show the server
    // account. A null transaction id restricts the match to session variables.
    FbQuery q(conn, tr,
              QStringLiteral(
                  "select a.MON$TIMESTAMP, trim(coalesce(a.MON$REMOTE_HOST, a.MON$REMOTE_ADDRESS, "
                  "'')), trim(coalesce(v.MON$VARIABLE_VALUE, a.MON$USER)) "
                  "from MON$ATTACHMENTS a left join MON$CONTEXT_VARIABLES v "
                  "on v.MON$ATTACHMENT_ID = a.MON$ATTACHMENT_ID and v.MON$TRANSACTION_ID is null "
                  "and v.MON$VARIABLE_NAME = 'TQ_USER_NAME' "
                  "where coalesce(a.MON$SYSTEM_FLAG, 0) = 0 "
                  "order by a.MON$TIMESTAMP, a.MON$ATTACHMENT_ID"));
    q.exec();
    QList<ConnectedUser> users;
    while (q.next()) {
        QString computer = q.value(1).toString();
        if (computer.isEmpty())
            computer = QSysInfo::machineHostName();
        users.append({q.value(0).toDateTime(), computer, q.value(2).toString()});
    }
    q.close();
    tr.commit();
    return users;
}
