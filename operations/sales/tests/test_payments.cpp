// Payments and returns of a sale on the demo database, printed on the register emulators.
#include "PaymentsRig.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Result = PaymentEntry::Result;

// The case tables hold their texts as plain char pointers, so that nullptr can stand for "no text
// expected". The tables' texts are UTF-8 and are decoded here before they are compared with a
// QString.
QString tr(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The whole tape as one string, so that a test can look for a line without knowing its position.
// With no register created it is empty, and a search in it fails as an ordinary expectation.
QString tapeOf(const PaymentsRig& rig) {
    return rig.register_ ? rig.register_->tape().join(QLatin1Char('\n')) : QString();
}

// Checks one recorded call: a single goods line with the whole amount as its price. The ASSERT
// guards the indexing below it, but it leaves only this helper, so the calling test goes on after
// such a failure.
void expectCheck(const PrintedCheck& p, int32_t kind, int32_t desk, const char* line,
                 int32_t kopecks) {
    EXPECT_EQ(p.kind, kind);
    EXPECT_EQ(p.idKassa, desk);
    EXPECT_EQ(p.check.docnum, 0);
    ASSERT_EQ(p.check.ArrStr.size(), 1);
    EXPECT_EQ(p.check.ArrStr[0].tov_name, tr(line));
    EXPECT_EQ(p.check.ArrStr[0].tov_zena, kopecks);
    // The quantity is in thousandths: 1000 is one unit. A price of 150000 with this quantity comes
    // out on the tape as "1500.00 x 1 = 1500.00".
    EXPECT_EQ(p.check.ArrStr[0].tov_kol, 1000);
}

} // namespace

// An amount either converts to whole kopecks exactly or gives no value; nothing is rounded.
// 21474836.47 gives 2147483647, the largest 32-bit number, and one kopeck more gives nothing.
// 1.005 would be 100.5 kopecks and is refused, while 1.230 has a third decimal that is zero and
// gives 123.
TEST(PaymentReceipts, AmountsInKopecksAreExactAndFitTheRegister) {
    const struct {
        const char* amount;
        // Empty means the amount has no receipt value. A negative amount is not refused as such:
        // -5 gives -500. But -21474836.48 is refused although -2147483648 would still fit in 32
        // bits.
        std::optional<int32_t> kopecks;
    } cases[] = {
        {"1500", 150000},
        {"1500.00", 150000},
        {"0.01", 1},
        {"0", 0},
        {"21474836.47", INT32_MAX},
        {"21474836.48", {}},
        {"1.005", {}},
        {"1.230", 123},
        {"-5", -500},
        {"-21474836.48", {}},
        {"99999999999", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReceiptKopecks(dec(c.amount)), c.kopecks) << c.amount;

    // The kind of receipt follows the kind of the row: a payment is printed as a sale and a return
    // as a return. The amount carries no sign in this, so a return row holds a positive sum.
    EXPECT_EQ(RegisterOperation(kPaymentVid), KKMSale);
    EXPECT_EQ(RegisterOperation(kReturnVid), KKMReturn);
    // The check's total is computed from price and quantity, so this also shows that the quantity
    // of 1000 counts as one unit: 150000 in, 150000 out.
    const TKKMCheck check = PaymentCheck(tr("Оплата за услуги"), 150000);
    EXPECT_EQ(check.docnum, 0);
    ASSERT_EQ(check.ArrStr.size(), 1);
    EXPECT_EQ(KKMCheckTotal(check), 150000);
}

// The rig is built anew for each test, with its own register, printed journal, log and answers.
// The demo database behind it is shared by the whole binary, so a test must work on a sale it
// added itself and look rows up by that sale's id.
class PaymentsTest : public ::testing::Test {
protected:
    // From now on a receipt's entry cannot become a printed one's: a folder is put in the place of
    // its file as the receipt comes out, and no rename or write makes it one.
    void blockPrintedEntries() {
        // The folder's path is captured by value, and the hook runs only after a receipt that did
        // print. For an entry "X.printing" it makes a folder "X.pay". The hook stays set for the
        // rest of the test, so it acts on each later receipt too.
        rig.printer.afterPrint = [folder = rig.printedJournal.path()] {
            for (const QString& f : QDir(folder).entryList({"*.printing"}, QDir::Files))
                ASSERT_TRUE(QDir(folder).mkdir(f.chopped(int(qstrlen(".printing"))) + ".pay"));
        };
    }
    // The files of the journal.
    QStringList journalFiles() const {
        // Only files are listed, hidden ones included. The folders put in by blockPrintedEntries()
        // are therefore not counted, and an empty list means that no entry is left in any state.
        return QDir(rig.printedJournal.path()).entryList(QDir::Files | QDir::Hidden);
    }

    PaymentsRig rig;
};

// What the card lets the user change depends on three things: whether the row is new, whether it
// is deleted or already carries money, and the rights. No row is stored here; the entries are
// built directly over rows in memory.
TEST_F(PaymentsTest, CardFieldsFollowTheRowAndTheRights) {
    const PaymentRights all{true, true, true, true};
    const PaymentRights nothing{};
    // Two stored rows that differ only in the amount: the one at 1500 has its desk fixed, the one
    // at 0 does not, because right 31 opens the desk only while no money has gone through it.
    PaymentRow paid;
    paid.syma = dec("1500");
    PaymentRow unpaid;
    PaymentRow deleted = paid;
    deleted.isDel = 1;
    const struct {
        const char* name;
        PaymentRow row;
        bool isNew;
        // The four flags are, in order, rights 28, 29, 31 and 32, as the case names show. A new
        // row needs only right 28, for its shift; on a stored row 29 opens the amount, 31 the desk
        // and 32 the date.
        PaymentRights rights;
        PaymentCardFields fields; // date, syma, kassa, smena
    } cases[] = {
        {"new, no rights", paid, true, nothing, {true, true, true, false}},
        {"new, right 28", paid, true, {true, false, false, false}, {true, true, true, true}},
        {"stored, no rights", paid, false, nothing, {false, false, false, false}},
        {"stored, right 29", paid, false, {false, true, false, false}, {false, true, false, false}},
        {"stored, right 32", paid, false, {false, false, false, true}, {true, false, false, false}},
        // The desk of an amount that went through a register stays.
        {"stored paid, right 31",
         paid,
         false,
         {false, false, true, false},
         {false, false, false, false}},
        {"stored at 0, right 31",
         unpaid,
         false,
         {false, false, true, false},
         {false, false, true, false}},
        {"deleted, every right", deleted, false, all, {true, false, false, true}},
    };
    // The card dataset is not involved: editable() answers from the entry's row, its newness and
    // the rights passed in. For a deleted row even the full set of rights leaves just the date and
    // the shift open.
    for (const auto& c : cases) {
        PaymentEntry entry(rig.conn(), rig.printer, rig.ui, c.row, c.isNew, c.rights,
                           rig.printedJournal.path());
        EXPECT_EQ(entry.editable(c.rights), c.fields) << c.name;
    }
}

// The plain path from start to end: APlatAdd proposes a row for the whole debt, Ok prints the
// receipt and then stores the row, and the sale's sums and the cash movement follow from the
// stored row.
TEST_F(PaymentsTest, DebtIsPaidWithOneReceiptBeforeTheRowAndTheSumsFollow) {
    const int id = rig.addSale("1500");
    auto card = rig.payments.APlatAdd(AllRights());
    // APlatAdd gives no card when nothing is owed, so each use of the card has to be guarded by
    // this check.
    ASSERT_TRUE(card);
    // The proposed row, as the card shows it.
    FbDataset& ds = card->dataset();
    EXPECT_EQ(ds.state(), FbDataset::State::Insert);
    const PaymentRow proposed = PaymentRow::fromDataset(ds);
    EXPECT_EQ(proposed.idDoc, id);
    EXPECT_EQ(proposed.syma, dec("1500"));
    EXPECT_EQ(proposed.vid, 1);
    EXPECT_EQ(proposed.isDel, 0);
    EXPECT_EQ(proposed.idKassa, PaymentsRig::kOwnDesk);
    EXPECT_EQ(proposed.fdate, rig.day);
    // A step of 0 reads the generator without advancing it, so the test sees the current shift
    // number and does not change it for the tests that follow.
    EXPECT_EQ(proposed.idSmena,
              rig.scalar("select gen_id(GEN_ID_SMENA, 0) from rdb$database").toInt());
    // Proposing writes nothing: the row exists only in the dataset's insert state until OK.
    EXPECT_EQ(rig.paymentRows(id), 0);

    EXPECT_EQ(card->entry().Ok(proposed), Result::Closed);
    ASSERT_EQ(rig.printer.calls.size(), 1u);
    expectCheck(rig.printer.calls[0], 1, 2, "Оплата за услуги", 150000);
    EXPECT_TRUE(rig.logged("Сумма чека 1500.00"));
    EXPECT_TRUE(tapeOf(rig).contains("Оплата за услуги 1500.00 x 1 = 1500.00"))
        << tapeOf(rig).toStdString();
    EXPECT_EQ(rig.receipts(), 1);

    // The first payment of a sale gets key 1. The key is given when the row is stored, and the
    // entry then reports it through stored().
    const auto row = ReadPayment(rig.conn(), id, 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->syma, dec("1500"));
    EXPECT_EQ(row->vid, 1);
    EXPECT_EQ(row->idKassa, 2);
    EXPECT_EQ(card->entry().stored().idPlat, 1);
    EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec("1500"));
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("0"));
    // The payment has its own movement at the desk, tied to it by the sale's id and the payment's
    // key. The amount stands in SYMA_PUT and SYMA_EXP stays zero; the last part is desk 2, the
    // same desk that printed.
    EXPECT_EQ(rig.scalar("select VID_OPER || '/' || SYMA_PUT || '/' || SYMA_EXP || '/' || ID_KASSA "
                         "from REG_KASSA_MOVE where VID = 1 and ID_OSN = :ID and ID_OSN_STR = 1",
                         {{"ID", id}})
                  .toString(),
              "1/1500.00/0.00/2");
    // OK once more before the card has closed: the payment is stored once.
    EXPECT_EQ(card->entry().Ok(proposed), Result::Closed);
    // A second OK on a stored entry answers Closed again without printing or inserting, so a
    // double press costs the customer nothing.
    EXPECT_EQ(rig.paymentRows(id), 1);
    EXPECT_EQ(rig.printer.calls.size(), 1u);
    // Destroying the card ends the dataset's insert state. The row count is checked again
    // afterwards because the proposed row must not be posted a second time through the dataset.
    card.reset();
    EXPECT_EQ(rig.journal.QDocPlat().state(), FbDataset::State::Browse);
    EXPECT_EQ(rig.paymentRows(id), 1);
    EXPECT_TRUE(rig.shown.isEmpty()) << rig.shown.join("|").toStdString();

    // Fully paid: nothing more is proposed.
    rig.show(id);
    EXPECT_FALSE(rig.payments.APlatAdd(AllRights()));
}

