/*
 * Runs the sales journal against a test database and checks what it lists, draws, writes and reads
 * again. Rows are put in by SQL first, then a journal is opened on a day; its datasets give the
 * list with the details of the current sale, and dayView() gives the planner items. Second
 * attachments play another workstation: they show what was really committed, and change rows
 * behind the journal's back. The later tests cover refreshes, which have to keep the current sale
 * and put off reopening the datasets while an operation is under way, and the pass over open
 * visits.
 */
#include "OlderRows.h"
#include "SalesTestDb.h"
#include "operations/sales/SalesJournal.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

// Offers the two views of a day side by side: listed() reads the sales dataset and itemsOf() the
// planner items. The tests compare them because a sale can be in the list and have no item.
class SalesJournalTest : public SalesDbTest {
protected:
    // A sale without a period, on its date.
    int addSaleOn(int idZal, const QDate& date, int isDel = 0) {
        const int id = freshId();
        // The planned begin and end stay null, so DOCDATE is all that can place this sale on a
        // day.
        exec("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL) values (:ID, :D, :Z, :DEL)",
             {{"ID", id}, {"D", date}, {"Z", idZal}, {"DEL", isDel}});
        return id;
    }
    std::set<int> listed(SalesJournal& j) {
        std::set<int> ids;
        // Cells are read by row number, not through the current row, so the whole list is gathered
        // whichever sale is current.
        FbDataset& ds = j.QDocExp();
        for (int r = 0; r < ds.rowCount(); ++r)
            ids.insert(ds.value(r, ds.fieldIndex("ID_DOC")).toInt());
        return ids;
    }
    // Gives a vector because one sale can have several items, one for its hall and one for each
    // sub-hall; it is empty for a sale that is listed but not drawn.
    std::vector<SaleItem> itemsOf(const SalesJournal& j, int id) {
        std::vector<SaleItem> out;
        for (const SaleItem& it : j.dayView().items)
            if (it.tag == id)
                out.push_back(it);
        return out;
    }
    std::unique_ptr<SalesJournal> journal(int hourStart, const QDate& date) {
        SalesSettings s;
        s.timeHourStart = hourStart;
        return journalOn(date, s);
    }
};

} // namespace

