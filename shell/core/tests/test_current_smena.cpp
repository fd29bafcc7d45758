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
    const QDateTime start(QDate(2026, 3, 28), QTime(10, 0));
    struct Case {
        QDateTime now;
        bool within;
    } cases[] = {
        {start, true},
        {start.addSecs(24 * 3600 - 1), true},
        {start.addSecs(24 * 3600), true},
        {start.addMSecs(24 * 3600 * 1000LL + 1), false},
        {QDateTime(QDate(2026, 3, 29), QTime(10, 0)), true}, // across a clock change
        {QDateTime(QDate(2026, 3, 29), QTime(10, 0, 1)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmenaWithinDay(start, c.now), c.within) << c.now.toString().toStdString();
    EXPECT_FALSE(SmenaWithinDay(QDateTime(), start));
}