// The journal is deliberately not read again after the other workstation's payments. The proposal
// still has to be 1500 - 1000 = 500, and once the remaining 500 is paid there must be no card at
// all, so the debt cannot come from the journal's copy of the sale.
TEST_F(PaymentsTest, DebtIsReadAnewBeforeItIsProposed) {
    const int id = rig.addSale("1500");
    // Paid on another workstation after this journal read the sale.
    rig.addPayment(id, 1, 1, "1000");
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    EXPECT_EQ(PaymentRow::fromDataset(card->dataset()).syma, dec("500"));
    card.reset();
    rig.addPayment(id, 2, 1, "500");
    EXPECT_FALSE(rig.payments.APlatAdd(AllRights()));
    EXPECT_TRUE(rig.printer.calls.empty());
}

// A receipt that fails at its opening leaves the entry as it was: not printed and not stored. The
// same card can then be confirmed again, and this is a full new attempt with a receipt of its own.
TEST_F(PaymentsTest, FailedReceiptStoresNothingAndARetryStoresOneRow) {
    const int id = rig.addSale("1500");
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    const PaymentRow row = card->entry().original();
    // Only one receipt is made to fail, so the second OK below meets a working register.
    rig.failNextReceipt();
    EXPECT_EQ(card->entry().Ok(row), Result::StayOpen);
    EXPECT_EQ(rig.paymentRows(id), 0);
    EXPECT_EQ(rig.receipts(), 0);
    EXPECT_TRUE(rig.logged("Ошибка открытия чека")) << rig.log.join("|").toStdString();
    EXPECT_TRUE(rig.log.contains("Ошибка печати чека"));
    EXPECT_EQ(rig.shown, QStringList{"Ошибка печати чека"});
    // This state decides what the next OK does. As long as nothing is printed, it prints; once
    // printed is true, it only tries to store.
    EXPECT_FALSE(card->entry().printed());

    EXPECT_EQ(card->entry().Ok(row), Result::Closed);
    EXPECT_EQ(rig.paymentRows(id), 1);
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("0"));
}

// The receipt cannot be taken back once it is out, so from then on the entry holds on to the
// printed amount and only the storing is repeated. The lock lets the receipt print and makes the
// write of the sale's sums fail after it.
TEST_F(PaymentsTest, PrintedPaymentWhosePostFailsIsKeptAndStoredWithoutASecondReceipt) {
    const int id = rig.addSale("1500");
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    const PaymentRow row = card->entry().original();
    rig.lockSale(id);
    EXPECT_EQ(card->entry().Ok(row), Result::StayOpen);
    EXPECT_TRUE(card->entry().printed());
    EXPECT_TRUE(card->entry().kept());
    // One receipt and no row: the failed post has rolled back the payment row together with the
    // sums, so no payment is visible without its effect on the debt.
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_EQ(rig.paymentRows(id), 0);
    // Kept on the workstation before the row was tried.
    EXPECT_EQ(rig.payments.pendingCount(), 1);
    const QString line = QStringLiteral("E:Чек напечатан, платеж не записан: продажа %1, "
                                        "сумма 1500.00, касса 2")
                             .arg(id);
    EXPECT_TRUE(rig.logged(line)) << rig.log.join("\n").toStdString();
    ASSERT_EQ(rig.shown.size(), 1);
    EXPECT_TRUE(rig.shown[0].startsWith("Чек напечатан, но платеж не записан"));
    EXPECT_TRUE(rig.shown[0].contains("«Записать позже»")) << rig.shown[0].toStdString();
    // What is printed can no longer be changed on the card.
    EXPECT_EQ(card->entry().editable({true, true, true, true}),
              (PaymentCardFields{true, false, false, true}));

    // Still locked: OK tries to store again and prints nothing.
    EXPECT_EQ(card->entry().Ok(edited(row, [](PaymentRow& r) { r.syma = dec("1"); })),
              Result::StayOpen);
    EXPECT_EQ(rig.receipts(), 1);

    rig.unlock();
    // The comment typed after the failure is taken over, while the amount of 1 tried just before
    // leaves no trace. Fields that are not on the receipt come from the last OK, the others from
    // the printed row.
    EXPECT_EQ(card->entry().Ok(edited(row, [](PaymentRow& r) { r.komment = "после сбоя"; })),
              Result::Closed);
    EXPECT_EQ(rig.receipts(), 1);
    ASSERT_EQ(rig.printer.calls.size(), 1u);
    const auto stored = ReadPayment(rig.conn(), id, 1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->syma, dec("1500")); // the amount printed, whatever the card showed later
    EXPECT_EQ(stored->komment, "после сбоя");
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("0"));
    // Once the row is stored, its entry leaves the workstation's journal; otherwise the next start
    // would take it for a payment still to be written.
    EXPECT_EQ(rig.payments.pendingCount(), 0);
}

