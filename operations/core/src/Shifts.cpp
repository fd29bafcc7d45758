#include "operations/Shifts.h"

TListController::Definition ShiftListDefinition() {
    TListController::Definition d;
    d.table = QStringLiteral("SPR_SMENA");
    d.keyField = QStringLiteral("ID_SMENA");
    d.keyGenerator = QStringLiteral("GEN_ID_SMENA");
    d.selectSql = QStringLiteral("select * from SPR_SMENA order by id_smena");
    d.insertSql =
        QStringLiteral("insert into SPR_SMENA (DATETIME_BEG, ID_SMENA, ID_SOTR, SOTR_NAME) "
                       "values (:DATETIME_BEG, :ID_SMENA, :ID_SOTR, :SOTR_NAME)");
    d.modifySql = QStringLiteral("update SPR_SMENA set DATETIME_BEG = :DATETIME_BEG, "
                                 "ID_SMENA = :ID_SMENA, ID_SOTR = :ID_SOTR, SOTR_NAME = :SOTR_NAME "
                                 "where ID_SMENA = :OLD_ID_SMENA");
    d.deleteSql = QStringLiteral("delete from SPR_SMENA where ID_SMENA = :OLD_ID_SMENA");
    d.refreshSql =
        QStringLiteral("select DATETIME_BEG, ID_SMENA, ID_SOTR, SOTR_NAME from SPR_SMENA "
                       "where ID_SMENA = :ID_SMENA");
    return d;
}
