// The "Платежи" page of the sales journal with the payment card, on the demo database and the
// register emulators.
#include "PaymentsRig.h"
#include "operations/sales/PrintedPaymentJournal.h"
#include "operations/sales/ui/JurnReservPayments.h"
#include "operations/sales/ui/UEDocExpPlat.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "shell/BasaIdentity.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Fixture shared by the tests. A test adds its sales to rig, calls open() and current(), then sets
// payments->runCard and triggers one of the payment actions. The callback receives the card, shows
// it, drives it like a user and returns whether it was accepted, so no test waits for a real user.
// Rights are all granted at the start; a test that needs fewer clears them before open().
class PaymentsUiTest : public ::testing::Test {
protected:
    PaymentsUiTest() { session.User_Law = AllRights(true); }

    // The journal on the rig's day with the payment actions attached, the receipts recorded.
    std::unique_ptr<TFrmJurnReserv> open() {
        auto w = std::make_unique<TFrmJurnReserv>(rig.conn(), session, &rig.clock);
        // The unique_ptr owns the window. With delete-on-close left on, closing it would free it a
        // second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->readSettings = [] { return SalesSettings{}; };
        auto printer = std::make_unique<RecordingPrinter>(rig.conn());
        // The raw pointer has to be taken before the move below, which leaves the local unique_ptr
        // null. It does not own the printer.
        printer_ = printer.get();
        payments =
            AttachPayments(*w, session, std::move(printer), [] { return PaymentsRig::kOwnDesk; });
        w->resize(1100, 700);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // The day is set before the refresh, so that the refresh loads the sales of the rig's day.
        w->journal().setCurrentDate(rig.day);
        w->ARefreshExecute();
        return w;
    }

    // Makes the sale, and with idPlat above 0 also one of its payments, the current row. The
    // ASSERTs leave only this helper: after a failed locate the calling test still runs on.
    void current(TFrmJurnReserv& w, int idDoc, int idPlat = 0) {
        w.ARefreshExecute();
        ASSERT_TRUE(w.journal().LocateSale(idDoc));
        if (idPlat > 0) {
            ASSERT_TRUE(w.QDocPlat().locate(QStringLiteral("ID_PLAT"), idPlat));
        }
    }

    PaymentsRig rig;
    TUserSession session;
    // Null until open() sets it, so runCard can be assigned only after that call.
    JurnReservPayments* payments = nullptr;
    RecordingPrinter* printer_ = nullptr;
};

} // namespace

TEST_F(PaymentsUiTest, ActionsAreAttachedAndTheReturnNeedsItsRight) {
    for (bool refund : {true, false}) {
        // The right is changed before the window is opened, and each pass opens a new window.
        session.User_Law[Law::Refund] = refund;
        auto w = open();
        for (QAction* a : {w->APlatAdd, w->APlatMod, w->APlatDel})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_EQ(w->APlatReturn->isEnabled(), refund);
    }
}