// Cancel has two meanings, depending on the print. Before it, Cancel just closes; after it, the
// payment stays in the workstation's journal and the replay at the next start writes it, without
// asking and without a new receipt.
TEST_F(PaymentsTest, CancelAfterAPrintKeepsThePaymentAndTheNextStartWritesItOnce) {
    const int id = rig.addSale("700");
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    // A Cancel with nothing printed leaves the entry usable, which is why the same card can go on
    // to OK below.
    EXPECT_TRUE(card->entry().Cancel()); // nothing printed: closes at once
    EXPECT_TRUE(rig.asked.isEmpty());
    EXPECT_TRUE(rig.shown.isEmpty());

    rig.lockSale(id);
    EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::StayOpen);
    // The failed OK has shown its own message. It is cleared so that the next comparison sees only
    // what Cancel says.
    rig.shown.clear();
    // Cancel no longer drops it: the card closes and says where the payment went.
    EXPECT_TRUE(card->entry().Cancel());
    EXPECT_TRUE(rig.asked.isEmpty());
    EXPECT_EQ(rig.shown, QStringList{PaymentTexts::kKeptOnCancel});
    EXPECT_TRUE(rig.logged(QStringLiteral("E:Напечатанный платеж не записан, оставлен в журнале "
                                          "рабочего места: продажа %1, сумма 700.00, касса 2")
                               .arg(id)));
    card.reset();
    EXPECT_EQ(rig.paymentRows(id), 0);
    EXPECT_EQ(rig.payments.pendingCount(), 1);

    // The program ends; the server is back at its next start, after the login.
    rig.unlock();
    rig.shown.clear();
    // The replay works from the folder alone and needs no card or SalePayments object. It returns
    // the payments it wrote, and the cashier is told about them in one message.
    const PrintedReplay r = ReplayPrintedPayments(rig.conn(), rig.printedJournal.path(), rig.ui);
    ASSERT_EQ(r.written.size(), 1u);
    EXPECT_EQ(rig.paymentRows(id), 1);
    EXPECT_EQ(ReadPayment(rig.conn(), id, 1)->syma, dec("700"));
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("0"));
    EXPECT_EQ(rig.receipts(), 1);
    ASSERT_EQ(rig.shown.size(), 1);
    EXPECT_TRUE(rig.shown[0].startsWith("Записаны платежи")) << rig.shown[0].toStdString();
    EXPECT_EQ(rig.payments.pendingCount(), 0);
    // A second replay over the same folder finds nothing to store. This is what keeps a restart
    // from writing the payment twice.
    EXPECT_FALSE(ReplayPrintedPayments(rig.conn(), rig.printedJournal.path(), rig.ui).stored());
    EXPECT_EQ(rig.paymentRows(id), 1);
}

// The same printed payment can be written from two sides: by the replay of the journal and by the
// card that is still open. Whichever comes first stores it; the card's later OK has to find it
// stored and close, with one row and one receipt in the end.
TEST_F(PaymentsTest, CardOkAfterTheJournalWroteItsPaymentClosesWithoutASecondRow) {
    const int id = rig.addSale("1500");
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    rig.lockSale(id);
    EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::StayOpen);
    // The connection came back while the card was open, and the journal was written.
    rig.unlock();
    EXPECT_EQ(ReplayPrintedPayments(rig.conn(), rig.printedJournal.path(), rig.ui).written.size(),
              1u);
    EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::Closed);
    EXPECT_EQ(rig.paymentRows(id), 1);
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("0"));
}

