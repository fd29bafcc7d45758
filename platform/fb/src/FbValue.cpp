/*
 * Holds one database value as a variant and converts it to and from QVariant, numbers, text, dates
 * and times. Nearly every conversion switches on kind() and reads the matching alternative. A
 * conversion that has no meaning for the stored kind yields zero or an empty value, and reports
 * failure through ok where it has that parameter. Equality chooses between exact, floating and
 * textual comparison by the kinds of both sides.
 */
#include "fb/FbValue.h"

#include "fb/FbLocalTime.h"

#include <cmath>
#include <limits>

namespace {

// A power of ten above 10^18 does not fit a signed 64-bit integer. A scale of 25 becomes 18, and
// -2 becomes 0.
int clampScale(int s) {
    return std::clamp(s, 0, 18);
}

// A date or moment written as text: in the program's own format, or else in ISO form.
template <class T> T parsedText(const QString& text, const QString& format) {
    const QString t = text.trimmed();
    const T v = T::fromString(t, format);
    // When neither form fits, the invalid result of the ISO attempt is what the caller gets.
    return v.isValid() ? v : T::fromString(t, Qt::ISODate);
}

} // namespace

// An invalid date stores nothing, so m_v keeps its default state; the time and timestamp
// constructors follow the same rule.
FbValue::FbValue(const QDate& v) {
    if (v.isValid())
        m_v = DateTag{v};
}
FbValue::FbValue(const QTime& v) {
    if (v.isValid())
        m_v = TimeTag{v};
}
FbValue::FbValue(const QDateTime& v) {
    if (v.isValid())
        m_v = StampTag{v};
}

FbValue FbValue::fromVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    // Integer types not listed here, such as ULongLong, whose upper half would not fit int64_t,
    // take the default branch and are kept as text.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return FbValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FbValue(int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return FbValue(v.toDouble());
    case QMetaType::QDate:
        return FbValue(v.toDate());
    case QMetaType::QTime:
        return FbValue(v.toTime());
    case QMetaType::QDateTime:
        return FbValue(v.toDateTime());
    default:
        // An exact decimal (a report's master row handing its money to a detail's parameter).
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return FbValue(v.value<Decimal>());
        return FbValue(v.toString());
    }
}

// The enumerators of Kind must stand in the same order as the variant's alternatives. Adding or
// moving one without the other shifts every later kind.
FbValue::Kind FbValue::kind() const {
    return Kind(m_v.index());
}

int64_t FbValue::toInt64(bool* ok) const {
    bool good = true;
    int64_t r = 0;
    switch (kind()) {
    case Kind::Int:
        r = std::get<int64_t>(m_v);
        break;
    case Kind::Double: {
        double d = std::get<double>(m_v);
        // The limit lies just below 2^63, about 9.223e18, so llround cannot overflow; isfinite
        // stops NaN and the infinities. Halves round away from zero: 2.5 gives 3 and -2.5 gives
        // -3.
        good = std::isfinite(d) && std::fabs(d) < 9.2e18;
        r = good ? int64_t(std::llround(d)) : 0;
        break;
    }
    case Kind::Decimal:
        r = std::get<Decimal>(m_v).unitsAt(0);
        break;
    case Kind::Text:
        // The text must be a whole number: " 12 " gives 12, while "12.5" gives 0 with ok false.
        r = std::get<QString>(m_v).trimmed().toLongLong(&good);
        break;
    case Kind::Bool:
        r = std::get<bool>(m_v) ? 1 : 0;
        break;
    default:
        good = false;
    }
    if (ok)
        *ok = good;
    return r;
}

int FbValue::toInt(bool* ok) const {
    bool good = false;
    int64_t v = toInt64(&good);
    // 3000000000 fits int64_t but not int, so it gives 0 with ok false instead of a wrapped
    // number.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        good = false;
        v = 0;
    }
    if (ok)
        *ok = good;
    return good ? int(v) : 0;
}

double FbValue::toDouble(bool* ok) const {
    bool good = true;
    double r = 0;
    switch (kind()) {
    case Kind::Int:
        r = double(std::get<int64_t>(m_v));
        break;
    case Kind::Double:
        r = std::get<double>(m_v);
        break;
    case Kind::Decimal:
        r = std::get<Decimal>(m_v).toDouble();
        break;
    case Kind::Text: {
        QString t = std::get<QString>(m_v).trimmed();
        // A decimal comma is accepted: "1,5" reads as 1.5. "1.234,5" turns into "1.234.5" and is
        // refused, so grouped digits do not pass.
        t.replace(u',', u'.');
        r = t.toDouble(&good);
        break;
    }
    case Kind::Bool:
        r = std::get<bool>(m_v) ? 1 : 0;
        break;
    default:
        good = false;
    }
    if (ok)
        *ok = good;
    return good ? r : 0;
}

Decimal FbValue::toDecimal(int scale, bool* ok) const {
    bool good = true;
    // Null, dates and times return this zero, with ok false.
    Decimal r{0, clampScale(scale)};
    switch (kind()) {
    case Kind::Int:
        r = Decimal{std::get<int64_t>(m_v), 0}.rescaled(scale);
        break;
    case Kind::Double:
        r = Decimal::fromDouble(std::get<double>(m_v), scale);
        break;
    case Kind::Decimal:
        r = std::get<Decimal>(m_v).rescaled(scale);
        break;
    case Kind::Text: {
        // On unreadable text the result is still rescaled and returned, so only ok tells failure
        // from a real zero.
        Decimal d = Decimal::fromString(std::get<QString>(m_v), &good);
        r = d.rescaled(scale);
        break;
    }
    case Kind::Bool:
        r = Decimal{std::get<bool>(m_v) ? 1 : 0, 0}.rescaled(scale);
        break;
    default:
        good = false;
    }
    if (ok)
        *ok = good;
    return r;
}

