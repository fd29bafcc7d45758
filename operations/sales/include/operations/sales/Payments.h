#pragma once

#include "base/Decimal.h"
#include "devices/KKMCheck.h"
#include "operations/sales/PrintedPaymentJournal.h"
#include "operations/sales/SalesJournal.h"
#include "shell/UTQUserLaw.h"

#include <QChar>
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class FbConnection;
class FbDataset;

// Payments and returns of a sale, registered on the workstation's fiscal register before their
// rows are written. No widgets: the payment card and the journal's actions of the "Платежи" page
// drive what is here, and the tests drive it against a real database and the register
// emulators.

// Kinds of a payment row (DOC_EXP_PLAT.VID). Both carry a positive SYMA.
enum PaymentVid : int { kPaymentVid = 1, kReturnVid = -1 };

// One payment row as the card edits it and the journal stores it.
struct PaymentRow {
    int idDoc = 0;
    int idPlat = 0; // 0 until the row is stored
    int vid = kPaymentVid;
    QDate fdate;
    Decimal syma{0, 2};
    int idKassa = 0;
    int isDel = 0;
    QString komment;
    int idSmena = 0;

    // The dataset's current row (its edit buffer while inserting or editing).
    static PaymentRow fromDataset(const FbDataset& ds);
    // Writes the row's columns into the dataset's edit buffer.
    void toDataset(FbDataset& ds) const;
    friend bool operator==(const PaymentRow&, const PaymentRow&) = default;
};

// --- Receipts --------------------------------------------------------------------------------

namespace PaymentTexts {
inline constexpr const char* kPaymentLine = "Оплата за услуги";
inline constexpr const char* kReturnLine = "Возврат оплаты за услуги";
inline constexpr const char* kChooseKassa = "Выберите кассу";
inline constexpr const char* kKassaMissing =
    "Этой кассы нет в справочнике касс: выберите другую кассу";
inline constexpr const char* kPrintError = "Ошибка печати чека";
inline constexpr const char* kNegative = "Сумма чека не может быть отрицательной";
inline constexpr const char* kTooLarge = "Сумма чека превышает допустимую для ККМ";
inline constexpr const char* kDeleteQuestion = "Удалить?";
// A return row stays: what it gave back is undone by lowering its amount, which prints a sale.
inline constexpr const char* kReturnNotDeleted = "Возврат удалить нельзя";
// Money given back (a return, a payment lowered or deleted) above the sale's net paid sum: paid,
// to be given back.
inline constexpr const char* kReturnAbovePaid =
    "Нельзя вернуть больше, чем оплачено по продаже: оплачено %1, к возврату %2";
// Another workstation is giving money back from the same sale at this moment.
inline constexpr const char* kPaymentsBusy =
    "Платежи этой продажи сейчас изменяет другое рабочее место: повторите через несколько секунд";
// A payment above the sale's debt (the debt, the amount), asked before its receipt prints.
inline constexpr const char* kAboveDebtQuestion = "Сумма больше долга (%1). Принять оплату %2?";
inline constexpr const char* kReceiptAmount = "Сумма чека ";
inline constexpr const char* kPrintedMark = "Чек напечатан, платеж не записан";
inline constexpr const char* kKassaOfPrinted =
    "Кассу оплаченного платежа изменить нельзя: удалите платеж и оплатите заново";
// The card's Cancel once its receipt is printed and the payment kept on the workstation.
inline constexpr const char* kWriteLater = "Записать позже";
inline constexpr const char* kKeptOnCancel =
    "Платеж не записан в базу данных и сохранен на этом рабочем месте: он будет записан сам "
    "после восстановления связи с сервером или при следующем запуске программы. Чек повторно "
    "не печатается.";
// Asked before a receipt whose payment the workstation's journal could not keep, with why.
inline constexpr const char* kPrintWithoutJournal =
    "Журнал напечатанных платежей не записан:\n%1\n\nЕсли чек напечатается, а платеж не "
    "запишется в базу данных (например, пропадет связь с сервером), на этом рабочем месте о нем "
    "не останется записи. Сообщите администратору.\n\nПечатать чек?";
// Said at start while the journal's folder cannot be used, with why.
inline constexpr const char* kJournalUnusable =
    "Журнал напечатанных платежей не может быть использован: %1.\nЧеки печатаются без его "
    "защиты: если после печати чека платеж не запишется в базу данных, на этом рабочем месте о "
    "нем не останется записи. Сообщите администратору.";
// A payment written from the journal left its sale overpaid: the sale and the amount over.
inline constexpr const char* kOverpaid =
    "Продажа № %1 переплачена на %2: проверьте, не оплачена ли она дважды";
// Told after the row is stored when the journal's entry of it could not be removed.
inline constexpr const char* kNotRemoved =
    "Платеж записан в базу данных, но его запись не удалена из журнала напечатанных "
    "платежей:\n%1\n\nСообщите администратору. Если при запуске программа спросит об этом чеке, "
    "ответьте «Нет»: платеж уже записан.";
} // namespace PaymentTexts

