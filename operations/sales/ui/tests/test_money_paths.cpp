// Every money path of the "Платежи" page as a cashier runs it: the journal window with its
// payment actions, the payment card shown modally and answered with pointer clicks or with the
// keyboard, the workstation's register emulated, on a sale that already has payment rows. After
// each path the payment rows, their cash movements, the register's paper tape and the sale's
// sums agree, no row is doubled, and the window shows what is stored (after a restart of the
// program, the window of the program started again).
#include "PaymentsRig.h"
#include "fiscalemu/ShtrikhEmulator.h"
#include "operations/sales/SalesTexts.h"
#include "operations/sales/ui/JurnReservPayments.h"
#include "operations/sales/ui/UEDocExpPlat.h"
#include "operations/sales/ui/UJurnReserv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <deque>
#include <gtest/gtest.h>

namespace {

enum class Hand { Pointer, Keys };

const char* handName(Hand h) {
    return h == Hand::Pointer ? "pointer" : "keys";
}

// The cashier: acts on the modal windows as they come up, each step waiting until its kind of
// window is the active modal one, with the mouse or with the keyboard.
class Cashier {
public:
    explicit Cashier(Hand hand) : m_hand(hand) {}

    void onCard(std::function<void(TFrmEDocExpPlat&)> act) {
        m_steps.push_back({[](QWidget* w) { return qobject_cast<TFrmEDocExpPlat*>(w) != nullptr; },
                           [act](QWidget* w) { act(*qobject_cast<TFrmEDocExpPlat*>(w)); }});
    }
    void onBox(std::function<void(QMessageBox&)> act) {
        m_steps.push_back({[](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                           [act](QWidget* w) { act(*qobject_cast<QMessageBox*>(w)); }});
    }
    void start() { arm(); }
    bool done() const { return m_steps.empty(); }
    // Modal windows no step was waiting for; they were closed.
    QStringList unexpected;

    // Types over what the field holds.
    void type(QLineEdit* e, const QString& text) {
        if (m_hand == Hand::Pointer)
            QTest::mouseClick(e, Qt::LeftButton);
        else
            e->setFocus(Qt::TabFocusReason);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        // Key by key, Cyrillic too (QTest::keyClicks takes Latin-1 only).
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                Qt::NoModifier);
    }
    void ok(TFrmEDocExpPlat& card) {
        if (m_hand == Hand::Pointer) {
            QTest::mouseClick(card.BOk, Qt::LeftButton);
            return;
        }
        QWidget* focus = card.focusWidget();
        QTest::keyClick(focus ? focus : &card, Qt::Key_Return);
    }
    void cancel(TFrmEDocExpPlat& card) {
        if (m_hand == Hand::Pointer) {
            QTest::mouseClick(card.BCancel, Qt::LeftButton);
            return;
        }
        QWidget* focus = card.focusWidget();
        QTest::keyClick(focus ? focus : &card, Qt::Key_Escape);
    }
    // NoButton: Enter, which answers the box's default button.
    void answer(QMessageBox& box, QMessageBox::StandardButton which) {
        if (which == QMessageBox::NoButton) {
            QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Return);
            return;
        }
        QAbstractButton* b = box.button(which);
        ASSERT_TRUE(b);
        if (m_hand == Hand::Pointer) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
        // Tab to the button, then Space, as a keyboard user answers.
        for (int i = 0; i < 6 && box.focusWidget() != b; ++i)
            QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Tab);
        ASSERT_EQ(box.focusWidget(), b);
        QTest::keyClick(b, Qt::Key_Space);
    }

    // The row of the grid's dataset made current by a click or by the arrow keys.
    void pick(GridView* view, int sourceRow) {
        const int r = view->viewRow(sourceRow);
        ASSERT_GE(r, 0);
        if (m_hand == Hand::Pointer) {
            const QModelIndex at = view->model()->index(r, 0);
            view->scrollTo(at);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
            return;
        }
        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < r; ++i)
            QTest::keyClick(view, Qt::Key_Down);
    }