Decimal FbValue::toExactDecimal(bool* ok) const {
    switch (kind()) {
    case Kind::Decimal:
        if (ok)
            *ok = true;
        return std::get<Decimal>(m_v);
    case Kind::Text:
        return Decimal::fromString(std::get<QString>(m_v), ok);
    case Kind::Double: {
        // Nine decimals are taken first, then trailing zeros dropped: 2.5 becomes 2500000000 units
        // at scale 9 and ends as 25 at scale 1. Zero stops at scale 0.
        Decimal d = toDecimal(9, ok);
        while (d.scale > 0 && d.units % 10 == 0) {
            d.units /= 10;
            --d.scale;
        }
        return d;
    }
    default:
        return toDecimal(0, ok);
    }
}

QString FbValue::toString() const {
    switch (kind()) {
    case Kind::Null:
        return {};
    case Kind::Int:
        return QString::number(std::get<int64_t>(m_v));
    case Kind::Double:
        // Fifteen significant digits hide binary noise: the sum 0.1 + 0.2 prints as 0.3.
        return QString::number(std::get<double>(m_v), 'g', 15);
    case Kind::Decimal:
        return std::get<Decimal>(m_v).toString();
    case Kind::Text:
        return std::get<QString>(m_v);
    case Kind::Date:
        return std::get<DateTag>(m_v).d.toString(QStringLiteral("dd.MM.yyyy"));
    case Kind::Time:
        return std::get<TimeTag>(m_v).t.toString(QStringLiteral("HH:mm:ss"));
    // Fractions of a second are lost here, which is why operator== does not compare two timestamps
    // through their text.
    case Kind::Timestamp:
        return std::get<StampTag>(m_v).dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case Kind::Bool:
        return std::get<bool>(m_v) ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

QDate FbValue::toDate() const {
    switch (kind()) {
    case Kind::Date:
        return std::get<DateTag>(m_v).d;
    case Kind::Timestamp:
        return std::get<StampTag>(m_v).dt.date();
    case Kind::Text:
        return parsedText<QDate>(std::get<QString>(m_v), QStringLiteral("dd.MM.yyyy"));
    default:
        return {};
    }
}

QTime FbValue::toTime() const {
    switch (kind()) {
    case Kind::Time:
        return std::get<TimeTag>(m_v).t;
    case Kind::Timestamp:
        return std::get<StampTag>(m_v).dt.time();
    // Text is not parsed as a time, unlike in toDate() and toDateTime(); it gives an invalid
    // QTime.
    default:
        return {};
    }
}

QDateTime FbValue::toDateTime() const {
    switch (kind()) {
    case Kind::Timestamp:
        return std::get<StampTag>(m_v).dt;
    case Kind::Date:
        return fbLocalDateTime(std::get<DateTag>(m_v).d, QTime(0, 0));
    case Kind::Text:
        return parsedText<QDateTime>(std::get<QString>(m_v), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default:
        return {};
    }
}

bool FbValue::toBool() const {
    if (kind() == Kind::Bool)
        return std::get<bool>(m_v);
    // Goes through the integer, so a double of 0.4 rounds to 0 and is false. Null and text that is
    // not a whole number are false too.
    return toInt64() != 0;
}

QVariant FbValue::toVariant() const {
    switch (kind()) {
    case Kind::Null:
        return {};
    case Kind::Int:
        return QVariant::fromValue<qlonglong>(std::get<int64_t>(m_v));
    case Kind::Double:
        return std::get<double>(m_v);
    case Kind::Decimal:
        // The exactness ends here: passed back through fromVariant(), the value returns as a
        // Double, not a Decimal.
        return std::get<Decimal>(m_v).toDouble();
    case Kind::Text:
        return std::get<QString>(m_v);
    case Kind::Date:
        return std::get<DateTag>(m_v).d;
    case Kind::Time:
        return std::get<TimeTag>(m_v).t;
    case Kind::Timestamp:
        return std::get<StampTag>(m_v).dt;
    case Kind::Bool:
        return std::get<bool>(m_v);
    }
    return {};
}

bool operator==(const FbValue& a, const FbValue& b) {
    using K = FbValue::Kind;
    // Null equals only Null, never zero or empty text.
    if (a.kind() == K::Null || b.kind() == K::Null)
        return a.kind() == b.kind();
    if (a.kind() == b.kind()) {
        switch (a.kind()) {
        case K::Date:
            return a.toDate() == b.toDate();
        case K::Time:
            return a.toTime() == b.toTime();
        case K::Timestamp:
            return a.toDateTime() == b.toDateTime();
        default:
            break;
        }
    }
    // Double is left out so that these kinds are compared without rounding: 9007199254740993 and
    // 9007199254740992 differ as integers but are the same double.
    auto numeric = [](K k) { return k == K::Int || k == K::Decimal || k == K::Bool; };
    if (numeric(a.kind()) && numeric(b.kind())) {
        auto exact = [](const FbValue& v) {
            return v.kind() == K::Decimal ? std::get<Decimal>(v.m_v) : Decimal{v.toInt64(), 0};
        };
        return exact(a) == exact(b);
    }
    if (a.kind() == K::Double || b.kind() == K::Double)
        return a.toDouble() == b.toDouble();
    // Text meets the remaining kinds by their printed form, so the text "007" differs from the
    // integer 7, and a date differs from the timestamp of its midnight, which prints " 00:00:00"
    // as well.
    return a.toString() == b.toString();
}
