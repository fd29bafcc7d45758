#include "operations/sales/SalesStatements.h"

#include "fb/FbDataset.h"
#include "fb/FbTableSql.h"

namespace {

// The insert, modify and delete of a sale's detail rows, keyed by the sale and the line's number.
void setDetailWrites(SalesStatements& s, const QString& table, const QString& lineKey,
                     const QStringList& columns) {
    const QStringList keys{QStringLiteral("ID_DOC"), lineKey};
    s.insert = fbInsertSql(table, columns);
    s.modify = fbModifySql(table, columns, keys);
    s.remove = fbDeleteSql(table, keys);
}

} // namespace

void SalesStatements::applyTo(FbDataset& ds) const {
    ds.setSelectSql(select);
    ds.setInsertSql(insert);
    ds.setModifySql(modify);
    ds.setDeleteSql(remove);
    ds.setRefreshSql(refresh);
}

QString DocExpDayCondition() {
    // The six tests of the journal, each as the server can look it up without going over all
    // the sales before or after the day: "+ 0" keeps a column's index out of a test where it
    // would take in every earlier or later sale, and a sale that runs over the whole day lasts
    // longer than it, so it is found among the few that long (IDX_DOC_EXP_SPAN). What each test
    // lets through is the same.
    return QStringLiteral("(d.DOCDATE = :DOCDATE and d.datetime_beg is null) "
                          "or ( (d.datetime_beg > :D_B) and (d.datetime_beg < :D_E)) "
                          "or ( (d.datetime_end > :D_B) and (d.datetime_end < :D_E)) "
                          "or ( (d.datetime_beg + 0 < :D_B) and (d.datetime_end + 0 > :D_E) "
                          "and datediff(minute from d.datetime_beg to d.datetime_end) >= 1440) "
                          "or ( (d.datetime_beg = :D_B) and (d.datetime_end + 0 > :D_B)) "
                          "or ( (d.datetime_beg + 0 < :D_E) and (d.datetime_end = :D_E))");
}

SalesStatements DocExpStatements() {
    const QString table = QStringLiteral("DOC_EXP");
    const QStringList key{QStringLiteral("ID_DOC")};
    const QString from = QStringLiteral("select d.*, z.name zal_name from DOC_EXP d "
                                        "left join spr_zal z on z.id_zal = d.id_zal ");
    SalesStatements s;
    s.select = from + QStringLiteral("where ") + DocExpDayCondition();
    s.insert =
        fbInsertSql(table, {"DATETIME_BEG", "DATETIME_BEG_FACT", "DATETIME_CREATE", "DATETIME_END",
                            "DATETIME_END_FACT", "DOCDATE", "ID_DOC", "ID_ZAL", "IS_DEL", "KOMMENT",
                            "SYMA", "USER_CREATE", "ID_SMENA"});
    s.modify = fbModifySql(table, {"DOCDATE", "ID_ZAL", "KOMMENT", "IS_DEL", "ID_SMENA"}, key);
    s.remove = fbDeleteSql(table, key);
    s.refresh = from + QStringLiteral("where d.ID_DOC = :ID_DOC");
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
    setDetailWrites(s, QStringLiteral("DOC_EXP_TIMES"), QStringLiteral("ID_STR"),
                    {"ID_DOC", "ID_STR", "VID", "TIME_BEG", "TIME_END", "ID_PRICE_ZAG",
                     "ID_PRICE_CNT", "ZENA_PRICE", "CNT_PRICE", "CNT_PEOPLE", "PRC_DISCOUNT",
                     "KOMMENT", "ID_SMENA"});
    s.refresh = from + QStringLiteral("where T.ID_DOC = :ID_DOC and T.ID_STR = :ID_STR");
    return s;
}

SalesStatements DocExpCntStatements() {
    SalesStatements s;
    const QString from = QStringLiteral("select c.*, t.name tov_name from DOC_EXP_CNT c "
                                        "left join spr_tov t on t.id_tov = c.id_tov ");
    s.select = from + QStringLiteral("where c.id_doc = :id_doc");
    setDetailWrites(
        s, QStringLiteral("DOC_EXP_CNT"), QStringLiteral("ID_STR"),
        {"ID_DOC", "ID_STR", "ID_TOV", "ZENA", "CNT", "PRC_DISCOUNT", "KOMMENT", "ID_SMENA"});
    s.refresh = from + QStringLiteral("where c.id_doc = :ID_DOC and c.id_str = :ID_STR");
    return s;
}

SalesStatements DocPlatStatements() {
    SalesStatements s;
    const QString from = QStringLiteral("select p.*, k.name kassa_name from DOC_EXP_PLAT p "
                                        "left join spr_kassa k on k.id_kassa = p.id_kassa ");
    s.select = from + QStringLiteral("where p.id_doc = :id_doc order by p.id_plat");
    setDetailWrites(s, QStringLiteral("DOC_EXP_PLAT"), QStringLiteral("ID_PLAT"),
                    {"ID_DOC", "ID_PLAT", "VID", "FDATE", "SYMA", "ID_KASSA", "IS_DEL", "KOMMENT",
                     "ID_SMENA", "DATETIME_PAY", "USER_PAY", "DATETIME_DEL", "USER_DEL"});
    s.refresh = from + QStringLiteral("where p.id_doc = :ID_DOC and p.id_plat = :ID_PLAT");
    return s;
}
