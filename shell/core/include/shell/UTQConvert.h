#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Conversions between texts, numbers, dates and variants. None of them throws: each falls back
// to a fixed value (0, an empty text, "0", an invalid date standing for the date 0).

// The value as a 32-bit integer; 0 for an empty or null variant or one that does not convert
// (text that is no number, a number out of range, a date).
int SafeVarToInt(const QVariant& value);
// Decimal text.
QString IntToStrSafe(int value);
// Decimal text with '.' as separator: 15 significant digits, no trailing zeros, no point for a
// whole number, exponent form ("1E20", "1.5E-7") only for very large or very small values.
// "0" for infinities and NaN.
QString FloatToStrDot(double value);
// "dd.mm.yyyy"; empty for an invalid date.
QString DateToStrDMY(const QDateTime& value);
QString DateToStrDMY(const QDate& value);
// The long time format of the user's locale (the default QLocale) without a time zone, which a
// desktop's clock does not show either; "HH:mm:ss" when nothing else is left.
QString LongTimeFormat();
// Short date and long time of the user's locale; the time is left out at exactly midnight.
// Empty for an invalid value.
QString DateTimeToStrShort(const QDateTime& value);
// The text as a 32-bit integer; 0 when it is not one.
int StrToIntSafe(const QString& text);
// A text of exactly 8 characters "dd.mm.yy": day from characters 1-2, month from 4-5, the year
// 2000 + the two digits 7-8. An invalid date for any other text.
QDate StrToDateDMY(const QString& text);
// The number, with '.' accepted as well as the regional separator (of the default QLocale);
// 0 for an empty or invalid text.
double StrToFloatDot(const QString& text);
// The value as a 64-bit integer in decimal; empty text for an empty or null variant, "0" when it
// does not convert.
QString VarToStrInt64(const QVariant& value);

// Version numbers: the text a.b.c.d is the integer a*1000000 + b*10000 + c*100 + d, which
// orders versions as long as b, c and d stay below 100.

// 0 unless the text has exactly four dot-separated integer parts.
qint64 VersionStrToNum(const QString& text);
QString VersionNumToStr(qint64 number);
// The file version embedded in a program file of ours (the marker that every binary linking
// this library carries); empty when the name is empty, the file is missing or has no marker.
QString GetFileVersion(const QString& fileName);
// The same, trimmed of blanks.
QString GetFileVersionFirst(const QString& fileName);
// This program's own version text and number, as the build gave them.
QString ProgramVersionText();
qint64 ProgramVersionNumber();