TEST_F(SalesJournalTest, ADayListsTheSalesWhosePlannedSpanMeetsIt) {
    const QDate d = freshDay();
    const int hall = addHall("Список");
    const QDateTime at0 = QDateTime(d, QTime(0, 0));
    // Hours count from midnight of d and may pass 24: t(25) is 01:00 and t(31) is 07:00 of the
    // next day. The day of hour 8 thus runs from t(8) to t(32), and the next one from t(32) to
    // t(56).
    auto t = [&](int hours) { return at0.addSecs(qint64(hours) * 3600); };
    const int overnight = addSale(hall, t(23), t(25));  // 23:00 to 01:00
    const int atStart = addSale(hall, t(8), t(9));      // begins at D_B (hour 8)
    const int atEnd = addSale(hall, t(31), t(32));      // ends at D_E (hour 8)
    const int before = addSale(hall, t(5), t(7));       // wholly before D_B
    const int endsAtStart = addSale(hall, t(6), t(8));  // ends exactly at D_B
    const int noPeriod = addSaleOn(hall, d);            // its DOCDATE only
    const int deleted = addSale(hall, t(10), t(11), 1); // listed, no item
    // Over the whole day of hour 8: from before D_B to after D_E, by a day and an hour, and by
    // a day and two seconds.
    const int wholeDay = addSale(hall, t(7), t(33));
    // Passes each bound of the hour 8 day by one second, the least that still makes it meet the
    // days on both sides.
    const int justOverADay = addSale(hall, t(8).addSecs(-1), t(32).addSecs(1));
    struct Case {
        const char* what;
        int hourStart;
        QDate day;
        std::set<int> listed;
        std::set<int> drawn;
    };
    const std::set<int> ours{overnight, atStart, atEnd,    before,      endsAtStart,
                             noPeriod,  deleted, wholeDay, justOverADay};
    // A span that merely touches the begin of a day is out: with hour 8, endsAtStart ends at t(8)
    // and is missing on the first day, and atEnd ends at t(32) and is missing on the second. The
    // sale without a period is listed on its DOCDATE alone, and neither it nor the deleted one is
    // drawn.
    const Case cases[] = {
        {"hour 0, first day",
         0,
         d,
         {overnight, atStart, before, endsAtStart, noPeriod, deleted, wholeDay, justOverADay},
         {overnight, atStart, before, endsAtStart, wholeDay, justOverADay}},
        {"hour 0, second day",
         0,
         d.addDays(1),
         {overnight, atEnd, wholeDay, justOverADay},
         {overnight, atEnd, wholeDay, justOverADay}},
        {"hour 8, first day",
         8,
         d,
         {overnight, atStart, atEnd, noPeriod, deleted, wholeDay, justOverADay},
         {overnight, atStart, atEnd, wholeDay, justOverADay}},
        {"hour 8, second day", 8, d.addDays(1), {wholeDay, justOverADay}, {wholeDay, justOverADay}},
    };
    for (const Case& c : cases) {
        auto j = journal(c.hourStart, c.day);
        std::set<int> got, drawn;
        // Sales that this test did not add are left out of the comparison. The intersection needs
        // both ranges sorted, which std::set gives.
        std::ranges::set_intersection(listed(*j), ours, std::inserter(got, got.end()));
        for (const SaleItem& it : j->dayView().items)
            if (ours.contains(it.tag))
                drawn.insert(it.tag);
        EXPECT_EQ(got, c.listed) << c.what;
        EXPECT_EQ(drawn, c.drawn) << c.what;
    }
    // With hour 8 the overnight sale is drawn on its first day from 23:00 to 01:00.
    auto j = journal(8, d);
    const auto items = itemsOf(*j, overnight);
    // Stops the test here if the count is wrong, since the lines below read items[0].
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].start.toString("dd HH:mm"), t(23).toString("dd HH:mm"));
    EXPECT_EQ(items[0].end.toString("dd HH:mm"), t(25).toString("dd HH:mm"));
    // The expected position is looked up, not written as a number, because it depends on the other
    // halls in the database.
    EXPECT_EQ(items[0].position, j->dayView().halls.positionOf(hall));
}

