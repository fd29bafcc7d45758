/*
 * Turns whole numbers into Russian words and picks the noun form that agrees with a count. Propis
 * cuts a number into groups of up to three digits, from trillions down to units; groupWords spells
 * each group and pick adds the scale word. The WordForm functions send a caller's "one;few;many"
 * list through the same pick, so scale words and caller's nouns follow one plural rule, held in
 * pluralOf. The tables are constant and nothing is kept between calls.
 */
#include "shell/AmountWords.h"

#include <QStringList>

#include <array>

namespace brindova::words {
namespace {

// Matters for 1 and 2 alone: "один"/"два" against "одна"/"две".
enum class Gender { Masculine, Feminine };

// The index is the number itself, up to 19, since 11 to 19 are single words. Entry 0 is empty so
// that a round group adds nothing after its tens or hundreds.
const std::array<const char*, 20> kUnitsMasculine = {"",
                                                     "один ",
                                                     "два ",
                                                     "три ",
                                                     "четыре ",
                                                     "пять ",
                                                     "шесть ",
                                                     "семь ",
                                                     "восемь ",
                                                     "девять ",
                                                     "десять ",
                                                     "одиннадцать ",
                                                     "двенадцать ",
                                                     "тринадцать ",
                                                     "четырнадцать ",
                                                     "пятнадцать ",
                                                     "шестнадцать ",
                                                     "семнадцать ",
                                                     "восемнадцать ",
                                                     "девятнадцать "};

// Indexed by the tens digit. Entries 0 and 1 only hold the places, because remainders up to 19 are
// spelled from the units table.
const std::array<const char*, 10> kTens = {"",
                                           "",
                                           "двадцать ",
                                           "тридцать ",
                                           "сорок ",
                                           "пятьдесят ",
                                           "шестьдесят ",
                                           "семьдесят ",
                                           "восемьдесят ",
                                           "девяносто "};

const std::array<const char*, 10> kHundreds = {"",           "сто ",      "двести ",   "триста ",
                                               "четыреста ", "пятьсот ",  "шестьсот ", "семьсот ",
                                               "восемьсот ", "девятьсот "};

struct Scale {
    qint64 value;
    const char* one;
    const char* few;
    const char* many;
    Gender gender;
};

// Must stay in descending order: each quotient is taken from what the larger scales left, which
// keeps it at 999 or less.
const std::array<Scale, 4> kScales = {{
    {1000000000000LL, "триллион ", "триллиона ", "триллионов ", Gender::Masculine},
    {1000000000LL, "миллиард ", "миллиарда ", "миллиардов ", Gender::Masculine},
    {1000000LL, "миллион ", "миллиона ", "миллионов ", Gender::Masculine},
    {1000LL, "тысяча ", "тысячи ", "тысяч ", Gender::Feminine},
}};

// A thousand times the largest scale, so the count of trillions stays within the three digits
// groupWords can index.
constexpr qint64 kLimit = 1000000000000000LL; // 10^15

enum class Plural { One, Few, Many };

// The last two digits are tested before the last one: 111 has d = 11 and takes the many-form
// although it ends in 1, while 21 reaches u == 1 and takes the one-form.
Plural pluralOf(qint64 count) {
    if (count < 0)
        return Plural::Many;
    const qint64 d = count % 100;
    const qint64 u = count % 10;
    if (d >= 11 && d <= 19)
        return Plural::Many;
    if (u == 1)
        return Plural::One;
    if (u >= 2 && u <= 4)
        return Plural::Few;
    return Plural::Many;
}

// Needs q from 0 to 999, as the tables are read without a bounds check. For 342 it adds "триста ",
// then "сорок " from r = 42, then "два " or "две " from r = 2.
QString groupWords(int q, Gender gender) {
    QString out = QString::fromUtf8(kHundreds[q / 100]);
    int r = q % 100;
    if (r > 19) {
        out += QString::fromUtf8(kTens[r / 10]);
        r %= 10;
    }
    if (gender == Gender::Feminine && (r == 1 || r == 2))
        out += QString::fromUtf8(r == 1 ? "одна " : "две ");
    else
        out += QString::fromUtf8(kUnitsMasculine[r]);
    return out;
}

QString pick(const WordForms& forms, qint64 count) {
    switch (pluralOf(count)) {
    case Plural::One:
        return forms.one;
    case Plural::Few:
        return forms.few;
    case Plural::Many:
        break;
    }
    return forms.many;
}

} // namespace

QString Propis(qint64 value) {
    // Zero needs its own branch: every zero entry in the tables is empty, so the loop below would
    // give no text.
    if (value == 0)
        return QStringLiteral("ноль");
    if (value < 0 || value >= kLimit)
        return {};
    QString out;
    qint64 rest = value;
    for (const Scale& s : kScales) {
        // An empty group is skipped with its scale word; otherwise 1000000 would read "один
        // миллион тысяч ".
        if (rest >= s.value) {
            const qint64 q = rest / s.value;
            out += groupWords(int(q), s.gender);
            out += pick(
                {QString::fromUtf8(s.one), QString::fromUtf8(s.few), QString::fromUtf8(s.many)}, q);
            rest -= q * s.value;
        }
    }
    // The last group has no scale word and is masculine, so 1001 ends in "один " after "одна
    // тысяча ".
    out += groupWords(int(rest), Gender::Masculine);
    return out;
}

WordForms SplitWordForms(const QString& forms) {
    const QStringList parts = forms.split(QLatin1Char(';'));
    WordForms out;
    // value() gives an empty string for an index past the end, so short lists are accepted. Parts
    // after the third are ignored, and blanks around a form are kept.
    out.one = parts.value(0);
    out.few = parts.value(1);
    out.many = parts.value(2);
    return out;
}

QString WordFormInt64(const QString& forms, qint64 count) {
    return pick(SplitWordForms(forms), count);
}

QString WordFormInt(qint32 count, const QString& forms) {
    return WordFormInt64(forms, count);
}

} // namespace brindova::words
