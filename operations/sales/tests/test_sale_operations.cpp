// The creation and upkeep of sales and the guarded save of a period, without the window: the
// journal's questions, messages and cards are scripted.
#include "SalesTestDb.h"
#include "operations/RowChecks.h"
#include "operations/sales/PeriodCardRules.h"
#include "operations/sales/SaleOperations.h"
#include "operations/sales/SalesItems.h"
#include "operations/sales/SalesJournal.h"

#include <gtest/gtest.h>

namespace {

// Each callback the operations use to reach the user adds a line to the shown list and answers
// from a member the test sets. A test calls open() before anything else, because the journal and
// the operations are null until then. It then positions the journal, runs an operation and
// compares the list, the database and the journal's state.
class SaleOperationsTest : public SalesDbTest {
protected:
    // The tests that depend on a right overwrite its entry in User_Law. Such a change takes effect
    // even after open(), since the operations read this same session.
    SaleOperationsTest() { session.User_Law = AllRights(true); }

    // The journal on a day (hour 8 starts it), at noon unless said otherwise.
    void open(const QDate& day, QTime at = QTime(12, 0)) {
        clock.set(QDateTime(day, at));
        SalesSettings s;
        s.timeHourStart = 8;
        // A second call in one test replaces the journal and then the operations. The refresh
        // callback goes through the member, so it reaches the current journal.
        journal = journalOn(day, s);
        SaleOperations::Ui ui;
        ui.message = [this](const QString& t) { shown << QStringLiteral("message: ") + t; };
        ui.error = [this](const QString& t) { shown << QStringLiteral("error: ") + t; };
        // The question is recorded before the answer is given, so a test sees the same line
        // whether the user agrees or not.
        ui.ask = [this](const QString& t) {
            shown << QStringLiteral("ask: ") + t;
            return answer;
        };
        ui.headerCard = [this] {
            shown << QStringLiteral("header card");
            return headerOk;
        };
        // The line carries the hall and whether the start may be edited, so "period card 5 1"
        // means hall 5 with an editable start. The card itself is looked up when called, which
        // lets a test replace it after open().
        ui.periodCard = [this](const PeriodCardRequest& r) {
            shown << QStringLiteral("period card %1 %2").arg(r.idZal).arg(r.begEnabled);
            return periodCard(r);
        };
        ui.goodsCard = [this] {
            shown << QStringLiteral("goods card");
            return goodsCard();
        };
        // This check leaves no line in the shown list. A test sees its result through the message
        // that follows a failed check.
        ui.smenaIsCorrect = [this] { return smenaOk; };
        ui.showMonitor = [this](const TRegMonitorFilter& f) { monitor = f; };
        ui.refresh = [this] { journal->Refresh(); };
        ui.showPeriods = [] {};
        // Nothing sleeps here. The member is empty unless a test sets it, and calling an empty
        // std::function would throw, hence the test before the call.
        ui.pause = [this](int ms) {
            if (pause)
                pause(ms);
        };
        // Built last, from the new journal and the completed set of callbacks.
        ops = std::make_unique<SaleOperations>(*journal, session, ui);
    }

    int count(const QString& sql, const std::vector<std::pair<QString, FbValue>>& params) {
        return scalar(sql, params).toInt();
    }
    // Counts sales marked as deleted too, as there is no condition on IS_DEL. A zero therefore
    // means that no row of the hall is left at all.
    int salesOfHall(int hall) {
        return count("select count(*) from DOC_EXP where ID_ZAL = :Z", {{"Z", hall}});
    }
    // VID holds the code of the logged event and ID_OBJ_ZAG the sale it concerns.
    int logRows(int vid, int idDoc) {
        return count("select count(*) from LOG_USER_MONITOR where VID = :V and ID_OBJ_ZAG = :D",
                     {{"V", vid}, {"D", idDoc}});
    }
    // The refresh comes first because tests add and change sales by direct SQL after the journal
    // was read. A failed ASSERT leaves just this helper, so the calling test goes on and may
    // report further failures.
    void locate(int idDoc) {
        journal->Refresh();
        ASSERT_TRUE(journal->LocateSale(idDoc));
    }
    // Line numbers start from 1 in each sale, so the journal must already stand on the right sale
    // when this is called.
    void locatePeriod(int idStr) { ASSERT_TRUE(journal->QDocExpTimes().locate("ID_STR", idStr)); }

    // Members are destroyed in reverse order: the operations go first, then the journal and the
    // session they were given by reference.
    TUserSession session;
    std::unique_ptr<SalesJournal> journal;
    std::unique_ptr<SaleOperations> ops;
    // Everything the user would have seen, in order. open() does not clear it, so a test that runs
    // several cases clears it itself.
    QStringList shown;
    bool answer = true;
    bool smenaOk = true;
    bool headerOk = true;
    // By default the card acts as a user who presses OK once: it saves, and closes as accepted
    // only if the period was stored. An exception from the save passes straight through to the
    // operation.
    std::function<bool(const PeriodCardRequest&)> periodCard = [](const PeriodCardRequest& r) {
        return r.save() == PeriodSaveResult::Saved;
    };
    std::function<bool()> goodsCard = [] { return true; };
    // Empty until the monitor is asked for, so a test can tell "not opened" from "opened with a
    // default filter".
    std::optional<TRegMonitorFilter> monitor;
    std::function<void(int)> pause;
};

} // namespace

// Cells are counted from the display start, which is itself a number of cells from midnight, and
// the end is the far edge of the last cell. For cells 4 to 7 of 30 minutes with start 16, the span
// begins at (16 + 4) * 30 = 600 minutes, 10:00, and ends at (16 + 7 + 1) * 30 = 720 minutes,
// 12:00.
TEST(PlannerPick, SpanOfTheSelectedCellsFromTheDisplayStart) {
    const QDate d(2033, 3, 1);
    struct Case {
        int first, last, displayStart, unit;
        QDateTime begin, end;
    } cases[] = {
        {0, 0, 16, 30, QDateTime(d, QTime(8, 0)), QDateTime(d, QTime(8, 30))},
        {4, 7, 16, 30, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(12, 0))},
        // cells after midnight belong to the next calendar day
        {32, 34, 16, 30, QDateTime(d.addDays(1), QTime(0, 0)),
         QDateTime(d.addDays(1), QTime(1, 30))},
        {1, 1, 8, 45, QDateTime(d, QTime(6, 45)), QDateTime(d, QTime(7, 30))},
    };
    // The first cell differs in every case, so printing it is enough to tell which one failed.
    for (const Case& c : cases) {
        const PlannerPick p = PlannerPickOf(d, 7, c.first, c.last, c.displayStart, c.unit);
        EXPECT_EQ(p.idZal, 7);
        EXPECT_EQ(p.begin, c.begin) << c.first;
        EXPECT_EQ(p.end, c.end) << c.first;
    }
}

