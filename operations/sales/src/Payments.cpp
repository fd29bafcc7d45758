#include "operations/sales/Payments.h"

#include "devices/SharedKKM.h"
#include "fb/FbDataset.h"
#include "fb/FbKeys.h"
#include "fb/FbQuery.h"
#include "operations/OperDB.h"
#include "operations/Rights.h"
#include "operations/sales/SalesStatements.h"
#include "shell/ErrorReport.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

const QString kIdDoc = QStringLiteral("ID_DOC");
const QString kIdPlat = QStringLiteral("ID_PLAT");

// Firebird's codes of a duplicate key: another workstation stored (or is storing) the key.
constexpr long kUniqueKeyViolation = 335544665; // isc_unique_key_violation
constexpr long kNoDuplicates = 335544349;       // isc_no_dup
// Keys tried for one new payment before the post gives up.
constexpr int kKeyAttempts = 3;

bool isKeyConflict(const FbError& e) {
    if (e.isLockConflict())
        return true;
    const auto& codes = e.codes();
    return std::find(codes.begin(), codes.end(), kUniqueKeyViolation) != codes.end() ||
           std::find(codes.begin(), codes.end(), kNoDuplicates) != codes.end();
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Commits the transaction keeping it open; when the commit fails, what ran in the transaction is
// taken back, so that a later retry cannot store the row a second time.
void commitOrRollBack(FbTransaction& t) {
    try {
        t.commitRetaining();
    } catch (...) {
        try {
            t.rollback();
        } catch (...) {
        }
        throw;
    }
}

// Writes a row's columns, however they are written.
void writeRow(const PaymentRow& row, const std::function<void(const QString&, FbValue)>& column) {
    column(kIdDoc, row.idDoc);
    column(kIdPlat, row.idPlat);
    column(QStringLiteral("VID"), row.vid);
    column(QStringLiteral("FDATE"), row.fdate.isValid() ? FbValue(row.fdate) : FbValue());
    column(QStringLiteral("SYMA"), row.syma);
    column(QStringLiteral("ID_KASSA"), row.idKassa);
    column(QStringLiteral("IS_DEL"), row.isDel);
    column(QStringLiteral("KOMMENT"), row.komment.isEmpty() ? FbValue() : FbValue(row.komment));
    column(QStringLiteral("ID_SMENA"), row.idSmena);
}

void bindRow(FbQuery& q, const PaymentRow& row) {
    writeRow(row, [&q](const QString& f, const FbValue& v) { q.setParam(f, v); });
    // The author and time columns are the database's own.
    for (const char* f : {"DATETIME_PAY", "USER_PAY", "DATETIME_DEL", "USER_DEL"})
        q.setParam(QString::fromLatin1(f), FbValue());
}

void recalcSale(FbConnection& conn, int idDoc) {
    OperContext ctx{conn, {}, nullptr};
    RecalcDocSums(ctx, idDoc);
}

// A row from its columns, however they are read.
PaymentRow rowOf(const std::function<FbValue(const QString&)>& column) {
    PaymentRow r;
    r.idDoc = column(kIdDoc).toInt();
    r.idPlat = column(kIdPlat).toInt();
    r.vid = column(QStringLiteral("VID")).toInt();
    r.fdate = column(QStringLiteral("FDATE")).toDate();
    r.syma = column(QStringLiteral("SYMA")).toDecimal(2);
    r.idKassa = column(QStringLiteral("ID_KASSA")).toInt();
    r.isDel = column(QStringLiteral("IS_DEL")).toInt();
    r.komment = column(QStringLiteral("KOMMENT")).toString();
    r.idSmena = column(QStringLiteral("ID_SMENA")).toInt();
    return r;
}

QString amountText(const Decimal& d) {
    return d.rescaled(2).toString();
}

} // namespace

// --- PaymentRow --------------------------------------------------------------------------------

PaymentRow PaymentRow::fromDataset(const FbDataset& ds) {
    return rowOf([&ds](const QString& f) { return ds.field(f); });
}

void PaymentRow::toDataset(FbDataset& ds) const {
    writeRow(*this, [&ds](const QString& f, const FbValue& v) { ds.setField(f, v); });
}

// --- Receipts --------------------------------------------------------------------------------

int32_t RegisterOperation(int vid) {
    return vid == kReturnVid ? KKMReturn : KKMSale;
}

