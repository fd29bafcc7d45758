// The sale cards (header, period, goods line) offscreen, and the sales operations as the journal
// window runs them.
#include "OlderRows.h"
#include "SalesTestDb.h"
#include "operations/sales/SalesItems.h"
#include "operations/sales/SalesJournal.h"
#include "operations/sales/ui/JurnReservSales.h"
#include "operations/sales/ui/UEDocExpCnt.h"
#include "operations/sales/ui/UEDocExpTimes.h"
#include "operations/sales/ui/UEDocReservZag.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "planner/DayPlanner.h"
#include "shell/DecimalEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Runs the period, header and goods cards offscreen on the datasets of a real SalesJournal, and
// through the fixture below drives the same cards from the journal window. A test adds rows to the
// database, sets the clock and the rights, opens the journal on the sale, puts a dataset into edit
// or insert and builds a card on it. What the card accepts is then read back from that dataset or
// by SQL. Clock and rights have to be set before the card is shown, because its enabled fields
// depend on both.
class SaleCardsTest : public SalesDbTest {
protected:
    // Every test starts with all rights granted; one that needs a refusal switches off a single
    // right, or all of them, before it builds its card or window.
    SaleCardsTest() { session.User_Law = AllRights(true); }

    // A journal on the day, at the hour, with the sale current.
    void openJournal(const QDate& day, int sale, QTime at = QTime(9, 0)) {
        // The clock is moved before the journal is built, so the journal sees the chosen hour from
        // its first refresh.
        clock.set(QDateTime(day, at));
        journal = std::make_unique<SalesJournal>(conn(), &clock);
        journal->setCurrentDate(day);
        journal->Refresh();
        // A fatal assertion leaves only the function it stands in and needs a void return type,
        // which is why the sale number goes in as a parameter and nothing comes back.
        ASSERT_TRUE(journal->LocateSale(sale));
    }
    // The period card shown on the sale's period, being edited.
    std::unique_ptr<TFrmEDocExpTimes> periodCard(int hall, int idStr = 1) {
        // The card edits the journal's own dataset, not a copy. The row is found and put into edit
        // first, and the hall and message callback are set before show(), so they are in place
        // when the card first fills its fields.
        FbDataset& t = journal->QDocExpTimes();
        EXPECT_TRUE(t.locate("ID_STR", idStr));
        t.edit();
        auto card = std::make_unique<TFrmEDocExpTimes>(t, journal->Oper(), session);
        card->id_zal = hall;
        card->showMessage = [this](const QString& text, bool error) {
            // The plus binds tighter than the stream operator, so prefix and text go into the list
            // as one entry. Tests can therefore tell an error ("error: ...") from a plain notice
            // by the text alone.
            told << (error ? QStringLiteral("error: ") : QString()) + text;
        };
        card->show();
        return card;
    }
    // A price list of the day with two hourly tariffs for every hall: 500 and 800.
    int priceList(const QDate& day) {
        // A Decimal is an unscaled number and its scale: {50000, 2} is 500.00. The list is valid
        // from the day to the same day, so it is the one list offered for a sale of that day.
        const int price = freshId();
        addPriceList(price, day, day, "Прайс дня");
        addTariff(AnyTimeTariff(price, 1, "Час", Decimal{50000, 2}));
        addTariff(AnyTimeTariff(price, 2, "Час VIP", Decimal{80000, 2}));
        return price;
    }

    // A sale of a new hall with one period from 10 to 11 on the day, under a price list of the
    // day, committed, current in the journal; the hall.
    int saleWithOnePeriod(const QDate& day, const char* hallName, int* sale) {
        // The hall is new for each call, so no other sale can collide with this one unless the
        // test adds it.
        const int hall = addHall(hallName);
        priceList(day);
        const QDateTime b(day, QTime(10, 0)), e(day, QTime(11, 0));
        *sale = addSale(hall, b, e);
        addPeriod(*sale, 1, b, e);
        // The commit makes the rows visible to a second connection, which could not otherwise
        // update the sale. The retaining form keeps the transaction usable for the rest of the
        // test.
        conn().defaultTransaction().commitRetaining();
        openJournal(day, *sale);
        return hall;
    }

    // Cards and windows are handed this same object, so a right has to be changed here before they
    // are built.
    TUserSession session;
    // Cards work on the datasets of this journal. Tests keep them as locals, so they are gone
    // before a later openJournal() replaces it.
    std::unique_ptr<SalesJournal> journal;
    // Messages in the order they were said, through a card's callback or the window's services. A
    // test that looks at a second step clears it first.
    QStringList told;
};

} // namespace

// --- Period card -----------------------------------------------------------------------------

TEST_F(SaleCardsTest, HandPriceIsKeptWhileItsTariffIsUnchangedAndTheTariffsPriceAfterAnother) {
    const QDate day = freshDay();
    const int hall = addHall("Тариф карточки");
    const int price = priceList(day);
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(11, 30));
    const int sale = addSale(hall, b, e);
    // The row holds 777.00 while its tariff costs 500.00. That difference shows whether the card
    // keeps the stored price or takes the tariff's when it opens.
    addPeriod(sale, 1, b, e, 1, Decimal{77700, 2}, Decimal{2000, 3});
    exec("update DOC_EXP_TIMES set ID_PRICE_ZAG = :P, ID_PRICE_CNT = 1 where ID_DOC = :D",
         {{"P", price}, {"D", sale}});
    openJournal(day, sale);
    auto card = periodCard(hall);

    EXPECT_EQ(card->cmbPriceZag->currentText(), QStringLiteral("Прайс дня"));
    EXPECT_FALSE(card->cmbPriceZag->isEnabled()); // a single list
    EXPECT_EQ(card->cmbPriceCnt->count(), 2);
    EXPECT_TRUE(card->cmbPriceCnt->isEnabled());
    EXPECT_EQ(card->EZena->value(), (Decimal{77700, 2})); // entered by hand, kept
    EXPECT_EQ(card->ECnt->value(), (Decimal{2000, 3}));   // 1.5 hours count 2
    // 777.00 x 2 = 1554.00: the sum follows the price entered by hand, not the tariff's.
    EXPECT_EQ(card->ESyma->value(), (Decimal{155400, 2}));

    card->cmbPriceCnt->setCurrentIndex(1);
    EXPECT_EQ(card->EZena->value(), (Decimal{80000, 2}));
    // Going back to the first tariff gives its own 500.00 and not the earlier 777.00: a price
    // entered by hand does not survive a change of tariff. The count is still 2, hence 1000.00.
    card->cmbPriceCnt->setCurrentIndex(0);
    EXPECT_EQ(card->EZena->value(), (Decimal{50000, 2}));
    EXPECT_EQ(card->ESyma->value(), (Decimal{100000, 2}));
    // A later end counts again; the price stays the tariff's.
    card->CalEnd->setDateTime(QDateTime(day, QTime(13, 0)));
    // 10:00 to 13:00 is three full hours, so the count goes from 2 to 3 and the sum to 3 x 500.00
    // = 1500.00.
    EXPECT_EQ(card->ECnt->value(), (Decimal{3000, 3}));
    EXPECT_EQ(card->ESyma->value(), (Decimal{150000, 2}));
}

