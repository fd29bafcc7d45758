#include "operations/ReportForms.h"

namespace {

struct KindCaption {
    int kind;
    const char* caption;
};

// In the card's order.
const KindCaption kKinds[] = {
    {0, "Общие"}, {1, "Продажи"}, {2, "Кассовые документы"}, {4, "Смены"}, {3, "Кабинеты"},
};

} // namespace

QString ReportKindCaption(int formTip) {
    for (const KindCaption& k : kKinds)
        if (k.kind == formTip)
            return QString::fromUtf8(k.caption);
    return QString::number(formTip);
}

const std::vector<std::pair<int, QString>>& ReportKindCardItems() {
    static const std::vector<std::pair<int, QString>> items = [] {
        std::vector<std::pair<int, QString>> v;
        for (const KindCaption& k : kKinds)
            v.emplace_back(k.kind, QString::fromUtf8(k.caption));
        return v;
    }();
    return items;
}

TListController::Definition ReportFormListDefinition() {
    TListController::Definition d = TableListDefinition(
        QStringLiteral("SPR_REP_FORMS"), {QStringLiteral("ID_FORM")},
        {"FORM_BODY", "FORM_NAME", "FORM_TIP", "ID_FORM", "IDX", "KOMMENT", "USER_LEVEL", "IS_FAV"},
        QStringLiteral("select * from SPR_REP_FORMS order by IDX, FORM_NAME"));
    d.refreshSql = QStringLiteral(
        "select ID_FORM, IDX, IS_FAV, FORM_NAME, FORM_TIP, USER_LEVEL, KOMMENT, FORM_BODY "
        "from SPR_REP_FORMS where ID_FORM = :ID_FORM");
    return d;
}
