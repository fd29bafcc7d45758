/*
 * Describes the editable shift list and reads all shifts into plain structures for callers that
 * need no dataset.
 */
#include "operations/Shifts.h"

#include "fb/FbQuery.h"
#include "operations/Rights.h"

TListController::Definition ShiftListDefinition() {
    TListController::Definition d =
        TableListDefinition(QStringLiteral("SPR_SMENA"), {QStringLiteral("ID_SMENA")},
                            {"DATETIME_BEG", "ID_SMENA", "ID_SOTR", "SOTR_NAME"},
                            QStringLiteral("select * from SPR_SMENA order by id_smena"));
    // New shift numbers are drawn from this generator.
    d.keyGenerator = QStringLiteral("GEN_ID_SMENA");
    d.refreshSql =
        QStringLiteral("select DATETIME_BEG, ID_SMENA, ID_SOTR, SOTR_NAME from SPR_SMENA "
                       "where ID_SMENA = :ID_SMENA");
    RequireEditRight(d, Law::ShiftsEdit, RightTexts::kNoShiftsEdit);
    return d;
}

// Highest ID_SMENA first, the reverse of the list's order. An empty table gives an empty vector.
std::vector<ShiftInfo> ReadShifts(FbConnection& conn) {
    FbQuery q(conn, QStringLiteral("select ID_SMENA, DATETIME_BEG, SOTR_NAME from SPR_SMENA "
                                   "order by ID_SMENA desc"));
    q.exec();
    std::vector<ShiftInfo> shifts;
    // Values are taken by position, so the order of the selected columns must match these indexes
    // and the fields of ShiftInfo.
    while (q.next())
        shifts.push_back({q.value(0).toInt(), q.value(1).toDateTime(), q.value(2).toString()});
    return shifts;
}
