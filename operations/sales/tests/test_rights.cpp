// Rights are the operations' own: every operation a right guards refuses a user without it,
// whatever state the window's fields and buttons are in, and stores nothing; the same operation
// goes through for a user with every right. The operations run without their windows, on the
// scratch database, the register emulators and a recording hall power.
#include "FakePower.h"
#include "KKMRig.h"
#include "SalesTestDb.h"
#include "operations/CashDocs.h"
#include "operations/Halls.h"
#include "operations/RegisterReports.h"
#include "operations/Rights.h"
#include "operations/sales/Payments.h"
#include "operations/sales/PeriodCardRules.h"
#include "operations/sales/SaleOperations.h"
#include "operations/sales/SessionControl.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace {

// The register accepts every receipt.
class AcceptingPrinter : public ReceiptPrinter {
public:
    // The answer is fixed, so a payment operation that prints a receipt is not stopped by the
    // register, and a refusal seen in a row has to come from elsewhere.
    bool KKMPrintCheck(int32_t, int32_t, const TKKMCheck&) override { return true; }
};

// One fixture object serves all rows of the table and both passes of a row, so whatever a row
// leaves in these members is still there for the next one unless the loop or an arranging helper
// replaces it.
class RightsTest : public SalesDbTest {
protected:
    // The journal on a fresh day at the time, with the operations over it.
    QDate openDay(QTime at) {
        // The clock is set before the journal and the operations are built, so they start at the
        // hour the row asks for. A later call replaces the journal and then both operation
        // objects, because these are constructed on *journal.
        const QDate day = freshDay();
        clock.set(QDateTime(day, at));
        journal = journalOn(day, SalesSettings{});
        SaleOperations::Ui ui;
        // Messages and errors end in the same list, so a row finds its refusal text whichever of
        // the two channels the operation uses.
        ui.message = [this](const QString& t) { shown << t; };
        ui.error = ui.message;
        // Confirmations are answered yes, so an operation is not abandoned at a question and a
        // denied pass cannot succeed merely because the user said no.
        ui.ask = [](const QString&) { return true; };
        // The edit is looked up when the card is shown, not when it is wired. A row may therefore
        // assign headerEdit after openDay, and a null edit stands for a user who presses OK
        // without changing a thing.
        ui.headerCard = [this] {
            if (headerEdit)
                headerEdit(journal->QDocExp());
            return true;
        };
        // The period card as its OK runs it: the user's changes, then the save; a refusal is
        // shown and the card then cancelled.
        ui.periodCard = [this](const PeriodCardRequest& r) {
            if (periodEdit)
                periodEdit(journal->QDocExpTimes());
            // The edit above runs before the save, so whatever it does, even moving the clock, is
            // in force when the save decides. A refused save is not tried again: its text goes to
            // shown and the card returns false.
            const PeriodSaveResult result = r.save();
            if (result != PeriodSaveResult::Saved)
                shown << PeriodSaveRefusal(result).text;
            return result == PeriodSaveResult::Saved;
        };
        ui.goodsCard = [this] {
            if (goodsEdit)
                goodsEdit(journal->QDocExpCnt());
            return true;
        };
        ui.smenaIsCorrect = [] { return true; };
        ui.showMonitor = [](const TRegMonitorFilter&) {};
        ui.refresh = [this] { journal->Refresh(); };
        ui.showPeriods = [] {};
        ops = std::make_unique<SaleOperations>(*journal, session, ui);
        SessionControl::Ui sui;
        // SessionControl receives copies of the same callbacks. They capture the fixture, so its
        // messages reach the same shown list and its refresh acts on the same journal.
        sui.message = ui.message;
        sui.error = ui.message;
        sui.ask = ui.ask;
        sui.periodCard = ui.periodCard;
        sui.refresh = ui.refresh;
        sui.rsh = [] {};
        // The fake power goes in here, so starting a visit drives the recorder that hallPower
        // reads and not a real switch.
        control = std::make_unique<SessionControl>(*journal, session, power, sui);
        return day;
    }
    // A sale of the day in a hall of its own with one main period from..to (hours), current in
    // the journal with its period.
    int saleAt(const QDate& day, int from, int to) {
        // The hours go straight into QTime, so they must lie in 0 to 23: saleAt(day, 15, 16) gives
        // 15:00-16:00, while 24 would make an invalid time. Both ends fall on the same day.
        const QDateTime b(day, QTime(from, 0)), e(day, QTime(to, 0));
        const int id = addSale(addHall(QStringLiteral("Зал прав")), b, e);
        addPeriod(id, 1, b, e);
        current(id);
        return id;
    }
    // Rows are written by SQL past the journal, so it is refreshed before the sale is located;
    // call this again after any later direct update. The assertions leave this helper only, not
    // the test that called it.
    void current(int id) {
        journal->Refresh();
        ASSERT_TRUE(journal->LocateSale(id));
        if (journal->QDocExpTimes().rowCount() > 0) {
            ASSERT_TRUE(journal->QDocExpTimes().locate("ID_STR", 1));
        }
        if (journal->QDocExpCnt().rowCount() > 0) {
            ASSERT_TRUE(journal->QDocExpCnt().locate("ID_STR", 1));
        }
    }
    QString value(const QString& sql, int id) { return scalar(sql, {{"ID", id}}).toString(); }
    // A column cannot be bound as a parameter, so its text is spliced into the statement. That
    // also lets a row pass an expression such as coalesce(ID_SMENA, 0), which turns a null shift
    // into a comparable 0.
    QString sale(const char* column, int id) {
        return value(QStringLiteral("select %1 from DOC_EXP where ID_DOC = :ID")
                         .arg(QString::fromLatin1(column)),
                     id);
    }
    // The values of all the sale's periods are joined into one string, so a change to one of them
    // and a deletion both alter it. With the single period of saleAt, ID_STR reads "1" until that
    // period is deleted.
    QString period(const char* column, int id) {
        return value(QStringLiteral("select list(%1, ',') from DOC_EXP_TIMES where ID_DOC = :ID")
                         .arg(QString::fromLatin1(column)),
                     id);
    }

