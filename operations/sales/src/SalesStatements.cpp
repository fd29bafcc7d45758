#include "operations/sales/SalesStatements.h"

#include "fb/FbDataset.h"

void SalesStatements::applyTo(FbDataset& ds) const {
    ds.setSelectSql(select);
    ds.setInsertSql(insert);
    ds.setModifySql(modify);
    ds.setDeleteSql(remove);
    ds.setRefreshSql(refresh);
}

QString DocExpDayCondition() {
    return QStringLiteral("(d.DOCDATE = :DOCDATE and d.datetime_beg is null) "
                          "or ( (d.datetime_beg > :D_B) and (d.datetime_beg < :D_E)) "
                          "or ( (d.datetime_end > :D_B) and (d.datetime_end < :D_E)) "
                          "or ( (d.datetime_beg < :D_B) and (d.datetime_end > :D_E)) "
                          "or ( (d.datetime_beg = :D_B) and (d.datetime_end > :D_B)) "
                          "or ( (d.datetime_beg < :D_E) and (d.datetime_end = :D_E))");
}

SalesStatements DocExpStatements() {
    SalesStatements s;
    s.select = QStringLiteral("select d.*, z.name zal_name from DOC_EXP d "
                              "left join spr_zal z on z.id_zal = d.id_zal "
                              "where (d.DOCDATE = :DOCDATE and d.datetime_beg is null) "
                              "or ( (d.datetime_beg > :D_B) and (d.datetime_beg < :D_E)) "
                              "or ( (d.datetime_end > :D_B) and (d.datetime_end < :D_E)) "
                              "or ( (d.datetime_beg < :D_B) and (d.datetime_end > :D_E)) "
                              "or ( (d.datetime_beg = :D_B) and (d.datetime_end > :D_B)) "
                              "or ( (d.datetime_beg < :D_E) and (d.datetime_end = :D_E))");
    s.insert = QStringLiteral(
        "insert into DOC_EXP (DATETIME_BEG, DATETIME_BEG_FACT, DATETIME_CREATE, DATETIME_END, "
        "DATETIME_END_FACT, DOCDATE, ID_DOC, ID_ZAL, IS_DEL, KOMMENT, SYMA, USER_CREATE, "
        "ID_SMENA) values (:DATETIME_BEG, :DATETIME_BEG_FACT, :DATETIME_CREATE, :DATETIME_END, "
        ":DATETIME_END_FACT, :DOCDATE, :ID_DOC, :ID_ZAL, :IS_DEL, :KOMMENT, :SYMA, "
        ":USER_CREATE, :ID_SMENA)");
    s.modify = QStringLiteral("update DOC_EXP set DOCDATE = :DOCDATE, ID_ZAL = :ID_ZAL, "
                              "KOMMENT = :KOMMENT, IS_DEL = :IS_DEL, ID_SMENA = :ID_SMENA "
                              "where ID_DOC = :OLD_ID_DOC");
    s.remove = QStringLiteral("delete from DOC_EXP where ID_DOC = :OLD_ID_DOC");
    s.refresh = QStringLiteral("select d.*, z.name zal_name from DOC_EXP d "
                               "left join spr_zal z on z.id_zal = d.id_zal "
                               "where d.ID_DOC = :ID_DOC");
    return s;
}

SalesStatements DocExpTimesStatements() {
    SalesStatements s;
    const QString from =
        QStringLiteral("select T.*, z.komment price_name, c.komment price_str_name "
                       "from DOC_EXP_TIMES T "
                       "left join spr_price_zag z on z.id_price = T.id_price_zag "
                       "left join spr_price_cnt c on c.id_price = T.id_price_zag "
                       "and c.id_str = T.id_price_cnt ");
    s.select = from + QStringLiteral("where T.ID_DOC = :ID_DOC order by T.ID_STR");
    s.insert = QStringLiteral(
        "insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, ID_PRICE_ZAG, "
        "ID_PRICE_CNT, ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT, KOMMENT, ID_SMENA) "
        "values (:ID_DOC, :ID_STR, :VID, :TIME_BEG, :TIME_END, :ID_PRICE_ZAG, :ID_PRICE_CNT, "
        ":ZENA_PRICE, :CNT_PRICE, :CNT_PEOPLE, :PRC_DISCOUNT, :KOMMENT, :ID_SMENA)");
    s.modify = QStringLiteral(
        "update DOC_EXP_TIMES set ID_DOC = :ID_DOC, ID_STR = :ID_STR, VID = :VID, "
        "TIME_BEG = :TIME_BEG, TIME_END = :TIME_END, ID_PRICE_ZAG = :ID_PRICE_ZAG, "
        "ID_PRICE_CNT = :ID_PRICE_CNT, ZENA_PRICE = :ZENA_PRICE, CNT_PRICE = :CNT_PRICE, "
        "CNT_PEOPLE = :CNT_PEOPLE, PRC_DISCOUNT = :PRC_DISCOUNT, KOMMENT = :KOMMENT, "
        "ID_SMENA = :ID_SMENA where ID_DOC = :OLD_ID_DOC and ID_STR = :OLD_ID_STR");
    s.remove = QStringLiteral(
        "delete from DOC_EXP_TIMES where ID_DOC = :OLD_ID_DOC and ID_STR = :OLD_ID_STR");
    s.refresh = from + QStringLiteral("where T.ID_DOC = :ID_DOC and T.ID_STR = :ID_STR");
    return s;
}

