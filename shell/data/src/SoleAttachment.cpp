#include "shell/SoleAttachment.h"

#include "fb/FbQuery.h"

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
    const bool seesAll = check.user == u"SYSDBA" || check.user == q.value(2).toString() ||
                         q.value(1).toString() == u"RDB$ADMIN";
    q.close();
    tr.commit();
    if (check.attachments > 1)
        check.result = SoleAttachmentCheck::Result::OthersAttached;
    else if (!seesAll)
        check.result = SoleAttachmentCheck::Result::OthersUnseen;
    return check;
}