TEST_F(SaleCardsTest, PerClientTariffsRaiseOrResetTheClients) {
    const QDate day = freshDay();
    const int hall = addHall("Клиенты карточки");
    const int price = freshId();
    addPriceList(price, day, day, "Клиенты");
    TariffLine perClient = AnyTimeTariff(price, 1, "С человека", Decimal{30000, 2});
    perClient.onPeople = true;
    perClient.minCntPeople = 4;
    addTariff(perClient);
    addTariff(AnyTimeTariff(price, 2, "За зал", Decimal{100000, 2}));
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(11, 0));
    // Each case gives the stored number of clients and what the card makes of it on opening, with
    // no input in between. The period is one hour, so the sum is price x clients: 300.00 x 4 =
    // 1200.00 after raising 2 to 4, and 300.00 x 5 = 1500.00. Under the flat tariff the clients do
    // not multiply, and 1000.00 stays 1000.00 even with 0 clients.
    struct Case {
        const char* what;
        int tariff;
        Decimal zena;
        int people;
        int peopleAfter;
        bool peopleEnabled;
        Decimal sum;
    } cases[] = {
        {"minimum 4 raises 2 clients", 1, {30000, 2}, 2, 4, true, {120000, 2}},
        {"more than the minimum stay", 1, {30000, 2}, 5, 5, true, {150000, 2}},
        {"not per client turns 3 into 0, the sum counts 1",
         2,
         {100000, 2},
         3,
         0,
         false,
         {100000, 2}},
        {"not per client keeps 1", 2, {100000, 2}, 1, 1, false, {100000, 2}},
    };
    for (const Case& c : cases) {
        const int sale = addSale(hall, b, e);
        addPeriod(sale, 1, b, e, 1, c.zena, Decimal{1000, 3}, c.people);
        // Price list and tariff are written straight to the row, so the card meets a number of
        // clients that may not suit the tariff.
        exec("update DOC_EXP_TIMES set ID_PRICE_ZAG = :P, ID_PRICE_CNT = :T where ID_DOC = :D",
             {{"P", price}, {"T", c.tariff}, {"D", sale}});
        openJournal(day, sale);
        auto card = periodCard(hall);
        // The item's data is the tariff's line number in the price list, which need not equal its
        // index in the box.
        EXPECT_EQ(card->cmbPriceCnt->currentData().toInt(), c.tariff) << c.what;
        EXPECT_EQ(card->ECntPeople->value(), c.peopleAfter) << c.what;
        EXPECT_EQ(card->ECntPeople->isEnabled(), c.peopleEnabled) << c.what;
        EXPECT_EQ(card->ESyma->value(), c.sum) << c.what;
        // Closed without OK, so the four sales sharing one hall and hour are not saved through the
        // card.
        card->reject();
    }
}

TEST_F(SaleCardsTest, ShowingFollowsRightsTheVisitsStateAndAPastStart) {
    const QDate day = freshDay();
    const int hall = addHall("Показ карточки");
    priceList(day);
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(12, 0));
    // The flags after the rights are the expected enabled state of each field. A start in the past
    // locks the start alone, and only without the right; the end and the tariff stay open. A
    // closed visit locks the end, tariff, price and discount even with every right. The clients
    // are locked throughout because neither tariff of the list is per client, and the discount
    // needs no right while the visit is open.
    struct Case {
        const char* what;
        bool closed;
        QTime now;
        bool rights;
        bool calBeg, calEnd, tariff, zena, people, cnt, discount, smena, vid;
    } cases[] = {
        {"planned, every right", false, QTime(9, 0), true, true, true, true, true, false, false,
         true, true, true},
        {"planned, no rights", false, QTime(9, 0), false, true, true, true, false, false, false,
         true, false, false},
        {"start in the past, no right 33", false, QTime(11, 0), false, false, true, true, false,
         false, false, true, false, false},
        {"in the past with right 33", false, QTime(11, 0), true, true, true, true, true, false,
         false, true, true, true},
        {"closed visit", true, QTime(13, 0), true, true, false, false, false, false, false, false,
         true, true},
    };
    for (const Case& c : cases) {
        const int sale = addSale(hall, b, e);
        addPeriod(sale, 1, b, e);
        // A visit counts as closed here once both of its actual times are filled; the planned
        // times stay as they were.
        if (c.closed)
            exec("update DOC_EXP set DATETIME_BEG_FACT = :B, DATETIME_END_FACT = :E "
                 "where ID_DOC = :D",
                 {{"B", b}, {"E", e}, {"D", sale}});
        // The rights are replaced before the card is built, so that it picks up this case's set.
        session.User_Law = AllRights(c.rights);
        openJournal(day, sale, c.now);
        auto card = periodCard(hall);
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Период"));
        EXPECT_EQ(card->CalBeg->isEnabled(), c.calBeg) << c.what;
        EXPECT_EQ(card->CalEnd->isEnabled(), c.calEnd) << c.what;
        EXPECT_EQ(card->cmbPriceCnt->isEnabled(), c.tariff) << c.what;
        EXPECT_EQ(card->EZena->isEnabled(), c.zena) << c.what;
        EXPECT_EQ(card->ECntPeople->isEnabled(), c.people) << c.what;
        EXPECT_EQ(card->ECnt->isEnabled(), c.cnt) << c.what;
        EXPECT_EQ(card->EDiscount->isEnabled(), c.discount) << c.what;
        EXPECT_EQ(card->EIdSmena->isEnabled(), c.smena) << c.what;
        EXPECT_EQ(card->CmbVid->isEnabled(), c.vid) << c.what;
        // The sum is calculated from the other fields and is read-only in every case.
        EXPECT_FALSE(card->ESyma->isEnabled()) << c.what;
        card->reject();
    }
}

