// The desk's commands of the kill rounds: a cashier's whole round of work in one command (so
// that the test can kill the desk or the server at any moment of it), the settling of a
// workstation once the server is back, and the audit of the database against the registers'
// paper tapes.
#include "Desk.h"

#include "FakePower.h"
#include "fb/FbQuery.h"
#include "operations/CashBooks.h"
#include "operations/CashDocs.h"
#include "operations/sales/Payments.h"
#include "operations/sales/SaleOperations.h"
#include "operations/sales/SalesJournal.h"
#include "operations/sales/SessionControl.h"
#include "shell/ErrorReport.h"
#include "shell/UTQFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <map>
#include <optional>

namespace {

Decimal amount(const QString& text) {
    bool ok = false;
    const Decimal d = Decimal::fromString(text, &ok);
    if (!ok)
        throw std::runtime_error("not an amount: " + text.toStdString());
    return d.rescaled(2);
}

// A step that did not do what the cashier asked: the round ends there, with what was shown.
[[noreturn]] void refused(const QString& step, const QStringList& shown) {
    throw std::runtime_error(
        (step + QStringLiteral(": ") + shown.join(QStringLiteral(" / "))).toStdString());
}

// One cashier's round over the program's core operations, as the windows drive them: the boxes
// go to the desk's "shown" and to the round's own list, every question is answered yes and
// every card accepted.
class CashierRound {
public:
    CashierRound(Desk& desk, int kassa) : m_desk(desk), m_kassa(kassa), m_journal(desk.data.Basa) {
        SalesSettings settings;
        // A sale of the hall planned after another one's may be started while that one runs.
        settings.manageTimeBefore = 60;
        settings.manageTimeAfter = 60;
        m_journal.setSettings(settings);
    }

    QString progress() const { return m_progress.join(QLatin1Char(' ')); }

    // "Добавить" on planner cells of the hall: the sale and its period, priced at the amount.
    void newSale(int hall, const QDateTime& begin, const QDateTime& end, const Decimal& price) {
        m_journal.setCurrentDate(begin.date());
        m_journal.Refresh();
        SaleOperations::Ui ui;
        ui.message = ui.error = [this](const QString& t) { show(t); };
        ui.ask = [this](const QString& t) {
            show(t);
            return true;
        };
        ui.headerCard = [] { return true; };
        ui.periodCard = [this, price](const PeriodCardRequest& r) {
            FbDataset& times = m_journal.QDocExpTimes();
            times.setField(QStringLiteral("ZENA_PRICE"), price);
            times.setField(QStringLiteral("CNT_PRICE"), Decimal{1, 0});
            return r.save() == PeriodSaveResult::Saved;
        };
        ui.goodsCard = [] { return true; };
        ui.smenaIsCorrect = [] { return true; };
        ui.showMonitor = [](const TRegMonitorFilter&) {};
        ui.refresh = [this] { m_journal.Refresh(); };
        ui.showPeriods = [] {};
        SaleOperations ops(m_journal, m_desk.data, ui);
        const int before = m_journal.CurrentIdDoc();
        ops.AAdd(true, PlannerPick{hall, begin, end});
        m_sale = m_journal.CurrentIdDoc();
        if (m_sale <= 0 || m_sale == before || saleValue("ID_ZAL").toInt() != hall ||
            !(saleValue("SYMA").toDecimal(2) == price))
            refused(QStringLiteral("new sale"), m_shown);
        step(QStringLiteral("sale %1").arg(m_sale));
    }