// Without a working journal the open card is the only place that knows of the printed payment.
// Cancel therefore asks here, where it does not ask for a kept payment, and the log records the
// refusal with sale, amount and desk.
TEST_F(PaymentsTest, PrintedPaymentNotKeptIsDroppedOnlyWhenTheCashierAgreesAndTheLogSaysSo) {
    const int id = rig.addSale("700");
    // A journal that cannot be written (its folder would be inside a file).
    QFile blocker(rig.printedJournal.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The entry is built directly because the rig's own payments use a journal folder that works.
    // The row leaves its key unset, as a new payment gets it only when it is stored.
    PaymentRow row;
    row.idDoc = id;
    row.syma = dec("700");
    row.idKassa = PaymentsRig::kOwnDesk;
    row.fdate = rig.day;
    PaymentEntry entry(rig.conn(), rig.printer, rig.ui, row, true, PaymentRightsOf(AllRights()),
                       rig.printedJournal.filePath("blocker/PAY"));
    rig.lockSale(id);
    // The cashier is told before the receipt prints, and goes on.
    rig.answers = {true};
    EXPECT_EQ(entry.Ok(row), Result::StayOpen);
    ASSERT_EQ(rig.asked.size(), 1);
    EXPECT_TRUE(rig.asked[0].startsWith("Журнал напечатанных платежей не записан:\n"))
        << rig.asked[0].toStdString();
    EXPECT_TRUE(rig.asked[0].endsWith("Печатать чек?"));
    EXPECT_TRUE(entry.printed());
    EXPECT_FALSE(entry.kept());
    EXPECT_TRUE(rig.logged("E:Журнал напечатанных платежей не записан"));
    // The first answer, No, leaves the card open, and the second, Yes, lets it go. With the
    // question before the receipt this makes three in all, since the list is not cleared in
    // between.
    rig.answers = {false, true};
    EXPECT_FALSE(entry.Cancel());
    EXPECT_TRUE(entry.Cancel());
    EXPECT_EQ(rig.asked.size(), 3);
    EXPECT_TRUE(rig.logged(QStringLiteral("E:Напечатанный платеж не записан, отказ кассира: "
                                          "продажа %1, сумма 700.00, касса 2")
                               .arg(id)));
    // The lock is lifted before the count, so the missing row is due to the cashier's decision and
    // not to a write that is still blocked.
    rig.unlock();
    EXPECT_EQ(rig.paymentRows(id), 0);
}

// Where the journal cannot keep the printed payment, the cashier hears so before the receipt
// prints and chooses: No prints nothing and changes nothing, Yes prints and stores as ever.
TEST_F(PaymentsTest, CashierToldTheJournalCannotKeepThePaymentChoosesBeforeTheReceipt) {
    // The journal's folder is a file.
    QFile blocker(rig.printedJournal.filePath("PAY"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A second SalePayments over the rig's dataset, printer and dialogs, with just the journal's
    // path replaced. The callback tells it which desk belongs to this workstation.
    SalePayments payments(
        rig.journal, rig.printer, rig.ui, [] { return PaymentsRig::kOwnDesk; },
        rig.printedJournal.filePath("PAY"));
    const QString asked = QStringLiteral("Журнал напечатанных платежей не записан:\n%1 не является "
                                         "папкой\n\n")
                              .arg(rig.printedJournal.filePath("PAY"));
    const int id = rig.addSale("1500");
    auto card = payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    // No is given before anything reaches the printer, so the card remains unprinted and the same
    // OK can be repeated with another answer.
    rig.answers = {false};
    EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::StayOpen);
    ASSERT_EQ(rig.asked.size(), 1);
    EXPECT_TRUE(rig.asked[0].startsWith(asked)) << rig.asked[0].toStdString();
    EXPECT_TRUE(rig.printer.calls.empty());
    EXPECT_FALSE(card->entry().printed());
    EXPECT_EQ(rig.paymentRows(id), 0);
    EXPECT_TRUE(rig.logged(QStringLiteral("E:Чек не печатается без журнала напечатанных платежей "
                                          "(ответ кассира): продажа %1, сумма 1500.00, касса 2")
                               .arg(id)));
    // With Yes the payment takes the usual path. The row is stored at once, so the missing journal
    // entry is never needed.
    rig.answers = {true};
    EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::Closed);
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_EQ(rig.paymentRows(id), 1);
    card.reset();

    // A deletion likewise, after its own question.
    rig.show(id, 1);
    rig.asked.clear();
    // Two questions in a row: Yes to the deletion itself, then No to printing without a journal.
    // The result is Nothing and not PrintFailed, because no receipt was tried.
    rig.answers = {true, false};
    EXPECT_EQ(payments.APlatDel(), SalePayments::DelResult::Nothing);
    ASSERT_EQ(rig.asked.size(), 2);
    EXPECT_TRUE(rig.asked[1].startsWith(asked));
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_EQ(ReadPayment(rig.conn(), id, 1)->isDel, 0);
}

// The receipt is out but its entry cannot become a printed payment's (the rename and the write
// both refused): the row stored, the entry goes all the same, so that no start asks about a
// receipt whose row is there. Until then it is the card's own: a replay meanwhile asks nothing.
TEST_F(PaymentsTest, EntryLeftAsBeingPrintedGoesOnceTheRowIsStored) {
    const QString folder = rig.printedJournal.path();
    blockPrintedEntries();
    // The two rounds differ in when the row gets stored: at the same OK that printed, or at a
    // later one after a failed post. In both the leftover entry has to go with the stored row.
    for (const bool lostFirst : {false, true}) {
        SCOPED_TRACE(lostFirst ? "row stored at the second OK" : "row stored at once");
        const int id = rig.addSale("1500");
        auto card = rig.payments.APlatAdd(AllRights());
        ASSERT_TRUE(card);
        // The register counts on through both rounds, so each round compares with its own starting
        // number.
        const int receiptsBefore = rig.receipts();
        if (lostFirst) {
            rig.lockSale(id);
            EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::StayOpen);
            // Printed but not kept: the one file in the journal still says "being printed",
            // because the entry could not be turned into a printed payment's.
            EXPECT_FALSE(card->entry().kept());
            EXPECT_EQ(journalFiles().size(), 1);
            // The connection came back meanwhile: the card's receipt is not asked about.
            rig.unlock();
            rig.asked.clear();
            const PrintedReplay r = ReplayPrintedPayments(rig.conn(), folder, rig.ui);
            EXPECT_TRUE(rig.asked.isEmpty()) << rig.asked.join("|").toStdString();
            EXPECT_EQ(r.unanswered, 0);
        }
        EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::Closed);
        EXPECT_TRUE(rig.logged("E:Журнал напечатанных платежей не записан"));
        EXPECT_EQ(rig.paymentRows(id), 1);
        EXPECT_EQ(rig.receipts() - receiptsBefore, 1);
        EXPECT_TRUE(journalFiles().isEmpty()) << journalFiles().join(" ").toStdString();

        // The next start has nothing to ask or write.
        rig.asked.clear();
        // Nothing should be asked, so this Yes should stay unused. If the replay did ask, the Yes
        // would let it go on and the row count and the debt below could show the second payment.
        rig.answers = {true};
        EXPECT_FALSE(ReplayPrintedPayments(rig.conn(), folder, rig.ui).stored());
        EXPECT_TRUE(rig.asked.isEmpty());
        EXPECT_EQ(rig.paymentRows(id), 1);
        EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("0"));
    }
}

// The other workstation's insert stays uncommitted, so its row cannot be read here, yet it already
// holds key 1 in the index. The store has to meet the conflict and move on to key 2, after the
// receipt and without printing again.
TEST_F(PaymentsTest, KeyTakenByAnotherWorkstationMeanwhileGivesTheNextKey) {
    const int id = rig.addSale("1500");
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    // Another workstation is storing its payment of the same sale under key 1.
    rig.elsewhere(QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, SYMA, ID_KASSA) "
                                 "values (:ID, 1, 1, 100, 1)"),
                  {{"ID", id}});
    EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::Closed)
        << rig.shown.join("|").toStdString();
    EXPECT_EQ(card->entry().stored().idPlat, 2);
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_TRUE(ReadPayment(rig.conn(), id, 2));
}

// Another workstation holds the sale for a moment (its header being saved there): the payment
// waits for it and is stored under the key it first tried, none skipped; the card closes at the
// first OK.
TEST_F(PaymentsTest, ASaleHeldElsewhereForAMomentIsWaitedForUnderTheSameKey) {
    const int id = rig.addSale("1500");
    rig.elsewhere(QStringLiteral("update DOC_EXP set KOMMENT = 'Иванов' where ID_DOC = :ID"),
                  {{"ID", id}});
    // Until join() the other workstation's attachment belongs to this thread alone; the test's own
    // thread must not call elsewhere() or unlock() meanwhile. The 200 ms give the post time to run
    // into the held sale first.
    std::thread release([&] {
        QThread::msleep(200);
        rig.commitElsewhere(id);
    });
    PaymentRow row;
    row.idDoc = id;
    row.syma = dec("100");
    row.idKassa = PaymentsRig::kOwnDesk;
    row.fdate = rig.day;
    std::vector<int> tried;
    PaymentKeyHooks hooks;
    // The hook is called with each key as it is tried, which makes the waiting visible: a repeated
    // 1 is a retry after the conflict, while a 2 would mean that the held sale was mistaken for a
    // taken key.
    hooks.trying = [&](int key) { tried.push_back(key); };
    // The macro also keeps an exception from leaving the test before join(): destroying a thread
    // that is still joinable ends the whole program.
    EXPECT_NO_THROW(PostPayment(rig.conn(), row, hooks));
    release.join();
    EXPECT_EQ(row.idPlat, 1);
    // More than one attempt proves that the post did meet the lock. With a single attempt the
    // check of the keys below would pass without testing anything.
    ASSERT_GT(tried.size(), 1u); // it met the held sale and tried again
    EXPECT_EQ(std::count(tried.begin(), tried.end(), 1), int(tried.size()));
    EXPECT_EQ(rig.storedPayments(id),
              QStringList{paymentText(1, kPaymentVid, dec("100"), 0, PaymentsRig::kOwnDesk)});
    EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec("100"));

    // Through the card: one OK, one receipt, the next key.
    rig.show(id);
    // The sale holds 100 by now, so the card proposes the remaining 1400. Stored under key 2, it
    // brings SYMA_PLAT to 1500. The one receipt counted below is the card's, as PostPayment itself
    // prints nothing.
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    rig.elsewhere(QStringLiteral("update DOC_EXP set KOMMENT = 'Петров' where ID_DOC = :ID"),
                  {{"ID", id}});
    std::thread again([&] {
        QThread::msleep(200);
        rig.commitElsewhere(id);
    });
    EXPECT_EQ(card->entry().Ok(card->entry().original()), Result::Closed)
        << rig.shown.join("|").toStdString();
    again.join();
    EXPECT_EQ(card->entry().stored().idPlat, 2);
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_TRUE(rig.shown.isEmpty()) << rig.shown.join("|").toStdString();
    EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec("1500"));
}

