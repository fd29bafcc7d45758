#include "operations/CashBooks.h"

#include "operations/PriceLists.h"

QString CashKindCaption(int vid) {
    return CodeCaption(CashKindCaptions(), vid);
}

const std::vector<std::pair<int, QString>>& CashKindCaptions() {
    static const std::vector<std::pair<int, QString>> captions{
        {kCashIncome, QStringLiteral("Приход")}, {kCashExpense, QStringLiteral("Расход")}};
    return captions;
}

TListController::Definition IncomeItemListDefinition() {
    return TableListDefinition(QStringLiteral("SPR_STAT"), {QStringLiteral("ID_STAT")},
                               {"ID_STAT", "IDX", "KOMMENT", "NAME", "VID"},
                               QStringLiteral("select * from SPR_STAT order by IDX, NAME"));
}

TListController::Definition CounterpartyListDefinition() {
    TListController::Definition d =
        TableListDefinition(QStringLiteral("SPR_PRED"), {QStringLiteral("ID_PRED")},
                            {"ADDRESS", "ID_GROUP", "ID_PRED", "KOMMENT", "NAME", "PHONE"},
                            QStringLiteral("select * from SPR_PRED order by NAME"));
    d.refreshSql = QStringLiteral("select ID_PRED, ID_GROUP, NAME, KOMMENT, ADDRESS, PHONE "
                                  "from SPR_PRED where ID_PRED = :ID_PRED");
    return d;
}
