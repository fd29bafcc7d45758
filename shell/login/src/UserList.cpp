#include "shell/UserList.h"

#include "shell/UTQUserLaw.h"

TListController::Definition UserListDefinition() {
    TListController::Definition d = TableListDefinition(
        QStringLiteral("SPR_SOTR"), {QStringLiteral("ID_SOTR")},
        {"ID_SOTR", "NAME", "DOLJ", "ID_CARD", "PASS", "LAW", "USER_LEVEL", "FULL_NAME"},
        QStringLiteral("select * from SPR_SOTR order by NAME"));
    d.editRight = Law::UsersEdit;
    d.noEditRightText = QString::fromUtf8(kNoUsersEdit);
    return d;
}