// --- Period card rules ----------------------------------------------------------------------

TEST(PeriodOkChecks, RefusalsInTheirOrder) {
    // Three moments an hour apart. The cases use them both as the period's bounds and as the
    // current time, so a start in the past is simply a "now" that is later than the start.
    const QDateTime t9(QDate(2033, 5, 2), QTime(9, 0)), t10 = t9.addSecs(3600),
                                                        t11 = t9.addSecs(7200);
    auto free = [] { return true; };
    auto taken = [] { return false; };
    // The second value is true just for the past-time refusal, the one after which no further
    // check reports: with the time taken and no tariff as well, that case still expects a single
    // refusal. A wrong interval, by contrast, lets the later checks add theirs.
    const PeriodRefusal interval{"Неправильно задан интервал бронирования", false};
    const PeriodRefusal past{"У вас нет права на планирование сеансов на прошедшее время", true};
    const PeriodRefusal busy{"Время занято", false};
    const PeriodRefusal negative{"Количество не может быть < 0", false};
    const PeriodRefusal noTariff{"Не выбран тариф", false};
    struct Case {
        const char* what;
        QDateTime begin, end;
        bool begEnabled, right33;
        QDateTime now;
        std::function<bool()> timeFree;
        // A Decimal is given as units and scale, so {1000, 3} is 1.000 and {-1, 3} is -0.001, the
        // smallest count below zero at that scale.
        Decimal cnt;
        // 0 stands for no tariff chosen. It is reported when the count is zero or more; a negative
        // count is reported in its place.
        int tariff;
        std::vector<PeriodRefusal> refusals;
    } cases[] = {
        {"all well", t10, t11, true, false, t9, free, {1000, 3}, 1, {}},
        {"end = start, later checks run",
         t10,
         t10,
         true,
         false,
         t9,
         taken,
         {-1000, 3},
         1,
         {interval, busy, negative}},
        {"past start, enabled, no right 33", t9, t11, true, false, t10, taken, {0, 3}, 0, {past}},
        {"past start, right 33", t9, t11, true, true, t10, free, {1000, 3}, 1, {}},
        {"past start, disabled", t9, t11, false, false, t10, free, {1000, 3}, 1, {}},
        {"taken time", t10, t11, true, false, t9, taken, {1000, 3}, 1, {busy}},
        {"count below 0 hides no tariff", t10, t11, true, false, t9, free, {-1, 3}, 0, {negative}},
        {"no tariff", t10, t11, true, false, t9, free, {0, 3}, 0, {noTariff}},
    };
    for (const Case& c : cases) {
        PeriodOkInput in;
        in.begin = c.begin;
        in.end = c.end;
        in.begEnabled = c.begEnabled;
        in.mayPlanPast = c.right33;
        in.now = c.now;
        in.timeFree = c.timeFree;
        in.cnt = c.cnt;
        in.tariff = c.tariff;
        // The whole list is compared, so an extra refusal or a different order fails as well as a
        // missing one.
        EXPECT_EQ(PeriodOkRefusals(in), c.refusals) << c.what;
    }
}

// --- Creation --------------------------------------------------------------------------------

TEST_F(SaleOperationsTest, PlannerSaleWithoutAValidPriceListStillOpensTheCardAndOkStoresIt) {
    const QDate day = freshDay();
    const int hall = addHall("Создание");
    // Nine o'clock is an hour before the chosen start, so the sale does not count as planned for
    // past time.
    open(day, QTime(9, 0));
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(12, 0));
    // No price list is added for this day. The card opens all the same, and the fixture's default
    // card then saves the period.
    ops->AAdd(true, PlannerPick{hall, b, e});

    EXPECT_EQ(shown, QStringList{QStringLiteral("period card %1 1").arg(hall)});
    // The hall is new to this test, so one sale in it must be the one just made. The ASSERT guards
    // the next query, which looks the sale up by its hall.
    ASSERT_EQ(salesOfHall(hall), 1);
    const int id = scalar("select ID_DOC from DOC_EXP where ID_ZAL = :Z", {{"Z", hall}}).toInt();
    EXPECT_EQ(scalar("select DOCDATE from DOC_EXP where ID_DOC = :D", {{"D", id}}).toDate(), day);
    EXPECT_EQ(
        scalar("select DATETIME_BEG from DOC_EXP where ID_DOC = :D", {{"D", id}}).toDateTime(), b);
    EXPECT_EQ(
        scalar("select DATETIME_END from DOC_EXP where ID_DOC = :D", {{"D", id}}).toDateTime(), e);
    // The period is stored together with the sale and gets the first line number of it.
    EXPECT_EQ(count("select count(*) from DOC_EXP_TIMES where ID_DOC = :D and ID_STR = 1 and "
                    "VID = 1",
                    {{"D", id}}),
              1);
    EXPECT_EQ(logRows(kLogSaleCreated, id), 1);
    // The journal is left standing on the new sale, which other tests rely on to get its number.
    EXPECT_EQ(journal->CurrentIdDoc(), id);
    // All of it committed: another workstation sees the sale and its log row.
    auto other = sharedOperDb().attachAgain();
    // The code is written out as a number here, so the value stored in the table is pinned too. It
    // lies within the 6000 to 6999 range the monitor test expects.
    FbQuery q(*other, "select count(*) from LOG_USER_MONITOR where VID = 6001 and ID_OBJ_ZAG = :D");
    q.setParam("D", id);
    EXPECT_EQ(q.scalar().toInt(), 1);
}

// Another workstation saving a period or starting a visit in a hall holds the hall's row for a
// moment: a new sale of the hall waits for it and is stored, rather than failing on the lock.
// One held all along is refused as taken, with nothing stored and the hall not kept.
TEST_F(SaleOperationsTest, PlannerSaleWaitsForAHallAnotherWorkstationHoldsForAMoment) {
    const QDate day = freshDay();
    const int hall = addHall("Занят на миг");
    // The hall was added in this connection's open transaction. Without the commit the other
    // connection would not see the row, and so could not lock it.
    conn().defaultTransaction().commitRetaining();
    open(day, QTime(9, 0));
    auto other = sharedOperDb().attachAgain();
    // "With lock" keeps the row locked until the transaction ends. Firebird locks such rows as
    // they are fetched, so the call to next() is part of taking the lock.
    const auto hold = [&] {
        FbQuery q(*other, "select ID_ZAL from SPR_ZAL where ID_ZAL = :Z with lock");
        q.setParam("Z", hall);
        q.exec();
        q.next();
    };
    hold();
    int pauses = 0;
    // The lock outlasts the first pause and is released during the second, so the third attempt
    // gets the hall.
    pause = [&](int) {
        if (++pauses == 2)
            other->defaultTransaction().commitRetaining();
    };
    ops->AAdd(true, PlannerPick{hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0))});
    EXPECT_EQ(pauses, 2);
    // No message about the wait reaches the user; the card simply opens once the hall is free.
    EXPECT_EQ(shown, QStringList{QStringLiteral("period card %1 1").arg(hall)});
    EXPECT_EQ(salesOfHall(hall), 1);

    hold();
    pauses = 0;
    // This time the pause just counts and the lock stays, so every attempt fails.
    pause = [&](int) { ++pauses; };
    shown.clear();
    ops->AAdd(true, PlannerPick{hall, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(13, 0))});
    // The refusal comes before any card, so the user does not fill one in for a hall that cannot
    // be had.
    EXPECT_EQ(shown, QStringList{QStringLiteral("message: Время занято")});
    // Pauses lie between attempts, with none after the last: twenty attempts make nineteen.
    EXPECT_EQ(pauses, 19); // tried twenty times
    // Still the one sale from the first half of the test.
    EXPECT_EQ(salesOfHall(hall), 1);
    // The other connection drops its own lock first, so the next attempt to take the row can fail
    // only if this workstation still holds it.
    other->defaultTransaction().commitRetaining();
    // This workstation holds nothing of the hall: another one takes it at once.
    EXPECT_NO_THROW(hold());
    // Ends the last lock, so the hall's row is not left held when the test finishes.
    other->defaultTransaction().commitRetaining();
}

