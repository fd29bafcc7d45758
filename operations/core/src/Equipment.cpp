/*
 * Defines the equipment list over SPR_EQUIP, sorted by name, and hooks rules onto its controller:
 * new records start with zero ADDRESS and SN, and deleting a unit resets ID_EQUIP to 0 in the
 * halls that pointed to it.
 */
#include "operations/Equipment.h"

#include "fb/FbQuery.h"
#include "operations/Rights.h"

TListController::Definition EquipListDefinition() {
    TListController::Definition d =
        TableListDefinition(QStringLiteral("SPR_EQUIP"), {QStringLiteral("ID_EQUIP")},
                            {"ID_EQUIP", "NAME", "ADDRESS", "SN"},
                            QStringLiteral("select * from SPR_EQUIP\norder by NAME"));
    RequireEditRight(d, Law::EquipEdit, RightTexts::kNoEquipEdit);
    return d;
}

void AttachEquipRules(TListController& list, FbConnection& conn) {
    list.onNewRecord = [](FbDataset& d) {
        d.setField(QStringLiteral("ADDRESS"), 0);
        d.setField(QStringLiteral("SN"), 0);
    };
    // The handler keeps a reference to conn, so the connection must outlive the list.
    list.afterApply = [&conn](TListController::Change change, const TListController::Row& row) {
        if (change != TListController::Change::Delete)
            return;
        FbQuery q(conn,
                  QStringLiteral("update SPR_ZAL set ID_EQUIP = 0 where ID_EQUIP = :ID_EQUIP"));
        q.setParam(QStringLiteral("ID_EQUIP"), row.value(QStringLiteral("ID_EQUIP")));
        q.exec();
    };
}