    // "Старт", pressed again while another sale's visit holds the hall, until waitMs passed.
    void start(int waitMs) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            m_shown.clear();
            session([](SessionControl& c) { c.AStart(); });
            if (!saleValue("DATETIME_BEG_FACT").isNull())
                break;
            const bool busy = m_shown.contains(QString::fromUtf8(SessionTexts::kHallBusy)) ||
                              m_shown.contains(QString::fromUtf8(SessionTexts::kStartFailed));
            if (!busy || waited.elapsed() > waitMs)
                refused(QStringLiteral("start"), m_shown);
            QThread::msleep(50);
        }
        step(QStringLiteral("start"));
    }

    void stop() {
        m_shown.clear();
        session([](SessionControl& c) { c.AStop(); });
        if (saleValue("DATETIME_END_FACT").isNull())
            refused(QStringLiteral("stop"), m_shown);
        step(QStringLiteral("stop"));
    }

    // "Оплата" of the sale's debt, the card's amount typed over, then, with del, "Удалить" of
    // that payment.
    void pay(const Decimal& debt, const Decimal& sum, bool del) {
        locate();
        const int idPlat = card(payments().APlatAdd(m_desk.data.User_Law), debt, sum, "pay");
        if (!del)
            return;
        if (!m_journal.QDocPlat().locate(QStringLiteral("ID_PLAT"), idPlat))
            refused(QStringLiteral("del: payment not listed"), m_shown);
        m_shown.clear();
        if (payments().APlatDel() != SalePayments::DelResult::Deleted)
            refused(QStringLiteral("del"), m_shown);
        step(QStringLiteral("del %1").arg(idPlat));
    }

    // "Возврат" of what the sale is overpaid by, which must be the amount.
    void giveBack(const Decimal& sum) {
        locate();
        card(payments().APlatReturn(m_desk.data.User_Law), sum, sum, "ret");
    }

    // A cash document of the amount put into the desk, through the journal's list and card.
    void cashIn(const Decimal& sum) {
        m_shown.clear();
        auto accepted = std::make_shared<bool>(false);
        TListController::Ui ui;
        ui.ask = [this](const QString& q) {
            show(q);
            return true;
        };
        ui.showError = [this](const QString& t) { show(t); };
        // OK once: a card the database refused is then cancelled.
        ui.showCard = [accepted](TListController::CardMode) {
            return !std::exchange(*accepted, true);
        };
        TListController list(m_desk.data.Basa, CashDocListDefinition(), ui);
        const QDate today = QDate::currentDate();
        list.dataset().setParam(QStringLiteral("beg_per"), today);
        list.dataset().setParam(QStringLiteral("end_per"), today);
        list.onNewRecord = [&](FbDataset& d) {
            SetNewCashDocFields(d, today, m_desk.data.id_user, m_kassa);
        };
        list.beforePost = [&](FbDataset& d) {
            d.setField(QStringLiteral("VID"), int(kCashIncome));
            d.setField(QStringLiteral("SYMA"), sum);
        };
        list.open();
        if (!list.add())
            refused(QStringLiteral("cash"), m_shown);
        step(QStringLiteral("cash %1").arg(list.dataset().field(QStringLiteral("ID_DOC")).toInt()));
    }

