/*
 * Joins the payment rules of SalePayments to the journal window. The constructor supplies the
 * message boxes, log, printer and desk number, then gives an operation to the actions that add,
 * return, change and delete a payment. The first three receive a prepared card and show it in a
 * modal form, while deletion asks for no card here. A completed change ends in a refresh of the
 * journal. The replay function at the end needs only a connection and a parent widget, and builds
 * its own callbacks.
 */
#include "operations/sales/ui/JurnReservPayments.h"

#include "operations/sales/ui/UEDocExpPlat.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "shell/ErrorReport.h"
#include "shell/UConsts.h"
#include "shell/ULog.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

namespace {

// A null kind selects the plain log call; any other character is passed on with the text.
void writeLog(QChar kind, const QString& text) {
    if (kind.isNull())
        WriteLog(text);
    else
        WriteLogKind(kind, text);
}

} // namespace

// The window becomes the QObject parent and so deletes this object. The printer has to be settled
// before SalePayments is built, because that takes it by reference; the member order also destroys
// the printer last.
JurnReservPayments::JurnReservPayments(TFrmJurnReserv& window, const TUserSession& session,
                                       std::unique_ptr<ReceiptPrinter> printer,
                                       std::function<int()> idKassa, QString journalFolder)
    : QObject(&window), m_window(window), m_session(session), m_printer(std::move(printer)) {
    setObjectName(QStringLiteral("JurnReservPayments"));
    if (!m_printer)
        m_printer = std::make_unique<KKMReceiptPrinter>(window.journal().connection());
    // The setting is read at each call, so a desk changed after attachment is still picked up.
    if (!idKassa)
        idKassa = [] { return IdKassa; };
    PaymentUi ui;
    // The parent is looked up when the box opens, so a message raised while the card is up appears
    // over the card and not behind it.
    ui.show = [this](const QString& text) {
        QMessageBox::warning(messageParent(), m_window.windowTitle(), text);
    };
    ui.ask = [this](const QString& question) {
        return QMessageBox::question(messageParent(), m_window.windowTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ui.log = writeLog;
    m_payments = std::make_unique<SalePayments>(window.journal(), *m_printer, std::move(ui),
                                                std::move(idKassa), std::move(journalFolder));
    // The lambda is only the default: runCardAction calls through this public member, so it can be
    // replaced after construction.
    runCard = [](TFrmEDocExpPlat& card) { return card.exec() == QDialog::Accepted; };

    window.SetOperation(window.APlatAdd,
                        [this] { runCardAction(m_payments->APlatAdd(m_session.User_Law)); });
    window.SetOperation(window.APlatReturn,
                        [this] { runCardAction(m_payments->APlatReturn(m_session.User_Law)); });
    window.SetOperation(window.APlatMod,
                        [this] { runCardAction(m_payments->APlatMod(m_session.User_Law)); });
    // Any result other than Deleted leaves the journal as it is shown.
    window.SetOperation(window.APlatDel, [this] {
        if (m_payments->APlatDel() == SalePayments::DelResult::Deleted)
            m_window.ARefreshExecute();
    });
    // A payment or deletion mark printed but not stored is stored at the next refresh.
    connect(window.ARefresh, &QAction::triggered, this, [this] {
        // This slot is connected straight to the signal and not through SetOperation, so it needs
        // its own guard: an exception must not escape into Qt's event loop.
        RunGuarded(
            [this] {
                // The refresh method is called instead of triggering the action, whose signal
                // would enter this slot again.
                if (m_payments->PostPending())
                    m_window.ARefreshExecute();
            },
            m_window.windowTitle(),
            [this](const QString& text) {
                QMessageBox::critical(messageParent(), m_window.windowTitle(), text);
            });
    });
}

// Goes after the window's journal: SalePayments then touches only the connection.
JurnReservPayments::~JurnReservPayments() = default;

PaymentRights JurnReservPayments::rights() const {
    return PaymentRightsOf(m_session.User_Law);
}

// An open modal dialog takes precedence; otherwise the journal window is the parent.
QWidget* JurnReservPayments::messageParent() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : &m_window;
}

void JurnReservPayments::runCardAction(std::unique_ptr<SalePayments::Card> card) {
    if (!card)
        return;
    // Declared outside the block because the form must be gone before the card is released: it was
    // built on references to the card's dataset and entry.
    bool accepted = false;
    {
        TFrmEDocExpPlat form(card->dataset(), card->entry(), rights(),
                             m_window.journal().connection(), &m_window);
        accepted = runCard(form);
    }
    // The row's insert or edit is dropped and the journal's datasets may reopen: the card has
    // stored what was accepted.
    card.reset();
    if (accepted)
        m_window.ARefreshExecute();
}

JurnReservPayments* AttachPayments(TFrmJurnReserv& window, const TUserSession& session,
                                   std::unique_ptr<ReceiptPrinter> printer,
                                   std::function<int()> idKassa, QString journalFolder) {
    return new JurnReservPayments(window, session, std::move(printer), std::move(idKassa),
                                  std::move(journalFolder));
}

PrintedReplay ReplayPrintedPaymentsShown(FbConnection& conn, QWidget* parent,
                                         const QString& journalFolder) {
    PaymentUi ui;
    ui.show = [parent](const QString& text) {
        QMessageBox::information(parent, QStringLiteral("Напечатанные платежи"), text);
    };
    // Whether a receipt that the program's end interrupted came out: the cashier, with the
    // register's tape, is the one to say.
    ui.ask = [parent](const QString& question) {
        return QMessageBox::question(parent, QStringLiteral("Напечатанные платежи"), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ui.log = writeLog;
    // If the replay throws, the caller gets this default result after the error box.
    PrintedReplay r;
    RunGuarded(
        [&] {
            r = ReplayPrintedPayments(
                conn, journalFolder.isEmpty() ? PrintedPaymentsFolder() : journalFolder, ui);
        },
        QStringLiteral("Журнал напечатанных платежей"),
        [parent](const QString& text) {
            QMessageBox::critical(parent, QStringLiteral("Напечатанные платежи"), text);
        });
    return r;
}
