// Value conversions and display formats of the expression language.
#include "report/ExpressionValue.h"

#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace brindova::report::values {

namespace {
// 10^n for the scales of a decimal, 0..18.
qint64 pow10(int n) {
    // The clamp keeps the result within qint64: 10^18 fits and 10^19 does not.
    qint64 p = 1;
    for (n = std::clamp(n, 0, 18); n > 0; --n)
        p *= 10;
    return p;
}
} // namespace

bool isDecimal(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<Decimal>();
}

// Gives a value only where no precision is lost. Doubles yield nullopt, and so does text, even
// "42", which isInteger accepts; callers then fall back to floating point.
std::optional<Decimal> exactDecimal(const QVariant& v) {
    if (isDecimal(v))
        return v.value<Decimal>();
    if (isInteger(v) && v.typeId() != QMetaType::QString)
        return Decimal{toInt64(v), 0};
    return std::nullopt;
}

bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // An unsigned value above the qint64 maximum is not an integer here, because toInt64 could
        // not hold it. isNumber still accepts it, and it is handled as a double.
        return v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    // Text counts when all of it, apart from outer spaces, is a whole number: " 42 " does, "4,2"
    // does not.
    case QMetaType::QString: {
        bool ok = false;
        v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    default:
        return false;
    }
}

namespace {
std::optional<double> parseNumber(const QString& text) {
    QString s = text.trimmed();
    // Non-breaking spaces are dropped as digit grouping and a comma is read as the decimal point,
    // so "1 234,5" grouped that way is 1234.5. An ordinary space inside the number makes it
    // invalid.
    s.remove(QChar(0x00A0));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}
} // namespace

bool isNumber(const QVariant& v) {
    if (isInteger(v) || isDecimal(v))
        return true;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return true;
    case QMetaType::QString:
        return parseNumber(v.toString()).has_value();
    default:
        return false;
    }
}

// Null counts as 0 and a Boolean as 1 or 0, though isNumber accepts neither. Anything else that is
// not a number throws, including empty text.
double toDouble(const QVariant& v) {
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::QString) {
        if (auto d = parseNumber(v.toString()))
            return *d;
        throw ReportError(text("Значение «%1» не является числом").arg(v.toString()));
    }
    if (isDecimal(v))
        return v.value<Decimal>().toDouble();
    if (!isNumber(v))
        throw ReportError(text("Значение «%1» не является числом").arg(toText(v)));
    return v.toDouble();
}

qint64 toInt64(const QVariant& v) {
    if (isInteger(v))
        return v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong()
                                                : v.toLongLong();
    if (isDecimal(v)) {
        // Toward zero, as for a double.
        const Decimal d = v.value<Decimal>();
        // Integer division drops the fraction toward zero: units -275 at scale 2, that is -2.75,
        // gives -2.
        return d.scale <= 0 ? d.units : d.units / pow10(d.scale);
    }
    const double d = std::trunc(toDouble(v));
    // The limits lie just inside the qint64 range, since casting a double beyond it is undefined.
    // Written as a negated condition, the test also catches NaN, for which both comparisons are
    // false.
    if (!(d >= -9.2e18 && d <= 9.2e18))
        throw ReportError(text("Число %1 вне допустимого диапазона").arg(d));
    return qint64(d);
}

bool toBool(const QVariant& v) {
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Numbers are tested before words, so the text "0" is false and "5" is true. After that only
    // "true", "false" and empty text are understood.
    if (isNumber(v))
        return toDouble(v) != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false") || s.isEmpty())
            return false;
    }
    throw ReportError(text("Значение «%1» не является логическим").arg(toText(v)));
}

QString toText(const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d) || std::isinf(d))
            return QString::number(d);
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0,3. From 1e15 upwards
        // this format switches to an exponent.
        QString s = QString::number(d, 'g', 15);
        s.replace(QLatin1Char('.'), QLatin1Char(','));
        return s;
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default:
        if (isDecimal(v))
            return v.value<Decimal>().toString().replace(QLatin1Char('.'), QLatin1Char(','));
        return v.toString();
    }
}

QDateTime toDateTime(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        // A time alone is placed on 30.12.1899, day zero of Delphi and OLE dates.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        // Each format has to match the whole text, so the forms with and without seconds or time
        // are listed separately. ISO, with its "T" between date and time, is tried last.
        for (const char* f : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy",
                              "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime d = QDateTime::fromString(s, QLatin1String(f));
            if (d.isValid())
                return d;
        }
        const QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
        if (iso.isValid())
            return iso;
        break;
    }
    default:
        break;
    }
    throw ReportError(text("Значение «%1» не является датой").arg(toText(v)));
}