TEST_F(SaleCardsTest, OkChecksInTheirOrderAndATakenTimeKeepsTheCardOpen) {
    const QDate day = freshDay();
    const int hall = addHall("ОК карточки");
    priceList(day);
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(11, 0));
    const int sale = addSale(hall, b, e);
    addPeriod(sale, 1, b, e);
    // The neighbour in the same hall runs from 12:00 to 13:00, one free hour after the edited
    // sale. The test moves the period into it first and then right up to it.
    const int other = addSale(hall, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(13, 0)));
    addPeriod(other, 1, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(13, 0)));
    openJournal(day, sale);
    auto card = periodCard(hall);
    int saves = 0;
    // The save is a callback, so the test can count the calls and still run the real journal save
    // behind it.
    card->savePeriod = [&] {
        ++saves;
        return SaveJournalPeriod(*journal, journal->Oper(), session.User_Law, hall,
                                 PeriodOrigin::Change);
    };

    // The end before the start and into the other sale: both are said; nothing is saved.
    card->CalEnd->setDateTime(QDateTime(day, QTime(9, 0)));
    // With the end at 09:00 and the start at 12:30 the interval is reversed, and its start lies
    // inside the neighbour's 12:00 to 13:00. One press of OK reports both faults, the interval
    // first.
    card->CalBeg->setDateTime(QDateTime(day, QTime(12, 30)));
    card->BOk->click();
    EXPECT_EQ(told, (QStringList{"Неправильно задан интервал бронирования", "Время занято"}));
    EXPECT_TRUE(card->isVisible());
    // The card's own checks run before the save callback, so a refused OK does not reach the
    // journal.
    EXPECT_EQ(saves, 0);

    // Right up to the other sale: saved, and the card closes with OK.
    told.clear();
    card->CalBeg->setDateTime(QDateTime(day, QTime(10, 0)));
    // An end at exactly 12:00 touches the neighbour's start without overlapping it: the end of a
    // period is not part of the taken time.
    card->CalEnd->setDateTime(QDateTime(day, QTime(12, 0)));
    card->EKomment->setText(QStringLiteral("до обеда"));
    card->BOk->click();
    EXPECT_EQ(told, QStringList{});
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_EQ(
        scalar("select KOMMENT from DOC_EXP_TIMES where ID_DOC = :D", {{"D", sale}}).toString(),
        QStringLiteral("до обеда"));
    // Saving the period also moves the end of the sale's header from 11:00 to 12:00, so header and
    // period agree.
    EXPECT_EQ(
        scalar("select DATETIME_END from DOC_EXP where ID_DOC = :D", {{"D", sale}}).toDateTime(),
        QDateTime(day, QTime(12, 0)));
}

TEST_F(SaleCardsTest, ATimeTakenAtTheSaveKeepsTheCardOpenWithItsValues) {
    int sale = 0;
    const int hall = saleWithOnePeriod(freshDay(), "Занято при записи", &sale);
    auto card = periodCard(hall);
    // The hall has no other sale, so the card's own check finds nothing. The refusal comes from
    // the save itself, as when the time is taken between the check and the write.
    card->savePeriod = [] { return PeriodSaveResult::TimeTaken; };
    card->EKomment->setText(QStringLiteral("мой"));
    card->BOk->click();
    EXPECT_EQ(told, QStringList{"Время занято"});
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->EKomment->text(), QStringLiteral("мой"));
    // The row is still in edit, so what was typed is not lost and OK can be pressed again.
    EXPECT_EQ(journal->QDocExpTimes().state(), FbDataset::State::Edit);
}

// Another workstation holds the sale for a moment (its header being saved there) when the period
// is saved: the card says so in the program's words, with the engine's text beneath, and stays
// open with what was typed; the next OK, once the sale is let go, saves it.
TEST_F(SaleCardsTest, ASaleHeldElsewhereAtTheSaveKeepsTheCardOpenForTheNextOk) {
    const QDate day = freshDay();
    int sale = 0;
    // This helper commits the sale, which the second connection below needs in order to see and
    // lock it.
    const int hall = saleWithOnePeriod(day, "Занята другим местом", &sale);
    auto card = periodCard(hall);
    card->savePeriod = [&] {
        return SaveJournalPeriod(*journal, journal->Oper(), session.User_Law, hall,
                                 PeriodOrigin::Change);
    };
    // A second connection to the same database, with a transaction of its own, plays the other
    // workstation.
    auto other = sharedOperDb().attachAgain();
    FbQuery hold(*other, "update DOC_EXP set KOMMENT = 'Иванов' where ID_DOC = :D");
    hold.setParam("D", sale);
    // The update is left uncommitted, so the header row stays locked against the journal's save
    // until the other side commits further down.
    hold.exec();

    card->EKomment->setText(QStringLiteral("мой"));
    card->CalEnd->setDateTime(QDateTime(day, QTime(11, 30)));
    card->BOk->click();
    // Fatal, because the next lines read the first entry and must not run on an empty list.
    ASSERT_EQ(told.size(), 1);
    // The entry is built as the error prefix, the program's own sentence, a line break and then
    // the engine's text.
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("error: ") +
                                   QString::fromUtf8(FbError::kLockConflict) + u'\n'))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("update conflicts with concurrent update")));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->EKomment->text(), QStringLiteral("мой"));
    EXPECT_EQ(card->CalEnd->dateTime(), QDateTime(day, QTime(11, 30)));
    EXPECT_EQ(journal->QDocExpTimes().state(), FbDataset::State::Edit);

    // Committing lets go of the header row and makes the other side's comment permanent.
    other->defaultTransaction().commitRetaining();
    told.clear();
    // The same card and callback are used again with nothing retyped, so the failed save must have
    // left both the card and the row ready for another try.
    card->BOk->click();
    EXPECT_EQ(told, QStringList{});
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_EQ(
        scalar("select KOMMENT from DOC_EXP_TIMES where ID_DOC = :D", {{"D", sale}}).toString(),
        QStringLiteral("мой"));
    // The header now has the other workstation's comment together with the new end of 11:30.
    // Saving the period moves the header's times without writing an old comment over the one
    // committed meanwhile.
    EXPECT_EQ(scalar("select KOMMENT || ' ' || extract(minute from DATETIME_END) from DOC_EXP "
                     "where ID_DOC = :D",
                     {{"D", sale}})
                  .toString(),
              QStringLiteral("Иванов 30"));
}