private:
    void show(const QString& text) {
        m_shown << text;
        m_desk.shown << text;
    }
    void step(const QString& done) { m_progress << done; }

    // The sale current again in the journal, as the window shows it after an action.
    void locate() {
        m_journal.Refresh();
        if (!m_journal.LocateSale(m_sale))
            refused(QStringLiteral("sale %1 not listed").arg(m_sale), m_shown);
    }

    FbValue saleValue(const char* column) {
        FbQuery q(
            m_desk.data.Basa,
            QStringLiteral("select %1 from DOC_EXP where ID_DOC = :id").arg(QLatin1String(column)));
        q.setParam(QStringLiteral("id"), m_sale);
        return q.scalar();
    }

    void session(const std::function<void(SessionControl&)>& action) {
        locate();
        SessionControl::Ui ui;
        ui.message = ui.error = [this](const QString& t) { show(t); };
        ui.ask = [this](const QString& t) {
            show(t);
            return true;
        };
        ui.periodCard = [](const PeriodCardRequest&) { return false; };
        ui.refresh = [this] { m_journal.Refresh(); };
        ui.rsh = [] {};
        FakePower power;
        SessionControl control(m_journal, m_desk.data, power, ui);
        action(control);
    }

    SalePayments& payments() {
        if (!m_payments) {
            PaymentUi ui;
            ui.show = [this](const QString& t) { show(t); };
            ui.ask = [this](const QString& q) {
                show(q);
                return true;
            };
            ui.log = DeskLog;
            m_printer = std::make_unique<KKMReceiptPrinter>(m_desk.data.Basa);
            m_payments = std::make_unique<SalePayments>(m_journal, *m_printer, std::move(ui),
                                                        [kassa = m_kassa] { return kassa; });
        }
        return *m_payments;
    }

    // The card of "Оплата" or "Возврат", which must propose the amount, closed with OK on the
    // sum typed; its ID_PLAT. A card that stays open (its receipt printed, the row not stored)
    // is cancelled: the payment waits in the workstation's journal.
    int card(std::unique_ptr<SalePayments::Card> card, const Decimal& proposed, const Decimal& sum,
             const char* what) {
        const QString name = QString::fromLatin1(what);
        if (!card)
            refused(name + QStringLiteral(": no card"), m_shown);
        if (!(card->entry().original().syma == proposed))
            refused(name + QStringLiteral(": proposed ") + card->entry().original().syma.toString(),
                    m_shown);
        m_shown.clear();
        PaymentRow typed = card->entry().original();
        typed.syma = sum;
        if (card->entry().Ok(typed) != PaymentEntry::Result::Closed) {
            const QStringList why = m_shown;
            card->entry().Cancel();
            refused(name, why);
        }
        const int idPlat = card->entry().stored().idPlat;
        card.reset();
        locate();
        step(QStringLiteral("%1 %2").arg(name).arg(idPlat));
        return idPlat;
    }

    Desk& m_desk;
    int m_kassa;
    SalesJournal m_journal;
    int m_sale = 0;
    QStringList m_shown;
    QStringList m_progress;
    std::unique_ptr<KKMReceiptPrinter> m_printer;
    std::unique_ptr<SalePayments> m_payments;
};

// "cashier <hall>|<begin>|<end>|<desk>|<price>|<deleted payment>|<returned>|<cash in>|<wait>":
// a cashier's round on this workstation (its register opened by "kkm"): a new sale of the hall
// for the span at the price, its visit started (pressed again for up to <wait> ms while another
// sale's visit holds the hall), a payment of <deleted payment> made and deleted, a payment of
// the price and <returned> more, the overpaid <returned> given back, a cash document of
// <cash in> and the visit stopped. Replies the steps done ("sale 12 start pay 1 del 1 pay 2
// ret 3 cash 13 stop"), and after a step that failed "| failed: " with what the cashier saw.
QString cashier(Desk& desk, const QStringList& args) {
    const int hall = DeskArg(args, 0).toInt();
    const QDateTime begin = DeskMoment(DeskArg(args, 1)), end = DeskMoment(DeskArg(args, 2));
    const int kassa = DeskArg(args, 3).toInt();
    const Decimal price = amount(DeskArg(args, 4)), deleted = amount(DeskArg(args, 5)),
                  returned = amount(DeskArg(args, 6)), cashIn = amount(DeskArg(args, 7));
    const int wait = DeskArg(args, 8).toInt();
    CashierRound round(desk, kassa);
    try {
        round.newSale(hall, begin, end, price);
        round.start(wait);
        round.pay(price, deleted, true);
        round.pay(price, price + returned, false);
        round.giveBack(returned);
        round.cashIn(cashIn);
        round.stop();
    } catch (const std::exception& e) {
        return round.progress() + QStringLiteral(" | failed: ") + ErrorText(e);
    }
    return round.progress();
}

