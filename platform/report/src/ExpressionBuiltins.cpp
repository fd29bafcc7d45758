// The built-in functions of the expression language, in one table.
#include "ExpressionBuiltins.h"

#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <limits>

namespace brindova::report {

namespace {

using Kind = BuiltinFunction::Kind;
using Args = const QVariantList&;

QString str(const QVariant& v) {
    return values::toText(v);
}

// Drops the time of day, and throws when the value doesn't convert to a valid date, so the
// functions built on it don't compute with an invalid one.
QDate dateArg(const QVariant& v) {
    const QDateTime d = values::toDateTime(v);
    if (!d.isValid())
        throw ReportError(text("Значение «%1» не является датой").arg(str(v)));
    return d.date();
}

// A date formatted by `pattern`, or the empty text for an empty value.
QVariant formattedDate(const char* pattern, const QVariant& v) {
    if (v.isNull())
        return QString();
    return values::formatDateTime(QLatin1String(pattern), values::toDateTime(v));
}

// Shared by TRUNC and its alias INT. A null stays null, a decimal becomes a 64-bit integer, and
// other numbers are cut toward zero, so -2.7 gives -2.
QVariant truncated(Args a, ExprContext&) {
    if (a[0].isNull())
        return {};
    if (values::isDecimal(a[0]))
        return values::toInt64(a[0]);
    return values::numberResult(std::trunc(values::toDouble(a[0])));
}

// Each row holds the name, the usage line, the kind, the least and most parameters and the code.
// Names must be upper case, because the lookup is case-sensitive. IIF and the aggregates have no
// code here, so their pointer must not be called; evalCall branches off before it gets that far.
// The others rely on evalCall having checked the parameter count.
const BuiltinFunction kTable[] = {
    {"IIF", "IIF(<условие>, <да>, <нет>)", Kind::Conditional, 3, 3, nullptr},
    {"SUM", "SUM(<выражение>, <бэнд>)", Kind::Aggregate, 1, 2, nullptr},
    {"COUNT", "COUNT(<бэнд>)", Kind::Aggregate, 0, 1, nullptr},
    {"AVG", "AVG(<выражение>, <бэнд>)", Kind::Aggregate, 1, 2, nullptr},
    {"MIN", "MIN(<выражение>, <бэнд>)", Kind::Aggregate, 1, 2, nullptr},
    {"MAX", "MAX(<выражение>, <бэнд>)", Kind::Aggregate, 1, 2, nullptr},
    {"FORMATFLOAT", "FORMATFLOAT('#,##0.00', <число>)", Kind::Function, 2, 2,
     [](Args a, ExprContext&) -> QVariant {
         // An empty value prints as empty text and not as a zero.
         if (a[1].isNull())
             return QString();
         return values::formatNumber(str(a[0]), a[1]);
     }},
    {"FORMATDATETIME", "FORMATDATETIME('dd.mm.yyyy', <дата>)", Kind::Function, 2, 2,
     [](Args a, ExprContext&) -> QVariant {
         if (a[1].isNull())
             return QString();
         return values::formatDateTime(str(a[0]), values::toDateTime(a[1]));
     }},
    {"DATETOSTR", "DATETOSTR(<дата>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) { return formattedDate("dd.mm.yyyy", a[0]); }},
    {"TIMETOSTR", "TIMETOSTR(<время>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) { return formattedDate("hh:nn:ss", a[0]); }},
    {"DATETIMETOSTR", "DATETIMETOSTR(<дата>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) { return formattedDate("dd.mm.yyyy hh:nn:ss", a[0]); }},
    {"ROUND", "ROUND(<число>, <знаков>)", Kind::Function, 1, 2,
     [](Args a, ExprContext&) -> QVariant {
         if (a[0].isNull())
             return {};
         // Without a second parameter the number is rounded to a whole one.
         const int digits = a.size() > 1 ? int(values::toInt64(a[1])) : 0;
         if (digits < 0 || digits > 10)
             throw ReportError(text("ROUND: неверное число знаков %1").arg(digits));
         if (values::isDecimal(a[0])) {
             // Exactly, half away from zero; whole results are whole numbers as before.
             const Decimal d = a[0].value<Decimal>();
             // Only surplus digits are cut: a decimal 2.345 rounded to 2 digits is 2.35, while 2.5
             // keeps its single digit and isn't padded to 2.50.
             const Decimal r = d.scale > digits ? d.rescaled(digits) : d;
             // At scale 0 the units are the number itself, so they can be returned as a plain
             // integer.
             return r.scale == 0 ? QVariant(qint64(r.units)) : QVariant::fromValue(r);
         }
         return values::numberResult(values::roundHalfAway(values::toDouble(a[0]), digits));
     }},
    {"TRUNC", "TRUNC(<число>)", Kind::Function, 1, 1, truncated},
    {"INT", nullptr, Kind::Function, 1, 1, truncated},
    {"FRAC", "FRAC(<число>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant {
         // The whole part is subtracted in decimal arithmetic, so the fraction keeps its exact
         // digits.
         if (values::isDecimal(a[0]))
             return *values::exactDifference(a[0], values::toInt64(a[0]));
         const double v = values::toDouble(a[0]);
         // The fraction keeps the sign of the number: -2.75 gives -0.75.
         return v - std::trunc(v);
     }},
    {"ABS", "ABS(<число>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant {
         // The smallest qint64 has no positive counterpart in its type, so it is left to the last
         // line, which returns it as a double.
         if (values::isInteger(a[0]) && values::toInt64(a[0]) != std::numeric_limits<qint64>::min())
             return std::abs(values::toInt64(a[0]));
         if (values::isDecimal(a[0])) {
             if (a[0].value<Decimal>().units >= 0)
                 return a[0];
             // A negative decimal is subtracted from zero to stay exact; if that yields no result,
             // the double below is used.
             if (auto exact = values::exactDifference(qint64(0), a[0]))
                 return *exact;
         }
         return std::fabs(values::toDouble(a[0]));
     }},
    {"UPPERCASE", "UPPERCASE(<строка>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant { return str(a[0]).toUpper(); }},
    {"LOWERCASE", "LOWERCASE(<строка>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant { return str(a[0]).toLower(); }},
    {"TRIM", "TRIM(<строка>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant { return str(a[0]).trimmed(); }},
    {"LENGTH", "LENGTH(<строка>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant { return qint64(str(a[0]).size()); }},
    {"COPY", "COPY(<строка>, <с>, <сколько>)", Kind::Function, 3, 3,
     [](Args a, ExprContext&) -> QVariant {
         const QString s = str(a[0]);
         // Positions count from 1. A start below 1 is raised to 1 without shortening the count, so
         // COPY('abcdef', 0, 2) gives 'ab'. A negative count is taken as 0 and gives an empty
         // text.
         const qint64 from = std::max<qint64>(1, values::toInt64(a[1]));
         const qint64 count = std::max<qint64>(0, values::toInt64(a[2]));
         if (from > s.size())
             return QString();
         // Turns the position into Qt's zero-based index. A count that runs past the end is cut
         // there: COPY('abcdef', 5, 10) gives 'ef'.
         return s.mid(from - 1, count);
     }},
    {"POS", "POS(<что>, <где>)", Kind::Function, 2, 2,
     [](Args a, ExprContext&) -> QVariant { return qint64(str(a[1]).indexOf(str(a[0])) + 1); }},
    {"REPLACE", "REPLACE(<строка>, <что>, <на что>)", Kind::Function, 3, 3,
     [](Args a, ExprContext&) -> QVariant {
         QString s = str(a[0]);
         const QString from = str(a[1]);
         // An empty search text has to leave here: it matches everywhere and has length 0, so the
         // loop below would find the same place forever.
         if (from.isEmpty())
             return s;
         const QString to = str(a[2]);
         // The length of the result before it is built.
         qsizetype length = s.size();
         // Steps over each match as a whole, the way the replacement itself does, and adds the
         // difference in length. Replacing 'X' by '--' in 'aXbX' gives 4 + 1 + 1 = 6. The check
         // sits inside the loop so that counting stops as soon as the limit is passed.
         for (qsizetype i = s.indexOf(from); i >= 0; i = s.indexOf(from, i + from.size())) {
             length += to.size() - from.size();
             requireTextLength(length, text("Функция REPLACE"));
         }
         return s.replace(from, to);
     }},
    {"STR", "STR(<значение>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant { return str(a[0]); }},
    {"DATE", "DATE()", Kind::Function, 0, 0,
     [](Args, ExprContext& c) -> QVariant { return c.now().date(); }},
    {"TIME", "TIME()", Kind::Function, 0, 0,
     [](Args, ExprContext& c) -> QVariant { return c.now().time(); }},
    {"NOW", "NOW()", Kind::Function, 0, 0,
     [](Args, ExprContext& c) -> QVariant { return c.now(); }},
    {"YEAROF", "YEAROF(<дата>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant { return qint64(dateArg(a[0]).year()); }},
    {"MONTHOF", "MONTHOF(<дата>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant { return qint64(dateArg(a[0]).month()); }},
    {"DAYOF", "DAYOF(<дата>)", Kind::Function, 1, 1,
     [](Args a, ExprContext&) -> QVariant { return qint64(dateArg(a[0]).day()); }},
    {"INCDAY", "INCDAY(<дата>, <дней>)", Kind::Function, 2, 2,
     [](Args a, ExprContext&) -> QVariant { return dateArg(a[0]).addDays(values::toInt64(a[1])); }},
    {"INCMONTH", "INCMONTH(<дата>, <месяцев>)", Kind::Function, 2, 2,
     [](Args a, ExprContext&) -> QVariant {
         // When the target month is shorter, Qt takes its last day: 31 January plus one month is
         // 28 or 29 February.
         return dateArg(a[0]).addMonths(int(values::toInt64(a[1])));
     }},
    {"ENCODEDATE", "ENCODEDATE(<год>, <месяц>, <день>)", Kind::Function, 3, 3,
     [](Args a, ExprContext&) -> QVariant {
         const QDate d(int(values::toInt64(a[0])), int(values::toInt64(a[1])),
                       int(values::toInt64(a[2])));
         // A combination such as 30 February makes an invalid QDate, which is reported here and
         // not passed on into the expression.
         if (!d.isValid())
             throw ReportError(text("Неверная дата"));
         return d;
     }},
};

// The values a text shows about the run itself, as the designer writes them.
const char* const kSystemValues[] = {"Page#", "TotalPages#", "Line#"};

} // namespace

// A text of exactly kMaxTextLength still passes. Callers that know the length beforehand call this
// before building the text. The length is QString's, in UTF-16 units.
void requireTextLength(qsizetype length, const QString& what) {
    if (length > kMaxTextLength)
        throw ReportError(text("%1: текст длиннее %2 знаков").arg(what).arg(kMaxTextLength));
}

// The span refers to the static table itself, so it stays valid for the whole run and can be kept.
std::span<const BuiltinFunction> builtinFunctionTable() {
    return kTable;
}

const BuiltinFunction* findBuiltinFunction(const QString& upperName) {
    // Built once, on the first call; C++ makes this initialisation safe across threads. The
    // pointers stay good because the table is a constant array that never moves. An alias such as
    // INT has its own row and so is found like any other name.
    static const QHash<QString, const BuiltinFunction*> index = [] {
        QHash<QString, const BuiltinFunction*> h;
        for (const BuiltinFunction& f : kTable)
            h.insert(QLatin1String(f.name), &f);
        return h;
    }();
    return index.value(upperName, nullptr);
}

// False for unknown names as well as for ordinary functions and IIF.
bool Expression::isAggregate(const QString& upperName) {
    const BuiltinFunction* f = findBuiltinFunction(upperName);
    return f && f->kind == BuiltinFunction::Kind::Aggregate;
}

QStringList Expression::builtinFunctions() {
    QStringList out;
    // Goes through the table in its own order, so moving a row also moves it in the designer's
    // list. The usage lines hold Cyrillic letters, hence the decoding from UTF-8, while names are
    // plain Latin.
    for (const BuiltinFunction& f : kTable)
        if (f.usage)
            out << QString::fromUtf8(f.usage);
    // The designer has always listed the system values among the built-ins as well.
    for (const QString& name : systemValues())
        out << name.toUpper();
    return out;
}

// Gives the names in mixed case, as in "Page#"; only the list of built-ins above turns them to
// upper case.
QStringList Expression::systemValues() {
    QStringList out;
    for (const char* name : kSystemValues)
        out << QLatin1String(name);
    return out;
}

} // namespace brindova::report
