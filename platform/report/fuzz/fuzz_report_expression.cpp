// Report expressions, texts with [expressions] and the display formats: whatever a template
// holds ends in a value or a ReportError, within bounded time and memory.
#include "FuzzSupport.h"
#include "report/Expression.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"

#include <QDateTime>

#include <limits>

using namespace brindova::report;

namespace {

// Values of every kind the engine meets, chosen by the name asked for; names starting with "Z"
// are unknown, as a misspelt variable is.
QVariant valueFor(const QString& name) {
    if (name.startsWith(u'Z'))
        throw ReportError(QStringLiteral("unknown %1").arg(name));
    switch (qHash(name) % 8) {
    case 0:
        return qint64(42);
    case 1:
        return 1234.5;
    case 2:
        return QStringLiteral("Текст, 12");
    case 3:
        return QDate(2024, 2, 29);
    case 4:
        return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    case 5:
        return true;
    case 6:
        return std::numeric_limits<qint64>::min();
    default:
        return QVariant();
    }
}

class Context : public ExprContext {
public:
    QVariant identifier(const QString& name) override { return valueFor(name); }
    QVariant field(const QString& dataset, const QString& field) override {
        return valueFor(dataset + u'.' + field);
    }
    std::optional<QVariant> callHost(const QString& name, const QVariantList& args) override {
        if (name == QLatin1String("ПРОПИСЬ"))
            return QVariant(QStringLiteral("%1 рублей").arg(values::toText(args.value(0))));
        return std::nullopt;
    }
    QVariant aggregate(const ExprNode&) override { return qint64(7); }
    QDateTime now() override { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); }
};

void evaluate(const Expression& e, Context& ctx) {
    try {
        values::toText(e.evaluate(ctx));
    } catch (const ReportError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Context ctx;
    try {
        evaluate(*Expression::parse(text), ctx);
    } catch (const ReportError&) {
    }
    try {
        const TextTemplate parsed = TextTemplate::parse(text);
        for (const auto& segment : parsed.segments())
            if (segment.expression)
                evaluate(*segment.expression, ctx);
    } catch (const ReportError&) {
    }
    // The same text as a display format and as a typed value.
    values::formatNumber(text, -1234.567);
    values::formatDateTime(text, ctx.now());
    try {
        values::toDateTime(text);
    } catch (const ReportError&) {
    }
    return 0;
}
