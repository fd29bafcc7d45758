#include "operations/Halls.h"

#include "devices/PowerSwitch.h"
#include "operations/TreeRows.h"
#include "shell/UUserLog.h"

namespace {

const char* const kHallSelect = "select z.*, e.name equip_name, e.address from SPR_ZAL z\n"
                                "left join spr_equip e on e.id_equip = z.id_equip\n";

} // namespace

TListController::Definition HallListDefinition() {
    TListController::Definition d = TableListDefinition(
        QStringLiteral("SPR_ZAL"), {QStringLiteral("ID_ZAL")},
        {"ID_ZAL", "ID_UPPER", "NAME", "ID_EQUIP", "TIME_SERVICE", "IDX", "IS_ACT"},
        QString::fromUtf8(kHallSelect) + QStringLiteral("order by z.name"));
    d.refreshSql = QString::fromUtf8(kHallSelect) + QStringLiteral("where z.id_zal = :ID_ZAL");
    return d;
}

void SetNewHallDefaults(FbDataset& hall, int idUpper) {
    hall.setField(QStringLiteral("IDX"), 1);
    hall.setField(QStringLiteral("IS_ACT"), 1);
    hall.setField(QStringLiteral("ID_UPPER"), idUpper);
}

bool HallHasChildren(FbConnection& conn, int idZal) {
    return HasChildRows(conn, QStringLiteral("select * from spr_zal where id_upper = :id_upper"),
                        idZal);
}

bool HallPowerOn(FbConnection& conn, PowerSwitch& power, int idZal, int address,
                 const QString& reason) {
    if (!power.PowerOn(address))
        return false;
    WriteUserLogShort(kHallLogPowerOn, idZal, 0, reason.left(kPowerReasonMaxLength), &conn);
    conn.defaultTransaction().commitRetaining();
    return true;
}

bool HallPowerOff(FbConnection& conn, PowerSwitch& power, int idZal, int address) {
    if (!power.PowerOff(address))
        return false;
    WriteUserLogShort(kHallLogPowerOff, idZal, 0, QString(), &conn);
    conn.defaultTransaction().commitRetaining();
    return true;
}
