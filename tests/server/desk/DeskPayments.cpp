// The desk's payments: the workstation's fiscal register behind the emulators, the sales journal
// on a day with one sale current, and the payment card of the "Платежи" page, kept open across
// commands so that two desks can hold their cards at once.
#include "Desk.h"

#include "devices/SharedKKM.h"
#include "fiscalemu/FiscalEmulators.h"
#include "operations/sales/Payments.h"
#include "shell/UTQFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

// The program's printer, which can stop (or kill) the database server right after a receipt is
// printed, before the payment's row is tried: the moment a lost server costs a printed payment.
// It can also leave the journal unable to make the receipt's entry a printed payment's.
class DeskPrinter : public ReceiptPrinter {
public:
    explicit DeskPrinter(FbConnection& basa) : m_inner(basa) {}
    bool KKMPrintCheck(int32_t kind, int32_t idKassa, const TKKMCheck& check) override {
        const bool printed = m_inner.KKMPrintCheck(kind, idKassa, check);
        if (printMs > 0)
            QThread::msleep(ulong(printMs));
        if (printed && refusePrintedEntry) {
            // A folder in the place of the printed payment's file: neither a rename nor a write
            // makes the entry being printed that of a printed payment.
            refusePrintedEntry = false;
            const QDir journal(PrintedPaymentsFolder());
            for (const QString& f : journal.entryList({QStringLiteral("*.printing")}, QDir::Files))
                journal.mkdir(f.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".pay"));
        }
        if (printed && !stopServerIn.isEmpty()) {
            QProcess script;
            script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            script.start(QStringLiteral("bash"),
                         {QStringLiteral(BRINDOVA_FBSERVER_SCRIPT), stopHow, stopServerIn});
            script.waitForFinished(60000);
            stopServerIn.clear();
        }
        return printed;
    }
    QString stopServerIn;            // the server's folder, for the next receipt printed
    int printMs = 0;                 // how long a receipt takes, as a real register's does
    QString stopHow;                 // "stop" or "kill"
    bool refusePrintedEntry = false; // for the next receipt printed

private:
    KKMReceiptPrinter m_inner;
};

// What one desk holds between commands (a desk is one process). It is never destroyed: the
// journal must not outlive the desk's connection, which goes first when the desk quits.
struct DeskPayments {
    // The paper tapes lie where the program keeps them, in the desk's own data folder.
    QString tapes = GetCompanyDir() + QStringLiteral("KKM");
    automation::ObjectFactory factory;
    std::unique_ptr<KKMMessageHandler> messages;
    int idKassa = 0;
    std::unique_ptr<DeskPrinter> printer;
    std::unique_ptr<SalesJournal> journal;
    std::unique_ptr<SalePayments> payments;
    std::unique_ptr<SalePayments::Card> card;
};

DeskPayments& state() {
    static auto* s = new DeskPayments;
    return *s;
}

class ShownMessages : public KKMMessageHandler {
public:
    explicit ShownMessages(Desk& desk) : m_desk(desk) {}
    void showMessage(const QString& text) override { m_desk.shown << text; }

private:
    Desk& m_desk;
};

SalePayments& payments(Desk& desk) {
    DeskPayments& s = state();
    if (!s.journal)
        throw std::runtime_error("no journal: use \"sales\" first");
    if (!s.payments) {
        s.printer = std::make_unique<DeskPrinter>(desk.data.Basa);
        PaymentUi ui;
        ui.show = [&desk](const QString& t) { desk.shown << t; };
        ui.ask = [&desk](const QString& q) {
            desk.shown << q;
            return desk.answerYes;
        };
        ui.log = DeskLog;
        s.payments = std::make_unique<SalePayments>(*s.journal, *s.printer, std::move(ui),
                                                    [] { return state().idKassa; });
    }
    return *s.payments;
}

// "kkm <desk>": this workstation's cash desk, its register opened at login as the program does,
// the register being an emulator whose paper tape the desk keeps.
QString kkm(Desk& desk, const QStringList& args) {
    DeskPayments& s = state();
    s.idKassa = DeskArg(args, 0).toInt();
    s.factory.setSettingsReader([](const QString& k) {
        return k == automation::ObjectFactory::emulatorsKey() ? QStringLiteral("1") : QString();
    });
    QDir().mkpath(s.tapes);
    fiscalemu::registerFiscalEmulators(s.factory, s.tapes);
    s.messages = std::make_unique<ShownMessages>(desk);
    FiscalRegisterLayer& layer = SharedKKM();
    layer.reset();
    layer.setObjectFactory(&s.factory);
    layer.setMessageHandler(s.messages.get());
    layer.setLogSink(DeskLog);
    layer.setSleeper([](int) {});
    layer.setWorkstationDesk(s.idKassa);
    KKMOpenKassa(desk.data.User_Name, desk.data.Basa);
    return layer.KKMDriver() ? QStringLiteral("1") : QStringLiteral("0");
}