namespace {

// A number's digits as a pattern rounds them: the whole part and `fraction` decimals, rounded
// half away from zero, without a sign.
struct Digits {
    QString whole, fraction;
    // Asked after rounding, so that formatWith can leave the minus off a value that rounds to
    // nothing: -0.001 under "0.00" shows as 0,00.
    bool zero() const {
        return std::all_of(whole.begin(), whole.end(), [](QChar c) { return c == u'0'; }) &&
               std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == u'0'; });
    }
};

Digits digitsOf(double magnitude, int decimals) {
    const QString s = QString::number(roundHalfAway(magnitude, decimals), 'f', decimals);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    return dot < 0 ? Digits{s, {}} : Digits{s.left(dot), s.mid(dot + 1)};
}

// Exactly, on the decimal's digits: nothing of a binary fraction decides the rounding.
Digits digitsOf(const Decimal& value, int decimals, bool percent) {
    const qint64 u = value.units;
    // Negating in unsigned arithmetic keeps the lowest qint64 right, as its magnitude does not fit
    // the signed type.
    QString mag = QString::number(u < 0 ? quint64(0) - quint64(u) : quint64(u));
    int scale = std::clamp(value.scale, 0, 18);
    if (percent) {
        // Multiplying by 100 is a shift of the decimal point: 0.1234 is 1234 at scale 4, and at
        // scale 2 the same digits read 12.34.
        if (scale >= 2)
            scale -= 2;
        else {
            mag += QString(2 - scale, QLatin1Char('0'));
            scale = 0;
        }
    }
    // Pads so that at least one digit stays before the point: units 5 at scale 2 become "005",
    // split into "0" and "05".
    if (mag.size() <= scale)
        mag = QString(scale - mag.size() + 1, QLatin1Char('0')) + mag;
    Digits d{mag.left(mag.size() - scale), mag.right(scale)};
    if (d.fraction.size() <= decimals) {
        d.fraction += QString(decimals - d.fraction.size(), QLatin1Char('0'));
        return d;
    }
    // The first dropped digit alone decides, which is rounding half away from zero on the
    // magnitude: 2.675 at two decimals sees the 5 and becomes 2.68.
    const bool up = d.fraction[decimals] >= QLatin1Char('5');
    d.fraction.truncate(decimals);
    if (up) {
        QString all = d.whole + d.fraction;
        // Trailing nines turn to zeros and the carry goes to the digit before them. For 9.995 at
        // two decimals "999" becomes "000", then "1000", which splits into 10 and 00.
        qsizetype i = all.size() - 1;
        for (; i >= 0 && all[i] == QLatin1Char('9'); --i)
            all[i] = QLatin1Char('0');
        if (i < 0)
            all.prepend(QLatin1Char('1'));
        else
            all[i] = QChar(all[i].unicode() + 1);
        // The split counts from the right, because the carry may have made the whole part one
        // digit longer.
        d.whole = all.left(all.size() - decimals);
        d.fraction = all.right(decimals);
    }
    return d;
}