// What can be typed into a number editor, and what it reads.
TEST(DecimalEditTyping, KeepsToItsScaleAndRangeAndReadsNothingAsZero) {
    // Characters that would break the scale or the range are refused one at a time. With a maximum
    // of 100, "101" stops at "10"; with a scale of 3, "-1,2345" stops at "-1,234", cut and not
    // rounded. A minus is refused when the minimum is 0. A comma and a point are both accepted and
    // stay as typed. A lone minus or an empty field reads as zero.
    struct Case {
        int scale;
        Decimal min, max;
        const char* typed;
        const char* shown;
        Decimal value;
    } cases[] = {
        {2, {0, 0}, {100, 0}, "99,999", "99,99", {9999, 2}},
        {2, {0, 0}, {100, 0}, "101", "10", {1000, 2}},
        {2, {0, 0}, {100, 0}, "100", "100", {10000, 2}},
        {2, {0, 0}, {999999, 0}, "-5", "5", {500, 2}},
        {2, {0, 0}, {999999, 0}, "12.5", "12.5", {1250, 2}},
        {3, {-999, 0}, {999, 0}, "-1,2345", "-1,234", {-1234, 3}},
        {3, {-999, 0}, {999, 0}, "-", "-", {0, 3}},
        {2, {0, 0}, {999999, 0}, "abc", "", {0, 2}},
    };
    for (const Case& c : cases) {
        DecimalEdit e(c.scale);
        e.setRange(c.min, c.max);
        // The keys are sent one by one, so each character passes the editor's check against the
        // text accepted so far.
        QTest::keyClicks(&e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e.text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(e.value(), c.value) << c.typed;
        // The scale is checked by itself: even an empty field has to give a zero with the editor's
        // own number of decimals.
        EXPECT_EQ(e.value().scale, c.scale) << c.typed;
    }
}

// --- Goods line card and header card ---------------------------------------------------------

TEST_F(SaleCardsTest, GoodsCardPricesAPickedItemAndKeepsAPriceTypedByHand) {
    const QDate day = freshDay();
    const int sale = addSale(addHall("Товары карточки"), QDateTime(day, QTime(10, 0)),
                             QDateTime(day, QTime(11, 0)));
    const int tea = freshId(), towel = freshId(), hidden = freshId();
    exec("insert into SPR_TOV (ID_TOV, NAME, ZENA_EXP, IS_HIDE) values (:A, :NA, 99.99, 0)",
         {{"A", tea}, {"NA", QStringLiteral("Аааа чай %1").arg(tea)}});
    exec("insert into SPR_TOV (ID_TOV, NAME, ZENA_EXP, IS_HIDE) values (:A, :NA, 150, 0)",
         {{"A", towel}, {"NA", QStringLiteral("Аааа полотенце %1").arg(towel)}});
    // The same kind of item, but marked as hidden; the card must leave it out of its list.
    exec("insert into SPR_TOV (ID_TOV, NAME, ZENA_EXP, IS_HIDE) values (:A, :NA, 1, 1)",
         {{"A", hidden}, {"NA", QStringLiteral("Аааа скрытый %1").arg(hidden)}});
    openJournal(day, sale);
    FbDataset& cnt = journal->QDocExpCnt();
    cnt.insert();
    // The card is opened on a bare inserted row, so the test supplies the starting count of 1, the
    // zero price and the zero discount.
    cnt.setField("CNT", Decimal{1000, 3});
    cnt.setField("ZENA", Decimal{0, 2});
    cnt.setField("PRC_DISCOUNT", Decimal{0, 2});
    TFrmEDocExpCnt card(cnt, journal->Oper(), session);
    card.show();
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Продажа товара / услуги"));
    EXPECT_EQ(card.cmbTov->findData(hidden), -1);
    EXPECT_EQ(card.cmbTov->findData(0), -1); // no empty item
    // No item is selected at first. The user has to pick one, and the first in the list is not
    // taken silently.
    EXPECT_EQ(card.cmbTov->currentIndex(), -1);

    card.cmbTov->setCurrentIndex(card.cmbTov->findData(tea));
    EXPECT_EQ(card.EZena->value(), (Decimal{9999, 2}));
    card.ECnt->setValue(3);
    card.EPrcDiscount->setValue(Decimal{10, 0});
    // 3 x 99.99 = 299.97, less 10 % is 269.973, rounded to 269.97.
    EXPECT_EQ(card.ESyma->value(), (Decimal{26997, 2}));
    // A price typed by hand is not taken back by the item's price.
    card.EZena->clear();
    // 3 x 100.00 less 10 % is 270.00. The item's 99.99 does not come back when the sum is counted
    // again.
    QTest::keyClicks(card.EZena, "100");
    EXPECT_EQ(card.ESyma->value(), (Decimal{27000, 2}));
    // More than 100 % or a third decimal cannot be typed.
    QTest::keyClicks(card.EPrcDiscount, "5");
    // The field already holds 10 %, and the extra digit is refused, so the value does not change.
    EXPECT_EQ(card.EPrcDiscount->value(), (Decimal{1000, 2}));
    // Accepting puts the values into the dataset's current row. Nothing is posted here, and the
    // cancel at the end drops the new line.
    card.accept();
    EXPECT_EQ(cnt.field("ID_TOV").toInt(), tea);
    EXPECT_EQ(cnt.field("ZENA").toExactDecimal(), (Decimal{10000, 2}));
    EXPECT_EQ(cnt.field("CNT").toExactDecimal(), (Decimal{3000, 3}));
    EXPECT_EQ(cnt.field("PRC_DISCOUNT").toExactDecimal(), (Decimal{1000, 2}));
    cnt.cancel();
}

TEST_F(SaleCardsTest, HeaderCardShowsTheSpanAndWritesDateCommentAndShift) {
    const QDate day = freshDay();
    const int hall = addHall("Шапка карточки");
    const int sale = addSale(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)));
    openJournal(day, sale);
    FbDataset& d = journal->QDocExp();
    d.edit();
    // Switched off before the card is built, so that the shift field comes up disabled.
    session.User_Law[Law::ShiftNumbers] = false;
    TFrmEDocReservZag card(d, journal->Oper(), session);
    // The test locks the hall box itself; the enabled state of this box is not something the card
    // is checked for here.
    card.cmbZal->setEnabled(false);
    card.show();
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Продажа"));
    EXPECT_FALSE(card.EDateTimeBeg->isEnabled());
    EXPECT_FALSE(card.EDateTimeEnd->isEnabled());
    EXPECT_EQ(card.EDateTimeBeg->dateTime(), QDateTime(day, QTime(10, 0)));
    EXPECT_EQ(card.cmbZal->itemText(0), QStringLiteral("Все"));
    EXPECT_EQ(card.cmbZal->currentData().toInt(), hall);
    EXPECT_FALSE(card.EIdSmena->isEnabled());
    EXPECT_EQ(card.EIdSmena->text().trimmed(), QString()); // no shift: shown empty
    card.EKomment->setText(QStringLiteral("Иванов"));
    // The document date moves to the next day while the sale's times stay, as the two are separate
    // fields.
    card.EDocDate->setDate(day.addDays(1));
    card.accept();
    EXPECT_EQ(d.field("KOMMENT").toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(d.field("DOCDATE").toDate(), day.addDays(1));
    EXPECT_EQ(d.field("ID_ZAL").toInt(), hall);
    // The shift was empty and its field could not be edited, so accepting has to leave NULL and
    // must not turn the empty display into a number.
    EXPECT_TRUE(d.field("ID_SMENA").isNull());
    d.cancel();

    // A hall removed since (by an older version, which let a hall in use go) keeps its sale.
    const int removed = addHall("Снесенный");
    // The sale is moved to the new hall first, so that the hall is in use when its row is deleted.
    exec("update DOC_EXP set ID_ZAL = :Z where ID_DOC = :D", {{"Z", removed}, {"D", sale}});
    DeleteAsOlderVersion(conn(), QStringLiteral("SPR_ZAL"), QStringLiteral("ID_ZAL = :ID"),
                         removed);
    // The change was made by SQL past the dataset, so the current row has to be read again before
    // the card is opened on it.
    ASSERT_TRUE(journal->RereadCurrentSale());
    d.edit();
    TFrmEDocReservZag again(d, journal->Oper(), session);
    again.show();
    // No item matches the missing hall, and the box shows nothing instead of falling back to "Все"
    // or another hall.
    EXPECT_EQ(again.cmbZal->currentIndex(), -1);
    // Taken from the row as it stands after the deletion, so the check is that the card does not
    // alter it, whatever the value is.
    const int gone = d.field("ID_ZAL").toInt();
    again.accept();
    EXPECT_EQ(d.field("ID_ZAL").toInt(), gone);
    d.cancel();
}

