/*
 * Guards the cash documents on their way from the card to the database and describes the lists of
 * documents and register movements. The card asks about an unusual amount and keeps the confirmed
 * question; the hook run before a post then checks rights, then the values, then that the question
 * still reads the same. Deleting is a change that sets IS_DEL, so it takes the same path, with a
 * flag telling the card to ask instead of opening. The value checks and the question let a
 * document marked deleted through.
 */
#include "operations/CashDocs.h"

#include "fb/FbError.h"
#include "fb/FbKeys.h"
#include "fb/FbQuery.h"
#include "operations/CashBooks.h"
#include "operations/PriceLists.h"
#include "operations/Rights.h"
#include "operations/RowChecks.h"
#include "shell/StringDictionary.h"
#include "shell/UConsts.h"

#include <QLocale>
#include <optional>

namespace {

// Left joins keep a document whose item or counterparty is 0, as in a new one; its name is just
// null. The trailing space matters, since the where clause is appended directly.
const char* const kDocSelect = "select d.*, s.name sotr_name, st.name stat_name, "
                               "p.name pred_name, k.name kassa_name "
                               "from DOC_KASSA d "
                               "left join spr_sotr s on s.id_sotr = d.id_sotr "
                               "left join spr_stat st on st.id_stat = d.id_stat "
                               "left join spr_pred p on p.id_pred = d.id_pred "
                               "left join spr_kassa k on k.id_kassa = d.id_kassa ";

// The columns of the table itself, without the joined names. The list definition splits this text
// at ", ", so the separator must stay exactly that.
const char* const kDocColumns = "ID_DOC, DOCDATE, DOCNUM, VID, SYMA, ID_KASSA, ID_STAT, ID_PRED, "
                                "ID_SOTR, ID_SMENA, KOMMENT, IS_DEL, CREATE_DATETIME, "
                                "CREATE_USER, DEL_DATETIME, DEL_USER, ID_OSN";

const QString kTable = QStringLiteral("DOC_KASSA");
const QStringList kKey{QStringLiteral("ID_DOC")};

QString money(const Decimal& d) {
    return d.toLocaleString(QLocale(), 2);
}

// The largest amount the column holds; none when the dataset does not say.
std::optional<Decimal> largestSyma(const FbDataset& doc) {
    const FbFieldInfo info = doc.fieldInfo(QStringLiteral("SYMA"));
    if ((info.type != FbFieldInfo::Type::Exact && info.type != FbFieldInfo::Type::Integer) ||
        info.maxUnits <= 0)
        return std::nullopt;
    // The limit is counted in the column's smallest units: 99999 units at two decimals mean
    // 999.99.
    return Decimal{info.maxUnits, info.scale};
}

// Tests both signs. When the column's limit is unknown nothing counts as beyond it.
bool beyondColumn(const FbDataset& doc, const Decimal& syma) {
    const std::optional<Decimal> largest = largestSyma(doc);
    return largest && (*largest < syma || syma < -*largest);
}

// Lowers the flag on leaving the scope, also by an exception, so a failed deletion cannot turn the
// next change into another one. It sets false rather than the former value, so scopes on one flag
// must not be nested.
struct MarkingScope {
    explicit MarkingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~MarkingScope() { m_flag = false; }
    bool& m_flag;
};

} // namespace

TListController::Definition CashDocListDefinition() {
    TListController::Definition d = TableListDefinition(
        QStringLiteral("DOC_KASSA"), {QStringLiteral("ID_DOC")},
        QString::fromLatin1(kDocColumns).split(QStringLiteral(", ")),
        QString::fromLatin1(kDocSelect) + QStringLiteral("where d.docdate between :beg_per and "
                                                         ":end_per order by docdate, id_doc"));
    d.keyGenerator = QStringLiteral("GEN_ID_DOC");
    // Repeats the joins of the main select, so a refreshed row brings its names along with its
    // keys.
    d.refreshSql = QString::fromLatin1(kDocSelect) + QStringLiteral("where  d.ID_DOC = :ID_DOC");
    return d;
}

