#pragma once

// The payments on the demo database (db/basa.sql and db/demo.sql) with the program's fiscal
// register layer behind the register emulators: the workstation's desk is the demo's Shtrikh
// desk 2, desk 1 (ATOL) belongs to another workstation and desk 3 (the safe) is no register.

#include "FbTestDb.h"
#include "KKMRig.h"
#include "devices/SharedKKM.h"
#include "fb/FbQuery.h"
#include "operations/OperDB.h"
#include "operations/sales/Payments.h"

#include <QTemporaryDir>
#include <deque>

// The demo database, built once per test binary; every test makes sales of its own.
FbTestDb& paymentsDb();

// One call of the register as the payments made it.
struct PrintedCheck {
    int32_t kind = 0;
    int32_t idKassa = 0;
    TKKMCheck check;
};

// The program's printer, recording each receipt it was given.
class RecordingPrinter : public ReceiptPrinter {
public:
    explicit RecordingPrinter(FbConnection& basa) : m_inner(basa) {}
    bool KKMPrintCheck(int32_t kind, int32_t idKassa, const TKKMCheck& check) override {
        calls.push_back({kind, idKassa, check});
        if (beforePrint)
            beforePrint();
        const bool printed = m_inner.KKMPrintCheck(kind, idKassa, check);
        if (printed && afterPrint)
            afterPrint();
        return printed;
    }
    std::vector<PrintedCheck> calls;
    // Run as the register takes the receipt, and once it has printed it.
    std::function<void()> beforePrint, afterPrint;

private:
    KKMReceiptPrinter m_inner;
};

class PaymentsRig {
public:
    static constexpr int kOwnDesk = 2;   // Shtrikh, this workstation's
    static constexpr int kOtherDesk = 1; // ATOL, another workstation's
    static constexpr int kSafe = 3;      // not a register

    PaymentsRig();
    ~PaymentsRig();

    FbConnection& conn() { return paymentsDb().conn(); }
    FbValue scalar(const QString& sql, const std::vector<std::pair<QString, FbValue>>& params = {});
    void exec(const QString& sql, const std::vector<std::pair<QString, FbValue>>& params = {});

    // A sale of the test's day owing `total` (one goods line), shown and current in the journal.
    int addSale(const char* total);
    // A payment row written as another workstation would have, with the sums recomputed.
    void addPayment(int idDoc, int idPlat, int vid, const char* syma, int isDel = 0,
                    int idKassa = kOwnDesk);
    // Reads the journal's day again and makes the sale current (and its payment, when given).
    void show(int idDoc, int idPlat = 0);
    Decimal saleField(int idDoc, const char* field);
    int paymentRows(int idDoc);
    // The payment rows of the sale as stored, in ID_PLAT order, each as paymentText writes it.
    QStringList storedPayments(int idDoc);
    // Receipts closed on the workstation's register since it was opened.
    int receipts() const { return register_ ? register_->counters().receipts : 0; }
    // The next receipt fails at its opening.
    void failNextReceipt();
    // Runs a statement on another workstation's attachment, uncommitted until unlock().
    void elsewhere(const QString& sql, const std::vector<std::pair<QString, FbValue>>& params);
    // Locks the sale's row from another workstation until unlock(): any write of its sums fails
    // (at once: the post's wait for a held row is cut short meanwhile).
    void lockSale(int idDoc);
    // The other workstation rolls back.
    void unlock();
    // The other workstation recomputes the sale's sums after what it wrote, and commits.
    void commitElsewhere(int idDoc);
    // Lines of the log with the kind letter ("E:text") or plain.
    bool logged(const QString& line) const;

    QDate day;
    FixedClock clock;
    QTemporaryDir tapes;
    // The workstation's journal of printed payments, the rig's own.
    QTemporaryDir printedJournal;
    automation::ObjectFactory factory;
    std::shared_ptr<fiscalemu::FiscalEmulator> register_;
    Messages layerMessages;
    QStringList log;
    QStringList shown;
    std::deque<bool> answers; // for the questions, in order; none left answers No
    QStringList asked;
    PaymentUi ui;
    RecordingPrinter printer;
    SalesJournal journal;
    SalePayments payments;

private:
    std::unique_ptr<FbConnection> m_other;
};

// The values of a card as the user leaves them: the proposed row with some fields changed.
inline PaymentRow edited(const PaymentRow& r, std::function<void(PaymentRow&)> change) {
    PaymentRow e = r;
    change(e);
    return e;
}

Decimal dec(const char* text);

// A payment row as the tests compare them: "ID_PLAT/VID/SYMA/IS_DEL/ID_KASSA", the amount with
// two decimals.
QString paymentText(int idPlat, int vid, const Decimal& syma, int isDel, int idKassa);
