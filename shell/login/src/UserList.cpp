#include "shell/UserList.h"

TListController::Definition UserListDefinition() {
    return TableListDefinition(
        QStringLiteral("SPR_SOTR"), {QStringLiteral("ID_SOTR")},
        {"ID_SOTR", "NAME", "DOLJ", "ID_CARD", "PASS", "LAW", "USER_LEVEL", "FULL_NAME"},
        QStringLiteral("select * from SPR_SOTR order by NAME"));
}
