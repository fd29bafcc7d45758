/*
 * Builds the lists of two reference books, the cash items and the counterparties, and the selects
 * that count what still names their rows. Captions and counting selects are static data, built on
 * the first call and handed out by reference, while a list definition is built anew for its
 * caller. The counting selects have the form GuardReferenceDelete takes, so a row named by a cash
 * document or a register movement can be kept.
 */
#include "operations/CashBooks.h"

#include "operations/PriceLists.h"

// CodeCaption falls back to the number itself, so a kind other than income and expense still shows
// something.
QString CashKindCaption(int vid) {
    return CodeCaption(CashKindCaptions(), vid);
}

const std::vector<std::pair<int, QString>>& CashKindCaptions() {
    static const std::vector<std::pair<int, QString>> captions{
        {kCashIncome, QStringLiteral("Приход")}, {kCashExpense, QStringLiteral("Расход")}};
    return captions;
}

const std::vector<ReferenceUse>& IncomeItemUses() {
    static const std::vector<ReferenceUse> uses{
        {"select count(*) from DOC_KASSA where ID_STAT = :ID",
         "Статья используется в кассовых документах: %1"},
        {"select count(*) from REG_KASSA_MOVE where ID_STAT = :ID",
         "Статья используется в движениях регистра «Касса»: %1"},
    };
    return uses;
}

// The same counterparty key is stored as ID_PRED in the documents but as ID_CLIENT in the
// register, hence the two column names.
const std::vector<ReferenceUse>& CounterpartyUses() {
    static const std::vector<ReferenceUse> uses{
        {"select count(*) from DOC_KASSA where ID_PRED = :ID",
         "Контрагент используется в кассовых документах: %1"},
        {"select count(*) from REG_KASSA_MOVE where ID_CLIENT = :ID",
         "Контрагент используется в движениях регистра «Касса»: %1"},
    };
    return uses;
}

TListController::Definition IncomeItemListDefinition() {
    TListController::Definition d =
        TableListDefinition(QStringLiteral("SPR_STAT"), {QStringLiteral("ID_STAT")},
                            {"ID_STAT", "IDX", "KOMMENT", "NAME", "VID"},
                            QStringLiteral("select * from SPR_STAT order by IDX, NAME"));
    d.keyTable = QStringLiteral("KEYS_STAT");
    return d;
}

TListController::Definition CounterpartyListDefinition() {
    TListController::Definition d =
        TableListDefinition(QStringLiteral("SPR_PRED"), {QStringLiteral("ID_PRED")},
                            {"ADDRESS", "ID_GROUP", "ID_PRED", "KOMMENT", "NAME", "PHONE"},
                            QStringLiteral("select * from SPR_PRED order by NAME"));
    d.refreshSql = QStringLiteral("select ID_PRED, ID_GROUP, NAME, KOMMENT, ADDRESS, PHONE "
                                  "from SPR_PRED where ID_PRED = :ID_PRED");
    d.keyTable = QStringLiteral("KEYS_PRED");
    return d;
}