// The amount starts at 0, which CheckCashDoc refuses, so a new document cannot be posted until a
// positive one is entered.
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
    // CashDocRightsRefusal compares a new document's shift with this same generator; the two must
    // go on reading the same one, or users without the shift right could not post.
    doc.setField(QStringLiteral("ID_SMENA"),
                 fbGetGenValue(doc.connection(), QStringLiteral("GEN_ID_SMENA")));
}

bool CashDocDeleted(const FbDataset& doc) {
    return doc.field(QStringLiteral("IS_DEL")).toInt() == 1;
}

QHash<int, int> CashItemKinds(FbConnection& conn) {
    FbQuery q(conn, QStringLiteral("select ID_STAT, VID from SPR_STAT"));
    q.exec();
    QHash<int, int> kinds;
    while (q.next())
        kinds.insert(q.value(0).toInt(), q.value(1).toInt());
    return kinds;
}

// A document marked deleted returns at once, so one stored with values that would be refused today
// can still be marked.
void CheckCashDoc(const FbDataset& doc) {
    if (CashDocDeleted(doc))
        return;
    const QString& table = kTable;
    const QStringList& key = kKey;
    const Decimal syma = doc.field(QStringLiteral("SYMA")).toExactDecimal();
    // Written, it would overflow the column: never stored, whatever else the post brings.
    if (beyondColumn(doc, syma))
        throw FbError(QString::fromUtf8(kCashSymaTooLarge)
                          .arg(syma.toLocaleString(QLocale()), money(*largestSyma(doc))));
    // Refuses 0 and below; 0.01 passes. An old row with such an amount can still be changed in its
    // other columns, because the post does not bring the amount.
    if (!(Decimal{0, 2} < syma) && PostBringsValue(doc, table, key, QStringLiteral("SYMA")))
        throw FbError(QString::fromUtf8(kCashSymaNotPositive));
    const int idStat = doc.field(QStringLiteral("ID_STAT")).toInt();
    // Kind and item have to agree as a pair, so a change of either one calls for the check. Item 0
    // means none is chosen and has nothing to disagree with.
    if (idStat == 0 || (!PostBringsValue(doc, table, key, QStringLiteral("VID")) &&
                        !PostBringsValue(doc, table, key, QStringLiteral("ID_STAT"))))
        return;
    FbQuery item(doc.connection(), doc.transaction(),
                 QStringLiteral("select VID, NAME from SPR_STAT where ID_STAT = :ID_STAT"));
    item.setParam(QStringLiteral("ID_STAT"), idStat);
    item.exec();
    if (!item.next())
        return;
    const int vid = doc.field(QStringLiteral("VID")).toInt();
    const int itemVid = item.value(0).toInt();
    // An item of a kind this version does not know is left to the user.
    if ((itemVid == kCashIncome || itemVid == kCashExpense) && itemVid != vid)
        throw FbError(
            QString::fromUtf8(kCashKindMismatch)
                .arg(CashKindCaption(vid), item.value(1).toString(), CashKindCaption(itemVid)));
}

// The document's own movements are left out, or a change would count its old amount twice. With
// 1000 received and this document's expense of 300 stored, the result is 1000, not 700, so raising
// the expense to 900 is still covered. A desk without movements gives 0.
Decimal CashDeskBalance(FbConnection& conn, int idKassa, const FbValue& idDoc) {
    FbQuery q(conn,
              QStringLiteral("select coalesce(sum(SYMA_PUT - SYMA_EXP), 0) from REG_KASSA_MOVE "
                             "where ID_KASSA = :K and not (VID = 2 and ID_OSN = :D)"));
    q.setParam(QStringLiteral("K"), idKassa);
    // Null must not reach the select: the comparison would be neither true nor false, and the
    // movements with VID 2 would drop out of the sum.
    q.setParam(QStringLiteral("D"), idDoc.isNull() ? 0 : idDoc.toInt());
    return q.scalar().toExactDecimal();
}

// A constant of 0 or less counts as not set and gives way to the default.
Decimal CashSymaLimit(FbConnection& conn) {
    const int limit = GetConst(QStringLiteral("CASH_SYMA_LIMIT"), u'I', &conn).toInt();
    return Decimal{limit > 0 ? limit : kDefaultCashSymaLimit, 0};
}