// The user action log's code under which a payment written from the journal of printed payments
// that left its sale overpaid is recorded ("Оплата строки продажи").
inline constexpr int kLogPaymentReplayed = 6012;

// The register operation of a row kind: 1 (sale) for a payment, 2 (return) for a return.
int32_t RegisterOperation(int vid);
// An amount as kopecks for a receipt line: exact, so nothing when it has more than two decimals
// or does not fit the register's 32 bits (above 21 474 836,47 or below its negative).
std::optional<int32_t> ReceiptKopecks(const Decimal& amount);
// The receipt of a payment, a return or a deletion: document number 0, one line of the text,
// priced in kopecks, quantity 1000 (one unit).
TKKMCheck PaymentCheck(const QString& lineText, int32_t kopecks);

// The fiscal register as the payments see it.
class ReceiptPrinter {
public:
    virtual ~ReceiptPrinter() = default;
    // True: the receipt is printed, or none is due for this desk; the row may be written.
    // False: not printed, and the user has been told why.
    virtual bool KKMPrintCheck(int32_t kind, int32_t idKassa, const TKKMCheck& check) = 0;
};

// The program's register layer, reading the desks through the program's connection.
class KKMReceiptPrinter final : public ReceiptPrinter {
public:
    explicit KKMReceiptPrinter(FbConnection& basa) : m_basa(basa) {}
    bool KKMPrintCheck(int32_t kind, int32_t idKassa, const TKKMCheck& check) override;

private:
    FbConnection& m_basa;
};

// What the payments tell and ask the user, and the program log.
struct PaymentUi {
    std::function<void(const QString& text)> show;
    std::function<bool(const QString& question)> ask; // Yes/No
    // Kind 'E' or 'I', or a null QChar for a plain line.
    std::function<void(QChar kind, const QString& text)> log;
};

// --- Storing ---------------------------------------------------------------------------------

// Told of the keys a new payment row is offered under.
struct PaymentKeyHooks {
    // Before the row is inserted under the key; what it throws gives the write up.
    std::function<void(int idPlat)> trying;
    // The key was taken by another row: this row is not stored under it.
    std::function<void(int idPlat)> refused;
};

// Writes the row and the sale's new sums as one unit and commits keeping the transaction open;
// on an error nothing of it stays and the error is thrown. A row without ID_PLAT is inserted
// with the sale's maximum plus one; when another workstation takes that key first, the next
// keys are tried. A stored row is changed by its key. A row another workstation holds for a
// moment (a lock conflict: the sale being paid there too) is waited for, up to about a second,
// and the same key tried again.
void PostPayment(FbConnection& conn, PaymentRow& row, const PaymentKeyHooks& hooks = {});
// How long a payment waits for rows another workstation holds (PostPayment, and the check of
// money given back before its receipt): the tries and the pause between two (about a second in
// all). Tests that hold a row for good shorten it.
struct PaymentLockWait {
    int attempts = 20;
    int pauseMs = 50;
};
PaymentLockWait& PaymentLockWaiting();
// Marks a live payment deleted and writes the sale's new sums, as one unit, committed. A row
// already marked (elsewhere) is left as it is.
void PostPaymentDeleted(FbConnection& conn, const PaymentRow& row);
// The cash desk is in the book of cash desks.
bool KassaExists(FbConnection& conn, int idKassa);
// The stored row; nothing when there is none.
std::optional<PaymentRow> ReadPayment(FbConnection& conn, int idDoc, int idPlat);

// --- Printed payments not yet stored ----------------------------------------------------------

// The folder of the workstation's journal of printed payments: "PAY" in the company folder of
// the user's application data, beside the program log's "LOG".
QString PrintedPaymentsFolder();

