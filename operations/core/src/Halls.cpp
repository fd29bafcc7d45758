/*
 * Holds the hall tree in SPR_ZAL: its list, the defaults of a new hall, the queries that count
 * references to it, switching its power and moving it under another hall. Power and moves each
 * check their own right first and report the outcome as a result value instead of throwing for a
 * refusal. A power result can then be turned into text by HallPowerMessage.
 */
#include "operations/Halls.h"

#include "devices/PowerSwitch.h"
#include "fb/FbQuery.h"
#include "operations/Rights.h"
#include "shell/UUserLog.h"

#include <set>

namespace {

// The left join keeps halls whose ID_EQUIP matches no equipment; their equip_name and address come
// back null.
const char* const kHallSelect = "select z.*, e.name equip_name, e.address from SPR_ZAL z\n"
                                "left join spr_equip e on e.id_equip = z.id_equip\n";

} // namespace

TListController::Definition HallListDefinition() {
    TListController::Definition d = TableListDefinition(
        QStringLiteral("SPR_ZAL"), {QStringLiteral("ID_ZAL")},
        {"ID_ZAL", "ID_UPPER", "NAME", "ID_EQUIP", "TIME_SERVICE", "IDX", "IS_ACT"},
        QString::fromUtf8(kHallSelect) + QStringLiteral("order by z.idx, z.name"));
    // Built from the same select as the list, so a row read again by its key has the joined
    // equipment columns too.
    d.refreshSql = QString::fromUtf8(kHallSelect) + QStringLiteral("where z.id_zal = :ID_ZAL");
    d.keyTable = QStringLiteral("KEYS_ZAL");
    RequireEditRight(d, Law::HallsEdit, RightTexts::kNoHallsEdit);
    return d;
}

void SetNewHallDefaults(FbDataset& hall, int idUpper) {
    // The highest IDX is taken over all halls, not just those under idUpper, and read in the
    // dataset's own transaction. With 7 as the highest the new hall gets 8; in an empty table
    // coalesce gives 0 and the hall gets 1.
    FbQuery last(hall.connection(), hall.transaction(),
                 QStringLiteral("select coalesce(max(IDX), 0) from SPR_ZAL"));
    hall.setField(QStringLiteral("IDX"), last.scalar().toInt() + 1);
    hall.setField(QStringLiteral("IS_ACT"), 1);
    hall.setField(QStringLiteral("ID_UPPER"), idUpper);
}

const std::vector<ReferenceUse>& HallUses() {
    static const std::vector<ReferenceUse> uses{
        {"select count(*) from SPR_ZAL where ID_UPPER = :ID and ID_ZAL <> :ID",
         "Кабинет содержит вложенные кабинеты: %1"},
        {"select count(*) from DOC_EXP where ID_ZAL = :ID", "Кабинет используется в продажах: %1"},
        {"select count(*) from SPR_PRICE_CNT where ID_NUMBER = :ID",
         "Кабинет используется в строках прайс-листов: %1"},
    };
    return uses;
}

const char* HallPowerMessage(bool on, HallPowerResult result) {
    switch (result) {
    case HallPowerResult::Switched:
        return on ? kPowerOnDone : kPowerOffDone;
    // Leaves the switch for the shared failure text below, which also answers any result value not
    // listed.
    case HallPowerResult::Failed:
        break;
    case HallPowerResult::NoRight:
        return on ? RightTexts::kNoPowerOn : RightTexts::kNoPowerOff;
    }
    return on ? kPowerOnFailed : kPowerOffFailed;
}

HallPowerResult HallPowerOn(FbConnection& conn, PowerSwitch& power, const TUserLaw& law, int idZal,
                            int address, const QString& reason) {
    if (!law[Law::HallPowerOn])
        return HallPowerResult::NoRight;
    if (!power.PowerOn(address))
        return HallPowerResult::Failed;
    // Logged only after the switch has succeeded, so a refused or failed attempt leaves no entry
    // here. The reason is cut to kPowerReasonMaxLength first.
    WriteUserLogShort(kHallLogPowerOn, idZal, 0, reason.left(kPowerReasonMaxLength), &conn);
    conn.defaultTransaction().commitRetaining();
    return HallPowerResult::Switched;
}

HallPowerResult HallPowerOff(FbConnection& conn, PowerSwitch& power, const TUserLaw& law, int idZal,
                             int address) {
    if (!law[Law::HallPowerOff])
        return HallPowerResult::NoRight;
    if (!power.PowerOff(address))
        return HallPowerResult::Failed;
    WriteUserLogShort(kHallLogPowerOff, idZal, 0, QString(), &conn);
    conn.defaultTransaction().commitRetaining();
    return HallPowerResult::Switched;
}

HallMoveResult MoveHall(TListController& halls, const TUserLaw& law, int idZal, int idUpper) {
    if (!law[Law::HallsMoveServices])
        return HallMoveResult::NoRight;
    FbDataset& ds = halls.dataset();
    const QString key = QStringLiteral("ID_ZAL");
    // The target must be a row of the list, so an idUpper that is not found there changes nothing.
    if (idZal == idUpper || !ds.locate(key, idUpper))
        return HallMoveResult::Unchanged;
    // Up from the target: meeting the hall means the target lies under it. A loop stored
    // already ends the walk where it comes round.
    FbQuery parent(ds.connection(),
                   QStringLiteral("select ID_UPPER from SPR_ZAL where ID_ZAL = :id_zal"));
    std::set<int> seen;
    // With hall 5 under hall 3, moving 3 under 5 starts at 5, reads parent 3 and stops, as that is
    // the hall being moved. Reaching 0 means the top was passed without meeting it.
    for (int h = idUpper; h != 0 && seen.insert(h).second;) {
        if (h == idZal)
            return HallMoveResult::Unchanged;
        parent.setParam(QStringLiteral("id_zal"), h);
        h = parent.scalar().toInt();
    }
    // The earlier locate left the dataset on the target, so it must return to the hall before
    // ID_UPPER is compared and changed. A hall already under the target is left alone.
    if (!ds.locate(key, idZal) || ds.field(QStringLiteral("ID_UPPER")) == FbValue(idUpper))
        return HallMoveResult::Unchanged;
    // The move needs its own right, checked above, not the right to edit the halls.
    return halls.changeFields({{QStringLiteral("ID_UPPER"), idUpper}}, -1)
               ? HallMoveResult::Moved
               : HallMoveResult::Unchanged;
}