// --- The operations in the journal window --------------------------------------------------

namespace {

// Runs the sales operations in a real journal window, with recorders in place of its message,
// question and action log services. A card opened by an action is modal and the trigger does not
// return until it closes. Tests therefore schedule a timer before triggering; it fires inside the
// card's event loop, finds the card as the active modal widget, works it and closes it. Values
// wanted afterwards are copied out there, while the card still exists.
class JurnReservSalesTest : public SaleCardsTest {
protected:
    std::unique_ptr<TFrmJurnReserv> openWindow(const QDate& day, QTime at) {
        clock.set(QDateTime(day, at));
        auto w = std::make_unique<TFrmJurnReserv>(conn(), session, &clock);
        // The window belongs to the unique_ptr. If closing also deleted it, it would be destroyed
        // twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // Half-hour slots from 08:00 make the slot numbers in these tests readable: slot n starts
        // at 08:00 plus n x 30 minutes, so slot 4 is 10:00.
        w->readSettings = [] {
            SalesSettings s;
            s.timeStep = 30;
            s.timeHourStart = 8;
            return s;
        };
        SaleServices services;
        // The shift check passes and questions are answered yes, so no operation stops at either;
        // the texts that are said go to the common list.
        services.smenaIsCorrect = [] { return true; };
        services.regMonitorShow = [this](const TRegMonitorFilter& f) { monitor = f; };
        services.message = [this](const QString& t) { told << t; };
        services.error = [this](const QString& t) { told << QStringLiteral("error: ") + t; };
        services.ask = [](const QString&) { return true; };
        // The operations are attached once every service is filled in, and before the window is
        // shown.
        AttachSaleOperations(*w, services);
        w->resize(1200, 760);
        w->show();
        // Waits until the window is really on screen, since the keyboard test needs it to take the
        // focus.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // The hall's row in the window's planner; -1 when the planner does not list it.
    static int plannerRow(TFrmJurnReserv& w, int hall) {
        // The planner's rows follow the order of this list, so the index of the hall is also its
        // row number.
        const std::vector<int> halls = w.ArrZal();
        const auto at = std::find(halls.begin(), halls.end(), hall);
        return at == halls.end() ? -1 : int(at - halls.begin());
    }
    // Whether the planner draws the sale in the row.
    static bool drawnIn(TFrmJurnReserv& w, int sale, int row) {
        // The tag of a planner item is the number of its sale. The row is compared as well, so an
        // item drawn in another hall's row does not count.
        for (int i = 0; i < w.Planner1->itemCount(); ++i)
            if (w.Planner1->item(i).tag == sale && w.Planner1->item(i).position == row)
                return true;
        return false;
    }

    // Empty until the action log is asked for, which lets a test tell "not opened" from "opened
    // with some filter".
    std::optional<TRegMonitorFilter> monitor;
};

} // namespace

TEST_F(JurnReservSalesTest, CellsSelectedInTheplannerBecomeASaleThroughItsPeriodCard) {
    const QDate day = freshDay();
    const int hall = addHall("Аааа планировщик", 0, -300);
    priceList(day);
    auto w = openWindow(day, QTime(9, 0));
    for (QAction* a : {w->AAdd, w->AMod, w->ADel, w->AMonitor, w->ACntAdd, w->ACntMod, w->ACntDel,
                       w->ATimesMod, w->ATimesDel})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w->HasOperation(w->ARsh)); // not shown, run by the other operations
    // Adding a period stays disabled in this state, unlike the other period operations.
    EXPECT_FALSE(w->ATimesAdd->isEnabled());

