/*
 * Exercises price list headers, their lines and the captions of coded columns. A line's number
 * counts within its price list, so the line tests first set the list parameter and refresh, then
 * edit. A new record takes its defaults from one hook, a copy loses some values in another, and
 * the card callback then plays the user. Where the save check is attached, a refusal is reported
 * and the card is shown again; the stored lines are read back at the end.
 */
#include "ScriptedList.h"
#include "fb/FbQuery.h"
#include "operations/PriceLists.h"
#include "operations/RowChecks.h"

#include <gtest/gtest.h>

namespace {

// What another workstation reads of the lines of a price list: "ID_STR:columns" by ID_STR.
QString storedLines(const FbTestDb& db, int idPrice, const QString& columns) {
    // The columns text is pasted into the SQL, so callers may pass whole expressions; they wrap
    // nullable columns in coalesce, since one null would blank the entire line. Lines are joined
    // by a space, giving "1:800.00 2:800.00".
    return CommittedRows(db,
                         QStringLiteral("select ID_STR || ':' || %1 from SPR_PRICE_CNT "
                                        "where ID_PRICE = :P order by ID_STR")
                             .arg(columns),
                         {{QStringLiteral("P"), idPrice}})
        .join(u' ');
}

// The lines of price list 1 (added empty), as the window runs them: new lines' defaults, a
// copy's cleared values and the save's own check.
TListController& checkedLinesOfListOne(ScriptedList& s) {
    FbConnection& conn = s.db().conn();
    FbQuery(conn, QStringLiteral("insert into SPR_PRICE_ZAG (ID_PRICE) values (1)")).exec();
    conn.defaultTransaction().commitRetaining();
    TListController& list = s.list();
    // The parameter comes before the refresh, which then reads the lines of list 1.
    list.dataset().setParam(QString::fromLatin1(kPriceLinesParam), 1);
    list.refresh();
    // The price list number here must match the parameter above, or a new line would be stored in
    // a list other than the one shown.
    list.onNewRecord = [](FbDataset& d) { SetNewPriceLineDefaults(d, 1); };
    list.onCopyRecord = ClearCopiedPriceLine;
    // A refusal here keeps the record from being posted; its text lands in s.errors and the card
    // is called once more.
    list.beforePost = [](FbDataset& d) { CheckPriceLine(d); };
    return list;
}

} // namespace

TEST(PriceLists, HeadersKeepTheirFourColumnsAndTakeTheirLinesAlongWhenDeleted) {
    ScriptedList s(PriceListHeaderDefinition());
    // A fixed date passed to the defaults keeps the expected text independent of the clock.
    const QDate today(2025, 3, 14);
    s.list().onNewRecord = [&](FbDataset& d) { SetNewPriceListDefaults(d, today); };
    ASSERT_TRUE(s.list().add());
    // The comment ends up as an empty string and not as null, because null would read back as "-".
    EXPECT_EQ(s.stored({"DATE_BEG", "DATE_END", "coalesce(KOMMENT, '-')"}, 1),
              QStringLiteral("14.03.2025|14.03.2025|"));
    // A header ending before it starts is stored as entered.
    s.card = [](FbDataset& d) {
        d.setField("KOMMENT", QStringLiteral("Весна"));
        d.setField("DATE_END", QDate(2025, 3, 1));
    };
    ASSERT_TRUE(s.list().change());
    EXPECT_EQ(s.stored({"DATE_BEG", "DATE_END", "KOMMENT"}, 1),
              QStringLiteral("14.03.2025|01.03.2025|Весна"));

    // The header gets a line of its own, committed before the delete, to show that the line goes
    // with it.
    FbQuery(s.db().conn(), QStringLiteral("insert into SPR_PRICE_CNT (ID_PRICE, ID_STR) "
                                          "values (1, 1)"))
        .exec();
    s.db().conn().defaultTransaction().commitRetaining();
    ASSERT_TRUE(s.list().remove());
    EXPECT_EQ(s.stored({"KOMMENT"}, 1), QString());
    EXPECT_EQ(storedLines(s.db(), 1, QStringLiteral("KOMMENT")), QString());
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
}