SalesStatements DocExpCntStatements() {
    SalesStatements s;
    const QString from = QStringLiteral("select c.*, t.name tov_name from DOC_EXP_CNT c "
                                        "left join spr_tov t on t.id_tov = c.id_tov ");
    s.select = from + QStringLiteral("where c.id_doc = :id_doc");
    s.insert = QStringLiteral(
        "insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT, PRC_DISCOUNT, KOMMENT, "
        "ID_SMENA) values (:ID_DOC, :ID_STR, :ID_TOV, :ZENA, :CNT, :PRC_DISCOUNT, :KOMMENT, "
        ":ID_SMENA)");
    s.modify = QStringLiteral(
        "update DOC_EXP_CNT set ID_DOC = :ID_DOC, ID_STR = :ID_STR, ID_TOV = :ID_TOV, "
        "ZENA = :ZENA, CNT = :CNT, PRC_DISCOUNT = :PRC_DISCOUNT, KOMMENT = :KOMMENT, "
        "ID_SMENA = :ID_SMENA where ID_DOC = :OLD_ID_DOC and ID_STR = :OLD_ID_STR");
    s.remove = QStringLiteral(
        "delete from DOC_EXP_CNT where ID_DOC = :OLD_ID_DOC and ID_STR = :OLD_ID_STR");
    s.refresh = from + QStringLiteral("where c.id_doc = :ID_DOC and c.id_str = :ID_STR");
    return s;
}

SalesStatements DocPlatStatements() {
    SalesStatements s;
    const QString from = QStringLiteral("select p.*, k.name kassa_name from DOC_EXP_PLAT p "
                                        "left join spr_kassa k on k.id_kassa = p.id_kassa ");
    s.select = from + QStringLiteral("where p.id_doc = :id_doc order by p.id_plat");
    s.insert = QStringLiteral(
        "insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, IS_DEL, "
        "KOMMENT, ID_SMENA, DATETIME_PAY, USER_PAY, DATETIME_DEL, USER_DEL) values (:ID_DOC, "
        ":ID_PLAT, :VID, :FDATE, :SYMA, :ID_KASSA, :IS_DEL, :KOMMENT, :ID_SMENA, :DATETIME_PAY, "
        ":USER_PAY, :DATETIME_DEL, :USER_DEL)");
    s.modify =
        QStringLiteral("update DOC_EXP_PLAT set ID_DOC = :ID_DOC, ID_PLAT = :ID_PLAT, VID = :VID, "
                       "FDATE = :FDATE, SYMA = :SYMA, ID_KASSA = :ID_KASSA, IS_DEL = :IS_DEL, "
                       "KOMMENT = :KOMMENT, ID_SMENA = :ID_SMENA, DATETIME_PAY = :DATETIME_PAY, "
                       "USER_PAY = :USER_PAY, DATETIME_DEL = :DATETIME_DEL, USER_DEL = :USER_DEL "
                       "where ID_DOC = :OLD_ID_DOC and ID_PLAT = :OLD_ID_PLAT");
    s.remove = QStringLiteral(
        "delete from DOC_EXP_PLAT where ID_DOC = :OLD_ID_DOC and ID_PLAT = :OLD_ID_PLAT");
    s.refresh = from + QStringLiteral("where p.id_doc = :ID_DOC and p.id_plat = :ID_PLAT");
    return s;
}