// The sale owes 1300 and has 1500 paid. No payment is offered, and the return proposes the
// difference of 200 as a positive sum with kind -1. It prints 20000 kopecks as a return receipt
// and brings the paid sum down to 1300.
TEST_F(PaymentsTest, OverpaymentGoesBackThroughAReturnNeverANegativePayment) {
    const int id = rig.addSale("1300");
    rig.addPayment(id, 1, 1, "1500");
    rig.show(id);
    EXPECT_FALSE(rig.payments.APlatAdd(AllRights()));

    auto card = rig.payments.APlatReturn(AllRights());
    ASSERT_TRUE(card);
    const PaymentRow proposed = card->entry().original();
    EXPECT_EQ(proposed.vid, -1);
    EXPECT_EQ(proposed.syma, dec("200"));
    EXPECT_EQ(card->entry().Ok(proposed), Result::Closed);
    ASSERT_EQ(rig.printer.calls.size(), 1u);
    expectCheck(rig.printer.calls[0], 2, 2, "Оплата за услуги", 20000);
    EXPECT_TRUE(tapeOf(rig).contains("ВОЗВРАТ ПРОДАЖИ"));
    EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec("1300"));
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("0"));
    card.reset();

    // Nothing overpaid now: a return proposes 0.
    rig.show(id);
    // A return can be opened without an overpayment, unlike a payment without a debt: the card
    // appears with 0 and leaves the amount to the cashier.
    card = rig.payments.APlatReturn(AllRights());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->entry().original().syma, dec("0"));
}

// Zero is a valid amount, not an error: the row is stored and takes its key, but the printer is
// not called and the debt stays at 1500.
TEST_F(PaymentsTest, AmountZeroStoresTheRowWithoutAReceipt) {
    const int id = rig.addSale("1500");
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->entry().Ok(
                  edited(card->entry().original(), [](PaymentRow& r) { r.syma = dec("0"); })),
              Result::Closed);
    EXPECT_TRUE(rig.printer.calls.empty());
    EXPECT_FALSE(rig.logged("Сумма чека"));
    const auto row = ReadPayment(rig.conn(), id, 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->syma, dec("0"));
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("1500"));
}

// Most bad values are stopped before the printer is called. Another workstation's desk is the
// exception: the payments pass it on, and the register layer refuses it. Either way the card stays
// open and no row is stored.
TEST_F(PaymentsTest, BadInputIsRefusedBeforeTheReceiptAndCancelLeavesNothing) {
    const struct {
        const char* name;
        std::function<void(PaymentRow&)> change;
        QStringList shown;
        // True means that the printer was called, not that a receipt came out: the recording
        // printer notes the call before the layer decides.
        bool printed; // the register was asked
    } cases[] = {
        {"no desk", [](PaymentRow& r) { r.idKassa = 0; }, {"Выберите кассу"}, false},
        {"negative",
         [](PaymentRow& r) { r.syma = dec("-5"); },
         {"Сумма чека не может быть отрицательной"},
         false},
        {"beyond 32-bit kopecks",
         [](PaymentRow& r) { r.syma = dec("21474836.48"); },
         {"Сумма чека превышает допустимую для ККМ"},
         false},
        {"a desk gone from the book",
         [](PaymentRow& r) { r.idKassa = 999; },
         {"Этой кассы нет в справочнике касс: выберите другую кассу"},
         false},
        {"another workstation's desk",
         [](PaymentRow& r) { r.idKassa = PaymentsRig::kOtherDesk; },
         {"Ошибка печати чека"},
         true},
    };
    for (const auto& c : cases) {
        const int id = rig.addSale("1500");
        rig.printer.calls.clear();
        rig.shown.clear();
        // The layer's messages are cleared for each case, so after the loop only those of the last
        // case remain. The check after the loop relies on this: the case with the other
        // workstation's desk must stay the last one.
        rig.layerMessages.shown.clear();
        {
            auto card = rig.payments.APlatAdd(AllRights());
            ASSERT_TRUE(card);
            EXPECT_EQ(card->entry().Ok(edited(card->entry().original(), c.change)),
                      Result::StayOpen)
                << c.name;
            EXPECT_EQ(rig.shown, c.shown) << c.name;
            EXPECT_EQ(rig.printer.calls.size(), c.printed ? 1u : 0u) << c.name;
        } // Cancel
        // Destroying the card without a stored payment has to undo the insert: the dataset is back
        // in browse state, and the proposed row is gone from it as well as from the database.
        EXPECT_EQ(rig.journal.QDocPlat().state(), FbDataset::State::Browse) << c.name;
        EXPECT_EQ(rig.journal.QDocPlat().rowCount(), 0) << c.name;
        EXPECT_EQ(rig.paymentRows(id), 0) << c.name;
        EXPECT_EQ(rig.receipts(), 0) << c.name;
    }
    // The layer told why the other workstation's desk was refused.
    ASSERT_EQ(rig.layerMessages.shown.size(), 1);
    EXPECT_TRUE(rig.layerMessages.shown[0].startsWith("На данной ККМ этот чек пробить нельзя."));
}

// A deletion first prints a return for the full amount and then sets IS_DEL; the row itself stays.
// Returns and payments already deleted are turned away before the question, and a failed receipt
// leaves the row unmarked.
TEST_F(PaymentsTest, DeletionPrintsAReturnThenMarksThePayment) {
    const struct {
        const char* name;
        int vid;
        int isDel;
        std::deque<bool> answers;
        bool failPrint;
        SalePayments::DelResult result;
        // Whether the deletion question appears. Where it must not, the answer is still Yes, so a
        // question asked by mistake would carry the deletion on and show up in the other checks.
        bool asked;
        int printed;
        QStringList shown;
    } cases[] = {
        {"payment, yes", 1, 0, {true}, false, SalePayments::DelResult::Deleted, true, 1, {}},
        {"payment, no", 1, 0, {false}, false, SalePayments::DelResult::Nothing, true, 0, {}},
        {"return",
         -1,
         0,
         {true},
         false,
         SalePayments::DelResult::Nothing,
         false,
         0,
         {"Возврат удалить нельзя"}},
        {"deleted payment", 1, 1, {true}, false, SalePayments::DelResult::Nothing, false, 0, {}},
        {"print fails",
         1,
         0,
         {true},
         true,
         SalePayments::DelResult::PrintFailed,
         true,
         0,
         {"Ошибка печати чека"}},
    };
    for (const auto& c : cases) {
        const int id = rig.addSale("1500");
        rig.addPayment(id, 1, c.vid, "1500", c.isDel);
        rig.show(id, 1);
        // The paid sum differs from case to case: the return and the deleted payment do not add
        // 1500 to it. It is therefore read before the deletion and compared afterwards.
        const Decimal paidBefore = rig.saleField(id, "SYMA_PLAT");
        rig.printer.calls.clear();
        rig.shown.clear();
        rig.asked.clear();
        rig.answers = c.answers;
        const int receiptsBefore = rig.receipts();
        if (c.failPrint)
            rig.failNextReceipt();
        EXPECT_EQ(rig.payments.APlatDel(), c.result) << c.name;
        EXPECT_EQ(!rig.asked.isEmpty(), c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(rig.asked, QStringList{"Удалить?"}) << c.name;
        }
        EXPECT_EQ(rig.shown, c.shown) << c.name;
        EXPECT_EQ(rig.receipts() - receiptsBefore, c.printed) << c.name;
        const auto row = ReadPayment(rig.conn(), id, 1);
        ASSERT_TRUE(row) << c.name; // never removed
        if (c.result == SalePayments::DelResult::Deleted) {
            ASSERT_EQ(rig.printer.calls.size(), 1u);
            // A deletion has a line text of its own. Returns and lowered payments made through the
            // card print "Оплата за услуги" even on a return receipt.
            expectCheck(rig.printer.calls[0], 2, 2, "Возврат оплаты за услуги", 150000);
            EXPECT_EQ(row->isDel, 1);
            EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec("0"));
            EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("1500"));
        } else {
            EXPECT_EQ(row->isDel, c.isDel) << c.name;
            EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), paidBefore) << c.name;
        }
    }
}