// A printed payment whose row cannot be written as printed: its sale or its row is gone, or the
// row was changed elsewhere since. Writing it again will not help; someone has to look at it.
class PrintedPaymentConflict : public std::runtime_error {
public:
    explicit PrintedPaymentConflict(const QString& text)
        : std::runtime_error(text.toLocal8Bit().toStdString()) {}
};

struct PrintedStoreResult {
    bool alreadyStored = false; // found stored, nothing written
    int idPlat = 0;             // the row's key
};
// Writes the row of a printed payment once. A new row found under a key it was offered under
// before, with its kind, desk and amount, is this payment stored before the link broke; a change
// found made, or a deletion mark found set, likewise: nothing is written again. Otherwise the row
// is written, and each key a new row is offered under is added to the entry's tried keys (then
// keysChanged runs, which keeps the entry in the journal; what it throws gives the write up).
// Throws PrintedPaymentConflict when the row cannot be written as printed, a database error when
// it could not be written now.
PrintedStoreResult StorePrintedPayment(FbConnection& conn, PrintedPayment& entry,
                                       const std::function<void()>& keysChanged = {});

// One printed payment taken from the journal, with what happened to it.
struct PrintedReplayItem {
    PrintedPayment entry;
    QString note; // why it is not written, or where its file went
};

// What a replay of the journal did.
struct PrintedReplay {
    std::vector<PrintedReplayItem> written;       // rows written now
    std::vector<PrintedReplayItem> alreadyStored; // found stored; their entries removed
    std::vector<PrintedReplayItem> waiting;       // not written now; they stay in the journal
    std::vector<PrintedReplayItem> setAside;      // cannot be written; moved out of the journal
    // Left being printed when the program ended: not printed, as the cashier said; removed.
    std::vector<PrintedReplayItem> notPrinted;
    // Left being printed, and nobody asked this time: they stay in the journal.
    int unanswered = 0;
    QStringList damaged; // files of the journal that could not be read
    // Entries of another database (and an older version's not found to be this one's), each with
    // the database it belongs to: they stay in the journal.
    std::vector<PrintedReplayItem> otherDatabase;
    // The sales the payments written left overpaid (PaymentTexts::kOverpaid), one line each.
    QStringList overpaid;
    // The journal's folder cannot be used: why (nothing of it was read).
    QString journalProblem;
    // Rows or sums may have changed: open lists are read again.
    bool stored() const { return !written.empty() || !alreadyStored.empty(); }
};

// How much of a replay the user is told (the log always gets every line).
enum class PrintedReplayTell {
    Everything, // at start and after the connection came back
    Changes,    // before a payment action: what was written or moved; entries still waiting
                // only in the log
    Nothing,
};

// Writes the rows of the printed payments the journal in folder holds for the connection's
// database (the one whose identity they name, BasaIdentity), each once (StorePrintedPayment),
// removes their entries, moves aside what cannot be written or read, and says so in one message
// and in the log. Telling everything, the message also lists the entries of other databases and
// says when the journal's folder cannot be used; a sale that a payment written leaves overpaid
// is named in the message, the log and the user action log. The program calls it at start
// after login and after the connection to the database came back; a call made while one runs
// does nothing. An entry left being printed when the program ended (not one this program is
// printing now) may or may not have its receipt: telling everything, the cashier is asked
// (ui.ask, kInterruptedQuestion) whether it came out; yes writes it as printed, no removes it;
// otherwise it waits for a replay that asks. An entry of an older version, which names its
// database only by path, is written only when the cashier, asked (kOlderEntryQuestion) when
// telling everything, says it belongs to the connection's database.
PrintedReplay ReplayPrintedPayments(FbConnection& conn, const QString& folder, const PaymentUi& ui,
                                    PrintedReplayTell tell = PrintedReplayTell::Everything);
// One line of an entry for the user and the log:
// "продажа 12: оплата 500.00, касса 2, чек от 02.01.2035 12:00".
QString PrintedPaymentText(const PrintedPayment& entry);
// The question about an entry left being printed, with its line (PrintedPaymentText).
inline constexpr const char* kInterruptedQuestion =
    "Работа программы была прервана во время печати чека:\n%1\n\nПроверьте по ленте ККМ, "
    "напечатан ли этот чек. Чек напечатан?\n«Да» - записать его в базу данных, «Нет» - не "
    "записывать.";