    // The payment operations of the journal on a register that accepts every receipt.
    void onPayments(const std::function<void(SalePayments&)>& act) {
        // The printer, the callbacks and the payments object live only for the duration of act, so
        // a card obtained from them has to be finished inside it and not kept.
        AcceptingPrinter printer;
        PaymentUi ui;
        ui.show = [this](const QString& text) { shown << text; };
        ui.ask = [](const QString&) { return true; };
        ui.log = [](QChar, const QString&) {};
        SalePayments payments(*journal, printer, ui, [] { return 1; });
        act(payments);
    }
    // A sale with one payment of the amount on desk 1, shift 5, current with its payment.
    int paymentOf(const char* amount) {
        const int id = saleAt(openDay(QTime(12, 0)), 12, 13);
        // The order matters: the sale's amount and the payment are stored first, the sums are then
        // recalculated from them, and current comes last so that the journal reads the finished
        // state.
        exec("update DOC_EXP set SYMA = 1000 where ID_DOC = :ID", {{"ID", id}});
        addPayment(id, 1, kPaymentVid, Decimal::fromString(QString::fromLatin1(amount)));
        exec("update DOC_EXP_PLAT set ID_SMENA = 5 where ID_DOC = :ID", {{"ID", id}});
        RecalcDocSums(ctx, id);
        current(id);
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns an int.
        EXPECT_TRUE(journal->QDocPlat().locate("ID_PLAT", 1));
        return id;
    }
    // The current payment changed through its card.
    void changePayment(const std::function<void(PaymentRow&)>& change) {
        onPayments([this, &change](SalePayments& payments) {
            // A card that is not given ends the attempt quietly here, so the refusal text must
            // already be in shown by then. With a card, the change is made on a copy of the
            // original row, and Ok receives the changed copy.
            if (auto card = payments.APlatMod(session.User_Law)) {
                PaymentRow r = card->entry().original();
                change(r);
                card->entry().Ok(r);
            }
        });
    }
    QString paymentField(const char* column, int id) {
        return value(QStringLiteral("select %1 from DOC_EXP_PLAT where ID_DOC = :ID")
                         .arg(QString::fromLatin1(column)),
                     id);
    }

