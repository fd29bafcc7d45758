#pragma once

#include "base/Decimal.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Value conversions shared by the evaluator, the display formats and the program's functions.
// Numbers are whole (qint64), exact decimals (Decimal: the database's NUMERIC, money and
// quantities) or doubles; sums and products of the first two stay exact.
namespace brindova::report::values {

bool isNumber(const QVariant& v);
bool isInteger(const QVariant& v);
bool isDecimal(const QVariant& v);
// A whole number or a decimal as a decimal (a whole number at scale 0); nothing for the rest.
std::optional<Decimal> exactDecimal(const QVariant& v);
// Throws ReportError when the value is not a number (numeric texts are accepted).
double toDouble(const QVariant& v);
qint64 toInt64(const QVariant& v);
bool toBool(const QVariant& v);
QString toText(const QVariant& v);
// Delphi-style patterns: "0.00", "#,##0.00", "0%"; decimal comma, blank as thousands separator.
QString formatNumber(const QString& pattern, double value);
// The same for any number; a decimal is rounded exactly as written.
QString formatNumber(const QString& pattern, const QVariant& value);
// How a decimal is shown when its text has no format of its own: money as "3 037,50", digit
// groups and at least two decimals, more where its scale holds them ("#,##0.00#" for 0,125).
// Empty for a decimal without a fraction (scale 0), which shows as a whole number.
QString decimalFormat(const Decimal& value);
// Orders two numbers, exactly where both are whole or decimal.
int compareNumbers(const QVariant& a, const QVariant& b);
// Exact results of whole numbers and decimals: nothing when either is neither, or when the
// result leaves the exact range (the caller then takes doubles).
std::optional<QVariant> exactSum(const QVariant& a, const QVariant& b);
std::optional<QVariant> exactDifference(const QVariant& a, const QVariant& b);
std::optional<QVariant> exactProduct(const QVariant& a, const QVariant& b);

// A running total that stays exact while its values are whole or decimal and only turns to
// doubles when a double comes or the exact range is left: a report's sums and totals.
class Sum {
public:
    // Null values are left out.
    void add(const QVariant& v);
    void add(const Sum& other);
    // Null until something was added.
    QVariant result() const;
    bool empty() const { return !m_value.isValid(); }

private:
    QVariant m_value;
};
// Delphi-style patterns: dd.mm.yyyy hh:nn:ss, d, m, mmmm, yy.
QString formatDateTime(const QString& pattern, const QDateTime& value);
QDateTime toDateTime(const QVariant& v);

// The result of arithmetic on doubles: a whole value well inside the exact range becomes an
// integer, so that it prints without a fraction.
QVariant numberResult(double d);
// Rounds half away from zero at `digits` decimals as the value is written (2.675 gives 2.68).
double roundHalfAway(double v, int digits);

} // namespace brindova::report::values