    const int position = plannerRow(*w, hall);
    // Slots 4..7 from the display start at 08:00: 10:00 to 12:00.
    w->Planner1->setSelection({4, 7, position});
    QString cardTariff;
    // Scheduled before the trigger, because the trigger blocks while the card is open. The
    // selection covers slots 4 to 7 with the last included: slot 7 ends at 12:00, hence the
    // expected end.
    QTimer::singleShot(0, [&] {
        auto* card = qobject_cast<TFrmEDocExpTimes*>(QApplication::activeModalWidget());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->CalBeg->dateTime(), QDateTime(day, QTime(10, 0)));
        EXPECT_EQ(card->CalEnd->dateTime(), QDateTime(day, QTime(12, 0)));
        EXPECT_EQ(card->CmbVid->currentText(), QStringLiteral("Основное время"));
        cardTariff = card->cmbPriceCnt->currentText();
        card->BOk->click();
    });
    w->AAdd->trigger();
    // A new period takes the first tariff of the day's list without the user choosing one.
    EXPECT_EQ(cardTariff, QStringLiteral("Час"));
    EXPECT_EQ(told, QStringList{});
    const int sale = w->journal().CurrentIdDoc();
    ASSERT_GT(sale, 0);
    // Two hours at 500.00, so the header of the sale gets 1000.00.
    EXPECT_EQ(scalar("select SYMA from DOC_EXP where ID_DOC = :D", {{"D", sale}}).toExactDecimal(),
              (Decimal{100000, 2}));
    EXPECT_TRUE(drawnIn(*w, sale, position));
    EXPECT_TRUE(w->cxPageControl2->isVisible());
    EXPECT_EQ(w->QDocExpTimes().rowCount(), 1);

    // The same cells again: the card says the time is taken and stays; Cancel leaves no sale.
    w->Planner1->setSelection({4, 5, position});
    QTimer::singleShot(0, [&] {
        auto* card = qobject_cast<TFrmEDocExpTimes*>(QApplication::activeModalWidget());
        ASSERT_NE(card, nullptr);
        QStringList said;
        // The card's callback is replaced so that the refusal is caught here and does not go to
        // the window's message service.
        card->showMessage = [&said](const QString& t, bool) { said << t; };
        card->BOk->click();
        EXPECT_EQ(said, QStringList{"Время занято"});
        EXPECT_TRUE(card->isVisible());
        card->reject();
    });
    w->AAdd->trigger();
    // Only the first sale is left in this hall: cancelling the card also removes the sale that was
    // being made.
    EXPECT_EQ(scalar("select count(*) from DOC_EXP where ID_ZAL = :Z", {{"Z", hall}}).toInt(), 1);

    // Its action log: every sales code of this sale.
    ASSERT_TRUE(w->journal().LocateSale(sale));
    w->AMonitor->trigger();
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->headerId, sale);
    EXPECT_EQ(monitor->vidFrom, 6000);
    EXPECT_EQ(monitor->vidTo, 6999);
}

// Without a pointer: the cashier tabs into the planner, moves to the hall's row with the arrows,
// widens the range with Shift, and Enter opens the period card of a new sale over that span. A
// screen reader finds the same "Добавить" on the free cells.
TEST_F(JurnReservSalesTest, ArrowsShiftAndEnterInThePlannerBookTheSelectedSpan) {
    const QDate day = freshDay();
    const int hall = addHall("Аааа с клавиатуры", 0, -300);
    priceList(day);
    auto w = openWindow(day, QTime(9, 0));
    const int position = plannerRow(*w, hall);
    ASSERT_GE(position, 0);

    // Keys are sent to the planner itself, and it needs the focus as it would have after tabbing
    // into it.
    w->Planner1->setFocus();
    QTest::keyClick(w->Planner1, Qt::Key_Right); // the first cell in view
    ASSERT_TRUE(w->Planner1->selection().valid());
    QTest::keyClick(w->Planner1, Qt::Key_Home); // 08:00
    // The row of the first selected cell is not known in advance. Depending on which side of the
    // hall it lies, one of the two loops runs, and neither does if it is already there.
    for (int p = w->Planner1->selection().position; p > position; --p)
        QTest::keyClick(w->Planner1, Qt::Key_Up);
    for (int p = w->Planner1->selection().position; p < position; ++p)
        QTest::keyClick(w->Planner1, Qt::Key_Down);
    // Four steps from slot 0 reach slot 4 at 10:00. Three more with Shift widen the range to slot
    // 7, which ends at 12:00.
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(w->Planner1, Qt::Key_Right); // 10:00
    for (int k = 0; k < 3; ++k)
        QTest::keyClick(w->Planner1, Qt::Key_Right, Qt::ShiftModifier); // to 12:00
    ASSERT_EQ(w->Planner1->selection(), (PlannerSelection{4, 7, position}));

    QAccessibleInterface* planner = QAccessible::queryAccessibleInterface(w->Planner1);
    ASSERT_NE(planner->tableInterface(), nullptr);
    // Row and column match the planner's row and slot: column 8 is 12:00 to 12:30, the first free
    // cell after the selection.
    QAccessibleInterface* cell = planner->tableInterface()->cellAt(position, 8);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name),
              QStringLiteral("Аааа с клавиатуры, 12:00–12:30, свободно"));
    EXPECT_TRUE(cell->actionInterface()->actionNames().contains(QStringLiteral("Добавить")));

    QDateTime begin, end;
    QTimer::singleShot(0, [&] {
        auto* card = qobject_cast<TFrmEDocExpTimes*>(QApplication::activeModalWidget());
        ASSERT_NE(card, nullptr);
        begin = card->CalBeg->dateTime();
        end = card->CalEnd->dateTime();
        card->BOk->click();
    });
    // Enter blocks just as the action does, so the timer above has already handled the card when
    // this returns.
    QTest::keyClick(w->Planner1, Qt::Key_Return);
    EXPECT_EQ(begin, QDateTime(day, QTime(10, 0)));
    EXPECT_EQ(end, QDateTime(day, QTime(12, 0)));
    EXPECT_EQ(told, QStringList{});
    const int sale = w->journal().CurrentIdDoc();
    ASSERT_GT(sale, 0);
    EXPECT_EQ(
        scalar(
            "select count(*) from DOC_EXP_TIMES where ID_DOC = :D and TIME_BEG = :B "
            "and TIME_END = :E",
            {{"D", sale}, {"B", QDateTime(day, QTime(10, 0))}, {"E", QDateTime(day, QTime(12, 0))}})
            .toInt(),
        1);
    EXPECT_TRUE(drawnIn(*w, sale, position));
}

