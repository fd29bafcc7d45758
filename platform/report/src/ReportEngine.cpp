/*
 * Turns a report template, its variables, host functions and a data source into a prepared
 * document. The defaults of parameters and form fields are evaluated first, in a context that
 * knows the date, the time and the run's values but no dataset fields; the caller's values then
 * replace them by name, converted to the declared type, and the result goes to a fresh layout run.
 * A single dataset can also be tried alone, with its parameters bound to null.
 */
#include "report/ReportEngine.h"

#include "ReportLayout.h"
#include "base/Clock.h"
#include "report/Expression.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QGuiApplication>
#include <QRegularExpression>

namespace brindova::report {

ReportEngine::ReportEngine() : m_template(newTemplate()) {}

void ReportEngine::loadTemplate(const QString& xml) {
    // A template row that was added but never designed holds no text yet: it is a new template.
    m_template = xml.trimmed().isEmpty() ? newTemplate() : parseTemplate(xml);
}

void ReportEngine::addFunction(const QString& declaration, const QString& category,
                               const QString& description) {
    // function Name(A, B: integer; C: string = ''): type   or   function Name: type
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:function|procedure)\s+([\w]+)\s*(?:\(([^)]*)\))?)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const auto m = re.match(declaration);
    if (!m.hasMatch())
        throw ReportError(text("Неверное объявление функции «%1»").arg(declaration));
    ReportFunction f{declaration, category, description, m.captured(1), 0, 0};
    // For "A, B: integer; C: string = ''" the first group gives maxArgs 2 and minArgs 2, the
    // second raises maxArgs to 3 and leaves minArgs, so two or three arguments are accepted. A
    // group without a default after one with a default makes the earlier ones required again,
    // since minArgs takes the whole count so far.
    for (const QString& group : m.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString names = group.section(QLatin1Char(':'), 0, 0);
        const int count = int(names.split(QLatin1Char(','), Qt::SkipEmptyParts).size());
        f.maxArgs += count;
        if (!group.contains(QLatin1Char('=')))
            f.minArgs = f.maxArgs;
    }
    // A later declaration replaces an earlier one of the same name, whatever the case, so a name
    // stands for one function.
    m_functions.removeIf(
        [&](const ReportFunction& g) { return g.name.compare(f.name, Qt::CaseInsensitive) == 0; });
    m_functions.append(f);
}

// ---------------------------------------------------------------- parameters

namespace {

// Evaluates default values. It keeps references to the variables and the known values, so both
// must outlive it, and a value added to the map becomes visible to the expressions evaluated after
// that.
class ParameterContext : public ExprContext {
public:
    ParameterContext(const ReportVariables& vars, const QVariantMap& known, QDateTime now)
        : m_vars(vars), m_known(known), m_now(std::move(now)) {}
    QVariant identifier(const QString& name) override {
        // DATE and TIME are tested first, so a parameter or variable of that name cannot replace
        // them here; the layout run keeps the same order.
        if (name.toUpper() == QLatin1String("DATE"))
            return m_now.date();
        if (name.toUpper() == QLatin1String("TIME"))
            return m_now.time();
        if (auto value = runValue(name, m_known, m_vars))
            return *value;
        throw ReportError(text("Неизвестная переменная «%1»").arg(name));
    }
    QVariant field(const QString& dataset, const QString&) override {
        // Defaults are computed before the layout run exists, so there is no open dataset with a
        // current row to read.
        throw ReportError(text("Поля набора «%1» недоступны в значении параметра").arg(dataset));
    }
    std::optional<QVariant> callHost(const QString&, const QVariantList&) override {
        return std::nullopt;
    }
    QVariant aggregate(const ExprNode& call) override {
        throw ReportError(text("Функция %1 недоступна в значении параметра").arg(call.name));
    }
    QDateTime now() override { return m_now; }

private:
    const ReportVariables& m_vars;
    const QVariantMap& m_known;
    QDateTime m_now;
};

QVariant convertParameter(const ReportParameter& p, const QVariant& v) {
    // Null stays null for any declared type instead of becoming 0, false or an empty text. A type
    // that matches none of the names below is converted to text.
    if (v.isNull())
        return {};
    try {
        if (p.type == QLatin1String("integer"))
            return values::toInt64(v);
        if (p.type == QLatin1String("number"))
            return values::toDouble(v);
        if (p.type == QLatin1String("date"))
            return values::toDateTime(v).date();
        if (p.type == QLatin1String("datetime"))
            return values::toDateTime(v);
        if (p.type == QLatin1String("boolean"))
            return values::toBool(v);
    } catch (const ReportError& e) {
        throw ReportError(
            text("Параметр «%1»: %2").arg(p.caption.isEmpty() ? p.name : p.caption, e.message()));
    }
    return values::toText(v);
}

// The value of a default's expression, none for an empty one. A failure names whose default it
// is: `owner` says so ("Параметр «ДатаНач»").
QVariant evaluateDefault(ExprContext& ctx, const QString& expression, const QString& owner) {
    if (expression.trimmed().isEmpty())
        return {};
    try {
        return Expression::parse(expression)->evaluate(ctx);
    } catch (const ReportError& e) {
        throw ReportError(owner + QStringLiteral(": ") + e.message());
    }
}

// A form's value as its control gives it: text, a date, a flag.
QVariant convertControl(const DialogControl& c, const QVariant& v) {
    // A check box without a value counts as unchecked, so expressions get a real flag; other
    // controls stay null.
    if (v.isNull())
        return c.type == DialogControl::Type::Check ? QVariant(false) : QVariant();
    try {
        switch (c.type) {
        case DialogControl::Type::Date:
            return values::toDateTime(v).date();
        case DialogControl::Type::Check:
            return values::toBool(v);
        default:
            return values::toText(v);
        }
    } catch (const ReportError& e) {
        throw ReportError(
            text("Поле формы «%1»: %2").arg(c.caption.isEmpty() ? c.name : c.caption, e.message()));
    }
}

} // namespace