// Returns the whole question as text, one reason a line and the question itself last; empty means
// the document can be saved without asking.
QString CashDocConfirmation(const FbDataset& doc, const Decimal& limit) {
    if (CashDocDeleted(doc))
        return {};
    const Decimal syma = doc.field(QStringLiteral("SYMA")).toExactDecimal();
    // What the save refuses anyway is not asked about.
    if (!(Decimal{0, 2} < syma) || beyondColumn(doc, syma))
        return {};
    auto brings = [&doc](const char* column) {
        return PostBringsValue(doc, kTable, kKey, QString::fromLatin1(column));
    };
    QStringList reasons;
    // An amount equal to the limit is not asked about. The comparison stands first because
    // brings() reads the database.
    if (limit < syma && brings("SYMA"))
        reasons << QString::fromUtf8(kCashSymaAboveLimit).arg(money(limit));
    const int idKassa = doc.field(QStringLiteral("ID_KASSA")).toInt();
    // The balance matters to an expense whose amount, kind or desk changes; editing just the
    // comment of an old one asks nothing.
    if (doc.field(QStringLiteral("VID")).toInt() == kCashExpense && idKassa > 0 &&
        (brings("SYMA") || brings("VID") || brings("ID_KASSA"))) {
        FbConnection& conn = doc.connection();
        const Decimal balance = CashDeskBalance(conn, idKassa, doc.field(QStringLiteral("ID_DOC")));
        // Taking out exactly what is there is allowed: with 500 in the desk, 500 passes silently
        // and 500.01 is asked about.
        if (balance < syma) {
            FbQuery name(conn, QStringLiteral("select NAME from SPR_KASSA where ID_KASSA = :K"));
            name.setParam(QStringLiteral("K"), idKassa);
            reasons << QString::fromUtf8(kCashExpenseAboveBalance)
                           .arg(name.scalar().toString(), money(balance));
        }
    }
    if (reasons.isEmpty())
        return {};
    // The hook before a post cuts off the last line to show the reasons alone, so this text must
    // stay last and on one line.
    reasons << QString::fromUtf8(kCashSaveQuestion).arg(money(syma));
    return reasons.join(u'\n');
}

CashDocEditors CashDocCardEditors(const TUserLaw& law, TListController::CardMode mode) {
    CashDocEditors e;
    e.smena = law[Law::ShiftNumbers];
    // Date, desk and amount depend on rights just when a stored document is changed; in a new one
    // they keep the defaults of CashDocEditors.
    if (mode == TListController::CardMode::Change) {
        e.date = law[Law::CashDocDate];
        e.kassa = law[Law::CashDocKassa];
        e.syma = law[Law::PaymentSums];
    }
    return e;
}

// Returns the refusal to show, or an empty string. A stored document is compared with its row in
// the database, so a user without a right can still post as long as the guarded value is
// unchanged.
QString CashDocRightsRefusal(FbConnection& conn, const TUserLaw& law, const FbDataset& doc) {
    const QString smena = QStringLiteral("ID_SMENA");
    if (doc.state() == FbDataset::State::Insert) {
        // Nothing but the shift is closed to a new document.
        if (!law[Law::ShiftNumbers] &&
            !(doc.field(smena) == FbValue(fbGetGenValue(conn, QStringLiteral("GEN_ID_SMENA")))))
            return QString::fromUtf8(RightTexts::kNoShiftNumber);
        return {};
    }
    FbQuery q(conn, QStringLiteral("select DOCDATE, ID_KASSA, SYMA, ID_SMENA from DOC_KASSA "
                                   "where ID_DOC = :id_doc"));
    q.setParam(QStringLiteral("id_doc"), doc.field(QStringLiteral("ID_DOC")));
    q.exec();
    if (!q.next())
        return {}; // gone: the write itself says so
    // The order decides which refusal is shown when several guarded fields were changed: date,
    // desk, amount, then shift.
    const struct {
        int right;
        const char* field;
        const char* refusal;
    } guarded[] = {
        {Law::CashDocDate, "DOCDATE", RightTexts::kNoCashDocDate},
        {Law::CashDocKassa, "ID_KASSA", RightTexts::kNoCashDocKassa},
        {Law::PaymentSums, "SYMA", RightTexts::kNoPaymentSum},
        {Law::ShiftNumbers, "ID_SMENA", RightTexts::kNoShiftNumber},
    };
    for (const auto& g : guarded) {
        const QString field = QString::fromLatin1(g.field);
        if (!law[g.right] && !(doc.field(field) == q.value(field)))
            return QString::fromUtf8(g.refusal);
    }
    return {};
}

