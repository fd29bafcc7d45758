#include "SalesTestDb.h"
#include "operations/sales/SaleColors.h"
#include "operations/sales/SalesJournal.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2025, 6, 10), QTime(12, 0));

SaleState state(QDateTime begin, QDateTime beginFact, QDateTime endFact, int kind,
                QDateTime end = {}) {
    return {true, begin, beginFact, endFact, kind, end};
}

} // namespace

TEST(SaleColors, EveryStateTakesItsSetting) {
    const QDateTime earlier = kNow.addSecs(-600), later = kNow.addSecs(600);
    struct Case {
        const char* what;
        SaleState sale;
        SaleColor expected;
    };
    // The pairing of the settings: a planned sale whose start has passed is "just start", one
    // still ahead is "late".
    const Case cases[] = {
        {"planned, start passed", state(earlier, {}, {}, 0), SaleColor::JustStart},
        {"planned, start now", state(kNow, {}, {}, 0), SaleColor::Late},
        {"planned, start ahead", state(later, {}, {}, 0), SaleColor::Late},
        {"planned, start a second ahead", state(kNow.addMSecs(1), {}, {}, 1), SaleColor::Late},
        {"open in main time", state(earlier, earlier, {}, 1), SaleColor::Start},
        {"open in an extension", state(earlier, earlier, {}, 2), SaleColor::Continue},
        {"open in service time", state(earlier, earlier, {}, 3), SaleColor::Service},
        {"open without a period now", state(earlier, earlier, {}, 0, later), SaleColor::Error},
        {"started before its planned start", state(later, earlier, {}, 0, later.addSecs(3600)),
         SaleColor::Start},
        {"open past its planned end", state(earlier.addSecs(-3600), earlier, {}, 0, earlier),
         SaleColor::Overdue},
        {"open past its end, but in a period", state(earlier, earlier, {}, 2, earlier),
         SaleColor::Continue},
        {"open without periods at all", state({}, earlier, {}, 0), SaleColor::Error},
        {"open in a period of another kind", state(earlier, earlier, {}, 7), SaleColor::Error},
        {"closed", state(earlier, earlier, kNow, 1), SaleColor::End},
        {"not found", SaleState{}, SaleColor::Error},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaleColorOf(c.sale, kNow), c.expected) << c.what;

    const SaleColorSettings s{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(s.of(SaleColor::Error), 1);
    EXPECT_EQ(s.of(SaleColor::Start), 2);
    EXPECT_EQ(s.of(SaleColor::Continue), 3);
    EXPECT_EQ(s.of(SaleColor::Service), 4);
    EXPECT_EQ(s.of(SaleColor::Late), 5);
    EXPECT_EQ(s.of(SaleColor::JustStart), 6);
    EXPECT_EQ(s.of(SaleColor::End), 7);
    EXPECT_EQ(s.of(SaleColor::Overdue), 8);
}

class SaleColorsDb : public SalesDbTest {};

TEST_F(SaleColorsDb, StatesOfManySalesComeInAFewStatements) {
    const QDateTime b = dt(2032, 2, 1, 10, 0), e = dt(2032, 2, 1, 13, 0);
    const int main = addSale(1, b, e), ext = addSale(1, b, e), none = addSale(1, b, e);
    addPeriod(main, 1, b, dt(2032, 2, 1, 11, 0), 1);
    addPeriod(main, 2, dt(2032, 2, 1, 11, 0), e, 2);
    addPeriod(ext, 1, b, dt(2032, 2, 1, 11, 0), 1);
    addPeriod(ext, 2, dt(2032, 2, 1, 11, 0), e, 2);
    exec("update doc_exp set datetime_beg_fact = :B where id_doc in (:M, :X)",
         {{"B", b}, {"M", main}, {"X", ext}});
    // Many more sales than one batch, and ids that are not there.
    std::vector<int> ids{main, ext, none, -5, main};
    for (int i = 0; i < 450; ++i)
        ids.push_back(addSale(2, b, e));
    const QDateTime at11 = dt(2032, 2, 1, 11, 0);
    const auto states = ReadSaleStates(conn(), ids, at11);
    EXPECT_EQ(states.size(), 453u);
    EXPECT_FALSE(states.contains(-5));
    // At 11:00 both periods hold the moment: the first line counts.
    EXPECT_EQ(states.at(main).periodKind, 1);
    EXPECT_EQ(ReadSaleStates(conn(), {main}, dt(2032, 2, 1, 11, 30)).at(main).periodKind, 2);
    EXPECT_EQ(states.at(none).periodKind, 0);
    EXPECT_TRUE(states.at(main).beginFact.isValid());
    EXPECT_FALSE(states.at(none).beginFact.isValid());
    EXPECT_EQ(states.at(none).begin, b);
    EXPECT_EQ(states.at(none).end, e);

    // Read through the day shown, a sale of another day and a missing one among the keys: the
    // other day's sale is read by its key, the missing one is left out.
    const int elsewhere = addSale(1, b.addDays(3), e.addDays(3));
    const JournalDay day = JournalDay::of(b.date(), 0);
    const auto byDay = ReadSaleStates(conn(), {main, ext, none, elsewhere, -5}, at11, &day);
    EXPECT_EQ(byDay.size(), 4u);
    EXPECT_EQ(byDay.at(main).periodKind, 1);
    EXPECT_EQ(byDay.at(ext).periodKind, 1);
    EXPECT_EQ(byDay.at(elsewhere).begin, b.addDays(3));
    EXPECT_FALSE(byDay.contains(-5));
    // Keys close together come as one range, the others' rows in it left out.
    const auto byRange = ReadSaleStates(conn(), {main, none, elsewhere}, at11, &day);
    EXPECT_EQ(byRange.size(), 3u);
    EXPECT_EQ(byRange.at(main).periodKind, 1);
    EXPECT_FALSE(byRange.contains(ext));
}

TEST_F(SaleColorsDb, APlannedItemTurnsFromLateToJustStartOnceItsStartHasPassed) {
    const int zal = addHall(QStringLiteral("Цвет"));
    const QDateTime b = dt(2032, 3, 1, 14, 0);
    const int id = addSale(zal, b, b.addSecs(3600));
    SalesJournal journal(conn(), &clock);
    SalesSettings s;
    s.colors = {1, 2, 3, 4, 5, 6, 7};
    journal.setSettings(s);
    journal.setCurrentDate(b.date());
    const auto items = journal.Refresh().items;
    std::vector<SaleItem> ours;
    for (const SaleItem& it : items)
        if (it.tag == id)
            ours.push_back(it);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(journal.ItemColors(ours, b.addSecs(-60)), std::vector<int>{5}); // COLOR_LATE
    EXPECT_EQ(journal.ItemColors(ours, b), std::vector<int>{5});
    EXPECT_EQ(journal.ItemColors(ours, b.addSecs(60)), std::vector<int>{6}); // COLOR_JUST_START
    ours.push_back(SaleItem{b, b, 0, {}, {}, 0});                            // a tag of no sale
    EXPECT_EQ(journal.ItemColors(ours, b.addSecs(60)), (std::vector<int>{6, 1}));
}

// The colour pass right after a refresh takes the sales as the refresh read them, and reads the
// open ones' periods; the next pass (the timer's) reads the sales anew.
TEST_F(SaleColorsDb, ThePassAfterARefreshUsesTheSalesJustReadAndTheNextReadsThemAnew) {
    const int zal = addHall(QStringLiteral("Цвет после обновления"));
    const QDateTime b = dt(2032, 4, 1, 10, 0), e = dt(2032, 4, 1, 12, 0);
    const int planned = addSale(zal, b, e), open = addSale(zal, b, e), closed = addSale(zal, b, e);
    addPeriod(open, 1, b, dt(2032, 4, 1, 11, 0), 1);
    addPeriod(open, 2, dt(2032, 4, 1, 11, 0), e, 2);
    exec("update DOC_EXP set DATETIME_BEG_FACT = :B where ID_DOC in (:O, :C)",
         {{"B", b}, {"O", open}, {"C", closed}});
    exec("update DOC_EXP set DATETIME_END_FACT = :E where ID_DOC = :C", {{"E", e}, {"C", closed}});
    SalesJournal journal(conn(), &clock);
    SalesSettings s;
    s.colors = {1, 2, 3, 4, 5, 6, 7};
    journal.setSettings(s);
    journal.setCurrentDate(b.date());
    std::vector<SaleItem> ours;
    for (const SaleItem& it : journal.Refresh().items)
        if (it.tag == planned || it.tag == open || it.tag == closed)
            ours.push_back(it);
    ASSERT_EQ(ours.size(), 3u);
    const auto colourOf = [&](const std::vector<int>& colours, int id) {
        for (size_t i = 0; i < ours.size(); ++i)
            if (ours[i].tag == id)
                return colours[i];
        return -1;
    };
    const QDateTime now = dt(2032, 4, 1, 11, 30);
    using From = SalesJournal::SaleStatesFrom;
    const std::vector<int> afterRefresh = journal.ItemColors(ours, now, From::ListJustRead);
    EXPECT_EQ(afterRefresh, journal.ItemColors(ours, now, From::Database));
    EXPECT_EQ(colourOf(afterRefresh, planned), 6); // COLOR_JUST_START
    EXPECT_EQ(colourOf(afterRefresh, open), 3);    // COLOR_CONTINUE: its extension holds 11:30
    EXPECT_EQ(colourOf(afterRefresh, closed), 7);  // COLOR_END
    // Started elsewhere after the refresh: a later pass sees it, whatever it asks for.
    exec("update DOC_EXP set DATETIME_BEG_FACT = :B where ID_DOC = :P",
         {{"B", now}, {"P", planned}});
    EXPECT_EQ(colourOf(journal.ItemColors(ours, now, From::ListJustRead), planned), 1);
}
