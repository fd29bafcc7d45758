#pragma once

#include "operations/sales/Payments.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;
class TFrmEDocExpPlat;
class TFrmJurnReserv;
struct TUserSession;

// The payment actions of the sales journal's "Платежи" page: APlatAdd, APlatReturn, APlatMod and
// APlatDel run SalePayments with the payment card, message boxes, the program log and the
// program's fiscal register. A refresh of the journal first stores the printed payments and
// deletion marks still pending. Made by AttachPayments and owned by the window.
class JurnReservPayments : public QObject {
    Q_OBJECT
public:
    JurnReservPayments(TFrmJurnReserv& window, const TUserSession& session,
                       std::unique_ptr<ReceiptPrinter> printer, std::function<int()> idKassa,
                       QString journalFolder = {});
    ~JurnReservPayments() override;

    SalePayments& payments() { return *m_payments; }
    PaymentRights rights() const;
    // Shows the card modally; true for OK.
    std::function<bool(TFrmEDocExpPlat& card)> runCard;

private:
    void runCardAction(std::unique_ptr<SalePayments::Card> card);
    QWidget* messageParent() const;

    TFrmJurnReserv& m_window;
    const TUserSession& m_session;
    std::unique_ptr<ReceiptPrinter> m_printer;
    std::unique_ptr<SalePayments> m_payments;
};

// Attaches the payment actions to the window. Without a printer the receipts go to the
// program's fiscal register (KKMPrintCheck on the window's connection); without a desk reader
// the workstation's desk is the setting IdKassa; without a folder the printed payments not yet
// stored are kept in the workstation's journal (PrintedPaymentsFolder).
JurnReservPayments* AttachPayments(TFrmJurnReserv& window, const TUserSession& session,
                                   std::unique_ptr<ReceiptPrinter> printer = {},
                                   std::function<int()> idKassa = {}, QString journalFolder = {});

// Writes the rows of the printed payments the workstation's journal (or the folder given) holds
// for the connection's database (ReplayPrintedPayments), saying so in a message box over parent
// and in the program log; about a receipt that the program's end interrupted it asks the cashier
// (Yes/No) whether it came out. The program calls it at start after login and after the
// connection to the database came back. Never throws.
PrintedReplay ReplayPrintedPaymentsShown(FbConnection& conn, QWidget* parent,
                                         const QString& journalFolder = {});