private:
    struct Step {
        std::function<bool(QWidget*)> wants;
        std::function<void(QWidget*)> act;
    };
    void arm() {
        QTimer::singleShot(5, &m_context, [this] { poll(); });
    }
    void poll() {
        if (m_steps.empty())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && m_steps.front().wants(modal)) {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            m_idle = 0;
            arm(); // a step may open a modal window of its own
            step.act(modal);
            return;
        }
        if (modal && ++m_idle > 400) {
            unexpected << QStringLiteral("%1 \"%2\"")
                              .arg(QString::fromLatin1(modal->metaObject()->className()),
                                   modal->windowTitle());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            m_idle = 0;
        }
        arm();
    }

    Hand m_hand;
    std::deque<Step> m_steps;
    int m_idle = 0;
    QObject m_context; // pending polls go with the cashier
};

struct Row {
    int idPlat;
    int vid;
    const char* syma;
    int isDel = 0;
    int desk = PaymentsRig::kOwnDesk;
};

enum class Op { Pay, Return, Change, Delete };
enum class Fault {
    None,
    PostFails, // the row cannot be written after its receipt: written on OK again
    KeyTaken,  // another desk is writing the next key of the sale meanwhile
    // The row cannot be written after its receipt, the cashier leaves it for later and the
    // program ends; started again, it writes the row from the workstation's journal.
    WrittenAtRestart,
};

struct Receipt {
    const char* kind; // as the tape titles it
    const char* total;
};

