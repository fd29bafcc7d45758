#include "operations/Shifts.h"

#include "operations/Rights.h"

TListController::Definition ShiftListDefinition() {
    TListController::Definition d =
        TableListDefinition(QStringLiteral("SPR_SMENA"), {QStringLiteral("ID_SMENA")},
                            {"DATETIME_BEG", "ID_SMENA", "ID_SOTR", "SOTR_NAME"},
                            QStringLiteral("select * from SPR_SMENA order by id_smena"));
    d.keyGenerator = QStringLiteral("GEN_ID_SMENA");
    d.refreshSql =
        QStringLiteral("select DATETIME_BEG, ID_SMENA, ID_SOTR, SOTR_NAME from SPR_SMENA "
                       "where ID_SMENA = :ID_SMENA");
    RequireEditRight(d, Law::ShiftsEdit, RightTexts::kNoShiftsEdit);
    return d;
}