// "sales <yyyy-MM-dd>|<sale>": the journal on the day with the sale current; replies the sale's
// debt as the journal read it.
QString sales(Desk& desk, const QStringList& args) {
    DeskPayments& s = state();
    if (!s.journal)
        s.journal = std::make_unique<SalesJournal>(desk.data.Basa);
    s.journal->setCurrentDate(QDate::fromString(DeskArg(args, 0), Qt::ISODate));
    s.journal->Refresh();
    if (!s.journal->LocateSale(DeskArg(args, 1).toInt()))
        throw std::runtime_error("sale not listed");
    return s.journal->QDocExp().field(QStringLiteral("SYMA_DOLG")).toDecimal(2).toString();
}

QString openedCard(std::unique_ptr<SalePayments::Card> card) {
    if (!card)
        return QStringLiteral("nothing");
    const QString proposed = card->entry().original().syma.toString();
    state().card = std::move(card);
    return proposed;
}

// "pay-add", "pay-return": the action; replies the amount its card proposes, or "nothing".
QString payAdd(Desk& desk, const QStringList&) {
    return openedCard(payments(desk).APlatAdd(desk.data.User_Law));
}

QString payReturn(Desk& desk, const QStringList&) {
    return openedCard(payments(desk).APlatReturn(desk.data.User_Law));
}

SalePayments::Card& openCard() {
    if (!state().card)
        throw std::runtime_error("no payment card open");
    return *state().card;
}

// "pay-ok [<amount>][|<at>]": the card's OK with the amount typed (the proposed one without or
// when empty), pressed at the moment given (milliseconds since the epoch); replies
// "stored <ID_PLAT>" when the card closed, "open" when it stays open.
QString payOk(Desk&, const QStringList& args) {
    SalePayments::Card& card = openCard();
    PaymentRow row = card.entry().original();
    if (!args.value(0).isEmpty())
        row.syma = Decimal::fromString(args[0]);
    DeskWaitUntil(DeskAt(args, 1));
    if (card.entry().Ok(row) == PaymentEntry::Result::StayOpen)
        return QStringLiteral("open");
    const int idPlat = card.entry().stored().idPlat;
    state().card.reset();
    return QStringLiteral("stored ") + QString::number(idPlat);
}

// "pay-cancel": the card's Cancel; replies 1 when it closed.
QString payCancel(Desk&, const QStringList&) {
    if (!openCard().entry().Cancel())
        return QStringLiteral("0");
    state().card.reset();
    return QStringLiteral("1");
}

// "pay-del <ID_PLAT>": the payment made current and "Удалить" (its question answered as
// "answer" says); replies "deleted", "pending", "print-failed" or "nothing".
QString payDel(Desk& desk, const QStringList& args) {
    SalePayments& p = payments(desk);
    if (!state().journal->QDocPlat().locate(QStringLiteral("ID_PLAT"), DeskArg(args, 0).toInt()))
        throw std::runtime_error("payment not listed");
    switch (p.APlatDel()) {
    case SalePayments::DelResult::Deleted:
        return QStringLiteral("deleted");
    case SalePayments::DelResult::Pending:
        return QStringLiteral("pending");
    case SalePayments::DelResult::PrintFailed:
        return QStringLiteral("print-failed");
    case SalePayments::DelResult::Nothing:
        break;
    }
    return QStringLiteral("nothing");
}

// "stop-server-after-print <server folder>[|kill]": the next receipt printed is followed at once
// by the server's stop (scripts/fbserver.sh), or with "kill" its end by SIGKILL, before its row
// is tried.
QString stopServerAfterPrint(Desk& desk, const QStringList& args) {
    payments(desk);
    state().printer->stopServerIn = DeskArg(args, 0);
    state().printer->stopHow =
        args.value(1) == QLatin1String("kill") ? QStringLiteral("kill") : QStringLiteral("stop");
    return {};
}

// "refuse-printed-entry": once the next receipt is printed, its entry in the journal can no
// longer become that of a printed payment (it stays as being printed).
QString refusePrintedEntry(Desk& desk, const QStringList&) {
    payments(desk);
    state().printer->refusePrintedEntry = true;
    return {};
}

// "print-time <ms>": each receipt from now on takes that long to print.
QString printTime(Desk& desk, const QStringList& args) {
    payments(desk);
    state().printer->printMs = DeskArg(args, 0).toInt();
    return {};
}

// "journal": how many printed payments the workstation's journal keeps.
QString journal(Desk&, const QStringList&) {
    return QString::number(PrintedPaymentJournal(PrintedPaymentsFolder()).read().entries.size());
}

// "receipts": the goods lines on this desk's paper tape, one a line.
QString receipts(Desk&, const QStringList&) {
    QStringList lines;
    for (const char* progId : {"KKS.Spark617TF", "AddIn.Drvfr", "AddIn.FprnM45"}) {
        QFile f(fiscalemu::tapeFileName(state().tapes, QString::fromLatin1(progId)));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (l.contains(QStringLiteral(" x ")))
                lines << l.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

[[maybe_unused]] const bool kRegistered = RegisterDeskCommands({
    {"kkm", kkm},
    {"sales", sales},
    {"pay-add", payAdd},
    {"pay-return", payReturn},
    {"pay-ok", payOk},
    {"pay-cancel", payCancel},
    {"pay-del", payDel},
    {"stop-server-after-print", stopServerAfterPrint},
    {"print-time", printTime},
    {"refuse-printed-entry", refusePrintedEntry},
    {"journal", journal},
    {"receipts", receipts},
});

} // namespace