TEST_F(SaleOperationsTest, PlannerSaleRefusedOrDroppedLeavesNoSale) {
    const QDate day = freshDay();
    const int hall = addHall("Без продажи");
    const int price = freshId();
    addPriceList(price, day, day, "Дневной");
    // A tariff for any time is narrowed to the hours 8 to 12. The pick at 14:00 falls outside it,
    // while the cancelled case at 09:00 falls inside and so gets as far as the card.
    TariffLine morning = AnyTimeTariff(price, 1, "Час", Decimal{50000, 2}, hall);
    morning.filterHourBeg = 8;
    morning.filterHourEnd = 12;
    addTariff(morning);
    const QDateTime b(day, QTime(14, 0)), e(day, QTime(15, 0));
    // The first three cases stop before the card, so their cardOk has no effect; the list of what
    // was shown proves the card did not open. Just the last case reaches it and cancels.
    struct Case {
        const char* what;
        bool smenaOk;
        bool plannerPage;
        std::optional<PlannerPick> pick;
        bool cardOk;
        QStringList shown;
    } cases[] = {
        {"shift older than a day",
         false,
         true,
         PlannerPick{hall, b, e},
         true,
         {QStringLiteral("message: Смена превысила 24 часа. Необходимо открыть новую смену")}},
        {"selection without cells", true, true, std::nullopt, true, {}},
        {"no tariff of the first list fits",
         true,
         true,
         PlannerPick{hall, b, e},
         true,
         {QStringLiteral("message: Не удалось подобрать тариф по прайсу")}},
        {"card cancelled",
         true,
         true,
         PlannerPick{hall, QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 0))},
         false,
         {QStringLiteral("period card %1 1").arg(hall)}},
    };
    for (const Case& c : cases) {
        // Each case starts with a new journal at 08:00, before every start used here, so no
        // refusal about past time can get in the way.
        open(day, QTime(8, 0));
        shown.clear();
        smenaOk = c.smenaOk;
        // This card returns its answer without calling save, as a user would who closes it without
        // OK.
        periodCard = [&c](const PeriodCardRequest&) { return c.cardOk; };
        ops->AAdd(c.plannerPage, c.pick);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(salesOfHall(hall), 0) << c.what;
        // The period being entered must be dropped along with the sale. A dataset left in Insert
        // would carry the abandoned row into the next operation.
        EXPECT_EQ(journal->QDocExpTimes().state(), FbDataset::State::Browse) << c.what;
    }
}

// The cells after midnight of a journal day are checked against the price lists of their own
// date, as the period card prices them.
TEST_F(SaleOperationsTest, PlannerCheckTakesThePriceListsOfTheStartsDate) {
    // Today's list covers the hours 8 to 24 and tomorrow's list covers any time. A start at 01:00
    // finds a tariff only if tomorrow's list is used; today's would give the message that no
    // tariff fits.
    const QDate day = freshDay();
    const int hall = addHall("Ночь");
    const int today = freshId(), tomorrow = freshId();
    addPriceList(today, day, day, "Сегодня");
    TariffLine evening = AnyTimeTariff(today, 1, "Час", Decimal{50000, 2}, hall);
    evening.filterHourBeg = 8;
    evening.filterHourEnd = 24;
    addTariff(evening);
    addPriceList(tomorrow, day.addDays(1), day.addDays(1), "Завтра");
    addTariff(AnyTimeTariff(tomorrow, 1, "Час", Decimal{70000, 2}, hall));
    open(day, QTime(8, 0));
    // With 30-minute cells and a display start of 16, cell 34 begins at (16 + 34) * 30 = 1500
    // minutes, which is 25:00 of the journal's day and so 01:00 of the next date.
    ops->AAdd(true, PlannerPickOf(day, hall, 34, 35, 16, 30)); // 01:00-02:00 of the next day
    EXPECT_EQ(shown, QStringList{QStringLiteral("period card %1 1").arg(hall)});
    EXPECT_EQ(salesOfHall(hall), 1);
}

// A sale added from the list goes through the header card and not the period card, so it has a
// date but no hall, no planned start and no period line.
TEST_F(SaleOperationsTest, ListSaleHasNoHallAndNoPeriod) {
    const QDate day = freshDay();
    open(day);
    const int before = journal->QDocExp().rowCount();
    // The first attempt is cancelled on the header card, and the journal must keep the number of
    // rows it had.
    headerOk = false;
    ops->AAdd(false, std::nullopt);
    EXPECT_EQ(journal->QDocExp().rowCount(), before);
    headerOk = true;
    ops->AAdd(false, std::nullopt);
    // Two header cards and nothing else: the period card does not open on this path, accepted or
    // not.
    EXPECT_EQ(shown, (QStringList{"header card", "header card"}));
    const int id = journal->CurrentIdDoc();
    ASSERT_GT(id, 0);
    EXPECT_EQ(scalar("select ID_ZAL from DOC_EXP where ID_DOC = :D", {{"D", id}}).toInt(), 0);
    EXPECT_EQ(scalar("select DOCDATE from DOC_EXP where ID_DOC = :D", {{"D", id}}).toDate(), day);
    EXPECT_TRUE(scalar("select DATETIME_BEG from DOC_EXP where ID_DOC = :D", {{"D", id}}).isNull());
    EXPECT_EQ(count("select count(*) from DOC_EXP_TIMES where ID_DOC = :D", {{"D", id}}), 0);
}

// --- Deletion mark -------------------------------------------------------------------------