TEST_F(SalesJournalTest, PositionsAreEveryHallWhateverItsStateAndASaleOfAGoneHallStaysListed) {
    const QDate d = freshDay();
    const int hall = addHall("Действующий"), closedHall = addHall("Закрытый");
    // A hall that is not active has to keep its position, or the sales in it would have nowhere to
    // be drawn.
    exec("update SPR_ZAL set IS_ACT = 0 where ID_ZAL = :Z", {{"Z", closedHall}});
    // A sale of a hall removed since (by an older version, which let a hall in use go).
    const int gone = addHall("Снесенный");
    const int sale = addSale(gone, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
    DeleteAsOlderVersion(conn(), QStringLiteral("SPR_ZAL"), QStringLiteral("ID_ZAL = :ID"), gone);
    auto j = journal(0, d);
    const std::vector<int> arr = j->ArrZal();
    EXPECT_NE(std::ranges::find(arr, hall), arr.end());
    EXPECT_NE(std::ranges::find(arr, closedHall), arr.end());
    EXPECT_EQ(j->dayView().halls.positionCaptions().at(0), QStringLiteral("Номера"));
    EXPECT_TRUE(listed(*j).contains(sale));
    // Without its hall the sale has no position, so it gets no item, but the list still shows it.
    EXPECT_TRUE(itemsOf(*j, sale).empty());
}

TEST_F(SalesJournalTest, NewRowsTakeTheirKeysAndEveryPostIsCommitted) {
    const QDate d = freshDay();
    const int hall = addHall("Ключи");
    ensureRow("SPR_KASSA", "ID_KASSA", 1); // the desk of the payment below
    const int tea = addItem(QStringLiteral("Чай ключей"));
    auto j = journal(0, d);
    FbDataset& doc = j->QDocExp();
    // A step of 0 reads the generator without moving it on, so the key taken by the post below has
    // to be greater than this value.
    const int genBefore = scalar("select gen_id(gen_id_doc, 0) from rdb$database").toInt();
    doc.insert();
    doc.setField("DOCDATE", d);
    doc.setField("ID_ZAL", hall);
    doc.setField("KOMMENT", QStringLiteral("новая"));
    doc.post();
    const int id = j->CurrentIdDoc();
    EXPECT_GT(id, genBefore);
    EXPECT_EQ(doc.state(), FbDataset::State::Browse);
    EXPECT_FALSE(doc.hasPendingUpdates());

    // One case per detail dataset: fill sets just what a user would enter, and ID_DOC and the line
    // number are left for the journal to supply.
    struct Line {
        FbDataset& ds;
        const char* key;
        std::function<void(FbDataset&)> fill;
    };
    Line lines[] = {
        {j->QDocExpTimes(), "ID_STR",
         [&](FbDataset& ds) {
             ds.setField("VID", 1);
             ds.setField("TIME_BEG", QDateTime(d, QTime(10, 0)));
             ds.setField("TIME_END", QDateTime(d, QTime(11, 0)));
         }},
        {j->QDocExpCnt(), "ID_STR",
         [tea](FbDataset& ds) {
             ds.setField("ID_TOV", tea);
             ds.setField("CNT", Decimal{1000, 3});
         }},
    };
    for (Line& l : lines)
        for (int expected = 1; expected <= 2; ++expected) {
            l.ds.insert();
            l.fill(l.ds);
            l.ds.post();
            EXPECT_EQ(l.ds.field("ID_DOC").toInt(), id) << l.key;
            EXPECT_EQ(l.ds.field(l.key).toInt(), expected) << l.key;
            EXPECT_FALSE(l.ds.hasPendingUpdates()) << l.key;
        }
    EXPECT_EQ(j->CurrentPeriod(), (SalesJournal::LineKey{id, 2}));
    EXPECT_EQ(j->CurrentGoodsLine(), (SalesJournal::LineKey{id, 2}));

    // A payment is written only after its receipt: a row posted in the payments dataset (as a
    // cursor moved while a card holds it would) takes no key and writes nothing.
    FbDataset& plat = j->QDocPlat();
    plat.insert();
    plat.setField("VID", 1);
    plat.setField("SYMA", Decimal{50000, 2});
    plat.setField("ID_KASSA", 1);
    plat.post();
    EXPECT_TRUE(plat.field("ID_PLAT").isNull());

    // Another workstation sees all of it: every change was committed at once.
    auto other = sharedOperDb().attachAgain();
    // rdb$database has a single row, so the four counts come back together in one record. The last
    // of them has to be 0, for the payment posted above was not written.
    FbQuery q(*other, "select (select count(*) from doc_exp where id_doc = :ID), "
                      "(select count(*) from doc_exp_times where id_doc = :ID), "
                      "(select count(*) from doc_exp_cnt where id_doc = :ID), "
                      "(select count(*) from doc_exp_plat where id_doc = :ID) from rdb$database");
    q.setParam("ID", id);
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 2);
    EXPECT_EQ(q.value(2).toInt(), 2);
    EXPECT_EQ(q.value(3).toInt(), 0);
    q.close();
    other->close();
}