// While a new sale's card is open the lists behind it show that sale only: from the planner its
// one new period, from the list page nothing, never the periods, goods or payments of the sale
// that was current before.
TEST_F(JurnReservSalesTest, BehindANewSalesCardTheListsShowOnlyThatSale) {
    const QDate day = freshDay();
    const int hall = addHall("Аааа за карточкой", 0, -300);
    priceList(day);
    // The earlier sale has two periods and a payment, so lists left over from it would be noticed.
    const int before = addSale(hall, QDateTime(day, QTime(14, 0)), QDateTime(day, QTime(16, 0)));
    addPeriod(before, 1, QDateTime(day, QTime(14, 0)), QDateTime(day, QTime(15, 0)));
    addPeriod(before, 2, QDateTime(day, QTime(15, 0)), QDateTime(day, QTime(16, 0)), 2);
    addPayment(before, 1, 1, Decimal{50000, 2});
    auto w = openWindow(day, QTime(9, 0));
    ASSERT_TRUE(w->journal().LocateSale(before));
    // Both lists have to be filled beforehand; otherwise finding them empty later would prove
    // nothing.
    ASSERT_EQ(w->TVTimes2->model()->rowCount(), 2);
    ASSERT_EQ(w->TVPLat->model()->rowCount(), 1);

    // The rows a grid shows, each as "ID_DOC/its third column", joined by "; ".
    auto shown = [](GridView* grid, FbDataset& ds) {
        QStringList rows;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            rows << QStringLiteral("%1/%2").arg(
                ds.value(r, ds.fieldIndex(QStringLiteral("ID_DOC"))).toString(),
                grid->model()->index(r, 2).data().toString());
        return rows.join(QStringLiteral("; ")).toStdString();
    };
    const int position = plannerRow(*w, hall);
    w->Planner1->setSelection({4, 7, position}); // 10:00 to 12:00
    std::string periods, payments;
    QString strip;
    int sale = 0;
    QTimer::singleShot(0, [&] {
        auto* card = qobject_cast<TFrmEDocExpTimes*>(QApplication::activeModalWidget());
        ASSERT_NE(card, nullptr);
        // The new sale is already current while its card is open, so its number can be taken here,
        // before the card is rejected.
        sale = w->journal().CurrentIdDoc();
        periods = shown(w->TVTimes2, w->QDocExpTimes());
        payments = shown(w->TVPLat, w->QDocPlat());
        strip = w->EDateTimeBeg->text();
        card->reject();
    });
    w->AAdd->trigger();
    ASSERT_GT(sale, 0);
    ASSERT_NE(sale, before);
    // Exactly one row, belonging to the new sale and starting at 10:00; the two periods of the
    // earlier sale are gone from the list.
    EXPECT_EQ(periods, QStringLiteral("%1/%2 10:00")
                           .arg(sale)
                           .arg(day.toString(QStringLiteral("dd.MM.yyyy")))
                           .toStdString());
    EXPECT_EQ(payments, "");
    EXPECT_EQ(strip, QString());
    // After the rejection no header with that number is left in the database.
    EXPECT_EQ(scalar("select count(*) from DOC_EXP where ID_DOC = :D", {{"D", sale}}).toInt(), 0);

    // From the list page the header card of a new sale has empty lists behind it.
    ASSERT_TRUE(w->journal().LocateSale(before));
    // On the second page the same action opens the header card instead of the period card, and the
    // new sale has no period yet.
    w->cxPageControl1->setCurrentIndex(1);
    // Starts at an impossible count, so the 0 expected below can only have been set by the
    // callback.
    int goods = -1;
    QTimer::singleShot(0, [&] {
        QWidget* card = QApplication::activeModalWidget();
        ASSERT_NE(card, nullptr);
        periods = shown(w->TVTimes2, w->QDocExpTimes());
        payments = shown(w->TVPLat, w->QDocPlat());
        goods = w->TVCnt2->model()->rowCount();
        card->close();
    });
    w->AAdd->trigger();
    EXPECT_EQ(periods, "");
    EXPECT_EQ(payments, "");
    EXPECT_EQ(goods, 0);
}