// "settle": the workstation once the server is back, as its idle main window finds it: the
// connection made again (tried for up to 30 s), then the printed payments of its journal
// written. Replies "written <n> stored <n> waiting <n> aside <n> not-printed <n> damaged <n>
// other <n>" (other: entries of another database).
QString settle(Desk& desk, const QStringList&) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        try {
            if (desk.data.ConnectionLost())
                desk.data.Reconnect(1000);
            FbQuery probe(desk.data.Basa, QStringLiteral("select 1 from rdb$database"));
            probe.scalar();
            break;
        } catch (const std::exception&) {
            if (t.elapsed() > 30000)
                throw;
            QThread::msleep(200);
        }
    }
    const PrintedReplay r = desk.ReplayPrintedPayments();
    return QStringLiteral("written %1 stored %2 waiting %3 aside %4 not-printed %5 damaged %6 "
                          "other %7")
        .arg(r.written.size())
        .arg(r.alreadyStored.size())
        .arg(r.waiting.size())
        .arg(r.setAside.size())
        .arg(r.notPrinted.size())
        .arg(r.damaged.size())
        .arg(r.otherDatabase.size());
}

// --- The audit -------------------------------------------------------------------------------

// Every row the statement returns, its columns joined: each one a fault found.
QStringList faults(Desk& desk, const char* what, const QString& sql) {
    FbQuery q(desk.data.Basa, sql);
    q.exec();
    QStringList out;
    while (q.next()) {
        QStringList columns;
        for (int i = 0; i < q.fieldCount(); ++i)
            columns << q.value(i).toString();
        out << QString::fromLatin1(what) + QStringLiteral(": ") + columns.join(QLatin1Char(' '));
    }
    return out;
}

// What a receipt registered, as the payments' rows must show it: a payment, a return, or the
// return receipt of a deleted payment.
using Receipt = std::pair<QString, QString>; // kind, amount "1500.00"

// The receipts of a register's paper tape; a receipt begun and not finished is a fault.
std::map<Receipt, int> tapeReceipts(const QString& folder, QStringList& out) {
    std::map<Receipt, int> receipts;
    const QString payLine = QString::fromUtf8(PaymentTexts::kPaymentLine);
    const QString delLine = QString::fromUtf8(PaymentTexts::kReturnLine);
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.tape.txt")}, QDir::Files, QDir::Name)) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            out << QStringLiteral("tape %1 unreadable").arg(f.fileName());
            continue;
        }
        QString title, line, total;
        bool open = false;
        const auto finish = [&](bool whole) {
            if (!open)
                return;
            open = false;
            if (!whole) {
                out << QStringLiteral("tape %1: unfinished receipt %2").arg(name, title);
                return;
            }
            const bool sale = title.endsWith(QStringLiteral(" ПРОДАЖА"));
            const bool back = title.endsWith(QStringLiteral(" ВОЗВРАТ ПРОДАЖИ"));
            QString kind;
            if (sale && line.startsWith(payLine + QLatin1Char(' ')))
                kind = QStringLiteral("pay");
            else if (back && line.startsWith(delLine + QLatin1Char(' ')))
                kind = QStringLiteral("del");
            else if (back && line.startsWith(payLine + QLatin1Char(' ')))
                kind = QStringLiteral("ret");
            if (kind.isEmpty())
                out << QStringLiteral("tape %1: receipt %2 of nothing the desks print (%3)")
                           .arg(name, title, line);
            else
                ++receipts[{kind, total}];
        };
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (l.startsWith(QStringLiteral("ДОК "))) {
                finish(false);
                title = l;
                line.clear();
                total.clear();
                open = title.endsWith(QStringLiteral(" ПРОДАЖА")) ||
                       title.endsWith(QStringLiteral(" ВОЗВРАТ ПРОДАЖИ"));
            } else if (open && l.contains(QStringLiteral(" x "))) {
                line = l;
            } else if (open && l.startsWith(QStringLiteral("ИТОГ "))) {
                total = l.mid(5);
            } else if (open && l == QStringLiteral("ФИСКАЛЬНЫЙ ЧЕК")) {
                finish(true);
            }
        }
        finish(false);
    }
    return receipts;
}

