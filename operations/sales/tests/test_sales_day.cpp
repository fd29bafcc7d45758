/*
 * Checks the date arithmetic behind the sales journal without a database: the bounds of a day that
 * begins at a set hour, the planner axis in slots, the span in which the time indicator is on, and
 * the day a moment falls in. The last test feeds each day it finds back into the indicator check,
 * so both have to agree on where a day begins.
 */
#include "operations/WallTime.h"
#include "operations/sales/SalesDay.h"

#include <gtest/gtest.h>

TEST(SalesDay, TheDayRunsFromItsFirstHourToTheSameHourOfTheNextDay) {
    // In a zone whose clocks go forward that night, midnight plus 8 × 3600 seconds would read
    // 09:00, so the bounds have to follow the wall clock.
    const JournalDay d = JournalDay::of(QDate(2025, 3, 30), 8);
    EXPECT_EQ(d.date, QDate(2025, 3, 30));
    EXPECT_EQ(d.begin.toString("dd.MM.yyyy HH:mm"), QStringLiteral("30.03.2025 08:00"));
    EXPECT_EQ(d.end.toString("dd.MM.yyyy HH:mm"), QStringLiteral("31.03.2025 08:00"));
    EXPECT_EQ(d.beginPlusHours(25).toString("dd.MM.yyyy HH:mm"),
              QStringLiteral("31.03.2025 09:00"));
    EXPECT_EQ(JournalTitle(d.date), QStringLiteral("Загрузка комплекса на 30.03.2025"));
}

TEST(SalesDay, PlannerAxisFollowsTheStepAndTheFirstHour) {
    struct Case {
        int step, hour;
        int unit, start, end;
        bool replaced;
    };
    // With k = 60 / step in whole numbers, the start is hour × k and the end 24 × k later: step 15
    // at hour 23 gives k = 4, so 92 and 188.
    const Case cases[] = {
        {30, 8, 30, 16, 64, false}, // 08:00 to 08:00 of the next day
        {30, 0, 30, 0, 48, false},  //
        {45, 8, 45, 8, 32, false},  // k = 1: the start counted in 45-minute slots
        {60, 8, 60, 8, 32, false},  //
        {1, 0, 1, 0, 1440, false},  //
        {15, 23, 15, 92, 188, false}, {0, 8, 30, 16, 64, false}, // not set: 30
        {61, 8, 30, 16, 64, true},                               // k would be 0: an empty day
        {-15, 8, 30, 16, 64, true},                              //
    };
    for (const Case& c : cases) {
        const JournalAxis a = JournalPlannerAxis(c.step, c.hour);
        EXPECT_EQ(a.unit, c.unit) << c.step << " " << c.hour;
        EXPECT_EQ(a.displayStart, c.start) << c.step << " " << c.hour;
        EXPECT_EQ(a.displayEnd, c.end) << c.step << " " << c.hour;
        // Steps 0 and 61 give the same axis; the flag alone tells an unset step from a replaced
        // one.
        EXPECT_EQ(a.stepReplaced, c.replaced) << c.step << " " << c.hour;
    }
}

TEST(SalesDay, TimeIndicatorIsOnFromTheDayBeginToTwentyFourHoursLater) {
    const JournalDay d = JournalDay::of(QDate(2025, 6, 1), 8);
    const QDateTime b(QDate(2025, 6, 1), QTime(8, 0));
    struct Case {
        QDateTime now;
        bool on;
    };
    // Both ends count: 08:00:00 is on at the begin and again a day later.
    const Case cases[] = {
        {b.addSecs(-1), false},
        {b, true},
        {b.addSecs(12 * 3600), true},
        {b.addSecs(24 * 3600), true},
        {b.addSecs(24 * 3600 + 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JournalTimeIndicatorOn(d, c.now), c.on)
            << c.now.toString(Qt::ISODate).toStdString();
}

TEST(SalesDay, TheDayHoldingAMomentStartsAtItsFirstHour) {
    const QDate d(2025, 12, 18);
    struct Case {
        QTime at;
        int hour;
        QDate day;
    };
    // With hour 30 the day of the 16th lasts from 06:00 on the 17th to 06:00 on the 18th, and so
    // holds 04:20.
    const Case cases[] = {
        {QTime(4, 20), 8, d.addDays(-1)}, // the night belongs to the day before
        {QTime(7, 59, 59), 8, d.addDays(-1)},
        {QTime(8, 0), 8, d},
        {QTime(23, 59), 8, d},
        {QTime(0, 0), 0, d},
        {QTime(4, 20), 30, d.addDays(-2)}, // 06:00 + 1
    };
    for (const Case& c : cases) {
        const QDateTime now(d, c.at);
        const QDate day = JournalDay::dateHolding(now, c.hour);
        EXPECT_EQ(day, c.day) << c.at.toString().toStdString() << " " << c.hour;
        EXPECT_TRUE(JournalTimeIndicatorOn(JournalDay::of(day, c.hour), now));
    }
}