// As a cashier met it: without the right to plan in the past, cells of 13:00-14:30 picked at
// 21:45 and "Добавить" pressed. The card would show that start disabled and take it as it is;
// the operation refuses before a sale is made, and the day shows nothing new.
TEST_F(JurnReservSalesTest, ACashierWithoutThePastRightIsRefusedAPastSelectionBeforeAnyCard) {
    session.User_Law = AllRights(true);
    // Only the right to plan in the past is taken away, so the refusal can have no other cause
    // among the rights.
    session.User_Law[Law::SalesPast] = false;
    const QDate day = freshDay();
    const int hall = addHall("Аааа прошедшее", 0, -300);
    priceList(day);
    auto w = openWindow(day, QTime(21, 45));
    const int position = plannerRow(*w, hall);
    // The number of sales in the list before the attempt; it must be the same afterwards.
    const int rows = w->QDocExp().rowCount();
    // Slots 10..12 from the display start at 08:00: 13:00 to 14:30.
    w->Planner1->setSelection({10, 12, position});
    bool cardShown = false;
    // If a card does open, the callback notes it and closes it, so the test fails instead of
    // waiting on a modal card.
    QTimer::singleShot(0, [&] {
        if (auto* card = qobject_cast<TFrmEDocExpTimes*>(QApplication::activeModalWidget())) {
            cardShown = true;
            card->reject();
        }
    });
    w->AAdd->trigger();
    // With no card there was no modal event loop, so the timer may still be pending. It has to run
    // before the flag is looked at.
    QApplication::processEvents();
    EXPECT_FALSE(cardShown);
    EXPECT_EQ(told,
              QStringList{"error: У вас нет права на планирование сеансов на прошедшее время"});
    EXPECT_EQ(scalar("select count(*) from DOC_EXP where ID_ZAL = :Z", {{"Z", hall}}).toInt(), 0);
    EXPECT_EQ(w->QDocExp().rowCount(), rows);
    // The database, the list and the planner are each checked: a refused sale must leave nothing
    // behind in any of them.
    for (int i = 0; i < w->Planner1->itemCount(); ++i)
        EXPECT_NE(w->Planner1->item(i).position, position);
}

// Not a check: the cards as a user sees them, for a look by eye (BRINDOVA_SHOT_DIR).
TEST_F(SaleCardsTest, Picture) {
    const QString dir = qEnvironmentVariable("BRINDOVA_SHOT_DIR");
    // Skipped unless a folder is given, so an ordinary run writes no pictures.
    if (dir.isEmpty())
        GTEST_SKIP() << "BRINDOVA_SHOT_DIR not set";
    const QDate day = freshDay();
    const int hall = addHall("Массажный кабинет");
    priceList(day);
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(12, 0));
    const int sale = addSale(hall, b, e);
    addPeriod(sale, 1, b, e, 1, Decimal{50000, 2}, Decimal{2000, 3}, 2);
    addGoods(sale, 1, Decimal{9999, 2}, Decimal{3000, 3}, Decimal{1000, 2});
    exec("update DOC_EXP set KOMMENT = 'Иванов' where ID_DOC = :D", {{"D", sale}});
    openJournal(day, sale);
    {
        // Each card lives in a block of its own, so it is destroyed before its dataset is
        // cancelled or the next card is built.
        auto card = periodCard(hall);
        card->grab().save(QDir(dir).filePath(QStringLiteral("period_card.png")));
        card->reject();
    }
    FbDataset& d = journal->QDocExp();
    d.edit();
    {
        TFrmEDocReservZag card(d, journal->Oper(), session);
        card.cmbZal->setEnabled(false);
        card.show();
        card.grab().save(QDir(dir).filePath(QStringLiteral("header_card.png")));
    }
    d.cancel();
    FbDataset& cnt = journal->QDocExpCnt();
    cnt.edit();
    {
        TFrmEDocExpCnt card(cnt, journal->Oper(), session);
        card.show();
        card.grab().save(QDir(dir).filePath(QStringLiteral("goods_card.png")));
    }
    cnt.cancel();
}

TEST_F(JurnReservSalesTest, TheGoodsLineCardOffersNoGroupAndALineWithoutAnItemIsRefused) {
    const QDate day = freshDay();
    const int hall = addHall("Аааа товары окна", 0, -299);
    const int sale = addSale(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)));
    const int group = addItem(QStringLiteral("Аааа группа окна"));
    // The juice belongs to the group, and both are rows of the same item list. The card must offer
    // the juice and leave out the group, which only gathers other items.
    const int juice = addItem(QStringLiteral("Аааа сок окна"), Decimal{12000, 2}, group);
    auto w = openWindow(day, QTime(9, 0));
    ASSERT_TRUE(w->journal().LocateSale(sale));
    int cards = 0;
    // Both flags start at the opposite of what is expected, so the test cannot pass if the
    // callback never looks at a card.
    bool groupOffered = true, juiceOffered = false;
    // Remembers the card already dealt with. A QPointer clears itself when the card is destroyed,
    // so a new card at the same address is not taken for the old one.
    QPointer<QWidget> handled;
    QTimer watch;
    // A repeating timer is used here because two cards appear during one trigger: after the
    // refusal the operation opens another. Ticks with no card, with one already handled or with
    // one not yet visible are passed over.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* card = qobject_cast<TFrmEDocExpCnt*>(QApplication::activeModalWidget());
        if (!card || card == handled || !card->isVisible())
            return;
        handled = card;
        if (++cards == 1) {
            groupOffered = card->cmbTov->findData(group) >= 0;
            juiceOffered = card->cmbTov->findData(juice) >= 0;
            // Accepted with no item picked, which has to bring the refusal text and the card
            // again.
            card->accept(); // no item picked
        } else {
            card->cmbTov->setCurrentIndex(card->cmbTov->findData(juice));
            card->accept();
        }
    });
    watch.start(1);
    w->ACntAdd->trigger();
    EXPECT_FALSE(groupOffered);
    EXPECT_TRUE(juiceOffered);
    EXPECT_EQ(cards, 2); // shown again after the refusal
    // One refusal in all: the second card, with the juice picked, goes through without a message.
    EXPECT_EQ(told, QStringList{QString::fromUtf8(GoodsLineTexts::kNoGoods)});
    // One line is stored, for the juice, with the price of 120.00 taken from the item when it was
    // picked.
    EXPECT_EQ(
        scalar("select ID_TOV || '/' || ZENA from DOC_EXP_CNT where ID_DOC = :D", {{"D", sale}})
            .toString(),
        QStringLiteral("%1/120.00").arg(juice));
}
