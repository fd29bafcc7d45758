#include "shell/UserList.h"

TListController::Definition UserListDefinition() {
    TListController::Definition d;
    d.table = QStringLiteral("SPR_SOTR");
    d.keyField = QStringLiteral("ID_SOTR");
    d.selectSql = QStringLiteral("select * from SPR_SOTR order by NAME");
    d.insertSql = QStringLiteral(
        "insert into SPR_SOTR (ID_SOTR, NAME, DOLJ, ID_CARD, PASS, LAW, USER_LEVEL, FULL_NAME) "
        "values (:ID_SOTR, :NAME, :DOLJ, :ID_CARD, :PASS, :LAW, :USER_LEVEL, :FULL_NAME)");
    d.modifySql = QStringLiteral(
        "update SPR_SOTR set ID_SOTR = :ID_SOTR, NAME = :NAME, DOLJ = :DOLJ, ID_CARD = :ID_CARD, "
        "PASS = :PASS, LAW = :LAW, USER_LEVEL = :USER_LEVEL, FULL_NAME = :FULL_NAME "
        "where ID_SOTR = :OLD_ID_SOTR");
    d.deleteSql = QStringLiteral("delete from SPR_SOTR where ID_SOTR = :OLD_ID_SOTR");
    d.refreshSql = QStringLiteral("select * from SPR_SOTR where ID_SOTR = :ID_SOTR");
    return d;
}