TEST_F(PaymentsUiTest, PaymentOfTheDebtThroughTheCardIsStoredAndShown) {
    const int id = rig.addSale("1500");
    auto w = open();
    current(*w, id);
    // Shows that the callback really ran. Otherwise the expectations inside it could be skipped
    // and the test would still get past them.
    bool seen = false;
    payments->runCard = [&](TFrmEDocExpPlat& card) {
        // Needed before the check of LPrinted: isVisible() is false for any child of a window that
        // is not shown, so that check would prove nothing.
        card.show();
        seen = true;
        EXPECT_EQ(card.windowTitle(), QStringLiteral("Платеж"));
        // The card proposes the whole debt of the sale, here 1500 with nothing paid yet.
        EXPECT_EQ(card.ESyma->text(), QStringLiteral("1500.00"));
        EXPECT_EQ(card.EDocDate->date(), rig.day);
        EXPECT_EQ(card.cmbKassa->currentText(), QStringLiteral("Касса бара (Штрих-М)"));
        EXPECT_EQ(card.cmbKassa->count(), 3);
        EXPECT_EQ(card.cmbVid->currentText(), QStringLiteral("Оплата"));
        EXPECT_FALSE(card.cmbVid->isEnabled());
        // The casts give the list one element type; the loop could not deduce it from different
        // widget pointers.
        for (QWidget* f : {(QWidget*)card.EDocDate, (QWidget*)card.ESyma, (QWidget*)card.cmbKassa,
                           (QWidget*)card.EIdSmena})
            EXPECT_TRUE(f->isEnabled()) << f->objectName().toStdString();
        EXPECT_FALSE(card.LPrinted->isVisible());
        card.EKomment->setText(QStringLiteral("наличными"));
        card.BOk->click();
        return card.result() == QDialog::Accepted;
    };
    w->APlatAdd->trigger();
    EXPECT_TRUE(seen);
    ASSERT_EQ(printer_->calls.size(), 1u);
    // The receipt holds the price in hundredths: 1500.00 becomes 150000.
    EXPECT_EQ(printer_->calls[0].check.ArrStr[0].tov_zena, 150000);
    // The journal is refreshed: the payment listed, the sale no longer in debt.
    ASSERT_EQ(w->QDocPlat().rowCount(), 1);
    EXPECT_EQ(w->QDocPlat().field(QStringLiteral("KOMMENT")).toString(),
              QStringLiteral("наличными"));
    EXPECT_EQ(w->QDocExp().field(QStringLiteral("SYMA_DOLG")).toDecimal(2), dec("0"));
    // Browse means that no inserted or edited row is left pending in the dataset.
    EXPECT_EQ(w->QDocPlat().state(), FbDataset::State::Browse);
}

TEST_F(PaymentsUiTest, CancelledCardLeavesNothing) {
    const int id = rig.addSale("1500");
    auto w = open();
    current(*w, id);
    payments->runCard = [](TFrmEDocExpPlat& card) {
        card.show();
        card.BCancel->click();
        return card.result() == QDialog::Accepted;
    };
    w->APlatAdd->trigger();
    EXPECT_TRUE(printer_->calls.empty());
    EXPECT_EQ(w->QDocPlat().rowCount(), 0);
    EXPECT_EQ(w->QDocPlat().state(), FbDataset::State::Browse);
    // Counted through the rig as well as in the window's dataset above.
    EXPECT_EQ(rig.paymentRows(id), 0);
}

TEST_F(PaymentsUiTest, StoredPaymentOpensWithTheFieldsTheRightsAllow) {
    // Each row names the rights taken away and which fields must then be enabled. Law::PaymentSums
    // governs only the sum, while the other two close the date and the shift and leave the sum
    // open.
    const struct {
        const char* name;
        std::vector<int> denied;
        bool date, syma, kassa, smena;
    } cases[] = {
        {"every right", {}, true, true, false, true}, // a paid payment keeps its desk
        {"without 29", {Law::PaymentSums}, true, false, false, true},
        {"without 28, 32", {Law::ShiftNumbers, Law::CashDocDate}, false, true, false, false},
    };
    for (const auto& c : cases) {
        // Starts again from all rights, or the denials of the previous case would carry over into
        // this one.
        session.User_Law = AllRights(true);
        for (int law : c.denied)
            session.User_Law[size_t(law)] = false;
        // A new sale for each case, so that its payment 1 does not meet the one from the case
        // before.
        const int id = rig.addSale("1500");
        rig.addPayment(id, 1, 1, "1500");
        auto w = open();
        current(*w, id, 1);
        payments->runCard = [&](TFrmEDocExpPlat& card) {
            card.show();
            EXPECT_EQ(card.EDocDate->isEnabled(), c.date) << c.name;
            EXPECT_EQ(card.ESyma->isEnabled(), c.syma) << c.name;
            EXPECT_EQ(card.cmbKassa->isEnabled(), c.kassa) << c.name;
            EXPECT_EQ(card.EIdSmena->isEnabled(), c.smena) << c.name;
            EXPECT_FALSE(card.cmbVid->isEnabled()) << c.name;
            card.BCancel->click();
            return false;
        };
        w->APlatMod->trigger();
        EXPECT_EQ(w->QDocPlat().state(), FbDataset::State::Browse) << c.name;
    }
}

