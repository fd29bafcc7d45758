/*
 * Converts a late-bound value to whichever type the reader asks for, without failing on a
 * mismatch. The kind is the index of the alternative held in m_v, so the Kind enum and the
 * variant's type list must keep the same order. By-reference kinds are dereferenced at each read
 * and show the target's current value.
 */
#include "automation/Variant.h"

#include <cmath>
#include <limits>

namespace automation {

namespace {
// Rounds in the current floating-point mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4.
// NaN gives 0.
int32_t clampRound(double d) {
    if (std::isnan(d))
        return 0;
    double r = std::nearbyint(d);
    // The limits are checked before the cast, because converting an out-of-range double is
    // undefined. For example, 3e9 gives 2147483647.
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}
} // namespace

int32_t Variant::toInt() const {
    switch (kind()) {
    case Kind::Int:
        return std::get<int32_t>(m_v);
    case Kind::Double:
        return clampRound(std::get<double>(m_v));
    case Kind::Text:
        // Text has to be a whole number: "2.7" gives 0, while the double 2.7 gives 3.
        return std::get<QString>(m_v).trimmed().toInt();
    case Kind::Bool:
        return std::get<bool>(m_v) ? -1 : 0;
    case Kind::IntRef:
        return *std::get<int32_t*>(m_v);
    case Kind::DoubleRef:
        return clampRound(*std::get<double*>(m_v));
    default:
        return 0;
    }
}

double Variant::toDouble() const {
    switch (kind()) {
    case Kind::Double:
        return std::get<double>(m_v);
    case Kind::DoubleRef:
        return *std::get<double*>(m_v);
    case Kind::Text:
        return std::get<QString>(m_v).trimmed().toDouble();
    default:
        // The remaining kinds go through toInt, so True becomes -1.0 and an empty or missing value
        // 0.
        return toInt();
    }
}

QString Variant::toText() const {
    switch (kind()) {
    case Kind::Text:
        return std::get<QString>(m_v);
    case Kind::Double:
    case Kind::DoubleRef:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
        return QString::number(toDouble(), 'g', 15);
    case Kind::Bool:
        return std::get<bool>(m_v) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int:
    case Kind::IntRef:
        return QString::number(toInt());
    default:
        return {};
    }
}

bool Variant::toBool() const {
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(m_v);
    case Kind::Text:
        // Just the word "true" counts, in any case, so the text "1" reads as false.
        return std::get<QString>(m_v).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case Kind::Double:
    case Kind::DoubleRef:
        return toDouble() != 0;
    default:
        return toInt() != 0;
    }
}

QString Variant::kindName(Kind kind) {
    switch (kind) {
    case Kind::Empty:
        return QStringLiteral("empty");
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::Int:
        return QStringLiteral("int");
    case Kind::Double:
        return QStringLiteral("double");
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Bool:
        return QStringLiteral("bool");
    case Kind::IntRef:
        return QStringLiteral("int&");
    case Kind::DoubleRef:
        return QStringLiteral("double&");
    }
    return {};
}

QString Variant::describe() const {
    Kind k = kind();
    if (k == Kind::Empty || k == Kind::Missing)
        return kindName(k);
    return kindName(k) + QLatin1Char(':') + toText();
}

} // namespace automation