TEST_F(SalesJournalTest, AStartStoredByOneWorkstationSurvivesACommentChangeByTheOther) {
    const QDate d = freshDay();
    const int hall = addHall("Двое");
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(12, 0));
    const int id = addSale(hall, b, e);
    exec("update doc_exp set syma = 1000 where id_doc = :ID", {{"ID", id}});
    // The second attachment sees committed rows only, so the sale and its sum are committed before
    // it is opened.
    conn().defaultTransaction().commitRetaining();
    auto j = journal(0, d); // reads the sale as planned
    ASSERT_TRUE(j->LocateSale(id));

    auto other = sharedOperDb().attachAgain();
    OperContext otherCtx{*other, {}, nullptr};
    // The start goes in as 10:01 through the other attachment, while the journal keeps the row it
    // read before, with no start and a sum of 1000.
    ASSERT_TRUE(SetVisitBegFact(otherCtx, id, b.addSecs(60)));
    {
        FbQuery q(*other, "update doc_exp set syma = 2500 where id_doc = :ID");
        q.setParam("ID", id);
        q.exec();
        other->defaultTransaction().commitRetaining();
    }

    FbDataset& doc = j->QDocExp();
    EXPECT_TRUE(doc.field("DATETIME_BEG_FACT").isNull()); // the stale copy
    // The edit begins from that stale row. The post may write the changed comment alone: writing
    // the whole row would put back an empty start and the sum of 1000 over the other workstation's
    // values.
    doc.edit();
    doc.setField("KOMMENT", QStringLiteral("позвонить"));
    doc.post();

    FbQuery q(*other, "select datetime_beg_fact, syma, komment from doc_exp where id_doc = :ID");
    q.setParam("ID", id);
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDateTime(), b.addSecs(60));
    // The sum is the other workstation's: 250000 with two decimals is 2500.00.
    EXPECT_EQ(q.value(1).toExactDecimal(), (Decimal{250000, 2}));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("позвонить"));
    q.close();
    // The row as written, read back, shows the start too.
    EXPECT_FALSE(doc.field("DATETIME_BEG_FACT").isNull());
    // An operation reads its sale again before its checks and sees the other's stop.
    ASSERT_TRUE(SetVisitEndFact(otherCtx, id, e));
    // The stop is in the database, but the journal's row does not show it until the sale is read
    // again.
    EXPECT_TRUE(doc.field("DATETIME_END_FACT").isNull());
    EXPECT_TRUE(j->RereadCurrentSale());
    EXPECT_EQ(doc.field("DATETIME_END_FACT").toDateTime(), e);
    other->close();
}

TEST_F(SalesJournalTest, TheDetailsFollowTheCurrentSaleAndARefreshKeepsIt) {
    const QDate d = freshDay();
    const int hall = addHall("Детали");
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int first = addSale(hall, b, e), second = addSale(hall, b, e);
    addPeriod(first, 1, b, e);
    addPeriod(second, 1, b, e);
    // The first sale has one period and no payment, the second two periods and one payment, so the
    // row counts tell whose details are loaded.
    addPeriod(second, 2, e, e.addSecs(3600), 2);
    addPayment(second, 1, 1, Decimal{10000, 2});
    auto j = journal(0, d);
    ASSERT_TRUE(j->LocateSale(first));
    EXPECT_EQ(j->QDocExpTimes().rowCount(), 1);
    EXPECT_EQ(j->QDocPlat().rowCount(), 0);
    ASSERT_TRUE(j->LocateSale(second));
    EXPECT_EQ(j->QDocExpTimes().rowCount(), 2);
    EXPECT_EQ(j->QDocPlat().rowCount(), 1);
    EXPECT_EQ(j->QDocExpTimes().field("PRICE_NAME").toString(), QString()); // joined, empty
    j->Refresh();
    // Both sales have the same hall and hours, so the refresh has to find the current one again by
    // its id.
    EXPECT_EQ(j->CurrentIdDoc(), second);
    EXPECT_EQ(j->QDocExpTimes().rowCount(), 2);
    EXPECT_FALSE(j->IsBusy());
}