TEST_F(SaleOperationsTest, DeletionMarkFollowsRightsStateAndPayments) {
    const QDate day = freshDay();
    const int hall = addHall("Удаление");
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(11, 0));
    // The state each sale is brought to before the attempt. Open has an actual start without an
    // end, Closed has both, and the two payment kinds differ in whether the payment itself is
    // marked as deleted.
    enum Kind { Planned, Open, Closed, MarkedDeleted, LivePayment, DeletedPaymentOnly };
    // The cases also fix which check comes first. An open sale without right 23 gets the general
    // refusal, and with it the request to stop the visit. A live payment blocks deletion whatever
    // the rights. Removing the mark needs right 24 and not right 23.
    struct Case {
        const char* what;
        Kind kind;
        bool right23, right24;
        QStringList shown;
        int isDelAfter;
        int logCode; // 0: none written
    } cases[] = {
        {"planned", Planned, false, false, {"ask: Удалить?"}, 1, kLogSaleMarked},
        {"closed without right 23",
         Closed,
         false,
         true,
         {"message: Запрещено удалять открытые и закрытые продажи"},
         0,
         0},
        {"closed with right 23", Closed, true, false, {"ask: Удалить?"}, 1, kLogSaleMarked},
        {"open with right 23",
         Open,
         true,
         true,
         {"message: Посещение открыто - сначала остановите его"},
         0,
         0},
        {"open without right 23",
         Open,
         false,
         true,
         {"message: Запрещено удалять открытые и закрытые продажи"},
         0,
         0},
        {"live payment", LivePayment, true, true, {"message: По продаже есть оплата"}, 0, 0},
        {"deleted payment only",
         DeletedPaymentOnly,
         false,
         false,
         {"ask: Удалить?"},
         1,
         kLogSaleMarked},
        {"marked, without right 24",
         MarkedDeleted,
         true,
         false,
         {"message: Документ уже помечен на удаление"},
         1,
         0},
        {"marked, with right 24",
         MarkedDeleted,
         false,
         true,
         {"ask: Отменить пометку на удаление?"},
         0,
         kLogSaleUnmarked},
    };
    // One journal serves all the cases. The rights are changed on the session between them, and
    // locate() rereads the rows each time.
    open(day);
    for (const Case& c : cases) {
        // MarkedDeleted is the one kind that starts with IS_DEL already set.
        const int id = addSale(hall, b, e, c.kind == MarkedDeleted ? 1 : 0);
        addPeriod(id, 1, b, e);
        if (c.kind == Open || c.kind == Closed)
            exec("update DOC_EXP set DATETIME_BEG_FACT = :B where ID_DOC = :D",
                 {{"B", b}, {"D", id}});
        if (c.kind == Closed)
            exec("update DOC_EXP set DATETIME_END_FACT = :E where ID_DOC = :D",
                 {{"E", e}, {"D", id}});
        if (c.kind == LivePayment || c.kind == DeletedPaymentOnly)
            addPayment(id, 1, 1, Decimal{10000, 2}, c.kind == DeletedPaymentOnly ? 1 : 0);
        // These two entries are the rights 23 and 24 that the case names speak of.
        session.User_Law[Law::SalesDelete] = c.right23;
        session.User_Law[Law::SalesUndelete] = c.right24;
        locate(id);
        shown.clear();
        ops->ADel();
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(scalar("select IS_DEL from DOC_EXP where ID_DOC = :D", {{"D", id}}).toInt(),
                  c.isDelAfter)
            << c.what;
        // Both codes are checked each time. An expected code of 0 matches neither, so a refused
        // attempt must leave no row of either kind.
        for (int code : {kLogSaleMarked, kLogSaleUnmarked})
            EXPECT_EQ(logRows(code, id), code == c.logCode ? 1 : 0) << c.what << " " << code;
    }
    // "No" changes nothing.
    const int kept = addSale(hall, b, e);
    locate(kept);
    answer = false;
    ops->ADel();
    EXPECT_EQ(scalar("select IS_DEL from DOC_EXP where ID_DOC = :D", {{"D", kept}}).toInt(), 0);
}

// The sale is given a period and a goods line so that the operations on them have a row to work
// on; what stops them is the sale's mark.
TEST_F(SaleOperationsTest, ADeletedSaleRefusesEveryChange) {
    const QDate day = freshDay();
    const int hall = addHall("Удаленная");
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(11, 0));
    const int id = addSale(hall, b, e, 1);
    addPeriod(id, 1, b, e);
    addGoods(id, 1, Decimal{10000, 2}, Decimal{1000, 3});
    open(day);
    locate(id);
    const QString refused = QStringLiteral("message: Продажа удалена - изменение запрещено");
    for (auto op :
         {&SaleOperations::AMod, &SaleOperations::ACntAdd, &SaleOperations::ACntMod,
          &SaleOperations::ACntDel, &SaleOperations::ATimesMod, &SaleOperations::ATimesDel}) {
        shown.clear();
        ((*ops).*op)();
        // The refusal must be the one thing shown. A card or a question opened before it would add
        // a line and fail the comparison.
        EXPECT_EQ(shown, QStringList{refused});
    }
}

// --- Periods ---------------------------------------------------------------------------------