// The question about an entry of an older version: its line, the path it was kept for and the
// connection's.
inline constexpr const char* kOlderEntryQuestion =
    "Напечатанный платеж сохранен прежней версией программы, которая не записывала код базы "
    "данных:\n%1\nОн сохранен при подключении к базе данных %2, программа подключена к %3.\n\n"
    "Это та же база данных? «Да» - записать платеж в нее, «Нет» - оставить его до подключения к "
    "его базе данных.";

// --- The payment card without its window -----------------------------------------------------

// Rights the card's fields depend on.
struct PaymentRights {
    bool shiftNumbers = false; // 28
    bool sums = false;         // 29
    bool kassa = false;        // 31
    bool date = false;         // 32
};
PaymentRights PaymentRightsOf(const TUserLaw& law);

// Which of the card's fields the user may change.
struct PaymentCardFields {
    bool date = true;
    bool syma = true;
    bool kassa = true;
    bool smena = false;
    friend bool operator==(const PaymentCardFields&, const PaymentCardFields&) = default;
};

// The card's OK and Cancel. OK prints the receipt the change calls for and then stores the row:
// a new row prints its amount with its own operation; an edit prints only the difference, a
// rise with the row's operation and a fall with the opposite one; a deleted row prints nothing.
// Before a receipt prints, money given back (a return, a payment lowered) above the sale's net
// paid sum is refused, checked on the sale's rows taken for this transaction until the row is
// stored, and a payment above the sale's debt is asked (kAboveDebtQuestion; No keeps the card
// open).
// A printed payment goes into the workstation's journal before its receipt is sent (where the
// journal cannot take it, the cashier is asked first, kPrintWithoutJournal) and leaves it once
// the row is committed, whatever is left of it there. A receipt printed whose row could not be
// stored leaves the card open marked printed: its OK then only stores, never printing again, and
// its Cancel leaves the payment in the journal, to be written after the connection comes back or
// at the next start.
class PaymentEntry {
public:
    enum class Result { StayOpen, Closed };

    PaymentEntry(FbConnection& conn, ReceiptPrinter& printer, PaymentUi ui, PaymentRow original,
                 bool isNew, PaymentRights rights, const QString& journalFolder);

    // OK with the values the card shows. Never throws: failures are shown and logged. Once the
    // row is stored, a further OK only closes: one card writes its payment once. A field the
    // user's rights do not let him change is refused here, whatever state the card's field was
    // in.
    Result Ok(PaymentRow edited);
    // Cancel: true when the card may close. A printed payment not yet stored stays in the
    // journal, and the user and the log are told; only when the journal cannot be written is it
    // dropped, after the user agrees, and the log says so.
    bool Cancel();

    bool isNew() const { return m_isNew; }
    // A receipt is printed for this card and its row is not stored yet.
    bool printed() const { return m_printed.has_value(); }
    // The printed payment is kept in the workstation's journal.
    bool kept() const { return m_printed.has_value() && m_kept; }
    const PaymentRow& original() const { return m_original; }
    // The row as stored by the last successful OK.
    const PaymentRow& stored() const { return m_stored; }
    // The fields the user may change now.
    PaymentCardFields editable(const PaymentRights& rights) const;

private:
    // Amount and operation of the receipt the change calls for (amount 0: none).
    std::pair<Decimal, int32_t> receiptDue(const PaymentRow& edited) const;
    Result post(PaymentRow row);
    // The right the change of a field needs and the user lacks; nothing when he may make it.
    std::optional<QString> refusal(const PaymentRow& edited) const;
    Result postPrinted();
    // Writes the printed payment into the journal; false (logged) when it cannot.
    bool keep();
    // Removes the printed payment's entry, whatever is left of it, once its row is stored.
    void forget();
    // Sale, printed amount and desk, for the log.
    QString describe() const;

    FbConnection& m_conn;
    ReceiptPrinter& m_printer;
    PaymentUi m_ui;
    PaymentRow m_original;
    PaymentRow m_stored;
    bool m_isNew;
    PaymentRights m_rights;
    bool m_done = false; // the row is stored
    // The receipt printed for this card and the row it stands for, which a retry stores
    // unchanged in its amount and desk.
    std::optional<PrintedPayment> m_printed;
    bool m_kept = false; // m_printed is in the journal
    // Its entry as being printed may be in the journal: this card's own, which a replay leaves.
    std::shared_ptr<void> m_printingHeld;
    PrintedPaymentJournal m_journal;
};