CashDocJournal::CashDocJournal(TListController& list, const TUserLaw& law) : m_list(list) {
    // The hook already on the list is moved into the new one and runs first. The lambda keeps this
    // journal, the law and the list by reference, so all three must outlive any post made through
    // it.
    list.beforePost = [this, &law, &list, before = std::move(list.beforePost)](FbDataset& doc) {
        if (before)
            before(doc);
        const QString refusal = CashDocRightsRefusal(list.dataset().connection(), law, doc);
        if (!refusal.isEmpty())
            throw FbError(refusal);
        CheckCashDoc(doc);
        // A Yes counts for one post, and only for the question as it stands now.
        const QString question = CashDocConfirmation(doc, CashSymaLimit(doc.connection()));
        // Compares whole texts, reasons and sums included: if the desk's balance in the question
        // has moved since the Yes, the question differs and the post is refused. The kept answer
        // is cleared before the throw, so it cannot serve a later post.
        const bool confirmed = question == m_confirmed;
        m_confirmed.clear();
        if (!question.isEmpty() && !confirmed)
            throw FbError(QString::fromUtf8(kCashSymaNotConfirmed) + u'\n' +
                          question.section(u'\n', 0, -2));
    };
}

bool CashDocJournal::change() {
    return m_list.change();
}

// Runs the same change as change(), but with the flag up, so card(), when called during it, asks
// the delete question instead of opening the card.
bool CashDocJournal::markDeleted() {
    MarkingScope scope(m_marking);
    return m_list.change();
}

// True lets the change go on to the post, false gives it up. A document already marked deleted can
// be neither changed nor marked again.
bool CashDocJournal::card(TListController::CardMode mode,
                          const std::function<bool(const QString&)>& ask,
                          const std::function<bool(TListController::CardMode)>& showCard) {
    FbDataset& doc = m_list.dataset();
    if (mode == TListController::CardMode::Change && CashDocDeleted(doc))
        return false;
    if (!m_marking) {
        // Drops a Yes left from an earlier card whose post never came.
        m_confirmed.clear();
        // Ends when the card is closed, when there is nothing to ask, or on a Yes. Without an ask
        // function a pending question reopens the card.
        for (;;) {
            if (!showCard || !showCard(mode))
                return false;
            const QString question = CashDocConfirmation(doc, CashSymaLimit(doc.connection()));
            if (question.isEmpty())
                return true;
            // No: back to the card with what was typed.
            if (ask && ask(question)) {
                // The text is kept rather than a flag, so that the hook can tell whether the Yes
                // was given to the same question.
                m_confirmed = question;
                return true;
            }
        }
    }
    if (!ask || !ask(Dict::DeleteQuestion))
        return false;
    // Once this is set, the value checks and the question are skipped, while the rights check
    // still runs and passes, as none of its four fields has been touched.
    doc.setField(QStringLiteral("IS_DEL"), 1);
    return true;
}

// Sets no write columns, key generator or refresh select, unlike the document list. The period
// includes both its end dates, and movements of equal date follow in ID_REG order.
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
    static const CodeCaptions captions{{1, QStringLiteral("Продажи")},
                                       {2, QStringLiteral("Касса")}};
    return CodeCaption(captions, vid);
}

// The sign does not tell which way the money went: 3 pays in and -4 pays out, while -3 and 4
// cancel these.
QString CashMoveOperationCaption(int vidOper) {
    static const CodeCaptions captions{
        {1, QStringLiteral("Оплата продажи")},
        {-2, QStringLiteral("Отмена оплаты продажи")},
        {-1, QStringLiteral("Возврат оплаты продажи")},
        {3, QStringLiteral("Внесение денег в кассу")},
        {-3, QStringLiteral("Отмена внесения денег в кассу")},
        {-4, QStringLiteral("Выдача денег из кассы")},
        {4, QStringLiteral("Отмена выдачи денег из кассы")},
    };
    return CodeCaption(captions, vidOper);
}