TEST_F(SaleOperationsTest, OnlyAnEdgePeriodIsDeletedWithTheRightsItNeeds) {
    const QDate day = freshDay();
    const int hall = addHall("Периоды");
    auto at = [&](int h) { return QDateTime(day, QTime(h, 0)); };
    // The sale has three periods in a row, and removing the middle one would leave a gap in its
    // span. That attempt is dropped without any message, whereas a missing right gives an error.
    struct Case {
        const char* what;
        int period; // 1, 2 or 3 of 10-11, 11-12, 12-13
        // At 10:30 the first period, 10:00 to 11:00, is still running, yet it counts as past: its
        // start decides, not its end.
        QTime now;
        bool started, right33, right34;
        QStringList shown;
        bool deleted;
    } cases[] = {
        {"middle one", 2, QTime(9, 0), false, true, true, {}, false},
        {"last one", 3, QTime(9, 0), false, false, false, {"ask: Удалить?"}, true},
        {"first one", 1, QTime(9, 0), false, false, false, {"ask: Удалить?"}, true},
        {"started, without right 34",
         3,
         QTime(9, 0),
         true,
         true,
         false,
         {"error: У вас нет права удалять период в активированной продаже"},
         false},
        {"started, with right 34", 3, QTime(9, 0), true, false, true, {"ask: Удалить?"}, true},
        {"in the past, without right 33",
         1,
         QTime(10, 30),
         false,
         false,
         true,
         {"error: У вас нет права на планирование сеансов на прошедшее время"},
         false},
        {"in the past, with right 33",
         1,
         QTime(10, 30),
         false,
         true,
         false,
         {"ask: Удалить?"},
         true},
    };
    for (const Case& c : cases) {
        const int id = addSale(hall, at(10), at(13));
        // Period p runs from hour 9 + p to 10 + p, so the three cover 10:00 to 13:00. Each costs
        // 100.00 for a count of 1.000, making 300.00 in all.
        for (int p = 1; p <= 3; ++p)
            addPeriod(id, p, at(9 + p), at(10 + p), 1, Decimal{10000, 2}, Decimal{1000, 3});
        if (c.started)
            exec("update DOC_EXP set DATETIME_BEG_FACT = :B where ID_DOC = :D",
                 {{"B", at(10)}, {"D", id}});
        session.User_Law[Law::SalesPast] = c.right33;
        session.User_Law[Law::SalesDeletePeriod] = c.right34;
        // Opened anew in each case to set the case's own time, and after the rows were added so
        // the journal reads them.
        open(day, c.now);
        locate(id);
        // Must follow locate(), which moves the journal to the sale whose periods are searched.
        locatePeriod(c.period);
        ops->ATimesDel();
        EXPECT_EQ(shown, c.shown) << c.what;
        // open() keeps earlier lines, so they are cleared here for the next case.
        shown.clear();
        const int left = count("select count(*) from DOC_EXP_TIMES where ID_DOC = :D", {{"D", id}});
        EXPECT_EQ(left, c.deleted ? 2 : 3) << c.what;
        if (c.deleted) {
            // The span and the total follow the periods left, committed.
            auto other = sharedOperDb().attachAgain();
            FbQuery q(*other, "select SYMA, DATETIME_BEG, DATETIME_END from DOC_EXP "
                              "where ID_DOC = :D");
            q.setParam("D", id);
            q.exec();
            ASSERT_TRUE(q.next());
            // Two periods of 100.00 remain whichever edge was removed.
            EXPECT_EQ(q.value(0).toExactDecimal(), (Decimal{20000, 2})) << c.what;
            // Removing the first period moves the sale's start to 11:00, and removing the last
            // moves its end to 12:00. The opposite edge stays where it was.
            EXPECT_EQ(q.value(1).toDateTime(), at(c.period == 1 ? 11 : 10)) << c.what;
            EXPECT_EQ(q.value(2).toDateTime(), at(c.period == 3 ? 12 : 13)) << c.what;
        }
    }
}

// The first sale takes 10:00 to 11:00 and the second 12:00 to 13:00 in the same hall, so the first
// can be extended by an hour at most.
TEST_F(SaleOperationsTest, ChangedPeriodIsSavedThroughTheCardAndTheSaleRecalculated) {
    const QDate day = freshDay();
    const int hall = addHall("Изменение периода");
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(11, 0));
    const int id = addSale(hall, b, e);
    addPeriod(id, 1, b, e, 1, Decimal{10000, 2}, Decimal{1000, 3});
    const int other = addSale(hall, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(13, 0)));
    addPeriod(other, 1, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(13, 0)));
    open(day, QTime(9, 0));
    locate(id);
    locatePeriod(1);
    // The card reads this variable by reference, so changing it later changes what the second
    // attempt types.
    QDateTime newEnd(day, QTime(12, 30));
    std::optional<PeriodSaveResult> result;
    // Edits the journal's period row directly, as the fields of a card would, and then asks for
    // the save. The result is kept because the operation does not return it.
    periodCard = [&](const PeriodCardRequest& r) {
        FbDataset& t = journal->QDocExpTimes();
        t.setField("TIME_END", newEnd);
        t.setField("CNT_PRICE", Decimal{2000, 3});
        result = r.save();
        return result == PeriodSaveResult::Saved;
    };
    // An end at 12:30 overlaps the other sale by half an hour.
    ops->ATimesMod();
    // Into the other sale's hour: the card would stay open; here it gives up.
    EXPECT_EQ(result, PeriodSaveResult::TimeTaken);
    EXPECT_EQ(
        scalar("select TIME_END from DOC_EXP_TIMES where ID_DOC = :D", {{"D", id}}).toDateTime(),
        e);
    // Since the card was closed without a save, the edit has to be cancelled and the row returned
    // to browsing.
    EXPECT_EQ(journal->QDocExpTimes().state(), FbDataset::State::Browse);

    // An end at 12:00 only touches the start of the other sale, and periods that touch do not
    // collide.
    newEnd = QDateTime(day, QTime(12, 0));
    locate(id);
    locatePeriod(1);
    ops->ATimesMod();
    EXPECT_EQ(result, PeriodSaveResult::Saved);
    EXPECT_EQ(shown.last(), QStringLiteral("period card %1 1").arg(hall));
    EXPECT_EQ(
        scalar("select DATETIME_END from DOC_EXP where ID_DOC = :D", {{"D", id}}).toDateTime(),
        newEnd);
    // The count was changed to 2.000 at a price of 100.00, so the total becomes 200.00.
    EXPECT_EQ(scalar("select SYMA from DOC_EXP where ID_DOC = :D", {{"D", id}}).toExactDecimal(),
              (Decimal{20000, 2}));

    // A started sale keeps its start.
    exec("update DOC_EXP set DATETIME_BEG_FACT = :B where ID_DOC = :D", {{"B", b}, {"D", id}});
    // The actual start was written by direct SQL, so the journal has to be refreshed before the
    // operation can see it.
    locate(id);
    locatePeriod(1);
    // The card is cancelled at once, as just the request it receives matters here.
    periodCard = [](const PeriodCardRequest&) { return false; };
    ops->ATimesMod();
    // The trailing 0 means the start was not offered for editing, because the visit has already
    // begun.
    EXPECT_EQ(shown.last(), QStringLiteral("period card %1 0").arg(hall));
}

// --- Goods lines -----------------------------------------------------------------------------

TEST_F(SaleOperationsTest, GoodsLinesChangeTheTotalsOtherWorkstationsSee) {
    const QDate day = freshDay();
    const int hall = addHall("Товары");
    const int id = addSale(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)));
    const int tea = addItem(QStringLiteral("Чай товаров"));
    open(day);
    locate(id);
    auto other = sharedOperDb().attachAgain();
    // Read through a second connection, so a total left uncommitted by the operation would not be
    // seen and the check would fail.
    auto totalElsewhere = [&] {
        other->defaultTransaction().commitRetaining();
        FbQuery q(*other, "select SYMA from DOC_EXP where ID_DOC = :D");
        q.setParam("D", id);
        return q.scalar().toExactDecimal();
    };
    FbDataset& cnt = journal->QDocExpCnt();
    // This card runs while the new line is being entered, so the defaults can be checked before
    // they are overwritten.
    goodsCard = [&] {
        // A new line comes with one piece at no price and no discount, in the current shift.
        EXPECT_EQ(cnt.field("CNT").toExactDecimal(), (Decimal{1000, 3}));
        EXPECT_EQ(cnt.field("ZENA").toExactDecimal(), (Decimal{0, 2}));
        EXPECT_EQ(cnt.field("PRC_DISCOUNT").toExactDecimal(), (Decimal{0, 2}));
        EXPECT_EQ(cnt.field("ID_SMENA").toInt(), ops->CurrentSmena());
        cnt.setField("ID_TOV", tea);
        cnt.setField("ZENA", Decimal{9999, 2});
        cnt.setField("CNT", Decimal{3000, 3});
        cnt.setField("PRC_DISCOUNT", Decimal{1000, 2});
        return true;
    };
    ops->ACntAdd();
    // Three pieces at 99.99 make 299.97, and less 10 percent that is 269.973, stored as 269.97.
    EXPECT_EQ(totalElsewhere(), (Decimal{26997, 2}));

    goodsCard = [&] {
        cnt.setField("CNT", Decimal{1000, 3});
        return true;
    };
    ops->ACntMod();
    // One piece at 99.99 less 10 percent is 89.991, stored as 89.99. The price and discount typed
    // earlier stay on the line.
    EXPECT_EQ(totalElsewhere(), (Decimal{8999, 2}));

    // The first attempt is answered "no", so the total seen elsewhere must not move. The second
    // removes the line and brings the total to zero.
    answer = false;
    ops->ACntDel();
    EXPECT_EQ(totalElsewhere(), (Decimal{8999, 2}));
    answer = true;
    ops->ACntDel();
    EXPECT_EQ(totalElsewhere(), (Decimal{0, 2}));
    EXPECT_EQ(shown, (QStringList{"goods card", "goods card", "ask: Удалить?", "ask: Удалить?"}));
}

