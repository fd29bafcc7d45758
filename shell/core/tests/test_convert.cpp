/*
 * Runs tables of inputs and expected results through conversions that answer unusable input with
 * 0, an empty text or an invalid date instead of an error. Number texts are written with a point
 * under any regional setting, while reading also takes the regional separator. The default locale
 * belongs to the whole process, so tests that depend on it change it through LocaleScope.
 */
#include "shell/UTQConvert.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Runs a test under a regional decimal separator and puts the old locale back.
class LocaleScope {
public:
    // m_old is initialised before the body runs, so it still captures the earlier default.
    explicit LocaleScope(const QLocale& l) : m_old(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

} // namespace

TEST(Convert, SafeVarToInt) {
    struct Case {
        QVariant in;
        int out;
    } cases[] = {
        {QVariant(), 0},
        {QVariant::fromValue(nullptr), 0},
        {QVariant(42), 42},
        {QVariant(-7), -7},
        {QVariant(qlonglong(5)), 5},
        {QVariant(qlonglong(1) << 40), 0}, // beyond 32 bits
        {QVariant(2.5), 2},                // half to even
        {QVariant(3.5), 4},
        {QVariant(-1.4), -1},
        {QVariant(1e300), 0},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
        {QVariant(QStringLiteral("123")), 123},
        {QVariant(QStringLiteral(" 17 ")), 17},
        {QVariant(QStringLiteral("12.6")), 13},
        {QVariant(QStringLiteral("12a")), 0},
        {QVariant(QString()), 0},
        {QVariant(true), 1},
        {QVariant(QDate(2024, 1, 1)), 0},
    };
    // A text with a fraction is rounded as well, so "12.6" gives 13, but one with trailing
    // letters, such as "12a", gives 0 and not 12.
    for (const Case& c : cases)
        EXPECT_EQ(SafeVarToInt(c.in), c.out) << c.in.toString().toStdString();
}

TEST(Convert, VarToStrInt64) {
    // A null variant gives an empty text, whereas an empty string counts as a failed number and
    // gives "0".
    struct Case {
        QVariant in;
        const char* out;
    } cases[] = {
        {QVariant(), ""},
        {QVariant(qlonglong(9000000000LL)), "9000000000"},
        {QVariant(-3), "-3"},
        {QVariant(QStringLiteral("123456789012")), "123456789012"},
        {QVariant(QStringLiteral("abc")), "0"},
        {QVariant(QString()), "0"},
        {QVariant(2.5), "2"},
        {QVariant(QDate(2024, 1, 1)), "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarToStrInt64(c.in), QString::fromLatin1(c.out)) << c.in.toString().toStdString();
}

TEST(Convert, IntegerTexts) {
    struct Case {
        const char* in;
        int out;
    } cases[] = {
        {"", 0},           {"12a", 0}, {"12", 12}, {"-5", -5}, {"0", 0}, {"2147483647", 2147483647},
        {"2147483648", 0}, {"1.5", 0}, {"abc", 0},
    };
    // 2147483648 is one above the largest int and gives 0 instead of wrapping. "1.5" also gives 0,
    // unlike in SafeVarToInt, which rounds such a text.
    for (const Case& c : cases)
        EXPECT_EQ(StrToIntSafe(QString::fromLatin1(c.in)), c.out) << c.in;
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would have
    // a wider type.
    EXPECT_EQ(IntToStrSafe(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToStrSafe(0), "0");
}

TEST(Convert, FloatToStrDotUsesAPointAndTheGeneralFormat) {
    LocaleScope ru(QLocale(QLocale::Russian, QLocale::Russia)); // regional comma must not leak
    // At most 15 significant digits are written: 1.0 / 3 gives fifteen threes. Exponents carry
    // neither a plus sign nor leading zeros, and minus zero loses its sign.
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12.5, "12.5"},
        {-0.25, "-0.25"},
        {100, "100"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrDot(c.in), QString::fromLatin1(c.out)) << c.out;
}

TEST(Convert, StrToFloatDotAcceptsAPointBesidesTheRegionalSeparator) {
    struct Case {
        const char* in;
        double out;
    } cases[] = {
        {"12.5", 12.5}, {"12,5", 12.5}, {"", 0},      {"abc", 0},
        {"-3", -3},     {"1.5.5", 0},   {"1 234", 0}, {"1e3", 1000},
    };
    {
        // Lives only inside this block, so the old locale is back before the next scope saves it.
        // Thousands separators are not accepted: "1 234" gives 0.
        LocaleScope ru(QLocale(QLocale::Russian, QLocale::Russia));
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(StrToFloatDot(QString::fromLatin1(c.in)), c.out) << c.in;
    }
    // Under a point as regional separator, a comma is no decimal separator.
    LocaleScope c(QLocale::c());
    EXPECT_DOUBLE_EQ(StrToFloatDot("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloatDot("12,5"), 0);
}

TEST(Convert, Dates) {
    // Two-digit years fall in 2000 to 2099, so "31.12.99" is in 2099.
    struct Case {
        const char* in;
        QDate out;
    } cases[] = {
        {"05.03.24", QDate(2024, 3, 5)},
        {"31.12.99", QDate(2099, 12, 31)},
        {"01.01.00", QDate(2000, 1, 1)},
        {"29.02.24", QDate(2024, 2, 29)},
        {"29.02.23", QDate()},   // no such day
        {"05.13.24", QDate()},   // no such month
        {"05.03.2024", QDate()}, // four-digit year: not this form
        {"5.3.24", QDate()},
        {"", QDate()},
        {"ab.cd.ef", QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToDateDMY(QString::fromLatin1(c.in)), c.out) << c.in;

    // Four year digits are written, a form that StrToDateDMY does not read back.
    EXPECT_EQ(DateToStrDMY(QDate(2024, 3, 5)), "05.03.2024");
    EXPECT_EQ(DateToStrDMY(QDateTime(QDate(1999, 12, 31), QTime(23, 59))), "31.12.1999");
    EXPECT_EQ(DateToStrDMY(QDate()), "");
    EXPECT_EQ(DateToStrDMY(QDateTime()), "");
}
