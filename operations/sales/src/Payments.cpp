#include "operations/sales/Payments.h"

#include "devices/SharedKKM.h"
#include "fb/FbDataset.h"
#include "fb/FbKeys.h"
#include "fb/FbQuery.h"
#include "operations/OperDB.h"
#include "operations/Rights.h"
#include "operations/sales/SalesStatements.h"
#include "operations/sales/SalesTexts.h"
#include "shell/BasaIdentity.h"
#include "shell/ErrorReport.h"
#include "shell/UTQFiles.h"
#include "shell/UUserLog.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <functional>
#include <limits>
#include <set>

namespace {

const QString kIdDoc = QStringLiteral("ID_DOC");
const QString kIdPlat = QStringLiteral("ID_PLAT");

// Firebird's codes of a duplicate key: another workstation stored (or is storing) the key.
constexpr long kUniqueKeyViolation = 335544665; // isc_unique_key_violation
constexpr long kNoDuplicates = 335544349;       // isc_no_dup
// Keys tried for one new payment before the post gives up.
constexpr int kKeyAttempts = 3;

// Another row has the key: the next one is tried.
bool isKeyTaken(const FbError& e) {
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

PaymentLockWait& PaymentLockWaiting() {
    static PaymentLockWait wait;
    return wait;
}

void PostPayment(FbConnection& conn, PaymentRow& row, const PaymentKeyHooks& hooks) {
    FbTransaction& t = conn.defaultTransaction();
    const SalesStatements statements = DocPlatStatements();
    const bool inserting = row.idPlat <= 0;
    int firstFree = 1; // the keys below it were taken meanwhile
    int keysTried = 0, locksMet = 0;
    for (;;) {
        PaymentRow written = row;
        try {
            FbSavepoint savepoint(t, QStringLiteral("PAYMENT_POST"));
            if (inserting) {
                const int next = fbGetMaxIdNext(conn, QStringLiteral("DOC_EXP_PLAT"),
                                                {kIdDoc, row.idDoc}, kIdPlat);
                written.idPlat = std::max(next, firstFree);
                if (hooks.trying)
                    hooks.trying(written.idPlat);
                FbQuery q(conn, t, statements.insert);
                bindRow(q, written);
                try {
                    q.exec();
                } catch (const FbError& e) {
                    // The engine refused the row under this key: it is not stored there.
                    if (hooks.refused && (isKeyTaken(e) || e.isLockConflict()))
                        hooks.refused(written.idPlat);
                    throw;
                }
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
            // A key taken is passed by; a row held elsewhere is waited for, the key kept.
            if (inserting && isKeyTaken(e) && ++keysTried < kKeyAttempts) {
                firstFree = written.idPlat + 1;
            } else if (e.isLockConflict() && ++locksMet < PaymentLockWaiting().attempts) {
                QThread::msleep(ulong(PaymentLockWaiting().pauseMs));
            } else {
                throw;
            }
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

// --- Printed payments not yet stored ----------------------------------------------------------

namespace {

PaymentRow rowOfPrinted(const PrintedPayment& p) {
    PaymentRow r;
    r.idDoc = p.idDoc;
    r.idPlat = p.idPlat;
    r.vid = p.vid;
    r.fdate = p.fdate;
    r.syma = p.syma;
    r.idKassa = p.idKassa;
    r.komment = p.komment;
    r.idSmena = p.idSmena;
    return r;
}

// The entry of a receipt to be printed for the row, as it stands now, in the database of the
// connection (whose identity is basa); what the receipt is and stands for is the caller's to set.
PrintedPayment printedOf(const PaymentRow& r, PrintedPayment::Kind kind, FbConnection& conn,
                         const QString& basa) {
    PrintedPayment p;
    p.kind = kind;
    p.database = conn.params().path;
    p.basa = basa;
    p.printedAt = QDateTime::currentDateTimeUtc();
    p.idDoc = r.idDoc;
    p.idPlat = r.idPlat;
    p.vid = r.vid;
    p.fdate = r.fdate;
    p.syma = r.syma.rescaled(2);
    p.idKassa = r.idKassa;
    p.idSmena = r.idSmena;
    p.komment = r.komment;
    return p;
}

// Sale, printed amount and desk, for the log.
QString receiptText(const PrintedPayment& p) {
    return QStringLiteral("продажа %1, сумма %2, касса %3")
        .arg(p.idDoc)
        .arg(amountText(p.receipt))
        .arg(p.idKassa);
}

// The stored row holds what the receipt registered.
bool holdsPrinted(const PaymentRow& stored, const PrintedPayment& p) {
    return stored.vid == p.vid && stored.idKassa == p.idKassa && stored.syma == p.syma;
}

bool saleExists(FbConnection& conn, int idDoc) {
    FbQuery q(conn, QStringLiteral("select count(*) from DOC_EXP where ID_DOC = :ID_DOC"));
    q.setParam(kIdDoc, idDoc);
    return q.scalar().toInt() > 0;
}

QString printedStamp(const PrintedPayment& e) {
    return e.printedAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

void logLine(const PaymentUi& ui, QChar kind, const QString& text) {
    if (ui.log)
        ui.log(kind, text);
}

void logNotKept(const PaymentUi& ui, const QString& what, const QString& error) {
    logLine(ui, QLatin1Char('E'),
            QStringLiteral("Журнал напечатанных платежей не записан: %1: %2").arg(what, error));
}

void logNotRemoved(const PaymentUi& ui, const QString& error) {
    logLine(ui, QLatin1Char('E'),
            QStringLiteral("Журнал напечатанных платежей: не удален: %1").arg(error));
}

} // namespace

QString PrintedPaymentsFolder() {
    return GetCompanyDir() + QStringLiteral("PAY");
}

namespace {

// The entries as being printed that this program holds now, for the receipt it is printing (a
// message box of the register lets the event loop run) or for a card whose printed payment is
// kept only so: a replay that runs meanwhile leaves them alone, as they are not interrupted.
std::multiset<QString>& printingNow() {
    static std::multiset<QString> ids;
    return ids;
}

// Holds the entry as this program's own (printingNow) while a copy of what it gives lives.
std::shared_ptr<void> HoldPrintingEntry(const QString& id) {
    printingNow().insert(id);
    return std::shared_ptr<void>(new QString(id), [](void* held) {
        auto* id = static_cast<QString*>(held);
        printingNow().erase(printingNow().find(*id));
        delete id;
    });
}

// Writes the entry as being printed for the time of the print. When it cannot be written the
// cashier is told and asked before the receipt prints (mayPrint). what names the entry in the
// log.
class PrintingEntry {
public:
    PrintingEntry(PrintedPaymentJournal& journal, PrintedPayment& entry, const PaymentUi& ui,
                  QString what)
        : m_journal(journal), m_entry(entry), m_ui(ui), m_what(std::move(what)) {
        m_written = journal.writePrinting(entry, &m_error);
        if (m_written)
            m_held = HoldPrintingEntry(entry.id);
        else
            logNotKept(ui, m_what, m_error);
    }
    PrintingEntry(const PrintingEntry&) = delete;
    PrintingEntry& operator=(const PrintingEntry&) = delete;

    // The entry as being printed, held as this program's own; null when it was not written.
    std::shared_ptr<void> held() const { return m_held; }
    // Written, or the cashier chose to print without it.
    bool mayPrint() {
        if (m_written || !m_ui.ask)
            return true;
        const bool yes =
            m_ui.ask(QString::fromUtf8(PaymentTexts::kPrintWithoutJournal).arg(m_error));
        logLine(m_ui, QLatin1Char('E'),
                (yes ? QStringLiteral("Чек печатается без журнала напечатанных платежей (ответ "
                                      "кассира): %1")
                     : QStringLiteral("Чек не печатается без журнала напечатанных платежей (ответ "
                                      "кассира): %1"))
                    .arg(m_what));
        return yes;
    }

    // Sends the entry's receipt (its operation, at its desk). False when it did not print: the
    // failure is shown and logged, and nothing is kept of it.
    bool print(ReceiptPrinter& printer, const TKKMCheck& check) {
        bool ok = false;
        RunGuarded([&] { ok = printer.KKMPrintCheck(m_entry.operation, m_entry.idKassa, check); },
                   text(PaymentTexts::kPrintError), m_ui.show);
        if (ok)
            return true;
        QString error;
        if (m_written && !m_journal.remove(m_entry.id, &error))
            logNotRemoved(m_ui, error);
        m_ui.log(QChar(), text(PaymentTexts::kPrintError));
        m_ui.show(text(PaymentTexts::kPrintError));
        return false;
    }
    // The receipt is out: the entry is that of a printed payment from now on; false (logged)
    // when the journal could not be written.
    bool printed() {
        QString error;
        if (m_journal.markPrinted(m_entry, &error))
            return true;
        logNotKept(m_ui, m_what, error);
        return false;
    }

private:
    PrintedPaymentJournal& m_journal;
    PrintedPayment& m_entry;
    const PaymentUi& m_ui;
    const QString m_what;
    QString m_error;
    bool m_written = false;
    std::shared_ptr<void> m_held;
};

// Money given back from a sale (a return, a payment lowered or deleted) never exceeds what its
// live rows add up to. The rows are taken for the connection's transaction before the return
// receipt prints and stay taken until its row is committed, or let go when the hold goes without
// it: a second workstation giving back from the same sale meanwhile waits, then sees this one's
// row. New payments take nothing, so they never wait for it.
class PaidHold {
public:
    // Rows another workstation holds (its return printing) are waited for as PostPayment waits
    // for a row; held longer, the cashier is told to try again.
    PaidHold(FbConnection& conn, int idDoc)
        : m_savepoint(conn.defaultTransaction(), QStringLiteral("PAYMENT_PAID_HOLD")) {
        const PaymentLockWait& wait = PaymentLockWaiting();
        for (int attempt = 1; attempt <= wait.attempts; ++attempt) {
            if (take(conn, idDoc))
                return;
            if (attempt < wait.attempts)
                QThread::msleep(ulong(wait.pauseMs));
        }
        m_busy = true;
    }
    // Nothing when the amount may be given back; else why not.
    std::optional<QString> refusal(const Decimal& amount) const {
        if (m_busy)
            return text(PaymentTexts::kPaymentsBusy);
        if (m_paid < amount)
            return text(PaymentTexts::kReturnAbovePaid).arg(MoneyText(m_paid), MoneyText(amount));
        return std::nullopt;
    }

private:
    bool take(FbConnection& conn, int idDoc) {
        // Rows taken before a conflict are let go with it, so that two takers never hold halves.
        FbSavepoint attempt(conn.defaultTransaction(), QStringLiteral("PAYMENT_PAID_TAKE"));
        FbQuery q(conn, QStringLiteral("select SYMA, VID from DOC_EXP_PLAT "
                                       "where ID_DOC = :ID_DOC and IS_DEL = 0 with lock"));
        q.setParam(kIdDoc, idDoc);
        Decimal paid{0, 2};
        try {
            q.exec();
            while (q.next())
                paid = q.value(1).toInt() == kReturnVid ? paid - q.value(0).toDecimal(2)
                                                        : paid + q.value(0).toDecimal(2);
        } catch (const FbError& e) {
            if (e.isLockConflict())
                return false;
            throw;
        }
        attempt.release();
        m_paid = paid;
        return true;
    }

    FbSavepoint m_savepoint;
    Decimal m_paid{0, 2};
    bool m_busy = false;
};

// True when the payment is no more than the sale owes now, or the cashier accepts it all the
// same (a typo of one zero would print a fiscal receipt ten times too large).
bool overpaymentAccepted(FbConnection& conn, const PaymentUi& ui, int idDoc,
                         const Decimal& amount) {
    FbQuery q(conn, QStringLiteral("select SYMA_DOLG from DOC_EXP where ID_DOC = :ID_DOC"));
    q.setParam(kIdDoc, idDoc);
    q.exec();
    if (!q.next())
        return true;
    const Decimal debt = std::max(q.value(0).toDecimal(2), Decimal{0, 2});
    if (!(debt < amount))
        return true;
    return ui.ask(text(PaymentTexts::kAboveDebtQuestion).arg(MoneyText(debt), MoneyText(amount)));
}

} // namespace

QString PrintedPaymentText(const PrintedPayment& e) {
    if (e.kind == PrintedPayment::Kind::Deletion)
        return QStringLiteral("продажа %1: удаление платежа %2, чек возврата %3, касса %4, "
                              "чек от %5")
            .arg(e.idDoc)
            .arg(e.idPlat)
            .arg(amountText(e.receipt))
            .arg(e.idKassa)
            .arg(printedStamp(e));
    const QString kind = e.vid == kReturnVid ? QStringLiteral("возврат") : QStringLiteral("оплата");
    if (e.idPlat > 0)
        return QStringLiteral("продажа %1: %2, платеж %3, сумма %4 вместо %5, касса %6, чек от %7")
            .arg(e.idDoc)
            .arg(kind)
            .arg(e.idPlat)
            .arg(amountText(e.syma), amountText(e.originalSyma))
            .arg(e.idKassa)
            .arg(printedStamp(e));
    return QStringLiteral("продажа %1: %2 %3, касса %4, чек от %5")
        .arg(e.idDoc)
        .arg(kind, amountText(e.syma))
        .arg(e.idKassa)
        .arg(printedStamp(e));
}

PrintedStoreResult StorePrintedPayment(FbConnection& conn, PrintedPayment& p,
                                       const std::function<void()>& keysChanged) {
    if (p.kind == PrintedPayment::Kind::Deletion || p.idPlat > 0) {
        const std::optional<PaymentRow> stored = ReadPayment(conn, p.idDoc, p.idPlat);
        if (!stored)
            throw PrintedPaymentConflict(QStringLiteral("платежа %2 продажи %1 нет в базе данных")
                                             .arg(p.idDoc)
                                             .arg(p.idPlat));
        if (p.kind == PrintedPayment::Kind::Deletion) {
            if (stored->isDel != 0)
                return {true, p.idPlat};
            PostPaymentDeleted(conn, *stored);
            return {false, p.idPlat};
        }
        if (holdsPrinted(*stored, p))
            return {true, p.idPlat};
        // The difference printed applies to the amount it was printed from, and to nothing else.
        if (stored->isDel != 0 || stored->vid != p.vid || stored->syma != p.originalSyma)
            throw PrintedPaymentConflict(
                QStringLiteral("платеж %2 продажи %1 изменен на другом рабочем месте: сумма %3")
                    .arg(p.idDoc)
                    .arg(p.idPlat)
                    .arg(amountText(stored->syma)));
        PaymentRow row = rowOfPrinted(p);
        PostPayment(conn, row);
        return {false, row.idPlat};
    }

    // A new row: stored already when one of the keys it was offered under holds it.
    for (const int key : p.triedKeys) {
        const std::optional<PaymentRow> stored = ReadPayment(conn, p.idDoc, key);
        if (stored && holdsPrinted(*stored, p))
            return {true, key};
    }
    if (!saleExists(conn, p.idDoc))
        throw PrintedPaymentConflict(QStringLiteral("продажи %1 нет в базе данных").arg(p.idDoc));
    PaymentRow row = rowOfPrinted(p);
    PaymentKeyHooks hooks;
    hooks.trying = [&](int key) {
        if (std::find(p.triedKeys.begin(), p.triedKeys.end(), key) != p.triedKeys.end())
            return;
        if (p.triedKeys.size() >= size_t(PrintedPaymentJournal::kMaxTriedKeys))
            throw std::runtime_error(
                "Слишком много попыток записать платеж: обратитесь к администратору");
        p.triedKeys.push_back(key);
        if (keysChanged)
            keysChanged();
    };
    hooks.refused = [&](int key) {
        const auto it = std::find(p.triedKeys.begin(), p.triedKeys.end(), key);
        if (it == p.triedKeys.end())
            return;
        p.triedKeys.erase(it);
        // Kept with the key: a row under it is matched by kind, desk and amount all the same.
        try {
            if (keysChanged)
                keysChanged();
        } catch (...) {
        }
    };
    PostPayment(conn, row, hooks);
    return {false, row.idPlat};
}

namespace {

// Marks that a replay runs: a message box of it lets the event loop run, and a second replay
// started from there would find the same entries.
bool g_replaying = false;

QString itemLines(const std::vector<PrintedReplayItem>& items, bool withNote) {
    QStringList lines;
    for (const PrintedReplayItem& i : items)
        lines << (withNote && !i.note.isEmpty()
                      ? PrintedPaymentText(i.entry) + QStringLiteral(": ") + i.note
                      : PrintedPaymentText(i.entry));
    return lines.join(QLatin1Char('\n'));
}

QString replayMessage(const PrintedReplay& r, PrintedReplayTell tell) {
    QStringList parts;
    if (!r.journalProblem.isEmpty() && tell == PrintedReplayTell::Everything)
        parts << QString::fromUtf8(PaymentTexts::kJournalUnusable).arg(r.journalProblem);
    if (!r.written.empty())
        parts << QStringLiteral("Записаны платежи, чеки которых были напечатаны без записи в "
                                "базу данных:\n") +
                     itemLines(r.written, false);
    if (!r.overpaid.isEmpty())
        parts << r.overpaid.join(QLatin1Char('\n'));
    if (!r.alreadyStored.empty())
        parts << QStringLiteral("Уже были записаны в базу данных:\n") +
                     itemLines(r.alreadyStored, false);
    if (!r.waiting.empty() && tell == PrintedReplayTell::Everything)
        parts << QStringLiteral("Пока не записаны, будут записаны после восстановления связи "
                                "или при следующем запуске программы:\n") +
                     itemLines(r.waiting, true);
    if (!r.otherDatabase.empty() && tell == PrintedReplayTell::Everything)
        parts << QStringLiteral("Платежи другой базы данных, будут записаны при подключении к "
                                "ней:\n") +
                     itemLines(r.otherDatabase, true);
    if (!r.setAside.empty())
        parts << QStringLiteral("Не могут быть записаны, проверьте их вручную:\n") +
                     itemLines(r.setAside, true);
    if (!r.notPrinted.empty())
        parts << QStringLiteral("Не записаны, так как чек не был напечатан:\n") +
                     itemLines(r.notPrinted, false);
    if (!r.damaged.isEmpty())
        parts << QStringLiteral("Поврежденные файлы журнала напечатанных платежей перенесены, "
                                "проверьте их вручную:\n") +
                     r.damaged.join(QLatin1Char('\n'));
    return parts.join(QStringLiteral("\n\n"));
}

// The database an entry belongs to, for the user: where it was reached and its identity.
QString databaseText(const PrintedPayment& e) {
    return e.basa.isEmpty() ? QStringLiteral("база данных %1 (записано прежней версией программы)")
                                  .arg(e.database)
                            : QStringLiteral("база данных %1, код %2").arg(e.database, e.basa);
}

// The sales the written payments may have left overpaid, each named once in the message, the
// log and the user action log, so that the return can be made.
QStringList overpaidSales(FbConnection& conn, const std::set<int>& sales, const PaymentUi& ui,
                          const QString& title) {
    QStringList out;
    for (const int idDoc : sales) {
        try {
            FbQuery q(conn, QStringLiteral("select SYMA_DOLG from DOC_EXP where ID_DOC = :ID_DOC"));
            q.setParam(kIdDoc, idDoc);
            const Decimal debt = q.scalar().toDecimal(2);
            if (!(debt < Decimal{0, 2}))
                continue;
            const QString text = QString::fromUtf8(PaymentTexts::kOverpaid)
                                     .arg(idDoc)
                                     .arg(amountText(Decimal{0, 2} - debt));
            out << text;
            logLine(ui, QLatin1Char('E'), title + text);
            WriteUserLog(kLogPaymentReplayed, idDoc, 0, text,
                         GetUserLogObjText(kUserLogObjSale, idDoc, &conn), QString(), &conn);
            commitOrRollBack(conn.defaultTransaction());
        } catch (const std::exception& e) {
            logLine(ui, QLatin1Char('E'),
                    title + QStringLiteral("переплата продажи %1 не проверена: %2")
                                .arg(idDoc)
                                .arg(ErrorText(e)));
        }
    }
    return out;
}

} // namespace

PrintedReplay ReplayPrintedPayments(FbConnection& conn, const QString& folder, const PaymentUi& ui,
                                    PrintedReplayTell tell) {
    PrintedReplay r;
    if (g_replaying)
        return r;
    g_replaying = true;
    struct Done {
        ~Done() { g_replaying = false; }
    } done;
    const QString title = QStringLiteral("Журнал напечатанных платежей: ");

    PrintedPaymentJournal journal(folder);
    // Said at every start: the receipts print without the journal's protection until the folder
    // is mended. Its entries are neither read nor written meanwhile.
    r.journalProblem = tell == PrintedReplayTell::Everything ? journal.check() : QString();
    PrintedPaymentJournal::Contents contents = journal.read();
    if (r.journalProblem.isEmpty())
        r.journalProblem = contents.problem;
    // Logged where it is said; a payment's own write into the journal logs its failure.
    if (!r.journalProblem.isEmpty() && tell == PrintedReplayTell::Everything)
        logLine(ui, QLatin1Char('E'),
                title + QStringLiteral("папка не может быть использована: ") + r.journalProblem);
    for (const QString& d : contents.damaged) {
        r.damaged << d;
        logLine(ui, QLatin1Char('E'), title + QStringLiteral("поврежденный файл перенесен: ") + d);
    }
    for (const QString& p : contents.problems) {
        r.damaged << p;
        logLine(ui, QLatin1Char('E'), title + QStringLiteral("поврежденный файл: ") + p);
    }
    // Entries are matched by the database's own identity, whatever address it is reached at now.
    QString basa, noBasa;
    if (!contents.entries.empty() || !contents.interrupted.empty()) {
        try {
            basa = BasaIdentity(conn);
        } catch (const std::exception& e) {
            noBasa = ErrorText(e);
        }
    }
    // Whether the entry is of this database. An older version's entry names only the path the
    // database was reached at, which may now lead to another database (or this one be reached
    // elsewhere): written only when the cashier, told both, says it is this one's; the file then
    // names this database.
    const auto ours = [&](PrintedPayment& e, bool printing) {
        if (!noBasa.isEmpty()) {
            r.waiting.push_back({e, noBasa});
            return false;
        }
        if (e.basa.isEmpty() && tell == PrintedReplayTell::Everything && ui.ask &&
            ui.ask(QString::fromUtf8(kOlderEntryQuestion)
                       .arg(PrintedPaymentText(e), e.database, conn.params().path))) {
            e.basa = basa;
            QString error;
            if (!(printing ? journal.writePrinting(e, &error) : journal.write(e, &error))) {
                e.basa.clear();
                r.waiting.push_back({e, error});
                logLine(ui, QLatin1Char('E'), title + QStringLiteral("не записан: ") + error);
                return false;
            }
            logLine(ui, QLatin1Char('I'),
                    title +
                        QStringLiteral("запись прежней версии программы отнесена к базе данных "
                                       "%1 (ответ кассира): ")
                            .arg(conn.params().path) +
                        PrintedPaymentText(e));
        }
        if (e.basa == basa)
            return true;
        r.otherDatabase.push_back(
            {e, databaseText(e) +
                    (printing ? QStringLiteral("; печать чека была прервана") : QString())});
        return false;
    };
    // Left being printed when the program ended: only the cashier, with the register's tape,
    // can say whether the receipt came out.
    for (PrintedPayment& e : contents.interrupted) {
        if (printingNow().count(e.id) > 0 || !ours(e, true))
            continue;
        if (tell != PrintedReplayTell::Everything || !ui.ask) {
            ++r.unanswered;
            continue;
        }
        const QString line = PrintedPaymentText(e);
        if (ui.ask(QString::fromUtf8(kInterruptedQuestion).arg(line))) {
            QString error;
            if (!journal.markPrinted(e, &error)) {
                r.waiting.push_back({e, error});
                logLine(ui, QLatin1Char('E'), title + QStringLiteral("не записан: ") + error);
                continue;
            }
            logLine(ui, QLatin1Char('I'),
                    title +
                        QStringLiteral("печать была прервана, чек напечатан (ответ "
                                       "кассира): ") +
                        line);
            contents.entries.push_back(e);
            continue;
        }
        QString error;
        if (!journal.remove(e.id, &error)) {
            r.waiting.push_back({e, error});
            logLine(ui, QLatin1Char('E'), title + QStringLiteral("не удален: ") + error);
            continue;
        }
        r.notPrinted.push_back({e, {}});
        logLine(ui, QLatin1Char('I'),
                title +
                    QStringLiteral("печать была прервана, чек не напечатан (ответ кассира), "
                                   "не записано: ") +
                    line);
    }
    std::stable_sort(
        contents.entries.begin(), contents.entries.end(),
        [](const PrintedPayment& a, const PrintedPayment& b) { return a.printedAt < b.printedAt; });
    QString linkLost; // once the connection is gone, the rest wait without being tried
    std::set<int> paidSales;
    for (PrintedPayment& e : contents.entries) {
        if (!ours(e, false))
            continue;
        if (!linkLost.isEmpty()) {
            r.waiting.push_back({e, linkLost});
            continue;
        }
        try {
            const PrintedStoreResult stored = StorePrintedPayment(conn, e, [&] {
                QString error;
                if (!journal.write(e, &error))
                    throw std::runtime_error((title + QStringLiteral("не записан: ") + error)
                                                 .toLocal8Bit()
                                                 .toStdString());
            });
            QString error;
            // Left behind, the entry finds its row stored at the next replay.
            if (!journal.remove(e.id, &error))
                logLine(ui, QLatin1Char('E'), title + QStringLiteral("не удален: ") + error);
            if (stored.alreadyStored) {
                r.alreadyStored.push_back({e, {}});
                logLine(ui, QLatin1Char('I'),
                        title + QStringLiteral("уже было записано: ") + PrintedPaymentText(e));
            } else {
                r.written.push_back({e, {}});
                logLine(ui, QLatin1Char('I'),
                        title + QStringLiteral("записано: ") + PrintedPaymentText(e));
                if (e.kind == PrintedPayment::Kind::Payment && e.vid == kPaymentVid)
                    paidSales.insert(e.idDoc);
            }
        } catch (const PrintedPaymentConflict& c) {
            QString error;
            const QString to = journal.setAside(e.id, &error);
            const QString note =
                ErrorText(c) + (to.isEmpty()
                                    ? QStringLiteral("; файл записи не перенесен: ") + error
                                    : QStringLiteral("; запись сохранена в файле ") + to);
            r.setAside.push_back({e, note});
            logLine(ui, QLatin1Char('E'),
                    title + QStringLiteral("не может быть записано: ") + PrintedPaymentText(e) +
                        QStringLiteral(": ") + note);
        } catch (const std::exception& ex) {
            const QString error = ErrorText(ex);
            r.waiting.push_back({e, error});
            logLine(ui, QLatin1Char('E'),
                    title + QStringLiteral("не записано: ") + PrintedPaymentText(e) +
                        QStringLiteral(": ") + error);
            if (auto* fe = dynamic_cast<const FbError*>(&ex); fe && fe->isConnectionLost())
                linkLost = error;
        }
    }
    // A payment taken again elsewhere while this one waited here leaves its sale paid twice.
    r.overpaid = overpaidSales(conn, paidSales, ui, title);
    if (tell == PrintedReplayTell::Everything)
        for (const PrintedReplayItem& i : r.otherDatabase)
            logLine(ui, QLatin1Char('I'),
                    title + QStringLiteral("запись другой базы данных: ") +
                        PrintedPaymentText(i.entry) + QStringLiteral(": ") + i.note);
    if (!noBasa.isEmpty())
        logLine(ui, QLatin1Char('E'),
                title + QStringLiteral("код базы данных не прочитан: ") + noBasa);
    if (contents.truncated)
        logLine(ui, QLatin1Char('I'),
                title + QStringLiteral("прочитаны не все записи, остальные - в следующий раз"));
    if (tell != PrintedReplayTell::Nothing && ui.show) {
        const QString message = replayMessage(r, tell);
        if (!message.isEmpty())
            ui.show(message);
    }
    return r;
}

bool KassaExists(FbConnection& conn, int idKassa) {
    FbQuery q(conn, QStringLiteral("select 1 from SPR_KASSA where ID_KASSA = :ID_KASSA"));
    q.setParam(QStringLiteral("ID_KASSA"), idKassa);
    q.exec();
    return q.next();
}

// --- PaymentEntry ----------------------------------------------------------------------------

PaymentRights PaymentRightsOf(const TUserLaw& law) {
    return {law[Law::ShiftNumbers], law[Law::PaymentSums], law[Law::CashDocKassa],
            law[Law::CashDocDate]};
}

PaymentEntry::PaymentEntry(FbConnection& conn, ReceiptPrinter& printer, PaymentUi ui,
                           PaymentRow original, bool isNew, PaymentRights rights,
                           const QString& journalFolder)
    : m_conn(conn), m_printer(printer), m_ui(std::move(ui)), m_original(std::move(original)),
      m_stored(m_original), m_isNew(isNew), m_rights(rights), m_journal(journalFolder) {}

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
    return receiptText(*m_printed);
}

bool PaymentEntry::keep() {
    QString error;
    if (m_journal.write(*m_printed, &error)) {
        m_kept = true;
        return true;
    }
    logNotKept(m_ui, describe(), error);
    return false;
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
        // The amount and desk stay as printed; the rest of the card goes with the row.
        if (m_printed->fdate != edited.fdate || m_printed->komment != edited.komment ||
            m_printed->idSmena != edited.idSmena) {
            m_printed->fdate = edited.fdate;
            m_printed->komment = edited.komment;
            m_printed->idSmena = edited.idSmena;
            if (m_kept)
                keep();
        }
        return postPrinted();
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
    if (amount.isZero())
        return post(edited);
    // A desk gone from the book (deleted while this workstation still names it) would take the
    // receipt and then refuse its row: refused before anything is printed.
    if (!KassaExists(m_conn, edited.idKassa)) {
        m_ui.show(text(PaymentTexts::kKassaMissing));
        return Result::StayOpen;
    }
    // Money given back is checked against the sale's rows as they stand, held until stored.
    std::optional<PaidHold> hold;
    if (operation == KKMReturn) {
        hold.emplace(m_conn, edited.idDoc);
        if (const std::optional<QString> why = hold->refusal(amount)) {
            m_ui.show(*why);
            return Result::StayOpen;
        }
    } else if (edited.vid == kPaymentVid &&
               !overpaymentAccepted(m_conn, m_ui, edited.idDoc, amount)) {
        return Result::StayOpen;
    }
    m_ui.log(QChar(), text(PaymentTexts::kReceiptAmount) + amountText(amount));
    const TKKMCheck check = PaymentCheck(text(PaymentTexts::kPaymentLine), *ReceiptKopecks(amount));
    PrintedPayment p =
        printedOf(edited, PrintedPayment::Kind::Payment, m_conn, BasaIdentity(m_conn));
    if (m_isNew)
        p.idPlat = 0;
    p.originalSyma = m_isNew ? Decimal{0, 2} : m_original.syma.rescaled(2);
    p.receipt = amount.rescaled(2);
    p.operation = operation;
    // Kept before the receipt is sent: should the program end while it prints, the next start
    // asks whether it came out, and the money is not lost.
    PrintingEntry printing(m_journal, p, m_ui, receiptText(p));
    if (!printing.mayPrint() || !printing.print(m_printer, check))
        return Result::StayOpen;
    // Kept as printed before the row is tried: whatever happens to the row now, the money is
    // not lost.
    m_kept = printing.printed();
    // Otherwise only as being printed, as this card's own until its row is stored.
    if (!m_kept)
        m_printingHeld = printing.held();
    m_printed = std::move(p);
    return postPrinted();
}

PaymentEntry::Result PaymentEntry::post(PaymentRow row) {
    try {
        PostPayment(m_conn, row);
        m_stored = row;
        m_done = true;
        return Result::Closed;
    } catch (const std::exception& e) {
        m_ui.log(QLatin1Char('E'), QStringLiteral("Платеж не записан: ") + ErrorText(e));
        m_ui.show(ErrorText(e));
        return Result::StayOpen;
    }
}

PaymentEntry::Result PaymentEntry::postPrinted() {
    const auto finish = [this](int idPlat) {
        PaymentRow row = rowOfPrinted(*m_printed);
        row.idPlat = idPlat;
        row.isDel = m_original.isDel;
        m_stored = row;
        m_printed.reset();
        m_printingHeld.reset();
        m_done = true;
        return Result::Closed;
    };
    if (m_kept && !m_journal.contains(m_printed->id)) {
        // Written from the journal meanwhile, once the connection came back.
        m_ui.log(QLatin1Char('I'),
                 QStringLiteral("Напечатанный платеж записан из журнала рабочего места: %1")
                     .arg(describe()));
        return finish(m_printed->idPlat);
    }
    try {
        const PrintedStoreResult r = StorePrintedPayment(m_conn, *m_printed, [this] {
            QString error;
            if (m_kept && !m_journal.write(*m_printed, &error))
                throw std::runtime_error(
                    QStringLiteral("Журнал напечатанных платежей не записан: %1")
                        .arg(error)
                        .toLocal8Bit()
                        .toStdString());
            // Kept as being printed only: the keys go there all the same, so that the row is
            // found should the program end before the entry goes.
            if (!m_kept && m_printingHeld && !m_journal.writePrinting(*m_printed, &error))
                logNotKept(m_ui, describe(), error);
        });
        forget();
        if (r.alreadyStored)
            m_ui.log(QLatin1Char('I'),
                     QStringLiteral("Напечатанный платеж уже был записан: %1").arg(describe()));
        return finish(r.idPlat);
    } catch (const std::exception& e) {
        m_ui.log(QLatin1Char('E'), QStringLiteral("Чек напечатан, платеж не записан: %1: %2")
                                       .arg(describe(), ErrorText(e)));
        m_ui.show(
            m_kept ? QStringLiteral("Чек напечатан, но платеж не записан в базу данных:\n%1\n\n"
                                    "Нажмите OK, чтобы записать платеж еще раз, или «%2»: платеж "
                                    "сохранен на этом рабочем месте и будет записан сам после "
                                    "восстановления связи с сервером или при следующем запуске "
                                    "программы. Чек повторно не печатается.")
                         .arg(ErrorText(e), text(PaymentTexts::kWriteLater))
                   : QStringLiteral("Чек напечатан, но платеж не записан в базу данных:\n%1\n\n"
                                    "Нажмите OK, чтобы записать платеж еще раз: чек повторно не "
                                    "печатается.")
                         .arg(ErrorText(e)));
        return Result::StayOpen;
    }
}

void PaymentEntry::forget() {
    if (!m_kept && !m_printingHeld)
        return;
    QString error;
    if (!m_journal.remove(m_printed->id, &error)) {
        logNotRemoved(m_ui, error);
        // Left as being printed, the next start would ask about a receipt whose row is stored.
        if (!m_kept)
            m_ui.show(QString::fromUtf8(PaymentTexts::kNotRemoved).arg(error));
    }
}

bool PaymentEntry::Cancel() {
    if (!m_printed)
        return true;
    if (!m_kept)
        keep();
    if (m_kept) {
        // Written from the journal meanwhile: nothing is left to say.
        if (m_journal.contains(m_printed->id)) {
            m_ui.log(QLatin1Char('E'),
                     QStringLiteral("Напечатанный платеж не записан, оставлен в журнале рабочего "
                                    "места: %1")
                         .arg(describe()));
            m_ui.show(text(PaymentTexts::kKeptOnCancel));
        }
        m_printed.reset();
        m_printingHeld.reset();
        return true;
    }
    if (!m_ui.ask(QStringLiteral("Чек напечатан, а платеж не записан и не сохранен на рабочем "
                                 "месте. Отказаться от записи платежа?")))
        return false;
    m_ui.log(QLatin1Char('E'),
             QStringLiteral("Напечатанный платеж не записан, отказ кассира: %1").arg(describe()));
    m_printed.reset();
    m_printingHeld.reset();
    return true;
}

// --- SalePayments ----------------------------------------------------------------------------

namespace {

const Decimal kZero{0, 2};

QString deletionText(const PrintedPayment& e) {
    return QStringLiteral("продажа %1, платеж %2, сумма %3, касса %4")
        .arg(e.idDoc)
        .arg(e.idPlat)
        .arg(amountText(e.syma))
        .arg(e.idKassa);
}

QString deletionPendingMessage(const QString& error, bool kept) {
    return QStringLiteral("Чек возврата напечатан, но удаление платежа не записано в базу "
                          "данных:\n%1\n\n")
               .arg(error) +
           (kept ? QStringLiteral("Удаление сохранено на этом рабочем месте и будет записано при "
                                  "обновлении журнала, после восстановления связи с сервером или "
                                  "при следующем запуске программы: чек повторно не печатается.")
                 : QStringLiteral("Удаление будет записано при следующем обновлении журнала: чек "
                                  "повторно не печатается."));
}

bool isDeletionOf(const PrintedPayment& e, const QString& basa, int idDoc, int idPlat) {
    return e.kind == PrintedPayment::Kind::Deletion && e.basa == basa && e.idDoc == idDoc &&
           e.idPlat == idPlat;
}

} // namespace

SalePayments::Card::~Card() {
    if (m_ds.state() == FbDataset::State::Insert || m_ds.state() == FbDataset::State::Edit)
        m_ds.cancel();
}

SalePayments::SalePayments(SalesJournal& journal, ReceiptPrinter& printer, PaymentUi ui,
                           std::function<int()> idKassa, QString journalFolder)
    : m_journal(journal), m_conn(journal.connection()), m_printer(printer), m_ui(std::move(ui)),
      m_idKassa(std::move(idKassa)),
      m_journalFolder(journalFolder.isEmpty() ? PrintedPaymentsFolder()
                                              : std::move(journalFolder)) {}

SalePayments::~SalePayments() {
    // The journal may be gone already: only the connection is used here. What is still not
    // stored stays in the journal for the next start.
    postPending(PrintedReplayTell::Nothing);
    for (const Unkept& u : m_unkept)
        m_ui.log(QLatin1Char('E'),
                 QStringLiteral("Удаление платежа не записано: %1").arg(deletionText(u.entry)));
}

PrintedReplay SalePayments::postPending(PrintedReplayTell tell) {
    PrintedReplay stored;
    for (auto it = m_unkept.begin(); it != m_unkept.end();) {
        try {
            StorePrintedPayment(m_conn, it->entry);
        } catch (const PrintedPaymentConflict& e) {
            m_ui.log(QLatin1Char('E'), QStringLiteral("Удаление платежа не может быть записано: "
                                                      "%1: %2")
                                           .arg(deletionText(it->entry), ErrorText(e)));
            it = m_unkept.erase(it);
            continue;
        } catch (const std::exception&) {
            ++it; // its 'E' line is written; it waits for the next try
            continue;
        }
        m_ui.log(QLatin1Char('I'),
                 QStringLiteral("Удаление платежа записано: %1").arg(deletionText(it->entry)));
        QString error;
        if (it->printingHeld &&
            !PrintedPaymentJournal(m_journalFolder).remove(it->entry.id, &error))
            logNotRemoved(m_ui, error);
        stored.written.push_back({it->entry, {}});
        it = m_unkept.erase(it);
    }
    PrintedReplay r = ReplayPrintedPayments(m_conn, m_journalFolder, m_ui, tell);
    r.written.insert(r.written.begin(), stored.written.begin(), stored.written.end());
    return r;
}

bool SalePayments::PostPending() {
    return postPending(PrintedReplayTell::Changes).stored();
}

int SalePayments::pendingCount() {
    const QString basa = BasaIdentity(m_conn);
    int n = int(m_unkept.size());
    for (const PrintedPayment& e : PrintedPaymentJournal(m_journalFolder).read().entries)
        n += e.basa == basa ? 1 : 0;
    return n;
}

std::optional<PrintedPayment> SalePayments::pendingDeletion(const QString& basa, int idDoc,
                                                            int idPlat) {
    for (const Unkept& u : m_unkept)
        if (isDeletionOf(u.entry, basa, idDoc, idPlat))
            return u.entry;
    for (const PrintedPayment& e : PrintedPaymentJournal(m_journalFolder).read().entries)
        if (isDeletionOf(e, basa, idDoc, idPlat))
            return e;
    return std::nullopt;
}

std::unique_ptr<SalePayments::Card> SalePayments::newRow(int vid, const TUserLaw& law) {
    if (m_journal.CurrentIdDoc() <= 0)
        return nullptr;
    SalesJournal::OperationScope scope = m_journal.BeginOperation();
    postPending(PrintedReplayTell::Changes);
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
    return std::unique_ptr<Card>(new Card(
        std::move(scope), ds,
        PaymentEntry(m_conn, m_printer, m_ui, row, true, PaymentRightsOf(law), m_journalFolder)));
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
    postPending(PrintedReplayTell::Changes);
    FbDataset& ds = m_journal.QDocPlat();
    // The difference printed is taken from the row as stored now.
    if (!ds.refreshRow()) {
        m_ui.show(text(FbDataset::kRowChangedElsewhere));
        return nullptr;
    }
    ds.edit();
    const PaymentRow row = PaymentRow::fromDataset(ds);
    return std::unique_ptr<Card>(new Card(
        std::move(scope), ds,
        PaymentEntry(m_conn, m_printer, m_ui, row, false, PaymentRightsOf(law), m_journalFolder)));
}

SalePayments::DelResult SalePayments::storeDeletion(PrintedPayment entry, bool kept,
                                                    std::shared_ptr<void> printingHeld) {
    PrintedPaymentJournal journal(m_journalFolder);
    const auto isEntry = [&](const Unkept& u) { return u.entry.id == entry.id; };
    const auto waiting = std::find_if(m_unkept.begin(), m_unkept.end(), isEntry);
    if (waiting != m_unkept.end())
        printingHeld = waiting->printingHeld;
    const auto dropUnkept = [&] { std::erase_if(m_unkept, isEntry); };
    try {
        StorePrintedPayment(m_conn, entry);
    } catch (const PrintedPaymentConflict& c) {
        QString error;
        const QString to = kept ? journal.setAside(entry.id, &error) : QString();
        dropUnkept();
        const QString why = ErrorText(c);
        m_ui.log(QLatin1Char('E'),
                 QStringLiteral("Удаление платежа не может быть записано: %1: %2%3")
                     .arg(deletionText(entry), why,
                          to.isEmpty() ? QString() : QStringLiteral("; запись в файле ") + to));
        m_ui.show(QStringLiteral("Удаление платежа не может быть записано: %1").arg(why));
        return DelResult::Nothing;
    } catch (const std::exception& e) {
        if (!kept && waiting == m_unkept.end())
            m_unkept.push_back({entry, printingHeld});
        m_ui.log(QLatin1Char('E'),
                 QStringLiteral("Чек возврата напечатан, удаление платежа не записано: %1: %2")
                     .arg(deletionText(entry), ErrorText(e)));
        m_ui.show(deletionPendingMessage(ErrorText(e), kept));
        return DelResult::Pending;
    }
    QString error;
    if ((kept || printingHeld) && !journal.remove(entry.id, &error))
        logNotRemoved(m_ui, error);
    dropUnkept();
    return DelResult::Deleted;
}

SalePayments::DelResult SalePayments::APlatDel() {
    const SalesJournal::LineKey key = m_journal.CurrentPayment();
    if (!key.valid())
        return DelResult::Nothing;
    SalesJournal::OperationScope scope = m_journal.BeginOperation();
    const PrintedReplay replay = postPending(PrintedReplayTell::Changes);
    const QString basa = BasaIdentity(m_conn);
    // Its return receipt is printed already: only the mark is still to be stored.
    for (const auto* list : {&replay.written, &replay.alreadyStored})
        for (const PrintedReplayItem& i : *list)
            if (isDeletionOf(i.entry, basa, key.idDoc, key.line))
                return DelResult::Deleted;
    for (const PrintedReplayItem& i : replay.waiting)
        if (isDeletionOf(i.entry, basa, key.idDoc, key.line)) {
            m_ui.show(deletionPendingMessage(i.note, true));
            return DelResult::Pending;
        }
    if (const std::optional<PrintedPayment> pending = pendingDeletion(basa, key.idDoc, key.line)) {
        const bool kept = std::none_of(m_unkept.begin(), m_unkept.end(),
                                       [&](const Unkept& u) { return u.entry.id == pending->id; });
        const DelResult result = storeDeletion(*pending, kept);
        if (result == DelResult::Deleted)
            m_ui.log(QLatin1Char('I'),
                     QStringLiteral("Удаление платежа записано: %1").arg(deletionText(*pending)));
        return result;
    }
    FbDataset& ds = m_journal.QDocPlat();
    // Deleted or changed elsewhere meanwhile: the return is decided on the row as stored now.
    if (!ds.refreshRow())
        return DelResult::Nothing;
    const PaymentRow row = PaymentRow::fromDataset(ds);
    if (row.isDel != 0)
        return DelResult::Nothing;
    if (row.vid == kReturnVid) {
        m_ui.show(text(PaymentTexts::kReturnNotDeleted));
        return DelResult::Nothing;
    }
    if (!m_ui.ask(text(PaymentTexts::kDeleteQuestion)))
        return DelResult::Nothing;
    // The deletion gives the payment's amount back.
    const PaidHold hold(m_conn, row.idDoc);
    if (const std::optional<QString> why = hold.refusal(row.syma)) {
        m_ui.show(*why);
        return DelResult::Nothing;
    }
    const std::optional<int32_t> kopecks = ReceiptKopecks(row.syma);
    if (!kopecks) {
        m_ui.show(text(PaymentTexts::kTooLarge));
        return DelResult::PrintFailed;
    }
    PrintedPayment entry = printedOf(row, PrintedPayment::Kind::Deletion, m_conn, basa);
    entry.originalSyma = entry.syma;
    entry.receipt = entry.syma;
    entry.operation = KKMReturn;
    // Kept before the receipt is sent, and as printed before the mark is tried: the printed
    // return is not lost whatever happens now.
    PrintedPaymentJournal journal(m_journalFolder);
    PrintingEntry printing(journal, entry, m_ui, deletionText(entry));
    if (!printing.mayPrint())
        return DelResult::Nothing;
    if (!printing.print(m_printer, PaymentCheck(text(PaymentTexts::kReturnLine), *kopecks)))
        return DelResult::PrintFailed;
    const bool kept = printing.printed();
    return storeDeletion(entry, kept, kept ? nullptr : printing.held());
}
