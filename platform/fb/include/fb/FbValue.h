#pragma once

#include "base/Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <cstdint>
#include <variant>

// A database value: what a parameter takes and what a column gives.
// Conversions between kinds are lenient (text "12" reads as 12), never throw, and give
// 0 / empty / invalid dates on failure; use kind() and the ok flags where it matters.
class FbValue {
public:
    enum class Kind { Null, Int, Double, Decimal, Text, Date, Time, Timestamp, Bool };

    FbValue() = default;
    FbValue(int v) : m_v(int64_t(v)) {}
    FbValue(unsigned v) : m_v(int64_t(v)) {}
    FbValue(long v) : m_v(int64_t(v)) {}
    FbValue(long long v) : m_v(int64_t(v)) {}
    FbValue(double v) : m_v(v) {}
    FbValue(Decimal v) : m_v(v) {}
    FbValue(const QString& v) : m_v(v) {}
    FbValue(const char* v) : m_v(QString::fromUtf8(v)) {}
    FbValue(const QDate& v);
    FbValue(const QTime& v);
    FbValue(const QDateTime& v);
    FbValue(bool v) : m_v(v) {}

    static FbValue null() { return {}; }
    static FbValue fromVariant(const QVariant& v);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }

    int64_t toInt64(bool* ok = nullptr) const;
    int toInt(bool* ok = nullptr) const;
    double toDouble(bool* ok = nullptr) const;
    Decimal toDecimal(int scale, bool* ok = nullptr) const;
    // The exact value at its own scale (integers at scale 0, doubles at up to 9 decimals).
    Decimal toExactDecimal(bool* ok = nullptr) const;
    QString toString() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    bool toBool() const;
    QVariant toVariant() const;

    friend bool operator==(const FbValue& a, const FbValue& b);

private:
    struct DateTag {
        QDate d;
    };
    struct TimeTag {
        QTime t;
    };
    struct StampTag {
        QDateTime dt;
    };
    std::variant<std::monostate, int64_t, double, Decimal, QString, DateTag, TimeTag, StampTag,
                 bool>
        m_v;
};