// Another workstation holds the sale for a moment (its header being saved there) when a goods
// line or a new sale's period is saved: the save says so, the card opens again (or stays open)
// with what was typed, and the next OK, once the sale is let go, stores it.
TEST_F(SaleOperationsTest, ACardMeetingTheSaleHeldElsewhereKeepsWhatWasTypedForTheNextOk) {
    const QDate day = freshDay();
    const int hall = addHall("Занятая продажа");
    const int id = addSale(hall, QDateTime(day, QTime(8, 0)), QDateTime(day, QTime(9, 0)));
    const int tea = addItem(QStringLiteral("Чай занятой продажи"));
    // The sale must be committed before the other connection can find and hold it.
    conn().defaultTransaction().commitRetaining();
    open(day);
    locate(id);
    auto other = sharedOperDb().attachAgain();
    // An update left uncommitted keeps the sale's row locked. The count of affected rows is
    // checked because an update that found no row would hold nothing, and the test would pass
    // through without a conflict.
    const auto hold = [&](int sale) {
        FbQuery q(*other, "update DOC_EXP set KOMMENT = 'Иванов' where ID_DOC = :D");
        q.setParam("D", sale);
        q.exec();
        ASSERT_EQ(q.rowsAffected(), 1);
    };
    const QString held = QStringLiteral("error: ") + QString::fromUtf8(FbError::kLockConflict);

    FbDataset& cnt = journal->QDocExpCnt();
    int cards = 0;
    // The hold is taken inside the card, after it opened, so the conflict arises at the save. When
    // the operation opens the card a second time, the card lets the sale go and accepts what is
    // already there.
    goodsCard = [&] {
        if (++cards == 1) {
            cnt.setField("ID_TOV", tea);
            cnt.setField("ZENA", Decimal{1250, 2});
            cnt.setField("CNT", Decimal{2000, 3});
            hold(id);
            return true;
        }
        // Opened again as typed, a new line still.
        EXPECT_EQ(cnt.state(), FbDataset::State::Insert);
        EXPECT_EQ(cnt.field("ID_TOV").toInt(), tea);
        EXPECT_EQ(cnt.field("ZENA").toExactDecimal(), (Decimal{1250, 2}));
        EXPECT_EQ(cnt.field("CNT").toExactDecimal(), (Decimal{2000, 3}));
        other->defaultTransaction().commitRetaining();
        return true;
    };
    ops->ACntAdd();
    EXPECT_EQ(cards, 2);
    // The three entries are the card, the error and the card again.
    ASSERT_EQ(shown.size(), 3) << shown.join('|').toStdString();
    // The error begins with the general lock text, followed by further details on the next line,
    // so just the beginning is compared.
    EXPECT_TRUE(shown[1].startsWith(held + u'\n')) << shown[1].toStdString();
    // Two pieces at 12.50 make 25.00. The count of one also shows that the failed attempt left no
    // second line.
    EXPECT_EQ(count("select count(*) from DOC_EXP_CNT where ID_DOC = :D and ID_TOV = :T and "
                    "SYMA = 25",
                    {{"D", id}, {"T", tea}}),
              1);

    // A new sale on planner cells: its period card stays open over the held sale.
    shown.clear();
    int oks = 0;
    // Unlike the goods card, which the operation opens again, this one catches the conflict itself
    // and stays open, so the loop stands for repeated presses of OK in one card.
    periodCard = [&](const PeriodCardRequest& r) {
        FbDataset& times = journal->QDocExpTimes();
        times.setField("ZENA_PRICE", Decimal{30000, 2});
        times.setField("CNT_PRICE", Decimal{1000, 3});
        // The new sale is held by its number while its card is open. The check in hold() passes
        // only if the other connection can already see the sale, so it is committed before the
        // period is.
        hold(journal->CurrentIdDoc());
        for (;;) {
            ++oks;
            try {
                return r.save() == PeriodSaveResult::Saved;
            } catch (const FbError& e) {
                EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
                // A second conflict, or an error of another kind, ends the card. Without this the
                // loop could go on for ever if the hold were not released.
                if (!e.isLockConflict() || oks > 1)
                    return false;
                shown << QStringLiteral("error: ") + e.text();
            }
            // After the failed save the period is still a new row with the typed price and the
            // planned start, so the next OK can store it without entering anything again.
            EXPECT_EQ(times.state(), FbDataset::State::Insert);
            EXPECT_EQ(times.field("ZENA_PRICE").toExactDecimal(), (Decimal{30000, 2}));
            EXPECT_EQ(times.field("TIME_BEG").toDateTime(), QDateTime(day, QTime(14, 0)));
            other->defaultTransaction().commitRetaining();
        }
    };
    ops->AAdd(true, PlannerPick{hall, QDateTime(day, QTime(14, 0)), QDateTime(day, QTime(15, 0))});
    EXPECT_EQ(oks, 2);
    // One card and one error: the card was opened just once although OK was pressed twice.
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[1].startsWith(held + u'\n')) << shown[1].toStdString();
    const int sale = journal->CurrentIdDoc();
    EXPECT_EQ(count("select count(*) from DOC_EXP_TIMES where ID_DOC = :D and ID_STR = 1 and "
                    "SYMA = 300",
                    {{"D", sale}}),
              1);
    // The comment written by the other connection and the total computed by this save are both
    // there, so the recalculation did not overwrite the other workstation's change.
    EXPECT_EQ(scalar("select SYMA || '/' || KOMMENT from DOC_EXP where ID_DOC = :D", {{"D", sale}})
                  .toString(),
              QStringLiteral("300.00/Иванов"));
}

