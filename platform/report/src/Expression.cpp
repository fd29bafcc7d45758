// Evaluating a parsed expression: operators, calls and the tree walk.
#include "report/Expression.h"

#include "ExpressionBuiltins.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace brindova::report {

namespace {

bool isTextual(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}
bool isDateLike(const QVariant& v) {
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime ||
           v.typeId() == QMetaType::QTime;
}

// Returns a negative number, zero or a positive one. Two nulls are equal and a null sorts before
// any value. The order of the checks decides mixed types: one date is enough to compare as dates,
// numbers and booleans need both sides to match, and what remains is compared as case-sensitive
// text.
int compare(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isDateLike(a) || isDateLike(b)) {
        const QDateTime x = values::toDateTime(a), y = values::toDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (values::isNumber(a) && values::isNumber(b))
        return values::compareNumbers(a, b);
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    return QString::compare(values::toText(a), values::toText(b));
}

// A single null counts as zero in a numeric sum, so null + 5 is 5, while two nulls stay null. The
// text check comes before the date check, so a date plus a text is joined as text.
QVariant add(const QVariant& a, const QVariant& b) {
    if (a.isNull() && b.isNull())
        return {};
    if (isTextual(a) || isTextual(b)) {
        const QString x = values::toText(a), y = values::toText(b);
        // Checked on the sum of the lengths, before the joined text is allocated.
        requireTextLength(x.size() + y.size(), text("Операция «+»"));
        return x + y;
    }
    if (isDateLike(a) && !isDateLike(b)) {
        // Days are added as the local clock runs: a moment read from the database carries a
        // fixed offset, which a change of summer time between the two would not follow.
        const QDateTime d = values::toDateTime(a).toLocalTime();
        // The number is in days and may have a fraction: 1.5 becomes 129600000 milliseconds.
        const QDateTime r = d.addMSecs(qint64(std::llround(values::toDouble(b) * 86400000.0)));
        // A plain date gives a plain date back and drops the time of day; a date with time, or a
        // time, gives a date with time.
        return a.typeId() == QMetaType::QDate ? QVariant(r.date()) : QVariant(r);
    }
    const QVariant x = a.isNull() ? QVariant(qint64(0)) : a;
    const QVariant y = b.isNull() ? QVariant(qint64(0)) : b;
    // The exact sum comes first, so that decimals don't pick up binary rounding errors; when it
    // yields no result, the sum is done in doubles.
    if (auto exact = values::exactSum(x, y))
        return *exact;
    return values::numberResult(values::toDouble(x) + values::toDouble(y));
}

QVariant subtract(const QVariant& a, const QVariant& b) {
    if (a.isNull() && b.isNull())
        return {};
    // Two dates give the days from `b` to `a`, with a fraction and positive when `a` is later: a
    // gap of 36 hours is 1.5.
    if (isDateLike(a) && isDateLike(b))
        return values::numberResult(double(values::toDateTime(b).msecsTo(values::toDateTime(a))) /
                                    86400000.0);
    // Goes through `add` with the sign turned, so the local clock and the plain date rule apply
    // here too.
    if (isDateLike(a))
        return add(a, -values::toDouble(b));
    const QVariant x = a.isNull() ? QVariant(qint64(0)) : a;
    const QVariant y = b.isNull() ? QVariant(qint64(0)) : b;
    if (auto exact = values::exactDifference(x, y))
        return *exact;
    return values::numberResult(values::toDouble(x) - values::toDouble(y));
}

// Works on operands that are already evaluated. That is why "and" and "or" are missing here:
// evalNode handles them, as they may skip their right side.
QVariant binaryOp(const QString& op, const QVariant& a, const QVariant& b) {
    if (op == QLatin1String("+"))
        return add(a, b);
    if (op == QLatin1String("-"))
        return subtract(a, b);
    if (op == QLatin1String("*")) {
        // Unlike in a sum, one null makes the whole product null. The same holds for "/", "div"
        // and "mod", where the null check precedes the zero check, so null / 0 is null and not an
        // error.
        if (a.isNull() || b.isNull())
            return {};
        if (auto exact = values::exactProduct(a, b))
            return *exact;
        return values::numberResult(values::toDouble(a) * values::toDouble(b));
    }
    if (op == QLatin1String("/")) {
        if (a.isNull() || b.isNull())
            return {};
        const double d = values::toDouble(b);
        if (d == 0)
            throw ReportError(text("Деление на ноль"));
        // The quotient is a double even for whole operands: 7 / 2 is 3.5.
        return values::toDouble(a) / d;
    }
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        if (a.isNull() || b.isNull())
            return {};
        const qint64 x = values::toInt64(a), y = values::toInt64(b);
        // The check is on the converted integer, since that is what the division below uses.
        if (y == 0)
            throw ReportError(text("Деление на ноль"));
        // Dividing the smallest qint64 by -1 overflows, and its remainder is undefined in C++ as
        // well. This divisor is therefore answered by hand: "div" negates, turning to a double for
        // that one value, and "mod" is 0.
        if (y == -1)
            return op == QLatin1String("div")
                       ? (x == std::numeric_limits<qint64>::min() ? QVariant(-double(x))
                                                                  : QVariant(-x))
                       : QVariant(qint64(0));
        // C++ rounds toward zero and the remainder takes the sign of the dividend: -7 div 2 is -3
        // and -7 mod 2 is -1.
        return op == QLatin1String("div") ? x / y : x % y;
    }
    if (op == QLatin1String("="))
        return compare(a, b) == 0;
    if (op == QLatin1String("<>"))
        return compare(a, b) != 0;
    if (op == QLatin1String("<"))
        return compare(a, b) < 0;
    if (op == QLatin1String(">"))
        return compare(a, b) > 0;
    if (op == QLatin1String("<="))
        return compare(a, b) <= 0;
    if (op == QLatin1String(">="))
        return compare(a, b) >= 0;
    if (op == QLatin1String("xor"))
        return values::toBool(a) != values::toBool(b);
    throw ReportError(text("Неизвестная операция %1").arg(op));
}