TEST_F(PaymentsUiTest, CorrectedAmountPrintsTheDifferenceAndTheDebtFollows) {
    const int id = rig.addSale("1500");
    rig.addPayment(id, 1, 1, "1500");
    auto w = open();
    current(*w, id, 1);
    payments->runCard = [](TFrmEDocExpPlat& card) {
        card.show();
        // Selected first, so that the typed 1200 replaces the stored sum instead of being added to
        // its digits.
        card.ESyma->selectAll();
        QTest::keyClicks(card.ESyma, QStringLiteral("1200"));
        card.BOk->click();
        return card.result() == QDialog::Accepted;
    };
    w->APlatMod->trigger();
    ASSERT_EQ(printer_->calls.size(), 1u);
    EXPECT_EQ(printer_->calls[0].kind, KKMReturn);
    // Only the difference goes to the register: 1500 - 1200 = 300.00, as a return of 30000
    // hundredths.
    EXPECT_EQ(printer_->calls[0].check.ArrStr[0].tov_zena, 30000);
    // The debt is read from the current row, so the sale is located again after the refresh.
    ASSERT_TRUE(w->journal().LocateSale(id));
    EXPECT_EQ(w->QDocExp().field(QStringLiteral("SYMA_DOLG")).toDecimal(2), dec("300"));
}

TEST_F(PaymentsUiTest, SumFieldTakesAtMostTwoDecimals) {
    const int id = rig.addSale("1500");
    auto w = open();
    current(*w, id);
    payments->runCard = [](TFrmEDocExpPlat& card) {
        card.show();
        // What is typed, what the field then shows and what the edited row reads. A third decimal
        // and a letter are refused as they are typed, a comma stays on screen but reads as a
        // decimal point, and an empty field reads as 0.
        const struct {
            const char* typed;
            const char* shown;
            const char* read;
        } cases[] = {{"12.345", "12.34", "12.34"},
                     {"7,5", "7,5", "7.5"},
                     {"-5", "-5", "-5"},
                     {"1a2", "12", "12"},
                     {"", "", "0"}};
        for (const auto& c : cases) {
            card.ESyma->clear();
            // Keys are sent one by one, so a refused one is dropped and the next still arrives:
            // "1a2" gives 12. setText() would not go through this path.
            QTest::keyClicks(card.ESyma, QString::fromUtf8(c.typed));
            EXPECT_EQ(card.ESyma->text(), QString::fromUtf8(c.shown)) << c.typed;
            EXPECT_EQ(card.EditedRow().syma, dec(c.read)) << c.typed;
        }
        card.BCancel->click();
        return false;
    };
    w->APlatAdd->trigger();
}

TEST_F(PaymentsUiTest, FailedPostMarksTheCardPrintedAndItsOkOnlyStores) {
    const int id = rig.addSale("800");
    auto w = open();
    current(*w, id);
    std::vector<QString> boxes;
    payments->runCard = [&](TFrmEDocExpPlat& card) {
        card.show();
        // While the sale is locked the payment cannot be stored, though the receipt still prints.
        rig.lockSale(id);
        // The box that says the payment is not recorded yet, answered at once.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text());
                box->accept();
            }
        });
        card.BOk->click();
        // 0 with the card still visible means it was neither accepted nor cancelled: it stays open
        // for another try.
        EXPECT_EQ(card.result(), 0);
        EXPECT_TRUE(card.isVisible());
        EXPECT_TRUE(card.LPrinted->isVisible());
        // The receipt is already out, so its sum and desk can no longer be changed.
        EXPECT_FALSE(card.ESyma->isEnabled());
        EXPECT_FALSE(card.cmbKassa->isEnabled());
        rig.unlock();
        // With the lock gone, the second OK stores the payment without printing again.
        card.BOk->click();
        return card.result() == QDialog::Accepted;
    };
    w->APlatAdd->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Чек напечатан, но платеж не записан")));
    // Two clicks on OK, yet one receipt and, below, one payment row.
    EXPECT_EQ(printer_->calls.size(), 1u);
    EXPECT_EQ(rig.paymentRows(id), 1);
    EXPECT_EQ(w->QDocPlat().rowCount(), 1);
}

