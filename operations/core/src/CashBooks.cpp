#include "operations/CashBooks.h"

QString CashKindCaption(int vid) {
    for (const auto& [value, caption] : CashKindCaptions())
        if (value == vid)
            return caption;
    return QString::number(vid);
}

const std::vector<std::pair<int, QString>>& CashKindCaptions() {
    static const std::vector<std::pair<int, QString>> captions{
        {kCashIncome, QStringLiteral("Приход")}, {kCashExpense, QStringLiteral("Расход")}};
    return captions;
}

TListController::Definition IncomeItemListDefinition() {
    TListController::Definition d;
    d.table = QStringLiteral("SPR_STAT");
    d.keyField = QStringLiteral("ID_STAT");
    d.selectSql = QStringLiteral("select * from SPR_STAT order by IDX, NAME");
    d.insertSql = QStringLiteral("insert into SPR_STAT (ID_STAT, IDX, KOMMENT, NAME, VID) "
                                 "values (:ID_STAT, :IDX, :KOMMENT, :NAME, :VID)");
    d.modifySql = QStringLiteral("update SPR_STAT set ID_STAT = :ID_STAT, IDX = :IDX, "
                                 "KOMMENT = :KOMMENT, NAME = :NAME, VID = :VID "
                                 "where ID_STAT = :OLD_ID_STAT");
    d.deleteSql = QStringLiteral("delete from SPR_STAT where ID_STAT = :OLD_ID_STAT");
    d.refreshSql = QStringLiteral("select * from SPR_STAT where ID_STAT = :ID_STAT");
    return d;
}

TListController::Definition CounterpartyListDefinition() {
    TListController::Definition d;
    d.table = QStringLiteral("SPR_PRED");
    d.keyField = QStringLiteral("ID_PRED");
    d.selectSql = QStringLiteral("select * from SPR_PRED order by NAME");
    d.insertSql =
        QStringLiteral("insert into SPR_PRED (ADDRESS, ID_GROUP, ID_PRED, KOMMENT, NAME, PHONE) "
                       "values (:ADDRESS, :ID_GROUP, :ID_PRED, :KOMMENT, :NAME, :PHONE)");
    d.modifySql = QStringLiteral("update SPR_PRED set ADDRESS = :ADDRESS, ID_GROUP = :ID_GROUP, "
                                 "ID_PRED = :ID_PRED, KOMMENT = :KOMMENT, NAME = :NAME, "
                                 "PHONE = :PHONE where ID_PRED = :OLD_ID_PRED");
    d.deleteSql = QStringLiteral("delete from SPR_PRED where ID_PRED = :OLD_ID_PRED");
    d.refreshSql = QStringLiteral("select ID_PRED, ID_GROUP, NAME, KOMMENT, ADDRESS, PHONE "
                                  "from SPR_PRED where ID_PRED = :ID_PRED");
    return d;
}