// The receipt a question about an interrupted print names: its kind and amount.
std::optional<Receipt> receiptAskedAbout(const QString& question) {
    static const QRegularExpression deletion(
        QStringLiteral("продажа \\d+: удаление платежа \\d+, чек возврата (\\d+\\.\\d\\d),"));
    static const QRegularExpression payment(
        QStringLiteral("продажа \\d+: (оплата|возврат) (\\d+\\.\\d\\d),"));
    if (const QRegularExpressionMatch m = deletion.match(question); m.hasMatch())
        return Receipt{QStringLiteral("del"), m.captured(1)};
    if (const QRegularExpressionMatch m = payment.match(question); m.hasMatch())
        return Receipt{m.captured(1) == QStringLiteral("оплата") ? QStringLiteral("pay")
                                                                 : QStringLiteral("ret"),
                       m.captured(2)};
    return std::nullopt;
}

// "cashier-checks-tape <desk>": asked whether a receipt that the program's end interrupted came
// out, the cashier of this workstation looks at its register's tape: it came out when the tape
// holds more receipts of its kind and amount than the desk has rows for.
QString cashierChecksTape(Desk& desk, const QStringList& args) {
    const int kassa = DeskArg(args, 0).toInt();
    desk.receiptCameOut = [&desk, kassa](const QString& question) {
        const std::optional<Receipt> asked = receiptAskedAbout(question);
        if (!asked)
            return false;
        QStringList ignored;
        const int printed = tapeReceipts(GetCompanyDir() + QStringLiteral("KKM"), ignored)[*asked];
        const QString rows = asked->first == QLatin1String("del")
                                 ? QStringLiteral("VID = 1 and IS_DEL <> 0")
                             : asked->first == QLatin1String("ret") ? QStringLiteral("VID = -1")
                                                                    : QStringLiteral("VID = 1");
        FbQuery q(desk.data.Basa, QStringLiteral("select count(*) from DOC_EXP_PLAT where "
                                                 "ID_KASSA = :k and SYMA = :s and ") +
                                      rows);
        q.setParam(QStringLiteral("k"), kassa);
        q.setParam(QStringLiteral("s"), amount(asked->second));
        return printed > q.scalar().toInt();
    };
    return {};
}

