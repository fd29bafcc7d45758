#include "ShiftRows.h"
#include "fb/FbQuery.h"
#include "shell/CurrentSmena.h"

#include <gtest/gtest.h>

TEST(CurrentSmena, ReadsTheGeneratorsShiftAndChecksItAgainstTheClock) {
    ShiftTestDb db;
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
    FixedClock clock(now);
    struct Case {
        int id;
        bool row;
        QDateTime start;
        bool correct;
    } cases[] = {
        {0, false, {}, false},                     // no shift yet
        {7, false, {}, false},                     // a number without its row
        {8, true, {}, false},                      // a row without a start
        {9, true, now.addSecs(-3600), true},       // an hour ago
        {10, true, now.addSecs(-24 * 3600), true}, // exactly a day
        {11, true, now.addSecs(-24 * 3600 - 60), false},
    };
    for (const Case& c : cases) {
        ClearShifts(db.conn());
        if (c.row)
            PlaceShift(db.conn(), c.id, c.start, QStringLiteral("Иванова"));
        else
            FbQuery(db.conn(), QStringLiteral("set generator GEN_ID_SMENA to %1").arg(c.id)).exec();
        const CurrentSmena s = ReadCurrentSmena(&db.conn());
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.sotr, c.row ? QStringLiteral("Иванова") : QString()) << c.id;
        EXPECT_EQ(s.start, c.start) << c.id;
        EXPECT_EQ(SmenaIsCorrect(s, &clock), c.correct) << c.id;
    }
}

TEST(ShiftCheck, WallClockDayAroundTheLimit) {
    // The day is counted on the wall clock; in a zone that moves its clocks on 29 March these
    // cases also cross the change, and the limit must not move with it.
    const QDateTime start(QDate(2026, 3, 28), QTime(10, 0));
    const QDate next(2026, 3, 29);
    struct Case {
        QDateTime now;
        bool within;
    } cases[] = {
        {start, true},
        {QDateTime(next, QTime(9, 59, 59)), true},
        {QDateTime(next, QTime(10, 0)), true},
        {QDateTime(next, QTime(10, 0, 0, 1)), false},
        {QDateTime(next, QTime(10, 0, 1)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmenaWithinDay(start, c.now), c.within) << c.now.toString().toStdString();
    EXPECT_FALSE(SmenaWithinDay(QDateTime(), start));
}
