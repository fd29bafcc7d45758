/*
 * Turns the configured controller ids into two parallel lists, the full records in
 * WorkstationCtrls and the shortened entries in KovanCtrls, and then starts the power unit. The
 * lists must be complete before InitControllers, which leaves the library holding pointers into
 * KovanCtrls.
 */
#include "devices/UTQWorkstation.h"

#include "fb/FbQuery.h"
#include "shell/UConsts.h"
#include "shell/ULog.h"
#include "shell/UTQOperDB.h"

std::vector<TWorkstationCtrl> WorkstationCtrls;

namespace {

TWorkstationCtrl readEquip(int id) {
    TWorkstationCtrl entry;
    auto q = CreateQuery(QStringLiteral("select * from spr_equip where id_equip = :id_equip"));
    q->setParam(QStringLiteral("id_equip"), id);
    q->exec();
    if (q->next()) {
        entry.sn = q->value(QStringLiteral("SN")).toInt();
        entry.adres = q->value(QStringLiteral("ADDRESS")).toInt();
        entry.id_equip = q->value(QStringLiteral("ID_EQUIP")).toInt();
        entry.Name = q->value(QStringLiteral("NAME")).toString();
    }
    q->close();
    return entry;
}

} // namespace

bool ConnectControllers(const ControllerStartUi& ui) {
    if (!ConvertExist || ConverControlIds.isEmpty()) {
        WorkstationCtrls.clear();
        return true;
    }
    // Built aside, so a database error halfway leaves WorkstationCtrls as it was.
    std::vector<TWorkstationCtrl> ctrls;
    ctrls.reserve(static_cast<std::size_t>(ConverControlIds.size()));
    for (int id : ConverControlIds)
        ctrls.push_back(readEquip(id));
    WorkstationCtrls = std::move(ctrls);

    std::vector<TTQKovanCtrl> kovan(WorkstationCtrls.size());
    for (std::size_t i = 0; i < kovan.size(); ++i) {
        // The low bits are kept: address 257 becomes 1, factory number 70001 becomes 4465.
        kovan[i].nAddr = static_cast<std::uint8_t>(WorkstationCtrls[i].adres & 0xFF);
        kovan[i].nSn = static_cast<std::uint16_t>(WorkstationCtrls[i].sn & 0xFFFF);
    }
    KovanCtrls = std::move(kovan);

    WriteLog(QStringLiteral("Подключение библиотек ..."));
    CtrlStatusPanel = ui.statusPanel;
    if (ui.processMessages)
        ui.processMessages();
    const bool result = InitControllers(ui.messageBox);
    // After the start-up, status lines go to the log only.
    CtrlStatusPanel = nullptr;
    return result;
}