TEST_F(SalesJournalTest, ARefreshDuringAnOperationLeavesItsRowsAndReopensWhenItEnds) {
    const QDate d = freshDay();
    const int hall = addHall("Отложено");
    const QDateTime b(d, QTime(10, 0)), e(d, QTime(11, 0));
    const int sale = addSale(hall, b, e);
    addPeriod(sale, 1, b, e);
    auto j = journal(0, d);
    ASSERT_TRUE(j->LocateSale(sale));
    int reopened = 0;
    // Counts the reopenings put off by an operation; it has to stay at 0 until the scope below
    // ends.
    j->afterDeferredReopen = [&] { ++reopened; };
    const int listedBefore = j->QDocExp().rowCount();
    {
        // The journal is busy for as long as this object lives. Its destruction at the closing
        // brace is what sets off the reopening that was put off.
        auto scope = j->BeginOperation();
        // The operation's card holds a new period of the sale.
        j->QDocExpTimes().insert();
        j->QDocExpTimes().setField("VID", 2);
        // Meanwhile another workstation sells the same day, and a timer pass refreshes.
        const int elsewhere = addSale(hall, e, e.addSecs(3600));
        EXPECT_TRUE(j->IsBusy());
        j->Refresh();
        // The refresh is split in two: the planner items are read anew at once, while the datasets
        // wait, since reopening them would lose the period that the card has inserted but not
        // posted.
        EXPECT_TRUE(j->ReopenPending());
        EXPECT_FALSE(itemsOf(*j, elsewhere).empty()); // the planner shows it already
        EXPECT_EQ(j->QDocExp().rowCount(), listedBefore);
        EXPECT_EQ(j->CurrentIdDoc(), sale);
        EXPECT_EQ(j->QDocExpTimes().state(), FbDataset::State::Insert);
        EXPECT_EQ(j->QDocExpTimes().field("VID").toInt(), 2);
        // A colour pass in between changes nothing either.
        j->ItemColors(j->dayView().items, b);
        j->RefreshZals();
        EXPECT_EQ(j->QDocExpTimes().state(), FbDataset::State::Insert);
        // The new period is dropped before the scope ends, which is why the sale has one period
        // row after the reopening.
        j->QDocExpTimes().cancel();
        EXPECT_EQ(reopened, 0);
    }
    EXPECT_EQ(reopened, 1);
    EXPECT_FALSE(j->ReopenPending());
    // The other workstation's sale enters the list now, one row more than before, and the current
    // sale is still the one the operation was on.
    EXPECT_EQ(j->QDocExp().rowCount(), listedBefore + 1);
    EXPECT_EQ(j->CurrentIdDoc(), sale);
    EXPECT_EQ(j->QDocExpTimes().rowCount(), 1);
}

TEST_F(SalesJournalTest, ThePassReadsTheOpenVisitsWhateverTheDayShown) {
    const QDate d = freshDay();
    const int hall = addHall("Панель");
    // The planned end is 11:00, so at 10:15 the visit has 45 minutes left, the 00:45 expected
    // below.
    clock.set(QDateTime(d, QTime(10, 15)));
    const int open = addSale(hall, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(11, 0)));
    exec("update doc_exp set datetime_beg_fact = :B where id_doc = :ID",
         {{"B", QDateTime(d, QTime(10, 0))}, {"ID", open}});
    // Opened three days earlier, so the sale is not on the day shown and its row can come only
    // from the pass over open visits.
    auto j = journal(0, d.addDays(-3));
    SalesSettings s = j->settings();
    s.timeAlarm = 50;
    j->setSettings(s);
    const VisitPass& p = j->RefreshZals();
    const auto row = std::ranges::find(p.rows, open, &VisitPanelRow::idDoc);
    ASSERT_NE(row, p.rows.end());
    EXPECT_EQ(row->rest, QStringLiteral("00:45"));
    EXPECT_EQ(row->idStatus, 1);
    // The journal keeps the pass and hands it out by reference: both calls give the same object,
    // not equal copies.
    EXPECT_EQ(&j->lastVisitPass(), &p);
    // Closes the visit, because the pass reads open visits of any day and would go on finding this
    // one in later tests on the same database.
    exec("update doc_exp set datetime_end_fact = :E where id_doc = :ID",
         {{"E", QDateTime(d, QTime(10, 30))}, {"ID", open}});
}
