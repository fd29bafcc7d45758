/*
 * Describes the cash desks list, the stored rows that keep a desk from being deleted, and the
 * captions of the IS_KKM codes. Both wordings of a code sit in one table, from which the list
 * caption and the card's choices are drawn, so a new kind needs one entry there.
 */
#include "operations/CashDesks.h"

#include "operations/Rights.h"

namespace {

struct KindCaption {
    int value;
    const char* list;
    const char* card;
};

// The codes jump from 8 to 100, so a row is found by its value and not by its position. The
// wordings may differ: 102 reads "Штрих. Оплата 1" in the list and "Штрих. Оплата типа 1" on the
// card.
const KindCaption kKinds[] = {
    {0, "Не явлется ККМ", "Не является ККМ"},
    {1, "СПАРК. Платежная карта тип 1", "СПАРК. Платежная карта тип 1"},
    {2, "СПАРК. Платежная карта тип 2", "СПАРК. Платежная карта тип 2"},
    {3, "СПАРК. Платежная карта тип 3", "СПАРК. Платежная карта тип 3"},
    {4, "СПАРК. Платежная карта тип 4", "СПАРК. Платежная карта тип 4"},
    {5, "СПАРК. Платежная карта тип 5", "СПАРК. Платежная карта тип 5"},
    {6, "СПАРК. Чек", "СПАРК. Чек"},
    {7, "СПАРК. Кредит", "СПАРК. Кредит"},
    {8, "СПАРК. Наличные", "СПАРК. Наличные"},
    {100, "АТОЛ. Наличные", "АТОЛ. Наличные"},
    {101, "Штрих. Наличные", "Штрих. Наличные"},
    {102, "Штрих. Оплата 1", "Штрих. Оплата типа 1"},
    {103, "Штрих. Оплата 2", "Штрих. Оплата типа 2"},
    {104, "Штрих. Оплата картой", "Штрих. Оплата картой"},
};

} // namespace

TListController::Definition CashDeskListDefinition() {
    TListController::Definition d =
        TableListDefinition(QStringLiteral("SPR_KASSA"), {QStringLiteral("ID_KASSA")},
                            {"ID_KASSA", "IS_KKM", "NAME", "SYMA"},
                            QStringLiteral("select * from SPR_KASSA order by NAME"));
    d.refreshSql = QStringLiteral(
        "select ID_KASSA, NAME, SYMA, IS_KKM from SPR_KASSA where ID_KASSA = :ID_KASSA");
    d.keyTable = QStringLiteral("KEYS_KASSA");
    RequireEditRight(d, Law::KassaEdit, RightTexts::kNoKassaEdit);
    return d;
}

// Payments, cash documents and register movements are counted apart, so that a refusal can give
// the number of each.
const std::vector<ReferenceUse>& CashDeskUses() {
    static const std::vector<ReferenceUse> uses{
        {"select count(*) from DOC_EXP_PLAT where ID_KASSA = :ID",
         "Касса используется в платежах: %1"},
        {"select count(*) from DOC_KASSA where ID_KASSA = :ID",
         "Касса используется в кассовых документах: %1"},
        {"select count(*) from REG_KASSA_MOVE where ID_KASSA = :ID",
         "Касса используется в движениях регистра «Касса»: %1"},
    };
    return uses;
}

// A code outside the table comes back as its number, 9 as "9".
QString KassaKindListCaption(int isKkm) {
    for (const KindCaption& k : kKinds)
        if (k.value == isKkm)
            return QString::fromUtf8(k.list);
    return QString::number(isKkm);
}

// The card wordings are copied once, in the table's order, which is therefore the order of the
// choices.
const std::vector<std::pair<int, QString>>& KassaKindCardCaptions() {
    static const std::vector<std::pair<int, QString>> captions = [] {
        std::vector<std::pair<int, QString>> v;
        for (const KindCaption& k : kKinds)
            v.emplace_back(k.value, QString::fromUtf8(k.card));
        return v;
    }();
    return captions;
}