// Declared ahead because evalCall and evalNode call each other.
QVariant evalNode(const ExprNode& n, ExprContext& c);

// The kind is settled before any argument is evaluated, as IIF and the aggregates must not have
// theirs computed up front. For other names the host is asked first, so it can replace an ordinary
// built-in but not IIF or an aggregate.
QVariant evalCall(const ExprNode& n, ExprContext& c) {
    const BuiltinFunction* builtin = findBuiltinFunction(n.name);
    const auto kind = builtin ? builtin->kind : BuiltinFunction::Kind::Function;
    if (kind == BuiltinFunction::Kind::Conditional) {
        if (n.args.size() != 3)
            throw ReportError(text("IIF ожидает 3 параметра"));
        // Only the branch taken is evaluated, so IIF(b = 0, 0, a / b) doesn't fail when b is zero.
        return values::toBool(evalNode(*n.args[0], c)) ? evalNode(*n.args[1], c)
                                                       : evalNode(*n.args[2], c);
    }
    // The context gets the node and not values, so it decides when the arguments are evaluated.
    if (kind == BuiltinFunction::Kind::Aggregate)
        return c.aggregate(n);
    QVariantList args;
    args.reserve(qsizetype(n.args.size()));
    for (const auto& a : n.args)
        args.push_back(evalNode(*a, c));
    // Whatever a function returns goes on into the rest of the expression: its text is bounded
    // like the texts the expression builds itself.
    auto bounded = [&](QVariant v) {
        if (isTextual(v))
            requireTextLength(v.toString().size(), text("Функция %1").arg(n.name));
        return v;
    };
    // The host comes before the check of the parameter count, so the limits in the table don't
    // bind its functions.
    if (auto host = c.callHost(n.name, args))
        return bounded(*host);
    if (!builtin)
        throw ReportError(text("Неизвестная функция %1").arg(n.name));
    // Must stay ahead of the call: the functions in the table index their arguments without
    // looking at the count.
    if (args.size() < builtin->minArgs || args.size() > builtin->maxArgs)
        throw ReportError(
            text("Функция %1: неверное число параметров (%2)").arg(n.name).arg(args.size()));
    return bounded(builtin->call(args, c));
}

QVariant evalNode(const ExprNode& n, ExprContext& c) {
    switch (n.kind) {
    case ExprNode::Kind::Literal:
        return n.value;
    case ExprNode::Kind::Identifier:
        return c.identifier(n.name);
    case ExprNode::Kind::Field:
        return c.field(n.name, n.field);
    case ExprNode::Kind::Unary: {
        const QVariant v = evalNode(*n.args[0], c);
        if (n.name == QLatin1String("not"))
            return !values::toBool(v);
        if (v.isNull())
            return {};
        if (n.name == QLatin1String("+"))
            return values::isDecimal(v) ? v : values::numberResult(values::toDouble(v));
        // Negation is zero minus the value, which keeps decimals exact; the double below is the
        // fallback.
        if (auto exact = values::exactDifference(qint64(0), v))
            return *exact;
        return -values::toDouble(v);
    }
    case ExprNode::Kind::Binary: {
        if (n.name == QLatin1String("and")) {
            // The right side is evaluated only when the left is true, so a test such as x <> 0 can
            // guard a division by x. The result is a boolean, whatever the operand types.
            return values::toBool(evalNode(*n.args[0], c)) &&
                   values::toBool(evalNode(*n.args[1], c));
        }
        if (n.name == QLatin1String("or")) {
            return values::toBool(evalNode(*n.args[0], c)) ||
                   values::toBool(evalNode(*n.args[1], c));
        }
        // C++ leaves open which of the two operands is evaluated first, so nothing may rely on the
        // left one running before the right.
        return binaryOp(n.name, evalNode(*n.args[0], c), evalNode(*n.args[1], c));
    }
    case ExprNode::Kind::Call:
        return evalCall(n, c);
    }
    return {};
}

} // namespace

QVariant Expression::evaluate(ExprContext& context) const {
    return evalNode(*m_root, context);
}

// For a caller that holds only part of a tree, such as an argument of the aggregate node that the
// context receives.
QVariant Expression::evaluateNode(const ExprNode& node, ExprContext& context) {
    return evalNode(node, context);
}

} // namespace brindova::report