    // A cash document of today on desk 1, shift 5, amount 100, in the cash documents list.
    int cashDoc() {
        // The stored desk 1, shift 5, amount 100 and today's date all differ from what the rows
        // later put in (2, 77, 250 and the day before), so an accepted change is visible in the
        // table.
        const int id = freshId();
        exec("insert into DOC_KASSA (ID_DOC, DOCDATE, VID, SYMA, ID_KASSA, ID_SMENA, IS_DEL) "
             "values (:ID, :D, 1, 100, 1, 5, 0)",
             {{"ID", id}, {"D", clock.now().date()}});
        TListController::Ui ui;
        // This callback uses cashJournal, which is created further down. That works because the
        // pointer is read when a card is shown, not when the callback is assigned.
        ui.showCard = [this](TListController::CardMode mode) {
            return cashJournal->card(
                mode, [](const QString&) { return true; },
                [this](TListController::CardMode) {
                    // The user's change once; a refused card is then cancelled.
                    if (std::exchange(cashCards, cashCards + 1) > 0)
                        return false;
                    cashEdit(cashList->dataset());
                    return true;
                });
        };
        ui.showError = [this](const QString& t) { shown << t; };
        cashList = std::make_unique<TListController>(conn(), CashDocListDefinition(), ui);
        // The user's rights are handed over here, while the row is being arranged, so the loop has
        // to set them before it calls arrange.
        cashJournal = std::make_unique<CashDocJournal>(*cashList, session.User_Law);
        // Both ends of the period are the clock's date, and they are set before the list opens, so
        // the document inserted above falls inside it.
        cashList->dataset().setParam("beg_per", clock.now().date());
        cashList->dataset().setParam("end_per", clock.now().date());
        cashList->open();
        // The counter starts again for each document. The first card finds 0 and applies the edit;
        // a card shown again after a refusal finds 1 and is cancelled, so the same refused change
        // is not repeated endlessly.
        cashCards = 0;
        EXPECT_TRUE(cashList->dataset().locate("ID_DOC", id));
        return id;
    }
    QString cashField(const char* column, int id) {
        return value(QStringLiteral("select %1 from DOC_KASSA where ID_DOC = :ID")
                         .arg(QString::fromLatin1(column)),
                     id);
    }

    // The register of desk 1 on its emulator, the calls of its opening forgotten.
    int openRegister() {
        // Opening the register makes calls of its own. They are cleared so that the recorded calls
        // compared later are those of the report alone. There is no stored row to name, hence the
        // 0, which the report rows ignore.
        kkm = std::make_unique<Rig>();
        kkm->open(1, 100);
        kkm->clear();
        return 0;
    }
    // The X or Z report taken on it, every question answered yes.
    void takeReport(FiscalReport report) {
        RegisterReportUi ui;
        ui.ask = [](const QString&) { return true; };
        ui.message = [this](const QString& text) { shown << text; };
        TakeRegisterReport(conn(), kkm->layer, report, session.User_Law, ui);
    }

    // What switching a hall's power leaves: the switch's calls and the hall's action log lines.
    QString hallPower(int hall) {
        // Both traces of a switch go into one string, the calls before the slash and the number of
        // log lines after it. A refused switch must leave both alone: a log line without a call
        // would fail the comparison as surely as a call.
        return power.calls.join(u',') + "/" +
               value("select count(*) from LOG_USER_MONITOR where ID_OBJ_ZAG = :ID", hall);
    }

    // Two halls in the halls list; the first's id.
    int twoHalls() {
        // Both halls are inserted before the list opens, so it contains the one to move and the
        // one to move it under. The second id goes to movedUnder because a row can carry just one
        // id.
        const int a = addHall(QStringLiteral("Перемещаемый"));
        movedUnder = addHall(QStringLiteral("Группа"));
        hallList =
            std::make_unique<TListController>(conn(), HallListDefinition(), TListController::Ui{});
        hallList->open();
        return a;
    }