// "audit <desk>=<tape folder>|...": the invariants of the whole database, and the receipts on
// each desk's paper tape against the payment rows of that desk (every receipt has exactly one
// row, no row is without its receipt). Replies the faults found, one a line; nothing when none.
QString audit(Desk& desk, const QStringList& args) {
    QStringList out;
    // A sale's sums are those of its lines and of its live payments, its span that of its periods.
    out << faults(desk, "sale sums",
                  QStringLiteral(
                      "select * from (select d.ID_DOC, d.SYMA, d.SYMA_PLAT, "
                      "coalesce((select sum(SYMA) from DOC_EXP_TIMES t where t.ID_DOC = d.ID_DOC), "
                      "0) + coalesce((select sum(SYMA) from DOC_EXP_CNT c where c.ID_DOC = "
                      "d.ID_DOC), 0) as LINES, coalesce((select sum(SYMA * VID) from DOC_EXP_PLAT "
                      "p where p.ID_DOC = d.ID_DOC and p.IS_DEL = 0), 0) as PAID from DOC_EXP d) "
                      "where SYMA <> LINES or SYMA_PLAT <> PAID"));
    out << faults(desk, "sale span",
                  QStringLiteral("select d.ID_DOC, d.DATETIME_BEG, d.DATETIME_END from DOC_EXP d "
                                 "where exists (select 1 from DOC_EXP_TIMES t where t.ID_DOC = "
                                 "d.ID_DOC) and (d.DATETIME_BEG is distinct from (select "
                                 "min(TIME_BEG) from DOC_EXP_TIMES t where t.ID_DOC = d.ID_DOC) or "
                                 "d.DATETIME_END is distinct from (select max(TIME_END) from "
                                 "DOC_EXP_TIMES t where t.ID_DOC = d.ID_DOC))"));
    // Each payment has its movement, and its cancellation exactly when it is deleted.
    out << faults(
        desk, "payment movements",
        QStringLiteral(
            "select * from (select p.ID_DOC, p.ID_PLAT, p.VID, p.SYMA, p.IS_DEL, (select count(*) "
            "from REG_KASSA_MOVE m where m.VID = 1 and m.ID_OSN = p.ID_DOC and m.ID_OSN_STR = "
            "p.ID_PLAT and m.VID_OPER = p.VID and m.SYMA_PUT = iif(p.VID > 0, p.SYMA, 0) and "
            "m.SYMA_EXP = iif(p.VID < 0, p.SYMA, 0) and m.ID_KASSA = p.ID_KASSA) as MAIN, "
            "(select count(*) from REG_KASSA_MOVE m where m.VID = 1 and m.ID_OSN = p.ID_DOC and "
            "m.ID_OSN_STR = p.ID_PLAT and m.VID_OPER = -2 and m.SYMA_EXP = p.SYMA and m.ID_KASSA "
            "= p.ID_KASSA) as CANCEL, (select count(*) from REG_KASSA_MOVE m where m.VID = 1 and "
            "m.ID_OSN = p.ID_DOC and m.ID_OSN_STR = p.ID_PLAT) as MOVES from DOC_EXP_PLAT p) "
            "where MAIN <> 1 or CANCEL <> iif(IS_DEL <> 0, 1, 0) or MOVES <> MAIN + CANCEL"));
    out << faults(
        desk, "cash document movements",
        QStringLiteral(
            "select * from (select k.ID_DOC, k.VID, k.SYMA, k.IS_DEL, (select count(*) from "
            "REG_KASSA_MOVE m where m.VID = 2 and m.ID_OSN = k.ID_DOC and m.VID_OPER = iif(k.VID "
            "> 0, 3, -4) and m.SYMA_PUT = iif(k.VID > 0, k.SYMA, 0) and m.SYMA_EXP = iif(k.VID < "
            "0, k.SYMA, 0) and m.ID_KASSA = k.ID_KASSA) as MAIN, (select count(*) from "
            "REG_KASSA_MOVE m where m.VID = 2 and m.ID_OSN = k.ID_DOC and m.VID_OPER = iif(k.VID "
            "> 0, -3, 4)) as CANCEL, (select count(*) from REG_KASSA_MOVE m where m.VID = 2 and "
            "m.ID_OSN = k.ID_DOC) as MOVES from DOC_KASSA k) where MAIN <> 1 or CANCEL <> "
            "iif(IS_DEL <> 0, 1, 0) or MOVES <> MAIN + CANCEL"));
    out << faults(desk, "movement without its document",
                  QStringLiteral("select m.ID_REG, m.VID, m.ID_OSN, m.ID_OSN_STR, m.VID_OPER from "
                                 "REG_KASSA_MOVE m where not ((m.VID = 1 and exists (select 1 "
                                 "from DOC_EXP_PLAT p where p.ID_DOC = m.ID_OSN and p.ID_PLAT = "
                                 "m.ID_OSN_STR)) or (m.VID = 2 and exists (select 1 from DOC_KASSA "
                                 "k where k.ID_DOC = m.ID_OSN)))"));
    // Rows naming what is not there.
    const std::pair<const char*, const char*> links[] = {
        {"sale of a missing hall", "select ID_DOC, ID_ZAL from DOC_EXP d where ID_ZAL <> 0 and not "
                                   "exists (select 1 from SPR_ZAL z where z.ID_ZAL = d.ID_ZAL)"},
        {"period of a missing sale", "select ID_DOC, ID_STR from DOC_EXP_TIMES t where not exists "
                                     "(select 1 from DOC_EXP d where d.ID_DOC = t.ID_DOC)"},
        {"goods line of a missing sale", "select ID_DOC, ID_STR from DOC_EXP_CNT c where not "
                                         "exists (select 1 from DOC_EXP d where d.ID_DOC = "
                                         "c.ID_DOC)"},
        {"goods line of a missing item", "select ID_DOC, ID_STR, ID_TOV from DOC_EXP_CNT c where "
                                         "coalesce(ID_TOV, 0) <> 0 and not exists (select 1 from "
                                         "SPR_TOV g where g.ID_TOV = c.ID_TOV)"},
        {"payment of a missing sale", "select ID_DOC, ID_PLAT from DOC_EXP_PLAT p where not exists "
                                      "(select 1 from DOC_EXP d where d.ID_DOC = p.ID_DOC)"},
        {"payment of a missing desk", "select ID_DOC, ID_PLAT, ID_KASSA from DOC_EXP_PLAT p where "
                                      "not exists (select 1 from SPR_KASSA k where k.ID_KASSA = "
                                      "p.ID_KASSA)"},
        {"cash document of a missing desk, item or counterparty",
         "select ID_DOC, ID_KASSA, ID_STAT, ID_PRED from DOC_KASSA k where not exists (select 1 "
         "from SPR_KASSA s where s.ID_KASSA = k.ID_KASSA) or (coalesce(ID_STAT, 0) <> 0 and not "
         "exists (select 1 from SPR_STAT s where s.ID_STAT = k.ID_STAT)) or (coalesce(ID_PRED, 0) "
         "<> 0 and not exists (select 1 from SPR_PRED s where s.ID_PRED = k.ID_PRED))"},
        {"more than one open visit in a hall",
         "select ID_ZAL, count(*) from DOC_EXP where DATETIME_BEG_FACT is not null and "
         "DATETIME_END_FACT is null and IS_DEL = 0 group by ID_ZAL having count(*) > 1"},
    };
    for (const auto& [what, sql] : links)
        out << faults(desk, what, QString::fromUtf8(sql));

    // The paper tapes against the payment rows, desk by desk.
    for (const QString& arg : args) {
        const int kassa = arg.section(QLatin1Char('='), 0, 0).toInt();
        std::map<Receipt, int> printed = tapeReceipts(arg.section(QLatin1Char('='), 1), out);
        std::map<Receipt, int> stored;
        FbQuery q(desk.data.Basa, QStringLiteral("select VID, IS_DEL, SYMA from DOC_EXP_PLAT "
                                                 "where ID_KASSA = :k"));
        q.setParam(QStringLiteral("k"), kassa);
        q.exec();
        while (q.next()) {
            const QString sum = q.value(2).toDecimal(2).toString();
            ++stored[{q.value(0).toInt() == kReturnVid ? QStringLiteral("ret")
                                                       : QStringLiteral("pay"),
                      sum}];
            if (q.value(1).toInt() != 0)
                ++stored[{QStringLiteral("del"), sum}];
        }
        std::map<Receipt, std::pair<int, int>> both;
        for (const auto& [r, n] : printed)
            both[r].first = n;
        for (const auto& [r, n] : stored)
            both[r].second = n;
        for (const auto& [r, n] : both)
            if (n.first != n.second)
                out << QStringLiteral("desk %1: %2 %3: %4 receipt(s), %5 row(s)")
                           .arg(kassa)
                           .arg(r.first, r.second)
                           .arg(n.first)
                           .arg(n.second);
    }
    return out.join(QLatin1Char('\n'));
}

[[maybe_unused]] const bool kRegistered = RegisterDeskCommands({
    {"cashier", cashier},
    {"settle", settle},
    {"cashier-checks-tape", cashierChecksTape},
    {"audit", audit},
});

} // namespace
