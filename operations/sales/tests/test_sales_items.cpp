/*
 * Checks how sales become planner items: halls take positions in the order read, a sale is cut to
 * the day and drawn in its hall and that hall's sub-halls, and its debt and comment become caption
 * and hint. Everything runs on values built in memory, and sampleHalls() sets the positions that
 * the item cases expect. The caption test also covers the number and kind texts.
 */
#include "operations/sales/SalesItems.h"
#include "operations/sales/SalesTexts.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(int day, int h, int m = 0) {
    return QDateTime(QDate(2025, 6, day), QTime(h, m));
}

QString hm(const QDateTime& t) {
    return t.toString(QStringLiteral("dd HH:mm"));
}

// Halls: the hall 1 with two sub-halls (one of them listed before it), the sauna, and a hall
// at the top that contains nothing. Positions by IDX and NAME as the database gives them.
SalesHalls sampleHalls() {
    // The first number is the hall's id and the second the id of the hall above it, 0 at the top.
    return SalesHalls({{5, 1, "Лотос-2", 0},
                       {1, 0, "Лотос", 1},
                       {2, 1, "Лотос-1", 2},
                       {3, 0, "Сауна", 3},
                       {4, 0, "Массаж", 0}});
}

// The deleted flag comes last here, though third in SaleSpan, so that a case can leave out
// comment, debt and flag together.
SaleSpan sale(int id, int zal, QDateTime b, QDateTime e, QString komment = {},
              Decimal debt = {0, 2}, bool deleted = false) {
    return {id, zal, deleted, b, e, komment, debt};
}

} // namespace

TEST(SalesHalls, PositionsFollowTheOrderReadAndSubHallsTheirHall) {
    const SalesHalls h = sampleHalls();
    // The captions open with an entry that has no hall id, so position p has its caption at index
    // p + 1: the sauna is at position 3 and its caption at index 4.
    EXPECT_EQ(h.positionCaptions(),
              (QStringList{"Номера", "Лотос-2", "Лотос", "Лотос-1", "Сауна", "Массаж"}));
    EXPECT_EQ(h.ids(), (std::vector<int>{5, 1, 2, 3, 4}));
    EXPECT_EQ(h.positionOf(3), 3);
    EXPECT_EQ(h.positionOf(99), -1);
    EXPECT_EQ(h.subHallsOf(1), (std::vector<int>{5, 2}));
    EXPECT_TRUE(h.subHallsOf(3).empty());
    // 0 is no hall: a sale without a hall has no sub-halls, whatever lies at the top.
    EXPECT_TRUE(h.subHallsOf(0).empty());
}

TEST(SalesItems, EachSaleIsDrawnInItsHallAndItsSubHalls) {
    const JournalDay day = JournalDay::of(QDate(2025, 6, 10), 8);
    struct Case {
        const char* what;
        SaleSpan sale;
        // Items as "position start-end", in order.
        QStringList expected;
    };
    // D_B is 08:00 on the 10th. Sale 13 ends at 12:00 on the 11th, past D_B + 24 h, so its item in
    // hall 1 is cut at 09:00, while sub-halls 5 and 2, at positions 0 and 2, keep 12:00. The item
    // of the sale's own hall comes first.
    const Case cases[] = {
        {"a sauna evening", sale(10, 3, at(10, 18), at(10, 21)), {"3 10 18:00-10 21:00"}},
        {"begun before the day: starts at D_B",
         sale(11, 3, at(10, 6), at(10, 9)),
         {"3 10 08:00-10 09:00"}},
        {"overnight, within 24 hours", sale(12, 3, at(10, 23), at(11, 1)), {"3 10 23:00-11 01:00"}},
        {"past D_B + 24 h: its own hall to D_B + 25 h, its sub-halls to the real end",
         sale(13, 1, at(10, 20), at(11, 12)),
         {"1 10 20:00-11 09:00", "0 10 20:00-11 12:00", "2 10 20:00-11 12:00"}},
        {"exactly D_B + 24 h is not cut",
         sale(14, 3, at(10, 20), at(11, 8)),
         {"3 10 20:00-11 08:00"}},
        {"a sub-hall's own sale stays in it",
         sale(15, 2, at(10, 9), at(10, 10)),
         {"2 10 09:00-10 10:00"}},
        {"hall gone: listed, no item", sale(16, 99, at(10, 9), at(10, 10)), {}},
        {"no hall", sale(17, 0, at(10, 9), at(10, 10)), {}},
        {"no period", sale(18, 3, {}, {}), {}},
        {"deleted", sale(19, 3, at(10, 9), at(10, 10), {}, {0, 2}, true), {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const SaleItem& it : BuildSaleItems({c.sale}, sampleHalls(), day, false)) {
            got << QStringLiteral("%1 %2-%3").arg(it.position).arg(hm(it.start), hm(it.end));
            EXPECT_EQ(it.tag, c.sale.idDoc) << c.what;
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(SalesItems, CaptionIsTheDebtWithTheCommentWhenShownAndTheHintTheComment) {
    // The texts expected below use the decimal comma and the no-break space between thousands of
    // this locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const JournalDay day = JournalDay::of(QDate(2025, 6, 10), 0);
    const std::vector<SaleSpan> sales{
        sale(1, 3, at(10, 9), at(10, 10), QStringLiteral("Иванов"), {150050, 2})};
    const SaleItem plain = BuildSaleItems(sales, sampleHalls(), day, false).at(0);
    const SaleItem commented = BuildSaleItems(sales, sampleHalls(), day, true).at(0);
    // Money, as everywhere, with two decimals.
    const QString debt = QStringLiteral("1\u00a0500,50");
    EXPECT_EQ(plain.caption, debt);
    EXPECT_EQ(commented.caption, debt + QStringLiteral(" Иванов"));
    EXPECT_EQ(plain.hint, QStringLiteral("Иванов"));
    EXPECT_EQ(commented.hint, QStringLiteral("Иванов"));
    struct Case {
        Decimal debt;
        const char* text;
    };
    // A Decimal holds the unscaled number and its count of decimals: {1500, 3} is 1.500, and the
    // short text drops the trailing zeros.
    const Case cases[] = {{{0, 2}, "0"},          {{120000, 2}, "1\u00a0200"},
                          {{12345, 2}, "123,45"}, {{-2000, 2}, "-20"},
                          {{5, 2}, "0,05"},       {{1500, 3}, "1,5"}};
    for (const Case& c : cases)
        EXPECT_EQ(ShortDecimalText(c.debt), QString::fromUtf8(c.text)) << c.text;
    // Money has two decimals whatever the scale: {12345, 3} is 12.345 and rounds to 12,35, while
    // {7, 0} is padded to 7,00.
    const Case money[] = {{{0, 2}, "0,00"},         {{223750, 2}, "2\u00a0237,50"},
                          {{-76250, 2}, "-762,50"}, {{5, 2}, "0,05"},
                          {{12345, 3}, "12,35"},    {{7, 0}, "7,00"}};
    for (const Case& c : money)
        EXPECT_EQ(MoneyText(c.debt), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(PeriodKindName(2), QStringLiteral("Продление"));
    EXPECT_EQ(PaymentKindName(-1), QStringLiteral("Возврат"));
    // A kind without a name is shown as its number.
    EXPECT_EQ(PeriodKindName(9), QStringLiteral("9"));
    // The default locale belongs to the whole process, so it is set to C for the tests that run
    // after this one.
    QLocale::setDefault(QLocale::c());
}