// A message box the path shows (money as the Russian locale writes it, blanks plain) and how the
// cashier answers it; NoButton presses Enter.
struct Box {
    const char* text;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

struct Case {
    const char* name;
    const char* saleTotal;
    std::vector<Row> before;
    Op op;
    int current = 0;                // ID_PLAT made current in the grid (change, delete)
    const char* proposed = nullptr; // the amount the card opens with
    const char* typed = nullptr;    // the amount typed over it
    const char* comment = nullptr;  // the comment typed
    Fault fault = Fault::None;
    // Shown after the card's OK (after the button, for a deletion), in order.
    std::vector<Box> boxes = {};
    bool cardStays = false;        // after them the card is open still, and the cashier cancels
    std::vector<Receipt> receipts; // printed by this path, in order
    std::vector<Row> after;        // every row of the sale, in key order
    const char* paid;              // SYMA_PLAT
    const char* debt;              // SYMA_DOLG
};

constexpr const char* kSale = "ПРОДАЖА";
constexpr const char* kReturn = "ВОЗВРАТ ПРОДАЖИ";

const Case kCases[] = {
    {.name = "payment of the rest",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}},
     .op = Op::Pay,
     .proposed = "500.00",
     .receipts = {{kSale, "500.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "500"}},
     .paid = "1500",
     .debt = "0"},
    {.name = "second part of a split payment",
     .saleTotal = "2150",
     .before = {{1, 1, "1000"}},
     .op = Op::Pay,
     .proposed = "1150.00",
     .typed = "650",
     .receipts = {{kSale, "650.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "650"}},
     .paid = "1650",
     .debt = "500"},
    {.name = "return of an overpayment",
     .saleTotal = "2150",
     .before = {{1, 1, "2250"}},
     .op = Op::Return,
     .proposed = "100.00",
     .receipts = {{kReturn, "100.00"}},
     .after = {{1, 1, "2250"}, {2, -1, "100"}},
     .paid = "2150",
     .debt = "0"},
    {.name = "correction up",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}, {2, 1, "300"}},
     .op = Op::Change,
     .current = 2,
     .proposed = "300.00",
     .typed = "500",
     .receipts = {{kSale, "200.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "500"}},
     .paid = "1500",
     .debt = "0"},
    {.name = "correction down",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}, {2, 1, "500"}},
     .op = Op::Change,
     .current = 2,
     .proposed = "500.00",
     .typed = "300",
     .receipts = {{kReturn, "200.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "300"}},
     .paid = "1300",
     .debt = "200"},
    {.name = "comment only",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}, {2, 1, "500"}},
     .op = Op::Change,
     .current = 2,
     .proposed = "500.00",
     .comment = "картой",
     .receipts = {},
     .after = {{1, 1, "1000"}, {2, 1, "500"}},
     .paid = "1500",
     .debt = "0"},
    {.name = "cancellation",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}, {2, 1, "500"}},
     .op = Op::Delete,
     .current = 2,
     .boxes = {{"Удалить?", QMessageBox::Yes}},
     .receipts = {{kReturn, "500.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "500", 1}},
     .paid = "1000",
     .debt = "500"},
    {.name = "payment after a cancellation",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}, {2, 1, "500", 1}},
     .op = Op::Pay,
     .proposed = "500.00",
     .receipts = {{kSale, "500.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "500", 1}, {3, 1, "500"}},
     .paid = "1500",
     .debt = "0"},
    {.name = "printed receipt whose row failed, written on OK again",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}},
     .op = Op::Pay,
     .proposed = "500.00",
     .fault = Fault::PostFails,
     .receipts = {{kSale, "500.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "500"}},
     .paid = "1500",
     .debt = "0"},
    {.name = "printed receipt whose row failed, left for later, written at the next start",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}},
     .op = Op::Pay,
     .proposed = "500.00",
     .fault = Fault::WrittenAtRestart,
     .receipts = {{kSale, "500.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "500"}},
     .paid = "1500",
     .debt = "0"},
    {.name = "key taken by another desk",
     .saleTotal = "1500",
     .before = {{1, 1, "1000"}},
     .op = Op::Pay,
     .proposed = "500.00",
     .typed = "300",
     .fault = Fault::KeyTaken,
     .receipts = {{kSale, "300.00"}},
     .after = {{1, 1, "1000"}, {2, 1, "200", 0, PaymentsRig::kOtherDesk}, {3, 1, "300"}},
     .paid = "1500",
     .debt = "0"},
    {.name = "return above the net paid sum, refused before anything prints",
     .saleTotal = "2237.50",
     .before = {{1, 1, "3000"}},
     .op = Op::Return,
     .proposed = "762.50",
     .typed = "5000",
     .boxes = {{"Нельзя вернуть больше, чем оплачено по продаже: оплачено 3 000,00, к возврату "
                "5 000,00"}},
     .cardStays = true,
     .receipts = {},
     .after = {{1, 1, "3000"}},
     .paid = "3000",
     .debt = "-762.50"},
    {.name = "return of all that was paid",
     .saleTotal = "2237.50",
     .before = {{1, 1, "3000"}},
     .op = Op::Return,
     .proposed = "762.50",
     .typed = "3000",
     .receipts = {{kReturn, "3000.00"}},
     .after = {{1, 1, "3000"}, {2, -1, "3000"}},
     .paid = "0",
     .debt = "2237.50"},
    {.name = "return above what an earlier return and a deletion left",
     .saleTotal = "2237.50",
     .before = {{1, 1, "3000"}, {2, -1, "762.50"}, {3, 1, "500", 1}},
     .op = Op::Return,
     .proposed = "0.00",
     .typed = "2237.51",
     .boxes = {{"Нельзя вернуть больше, чем оплачено по продаже: оплачено 2 237,50, к возврату "
                "2 237,51"}},
     .cardStays = true,
     .receipts = {},
     .after = {{1, 1, "3000"}, {2, -1, "762.50"}, {3, 1, "500", 1}},
     .paid = "2237.50",
     .debt = "0"},
    {.name = "payment lowered below its return, refused",
     .saleTotal = "2237.50",
     .before = {{1, 1, "3000"}, {2, -1, "762.50"}},
     .op = Op::Change,
     .current = 1,
     .proposed = "3000.00",
     .typed = "500",
     .boxes = {{"Нельзя вернуть больше, чем оплачено по продаже: оплачено 2 237,50, к возврату "
                "2 500,00"}},
     .cardStays = true,
     .receipts = {},
     .after = {{1, 1, "3000"}, {2, -1, "762.50"}},
     .paid = "2237.50",
     .debt = "0"},
    {.name = "deletion of a payment partly returned, refused",
     .saleTotal = "2237.50",
     .before = {{1, 1, "3000"}, {2, -1, "762.50"}},
     .op = Op::Delete,
     .current = 1,
     .boxes = {{"Удалить?", QMessageBox::Yes},
               {"Нельзя вернуть больше, чем оплачено по продаже: оплачено 2 237,50, к возврату "
                "3 000,00"}},
     .receipts = {},
     .after = {{1, 1, "3000"}, {2, -1, "762.50"}},
     .paid = "2237.50",
     .debt = "0"},
    {.name = "deletion of a return says why not",
     .saleTotal = "2237.50",
     .before = {{1, 1, "3000"}, {2, -1, "762.50"}},
     .op = Op::Delete,
     .current = 2,
     .boxes = {{"Возврат удалить нельзя"}},
     .receipts = {},
     .after = {{1, 1, "3000"}, {2, -1, "762.50"}},
     .paid = "2237.50",
     .debt = "0"},
    {.name = "overpayment typo, Enter answers No",
     .saleTotal = "5237.50",
     .before = {{1, 1, "3000"}},
     .op = Op::Pay,
     .proposed = "2237.50",
     .typed = "30000",
     .boxes = {{"Сумма больше долга (2 237,50). Принять оплату 30 000,00?", QMessageBox::NoButton}},
     .cardStays = true,
     .receipts = {},
     .after = {{1, 1, "3000"}},
     .paid = "3000",
     .debt = "2237.50"},
    {.name = "overpayment accepted, then returned",
     .saleTotal = "5237.50",
     .before = {{1, 1, "3000"}},
     .op = Op::Pay,
     .proposed = "2237.50",
     .typed = "30000",
     .boxes = {{"Сумма больше долга (2 237,50). Принять оплату 30 000,00?", QMessageBox::Yes}},
     .receipts = {{kSale, "30000.00"}},
     .after = {{1, 1, "3000"}, {2, 1, "30000"}},
     .paid = "33000",
     .debt = "-27762.50"},
    {.name = "payments, a return and a deleted payment add up to the paid sum",
     .saleTotal = "2237.50",
     .before = {{1, 1, "3000"}, {2, -1, "5000"}, {3, 1, "300", 1}},
     .op = Op::Pay,
     .proposed = "4237.50",
     .receipts = {{kSale, "4237.50"}},
     .after = {{1, 1, "3000"}, {2, -1, "5000"}, {3, 1, "300", 1}, {4, 1, "4237.50"}},
     .paid = "2237.50",
     .debt = "0"},
};

std::string text(const QStringList& l) {
    return l.join(QStringLiteral(", ")).toStdString();
}

std::string text(const Decimal& d) {
    return d.rescaled(2).toString().toStdString();
}

// Texts with the locale's no-break blanks (thousands) as plain ones.
QStringList plainBlanks(QStringList texts) {
    for (QString& t : texts)
        t.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    return texts;
}

QString money(const char* amount) {
    return dec(amount).rescaled(2).toString();
}

// The receipts the tape shows from its line `from` on, as "<kind> <total>".
QStringList receiptsOnTape(const QStringList& tape, qsizetype from) {
    QStringList out;
    QString kind;
    for (qsizetype i = from; i < tape.size(); ++i) {
        const QString& l = tape[i];
        if (l.startsWith(QStringLiteral("ДОК "))) {
            kind = l.section(QLatin1Char(' '), 2);
        } else if (l.startsWith(QStringLiteral("ИТОГ ")) && !kind.isEmpty()) {
            out << kind + QLatin1Char(' ') + l.mid(5);
            kind.clear();
        }
    }
    return out;
}

// The register's net takings on the tape from line `from` on: sales less returns.
Decimal tapeNet(const QStringList& tape, qsizetype from) {
    Decimal net{0, 2};
    for (const QString& r : receiptsOnTape(tape, from)) {
        const Decimal amount = dec(r.section(QLatin1Char(' '), -1).toUtf8().constData());
        net = r.startsWith(QString::fromUtf8(kReturn)) ? net - amount : net + amount;
    }
    return net;
}

class MoneyPathsTest : public ::testing::TestWithParam<Hand> {
protected:
    MoneyPathsTest() { session.User_Law = AllRights(true); }