TEST(PriceLists, LinesAreNumberedWithinTheirListAndKeepEveryColumn) {
    ScriptedList s(PriceListLineDefinition());
    FbConnection& conn = s.db().conn();
    FbQuery(conn, QStringLiteral("insert into SPR_PRICE_ZAG (ID_PRICE) values (1)")).exec();
    FbQuery(conn, QStringLiteral("insert into SPR_PRICE_ZAG (ID_PRICE) values (2)")).exec();
    FbQuery(conn, QStringLiteral("insert into SPR_TOV (ID_TOV, NAME, VID) values (6, 'Сауна', 1)"))
        .exec();
    FbQuery(conn, QStringLiteral("insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, KOMMENT) "
                                 "values (2, 7, 'другой прайс')"))
        .exec();
    conn.defaultTransaction().commitRetaining();
    FbDataset& lines = s.list().dataset();
    lines.setParam(QString::fromLatin1(kPriceLinesParam), 1);
    s.list().refresh();
    s.list().onNewRecord = [](FbDataset& d) { SetNewPriceLineDefaults(d, 1); };
    s.list().onCopyRecord = ClearCopiedPriceLine;

    s.card = [](FbDataset& d) {
        d.setField("KOMMENT", QStringLiteral("Вечер"));
        // A Decimal is given as digits and scale: 80000 with scale 2 is 800.00, and 5 with scale 1
        // is 0.5, read back as 0.500.
        d.setField("ZENA", Decimal{80000, 2});
        d.setField("STEP_ROUND", Decimal{5, 1});
        d.setField("ID_TOV", 6);
        d.setField("FILTER_NIGHT_CNT", 3);
        // 65 is 64 + 1, the first and the seventh day of the week.
        d.setField("FILTER_DAYS_WEEK", 65);
    };
    ASSERT_TRUE(s.list().add());
    // The same card fills a second line, so the two rows differ in nothing but their numbers, 1
    // and 2.
    ASSERT_TRUE(s.list().add());
    // The last four columns are joined without separators, hence "0000" in the expected text.
    const QString columns = QStringLiteral(
        "KOMMENT || '/' || ZENA || '/' || coalesce(STEP_ROUND, '-') || '/' || "
        "coalesce(ID_TOV, '-') || '/' || coalesce(FILTER_NIGHT_CNT, '-') || '/' || "
        "FILTER_DAYS_WEEK || '/' || IDX || ON_PEOPLE || MIN_CNT_PEOPLE || IS_EDIT_CNT");
    EXPECT_EQ(storedLines(s.db(), 1, columns),
              QStringLiteral("1:Вечер/800.00/0.500/6/3/65/0000 2:Вечер/800.00/0.500/6/3/65/0000"));

    // A copy takes the next number; its service, rounding and night count start empty.
    s.card = nullptr;
    lines.locate("ID_STR", 1);
    ASSERT_TRUE(s.list().copy());
    EXPECT_EQ(lines.field("ID_STR").toInt(), 3);
    // Sections count from 0, so this takes the third line onwards; it works because no value in
    // these lines contains a space.
    EXPECT_EQ(storedLines(s.db(), 1, columns).section(u' ', 2),
              QStringLiteral("3:Вечер/800.00/-/-/-/65/0000"));

    // A change and a delete touch the line of this list only.
    s.card = [](FbDataset& d) { d.setField("FILTER_NIGHT_CNT", 5); };
    lines.locate("ID_STR", 2);
    ASSERT_TRUE(s.list().change());
    lines.locate("ID_STR", 1);
    ASSERT_TRUE(s.list().remove());
    EXPECT_EQ(storedLines(s.db(), 1, QStringLiteral("coalesce(FILTER_NIGHT_CNT, '-')")),
              QStringLiteral("2:5 3:-"));
    // Had the change or the delete ignored the price list number, this is where it could show.
    EXPECT_EQ(storedLines(s.db(), 2, QStringLiteral("KOMMENT")), QStringLiteral("7:другой прайс"));
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
}

