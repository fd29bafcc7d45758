/*
 * Holds the fixed table of the main window's actions and answers questions about it: the whole
 * list, one row by name, the caption of a page, and whether a row is enabled for a user's rights.
 * The table is constexpr, so the span and the row pointers handed out stay valid while the program
 * runs. A caller takes rows from MainActions or FindMainAction and passes one with the rights to
 * MainActionEnabled, which reads nothing of the row but its law index.
 */
#include "shell/UMainActions.h"

#include <array>

namespace {

// The size is written out: a 23rd row does not compile, and a removed row leaves an extra default
// one at the end, so change the 22 together with the rows. A law of -1 marks an action that needs
// no right.
constexpr std::array<TMainActionDef, 22> kActions{{
    {"ASprUsers", "Пользователи", TMainPage::Spr, Law::UsersView, "TFrmSprSotr", "Пользователи",
     nullptr},
    {"ASprTov", "Товары, услуги", TMainPage::Spr, Law::GoodsView, "TFrmSprTov", "Товары / услуги",
     nullptr},
    {"ASprEquipments", "Оборудование", TMainPage::Spr, Law::EquipView, "TFrmSprEquip",
     "Оборудование", nullptr},
    {"ASprKabs", "Кабинеты", TMainPage::Spr, Law::HallsView, "TFrmSprZal", "Кабинеты", nullptr},
    {"ASprPrice", "Прайс листы", TMainPage::Spr, Law::PriceView, "TFrmSprPrice", "Прайс листы",
     nullptr},
    {"ASprPred", "Контрагенты", TMainPage::Spr, -1, "TFrmSprPred", "Контрагенты", nullptr},
    {"AStat", "Статьи", TMainPage::Spr, -1, "TFrmSprStat", "Статьи доходов и расходов", nullptr},
    {"ASprSmens", "Смены", TMainPage::Spr, Law::ShiftsView, "TFrmSprSmens", "Смены", nullptr},
    {"ASprKassa", "Кассы", TMainPage::Spr, Law::KassaView, "TFrmSprKassa", "Кассы", nullptr},
    {"ASprReports", "Отчеты", TMainPage::Spr, Law::ReportsView, "TFrmReports", "Отчеты", nullptr},
    {"AJurnReserv", "Продажи", TMainPage::Jurn, Law::Sales, "TFrmJurnReserv", "Продажи", nullptr},
    {"AJurnKassa", "Касса", TMainPage::Jurn, Law::Cash, "TFrmDocKassa", "Кассовые документы",
     nullptr},
    {"ARegKassa", "Регистр касса", TMainPage::Jurn, Law::CashRegister, "TFrmRegKassa",
     "Регистр Касса", nullptr},
    {"AAdmChangeUser", "Сменить пользователя", TMainPage::Adm, -1, nullptr, nullptr, nullptr},
    {"AAdmChangeDB", "Сменить базу", TMainPage::Adm, -1, nullptr, nullptr, nullptr},
    {"AAdmBackupDB", "Резервное копирование", TMainPage::Adm, Law::Backup, nullptr, nullptr,
     nullptr},
    {"AAdmRestoreDB", "Восстановление из копии", TMainPage::Adm, Law::Restore, nullptr, nullptr,
     nullptr},
    {"AAdmMonitor", "Действия пользователей", TMainPage::Adm, -1, "TFrmJurnReg",
     "Действия пользователей", nullptr},
    {"AAdmProgProperty", "Настройки программы", TMainPage::Adm, Law::Settings, nullptr, nullptr,
     nullptr},
    {"AHelp", "Помощь", TMainPage::Help, -1, nullptr, nullptr, "F1"},
    {"AAbout", "О программе", TMainPage::Help, -1, nullptr, nullptr, nullptr},
    {"AStyleRefresh", "AStyleRefresh", TMainPage::None, -1, nullptr, nullptr, nullptr},
}};

} // namespace

QString MainPageCaption(TMainPage page) {
    switch (page) {
    case TMainPage::Spr:
        return QStringLiteral("Справочники");
    case TMainPage::Jurn:
        return QStringLiteral("Журналы");
    case TMainPage::Adm:
        return QStringLiteral("Администрирование");
    case TMainPage::Help:
        return QStringLiteral("Помощь");
    // TMainPage::None ends here and gets a null string.
    default:
        return {};
    }
}

std::span<const TMainActionDef> MainActions() {
    return kActions;
}

// Compares names case-sensitively, row by row. The result points into the table, so the caller
// must not delete it; an unknown name gives nullptr.
const TMainActionDef* FindMainAction(const QString& name) {
    for (const TMainActionDef& a : kActions)
        if (name == QLatin1String(a.name))
            return &a;
    return nullptr;
}

bool MainActionEnabled(const TMainActionDef& action, const TUserLaw& law, bool hasOperation) {
    // Comes before the law test, so without an operation even the rows with law -1, such as AHelp,
    // are disabled.
    if (!hasOperation)
        return false;
    if (action.law < 0)
        return true;
    // The bound is tested before the rights are indexed, and negative values have already returned
    // above. A law equal to kLawCount gives false.
    return action.law < kLawCount && law[static_cast<size_t>(action.law)];
}
