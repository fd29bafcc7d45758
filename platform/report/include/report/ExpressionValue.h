#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Value conversions shared by the evaluator, the display formats and the program's functions.
namespace brindova::report::values {

bool isNumber(const QVariant& v);
bool isInteger(const QVariant& v);
// Throws ReportError when the value is not a number (numeric texts are accepted).
double toDouble(const QVariant& v);
qint64 toInt64(const QVariant& v);
bool toBool(const QVariant& v);
QString toText(const QVariant& v);
// Delphi-style patterns: "0.00", "#,##0.00", "0%"; decimal comma, blank as thousands separator.
QString formatNumber(const QString& pattern, double value);
// Delphi-style patterns: dd.mm.yyyy hh:nn:ss, d, m, mmmm, yy.
QString formatDateTime(const QString& pattern, const QDateTime& value);
QDateTime toDateTime(const QVariant& v);

// The result of arithmetic on doubles: a whole value well inside the exact range becomes an
// integer, so that it prints without a fraction.
QVariant numberResult(double d);
// Rounds half away from zero at `digits` decimals as the value is written (2.675 gives 2.68).
double roundHalfAway(double v, int digits);

} // namespace brindova::report::values