TEST_F(SaleOperationsTest, AGoodsLineWithoutASellableItemOrAtANegativePriceIsRefusedAndShownAgain) {
    const QDate day = freshDay();
    const int id = addSale(addHall("Отказы товаров"), QDateTime(day, QTime(10, 0)),
                           QDateTime(day, QTime(11, 0)));
    // The next line adds an item under this one, which makes it a group and so not something that
    // can be sold.
    const int bar = addItem(QStringLiteral("Бар отказов"));
    addItem(QStringLiteral("Сок отказов"), Decimal{5000, 2}, bar);
    const int tea = addItem(QStringLiteral("Чай отказов"), Decimal{25000, 2});
    open(day);
    locate(id);
    FbDataset& cnt = journal->QDocExpCnt();
    const struct {
        const char* what;
        FbValue idTov;
        Decimal zena;
        QString refusal;
    } cases[] = {
        {"no item", FbValue(), {0, 2}, GoodsLineTexts::kNoGoods},
        {"an item that is not there", FbValue(999999), {100, 2}, GoodsLineTexts::kNoGoods},
        {"a group",
         FbValue(bar),
         {100, 2},
         QString::fromUtf8(GoodsLineTexts::kGroup).arg(QStringLiteral("Бар отказов"))},
        {"a negative price", FbValue(tea), {-5000, 2}, kNegativePrice},
    };
    // Counts the stored tea lines across all the cases, as they all add to the same sale.
    int lines = 0;
    for (const auto& c : cases) {
        shown.clear();
        int cards = 0;
        // As typed first; once refused, put right on the card shown again.
        goodsCard = [&] {
            // The first showing types the faulty values of the case. The second checks that the
            // price was kept and then sets both fields right, whichever of them was at fault.
            if (++cards == 1) {
                cnt.setField("ID_TOV", c.idTov);
                cnt.setField("ZENA", c.zena);
            } else {
                EXPECT_EQ(cnt.field("ZENA").toExactDecimal(), c.zena) << c.what; // as typed
                cnt.setField("ID_TOV", tea);
                cnt.setField("ZENA", Decimal{25000, 2});
            }
            return true;
        };
        ops->ACntAdd();
        EXPECT_EQ(shown, (QStringList{"goods card", "message: " + c.refusal, "goods card"}))
            << c.what;
        // Each case must add exactly one tea line. The negative-price case uses tea as well, so a
        // refused line that was stored all the same would show up as one too many.
        EXPECT_EQ(count("select count(*) from DOC_EXP_CNT where ID_DOC = :D and ID_TOV = :T",
                        {{"D", id}, {"T", tea}}),
                  ++lines)
            << c.what;
    }
    EXPECT_EQ(scalar("select SYMA from DOC_EXP where ID_DOC = :D", {{"D", id}}).toExactDecimal(),
              (Decimal{100000, 2})); // four lines of 250,00

    // Cancelled, it stores nothing.
    shown.clear();
    goodsCard = [&] {
        cnt.setField("ZENA", Decimal{-100, 2});
        // On the first showing the list holds one entry, so the card says OK. The refusal adds a
        // second and the card shown again a third, so this time it cancels.
        return shown.size() < 2; // OK, then Cancel on the card shown again
    };
    ops->ACntAdd();
    EXPECT_EQ(shown.size(), 3);
    // Counts every line of the sale and not just the tea ones, so a line stored without an item
    // would be noticed.
    EXPECT_EQ(count("select count(*) from DOC_EXP_CNT where ID_DOC = :D", {{"D", id}}), lines);

    // The journal's own post refuses it too, whoever posts.
    cnt.insert();
    // The row is posted past the operations and their cards, with a count but no item.
    cnt.setField("CNT", Decimal{1000, 3});
    EXPECT_THROW(cnt.post(), FbError);
    // The refused row is still being entered, so it is cancelled to leave the dataset clean.
    cnt.cancel();
}

// The check for an item that refuses a new line does not block an existing line that never had
// one, as long as the edit does not concern the item.
TEST_F(SaleOperationsTest, AGoodsLineStoredWithoutAnItemStillTakesAComment) {
    const QDate day = freshDay();
    const int id = addSale(addHall("Старая строка"), QDateTime(day, QTime(10, 0)),
                           QDateTime(day, QTime(11, 0)));
    addGoods(id, 1, Decimal{10000, 2}, Decimal{1000, 3});
    open(day);
    locate(id);
    ASSERT_TRUE(journal->QDocExpCnt().locate("ID_STR", 1));
    goodsCard = [this] {
        journal->QDocExpCnt().setField("KOMMENT", QStringLiteral("сверено"));
        return true;
    };
    ops->ACntMod();
    // One card and no message: the edit went through at the first OK.
    EXPECT_EQ(shown, QStringList{"goods card"});
    EXPECT_EQ(scalar("select KOMMENT from DOC_EXP_CNT where ID_DOC = :D", {{"D", id}}).toString(),
              QStringLiteral("сверено"));
}

// --- Log ---------------------------------------------------------------------------------------

TEST_F(SaleOperationsTest, MonitorShowsEveryCodeOfTheSalesCategoryForTheSale) {
    const QDate day = freshDay();
    const int id =
        addSale(addHall("Монитор"), QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)));
    open(day);
    locate(id);
    ops->AMonitor();
    // An ASSERT, because the lines below read the filter and could not do so if the monitor had
    // not been opened.
    ASSERT_TRUE(monitor);
    // The date is formatted with the current locale on both sides, so the test does not depend on
    // the machine's settings.
    EXPECT_EQ(monitor->caption, QStringLiteral("Продажа № %1 от %2")
                                    .arg(id)
                                    .arg(QLocale().toString(day, QLocale::ShortFormat)));
    EXPECT_EQ(monitor->headerId, id);
    EXPECT_EQ(monitor->rowId, 0);
    // No single codes are listed; the range from 6000 to 6999 below selects the events, and a row
    // number of 0 means the filter is not tied to one line of the sale.
    EXPECT_TRUE(monitor->codes.isEmpty());
    EXPECT_EQ(monitor->vidFrom, 6000);
    EXPECT_EQ(monitor->vidTo, 6999);
}

// --- Guarded save of a period ------------------------------------------------------------------

namespace {

// Two connections stand for two workstations: the base fixture's context and a second one attached
// here. Both use the same clock, and a test chooses who saves by passing one context or the other.
class PeriodSaveTest : public SalesDbTest {
protected:
    PeriodSaveTest() : other(sharedOperDb().attachAgain()), otherCtx{*other, {}, &clock} {}