// At the start after the program ended while a receipt printed, the cashier is asked, Yes or
// No, whether the receipt came out; Yes writes its payment and says so.
TEST_F(PaymentsUiTest, AtStartTheCashierIsAskedAboutAReceiptThatTheProgramsEndInterrupted) {
    const int id = rig.addSale("900");
    // The entry a program would leave behind if it ended during printing. It carries the path and
    // identity of the database along with the sale, day, sum and desk.
    PrintedPayment e;
    e.database = rig.conn().params().path;
    e.basa = BasaIdentity(rig.conn());
    e.idDoc = id;
    e.fdate = rig.day;
    e.syma = e.receipt = dec("900");
    e.idKassa = PaymentsRig::kOwnDesk;
    // Written to the same path that the replay below is given.
    ASSERT_TRUE(PrintedPaymentJournal(rig.printedJournal.path()).writePrinting(e));
    QStringList boxes;
    // A std::function and not auto, because the lambda schedules itself again by name. It captures
    // locals by reference, so the boxes must be over before the test returns.
    const std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // No box is open yet: look again in 10 ms.
            QTimer::singleShot(10, answer);
            return;
        }
        boxes << box->text();
        // The question has a Yes button, the closing message has not. After Yes the next look is
        // queued for that message; accepting the message ends the chain.
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            EXPECT_TRUE(box->button(QMessageBox::No));
            yes->click();
            QTimer::singleShot(0, answer);
        } else {
            box->accept();
        }
    };
    QTimer::singleShot(0, answer);
    const PrintedReplay r =
        ReplayPrintedPaymentsShown(rig.conn(), nullptr, rig.printedJournal.path());
    // Two boxes are expected, the question and then the report of what was written.
    ASSERT_EQ(boxes.size(), 2) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Работа программы была прервана во время "
                                                   "печати чека:\n") +
                                    PrintedPaymentText(e)))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Записаны платежи"))) << boxes[1].toStdString();
    EXPECT_EQ(r.written.size(), 1u);
    EXPECT_EQ(rig.paymentRows(id), 1);
    // The sale of 900 is paid in full by the recovered payment, 900 - 900 = 0.
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("0"));
    EXPECT_EQ(rig.receipts(), 0); // nothing printed again
}

// Not a check: the card as a user sees it, for a look by eye (BRINDOVA_SHOT_DIR).
TEST_F(PaymentsUiTest, Picture) {
    const QString dir = qEnvironmentVariable("BRINDOVA_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "BRINDOVA_SHOT_DIR not set";
    // Set before the window and the card are created, since widgets take the default locale when
    // they are constructed.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const int id = rig.addSale("1500");
    auto w = open();
    current(*w, id);
    payments->runCard = [&](TFrmEDocExpPlat& card) {
        card.show();
        card.EKomment->setText(QStringLiteral("Наличными, без сдачи"));
        card.grab().save(QDir(dir).filePath(QStringLiteral("payment_card.png")));
        rig.lockSale(id);
        // Closes the box about the unrecorded payment, which would otherwise block the click
        // below.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        card.BOk->click();
        // Taken between the failed and the successful OK, while the card is in its printed state.
        card.grab().save(QDir(dir).filePath(QStringLiteral("payment_card_printed.png")));
        rig.unlock();
        card.BOk->click();
        return true;
    };
    w->APlatAdd->trigger();
    // The pages are chosen by index, so reordering the tabs changes what the picture shows.
    w->cxPageControl1->setCurrentIndex(1);
    w->cxPageControl2->setCurrentIndex(2);
    w->grab().save(QDir(dir).filePath(QStringLiteral("jurn_reserv_payments.png")));
    // The default locale belongs to the whole process, so the Russian one must not stay set for
    // tests that run later.
    QLocale::setDefault(QLocale::c());
}