// Here the return receipt is out while the mark is not stored. The deletion is Pending: it waits
// in the workstation's journal and can be finished by a repeated deletion or by PostPending, with
// no further receipt.
TEST_F(PaymentsTest, DeletionMarkFailingAfterItsReturnReceiptIsStoredLaterWithoutASecondOne) {
    const int id = rig.addSale("1500");
    rig.addPayment(id, 1, 1, "1500");
    rig.show(id, 1);
    rig.answers = {true};
    rig.lockSale(id);
    EXPECT_EQ(rig.payments.APlatDel(), SalePayments::DelResult::Pending);
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_EQ(rig.payments.pendingCount(), 1);
    EXPECT_TRUE(rig.logged(QStringLiteral("E:Чек возврата напечатан, удаление платежа не "
                                          "записано: продажа %1, платеж 1, сумма 1500.00, касса 2")
                               .arg(id)))
        << rig.log.join("\n").toStdString();
    ASSERT_EQ(rig.shown.size(), 1);
    EXPECT_TRUE(rig.shown[0].startsWith("Чек возврата напечатан, но удаление платежа не записано"));
    EXPECT_EQ(ReadPayment(rig.conn(), id, 1)->isDel, 0);

    // Deleting it again while still locked prints nothing and asks nothing.
    rig.asked.clear();
    // The waiting deletion is recognised before the question and the print, so the call only tries
    // to store the mark again and reports Pending because the sale is still locked.
    EXPECT_EQ(rig.payments.APlatDel(), SalePayments::DelResult::Pending);
    EXPECT_TRUE(rig.asked.isEmpty());
    EXPECT_EQ(rig.receipts(), 1);

    // Kept on the workstation: a program started again stores it, with no second receipt.
    rig.unlock();
    // A second object over the same folder stands for the restarted program. It finds the deletion
    // there without having printed it, so the state needed to finish is all on disk.
    SalePayments restarted(
        rig.journal, rig.printer, rig.ui, [] { return PaymentsRig::kOwnDesk; },
        rig.printedJournal.path());
    EXPECT_EQ(restarted.pendingCount(), 1);
    EXPECT_TRUE(restarted.PostPending());
    EXPECT_EQ(restarted.pendingCount(), 0);
    // The first object sees the entry gone as well: the count follows the folder that both of them
    // share.
    EXPECT_EQ(rig.payments.pendingCount(), 0);
    EXPECT_EQ(ReadPayment(rig.conn(), id, 1)->isDel, 1);
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("1500"));
    EXPECT_EQ(rig.receipts(), 1);
    EXPECT_EQ(rig.printer.calls.size(), 1u);
}

// A deletion whose return receipt is out but whose entry cannot become a printed one's (as the
// payment's above), and whose mark then waits: its entry as being printed is this program's own
// meanwhile (a replay asks nothing about it), and it goes once the mark is stored, whether by the
// next journal update or by "Удалить" again, so that no start asks about it.
TEST_F(PaymentsTest, DeletionLeftAsBeingPrintedGoesOnceItsWaitingMarkIsStored) {
    const QString folder = rig.printedJournal.path();
    blockPrintedEntries();
    // Both ways of finishing have to clean up the entry: the repeated deletion, which reports
    // Deleted, and PostPending. Each round uses its own sale but the same folder, so a file left
    // by the first round would show in the second.
    for (const bool deletedAgain : {false, true}) {
        SCOPED_TRACE(deletedAgain ? "\"Удалить\" again" : "the journal updated");
        const int id = rig.addSale("1500");
        rig.addPayment(id, 1, kPaymentVid, "1500");
        rig.show(id, 1);
        const int receiptsBefore = rig.receipts();
        // The Yes goes to the deletion question. After that nothing may be asked: the answers are
        // used up, and a further question would be answered No.
        rig.answers = {true};
        rig.lockSale(id);
        EXPECT_EQ(rig.payments.APlatDel(), SalePayments::DelResult::Pending);
        EXPECT_EQ(journalFiles().size(), 1) << journalFiles().join(" ").toStdString();
        rig.unlock();

        // The connection came back: the workstation's own deletion is not asked about.
        rig.asked.clear();
        const PrintedReplay meanwhile = ReplayPrintedPayments(rig.conn(), folder, rig.ui);
        EXPECT_TRUE(rig.asked.isEmpty()) << rig.asked.join("|").toStdString();
        EXPECT_EQ(meanwhile.unanswered, 0);

        if (deletedAgain)
            EXPECT_EQ(rig.payments.APlatDel(), SalePayments::DelResult::Deleted);
        else
            EXPECT_TRUE(rig.payments.PostPending());
        EXPECT_EQ(ReadPayment(rig.conn(), id, 1)->isDel, 1);
        EXPECT_EQ(rig.payments.pendingCount(), 0);
        EXPECT_TRUE(journalFiles().isEmpty()) << journalFiles().join(" ").toStdString();

        // The next start has nothing to ask or write.
        rig.asked.clear();
        rig.answers = {true};
        EXPECT_FALSE(ReplayPrintedPayments(rig.conn(), folder, rig.ui).stored());
        EXPECT_TRUE(rig.asked.isEmpty()) << rig.asked.join("|").toStdString();
        // One receipt for the round, although the deletion may have been called twice and the
        // replay has run twice.
        EXPECT_EQ(rig.receipts() - receiptsBefore, 1);
        EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("1500"));
    }
}