    // The cash movements of the sale, "ID_OSN_STR/VID_OPER/SYMA_PUT/SYMA_EXP/ID_KASSA".
    QStringList movements(PaymentsRig& rig, int id) {
        QStringList out;
        FbQuery q(rig.conn(), QStringLiteral("select ID_OSN_STR, VID_OPER, SYMA_PUT, SYMA_EXP, "
                                             "ID_KASSA from REG_KASSA_MOVE where VID = 1 and "
                                             "ID_OSN = :ID order by 1, 2 desc"));
        q.setParam(QStringLiteral("ID"), id);
        q.exec();
        while (q.next())
            out << QStringLiteral("%1/%2/%3/%4/%5")
                       .arg(q.value(0).toInt())
                       .arg(q.value(1).toInt())
                       .arg(q.value(2).toDecimal(2).toString(), q.value(3).toDecimal(2).toString())
                       .arg(q.value(4).toInt());
        return out;
    }
    // What the stored rows call for: a movement per row, and a cancellation per deleted row.
    static QStringList movementsOf(const std::vector<Row>& rows) {
        QStringList out;
        for (const Row& r : rows) {
            const QString s = money(r.syma);
            out << QStringLiteral("%1/%2/%3/%4/%5")
                       .arg(r.idPlat)
                       .arg(r.vid)
                       .arg(r.vid > 0 ? s : QStringLiteral("0.00"),
                            r.vid < 0 ? s : QStringLiteral("0.00"))
                       .arg(r.desk);
            if (r.isDel)
                out << QStringLiteral("%1/-2/0.00/%2/%3").arg(r.idPlat).arg(s).arg(r.desk);
        }
        return out;
    }
    // Net money of this desk's register by the live rows and by the movements.
    Decimal ownRows(PaymentsRig& rig, int id) {
        return rig
            .scalar(QStringLiteral("select coalesce(sum(SYMA * VID), 0) from DOC_EXP_PLAT "
                                   "where ID_DOC = :ID and IS_DEL = 0 and ID_KASSA = :K"),
                    {{"ID", id}, {"K", PaymentsRig::kOwnDesk}})
            .toDecimal(2);
    }
    Decimal ownMovements(PaymentsRig& rig, int id) {
        return rig
            .scalar(QStringLiteral("select coalesce(sum(SYMA_PUT - SYMA_EXP), 0) from "
                                   "REG_KASSA_MOVE where VID = 1 and ID_OSN = :ID and "
                                   "ID_KASSA = :K"),
                    {{"ID", id}, {"K", PaymentsRig::kOwnDesk}})
            .toDecimal(2);
    }

