/*
 * Checks the spelling of numbers and the choice of noun forms through two value tables and a few
 * direct checks of list splitting. Each table row becomes its own test, and the parameterised
 * bodies compare the result with the row's text exactly, trailing blanks included. A new case
 * therefore needs only a new row.
 */
#include "shell/AmountWords.h"

#include <gtest/gtest.h>

#include <limits>

using namespace brindova::words;

namespace {

struct SpellCase {
    qint64 value;
    const char* words;
};

// GoogleTest finds this overload by the argument's type and uses it to show a failing row as its
// number instead of raw bytes.
void PrintTo(const SpellCase& c, std::ostream* os) {
    *os << c.value;
}

class PropisTest : public ::testing::TestWithParam<SpellCase> {};

TEST_P(PropisTest, SpellsNumber) {
    const SpellCase& c = GetParam();
    // QString compares a null and an empty string as equal, so the rows expecting "" match the
    // default-constructed result.
    EXPECT_EQ(Propis(c.value), QString::fromUtf8(c.words)) << c.value;
}

// The rows sit where the code changes path: 10 to 19 from the units table, 20 as the first number
// to use the tens table, 1000 and 2000 for the feminine forms, 1000000 for skipped empty groups.
// The largest number that can be spelled, 999999999999999, is followed by the first one that
// can't.
INSTANTIATE_TEST_SUITE_P(
    Table, PropisTest,
    ::testing::Values(
        SpellCase{0, "ноль"}, SpellCase{1, "один "}, SpellCase{2, "два "}, SpellCase{5, "пять "},
        SpellCase{10, "десять "}, SpellCase{11, "одиннадцать "}, SpellCase{12, "двенадцать "},
        SpellCase{13, "тринадцать "}, SpellCase{14, "четырнадцать "}, SpellCase{15, "пятнадцать "},
        SpellCase{16, "шестнадцать "}, SpellCase{17, "семнадцать "}, SpellCase{18, "восемнадцать "},
        SpellCase{19, "девятнадцать "}, SpellCase{20, "двадцать "}, SpellCase{21, "двадцать один "},
        SpellCase{40, "сорок "}, SpellCase{99, "девяносто девять "}, SpellCase{101, "сто один "},
        SpellCase{115, "сто пятнадцать "}, SpellCase{340, "триста сорок "},
        SpellCase{999, "девятьсот девяносто девять "}, SpellCase{1000, "одна тысяча "},
        SpellCase{1001, "одна тысяча один "}, SpellCase{2000, "две тысячи "},
        SpellCase{5000, "пять тысяч "}, SpellCase{11000, "одиннадцать тысяч "},
        SpellCase{21000, "двадцать одна тысяча "}, SpellCase{22000, "двадцать две тысячи "},
        SpellCase{112002, "сто двенадцать тысяч два "}, SpellCase{1000000, "один миллион "},
        SpellCase{2000000, "два миллиона "}, SpellCase{5000001, "пять миллионов один "},
        SpellCase{2001000, "два миллиона одна тысяча "}, SpellCase{1000000000, "один миллиард "},
        SpellCase{1000000000000LL, "один триллион "},
        SpellCase{999999999999999LL,
                  "девятьсот девяносто девять триллионов девятьсот девяносто девять "
                  "миллиардов девятьсот девяносто девять миллионов девятьсот девяносто девять "
                  "тысяч девятьсот девяносто девять "},
        // Outside the word tables: empty rather than words read past a table.
        SpellCase{1000000000000000LL, ""}, SpellCase{std::numeric_limits<qint64>::max(), ""},
        SpellCase{-1, ""}, SpellCase{-1000, ""},
        SpellCase{std::numeric_limits<qint64>::min(), ""}));

struct FormCase {
    qint64 count;
    const char* form;
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.count;
}

class WordFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(WordFormTest, PicksFormByCount) {
    const FormCase& c = GetParam();
    const QString forms = QStringLiteral("рубль;рубля;рублей");
    EXPECT_EQ(WordFormInt64(forms, c.count), QString::fromUtf8(c.form)) << c.count;
    // WordFormInt takes 32 bits, so a count outside that range would be changed by the cast and
    // test another number. The smallest qint64 is therefore checked through WordFormInt64 alone.
    if (c.count >= std::numeric_limits<qint32>::min() &&
        c.count <= std::numeric_limits<qint32>::max()) {
        EXPECT_EQ(WordFormInt(qint32(c.count), forms), QString::fromUtf8(c.form)) << c.count;
    }
}

// Pairs such as 1 and 11, or 4 and 14, share a last digit but differ in form, which shows that the
// teens are tested first; 111 shows the same above a hundred. Zero and negative counts take the
// many-form.
INSTANTIATE_TEST_SUITE_P(
    Table, WordFormTest,
    ::testing::Values(FormCase{1, "рубль"}, FormCase{21, "рубль"}, FormCase{101, "рубль"},
                      FormCase{2, "рубля"}, FormCase{3, "рубля"}, FormCase{4, "рубля"},
                      FormCase{22, "рубля"}, FormCase{104, "рубля"}, FormCase{0, "рублей"},
                      FormCase{5, "рублей"}, FormCase{11, "рублей"}, FormCase{12, "рублей"},
                      FormCase{14, "рублей"}, FormCase{19, "рублей"}, FormCase{20, "рублей"},
                      FormCase{25, "рублей"}, FormCase{111, "рублей"}, FormCase{1000001, "рубль"},
                      FormCase{-1, "рублей"}, FormCase{-21, "рублей"},
                      FormCase{std::numeric_limits<qint64>::min(), "рублей"}));

TEST(SplitWordForms, SplitsAndFillsMissingFormsWithEmpty) {
    const WordForms full = SplitWordForms(QStringLiteral("копейка;копейки;копеек"));
    EXPECT_EQ(full.one, QStringLiteral("копейка"));
    EXPECT_EQ(full.few, QStringLiteral("копейки"));
    EXPECT_EQ(full.many, QStringLiteral("копеек"));

    // A list with no separator is a single part, which becomes the one-form.
    const WordForms single = SplitWordForms(QStringLiteral("штука"));
    EXPECT_EQ(single.one, QStringLiteral("штука"));
    EXPECT_TRUE(single.few.isEmpty());
    EXPECT_TRUE(single.many.isEmpty());

    // A fourth part must not shift or extend the third.
    const WordForms extra = SplitWordForms(QStringLiteral("a;b;c;d"));
    EXPECT_EQ(extra.many, QStringLiteral("c"));

    const WordForms empty = SplitWordForms(QString());
    EXPECT_TRUE(empty.one.isEmpty() && empty.few.isEmpty() && empty.many.isEmpty());

    // The count 5 asks for the many-form, which this list lacks; the result is empty and does not
    // fall back to the one-form.
    EXPECT_EQ(WordFormInt64(QStringLiteral("штука"), 5), QString());
}

} // namespace