// The pattern's sections for positive;negative;zero as in the classic FormatFloat. `digits`
// gives the rounded digits of the value (its magnitude where the negative section applies) for
// the decimals the pattern shows and whether it is a percentage.
QString formatWith(const QString& pattern, int sign, const QString& plain,
                   const std::function<Digits(int, bool)>& digits) {
    const QStringList sections = pattern.split(QLatin1Char(';'));
    QString p = sections.value(0);
    bool useNegativeSection = false;
    // An absent or empty section falls back to the first one. The choice rests on the sign of the
    // value before rounding.
    if (sign < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        p = sections[1];
        useNegativeSection = true;
    } else if (sign == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        p = sections[2];
    }
    if (p.isEmpty())
        return plain;
    // Literal prefix and suffix around the digit placeholders.
    qsizetype first = -1, last = -1;
    // What lies between the first and last '0' or '#' is the number's body; the text on either
    // side is copied to the result.
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] == QLatin1Char('0') || p[i] == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A separator just before the first placeholder belongs to the number (".##").
    if (first > 0 && (p[first - 1] == QLatin1Char('.') || p[first - 1] == QLatin1Char(',')))
        --first;
    // A section without placeholders is shown as plain text, so "0;-0;none" prints none for zero.
    if (first < 0)
        return p;
    const QString prefix = p.left(first);
    const QString suffix = p.mid(last + 1);
    const QString body = p.mid(first, last - first + 1);
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    // In the pattern '0' is a digit that must appear and '#' one that may. For "#,##0.0#" this
    // gives one whole digit at least, and one to two decimals.
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = int(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    // A percent sign counts only in the suffix. The digits are requested at the largest number of
    // decimals, then optional zeros are trimmed.
    const Digits d = digits(maxFrac, suffix.contains(QLatin1Char('%')));
    QString ip = d.whole, fp = d.fraction;
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a '0' before the point a zero whole part is dropped: 0.5 under "#.##" shows as ",5".
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (grouping) {
        QString g;
        for (qsizetype i = 0; i < ip.size(); ++i) {
            // A space goes in wherever a multiple of three digits remains: 1234567 becomes 1 234
            // 567.
            if (i > 0 && (ip.size() - i) % 3 == 0)
                g += QLatin1Char(' ');
            g += ip[i];
        }
        ip = g;
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += QLatin1Char(',') + fp;
    // With optional placeholders only, a zero value would otherwise print no digit at all.
    if (out.isEmpty())
        out = QStringLiteral("0");
    // A negative section brings its own sign or brackets, so no minus is added to it. The minus
    // stands next to the digits, after the prefix: -5 under "$0" gives $-5.
    if (sign < 0 && !useNegativeSection && !d.zero())
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

} // namespace

QString formatNumber(const QString& pattern, double value) {
    if (std::isnan(value) || std::isinf(value))
        return QString::number(value);
    const int sign = value < 0 ? -1 : (value > 0 ? 1 : 0);
    return formatWith(pattern, sign, toText(value), [&](int decimals, bool percent) {
        // The scaling to percent comes before rounding, so the decimals of the pattern apply to
        // the percentage shown.
        return digitsOf(std::fabs(percent ? value * 100 : value), decimals);
    });
}

QString formatNumber(const QString& pattern, const QVariant& value) {
    if (!isDecimal(value))
        return formatNumber(pattern, toDouble(value));
    const Decimal d = value.value<Decimal>();
    const int sign = d.units < 0 ? -1 : (d.units > 0 ? 1 : 0);
    return formatWith(pattern, sign, toText(value),
                      [&](int decimals, bool percent) { return digitsOf(d, decimals, percent); });
}

QString decimalFormat(const Decimal& value) {
    // An empty pattern makes formatWith return the plain text. Other scales show at least two
    // decimals and at most their own: scale 4 gives "#,##0.00##".
    if (value.scale <= 0)
        return {};
    return QStringLiteral("#,##0.00") + QString(std::max(0, value.scale - 2), QLatin1Char('#'));
}

// Whole numbers are compared as qint64, because doubles cannot tell neighbours apart beyond 2^53.
// A decimal stays exact against another decimal or an integer; paired with a double or with text
// it is compared as a double.
int compareNumbers(const QVariant& a, const QVariant& b) {
    if (isInteger(a) && isInteger(b)) {
        const qint64 x = toInt64(a), y = toInt64(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isDecimal(a) || isDecimal(b)) {
        const auto x = exactDecimal(a), y = exactDecimal(b);
        if (x && y)
            return *x < *y ? -1 : (*y < *x ? 1 : 0);
    }
    const double x = toDouble(a), y = toDouble(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace {

// Both operands exact, at least one a decimal (two whole numbers keep to whole arithmetic).
bool exactPair(const QVariant& a, const QVariant& b, Decimal& x, Decimal& y) {
    if (!isDecimal(a) && !isDecimal(b))
        return false;
    const auto da = exactDecimal(a), db = exactDecimal(b);
    if (!da || !db)
        return false;
    x = *da;
    y = *db;
    return true;
}

// A 128-bit result at `scale` as a decimal, trailing zeros given up while it does not fit.
std::optional<QVariant> decimalResult(__int128 units, int scale) {
    // Only zeros are given up, so the value does not change: units 20 at scale 19 become 2 at
    // scale 18. When a nonzero digit would have to go, nullopt tells the caller that no exact
    // result fits.
    while (scale > 18 || units > std::numeric_limits<qint64>::max() ||
           units < std::numeric_limits<qint64>::min()) {
        if (scale == 0 || units % 10 != 0)
            return std::nullopt;
        units /= 10;
        --scale;
    }
    return QVariant::fromValue(Decimal{qint64(units), scale});
}

std::optional<QVariant> exactSumOf(const QVariant& a, const QVariant& b, int sign) {
    if (isInteger(a) && isInteger(b) && a.typeId() != QMetaType::QString &&
        b.typeId() != QMetaType::QString) {
        qint64 r;
        // The builtins report overflow instead of wrapping, and the caller then gets nullopt.
        const bool over = sign > 0 ? __builtin_add_overflow(toInt64(a), toInt64(b), &r)
                                   : __builtin_sub_overflow(toInt64(a), toInt64(b), &r);
        return over ? std::nullopt : std::optional<QVariant>(r);
    }
    Decimal x, y;
    if (!exactPair(a, b, x, y))
        return std::nullopt;
    // Both operands are brought to the larger scale: 1.5 + 0.25 is 150 + 25 at scale 2, that is
    // 1.75. A qint64 times 10^18 stays well within 128 bits, and so does the sum.
    const int s = std::max(std::clamp(x.scale, 0, 18), std::clamp(y.scale, 0, 18));
    const __int128 u = __int128(x.units) * pow10(s - std::clamp(x.scale, 0, 18));
    const __int128 v = __int128(y.units) * pow10(s - std::clamp(y.scale, 0, 18));
    return decimalResult(sign > 0 ? u + v : u - v, s);
}

} // namespace

std::optional<QVariant> exactSum(const QVariant& a, const QVariant& b) {
    return exactSumOf(a, b, 1);
}

std::optional<QVariant> exactDifference(const QVariant& a, const QVariant& b) {
    return exactSumOf(a, b, -1);
}

std::optional<QVariant> exactProduct(const QVariant& a, const QVariant& b) {
    if (isInteger(a) && isInteger(b) && a.typeId() != QMetaType::QString &&
        b.typeId() != QMetaType::QString) {
        qint64 r;
        if (__builtin_mul_overflow(toInt64(a), toInt64(b), &r))
            return std::nullopt;
        return QVariant(r);
    }
    // Units multiply and scales add: 1.25 * 0.4 is 125 * 4 = 500 at scale 3, that is 0.500.
    Decimal x, y;
    if (!exactPair(a, b, x, y))
        return std::nullopt;
    // Both factors fit 64 bits, so their product fits 128.
    return decimalResult(__int128(x.units) * y.units,
                         std::clamp(x.scale, 0, 18) + std::clamp(y.scale, 0, 18));
}

// Nulls are skipped, so a sum of nothing but nulls stays invalid and does not become 0.
void Sum::add(const QVariant& v) {
    if (v.isNull())
        return;
    if (!m_value.isValid()) {
        // The first value sets the kind of the total: integer, decimal, or double for the rest,
        // numeric text included.
        m_value = isInteger(v) && v.typeId() != QMetaType::QString ? QVariant(toInt64(v))
                  : isDecimal(v)                                   ? v
                                                                   : QVariant(toDouble(v));
        return;
    }
    // Exact arithmetic goes on while it can. Overflow, a double or text turns the total into a
    // double, and it remains one, since exactSum refuses a double operand.
    if (auto exact = exactSum(m_value, v))
        m_value = *exact;
    else
        m_value = toDouble(m_value) + toDouble(v);
}

void Sum::add(const Sum& other) {
    // Merges a partial total as if it were one value. An empty sum holds an invalid variant, which
    // the null check above skips.
    add(other.m_value);
}

QVariant Sum::result() const {
    return m_value;
}

QString formatDateTime(const QString& pattern, const QDateTime& value) {
    if (!value.isValid())
        return {};
    static const QStringList months = {
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
        QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    qsizetype i = 0;
    // Measures the run of one letter from the current position in either case. It is called for a
    // letter already matched, so the result is at least 1 and the main loop moves on.
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern[i + n].toLower() == c)
            ++n;
        return n;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    while (i < pattern.size()) {
        const QChar c = pattern[i].toLower();
        if (pattern[i] == QLatin1Char('"') || pattern[i] == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(pattern[i], i + 1);
            // A quoted part is copied without its quotes; when the closing quote is absent it runs
            // to the end of the pattern.
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        qsizetype n = 0;
        if (c == QLatin1Char('y')) {
            n = run(c);
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year());
        } else if (c == QLatin1Char('m')) {
            n = run(c);
            // 'm' is the month and 'n' the minute, in upper or lower case. Three or more give the
            // month name in the genitive, so "d mmmm yyyy" prints 5 марта 2024.
            out += n == 1 ? QString::number(d.month())
                          : (n == 2 ? two(d.month()) : months[d.month() - 1]);
        } else if (c == QLatin1Char('d')) {
            n = run(c);
            out += n == 1 ? QString::number(d.day()) : two(d.day());
        } else if (c == QLatin1Char('h')) {
            n = run(c);
            out += n == 1 ? QString::number(t.hour()) : two(t.hour());
        } else if (c == QLatin1Char('n')) {
            n = run(c);
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
        } else if (c == QLatin1Char('s')) {
            n = run(c);
            out += n == 1 ? QString::number(t.second()) : two(t.second());
        } else {
            out += pattern[i];
            n = 1;
        }
        i += n;
    }
    return out;
}

QVariant numberResult(double d) {
    // Below 9.0e15, just under 2^53, each whole double is exact and can become an integer without
    // loss. Later sums and comparisons can then use whole arithmetic; NaN and infinities stay
    // doubles.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        return qint64(d);
    return d;
}

double roundHalfAway(double v, int digits) {
    const double scale = std::pow(10.0, digits);
    // The small nudge keeps 2.675 (stored as 2.67499999...) rounding as written.
    const double scaled = v * scale;
    // std::round takes halves away from zero, and the nudge follows the sign, so 2.675 gives 2.68
    // and -2.675 gives -2.68. Negative digits round left of the point, -2 to hundreds.
    const double r = std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9));
    return r / scale;
}

} // namespace brindova::report::values
