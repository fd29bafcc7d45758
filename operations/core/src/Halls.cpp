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