    // A period of the sale stored by the save, and what the save answered.
    PeriodSaveResult save(OperContext& c, int hall, int idDoc, const QDateTime& b,
                          const QDateTime& e, const std::function<void()>& meanwhile = {}) {
        PeriodBooking booking;
        booking.idZal = hall;
        booking.idDoc = idDoc;
        booking.begin = b;
        booking.end = e;
        // The guarded save receives the storing of the period as a callback and decides whether
        // and when to run it. A test can therefore act in the middle of a save, between the
        // writing of the period and its commit.
        return SavePeriodGuarded(
            c, AllRights(), booking,
            [&] {
                // The line number is one more than the highest in the sale, or 1 when it has no
                // periods yet.
                FbQuery q(c.conn, "insert into DOC_EXP_TIMES (ID_DOC, ID_STR, TIME_BEG, TIME_END) "
                                  "values (:D, (select coalesce(max(ID_STR), 0) + 1 from "
                                  "DOC_EXP_TIMES where ID_DOC = :D), :B, :E)");
                q.setParam("D", idDoc);
                q.setParam("B", b);
                q.setParam("E", e);
                q.exec();
                // Runs after the insert and before the commit, while the hall is still held.
                if (meanwhile)
                    meanwhile();
            },
            quickRetry());
    }
    // Four attempts with pauses that just count, so a hall held throughout costs three pauses and
    // no waiting.
    PeriodSaveRetry quickRetry() {
        PeriodSaveRetry r;
        r.attempts = 4;
        r.pause = [this](int) { ++pauses; };
        return r;
    }
    // Counted through the second connection, so a period the first one has written but not
    // committed is left out.
    int periodsOfHall(int hall) {
        FbQuery q(*other, "select count(*) from DOC_EXP_TIMES t join DOC_EXP e on e.ID_DOC = "
                          "t.ID_DOC where e.ID_ZAL = :Z");
        q.setParam("Z", hall);
        other->defaultTransaction().commitRetaining();
        return q.scalar().toInt();
    }
    // Committed at once, so that the second connection can save periods of the sale too.
    int saleOf(int hall) {
        const int id = addSale(hall);
        conn().defaultTransaction().commitRetaining();
        return id;
    }

    // Declared before the context that refers to it, because members are initialised in the order
    // of declaration.
    std::unique_ptr<FbConnection> other;
    OperContext otherCtx;
    // Adds up over all the saves of a test and is not reset between them.
    int pauses = 0;
};

} // namespace

TEST_F(PeriodSaveTest, OfTwoWorkstationsSavingOverlappingPeriodsOneAfterTheOtherTheFirstWins) {
    const int hall = SalesDbTest::addHall("Два места");
    const int a = saleOf(hall), b = saleOf(hall);
    const QDate day = freshDay();
    EXPECT_EQ(save(ctx, hall, a, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(12, 0))),
              PeriodSaveResult::Saved);
    // The hour from 11:00 to 12:00 is already taken by the first sale. The next attempt starts at
    // 12:00, exactly where that sale ends, and is accepted.
    EXPECT_EQ(save(otherCtx, hall, b, QDateTime(day, QTime(11, 0)), QDateTime(day, QTime(13, 0))),
              PeriodSaveResult::TimeTaken);
    EXPECT_EQ(save(otherCtx, hall, b, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(13, 0))),
              PeriodSaveResult::Saved);
    EXPECT_EQ(periodsOfHall(hall), 2);
    // The save recomputed and committed the sale's span.
    EXPECT_EQ(scalar("select DATETIME_END from DOC_EXP where ID_DOC = :D", {{"D", b}}).toDateTime(),
              QDateTime(day, QTime(13, 0)));
}

TEST_F(PeriodSaveTest, OfTwoWorkstationsSavingAtOnceExactlyOneWins) {
    const int hall = SalesDbTest::addHall("Одновременно");
    const int a = saleOf(hall), b = saleOf(hall);
    const QDate day = freshDay();
    const QDateTime b1(day, QTime(10, 0)), e1(day, QTime(12, 0));
    // B saves while A's save holds the hall and has written its period, not yet committed:
    // B's free-time test alone would pass, as A's period is not committed.
    std::optional<PeriodSaveResult> second;
    std::optional<bool> freeSeenByB;
    // The second save runs inside the first one's callback, on the same thread. The first cannot
    // commit until the second has given up, so the outcome does not depend on timing.
    EXPECT_EQ(save(ctx, hall, a, b1, e1,
                   [&] {
                       freeSeenByB = IsTimeFree(otherCtx, b, 0, hall, b1.addSecs(1800), e1);
                       second = save(otherCtx, hall, b, b1.addSecs(1800), e1);
                   }),
              PeriodSaveResult::Saved);
    // The free-time test alone says yes, which shows that it is the hold on the hall that keeps
    // the two periods apart.
    EXPECT_EQ(freeSeenByB, true);
    // Failing to get the hall in all the attempts gives the same answer as finding the time
    // occupied.
    EXPECT_EQ(second, PeriodSaveResult::TimeTaken);
    EXPECT_EQ(pauses, 3); // tried four times
    EXPECT_EQ(periodsOfHall(hall), 1);
    // A let the hall go with its commit: B's next save finds the time taken, other time free.
    EXPECT_EQ(save(otherCtx, hall, b, b1, e1), PeriodSaveResult::TimeTaken);
    // From 12:00 to 13:00 the hall is free, and the earlier refusal does not stand in the way of a
    // new save.
    EXPECT_EQ(save(otherCtx, hall, b, e1, e1.addSecs(3600)), PeriodSaveResult::Saved);
    EXPECT_EQ(periodsOfHall(hall), 2);
}

TEST_F(PeriodSaveTest, AFailedSaveTakesEverythingBackAndLetsTheHallGo) {
    const int hall = SalesDbTest::addHall("Ошибка");
    const int a = saleOf(hall);
    const QDate day = freshDay();
    const QDateTime b1(day, QTime(10, 0)), e1(day, QTime(11, 0));
    // The error is thrown after the period was written, so there is something to take back. It
    // must reach the caller and not turn into a result.
    EXPECT_THROW(save(ctx, hall, a, b1, e1, [] { throw FbError(QStringLiteral("сбой")); }),
                 FbError);
    // If the failed save had left its insert in the open transaction, this commit would make it
    // visible to the other connection and the count below would be 1.
    conn().defaultTransaction().commitRetaining();
    EXPECT_EQ(periodsOfHall(hall), 0);
    EXPECT_EQ(save(otherCtx, hall, a, b1, e1), PeriodSaveResult::Saved);
    // No pause means the first attempt got the hall, so the failed save was not holding it any
    // more.
    EXPECT_EQ(pauses, 0);
    // A time found taken lets the hall go as well.
    EXPECT_EQ(save(ctx, hall, a, b1, e1), PeriodSaveResult::TimeTaken);
    EXPECT_EQ(save(otherCtx, hall, a, e1, e1.addSecs(600)), PeriodSaveResult::Saved);
    // Still none: the refused save also gave the hall back before it returned.
    EXPECT_EQ(pauses, 0);
}
