/*
 * Turns text and doubles into scaled integers, and back into plain or localised text. Rescaling
 * goes through unitsAt(), which holds the rounding rule for dropped digits; fromDouble() rounds
 * for itself with std::round, also half away from zero. fromLocaleString() only tidies its text
 * and hands it to fromString(). A scale outside 0 to 18 is clamped before it picks a power of ten.
 */
#include "base/Decimal.h"

#include <cmath>
#include <limits>

namespace {

// 10^18 is the largest power of ten an int64_t holds, hence the upper scale of 18.
constexpr int64_t kPow10[] = {1LL,
                              10LL,
                              100LL,
                              1000LL,
                              10000LL,
                              100000LL,
                              1000000LL,
                              10000000LL,
                              100000000LL,
                              1000000000LL,
                              10000000000LL,
                              100000000000LL,
                              1000000000000LL,
                              10000000000000LL,
                              100000000000000LL,
                              1000000000000000LL,
                              10000000000000000LL,
                              100000000000000000LL,
                              1000000000000000000LL};

int clampScale(int s) {
    return std::clamp(s, 0, 18);
}

} // namespace

Decimal Decimal::fromString(QStringView text, bool* ok) {
    QStringView t = text.trimmed();
    Decimal d;
    bool good = !t.isEmpty();
    bool neg = false;
    qsizetype i = 0;
    if (good && (t[0] == u'-' || t[0] == u'+')) {
        neg = t[0] == u'-';
        i = 1;
    }
    bool point = false, digits = false;
    for (; good && i < t.size(); ++i) {
        QChar c = t[i];
        if (c == u'.' || c == u',') {
            good = !point;
            point = true;
        } else if (c.isDigit()) {
            digits = true;
            // Stopping at scale 18 truncates and does not round; later characters are still
            // checked.
            if (point && d.scale >= 18)
                continue; // digits past 18 decimals are dropped
            // Tested before multiplying, so units cannot overflow: at most 922337203685477579
            // passes, and ten times that plus 9 still fits.
            if (d.units > (std::numeric_limits<int64_t>::max() - 9) / 10) {
                good = false;
                break;
            }
            d.units = d.units * 10 + c.digitValue();
            if (point)
                ++d.scale;
        } else {
            good = false;
        }
    }
    good = good && digits;
    if (!good)
        d = {};
    else if (neg)
        d.units = -d.units;
    if (ok)
        *ok = good;
    return d;
}

Decimal Decimal::fromDouble(double value, int scale) {
    scale = clampScale(scale);
    double scaled = std::round(value * double(kPow10[scale]));
    // 9.2e18 lies just under INT64_MAX, so the cast below is defined; NaN, infinity and larger
    // values give zero.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18)
        return {0, scale};
    return {int64_t(scaled), scale};
}

QString Decimal::toString() const {
    int s = clampScale(scale);
    if (s == 0)
        return QString::number(units);
    // Negating as unsigned gives the right magnitude even for INT64_MIN, which has no positive
    // int64_t.
    uint64_t mag = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    QString whole = QString::number(mag / uint64_t(kPow10[s]));
    // Padding keeps the zeros after the point: 5 at scale 2 gives "0" and "05".
    QString frac = QString::number(mag % uint64_t(kPow10[s])).rightJustified(s, u'0');
    return (units < 0 ? QStringLiteral("-") : QString()) + whole + u'.' + frac;
}

double Decimal::toDouble() const {
    return double(units) / double(kPow10[clampScale(scale)]);
}

int64_t Decimal::unitsAt(int newScale) const {
    int from = clampScale(scale), to = clampScale(newScale);
    if (to >= from)
        return units * kPow10[to - from];
    int64_t div = kPow10[from - to];
    int64_t q = units / div, r = units % div;
    // Division truncates toward zero, so a remainder of half or more moves one step away: -5 from
    // scale 3 to 2 has q 0 and r -5, and becomes -1.
    if (2 * (r < 0 ? -r : r) >= div)
        q += units < 0 ? -1 : 1;
    return q;
}

Decimal Decimal::fromLocaleString(QStringView text, const QLocale& locale, bool* ok) {
    QString t = text.trimmed().toString();
    // Group separators (a no-break space in Russian) and plain spaces carry no value.
    t.remove(locale.groupSeparator());
    t.remove(QChar(u' '));
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    if (locale.decimalPoint() != QStringLiteral(".") &&
        locale.decimalPoint() != QStringLiteral(","))
        t.replace(locale.decimalPoint(), QStringLiteral("."));
    return fromString(t, ok);
}

QString Decimal::toLocaleString(const QLocale& locale, int decimals) const {
    const int s = decimals < 0 ? clampScale(scale) : clampScale(decimals);
    // Rounded before splitting, so 1255 at scale 3 with 2 decimals shows 126 hundredths, and a
    // negative value that rounds to zero loses its sign.
    const int64_t u = unitsAt(s);
    const uint64_t mag = u < 0 ? uint64_t(0) - uint64_t(u) : uint64_t(u);
    QString whole = locale.toString(qulonglong(mag / uint64_t(kPow10[s])));
    if (s > 0)
        whole += locale.decimalPoint() +
                 QString::number(mag % uint64_t(kPow10[s])).rightJustified(s, u'0');
    return u < 0 ? locale.negativeSign() + whole : whole;
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
    // At the common scale in 128 bits, so values near the 64-bit limit still compare right.
    const int s = std::max(clampScale(a.scale), clampScale(b.scale));
    // The largest product, about 9.2e36, is far below the 128-bit limit of about 1.7e38.
    const __int128 x = __int128(a.units) * kPow10[s - clampScale(a.scale)];
    const __int128 y = __int128(b.units) * kPow10[s - clampScale(b.scale)];
    return x < y ? -1 : (x > y ? 1 : 0);
}