    // The loop rewrites User_Law before each pass, and the operations of the table take their
    // rights from this one session.
    TUserSession session;
    FakePower power;
    // Members are destroyed in reverse order, so the journal is declared before the operations
    // built on it and outlives them. The same holds for cashList and cashJournal below.
    std::unique_ptr<SalesJournal> journal;
    std::unique_ptr<SaleOperations> ops;
    std::unique_ptr<SessionControl> control;
    // These stand for what the user types in a card. Null means no change, and the loop resets
    // them so that an edit does not leak into the next row.
    std::function<void(FbDataset&)> headerEdit, periodEdit, goodsEdit, cashEdit;
    std::unique_ptr<TListController> cashList, hallList;
    std::unique_ptr<CashDocJournal> cashJournal;
    int cashCards = 0;
    int movedUnder = 0;
    std::unique_ptr<Rig> kkm;
    QStringList shown;
};

void setField(FbDataset& ds, const char* name, const FbValue& v) {
    ds.setField(QString::fromLatin1(name), v);
}

} // namespace

TEST_F(RightsTest, EveryGuardedOperationRefusesAUserWithoutItsRightAndStoresNothing) {
    // The test itself: the rows reach the fixture's protected helpers through it.
    using T = std::remove_reference_t<decltype(*this)>;
    // The loop calls arrange, stored, act and stored again, in that order, and does so afresh for
    // the denied and the granted pass. Whatever act changes must therefore show in stored, or the
    // granted pass fails.
    struct Row {
        int right;
        const char* operation;
        // Fresh rows for the operation; the id its stored state is read by.
        std::function<int(T&)> arrange;
        std::function<void(T&, int id)> act;
        // What the operation would change, as stored.
        std::function<QString(T&, int id)> stored;
        // It has to equal a whole entry of shown, because QStringList::contains compares complete
        // strings and not parts of them.
        const char* refusal;
    };
    const Row rows[] = {
        {Law::SalesPast, "a new sale from planner cells 13:00-14:30 at 21:45",
         [](T& t) {
             // At 21:45 the picked start of 13:00 is long past. The sale does not exist yet, so
             // the row is followed by its new hall, and stored counts the sales and periods there:
             // "0/0" before the operation.
             t.openDay(QTime(21, 45));
             return t.addHall(QStringLiteral("Зал планировщика"));
         },
         [](T& t, int hall) {
             const QDate day = t.journal->CurrentDate();
             t.ops->AAdd(true, PlannerPick{hall, QDateTime(day, QTime(13, 0)),
                                           QDateTime(day, QTime(14, 30))});
         },
         [](T& t, int hall) {
             return t.value("select count(*) from DOC_EXP where ID_ZAL = :ID", hall) + "/" +
                    t.value("select count(*) from DOC_EXP_TIMES p join DOC_EXP e on e.ID_DOC = "
                            "p.ID_DOC where e.ID_ZAL = :ID",
                            hall);
         },
         SaleTexts::kNoPastPlanning},
        {Law::SalesPast, "a new sale's card kept open past its start",
         [](T& t) {
             // At 12:50 the 13:00 start is still ten minutes ahead, so opening the card is
             // allowed. The edit then moves the clock to 13:10, before the save runs, which shows
             // that the right is also needed at the save.
             t.openDay(QTime(12, 50));
             // The start was ahead when the cells were picked; OK comes at 13:10.
             t.periodEdit = [&t](FbDataset&) {
                 t.clock.set(QDateTime(t.journal->CurrentDate(), QTime(13, 10)));
             };
             return t.addHall(QStringLiteral("Зал планировщика"));
         },
         [](T& t, int hall) {
             const QDate day = t.journal->CurrentDate();
             t.ops->AAdd(true, PlannerPick{hall, QDateTime(day, QTime(13, 0)),
                                           QDateTime(day, QTime(14, 0))});
         },
         [](T& t, int hall) {
             return t.value("select count(*) from DOC_EXP where ID_ZAL = :ID", hall);
         },
         SaleTexts::kNoPastPlanning},
        {Law::SalesPast, "a period's future start moved into the past",
         [](T& t) {
             const QDate day = t.openDay(QTime(12, 0));
             // The day is captured by value because the edit runs after arrange has returned, when
             // a reference to that local would no longer be valid. Here the start goes from 15:00
             // to 11:00, with the clock at 12:00.
             t.periodEdit = [day](FbDataset& p) {
                 setField(p, "TIME_BEG", QDateTime(day, QTime(11, 0)));
             };
             return t.saleAt(day, 15, 16);
         },
         [](T& t, int) { t.ops->ATimesMod(); },
         [](T& t, int id) { return t.period("TIME_BEG", id); }, SaleTexts::kNoPastPlanning},
        {Law::SalesPast, "a period's past start moved",
         [](T& t) {
             const QDate day = t.openDay(QTime(12, 0));
             // The new start of 12:30 is still ahead of the 12:00 clock; it is the old start,
             // 10:00, that lies in the past. The row covers the check on the value being replaced,
             // where the row before covers the new one.
             t.periodEdit = [day](FbDataset& p) {
                 setField(p, "TIME_BEG", QDateTime(day, QTime(12, 30)));
             };
             return t.saleAt(day, 10, 14);
         },
         [](T& t, int) { t.ops->ATimesMod(); },
         [](T& t, int id) { return t.period("TIME_BEG", id); }, SaleTexts::kNoPastPlanning},
        {Law::SalesPast, "a period that began in the past deleted",
         [](T& t) { return t.saleAt(t.openDay(QTime(12, 0)), 10, 11); },
         [](T& t, int) { t.ops->ATimesDel(); }, [](T& t, int id) { return t.period("ID_STR", id); },
         SaleTexts::kNoPastPlanning},
        {Law::SalesDeletePeriod, "a period of a started sale deleted",
         [](T& t) {
             const QDate day = t.openDay(QTime(12, 0));
             // The period is still ahead at 12:00, so it is not a past one. What calls for the
             // right here is the actual start written to the sale below.
             const int id = t.saleAt(day, 13, 14);
             t.exec("update DOC_EXP set DATETIME_BEG_FACT = :T where ID_DOC = :ID",
                    {{"T", QDateTime(day, QTime(12, 0))}, {"ID", id}});
             t.current(id);
             return id;
         },
         [](T& t, int) { t.ops->ATimesDel(); }, [](T& t, int id) { return t.period("ID_STR", id); },
         SaleTexts::kNoDeletePeriodStarted},
        {Law::SalesPeriodKind, "a period's kind changed",
         [](T& t) {
             t.periodEdit = [](FbDataset& p) { setField(p, "VID", int(VidService)); };
             return t.saleAt(t.openDay(QTime(12, 0)), 15, 16);
         },
         [](T& t, int) { t.ops->ATimesMod(); }, [](T& t, int id) { return t.period("VID", id); },
         RightTexts::kNoPeriodKind},
        {Law::SalesPrice, "a period's price changed",
         [](T& t) {
             t.periodEdit = [](FbDataset& p) { setField(p, "ZENA_PRICE", Decimal{99900, 2}); };
             return t.saleAt(t.openDay(QTime(12, 0)), 15, 16);
         },
         [](T& t, int) { t.ops->ATimesMod(); },
         [](T& t, int id) { return t.period("ZENA_PRICE", id); }, RightTexts::kNoPrice},
        {Law::ShiftNumbers, "a period's shift changed",
         [](T& t) {
             t.periodEdit = [](FbDataset& p) { setField(p, "ID_SMENA", 77); };
             return t.saleAt(t.openDay(QTime(12, 0)), 15, 16);
         },
         [](T& t, int) { t.ops->ATimesMod(); },
         [](T& t, int id) { return t.period("coalesce(ID_SMENA, 0)", id); },
         RightTexts::kNoShiftNumber},
        {Law::ShiftNumbers, "a sale's shift changed in its header",
         [](T& t) {
             t.headerEdit = [](FbDataset& d) { setField(d, "ID_SMENA", 77); };
             return t.saleAt(t.openDay(QTime(12, 0)), 15, 16);
         },
         [](T& t, int) { t.ops->AMod(); },
         [](T& t, int id) { return t.sale("coalesce(ID_SMENA, 0)", id); },
         RightTexts::kNoShiftNumber},
        {Law::ShiftNumbers, "a goods line's shift changed",
         [](T& t) {
             const QDate day = t.openDay(QTime(12, 0));
             const int id = t.saleAt(day, 15, 16);
             t.addGoods(id, 1, Decimal{10000, 2}, Decimal{1000, 3});
             // The goods line was added after saleAt had already positioned the journal, so it is
             // positioned again; otherwise ACntMod would have no current line to change.
             t.current(id);
             t.goodsEdit = [](FbDataset& c) { setField(c, "ID_SMENA", 77); };
             return id;
         },
         [](T& t, int) { t.ops->ACntMod(); },
         [](T& t, int id) {
             return t.value("select coalesce(ID_SMENA, 0) from DOC_EXP_CNT where ID_DOC = :ID", id);
         },
         RightTexts::kNoShiftNumber},
        {Law::SalesUnpaidStart, "a visit owing money started",
         [](T& t) {
             const int id = t.saleAt(t.openDay(QTime(12, 0)), 12, 13);
             // An amount of 100 with no payment leaves the visit in debt, which is the condition
             // for this refusal. The actual start time then shows whether the visit was started.
             t.exec("update DOC_EXP set SYMA = 100 where ID_DOC = :ID", {{"ID", id}});
             t.current(id);
             return id;
         },
         [](T& t, int) { t.control->AStart(); },
         [](T& t, int id) { return t.sale("DATETIME_BEG_FACT", id); },
         SessionTexts::kNoUnpaidStart},
        {Law::Refund, "an overpayment returned",
         [](T& t) {
             const int id = t.saleAt(t.openDay(QTime(12, 0)), 12, 13);
             t.exec("update DOC_EXP set SYMA = 100 where ID_DOC = :ID", {{"ID", id}});
             // 150.00 paid against an amount of 100 leaves 50 to return. The recalculation must
             // follow the payment, so that the sale's sums show the overpayment before the journal
             // is refreshed.
             t.addPayment(id, 1, kPaymentVid, Decimal{15000, 2});
             RecalcDocSums(t.ctx, id);
             t.current(id);
             return id;
         },
         [](T& t, int) {
             t.onPayments([&t](SalePayments& payments) {
                 // The proposed return is accepted as it stands, so the refusal depends on the
                 // right alone and not on an edited field. The payment count must then move from 1
                 // when the right is granted.
                 if (auto card = payments.APlatReturn(t.session.User_Law))
                     card->entry().Ok(card->entry().original());
             });
         },
         [](T& t, int id) { return t.paymentField("count(*)", id); }, RightTexts::kNoRefund},
        {Law::PaymentSums, "a payment's amount changed", [](T& t) { return t.paymentOf("150"); },
         [](T& t, int) { t.changePayment([](PaymentRow& r) {
                             r.syma = Decimal{10000, 2};
                         }); },
         [](T& t, int id) { return t.paymentField("SYMA", id); }, RightTexts::kNoPaymentSum},
        {Law::CashDocKassa, "a payment's desk changed",
         [](T& t) {
             t.ensureRow("SPR_KASSA", "ID_KASSA", 2);
             return t.paymentOf("0");
         },
         [](T& t, int) { t.changePayment([](PaymentRow& r) { r.idKassa = 2; }); },
         [](T& t, int id) { return t.paymentField("ID_KASSA", id); }, RightTexts::kNoCashDocKassa},
        {Law::CashDocDate, "a payment's date changed", [](T& t) { return t.paymentOf("150"); },
         [](T& t, int) {
             t.changePayment([&t](PaymentRow& r) { r.fdate = t.clock.now().date().addDays(-1); });
         },
         [](T& t, int id) { return t.paymentField("FDATE", id); }, RightTexts::kNoCashDocDate},
        {Law::ShiftNumbers, "a payment's shift changed", [](T& t) { return t.paymentOf("150"); },
         [](T& t, int) { t.changePayment([](PaymentRow& r) { r.idSmena = 77; }); },
         [](T& t, int id) { return t.paymentField("ID_SMENA", id); }, RightTexts::kNoShiftNumber},
        {Law::ShiftNumbers, "a new payment's shift set",
         [](T& t) {
             const int id = t.saleAt(t.openDay(QTime(12, 0)), 12, 13);
             // A debt to pay, as the sale's sums keep it.
             t.exec("update DOC_EXP set SYMA = 100, SYMA_PLAT = 0 "
                    "where ID_DOC = :ID",
                    {{"ID", id}});
             t.current(id);
             return id;
         },
         [](T& t, int) {
             t.onPayments([&t](SalePayments& payments) {
                 if (auto card = payments.APlatAdd(t.session.User_Law)) {
                     PaymentRow r = card->entry().original();
                     r.idSmena = 77;
                     // Only the shift departs from what the card proposes. Since stored counts
                     // payments, a refusal must leave none at all, not one saved with the proposed
                     // shift.
                     card->entry().Ok(r);
                 }
             });
         },
         [](T& t, int id) { return t.paymentField("count(*)", id); }, RightTexts::kNoShiftNumber},
        {Law::SalesDelete, "a closed sale marked deleted",
         [](T& t) {
             const QDate day = t.openDay(QTime(12, 0));
             const int id = t.saleAt(day, 10, 11);
             // Both the actual start and the actual end are written, which makes the sale a closed
             // one; the journal is then refreshed so that ADel sees it so.
             t.exec("update DOC_EXP set DATETIME_BEG_FACT = :B, DATETIME_END_FACT = :E "
                    "where ID_DOC = :ID",
                    {{"B", QDateTime(day, QTime(10, 0))},
                     {"E", QDateTime(day, QTime(11, 0))},
                     {"ID", id}});
             t.current(id);
             return id;
         },
         [](T& t, int) { t.ops->ADel(); }, [](T& t, int id) { return t.sale("IS_DEL", id); },
         SaleTexts::kNoDeleteStarted},
        {Law::SalesUndelete, "a sale's deletion mark taken off",
         [](T& t) {
             const int id = t.saleAt(t.openDay(QTime(12, 0)), 15, 16);
             // ADel serves both directions and goes by the mark: a sale already marked has its
             // mark taken off, which is a right of its own. current also checks that the journal
             // still lists the marked sale.
             t.exec("update DOC_EXP set IS_DEL = 1 where ID_DOC = :ID", {{"ID", id}});
             t.current(id);
             return id;
         },
         [](T& t, int) { t.ops->ADel(); }, [](T& t, int id) { return t.sale("IS_DEL", id); },
         SaleTexts::kAlreadyMarked},
        {Law::PaymentSums, "a cash document's amount changed",
         [](T& t) {
             // The day is opened for its clock and not for a sale: cashDoc dates the document and
             // limits its list by that clock.
             t.openDay(QTime(12, 0));
             t.cashEdit = [](FbDataset& d) { setField(d, "SYMA", Decimal{25000, 2}); };
             return t.cashDoc();
         },
         [](T& t, int) { t.cashJournal->change(); },
         [](T& t, int id) { return t.cashField("SYMA", id); }, RightTexts::kNoPaymentSum},
        {Law::CashDocKassa, "a cash document's desk changed",
         [](T& t) {
             t.openDay(QTime(12, 0));
             t.ensureRow("SPR_KASSA", "ID_KASSA", 2);
             t.cashEdit = [](FbDataset& d) { setField(d, "ID_KASSA", 2); };
             return t.cashDoc();
         },
         [](T& t, int) { t.cashJournal->change(); },
         [](T& t, int id) { return t.cashField("ID_KASSA", id); }, RightTexts::kNoCashDocKassa},
        {Law::CashDocDate, "a cash document's date changed",
         [](T& t) {
             t.openDay(QTime(12, 0));
             t.cashEdit = [&t](FbDataset& d) {
                 setField(d, "DOCDATE", t.clock.now().date().addDays(-1));
             };
             return t.cashDoc();
         },
         [](T& t, int) { t.cashJournal->change(); },
         [](T& t, int id) { return t.cashField("DOCDATE", id); }, RightTexts::kNoCashDocDate},
        {Law::ShiftNumbers, "a cash document's shift changed",
         [](T& t) {
             t.openDay(QTime(12, 0));
             t.cashEdit = [](FbDataset& d) { setField(d, "ID_SMENA", 77); };
             return t.cashDoc();
         },
         [](T& t, int) { t.cashJournal->change(); },
         [](T& t, int id) { return t.cashField("ID_SMENA", id); }, RightTexts::kNoShiftNumber},
        {Law::KassaReportX, "the X report taken", [](T& t) { return t.openRegister(); },
         [](T& t, int) { t.takeReport(FiscalReport::X); },
         [](T& t, int) { return t.kkm->calls().join(u';'); }, RightTexts::kNoReportX},
        {Law::KassaReportZ, "the Z report taken", [](T& t) { return t.openRegister(); },
         [](T& t, int) { t.takeReport(FiscalReport::Z); },
         [](T& t, int) { return t.kkm->calls().join(u';'); }, RightTexts::kNoReportZ},
        {Law::HallPowerOn, "a hall's power switched on by hand",
         [](T& t) { return t.addHall(QStringLiteral("Зал питания")); },
         [](T& t, int hall) {
             // The power functions return a result instead of showing a text, so it is turned into
             // its message here; the leading flag picks the wording for switching on.
             t.shown << QString::fromUtf8(HallPowerMessage(
                 true, HallPowerOn(t.conn(), t.power, t.session.User_Law, hall, 3, "уборка")));
         },
         [](T& t, int hall) { return t.hallPower(hall); }, RightTexts::kNoPowerOn},
        {Law::HallPowerOff, "a hall's power switched off by hand",
         [](T& t) { return t.addHall(QStringLiteral("Зал питания")); },
         [](T& t, int hall) {
             t.shown << QString::fromUtf8(HallPowerMessage(
                 false, HallPowerOff(t.conn(), t.power, t.session.User_Law, hall, 3)));
         },
         [](T& t, int hall) { return t.hallPower(hall); }, RightTexts::kNoPowerOff},
        {Law::HallsMoveServices, "a hall moved under another", [](T& t) { return t.twoHalls(); },
         [](T& t, int hall) {
             // MoveHall reports through its result alone. The text is added here just for NoRight,
             // so this row really checks the result code, and another failure would leave shown
             // empty and fail the denied pass.
             if (MoveHall(*t.hallList, t.session.User_Law, hall, t.movedUnder) ==
                 HallMoveResult::NoRight)
                 t.shown << QString::fromUtf8(RightTexts::kNoHallMove);
         },
         [](T& t, int hall) {
             return t.value("select ID_UPPER from SPR_ZAL where ID_ZAL = :ID", hall);
         },
         RightTexts::kNoHallMove},
    };
    for (const Row& row : rows) {
        for (const bool granted : {false, true}) {
            SCOPED_TRACE(QStringLiteral("right %1, %2, %3")
                             .arg(row.right)
                             .arg(QString::fromUtf8(row.operation))
                             .arg(granted ? "granted" : "denied")
                             .toStdString());
            // All other rights are granted, so a refusal in the denied pass is owed to the one
            // right under test, and a different right checked by mistake would let the operation
            // through.
            session.User_Law = AllRights(true);
            session.User_Law[row.right] = granted;
            // This comes before arrange, which installs the row's own edit; after it, the edit
            // would be lost and the operation would change nothing.
            headerEdit = periodEdit = goodsEdit = cashEdit = nullptr;
            power.calls.clear();
            const int id = row.arrange(*this);
            const QString before = row.stored(*this, id);
            // Texts from arranging are dropped, so what is found below was shown by the operation
            // itself.
            shown.clear();
            row.act(*this, id);
            const QString refusal = QString::fromUtf8(row.refusal);
            if (granted) {
                // Other messages are tolerated when the right is granted; just this refusal must
                // be absent. The stored state must also differ, so an operation that silently does
                // nothing does not pass for a permitted one.
                EXPECT_FALSE(shown.contains(refusal)) << shown.join(" | ").toStdString();
                EXPECT_NE(row.stored(*this, id), before);
            } else {
                // Both halves are needed: the text alone would miss an operation that refuses
                // after storing, and the unchanged state alone would miss one that stops without
                // telling the user why.
                EXPECT_TRUE(shown.contains(refusal)) << shown.join(" | ").toStdString();
                EXPECT_EQ(row.stored(*this, id), before);
            }
        }
    }
}