// In a bit set the lowest bit stands for the first name: 31 = 1+2+4+8+16 gives the five days from
// Monday, and 5 = 1+4 the first and third placements. A code or step without a caption is shown as
// its number, 7 or 0.250. Null gives an empty text, while a step of zero has a caption of its own.
TEST(PriceLists, CodedColumnsShowTheirCaptions) {
    struct Case {
        QString shown, expected;
    } cases[] = {
        {BitSetCaption(WeekDayShortNames(), 65), "Пн, Вс"},
        {BitSetCaption(WeekDayShortNames(), 31), "Пн, Вт, Ср, Чт, Пт"},
        {BitSetCaption(PlacementShortNames(), 5), "Осн, Серв"},
        {BitSetCaption(PlacementShortNames(), FbValue()), ""},
        {CodeCaption(PriceUnitListCaptions(), 1), "Сутки"},
        {CodeCaption(PriceUnitCardCaptions(), 2), "Весь период"},
        {CodeCaption(PriceUnitListCaptions(), 7), "7"},
        {StepCaption(PriceStepListCaptions(), Decimal{500, 3}), "30 мин."},
        {StepCaption(PriceStepListCaptions(), Decimal{0, 3}), "Нет"},
        {StepCaption(PriceStepCardCaptions(), Decimal{5, 1}), "До 30 минут"},
        {StepCaption(PriceStepListCaptions(), FbValue()), ""},
        {StepCaption(PriceStepListCaptions(), Decimal{250, 3}), "0.250"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected);
}

TEST(PriceLists, ALineAtANegativePriceIsRefusedAndTheCardShownAgain) {
    ScriptedList s(PriceListLineDefinition());
    TListController& list = checkedLinesOfListOne(s);
    int cards = 0;
    // The first card enters -800.00 and any later one 800.00, so one refusal is followed by a
    // successful save.
    s.card = [&cards](FbDataset& d) {
        d.setField("ZENA", ++cards == 1 ? Decimal{-80000, 2} : Decimal{80000, 2});
    };
    ASSERT_TRUE(list.add());
    EXPECT_EQ(s.errors, QStringList{kNegativePrice});
    EXPECT_EQ(cards, 2);
    EXPECT_EQ(storedLines(s.db(), 1, QStringLiteral("ZENA")), QStringLiteral("1:800.00"));
    // A copy and a change are the same save.
    for (bool copy : {true, false}) {
        // Resetting the counter makes the first card of the next save negative again.
        cards = 0;
        s.errors.clear();
        ASSERT_TRUE(copy ? list.copy() : list.change());
        EXPECT_EQ(s.errors, QStringList{kNegativePrice}) << copy;
    }
    EXPECT_EQ(storedLines(s.db(), 1, QStringLiteral("ZENA")), QStringLiteral("1:800.00 2:800.00"));
}

// As an administrator met it: a line "С 22 По 20" was saved, though no session ever fits it.
TEST(PriceLists, ALineWhoseStartIsAfterItsEndIsRefusedAndOneStoredBeforeKeepsItsComment) {
    ScriptedList s(PriceListLineDefinition());
    TListController& list = checkedLinesOfListOne(s);
    FbConnection& conn = s.db().conn();
    const QString reversed = QString::fromUtf8(kPriceHoursReversed).arg(22).arg(20);
    struct Case {
        const char* what;
        // An end of -1 means that the field is left null.
        int beg, end;
        QString refused;
    };
    // Equal hours pass, so 20 to 20 is accepted. An empty end counts as 0, so a start at 5 is
    // refused with a message naming 5 and 0.
    const Case cases[] = {
        {"reversed", 22, 20, reversed},
        {"one hour", 20, 20, {}},
        {"the whole day", 0, 24, {}},
        {"an end left empty", 5, -1, QString::fromUtf8(kPriceHoursReversed).arg(5).arg(0)},
    };
    for (const Case& c : cases) {
        int cards = 0;
        s.errors.clear();
        // As typed first; once refused, put right on the card shown again.
        s.card = [&](FbDataset& d) {
            const bool first = ++cards == 1;
            d.setField("ZENA", Decimal{50000, 2});
            d.setField("FILTER_HOUR_BEG", first ? c.beg : 8);
            // Both branches must yield an FbValue, so that null and a number can share one
            // expression.
            d.setField("FILTER_HOUR_END", first ? (c.end < 0 ? FbValue() : FbValue(c.end)) : 22);
        };
        ASSERT_TRUE(list.add()) << c.what;
        EXPECT_EQ(s.errors, c.refused.isEmpty() ? QStringList{} : QStringList{c.refused}) << c.what;
        // A refused entry costs a second card, where 8 to 22 is entered and accepted; add
        // therefore succeeds in every case.
        EXPECT_EQ(cards, c.refused.isEmpty() ? 1 : 2) << c.what;
    }
    // An older version stored one reversed: a change of its comment alone is taken.
    FbQuery(conn, QStringLiteral("update SPR_PRICE_CNT set FILTER_HOUR_BEG = 23, "
                                 "FILTER_HOUR_END = 1 where ID_PRICE = 1 and ID_STR = 1"))
        .exec();
    conn.defaultTransaction().commitRetaining();
    // The direct update went past the save check, so the list must re-read the row to hold the
    // hours 23 and 1 before it is edited.
    list.refresh();
    ASSERT_TRUE(list.dataset().locate("ID_STR", 1));
    s.errors.clear();
    // The card leaves the hours alone. Typed into a new line, 23 to 1 would be refused.
    s.card = [](FbDataset& d) { d.setField("KOMMENT", QStringLiteral("ночь")); };
    ASSERT_TRUE(list.change());
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
    EXPECT_EQ(storedLines(s.db(), 1, QStringLiteral("KOMMENT")).section(u' ', 0, 0),
              QStringLiteral("1:ночь"));
}