QVariantMap ReportEngine::defaultParameterValues() const {
    QVariantMap out;
    // The context refers to `out` while it is being filled: a default can use the parameters above
    // it, already converted to their types. One that names a parameter further down finds no value
    // unless a variable has that name. Form fields come after the parameters and can read them.
    ParameterContext ctx(m_variables, out, Clock::now(m_clock));
    for (const ReportParameter& p : m_template.parameters) {
        const QVariant v = evaluateDefault(ctx, p.defaultValue, text("Параметр «%1»").arg(p.name));
        out.insert(p.name, convertParameter(p, v));
    }
    for (const ReportDialog& d : m_template.dialogs)
        for (const DialogControl& c : d.controls) {
            if (!hasValue(c))
                continue;
            QVariant v = evaluateDefault(ctx, c.defaultValue, text("Поле формы «%1»").arg(c.name));
            // A combo box without a default shows its first item.
            if (c.defaultValue.trimmed().isEmpty() && c.type == DialogControl::Type::Combo &&
                !c.items.isEmpty())
                v = c.items.front();
            out.insert(c.name, convertControl(c, v));
        }
    return out;
}

ReportDocument ReportEngine::prepare(const QVariantMap& parameters, const PageSetup& setup) const {
    // The page setup is applied to a copy, so this engine's template keeps its own page settings
    // for the next run.
    ReportEngine copy(*this);
    applyPageSetup(copy.m_template, setup);
    return copy.prepare(parameters);
}

ReportDocument ReportEngine::prepare(const QVariantMap& parameters) const {
    // Text measuring and fonts in Qt need a QGuiApplication. The cast gives null both without an
    // application and with a plain QCoreApplication, so the run stops here with a clear message.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw ReportError(text("Для подготовки отчета нужен экземпляр QGuiApplication"));
    QVariantMap values;
    // Defaults are evaluated even for parameters the caller supplies, so a failing default stops
    // the run in either case.
    const QVariantMap defaults = defaultParameterValues();
    for (const ReportParameter& p : m_template.parameters) {
        QVariant v = defaults.value(p.name);
        // The map is searched by a loop because its keys are case-sensitive and the names here are
        // not. If two keys differ in case alone, the later in map order wins. A null from the
        // caller replaces the default, and a key that matches no parameter or field is dropped.
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
            if (it.key().compare(p.name, Qt::CaseInsensitive) == 0)
                v = convertParameter(p, it.value());
        values.insert(p.name, v);
    }
    for (const ReportDialog& d : m_template.dialogs)
        for (const DialogControl& c : d.controls) {
            if (!hasValue(c))
                continue;
            QVariant v = defaults.value(c.name);
            for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
                if (it.key().compare(c.name, Qt::CaseInsensitive) == 0)
                    v = convertControl(c, it.value());
            values.insert(c.name, v);
        }
    // A layout object serves one run, so repeated calls share no page, cursor or cache state kept
    // in it.
    ReportLayout layout({.reportTemplate = m_template,
                         .parameters = values,
                         .variables = m_variables,
                         .functions = m_functions,
                         .functionHandler = m_handler,
                         .source = m_source,
                         .clock = m_clock});
    return layout.run();
}

QueryResult ReportEngine::checkDataset(const QString& name) const {
    const ReportDataset* d = m_template.dataset(name);
    if (!d)
        throw ReportError(text("Неизвестный набор данных «%1»").arg(name));
    if (!m_source)
        throw ReportError(text("Нет подключения к базе данных"));
    // Tested before the source is asked, as in the layout run, so a refused statement never
    // reaches it.
    if (!isSingleSelect(d->sql))
        throw ReportError(
            text("Набор данных «%1»: допускается только один запрос SELECT").arg(name));
    // Each parameter the statement names is bound, to null, so the query can run without a master
    // row or the user's input.
    QVariantMap params;
    for (const QString& p : sqlParameterNames(d->sql))
        params.insert(p, QVariant());
    try {
        return m_source->query(d->sql, params);
    } catch (const ReportError&) {
        // A report error passes through unchanged; another standard exception is turned into one,
        // so callers have a single type to catch.
        throw;
    } catch (const std::exception& e) {
        throw ReportError(QString::fromUtf8(e.what()));
    }
}

} // namespace brindova::report