    static int column(const GridView* view, const char* caption) {
        const QAbstractItemModel* m = view->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(caption))
                return c;
        ADD_FAILURE() << "no column " << caption;
        return -1;
    }
    static QVariant cell(const GridView* view, int row, const char* caption,
                         int role = Qt::DisplayRole) {
        const QAbstractItemModel* m = view->model();
        return m->data(m->index(row, column(view, caption)), role);
    }
    static void pressButtonOf(TFrmJurnReserv& w, QAction* action) {
        for (QToolButton* b : w.cxPageControl2->currentWidget()->findChildren<QToolButton*>())
            if (b->defaultAction() == action) {
                ASSERT_TRUE(b->isEnabled()) << action->text().toStdString();
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        FAIL() << "no button for " << action->text().toStdString();
    }
    static QString shownMoney(const char* amount) {
        return dec(amount).toLocaleString(QLocale(), 2);
    }

    TUserSession session;
};

} // namespace

TEST_P(MoneyPathsTest, EveryPathStoresOncePrintsOnceAndAllAgree) {
    const Hand hand = GetParam();
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + ", " + handName(hand));
        PaymentsRig rig;
        // The locale the centres run: money in boxes and fields as the cashier reads it.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const int id = rig.addSale(c.saleTotal);
        for (const Row& r : c.before)
            rig.addPayment(id, r.idPlat, r.vid, r.syma, r.isDel, r.desk);

        // The journal window as the program opens it, on a connection, the sale (and payment)
        // current.
        const QString printedJournal = rig.printedJournal.path();
        std::unique_ptr<TFrmJurnReserv> window;
        const auto rowOf = [](FbDataset& ds, const char* field, int key) {
            for (int r = 0; r < ds.rowCount(); ++r)
                if (ds.value(r, ds.fieldIndex(QString::fromLatin1(field))).toInt() == key)
                    return r;
            return -1;
        };
        const auto open = [&](FbConnection& conn, Cashier& cashier) {
            window = std::make_unique<TFrmJurnReserv>(conn, session, &rig.clock);
            TFrmJurnReserv& w = *window;
            w.setAttribute(Qt::WA_DeleteOnClose, false);
            w.readSettings = [] { return SalesSettings{}; };
            // The program's own receipt printer: the register layer and its emulator.
            AttachPayments(
                w, session, nullptr, [] { return PaymentsRig::kOwnDesk; }, printedJournal);
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            w.journal().setCurrentDate(rig.day);
            w.ARefreshExecute();
            w.cxPageControl1->setCurrentIndex(1); // "Список продаж"
            w.cxPageControl2->setCurrentIndex(2); // "Платежи"
            cashier.pick(w.TVDocs2, rowOf(w.QDocExp(), "ID_DOC", id));
            ASSERT_EQ(w.journal().CurrentIdDoc(), id);
            if (c.current > 0) {
                cashier.pick(w.TVPLat, rowOf(w.QDocPlat(), "ID_PLAT", c.current));
                ASSERT_EQ(w.journal().CurrentPayment().line, c.current);
            }
        };
        Cashier cashier(hand);
        open(rig.conn(), cashier);
        if (HasFatalFailure())
            return;
        TFrmJurnReserv* wp = window.get();

        const qsizetype tapeFrom = rig.register_->tape().size();
        const Decimal rowsBefore = ownRows(rig, id), movesBefore = ownMovements(rig, id);
        QString cardAmount;
        QStringList boxes;

        // A question's default is No; Enter answers it.
        const auto onBoxes = [&] {
            for (const Box& b : c.boxes)
                cashier.onBox([&](QMessageBox& box) {
                    boxes << box.text();
                    if (box.button(QMessageBox::No)) {
                        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
                    }
                    cashier.answer(box, b.answer);
                });
        };
        if (c.op == Op::Delete) {
            onBoxes();
        } else {
            cashier.onCard([&](TFrmEDocExpPlat& card) {
                cardAmount = card.ESyma->text();
                if (c.typed)
                    cashier.type(card.ESyma, QString::fromUtf8(c.typed).replace(
                                                 QLatin1Char('.'), QLocale().decimalPoint()));
                if (c.comment)
                    cashier.type(card.EKomment, QString::fromUtf8(c.comment));
                if (c.fault == Fault::PostFails || c.fault == Fault::WrittenAtRestart)
                    rig.lockSale(id);
                if (c.fault == Fault::KeyTaken)
                    rig.elsewhere(QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, "
                                                 "FDATE, SYMA, ID_KASSA, IS_DEL, ID_SMENA) values "
                                                 "(:ID, 2, 1, :D, 200, :K, 0, 1)"),
                                  {{"ID", id}, {"D", rig.day}, {"K", PaymentsRig::kOtherDesk}});
                cashier.ok(card);
            });
            onBoxes();
            if (c.cardStays)
                cashier.onCard([&](TFrmEDocExpPlat& card) {
                    EXPECT_FALSE(card.LPrinted->isVisible());
                    cashier.cancel(card);
                });
            if (c.fault == Fault::PostFails) {
                cashier.onBox([&](QMessageBox& box) {
                    boxes << box.text();
                    cashier.answer(box, QMessageBox::Ok);
                });
                cashier.onCard([&](TFrmEDocExpPlat& card) {
                    EXPECT_TRUE(card.LPrinted->isVisible());
                    EXPECT_FALSE(card.ESyma->isEnabled());
                    rig.unlock();
                    cashier.ok(card);
                });
            }
        }
        if (c.fault == Fault::WrittenAtRestart) {
            cashier.onBox([&](QMessageBox& box) {
                boxes << box.text();
                cashier.answer(box, QMessageBox::Ok);
            });
            cashier.onCard([&](TFrmEDocExpPlat& card) {
                EXPECT_TRUE(card.LPrinted->isVisible());
                EXPECT_EQ(card.BCancel->text(), QString::fromUtf8(PaymentTexts::kWriteLater));
                cashier.cancel(card);
            });
            cashier.onBox([&](QMessageBox& box) {
                boxes << box.text();
                cashier.answer(box, QMessageBox::Ok);
            });
        }
        cashier.start();
        pressButtonOf(*wp, c.op == Op::Pay      ? wp->APlatAdd
                           : c.op == Op::Return ? wp->APlatReturn
                           : c.op == Op::Change ? wp->APlatMod
                                                : wp->APlatDel);
        EXPECT_TRUE(cashier.done());
        EXPECT_TRUE(cashier.unexpected.isEmpty()) << cashier.unexpected.join("; ").toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (c.proposed) {
            EXPECT_EQ(
                cardAmount,
                QString::fromUtf8(c.proposed).replace(QLatin1Char('.'), QLocale().decimalPoint()));
        }
        if (!c.boxes.empty()) {
            QStringList expectedBoxes;
            for (const Box& b : c.boxes)
                expectedBoxes << QString::fromUtf8(b.text);
            EXPECT_EQ(text(plainBlanks(boxes)), text(expectedBoxes));
        }
        if (c.fault == Fault::PostFails) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Чек напечатан, но платеж не записан")))
                << boxes[0].toStdString();
        }
        if (c.fault == Fault::KeyTaken) {
            // The other desk stores its own payment and the new sums, then the cashier refreshes.
            rig.commitElsewhere(id);
            QTest::mouseClick(wp->ToolBar1->widgetForAction(wp->ARefresh), Qt::LeftButton);
        }
        std::unique_ptr<FbConnection> restarted;
        if (c.fault == Fault::WrittenAtRestart) {
            ASSERT_EQ(boxes.size(), 2);
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Чек напечатан, но платеж не записан")))
                << boxes[0].toStdString();
            EXPECT_EQ(boxes[1], QString::fromUtf8(PaymentTexts::kKeptOnCancel));
            EXPECT_EQ(rig.paymentRows(id), int(c.before.size()));
            // The program ends; the database is reachable again when it starts once more, with a
            // connection of its own, and after the login it writes what the journal kept.
            window->close();
            window.reset();
            rig.unlock();
            restarted = paymentsDb().attachAgain();
            Cashier next(hand);
            QStringList startBoxes;
            next.onBox([&](QMessageBox& box) {
                startBoxes << box.text();
                next.answer(box, QMessageBox::Ok);
            });
            next.start();
            const PrintedReplay r = ReplayPrintedPaymentsShown(*restarted, nullptr, printedJournal);
            EXPECT_TRUE(next.done());
            EXPECT_EQ(r.written.size(), 1u);
            ASSERT_EQ(startBoxes.size(), 1);
            EXPECT_TRUE(startBoxes[0].startsWith(QStringLiteral("Записаны платежи")))
                << startBoxes[0].toStdString();
            Cashier again(hand);
            open(*restarted, again);
            if (HasFatalFailure())
                return;
            wp = window.get();
        }
        TFrmJurnReserv& w = *wp;

        // The rows, every one once.
        QStringList expectedRows;
        for (const Row& r : c.after)
            expectedRows << paymentText(r.idPlat, r.vid, dec(r.syma), r.isDel, r.desk);
        EXPECT_EQ(text(rig.storedPayments(id)), text(expectedRows));
        if (c.comment) {
            EXPECT_EQ(rig.scalar(QStringLiteral("select KOMMENT from DOC_EXP_PLAT where "
                                                "ID_DOC = :ID and ID_PLAT = :P"),
                                 {{"ID", id}, {"P", c.current}})
                          .toString(),
                      QString::fromUtf8(c.comment));
        }
        // Their movements in the cash register journal, every one once.
        EXPECT_EQ(text(movements(rig, id)), text(movementsOf(c.after)));
        // The paper tape: the receipts of this path, no more.
        QStringList expectedReceipts;
        for (const Receipt& r : c.receipts)
            expectedReceipts << QString::fromUtf8(r.kind) + QLatin1Char(' ') + money(r.total);
        EXPECT_EQ(text(receiptsOnTape(rig.register_->tape(), tapeFrom)), text(expectedReceipts));
        // The sale's sums.
        EXPECT_EQ(text(rig.saleField(id, "SYMA_PLAT")), text(dec(c.paid)));
        EXPECT_EQ(text(rig.saleField(id, "SYMA_DOLG")), text(dec(c.debt)));
        EXPECT_EQ(text(rig.saleField(id, "SYMA_PLAT")),
                  text(rig.scalar(QStringLiteral("select coalesce(sum(SYMA * VID), 0) from "
                                                 "DOC_EXP_PLAT where ID_DOC = :ID and IS_DEL = 0"),
                                  {{"ID", id}})
                           .toDecimal(2)));
        // This desk's register took what its rows and its movements say it took.
        const Decimal printed = tapeNet(rig.register_->tape(), tapeFrom);
        EXPECT_EQ(text(ownRows(rig, id) - rowsBefore), text(printed));
        EXPECT_EQ(text(ownMovements(rig, id) - movesBefore), text(printed));

        // What the window shows: the payments as stored, the sale's paid sum and debt.
        EXPECT_EQ(w.QDocPlat().state(), FbDataset::State::Browse);
        EXPECT_FALSE(w.QDocPlat().hasPendingUpdates());
        EXPECT_EQ(w.TVPLat->model()->rowCount(), int(c.after.size()));
        for (int r = 0; r < std::min(w.TVPLat->model()->rowCount(), int(c.after.size())); ++r) {
            const Row& row = c.after[size_t(r)];
            const int shown = w.TVPLat->viewRow(r);
            EXPECT_EQ(cell(w.TVPLat, shown, "Вид").toString(), PaymentKindName(row.vid)) << r;
            EXPECT_EQ(cell(w.TVPLat, shown, "Сумма").toString(), shownMoney(row.syma)) << r;
            EXPECT_EQ(cell(w.TVPLat, shown, "Удален", Qt::CheckStateRole).toInt(),
                      row.isDel ? Qt::Checked : Qt::Unchecked)
                << r;
        }
        const int sale = w.TVDocs2->viewRow(rowOf(w.QDocExp(), "ID_DOC", id));
        ASSERT_GE(sale, 0);
        EXPECT_EQ(cell(w.TVDocs2, sale, "Оплата").toString(), shownMoney(c.paid));
        EXPECT_EQ(cell(w.TVDocs2, sale, "Долг").toString(), shownMoney(c.debt));
        // Under the payments, their total is the sale's paid sum; the deletion's columns say so.
        const auto* footer = w.TVPLat->parentWidget()->findChild<GridFooterBar*>();
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->text(column(w.TVPLat, "Сумма")), shownMoney(c.paid));
        QStringList captions;
        for (int col = 0; col < w.TVPLat->model()->columnCount(); ++col)
            captions << w.TVPLat->model()->headerData(col, Qt::Horizontal).toString();
        EXPECT_EQ(text(captions), "Вид, Дата, Дата, Сумма, Касса, Кассир, Комментарий, Удален, "
                                  "Дата удаления, Удалил, Смена");
        w.close();
        window.reset(); // before the connection it works on
        QLocale::setDefault(QLocale::c());
    }
}

INSTANTIATE_TEST_SUITE_P(Hands, MoneyPathsTest, ::testing::Values(Hand::Pointer, Hand::Keys),
                         [](const ::testing::TestParamInfo<Hand>& p) {
                             return std::string(p.param == Hand::Pointer ? "Pointer" : "Keys");
                         });