// A changed payment prints the difference between the stored and the new amount, never the whole
// new amount. 1500 to 1200 gives a return of 30000 kopecks, and 1500 to 1600 a sale of 10000. A
// return raised by 100 prints a return, as more money leaves the desk.
TEST_F(PaymentsTest, EditPrintsOnlyTheDifferenceAndRecomputesTheSale) {
    const struct {
        const char* name;
        int vid;
        int isDel;
        std::function<void(PaymentRow&)> change;
        int printedKind; // 0: nothing printed
        int32_t printedKopecks;
        const char* paidAfter;
    } cases[] = {
        {"comment only", 1, 0, [](PaymentRow& r) { r.komment = "поправка"; }, 0, 0, "1500"},
        {"date and shift only", 1, 0,
         [](PaymentRow& r) {
             r.fdate = r.fdate.addDays(-1);
             r.idSmena = 7;
         },
         0, 0, "1500"},
        {"fall 1500 to 1200", 1, 0, [](PaymentRow& r) { r.syma = dec("1200"); }, 2, 30000, "1200"},
        {"rise 1500 to 1600", 1, 0, [](PaymentRow& r) { r.syma = dec("1600"); }, 1, 10000, "1600"},
        // Beside a payment of 3100, of which the return gives back no more.
        {"return raised", -1, 0, [](PaymentRow& r) { r.syma = dec("1600"); }, 2, 10000, "1500"},
        {"deleted payment", 1, 1,
         [](PaymentRow& r) {
             // On a deleted payment the new amount is ignored while the comment is stored. The row
             // keeps its 1500 and the sale's paid sum stays 0.
             r.syma = dec("1");
             r.komment = "удален";
         },
         0, 0, "0"},
    };
    for (const auto& c : cases) {
        const int id = rig.addSale("1500");
        rig.addPayment(id, 1, c.vid, "1500", c.isDel);
        // Without this payment the raised return would exceed what the sale holds and be refused.
        // With it the paid sum goes from 3100 - 1500 = 1600 to 3100 - 1600 = 1500.
        if (c.vid == kReturnVid)
            rig.addPayment(id, 2, kPaymentVid, "3100");
        rig.show(id, 1);
        rig.printer.calls.clear();
        // The rise overpays the sale: the cashier accepts it.
        rig.answers = {true};
        auto card = rig.payments.APlatMod(AllRights());
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->dataset().state(), FbDataset::State::Edit);
        const PaymentRow changed = edited(card->entry().original(), c.change);
        EXPECT_EQ(card->entry().Ok(changed), Result::Closed) << c.name;
        if (c.printedKind == 0) {
            EXPECT_TRUE(rig.printer.calls.empty()) << c.name;
        } else {
            ASSERT_EQ(rig.printer.calls.size(), 1u) << c.name;
            expectCheck(rig.printer.calls[0], c.printedKind, 2, "Оплата за услуги",
                        c.printedKopecks);
        }
        const auto row = ReadPayment(rig.conn(), id, 1);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->komment, changed.komment) << c.name;
        EXPECT_EQ(row->fdate, changed.fdate) << c.name;
        EXPECT_EQ(row->idSmena, changed.idSmena) << c.name;
        EXPECT_EQ(row->syma, c.isDel == 0 ? changed.syma : dec("1500")) << c.name;
        // The sale's sums are recomputed at once: a stale debt would gate a visit's start.
        EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec(c.paidAfter)) << c.name;
    }
}

// Money taken at desk 2 must stay there, because the receipt and the movement name that desk. The
// check is made in Ok as well as on the card's fields, since the test passes the changed desk
// straight to Ok.
TEST_F(PaymentsTest, DeskOfAPaidPaymentCannotMove) {
    const int id = rig.addSale("1500");
    rig.addPayment(id, 1, 1, "1500");
    rig.show(id, 1);
    auto card = rig.payments.APlatMod(AllRights());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->entry().Ok(edited(card->entry().original(),
                                      [](PaymentRow& r) { r.idKassa = PaymentsRig::kSafe; })),
              Result::StayOpen);
    EXPECT_EQ(rig.shown, QStringList{PaymentTexts::kKassaOfPrinted});
    EXPECT_EQ(ReadPayment(rig.conn(), id, 1)->idKassa, 2);
    EXPECT_TRUE(rig.printer.calls.empty());
}

// The printer is called for any desk and answers with success for one that is no register. The
// payment is then stored as usual, with no receipt counted.
TEST_F(PaymentsTest, NoReceiptForADeskThatIsNoRegister) {
    const int id = rig.addSale("250");
    auto card = rig.payments.APlatAdd(AllRights());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->entry().Ok(edited(card->entry().original(),
                                      [](PaymentRow& r) { r.idKassa = PaymentsRig::kSafe; })),
              Result::Closed);
    EXPECT_EQ(rig.printer.calls.size(), 1u);
    EXPECT_EQ(rig.receipts(), 0);
    EXPECT_TRUE(rig.log.contains("Чек не проходит по кассе"));
    EXPECT_EQ(ReadPayment(rig.conn(), id, 1)->idKassa, 3);
}

// Money given back never exceeds what the sale holds, payments less returns with deleted rows
// left out: a return, a payment lowered and a payment deleted are refused before anything prints.
TEST_F(PaymentsTest, MoneyGivenBackNeverExceedsTheNetPaidSum) {
    // The three ways in which money leaves a sale. All of them have to meet the same limit, so
    // they share one table and the same checks.
    enum class Path { Return, Change, Delete };
    struct Stored {
        int vid;
        const char* syma;
        int isDel = 0;
    };
    // The limit is compared with the money this step gives back, not with the new amount. Payments
    // of 3000 less a return of 762.50 hold 2237.50. Lowering the payment to 500 gives back 2500
    // and is refused; lowering it to 762.50 gives back exactly 2237.50 and passes, leaving 0.
    const struct {
        const char* name;
        std::vector<Stored> rows; // ID_PLAT 1, 2, ...
        Path path;
        // An ID_PLAT, counted from 1 in the order of the rows; 0 makes no payment current, as a
        // new return does not need one.
        int current;           // the row changed or deleted
        const char* amount;    // the return typed, or the row's new amount
        const char* refusal;   // nullptr: it goes through
        const char* paidAfter; // the sale's SYMA_PLAT
    } cases[] = {
        {"return above the payment",
         {{1, "3000"}},
         Path::Return,
         0,
         "5000",
         "Нельзя вернуть больше, чем оплачено по продаже: оплачено 3000.00, к возврату 5000.00",
         "3000"},
        {"return of all that was paid", {{1, "3000"}}, Path::Return, 0, "3000", nullptr, "0"},
        {"return above what an earlier return left",
         {{1, "3000"}, {-1, "762.50"}},
         Path::Return,
         0,
         "2237.51",
         "Нельзя вернуть больше, чем оплачено по продаже: оплачено 2237.50, к возврату 2237.51",
         "2237.50"},
        {"a deleted payment holds nothing",
         {{1, "3000", 1}, {1, "1000"}},
         Path::Return,
         0,
         "1000.01",
         "Нельзя вернуть больше, чем оплачено по продаже: оплачено 1000.00, к возврату 1000.01",
         "1000"},
        {"payment lowered below its return",
         {{1, "3000"}, {-1, "762.50"}},
         Path::Change,
         1,
         "500",
         "Нельзя вернуть больше, чем оплачено по продаже: оплачено 2237.50, к возврату 2500.00",
         "2237.50"},
        {"payment lowered to its return",
         {{1, "3000"}, {-1, "762.50"}},
         Path::Change,
         1,
         "762.50",
         nullptr,
         "0"},
        {"return raised beyond the payment",
         {{1, "3000"}, {-1, "762.50"}},
         Path::Change,
         2,
         "3000.01",
         "Нельзя вернуть больше, чем оплачено по продаже: оплачено 2237.50, к возврату 2237.51",
         "2237.50"},
        {"payment deleted after a part was returned",
         {{1, "3000"}, {-1, "762.50"}},
         Path::Delete,
         1,
         nullptr,
         "Нельзя вернуть больше, чем оплачено по продаже: оплачено 2237.50, к возврату 3000.00",
         "2237.50"},
        {"payment deleted beside another",
         {{1, "3000"}, {-1, "762.50"}, {1, "1000"}},
         Path::Delete,
         3,
         nullptr,
         nullptr,
         "2237.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sale's own total does not set the limit: a return of the whole 3000 goes through
        // although only 2237.50 was owed.
        const int id = rig.addSale("2237.50");
        int key = 0;
        for (const Stored& r : c.rows)
            rig.addPayment(id, ++key, r.vid, r.syma, r.isDel);
        rig.show(id, c.current);
        const QStringList rowsBefore = rig.storedPayments(id);
        rig.printer.calls.clear();
        rig.shown.clear();
        // The Yes is for the deletion question. Exceeding the limit is a refusal and not a
        // question, so no answer can get past it.
        rig.answers = {true};
        const int receiptsBefore = rig.receipts();
        bool through = false;
        if (c.path == Path::Delete) {
            through = rig.payments.APlatDel() == SalePayments::DelResult::Deleted;
        } else {
            auto card = c.path == Path::Return ? rig.payments.APlatReturn(AllRights())
                                               : rig.payments.APlatMod(AllRights());
            ASSERT_TRUE(card);
            through = card->entry().Ok(edited(card->entry().original(), [&](PaymentRow& r) {
                r.syma = dec(c.amount);
            })) == Result::Closed;
        }
        EXPECT_EQ(through, c.refusal == nullptr);
        EXPECT_EQ(rig.shown, c.refusal ? QStringList{tr(c.refusal)} : QStringList{});
        // Each step that goes through prints one receipt for its difference; a refused one prints
        // none, and its stored rows have to be the same as before.
        EXPECT_EQ(rig.receipts() - receiptsBefore, c.refusal ? 0 : 1);
        if (c.refusal) {
            EXPECT_TRUE(rig.printer.calls.empty());
            EXPECT_EQ(rig.storedPayments(id), rowsBefore);
        }
        EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec(c.paidAfter));
    }
}