std::optional<int32_t> ReceiptKopecks(const Decimal& amount) {
    if (amount.scale > 2 && amount.rescaled(2) != amount)
        return std::nullopt;
    const int64_t k = amount.unitsAt(2);
    if (k > std::numeric_limits<int32_t>::max() ||
        k < -int64_t(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(k);
}

TKKMCheck PaymentCheck(const QString& lineText, int32_t kopecks) {
    TKKMCheck c;
    c.docnum = 0;
    c.ArrStr = {{lineText, kopecks, 1000}};
    return c;
}

bool KKMReceiptPrinter::KKMPrintCheck(int32_t kind, int32_t idKassa, const TKKMCheck& check) {
    return ::KKMPrintCheck(kind, idKassa, check, m_basa, QString());
}

// --- Storing ---------------------------------------------------------------------------------

void PostPayment(FbConnection& conn, PaymentRow& row) {
    FbTransaction& t = conn.defaultTransaction();
    const SalesStatements statements = DocPlatStatements();
    const bool inserting = row.idPlat <= 0;
    int tried = 0;
    for (int attempt = 1;; ++attempt) {
        PaymentRow written = row;
        try {
            FbSavepoint savepoint(t, QStringLiteral("PAYMENT_POST"));
            if (inserting) {
                const int next = fbGetMaxIdNext(conn, QStringLiteral("DOC_EXP_PLAT"),
                                                {kIdDoc, row.idDoc}, kIdPlat);
                written.idPlat = std::max(next, tried + 1);
                tried = written.idPlat;
                FbQuery q(conn, t, statements.insert);
                bindRow(q, written);
                q.exec();
            } else {
                FbQuery q(conn, t, statements.modify);
                bindRow(q, written);
                q.setParam(QStringLiteral("OLD_ID_DOC"), row.idDoc);
                q.setParam(QStringLiteral("OLD_ID_PLAT"), row.idPlat);
                q.exec();
                if (q.rowsAffected() == 0)
                    throw FbError(text(FbDataset::kRowChangedElsewhere));
            }
            recalcSale(conn, row.idDoc);
            savepoint.release();
            commitOrRollBack(t);
            row = written;
            return;
        } catch (const FbError& e) {
            if (!inserting || attempt >= kKeyAttempts || !isKeyConflict(e))
                throw;
        }
    }
}

void PostPaymentDeleted(FbConnection& conn, const PaymentRow& row) {
    FbTransaction& t = conn.defaultTransaction();
    FbSavepoint savepoint(t, QStringLiteral("PAYMENT_DELETE"));
    FbQuery q(conn, t,
              QStringLiteral("update DOC_EXP_PLAT set IS_DEL = 1 "
                             "where ID_DOC = :ID_DOC and ID_PLAT = :ID_PLAT and IS_DEL = 0"));
    q.setParam(kIdDoc, row.idDoc);
    q.setParam(kIdPlat, row.idPlat);
    q.exec();
    recalcSale(conn, row.idDoc);
    savepoint.release();
    commitOrRollBack(t);
}

std::optional<PaymentRow> ReadPayment(FbConnection& conn, int idDoc, int idPlat) {
    FbQuery q(conn, QStringLiteral("select * from DOC_EXP_PLAT "
                                   "where ID_DOC = :ID_DOC and ID_PLAT = :ID_PLAT"));
    q.setParam(kIdDoc, idDoc);
    q.setParam(kIdPlat, idPlat);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return rowOf([&q](const QString& f) { return q.value(f); });
}

// --- PaymentEntry ----------------------------------------------------------------------------

PaymentRights PaymentRightsOf(const TUserLaw& law) {
    return {law[Law::ShiftNumbers], law[Law::PaymentSums], law[Law::CashDocKassa],
            law[Law::CashDocDate]};
}

PaymentEntry::PaymentEntry(FbConnection& conn, ReceiptPrinter& printer, PaymentUi ui,
                           PaymentRow original, bool isNew, PaymentRights rights)
    : m_conn(conn), m_printer(printer), m_ui(std::move(ui)), m_original(std::move(original)),
      m_stored(m_original), m_isNew(isNew), m_rights(rights) {}

PaymentCardFields PaymentEntry::editable(const PaymentRights& rights) const {
    PaymentCardFields f;
    f.smena = rights.shiftNumbers;
    if (!m_isNew) {
        f.date = rights.date;
        f.syma = rights.sums;
        // The amount of a stored payment went through its desk: moving it would leave one
        // register short and the other over.
        f.kassa = rights.kassa && m_original.syma.isZero();
        if (m_original.isDel != 0)
            f.syma = f.kassa = false;
    }
    // What is printed stays as printed.
    if (m_printed)
        f.syma = f.kassa = false;
    return f;
}

std::optional<QString> PaymentEntry::refusal(const PaymentRow& edited) const {
    if (edited.idSmena != m_original.idSmena && !m_rights.shiftNumbers)
        return text(RightTexts::kNoShiftNumber);
    // A new row is the user's own to fill in.
    if (m_isNew)
        return std::nullopt;
    if (edited.fdate != m_original.fdate && !m_rights.date)
        return text(RightTexts::kNoCashDocDate);
    // A deleted row keeps its amount and desk whatever the card says (below).
    if (m_original.isDel != 0)
        return std::nullopt;
    if (edited.syma != m_original.syma && !m_rights.sums)
        return text(RightTexts::kNoPaymentSum);
    if (edited.idKassa != m_original.idKassa && !m_rights.kassa)
        return text(RightTexts::kNoCashDocKassa);
    return std::nullopt;
}

std::pair<Decimal, int32_t> PaymentEntry::receiptDue(const PaymentRow& edited) const {
    const int32_t operation = RegisterOperation(edited.vid);
    if (m_isNew)
        return {edited.syma, operation};
    if (m_original.isDel != 0)
        return {Decimal{0, 2}, operation};
    const Decimal diff = edited.syma - m_original.syma;
    if (diff < Decimal{0, 2})
        return {-diff, operation == KKMSale ? int32_t(KKMReturn) : int32_t(KKMSale)};
    return {diff, operation};
}

QString PaymentEntry::describe() const {
    return QStringLiteral("продажа %1, сумма %2, касса %3")
        .arg(m_original.idDoc)
        .arg(amountText(m_printed->amount))
        .arg(m_printed->idKassa);
}

PaymentEntry::Result PaymentEntry::Ok(PaymentRow edited) {
    // Stored already: a second OK before the card closed must not write the payment again.
    if (m_done)
        return Result::Closed;
    edited.idDoc = m_original.idDoc;
    edited.idPlat = m_original.idPlat;
    edited.vid = m_original.vid;
    edited.isDel = m_original.isDel;
    if (const std::optional<QString> refused = refusal(edited)) {
        m_ui.show(*refused);
        return Result::StayOpen;
    }
    if (m_printed) {
        edited.syma = m_printed->syma;
        edited.idKassa = m_printed->idKassa;
        return post(edited);
    }
    if (edited.idKassa <= 0) {
        m_ui.show(text(PaymentTexts::kChooseKassa));
        return Result::StayOpen;
    }
    if (!m_isNew && m_original.isDel != 0) {
        edited.syma = m_original.syma;
        edited.idKassa = m_original.idKassa;
    }
    if (!m_isNew && edited.idKassa != m_original.idKassa && !m_original.syma.isZero()) {
        m_ui.show(text(PaymentTexts::kKassaOfPrinted));
        return Result::StayOpen;
    }
    if (edited.syma < Decimal{0, 2}) {
        m_ui.show(text(PaymentTexts::kNegative));
        return Result::StayOpen;
    }
    if (!ReceiptKopecks(edited.syma)) {
        m_ui.show(text(PaymentTexts::kTooLarge));
        return Result::StayOpen;
    }
    const auto [amount, operation] = receiptDue(edited);
    if (!amount.isZero()) {
        m_ui.log(QChar(), text(PaymentTexts::kReceiptAmount) + amountText(amount));
        const TKKMCheck check =
            PaymentCheck(text(PaymentTexts::kPaymentLine), *ReceiptKopecks(amount));
        bool ok = false;
        RunGuarded(
            [&, operation = operation] {
                ok = m_printer.KKMPrintCheck(operation, edited.idKassa, check);
            },
            text(PaymentTexts::kPrintError), m_ui.show);
        if (!ok) {
            m_ui.log(QChar(), text(PaymentTexts::kPrintError));
            m_ui.show(text(PaymentTexts::kPrintError));
            return Result::StayOpen;
        }
        m_printed = Printed{amount, operation, edited.idKassa, edited.syma};
    }
    return post(edited);
}

PaymentEntry::Result PaymentEntry::post(PaymentRow row) {
    try {
        PostPayment(m_conn, row);
        m_stored = row;
        m_printed.reset();
        m_done = true;
        return Result::Closed;
    } catch (const std::exception& e) {
        if (!m_printed) {
            m_ui.show(ErrorText(e));
            return Result::StayOpen;
        }
        m_ui.log(QLatin1Char('E'), QStringLiteral("Чек напечатан, платеж не записан: %1: %2")
                                       .arg(describe(), ErrorText(e)));
        m_ui.show(QStringLiteral("Чек напечатан, но платеж не записан в базу данных:\n%1\n\n"
                                 "Нажмите OK, чтобы записать платеж еще раз: чек повторно не "
                                 "печатается.")
                      .arg(ErrorText(e)));
        return Result::StayOpen;
    }
}

bool PaymentEntry::Cancel() {
    if (!m_printed)
        return true;
    if (!m_ui.ask(QStringLiteral("Чек напечатан, а платеж не записан. Отказаться от записи "
                                 "платежа?")))
        return false;
    m_ui.log(QLatin1Char('E'),
             QStringLiteral("Напечатанный платеж не записан, отказ кассира: %1").arg(describe()));
    m_printed.reset();
    return true;
}

// --- SalePayments ----------------------------------------------------------------------------

namespace {

const Decimal kZero{0, 2};

QString deletionText(const PaymentRow& row) {
    return QStringLiteral("продажа %1, платеж %2, сумма %3, касса %4")
        .arg(row.idDoc)
        .arg(row.idPlat)
        .arg(amountText(row.syma))
        .arg(row.idKassa);
}

QString deletionPendingMessage(const QString& error) {
    return QStringLiteral("Чек возврата напечатан, но удаление платежа не записано в базу "
                          "данных:\n%1\n\nУдаление будет записано при следующем обновлении "
                          "журнала: чек повторно не печатается.")
        .arg(error);
}

} // namespace

SalePayments::Card::~Card() {
    if (m_ds.state() == FbDataset::State::Insert || m_ds.state() == FbDataset::State::Edit)
        m_ds.cancel();
}

SalePayments::SalePayments(SalesJournal& journal, ReceiptPrinter& printer, PaymentUi ui,
                           std::function<int()> idKassa)
    : m_journal(journal), m_conn(journal.connection()), m_printer(printer), m_ui(std::move(ui)),
      m_idKassa(std::move(idKassa)) {}

SalePayments::~SalePayments() {
    // The journal may be gone already: only the connection is used here.
    PostPending();
    for (const PaymentRow& row : m_pending)
        m_ui.log(QLatin1Char('E'),
                 QStringLiteral("Удаление платежа не записано: %1").arg(deletionText(row)));
}

std::unique_ptr<SalePayments::Card> SalePayments::newRow(int vid, const TUserLaw& law) {
    if (m_journal.CurrentIdDoc() <= 0)
        return nullptr;
    SalesJournal::OperationScope scope = m_journal.BeginOperation();
    PostPending();
    // The row shown may be a minute old: a debt paid elsewhere must not be charged twice.
    if (!m_journal.RereadCurrentSale())
        return nullptr;
    FbDataset& sale = m_journal.QDocExp();
    const Decimal debt = sale.field(QStringLiteral("SYMA_DOLG")).toDecimal(2);
    PaymentRow row;
    row.idDoc = sale.field(kIdDoc).toInt();
    row.vid = vid;
    if (vid == kPaymentVid) {
        // An overpayment goes back through a return, never as a negative payment.
        if (!(kZero < debt))
            return nullptr;
        row.syma = debt;
    } else if (debt < kZero) {
        row.syma = -debt;
    }
    row.fdate = m_journal.now().date();
    row.idKassa = m_idKassa ? m_idKassa() : 0;
    row.idSmena = fbGetGenValue(m_conn, QStringLiteral("GEN_ID_SMENA"));
    FbDataset& ds = m_journal.QDocPlat();
    ds.insert();
    row.toDataset(ds);
    return std::unique_ptr<Card>(
        new Card(std::move(scope), ds,
                 PaymentEntry(m_conn, m_printer, m_ui, row, true, PaymentRightsOf(law))));
}

std::unique_ptr<SalePayments::Card> SalePayments::APlatAdd(const TUserLaw& law) {
    return newRow(kPaymentVid, law);
}

std::unique_ptr<SalePayments::Card> SalePayments::APlatReturn(const TUserLaw& law) {
    if (!law[Law::Refund]) {
        m_ui.show(QString::fromUtf8(RightTexts::kNoRefund));
        return nullptr;
    }
    return newRow(kReturnVid, law);
}

std::unique_ptr<SalePayments::Card> SalePayments::APlatMod(const TUserLaw& law) {
    if (!m_journal.CurrentPayment().valid())
        return nullptr;
    SalesJournal::OperationScope scope = m_journal.BeginOperation();
    PostPending();
    FbDataset& ds = m_journal.QDocPlat();
    // The difference printed is taken from the row as stored now.
    if (!ds.refreshRow()) {
        m_ui.show(text(FbDataset::kRowChangedElsewhere));
        return nullptr;
    }
    ds.edit();
    const PaymentRow row = PaymentRow::fromDataset(ds);
    return std::unique_ptr<Card>(
        new Card(std::move(scope), ds,
                 PaymentEntry(m_conn, m_printer, m_ui, row, false, PaymentRightsOf(law))));
}

SalePayments::DelResult SalePayments::APlatDel() {
    const SalesJournal::LineKey key = m_journal.CurrentPayment();
    if (!key.valid())
        return DelResult::Nothing;
    SalesJournal::OperationScope scope = m_journal.BeginOperation();
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& r) {
        return r.idDoc == key.idDoc && r.idPlat == key.line;
    });
    if (pending != m_pending.end()) {
        // Its return receipt is printed already: only the mark is still to be stored.
        const PaymentRow row = *pending;
        try {
            PostPaymentDeleted(m_conn, row);
        } catch (const std::exception& e) {
            m_ui.show(deletionPendingMessage(ErrorText(e)));
            return DelResult::Pending;
        }
        m_pending.erase(pending);
        m_ui.log(QLatin1Char('I'),
                 QStringLiteral("Удаление платежа записано: %1").arg(deletionText(row)));
        return DelResult::Deleted;
    }
    PostPending();
    FbDataset& ds = m_journal.QDocPlat();
    // Deleted or changed elsewhere meanwhile: the return is decided on the row as stored now.
    if (!ds.refreshRow())
        return DelResult::Nothing;
    const PaymentRow row = PaymentRow::fromDataset(ds);
    if (row.isDel != 0 || row.vid == kReturnVid)
        return DelResult::Nothing;
    if (!m_ui.ask(text(PaymentTexts::kDeleteQuestion)))
        return DelResult::Nothing;
    const std::optional<int32_t> kopecks = ReceiptKopecks(row.syma);
    if (!kopecks) {
        m_ui.show(text(PaymentTexts::kTooLarge));
        return DelResult::PrintFailed;
    }
    bool ok = false;
    RunGuarded(
        [&] {
            ok = m_printer.KKMPrintCheck(KKMReturn, row.idKassa,
                                         PaymentCheck(text(PaymentTexts::kReturnLine), *kopecks));
        },
        text(PaymentTexts::kPrintError), m_ui.show);
    if (!ok) {
        m_ui.log(QChar(), text(PaymentTexts::kPrintError));
        m_ui.show(text(PaymentTexts::kPrintError));
        return DelResult::PrintFailed;
    }
    try {
        PostPaymentDeleted(m_conn, row);
    } catch (const std::exception& e) {
        m_pending.push_back(row);
        m_ui.log(QLatin1Char('E'),
                 QStringLiteral("Чек возврата напечатан, удаление платежа не записано: %1: %2")
                     .arg(deletionText(row), ErrorText(e)));
        m_ui.show(deletionPendingMessage(ErrorText(e)));
        return DelResult::Pending;
    }
    return DelResult::Deleted;
}

bool SalePayments::PostPending() {
    bool stored = false;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        try {
            PostPaymentDeleted(m_conn, *it);
        } catch (const std::exception&) {
            ++it; // its 'E' line is written; it waits for the next try
            continue;
        }
        m_ui.log(QLatin1Char('I'),
                 QStringLiteral("Удаление платежа записано: %1").arg(deletionText(*it)));
        it = m_pending.erase(it);
        stored = true;
    }
    return stored;
}
