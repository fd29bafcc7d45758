/*
 * Describes the report template list and names the kinds of report. The same list definition
 * serves the import of shipped templates, which opens it without a window.
 */
#include "operations/ReportForms.h"

#include "operations/PriceLists.h"
#include "operations/Rights.h"

// A kind without an entry is shown as its number.
QString ReportKindCaption(int formTip) {
    return CodeCaption(ReportKindCardItems(), formTip);
}

// Kind 4 stands before 3 on purpose of display; CodeCaption searches by value, so the order does
// not affect captions.
const std::vector<std::pair<int, QString>>& ReportKindCardItems() {
    // In the card's order.
    static const std::vector<std::pair<int, QString>> items{
        {0, QStringLiteral("Общие")},
        {1, QStringLiteral("Продажи")},
        {2, QStringLiteral("Кассовые документы")},
        {4, QStringLiteral("Смены")},
        {3, QStringLiteral("Кабинеты")},
    };
    return items;
}

TListController::Definition ReportFormListDefinition() {
    TListController::Definition d = TableListDefinition(
        QStringLiteral("SPR_REP_FORMS"), {QStringLiteral("ID_FORM")},
        {"FORM_BODY", "FORM_NAME", "FORM_TIP", "ID_FORM", "IDX", "KOMMENT", "USER_LEVEL", "IS_FAV"},
        QStringLiteral("select * from SPR_REP_FORMS order by IDX, FORM_NAME"));
    // Reads a single row again by its key.
    d.refreshSql = QStringLiteral(
        "select ID_FORM, IDX, IS_FAV, FORM_NAME, FORM_TIP, USER_LEVEL, KOMMENT, FORM_BODY "
        "from SPR_REP_FORMS where ID_FORM = :ID_FORM");
    RequireEditRight(d, Law::ReportsEdit, RightTexts::kNoReportsEdit);
    return d;
}