// Two workstations giving back from one sale cannot both pass: the sale's rows are held from the
// check until the return's row is committed; a workstation that finds them held waits a moment
// and is then told, and a refused return lets them go at once.
TEST_F(PaymentsTest, MoneyGivenBackHoldsTheSalesRowsUntilItsRowIsStored) {
    const int id = rig.addSale("2237.50");
    rig.addPayment(id, 1, kPaymentVid, "3000");
    rig.show(id);
    // The statement changes no value, but an update takes each payment row of the sale until its
    // transaction ends. That is the same hold a workstation has while it gives money back.
    const QString takeRows =
        QStringLiteral("update DOC_EXP_PLAT set KOMMENT = KOMMENT where ID_DOC = :ID");

    // Another workstation is giving back from the sale: its rows are held there.
    rig.elsewhere(takeRows, {{"ID", id}});
    auto card = rig.payments.APlatReturn(AllRights());
    ASSERT_TRUE(card);
    const PaymentRow hundred =
        edited(card->entry().original(), [](PaymentRow& r) { r.syma = dec("100"); });
    // The rows are held elsewhere, so OK ends with the busy message and nothing is printed. The
    // card stays open, and the same amount is confirmed again below.
    EXPECT_EQ(card->entry().Ok(hundred), Result::StayOpen);
    EXPECT_EQ(rig.shown, QStringList{tr(PaymentTexts::kPaymentsBusy)});
    EXPECT_TRUE(rig.printer.calls.empty());
    rig.unlock();

    // While the receipt prints, the rows are this workstation's; once the row is stored, free.
    bool heldWhilePrinting = false;
    // The hook runs inside the print call, between the check of the limit and the storing of the
    // row. The other workstation tries to take the rows there; only a lock conflict sets the flag,
    // so an update that succeeds leaves it false and fails the test.
    rig.printer.beforePrint = [&] {
        try {
            rig.elsewhere(takeRows, {{"ID", id}});
        } catch (const FbError& e) {
            heldWhilePrinting = e.isLockConflict();
        }
        // The other workstation's transaction is ended here whether or not its update failed, so
        // that it cannot hold rows when the return is stored after the print.
        rig.unlock();
    };
    rig.shown.clear();
    EXPECT_EQ(card->entry().Ok(hundred), Result::Closed);
    EXPECT_TRUE(heldWhilePrinting);
    EXPECT_TRUE(rig.shown.isEmpty()) << rig.shown.join("|").toStdString();
    // The hook refers to local variables of this test, while the rig lives longer than they do. It
    // is also not wanted for the checks that follow.
    rig.printer.beforePrint = {};
    card.reset();
    EXPECT_NO_THROW(rig.elsewhere(takeRows, {{"ID", id}}));
    rig.unlock();

    // A refused return, its card still open, holds nothing.
    rig.show(id);
    card = rig.payments.APlatReturn(AllRights());
    ASSERT_TRUE(card);
    // After the return of 100 the sale holds 2900, so 5000 is refused. The card is still open when
    // the other workstation takes the rows, which shows that the hold ends with the refusal and
    // not with the card.
    EXPECT_EQ(card->entry().Ok(
                  edited(card->entry().original(), [](PaymentRow& r) { r.syma = dec("5000"); })),
              Result::StayOpen);
    EXPECT_NO_THROW(rig.elsewhere(takeRows, {{"ID", id}}));
    rig.unlock();
    EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec("2900"));
    EXPECT_EQ(rig.receipts(), 1);
}

// A payment above the sale's debt as stored now is asked before its receipt (No by default
// leaves the card open, nothing printed); the overpayment then goes back through a return.
TEST_F(PaymentsTest, APaymentAboveTheDebtIsAskedBeforeItsReceipt) {
    // The sale of 5237.50 has 3000 paid, so 2237.50 is owed. For a new payment the whole amount is
    // compared with the debt, for a raised one only the increase: 3000 to 6000 asks about 3000.00.
    // An amount equal to the debt is not asked about.
    const struct {
        const char* name;
        bool change;              // the stored payment of 3000 raised, else a new payment
        const char* paidMeantime; // paid elsewhere after the card opened
        const char* amount;
        // An empty list answers No, so in the case without a question an unexpected one would
        // leave the card open and fail the test.
        std::deque<bool> answers;
        const char* question; // nullptr: none
        bool stored;
    } cases[] = {
        {"typo answered no",
         false,
         nullptr,
         "30000",
         {false},
         "Сумма больше долга (2237.50). Принять оплату 30000.00?",
         false},
        {"overpayment accepted",
         false,
         nullptr,
         "30000",
         {true},
         "Сумма больше долга (2237.50). Принять оплату 30000.00?",
         true},
        {"the debt exactly", false, nullptr, "2237.50", {}, nullptr, true},
        {"debt paid elsewhere meanwhile",
         false,
         "2237.50",
         "2237.50",
         {false},
         "Сумма больше долга (0.00). Принять оплату 2237.50?",
         false},
        {"payment raised beyond the debt",
         true,
         nullptr,
         "6000",
         {false},
         "Сумма больше долга (2237.50). Принять оплату 3000.00?",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = rig.addSale("5237.50");
        rig.addPayment(id, 1, kPaymentVid, "3000");
        rig.show(id, 1);
        rig.asked.clear();
        rig.answers = c.answers;
        const int receiptsBefore = rig.receipts();
        auto card =
            c.change ? rig.payments.APlatMod(AllRights()) : rig.payments.APlatAdd(AllRights());
        ASSERT_TRUE(card);
        // Paid after the card was opened, so the card still proposes the old debt. The question
        // has to name 0.00, the debt as stored at the moment of OK.
        if (c.paidMeantime)
            rig.addPayment(id, 2, kPaymentVid, c.paidMeantime);
        // Read after the other workstation's payment, so that the comparison at the end shows only
        // what this card did.
        const Decimal paidBefore = rig.saleField(id, "SYMA_PLAT");
        const Result r = card->entry().Ok(
            edited(card->entry().original(), [&](PaymentRow& p) { p.syma = dec(c.amount); }));
        EXPECT_EQ(r, c.stored ? Result::Closed : Result::StayOpen);
        EXPECT_EQ(rig.asked, c.question ? QStringList{tr(c.question)} : QStringList{});
        EXPECT_EQ(rig.receipts() - receiptsBefore, c.stored ? 1 : 0);
        if (!c.stored) {
            EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), paidBefore);
        }
    }
}
