/*
 * Checks Decimal's parsing, rounding, formatting and comparison, then both ways of reading the
 * time through Clock. The Decimal tables are run by one loop each, which prints the row's text
 * when a check fails.
 */
#include "base/Clock.h"
#include "base/Decimal.h"

#include <gtest/gtest.h>

TEST(Decimal, ParsesFormatsAndRounds) {
    struct Case {
        const char* text;
        bool ok;
        const char* shown;
        int64_t kopecks;
    } cases[] = {
        {"12.5", true, "12.5", 1250},
        {"12,5", true, "12.5", 1250},
        {"-0.005", true, "-0.005", -1},
        {"0.005", true, "0.005", 1},
        {"0.004", true, "0.004", 0},
        {"100", true, "100", 10000},
        {"", false, "0", 0},
        {"abc", false, "0", 0},
        {"1.2.3", false, "0", 0},
        {"-", false, "0", 0},
        {"99999999999999999999", false, "0", 0},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so a fromString() that left it unset
        // would fail.
        bool ok = !c.ok;
        Decimal d = Decimal::fromString(QString::fromUtf8(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(d.toString(), QString::fromUtf8(c.shown)) << c.text;
        // Refused text must give zero here too; -0.005 is -5 at scale 3 and rounds away from zero
        // to -1.
        EXPECT_EQ(d.unitsAt(2), c.kopecks) << c.text;
    }
}

TEST(Decimal, FormatsForTheUserAndComparesAcrossScales) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // US English, not the C library's "C" locale: it groups thousands with commas.
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    struct Case {
        Decimal value;
        int decimals;
        const char* ru;
        const char* c;
    } cases[] = {
        {{123450, 2}, -1, "1\u00a0234,50", "1,234.50"},
        {{-5, 2}, -1, "-0,05", "-0.05"},
        {{1250, 3}, 2, "1,25", "1.25"},
        {{1255, 3}, 2, "1,26", "1.26"},
        {{7, 0}, 2, "7,00", "7.00"},
        {{0, 2}, 0, "0", "0"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.value.toLocaleString(ru, k.decimals), QString::fromUtf8(k.ru)) << k.ru;
        EXPECT_EQ(k.value.toLocaleString(c, k.decimals), QString::fromUtf8(k.c)) << k.c;
        bool ok = false;
        // Compared with the rescaled value, since 1.255 shown as 1,26 reads back as 126 at scale
        // 2.
        EXPECT_EQ(Decimal::fromLocaleString(k.value.toLocaleString(ru, k.decimals), ru, &ok),
                  k.value.rescaled(k.decimals < 0 ? k.value.scale : k.decimals))
            << k.ru;
        EXPECT_TRUE(ok);
    }
    EXPECT_TRUE((Decimal{1250, 2} == Decimal{125, 1}));
    EXPECT_TRUE((Decimal{-1, 2} < Decimal{0, 0}));
    // 5 at scale 1 becomes 50 at scale 2, and 1050 - 50 = 1000 equals 10 at scale 0.
    EXPECT_EQ((Decimal{1050, 2} - Decimal{5, 1}), (Decimal{10, 0}));
    // Near the 64-bit limit a comparison at the common scale must not overflow.
    EXPECT_TRUE((Decimal{1, 18} < Decimal{INT64_MAX, 0}));
    EXPECT_TRUE((Decimal{-INT64_MAX, 0} < Decimal{1, 18}));
}

TEST(Clock, NullMeansTheSystemClockAndAFixedClockKeepsItsTime) {
    FixedClock fixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
    fixed.advanceSeconds(90);
    EXPECT_EQ(Clock::now(&fixed), QDateTime(QDate(2026, 12, 17), QTime(10, 1, 30)));
    const QDateTime before = QDateTime::currentDateTime();
    // Equality is allowed because both readings may fall in the same millisecond.
    EXPECT_GE(Clock::now(nullptr), before);
}