// --- The actions of the "Платежи" page -------------------------------------------------------

// APlatAdd, APlatReturn, APlatMod and APlatDel of the sales journal, on its payments dataset.
// A card (add, return, change) holds the journal's payment row in insert or edit while it is
// open and drops it when it goes; the row is stored by the card's OK, and the window refreshes
// the journal after the card closed with OK. A deletion mark whose return receipt is printed but
// which could not be stored is kept in the workstation's journal of printed payments, like a
// printed payment, and stored by the next action or refresh (or after the connection comes
// back, or at the next start), without a second receipt.
class SalePayments {
public:
    // journalFolder: the journal of printed payments; empty for the workstation's own.
    SalePayments(SalesJournal& journal, ReceiptPrinter& printer, PaymentUi ui,
                 std::function<int()> idKassa, QString journalFolder = {});
    ~SalePayments();
    SalePayments(const SalePayments&) = delete;
    SalePayments& operator=(const SalePayments&) = delete;

    // One open card over the journal's payment row.
    class Card {
    public:
        ~Card(); // the row's insert or edit is dropped: the entry has stored what was accepted
        Card(const Card&) = delete;
        Card& operator=(const Card&) = delete;
        PaymentEntry& entry() { return m_entry; }
        FbDataset& dataset() { return m_ds; }

    private:
        friend class SalePayments;
        Card(SalesJournal::OperationScope scope, FbDataset& ds, PaymentEntry entry)
            : m_scope(std::move(scope)), m_ds(ds), m_entry(std::move(entry)) {}
        SalesJournal::OperationScope m_scope;
        FbDataset& m_ds;
        PaymentEntry m_entry;
    };

    // "Оплата": a payment of the sale's debt, read anew from the database; nothing when there is
    // no current sale or the sale owes nothing.
    std::unique_ptr<Card> APlatAdd(const TUserLaw& law);
    // "Возврат": a return of the overpaid amount (0 when the sale is not overpaid); refused,
    // with its message, without the right of returns.
    std::unique_ptr<Card> APlatReturn(const TUserLaw& law);
    // "Изменить": the current payment, read anew; nothing without one.
    std::unique_ptr<Card> APlatMod(const TUserLaw& law);

    enum class DelResult { Nothing, Deleted, PrintFailed, Pending };
    // "Удалить": a return receipt for a live payment, then its deletion mark. A return row is
    // refused with its message, and so is a payment whose amount the sale no longer holds
    // (returned meanwhile), as a return is.
    DelResult APlatDel();

    // Stores the printed payments and deletion marks still pending (the journal's, for this
    // database); true when one was stored. Those still pending when this object goes are tried
    // once more and logged; they stay in the journal.
    bool PostPending();
    // Printed payments and deletion marks of this database not stored yet.
    int pendingCount();

private:
    std::unique_ptr<Card> newRow(int vid, const TUserLaw& law);
    PrintedReplay postPending(PrintedReplayTell tell);
    // The printed deletion of the payment still waiting to be stored in the database of the
    // identity basa, if any.
    std::optional<PrintedPayment> pendingDeletion(const QString& basa, int idDoc, int idPlat);
    // Stores a printed deletion mark; on failure it waits (in the journal when it is kept there).
    // Once stored, its entry goes from the journal when kept or left there as being printed
    // (printingHeld, or held by its earlier try).
    DelResult storeDeletion(PrintedPayment entry, bool kept,
                            std::shared_ptr<void> printingHeld = {});

    SalesJournal& m_journal;
    FbConnection& m_conn; // outlives the journal's window
    ReceiptPrinter& m_printer;
    PaymentUi m_ui;
    std::function<int()> m_idKassa;
    QString m_journalFolder;
    // Deletion marks printed whose journal entry could not be written: kept for this run. One
    // whose entry as being printed is in the journal holds it as this program's own (a replay
    // meanwhile leaves it) until the mark is stored and the entry goes.
    struct Unkept {
        PrintedPayment entry;
        std::shared_ptr<void> printingHeld; // null: nothing of it in the journal
    };
    std::vector<Unkept> m_unkept;
};
