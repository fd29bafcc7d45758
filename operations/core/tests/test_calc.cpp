// The pricing rules without a database: hours and units of a span, tariff filters, overlap and
// the line sums, each as a table of cases.
#include "operations/TariffCalc.h"

#include <gtest/gtest.h>

namespace {

WallSeconds at(int y, int mo, int d, int h, int mi, int s = 0) {
    return toWallSeconds(QDate(y, mo, d), h, mi, s);
}
constexpr WallSeconds H = kSecondsPerHour, M = kSecondsPerMinute;

TEST(Rounding, HalfGoesToEven) {
    // 5/2 is 2.5 and goes down to 2, 7/2 is 3.5 and goes up to 4, and the negative halves mirror
    // them. 4/3 and 5/3 are no halves and go to the nearest whole number.
    struct Case {
        int64_t num, den, want;
    } cases[] = {{5, 2, 2}, {7, 2, 4},   {-5, 2, -2}, {-7, 2, -4}, {4, 3, 1},
                 {5, 3, 2}, {-4, 3, -1}, {0, 5, 0},   {1, 2, 0},   {3, 2, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(roundHalfEvenDiv(c.num, c.den), c.want) << c.num << "/" << c.den;
}

TEST(WallTime, RoundTripAndWeekday) {
    WallSeconds s = at(2026, 3, 29, 2, 30); // a daylight-saving night in much of Europe
    EXPECT_EQ(fromWallSeconds(s).date(), QDate(2026, 3, 29));
    // The result is labelled UTC, which has no skipped hour, so 02:30 comes back unchanged.
    EXPECT_EQ(fromWallSeconds(s).time(), QTime(2, 30));
    EXPECT_EQ(toWallSeconds(fromWallSeconds(s)), s);
    // Wall days are 86400 seconds long, also where a local day would have 23 hours.
    EXPECT_EQ(at(2026, 3, 30, 0, 0) - at(2026, 3, 29, 0, 0), kSecondsPerDay);
    EXPECT_EQ(wallDayOfWeek(at(2026, 12, 14, 10, 0)), 1); // Monday
    // Sunday is 7, not 0, and its last minute still belongs to it.
    EXPECT_EQ(wallDayOfWeek(at(2026, 12, 20, 23, 59)), 7);
    EXPECT_EQ(wallSecondOfDay(at(2026, 12, 20, 23, 59, 59)), 86399);
    // Milliseconds are dropped, not rounded.
    EXPECT_EQ(toWallSeconds(QDateTime(QDate(2026, 1, 1), QTime(10, 0, 0, 999))),
              at(2026, 1, 1, 10, 0));
}

TEST(StayHours, PartOfAnHourCountsWhole) {
    // Up to 3 seconds past a full hour are ignored, and the fourth starts a new one: 7203 s give 2
    // and 7204 s give 3. A reversed span keeps its sign, -7201 s giving -2.
    struct Case {
        WallSeconds span;
        int64_t want;
    } cases[] = {
        {2 * H, 2}, {2 * H + 1 * M, 3}, {2 * H + 3, 2}, {2 * H + 4, 3},   {0, 0},     {3, 0},
        {4, 1},     {30 * M, 1},        {25 * H, 25},   {-2 * H - 1, -2}, {10 * M, 1}};
    // The start of 1000000 s is not on a full hour (2800 s remain), so the cases show that only
    // the length of the span counts.
    for (const Case& c : cases)
        EXPECT_EQ(StayHours(1000000, 1000000 + c.span), c.want) << c.span;
}

TEST(TariffHours, NearestHourWithHalvesToEven) {
    // An end that rounds to hour 0 becomes 24, the end of the day before, while a begin stays 0:
    // 00:30 is a half, goes to the even 0, and gives 0 and 24. 23:45 rounds up to 24 for both.
    struct Case {
        int h, mi, s, begin, end;
    } cases[] = {{10, 30, 0, 10, 10}, {11, 30, 0, 12, 12},  {23, 45, 0, 24, 24},
                 {0, 0, 0, 0, 24},    {0, 29, 59, 0, 24},   {0, 30, 0, 0, 24},
                 {0, 31, 0, 1, 1},    {10, 29, 59, 10, 10}, {10, 31, 0, 11, 11},
                 {12, 0, 0, 12, 12}};
    for (const Case& c : cases) {
        WallSeconds t = at(2026, 12, 14, c.h, c.mi, c.s);
        EXPECT_EQ(TariffBeginHour(t), c.begin) << c.h << ":" << c.mi;
        EXPECT_EQ(TariffEndHour(t), c.end) << c.h << ":" << c.mi;
    }
}

// Limits left at 0 put no bound on the length of the span.
TariffLine line(int zal, int days, int hb, int he, int vid, int cmin = 0, int cmax = 0) {
    TariffLine l;
    l.idNumber = zal;
    l.filterDaysWeek = days;
    l.filterHourBeg = hb;
    l.filterHourEnd = he;
    l.reservVid = vid;
    l.timeUseCntMin = cmin;
    l.timeUseCntMax = cmax;
    return l;
}

TEST(TariffFits, Filters) {
    // Monday is tested by bit 1 of the day mask and Sunday by bit 64, so 63 means every day but
    // Sunday.
    const WallSeconds mon10 = at(2026, 12, 14, 10, 0), sun10 = at(2026, 12, 20, 10, 0);
    struct Case {
        const char* what;
        TariffLine l;
        // A line with hall 0 fits any hall asked for. The kind is looked up in the line's mask:
        // kind 1 needs bit 1, kind 2 bit 2, kind 3 bit 4. Kinds 0 and 4 fit nothing, even with
        // mask 15 for kind 4.
        int zal, vid;
        // The hours compared with the window are the rounded ones, and both must lie in it: 22:00
        // to 23:45 ends at hour 24, so it needs a window up to 24. The weekday is that of the
        // begin. Length limits work only when both are set, and a started hour counts whole: 2 h 1
        // min is 3 hours and exceeds a maximum of 2.
        WallSeconds b, e;
        bool want;
    } cases[] = {
        {"every hall", line(0, 127, 0, 24, 7), 5, 1, mon10, mon10 + 2 * H, true},
        {"this hall", line(5, 127, 0, 24, 7), 5, 1, mon10, mon10 + 2 * H, true},
        {"other hall", line(6, 127, 0, 24, 7), 5, 1, mon10, mon10 + 2 * H, false},
        {"Monday bit", line(0, 1, 0, 24, 7), 5, 1, mon10, mon10 + H, true},
        {"Sunday not set", line(0, 63, 0, 24, 7), 5, 1, sun10, sun10 + H, false},
        {"Sunday bit", line(0, 64, 0, 24, 7), 5, 1, sun10, sun10 + H, true},
        {"weekday of begin only", line(0, 1, 0, 48, 7), 5, 1, sun10, sun10 + 24 * H, false},
        {"main kind", line(0, 127, 0, 24, 1), 5, 1, mon10, mon10 + H, true},
        {"extension not priced", line(0, 127, 0, 24, 1), 5, 2, mon10, mon10 + H, false},
        {"extension", line(0, 127, 0, 24, 2), 5, 2, mon10, mon10 + H, true},
        {"service", line(0, 127, 0, 24, 4), 5, 3, mon10, mon10 + H, true},
        {"kind 0 matches nothing", line(0, 127, 0, 24, 7), 5, 0, mon10, mon10 + H, false},
        {"kind 4 matches nothing", line(0, 127, 0, 24, 15), 5, 4, mon10, mon10 + H, false},
        {"window inside", line(0, 127, 10, 12, 7), 5, 1, mon10, mon10 + 2 * H, true},
        {"end past window", line(0, 127, 10, 11, 7), 5, 1, mon10, mon10 + 2 * H, false},
        {"begin before window", line(0, 127, 11, 20, 7), 5, 1, mon10, mon10 + 2 * H, false},
        {"10:30 tests hour 10", line(0, 127, 10, 12, 7), 5, 1, mon10 + 30 * M, mon10 + 2 * H, true},
        {"11:30 tests hour 12", line(0, 127, 12, 14, 7), 5, 1, mon10 + 90 * M, mon10 + 3 * H, true},
        {"reversed window never", line(0, 127, 22, 2, 7), 5, 1, at(2026, 12, 14, 23, 0),
         at(2026, 12, 15, 1, 0), false},
        {"midnight end needs 24", line(0, 127, 18, 23, 7), 5, 1, at(2026, 12, 14, 20, 0),
         at(2026, 12, 15, 0, 0), false},
        {"midnight end with 24", line(0, 127, 18, 24, 7), 5, 1, at(2026, 12, 14, 20, 0),
         at(2026, 12, 15, 0, 0), true},
        {"night line ending at 24", line(0, 127, 20, 24, 7), 5, 1, at(2026, 12, 14, 22, 0),
         at(2026, 12, 14, 23, 45), true},
        {"span within limits", line(0, 127, 0, 24, 7, 2, 3), 5, 1, mon10, mon10 + 2 * H, true},
        {"span above limits", line(0, 127, 0, 24, 7, 2, 2), 5, 1, mon10, mon10 + 2 * H + M, false},
        {"span below limits", line(0, 127, 0, 24, 7, 3, 5), 5, 1, mon10, mon10 + 2 * H, false},
        {"only min set: no limit", line(0, 127, 0, 24, 7, 3, 0), 5, 1, mon10, mon10 + H, true},
        {"only max set: no limit", line(0, 127, 0, 24, 7, 0, 1), 5, 1, mon10, mon10 + 5 * H, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TariffFits(c.l, c.zal, c.vid, c.b, c.e), c.want) << c.what;
}

TEST(SpansOverlap, TouchingReversedAndEmpty) {
    const WallSeconds t = at(2026, 12, 14, 0, 0);
    struct Case {
        // The end is not part of a span, so 11:00-12:00 and 12:00-13:00 share nothing, while one
        // second more does overlap. Reversed ends count as the same span the right way round, and
        // the empty span overlaps nothing although it lies inside the other.
        WallSeconds a1, a2, b1, b2;
        bool want;
    } cases[] = {
        {t + 12 * H, t + 13 * H, t + 11 * H, t + 12 * H, false},         // touching before
        {t + 12 * H, t + 13 * H, t + 11 * H, t + 12 * H + M, true},      // one minute over
        {t + 12 * H, t + 13 * H, t + 13 * H, t + 14 * H, false},         // touching after
        {t + 12 * H, t + 13 * H, t + 12 * H + 1, t + 12 * H + 2, true},  // inside
        {t + 13 * H, t + 12 * H, t + 11 * H, t + 12 * H + 1, true},      // reversed ends
        {t + 12 * H, t + 13 * H, t + 12 * H + M, t + 12 * H + M, false}, // empty span
        {t + 10 * H, t + 14 * H, t + 11 * H, t + 12 * H, true},          // covering
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpansOverlap(c.a1, c.a2, c.b1, c.b2), c.want);
        // Asked the other way round as well, since the answer must not depend on which span comes
        // first.
        EXPECT_EQ(SpansOverlap(c.b1, c.b2, c.a1, c.a2), c.want);
    }
}

TEST(TimeUnitCount, HoursHalfHoursDays) {
    struct Case {
        const char* what;
        // Unit 0 counts hours; 1 and 2 count days.
        int unit;
        // With the step on, hours are counted in halves: 80 min are 2.67 half hours, so 3 of them,
        // 1.5 h; 75 min are 2.5, which goes to the even 2, 1 h.
        bool step;
        WallSeconds span;
        // Thousandths of a unit. A count that rounds to zero becomes one whole unit, even with
        // half hours: 10 min give 1000, though 20 min give 500.
        int64_t milli;
    } cases[] = {
        {"1.5 h rounds to 2", 0, false, 90 * M, 2000},
        {"2.5 h rounds to 2", 0, false, 150 * M, 2000},
        {"1 h 20 whole hours", 0, false, 80 * M, 1000},
        {"1 h 20 half hours", 0, true, 80 * M, 1500},
        {"1 h 15 half hours", 0, true, 75 * M, 1000},
        {"1 h 45 half hours", 0, true, 105 * M, 2000},
        {"10 min is one hour", 0, false, 10 * M, 1000},
        {"10 min is one hour, half hours", 0, true, 10 * M, 1000},
        {"20 min, half hours", 0, true, 20 * M, 500},
        {"exact hour", 0, true, H, 1000},
        {"36 h per day", 1, false, 36 * H, 2000},
        {"2 h per day", 1, false, 2 * H, 1000},
        {"60 h per day", 1, false, 60 * H, 2000},
        {"84 h per day", 1, false, 84 * H, 4000},
        {"unit 2 counts days", 2, false, 36 * H, 2000},
        {"step ignored for days", 1, true, 36 * H, 2000},
        {"empty span counts one", 0, false, 0, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeUnitCountMilli(c.unit, c.step, c.span), c.milli) << c.what;
    EXPECT_EQ(TimeUnitCount(0, true, 80 * M), (Decimal{15, 1}));
    EXPECT_EQ(TimeUnitCountMilli(0, false, -120 * M), 2000) << "reversed ends: still two hours";
}

TEST(People, TariffAndFactor) {
    struct Case {
        bool onPeople;
        // A tariff per person raises the number to its minimum: 2 becomes 4, while 5 stays. A
        // tariff not per person clears the number when it has a minimum (3 becomes 0) and leaves
        // it alone when the minimum is 0.
        int min, before, after;
    } cases[] = {{true, 4, 2, 4},  {true, 4, 5, 5},  {true, 0, 0, 0}, {false, 4, 3, 0},
                 {false, 0, 1, 1}, {false, 0, 0, 0}, {true, 2, -1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(PeopleForTariff(c.onPeople, c.min, c.before), c.after)
            << c.onPeople << " " << c.min << " " << c.before;
    // Zero or fewer people multiply by 1, so a period without a number of people still has its
    // full price.
    EXPECT_EQ(PeopleFactor(0), 1);
    EXPECT_EQ(PeopleFactor(-3), 1);
    EXPECT_EQ(PeopleFactor(3), 3);
}

TEST(Sums, RoundedToKopecksHalfToEven) {
    struct Case {
        const char* what;
        // A Decimal is units and scale: {9999, 2} is 99.99. The first case is 99.99 * 3 less 10
        // percent, 269.973, kept as 269.97.
        Decimal zena, cnt, disc;
        // Multiplies the sum, 0 counting as one: 500.00 * 1.5 * 4 = 3000.00.
        int people;
        Decimal want;
    } cases[] = {
        {"goods example", {9999, 2}, {3000, 3}, {10, 0}, 1, {26997, 2}},
        {"period plain", {50000, 2}, {2000, 3}, {0, 2}, 0, {100000, 2}},
        {"per client", {50000, 2}, {1500, 3}, {0, 2}, 4, {300000, 2}},
        {"half kopeck down to even", {1, 2}, {500, 3}, {0, 2}, 1, {0, 2}},
        {"half kopeck up to even", {3, 2}, {500, 3}, {0, 2}, 1, {2, 2}},
        {"discount 33.33", {10000, 2}, {1000, 3}, {3333, 2}, 1, {6667, 2}},
        {"full discount", {10000, 2}, {1000, 3}, {100, 0}, 1, {0, 2}},
        {"1/3 h at 0.01", {1, 2}, {333, 3}, {0, 2}, 1, {0, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeriodSum(c.zena, c.cnt, c.disc, c.people), c.want) << c.what;
    // The same figures as the first case above give the same sum, although the count now comes at
    // scale 0 instead of 3.
    EXPECT_EQ(GoodsLineSum({9999, 2}, {3, 0}, {10, 0}), (Decimal{26997, 2}));
    EXPECT_EQ(GoodsLineSum({125, 2}, {500, 3}, {0, 2}).units, 62); // 0.625 -> 0.62
    EXPECT_EQ(GoodsLineSum({135, 2}, {500, 3}, {0, 2}).units, 68); // 0.675 -> 0.68
    // Values typed with many decimals count at the columns' scales, never overflowing.
    EXPECT_EQ(GoodsLineSum({1350000000000000, 15}, {500000000000000, 15}, {0, 12}).units, 68);
}

} // namespace
