#include "operations/CashDocs.h"

#include "fb/FbKeys.h"
#include "operations/CashBooks.h"
#include "shell/StringDictionary.h"

namespace {

const char* const kDocSelect = "select d.*, s.name sotr_name, st.name stat_name, "
                               "p.name pred_name, k.name kassa_name "
                               "from DOC_KASSA d "
                               "left join spr_sotr s on s.id_sotr = d.id_sotr "
                               "left join spr_stat st on st.id_stat = d.id_stat "
                               "left join spr_pred p on p.id_pred = d.id_pred "
                               "left join spr_kassa k on k.id_kassa = d.id_kassa ";

const char* const kDocColumns = "ID_DOC, DOCDATE, DOCNUM, VID, SYMA, ID_KASSA, ID_STAT, ID_PRED, "
                                "ID_SOTR, ID_SMENA, KOMMENT, IS_DEL, CREATE_DATETIME, "
                                "CREATE_USER, DEL_DATETIME, DEL_USER, ID_OSN";

// ":A, :B" or "A = :A, B = :B" over the columns.
QString columnList(const QString& format) {
    QStringList parts;
    for (const QString& c : QString::fromLatin1(kDocColumns).split(QStringLiteral(", ")))
        parts << format.arg(c);
    return parts.join(QStringLiteral(", "));
}

struct MarkingScope {
    explicit MarkingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~MarkingScope() { m_flag = false; }
    bool& m_flag;
};

} // namespace

TListController::Definition CashDocListDefinition() {
    TListController::Definition d;
    d.table = QStringLiteral("DOC_KASSA");
    d.keyField = QStringLiteral("ID_DOC");
    d.keyGenerator = QStringLiteral("GEN_ID_DOC");
    d.selectSql = QString::fromLatin1(kDocSelect) +
                  QStringLiteral("where d.docdate between :beg_per and :end_per "
                                 "order by docdate, id_doc");
    d.insertSql = QStringLiteral("insert into DOC_KASSA (%1) values (%2)")
                      .arg(QString::fromLatin1(kDocColumns), columnList(QStringLiteral(":%1")));
    d.modifySql = QStringLiteral("update DOC_KASSA set %1 where ID_DOC = :OLD_ID_DOC")
                      .arg(columnList(QStringLiteral("%1 = :%1")));
    d.deleteSql = QStringLiteral("delete from DOC_KASSA where ID_DOC = :OLD_ID_DOC");
    d.refreshSql = QString::fromLatin1(kDocSelect) + QStringLiteral("where  d.ID_DOC = :ID_DOC");
    return d;
}

void SetNewCashDocFields(FbDataset& doc, const QDate& today, int idSotr, int idKassa) {
    doc.setField(QStringLiteral("DOCDATE"), today);
    doc.setField(QStringLiteral("DOCNUM"), 0);
    doc.setField(QStringLiteral("ID_PRED"), 0);
    doc.setField(QStringLiteral("SYMA"), Decimal{0, 2});
    doc.setField(QStringLiteral("ID_SOTR"), idSotr);
    doc.setField(QStringLiteral("ID_KASSA"), idKassa);
    doc.setField(QStringLiteral("IS_DEL"), 0);
    doc.setField(QStringLiteral("ID_STAT"), 0);
    doc.setField(QStringLiteral("VID"), kCashIncome);
    doc.setField(QStringLiteral("ID_SMENA"),
                 fbGetGenValue(doc.connection(), QStringLiteral("GEN_ID_SMENA")));
}

bool CashDocDeleted(const FbDataset& doc) {
    return doc.field(QStringLiteral("IS_DEL")).toInt() == 1;
}

CashDocEditors CashDocCardEditors(const TUserLaw& law, TListController::CardMode mode) {
    CashDocEditors e;
    e.smena = law[Law::ShiftNumbers];
    if (mode == TListController::CardMode::Change) {
        e.date = law[Law::CashDocDate];
        e.kassa = law[Law::CashDocKassa];
        e.syma = law[Law::PaymentSums];
    }
    return e;
}

bool CashDocJournal::change() {
    return m_list.change();
}

bool CashDocJournal::markDeleted() {
    MarkingScope scope(m_marking);
    return m_list.change();
}

bool CashDocJournal::card(TListController::CardMode mode,
                          const std::function<bool(const QString&)>& ask,
                          const std::function<bool(TListController::CardMode)>& showCard) {
    FbDataset& doc = m_list.dataset();
    if (mode == TListController::CardMode::Change && CashDocDeleted(doc))
        return false;
    if (!m_marking)
        return showCard && showCard(mode);
    if (!ask || !ask(Dict::DeleteQuestion))
        return false;
    doc.setField(QStringLiteral("IS_DEL"), 1);
    return true;
}

TListController::Definition CashRegisterDefinition() {
    TListController::Definition d;
    d.table = QStringLiteral("REG_KASSA_MOVE");
    d.keyField = QStringLiteral("ID_REG");
    d.selectSql = QStringLiteral("select r.*, k.name kassa_name, s.name sotr_name, "
                                 "p.name pred_name, st.name stat_name "
                                 "from REG_KASSA_MOVE r "
                                 "left join spr_kassa k on k.id_kassa = r.id_kassa "
                                 "left join spr_sotr s on s.id_sotr = r.id_sotr "
                                 "left join spr_pred p on p.id_pred = r.id_client "
                                 "left join spr_stat st on st.id_stat = r.id_stat "
                                 "where r.fdate between :beg_per and :end_per "
                                 "order by fdate, id_reg");
    return d;
}

QString CashMoveSourceCaption(int vid) {
    switch (vid) {
    case 1:
        return QStringLiteral("Продажи");
    case 2:
        return QStringLiteral("Касса");
    default:
        return QString::number(vid);
    }
}

QString CashMoveOperationCaption(int vidOper) {
    switch (vidOper) {
    case 1:
        return QStringLiteral("Оплата продажи");
    case -2:
        return QStringLiteral("Отмена оплаты продажи");
    case -1:
        return QStringLiteral("Возврат оплаты продажи");
    case 3:
        return QStringLiteral("Внесение денег в кассу");
    case -3:
        return QStringLiteral("Отмена внесения денег в кассу");
    case -4:
        return QStringLiteral("Выдача денег из кассы");
    case 4:
        return QStringLiteral("Отмена выдачи денег из кассы");
    default:
        return QString::number(vidOper);
    }
}
