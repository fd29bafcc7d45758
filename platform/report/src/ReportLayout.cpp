// The layout run: prepares a template's texts once, then places its bands page by page.
#include "ReportLayout.h"

#include "ExpressionBuiltins.h"
#include "ReportObjects.h"
#include "TextLayout.h"
#include "base/Clock.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <functional>

namespace brindova::report {

namespace {

// The order MIN and MAX keep: numbers by value, dates by time, anything else as text.
bool lessThan(const QVariant& a, const QVariant& b) {
    if (values::isNumber(a) && values::isNumber(b))
        return values::compareNumbers(a, b) < 0;
    if (a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime)
        return values::toDateTime(a) < values::toDateTime(b);
    return values::toText(a) < values::toText(b);
}

// The cache key of a statement's bound values, their types included.
QString valuesKey(const QVariantMap& m) {
    // The type keeps the number 1 and the text "1" apart. Control characters separate the pieces,
    // and the map's sorted order gives equal bindings the same key.
    QString k;
    for (auto it = m.constBegin(); it != m.constEnd(); ++it)
        k += it.key() + QChar(1) + QString::number(it.value().typeId()) + QChar(1) +
             values::toText(it.value()) + QChar(2);
    return k;
}

// A text that is one number keeps it for the spreadsheets, with the number format it is shown in.
void setNumber(DocItem& item, const ReportObject& o, const QVariant& v) {
    // A decimal is stored as it is, without a detour through double that could change its digits.
    // Its number format follows what formatValue shows: the object's own for "number", the
    // decimal's default for no kind, none for another kind.
    if (values::isDecimal(v)) {
        item.value = v;
        item.numberFormat =
            o.formatKind == QLatin1String("number")
                ? o.format
                : (o.formatKind.isEmpty() ? values::decimalFormat(v.value<Decimal>()) : QString());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Infinity and NaN are no numbers a cell can hold, so the item keeps its text alone.
        if (!std::isfinite(v.toDouble()))
            return;
        item.value = v.toDouble();
        break;
    // Unsigned 64-bit values go through double because those above 9223372036854775807 do not fit
    // the signed type used for the other integers.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        item.value = v.toDouble();
        break;
    default:
        // A string stays text even when it consists of digits, so "007" does not turn into 7.
        if (!values::isInteger(v) || v.typeId() == QMetaType::QString)
            return;
        item.value = v.toLongLong();
        break;
    }
    if (o.formatKind == QLatin1String("number"))
        item.numberFormat = o.format;
}

} // namespace

// A template object with its expressions parsed, built once by prepareBand and read again in each
// pass. `object` points into the template held by m_input, which must not change while the layout
// lives.
struct ReportLayout::PreparedObject {
    const ReportObject* object = nullptr;
    TextTemplate text;
    // Check box: its condition; cross-tab and chart: rows, columns, value.
    std::shared_ptr<const Expression> condition, rows, columns, value;
    QString field; // what it shows (DocItem::field)
};

namespace {

// What a text or check box shows, as a table names its column: the first dataset field its
// expressions read, else the first variable, else the first function, else the object's name;
// nothing for a text of literals only.
QString shownField(const ReportObject& o, const std::vector<const Expression*>& expressions) {
    if (expressions.empty())
        return {};
    // One walk for each kind over all the expressions, so a field in the last expression wins over
    // a variable in the first.
    for (ExprNode::Kind kind :
         {ExprNode::Kind::Field, ExprNode::Kind::Identifier, ExprNode::Kind::Call}) {
        QString found;
        for (const Expression* e : expressions)
            Expression::walk(e->root(), [&](const ExprNode& n) {
                if (found.isEmpty() && n.kind == kind)
                    found = kind == ExprNode::Kind::Field ? n.field : n.name;
            });
        if (!found.isEmpty())
            return found;
    }
    return o.name;
}

} // namespace

struct ReportLayout::PreparedBand {
    const ReportBand* band = nullptr;
    std::vector<PreparedObject> objects;
    // Outline: the entry's text, its depth in the tree, and for a group header the condition
    // whose value names the entry when the band has no text of its own.
    std::optional<TextTemplate> outline;
    int outlineLevel = 0;
    std::shared_ptr<const Expression> groupCondition;
    // Headers and groupConditions are filled together: index g means the same group in both, the
    // outermost at 0. Footers may be fewer, and then the inner groups have none.
    std::vector<std::unique_ptr<PreparedBand>> groupHeaders;
    std::vector<std::unique_ptr<PreparedBand>> groupFooters; // paired with headers by index
    std::vector<std::shared_ptr<const Expression>> groupConditions;
    std::vector<std::unique_ptr<PreparedBand>> details;
    // Set by addAggregate; tells printDataRow that the row must be laid out again once its own
    // values are counted.
    bool hasAggregates = false;
};

// A template page with its bands sorted by role. A missing band is a null pointer, and the data
// bands keep the template's order, which is the order they print in.
struct ReportLayout::PreparedPage {
    const ReportPage* page = nullptr;
    std::unique_ptr<PreparedBand> title, pageHeader, columnHeader, summary, pageFooter;
    std::vector<std::unique_ptr<PreparedBand>> masters;
};

void ReportLayout::Aggregate::reset() {
    // Clears the running values and leaves the node, the data band and the reset band, which were
    // fixed in preparation. An invalid min or max means that no value has been seen yet.
    count = 0;
    sum = values::Sum();
    min = max = QVariant();
}

std::optional<QVariant> runValue(const QString& name, const QVariantMap& parameters,
                                 const ReportVariables& variables) {
    // Parameters come before variables of the same name, and a parameter that holds null still
    // counts as found. The empty optional means that neither has the name, and the callers choose
    // the error.
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    if (variables.contains(name))
        return variables.value(name);
    return std::nullopt;
}

ReportLayout::ReportLayout(const LayoutInput& input) : m_input(input) {
    const ReportTemplate& t = m_input.reportTemplate;
    // A template read from text was checked for this already; one built in code is checked
    // here, before anything runs.
    if (const QStringList cycle = datasetCycle(t); !cycle.isEmpty())
        throw ReportError(datasetCycleMessage(cycle));
    // The parsed expressions are found again by the address of their DatasetParam, so the
    // template's lists must stay where they are. Parsing here reports a syntax error before a
    // query is sent.
    for (const ReportDataset& d : t.datasets)
        for (const DatasetParam& p : d.params)
            m_paramExprs[&p] = Expression::parse(p.expression);
    for (const ReportPage& page : t.pages) {
        auto pp = std::make_unique<PreparedPage>();
        pp->page = &page;
        for (const ReportBand& b : page.bands) {
            auto pb = prepareBand(b, 1, 0);
            switch (b.type) {
            // Each of these slots holds one band: a second band of the same type on a page
            // replaces the first.
            case BandType::ReportTitle:
                pp->title = std::move(pb);
                break;
            case BandType::PageHeader:
                pp->pageHeader = std::move(pb);
                break;
            case BandType::ColumnHeader:
                pp->columnHeader = std::move(pb);
                break;
            case BandType::Summary:
                pp->summary = std::move(pb);
                break;
            case BandType::PageFooter:
                pp->pageFooter = std::move(pb);
                break;
            // A detail band at the top level of a page has no enclosing data band and runs as a
            // master.
            case BandType::MasterData:
            case BandType::DetailData:
                pp->masters.push_back(std::move(pb));
                break;
            case BandType::GroupHeader:
            case BandType::GroupFooter:
                throw ReportError(text("Заголовок и подвал группы должны лежать в бэнде данных"));
            }
        }
        // Needs the page's bands in place: an aggregate in the title may name a data band that
        // stands further down.
        registerAggregates(*pp);
        m_pages.push_back(std::move(pp));
    }
}

ReportLayout::~ReportLayout() = default;

ReportDocument ReportLayout::run() {
    // In the first pass TOTALPAGES# reads 0. If a text uses it, the pages of this pass are counted
    // and the whole layout is done again with the number: 12 pages give a second pass where it
    // reads 12.
    runPass(0);
    if (m_usesTotalPages) {
        // Taken before the second pass, because runPass starts by replacing m_doc.
        const int total = int(m_doc.pages.size());
        runPass(total);
    }
    // The document is moved out, so run() is meant to be called once per layout object.
    return std::move(m_doc);
}

// ---------------------------------------------------------------- ExprContext

QVariant ReportLayout::identifier(const QString& name) {
    const QString upper = name.toUpper();
    // Pages are added as they start, so the size of the list is the current page's number, counted
    // from 1. These built-in names are tested before parameters and variables and cannot be
    // replaced by them.
    if (upper == QLatin1String("PAGE#"))
        return qint64(m_doc.pages.size());
    if (upper == QLatin1String("TOTALPAGES#"))
        return qint64(m_totalPages);
    if (upper == QLatin1String("LINE#"))
        return qint64(m_line);
    if (upper == QLatin1String("DATE"))
        return now().date();
    if (upper == QLatin1String("TIME"))
        return now().time();
    if (auto value = runValue(name, m_input.parameters, m_input.variables))
        return *value;
    throw ReportError(text("Неизвестная переменная «%1»").arg(name));
}

QVariant ReportLayout::field(const QString& dataset, const QString& field) {
    DatasetState& d = state(dataset);
    // Datasets open when first read: a field in the title shows the first row before a data band
    // has started its loop.
    open(d);
    const int col = d.columnIndex.value(field.toUpper(), -1);
    if (col < 0)
        throw ReportError(text("В наборе данных «%1» нет поля «%2»").arg(d.def->name, field));
    // A detail band over its own master can reopen this dataset under a running loop:
    // a cursor past the rows reads as an empty value, never outside them.
    if (d.cursor < 0 || d.cursor >= d.result.rows.size())
        return {};
    return d.result.rows[d.cursor].value(col);
}

std::optional<QVariant> ReportLayout::callHost(const QString& upperName, const QVariantList& args) {
    // Expects the name already in upper case. The empty optional says that no declared function
    // has it; a declared one with a wrong argument count or without a handler is an error instead.
    for (const ReportFunction& f : m_input.functions) {
        if (f.name.toUpper() != upperName)
            continue;
        if (args.size() < f.minArgs || args.size() > f.maxArgs)
            throw ReportError(
                text("Функция %1: неверное число параметров (%2)").arg(f.name).arg(args.size()));
        if (!m_input.functionHandler)
            throw ReportError(text("Функция %1 не подключена").arg(f.name));
        try {
            return m_input.functionHandler(upperName, args);
        } catch (const ReportError&) {
            throw;
        } catch (const std::exception& e) {
            throw ReportError(text("Функция %1: %2").arg(f.name, QString::fromUtf8(e.what())));
        }
    }
    return std::nullopt;
}

QVariant ReportLayout::aggregate(const ExprNode& call) {
    // Aggregates are found by the address of their call node. registerAggregates looks at object
    // texts alone, so one in a check box condition, a group condition or an outline text is not
    // found and raises this error.
    const auto it = m_aggregates.find(&call);
    if (it == m_aggregates.end())
        throw ReportError(text("Функция %1 здесь недоступна").arg(call.name));
    const Aggregate& a = it->second;
    const QString& fn = call.name;
    if (fn == QLatin1String("COUNT"))
        return a.count;
    // Before a value has been counted SUM gives 0 and AVG gives null, which also avoids dividing
    // by zero. For 10, null and 20 the null is skipped: the count is 2, the sum 30 and the average
    // 15.
    if (fn == QLatin1String("SUM"))
        return a.sum.empty() ? QVariant(qint64(0)) : a.sum.result();
    if (fn == QLatin1String("AVG"))
        return a.count == 0 ? QVariant() : QVariant(values::toDouble(a.sum.result()) / a.count);
    return fn == QLatin1String("MIN") ? a.min : a.max;
}

QDateTime ReportLayout::now() {
    // Read once and kept through both passes, so dates and times agree over the whole report even
    // if midnight falls into the run.
    if (!m_now.isValid())
        m_now = Clock::now(m_input.clock);
    return m_now;
}

// ---------------------------------------------------------------- preparation

std::unique_ptr<ReportLayout::PreparedBand> ReportLayout::prepareBand(const ReportBand& b,
                                                                      int depth, int outlineLevel) {
    // Every pass of the run walks the bands recursively.
    if (depth > kMaxBandNesting)
        throw ReportError(text("Бэнды вложены глубже %1 уровней").arg(kMaxBandNesting));
    auto pb = std::make_unique<PreparedBand>();
    pb->band = &b;
    for (const ReportObject& o : b.objects) {
        PreparedObject po{&o, {}, {}, {}, {}, {}, {}};
        auto parse = [&](const QString& expression) -> std::shared_ptr<const Expression> {
            // Accepts an expression with or without one pair of enclosing brackets. An empty one
            // becomes a null pointer, which the code below and the layout methods read as "not
            // set".
            QString e = expression.trimmed();
            if (e.startsWith(QLatin1Char('[')) && e.endsWith(QLatin1Char(']')))
                e = e.mid(1, e.size() - 2);
            return e.isEmpty() ? nullptr : Expression::parse(e);
        };
        try {
            switch (o.type) {
            case ReportObject::Type::Text:
            case ReportObject::Type::Barcode:
                po.text = TextTemplate::parse(o.text, o.expressions);
                break;
            case ReportObject::Type::RichText:
                // Bounds the template's own text; layoutRichText checks again after the values
                // have been put in, since they can make it longer.
                if (o.text.size() > kMaxRichText)
                    throw ReportError(text("текст длиннее %1 знаков").arg(kMaxRichText));
                po.text = TextTemplate::parse(o.text, o.expressions);
                break;
            case ReportObject::Type::CheckBox:
                po.condition = parse(o.condition);
                break;
            case ReportObject::Type::CrossTab:
            case ReportObject::Type::Chart:
                if (!m_input.reportTemplate.dataset(o.dataset))
                    throw ReportError(text("нет набора данных «%1»").arg(o.dataset));
                po.rows = parse(o.rows);
                po.columns = parse(o.columns);
                // Counting needs no value expression, so `value` stays null here. The layout
                // methods test for "count" in the same way before they use it.
                if (o.function != QLatin1String("count"))
                    po.value = parse(o.value);
                if (!po.rows || (o.function != QLatin1String("count") && !po.value))
                    throw ReportError(text("не заданы строки или суммируемое значение"));
                // A chart's text is its title, with expressions parsed whatever the object's own
                // setting says.
                if (o.type == ReportObject::Type::Chart)
                    po.text = TextTemplate::parse(o.text, true);
                break;
            default:
                break;
            }
        } catch (const ReportError& e) {
            throw ReportError(text("Объект «%1»: %2").arg(o.name, e.message()));
        }
        std::vector<const Expression*> shown;
        for (const auto& seg : po.text.segments())
            if (seg.expression)
                shown.push_back(seg.expression.get());
        if (po.condition)
            shown.push_back(po.condition.get());
        po.field = shownField(o, shown);
        pb->objects.push_back(std::move(po));
    }
    if (!b.outline.trimmed().isEmpty()) {
        try {
            pb->outline = TextTemplate::parse(b.outline);
        } catch (const ReportError& e) {
            throw ReportError(text("Оглавление бэнда «%1»: %2").arg(b.name, e.message()));
        }
    }
    // In the outline a data band's groups come first, outer to inner, then its rows, then the
    // rows of its detail bands.
    const int groups = int(std::count_if(b.children.begin(), b.children.end(), [](const auto& c) {
        return c.type == BandType::GroupHeader;
    }));
    // A top data band with two groups starts at level 0: the groups take levels 0 and 1, its rows
    // 2, and a detail band starts at 3. If that detail band has one group, the group takes 3 and
    // its rows 4.
    pb->outlineLevel = isDataBand(b.type) ? outlineLevel + groups : outlineLevel;
    for (const ReportBand& c : b.children) {
        switch (c.type) {
        case BandType::GroupHeader: {
            // The number of headers stored so far is this group's position, so the level must be
            // taken before the header is added.
            const int level = outlineLevel + int(pb->groupHeaders.size());
            pb->groupConditions.push_back(parseCondition(c));
            pb->groupHeaders.push_back(prepareBand(c, depth + 1, level));
            // The header shares the condition with groupConditions, so that addOutline can name
            // the entry by the group's value when the band shows no text.
            pb->groupHeaders.back()->groupCondition = pb->groupConditions.back();
            break;
        }
        case BandType::GroupFooter:
            pb->groupFooters.push_back(prepareBand(c, depth + 1, pb->outlineLevel));
            break;
        default:
            pb->details.push_back(prepareBand(c, depth + 1, pb->outlineLevel + 1));
            break;
        }
    }
    // Footers pair with headers by position, so one beyond the last header would belong to no
    // group. Fewer footers than headers are allowed.
    if (pb->groupFooters.size() > pb->groupHeaders.size())
        throw ReportError(text("У подвала группы в бэнде «%1» нет заголовка").arg(b.name));
    return pb;
}

// Unlike the optional expressions of an object, a condition is parsed even when it is empty, and a
// failure names the group's band.
std::shared_ptr<const Expression> ReportLayout::parseCondition(const ReportBand& b) {
    QString condition = b.condition.trimmed();
    if (condition.startsWith(QLatin1Char('[')) && condition.endsWith(QLatin1Char(']')))
        condition = condition.mid(1, condition.size() - 2);
    try {
        return Expression::parse(condition);
    } catch (const ReportError& e) {
        throw ReportError(text("Условие группы «%1»: %2").arg(b.name, e.message()));
    }
}

// Searches the band and then its details, depth first, ignoring case; the first match wins. Group
// headers and footers are not searched, as they do not drive rows.
const ReportBand* ReportLayout::findBand(const PreparedBand& pb, const QString& name) {
    if (pb.band->name.compare(name, Qt::CaseInsensitive) == 0)
        return pb.band;
    for (const auto& d : pb.details)
        if (const ReportBand* r = findBand(*d, name))
            return r;
    return nullptr;
}

void ReportLayout::registerAggregates(PreparedPage& pp) {
    // `defaultData` is the data band an aggregate counts when it names none: the enclosing data
    // band for a row, a group header or a group footer, and the page's first master for the title,
    // headers, footer and summary.
    auto visitBand = [&](PreparedBand& pb, const ReportBand* defaultData) {
        for (const PreparedObject& po : pb.objects) {
            for (const auto& seg : po.text.segments()) {
                if (!seg.expression)
                    continue;
                Expression::walk(seg.expression->root(), [&](const ExprNode& n) {
                    // One use in an object's text is enough to make run() do the second pass.
                    if (n.kind == ExprNode::Kind::Identifier &&
                        n.name.toUpper() == QLatin1String("TOTALPAGES#"))
                        m_usesTotalPages = true;
                    if (n.kind != ExprNode::Kind::Call || !Expression::isAggregate(n.name))
                        return;
                    addAggregate(pp, pb, n, defaultData, po.object->name);
                });
            }
        }
    };
    // Held in a std::function so that it can call itself for the nested detail bands.
    std::function<void(PreparedBand&)> visitData = [&](PreparedBand& pb) {
        visitBand(pb, pb.band);
        for (auto& h : pb.groupHeaders)
            visitBand(*h, pb.band);
        for (auto& f : pb.groupFooters)
            visitBand(*f, pb.band);
        for (auto& d : pb.details)
            visitData(*d);
    };
    const ReportBand* firstMaster = pp.masters.empty() ? nullptr : pp.masters[0]->band;
    for (PreparedBand* b : {pp.title.get(), pp.pageHeader.get(), pp.columnHeader.get(),
                            pp.summary.get(), pp.pageFooter.get()})
        if (b)
            visitBand(*b, firstMaster);
    for (auto& m : pp.masters)
        visitData(*m);
}

void ReportLayout::addAggregate(PreparedPage& pp, PreparedBand& pb, const ExprNode& n,
                                const ReportBand* defaultData, const QString& objectName) {
    // Dereferenced without a test: the caller passes a node only after isAggregate has accepted
    // its name.
    const BuiltinFunction& f = *findBuiltinFunction(n.name);
    const int args = int(n.args.size());
    if (args < f.minArgs || args > f.maxArgs)
        throw ReportError(
            text("Объект «%1»: функция %2: неверное число параметров").arg(objectName, n.name));
    const ReportBand* data = defaultData;
    // The data band, when named, is the last argument an aggregate takes.
    const size_t bandArg = size_t(f.maxArgs) - 1;
    // For a function that takes up to two arguments the band is args[1]: two arguments name it,
    // one leaves the default. The name may be written as an identifier or as a constant.
    if (n.args.size() > bandArg) {
        const ExprNode& a = *n.args[bandArg];
        const QString bandName = a.kind == ExprNode::Kind::Identifier ? a.name : a.value.toString();
        // The default is dropped first, so a misspelled band name ends in an error rather than in
        // totals over another band.
        data = nullptr;
        for (const auto& m : pp.masters)
            if (!data)
                data = findBand(*m, bandName);
        if (!data)
            throw ReportError(text("Объект «%1»: функция %2: нет бэнда данных «%3»")
                                  .arg(objectName, n.name, bandName));
    }
    if (!data)
        throw ReportError(
            text("Объект «%1»: функция %2: на странице нет бэнда данных").arg(objectName, n.name));
    Aggregate a;
    a.node = &n;
    a.dataBand = data;
    // In the data band itself the value runs on; elsewhere it starts again after the band
    // that shows it has been printed (group footer: per group, page footer: per page).
    a.resetBand = pb.band == data ? nullptr : pb.band;
    // Stored under the call node's address, which is how aggregate() finds the running value again
    // when the text is evaluated.
    m_aggregates[&n] = a;
    pb.hasAggregates = true;
}

// ---------------------------------------------------------------- datasets

ReportLayout::DatasetState& ReportLayout::state(const QString& name) {
    // States are made when first asked for, under the upper-case name. Their addresses are kept in
    // the masters' detail lists and in m_opening, so an entry must not move while others are
    // added.
    const QString key = name.toUpper();
    auto it = m_datasets.find(key);
    if (it != m_datasets.end())
        return it->second;
    const ReportDataset* def = m_input.reportTemplate.dataset(name);
    if (!def)
        throw ReportError(text("Неизвестный набор данных «%1»").arg(name));
    DatasetState& s = m_datasets[key];
    s.def = def;
    // Runs once per dataset and pass, when the entry is created, so a detail is listed once with
    // its master. closeDetails depends on this list.
    if (!def->master.isEmpty())
        state(def->master).details.push_back(&s);
    return s;
}

void ReportLayout::open(DatasetState& d) {
    if (d.opened)
        return;
    // Opening a dataset evaluates its parameters, which may read other datasets: one asked for
    // again while it is being opened would be opened forever.
    if (const auto again = std::find(m_opening.begin(), m_opening.end(), &d);
        again != m_opening.end()) {
        QStringList cycle;
        for (auto it = again; it != m_opening.end(); ++it)
            cycle << (*it)->def->name;
        cycle << d.def->name;
        throw ReportError(datasetCycleMessage(cycle));
    }
    m_opening.push_back(&d);
    // Removes the entry however the method is left. After an exception the dataset would otherwise
    // still look as if it were being opened.
    const auto opened = qScopeGuard([this] { m_opening.pop_back(); });
    if (!m_input.source)
        throw ReportError(text("Нет подключения к базе данных для набора «%1»").arg(d.def->name));
    if (!isSingleSelect(d.def->sql))
        throw ReportError(
            text("Набор данных «%1»: допускается только один запрос SELECT").arg(d.def->name));
    // The master is opened before the parameters are bound, because parameterValue reads columns
    // of its current row.
    DatasetState* master = d.def->master.isEmpty() ? nullptr : &state(d.def->master);
    if (master)
        open(*master);
    QVariantMap bound;
    for (const QString& p : sqlParameterNames(d.def->sql))
        bound.insert(p, parameterValue(d, master, p));
    // The same dataset with the same bound values is queried once per layout object. If the
    // master's rows give customers 7, 8 and 7, the third opening reuses the first result. The
    // second pass finds its results here too, so both passes see the same data.
    const QString cacheKey = d.def->name + QChar(0) + valuesKey(bound);
    auto cached = m_queryCache.find(cacheKey);
    if (cached == m_queryCache.end()) {
        QueryResult r;
        try {
            r = m_input.source->query(d.def->sql, bound);
        } catch (const ReportError& e) {
            throw ReportError(text("Набор данных «%1»: %2").arg(d.def->name, e.message()));
        } catch (const std::exception& e) {
            throw ReportError(
                text("Набор данных «%1»: %2").arg(d.def->name, QString::fromUtf8(e.what())));
        }
        cached = m_queryCache.emplace(cacheKey, std::move(r)).first;
    }
    d.result = cached->second;
    d.columnIndex.clear();
    // Column names are looked up in upper case. If two differ only in case, or are equal, the
    // later one replaces the earlier.
    for (int i = 0; i < d.result.columns.size(); ++i)
        d.columnIndex.insert(d.result.columns[i].toUpper(), i);
    // Set to the first row even if the result is empty, so readers must check the rows before
    // using the cursor.
    d.cursor = 0;
    // Marked last: a failed query or a missing parameter leaves the dataset closed.
    d.opened = true;
}

QVariant ReportLayout::parameterValue(DatasetState& d, DatasetState* master, const QString& name) {
    // A value is looked for in the dataset's own parameter list, then among the columns of its
    // master, then among the run's parameters and variables. The first place that has the name
    // decides, even if it gives null.
    for (const DatasetParam& p : d.def->params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return m_paramExprs.at(&p)->evaluate(*this);
    if (master) {
        const int col = master->columnIndex.value(name.toUpper(), -1);
        // A master without rows binds null, so the detail can still be opened.
        if (col >= 0)
            return master->result.rows.isEmpty() ? QVariant()
                                                 : master->result.rows[master->cursor].value(col);
    }
    if (auto value = runValue(name, m_input.parameters, m_input.variables))
        return *value;
    throw ReportError(
        text("Набор данных «%1»: не задано значение параметра :%2").arg(d.def->name, name));
}

void ReportLayout::moveTo(DatasetState& d, int row) {
    // Staying on the row keeps the details open. A change of row closes them, so that their next
    // use binds the new row's values.
    if (d.cursor == row)
        return;
    d.cursor = row;
    closeDetails(d);
}

void ReportLayout::closeDetails(DatasetState& d) {
    // Closing only clears the flag; the next open() binds and fills the dataset again, often from
    // the query cache. Details of details are closed too, because their values may come from rows
    // that are about to change.
    for (DatasetState* c : d.details) {
        c->opened = false;
        closeDetails(*c);
    }
}

// ---------------------------------------------------------------- pages

void ReportLayout::runPass(int totalPages) {
    // Everything that belongs to one pass starts afresh. The query cache, the measured texts, the
    // images and the clock value are kept, so a second pass repeats the layout without asking the
    // source again for the same values.
    m_doc = ReportDocument();
    m_outline.clear();
    m_placed = 0;
    m_totalPages = totalPages;
    m_datasets.clear();
    // Without this a running total that ended the first pass at 300 would start the second one at
    // 300.
    for (auto& [node, a] : m_aggregates)
        a.reset();
    for (const auto& pp : m_pages)
        runPage(*pp);
}

void ReportLayout::runPage(const PreparedPage& pp) {
    m_page = &pp;
    const ReportPage& p = *pp.page;
    m_pageSize = QSizeF(p.widthMm() * kUnitsPerMm, p.heightMm() * kUnitsPerMm);
    m_left = p.marginLeft * kUnitsPerMm;
    m_width = p.contentWidth();
    m_top = p.marginTop * kUnitsPerMm;
    m_footerHeight = pp.pageFooter ? pp.pageFooter->band->height : 0;
    // The footer's template height is reserved on the page in advance. With a height of 297 mm, a
    // bottom margin of 10 mm and a footer of 20 mm, the body ends at 267 mm. These measures must
    // be set before startPage, which prints bands with them.
    m_bottom = m_pageSize.height() - p.marginBottom * kUnitsPerMm - m_footerHeight;
    // A template page begins on a new document page, even when the one before it has room left.
    startPage(true);
    for (const auto& m : pp.masters)
        runData(*m);
    if (pp.summary)
        printBand(*pp.summary);
    finishPage();
}

void ReportLayout::startPage(bool first) {
    m_doc.pages.push_back(DocPage{m_pageSize, {}, {}});
    m_y = m_top;
    // The title stands above the page header and prints on the first page alone. These bands are
    // printed without permission to break: a break here would come back to startPage and print
    // them again.
    if (first && m_page->title)
        printBand(*m_page->title, false);
    if (m_page->pageHeader)
        printBand(*m_page->pageHeader, false);
    if (m_page->columnHeader)
        printBand(*m_page->columnHeader, false);
    // Where the body starts below the headings. The break tests compare m_y with it to see whether
    // the page already holds body content.
    m_bodyTop = m_y;
}

void ReportLayout::finishPage() {
    if (m_page->pageFooter) {
        // Placing a band moves m_y on, so the position is put back afterwards. The footer is drawn
        // in the strip reserved below the body, after the page's rows, when its per-page
        // aggregates are complete.
        const double saved = m_y;
        m_y = m_bottom;
        printBand(*m_page->pageFooter, false);
        m_y = saved;
    }
}

void ReportLayout::newPage() {
    finishPage();
    startPage(false);
}

void ReportLayout::runData(const PreparedBand& pb) {
    // Runs a data band over its dataset and calls itself for detail bands after each row. Opening
    // the dataset here binds a detail to the master row that is current at this moment.
    DatasetState& d = state(pb.band->dataset);
    open(d);
    const int rows = int(d.result.rows.size());
    const size_t groups = pb.groupHeaders.size();
    std::vector<QVariant> prevKeys(groups), keys(groups);
    int line = 0;
    for (int r = 0; r < rows; ++r) {
        moveTo(d, r);
        for (size_t g = 0; g < groups; ++g)
            keys[g] = evaluate(*pb.groupConditions[g], pb.groupHeaders[g]->band->name);
        // The index of the outermost group that starts anew. At the first row it is 0, so headers
        // print for all groups. With keys (N, A), (N, B), (S, B) the second row gives 1 and the
        // third gives 0, although the inner key stays the same.
        size_t changed = 0;
        if (r > 0) {
            changed = groups;
            // The types are compared as well, since QVariant can treat values of different numeric
            // types, such as 1 and 1.0, as equal.
            for (size_t g = 0; g < groups; ++g)
                if (keys[g] != prevKeys[g] || keys[g].typeId() != prevKeys[g].typeId()) {
                    changed = g;
                    break;
                }
            if (changed < groups) {
                // Footers belong to the group that has just ended, so its last row is made current
                // while they print. Stepping with moveTo also closes the detail datasets, so that
                // they follow the row in both directions.
                moveTo(d, r - 1);
                printFooters(pb, changed);
                moveTo(d, r);
            }
        }
        if (changed < groups) {
            // A group heading never stays alone at the foot of a page: it moves on with
            // the group's first row.
            double together = pb.band->height;
            for (size_t g = changed; g < groups; ++g)
                together += pb.groupHeaders[g]->band->height;
            // The small tolerance keeps a band that fits exactly from moving because of rounding.
            // On a page without body content no break is made: the next page would offer the same
            // room, and an empty one would be left behind.
            if (m_y + together > m_bottom + 1e-6 && m_y > m_bodyTop + 1e-6)
                newPage();
        }
        for (size_t g = changed; g < groups; ++g)
            printBand(*pb.groupHeaders[g]);
        // `line` is kept locally because nested detail bands overwrite m_line. It starts at 1 for
        // each run of the band, so a detail's numbering begins again under the next master row.
        m_line = ++line;
        printDataRow(pb);
        for (const auto& detail : pb.details)
            runData(*detail);
        // Puts this band's number back after the details, for the footers and headers that print
        // before the next row.
        m_line = line;
        prevKeys = keys;
    }
    // Closes all the groups still open after the last row, with that row current. An empty dataset
    // prints no headers, rows or footers.
    if (rows > 0) {
        moveTo(d, rows - 1);
        printFooters(pb, 0);
    }
}

void ReportLayout::printFooters(const PreparedBand& pb, size_t downTo) {
    // Counts down from the innermost group: with three groups and downTo 1 it visits 2 and then 1.
    // Groups without a footer of their own are passed over.
    for (size_t g = pb.groupHeaders.size(); g-- > downTo;)
        if (g < pb.groupFooters.size())
            printBand(*pb.groupFooters[g]);
}

void ReportLayout::printDataRow(const PreparedBand& pb) {
    std::vector<DocItem> items;
    double h = layoutBand(pb, items);
    // The break comes before the row is counted, because newPage prints the footer of the page
    // being left: its totals must not include a row that stands on the next page.
    if (m_y + h > m_bottom + 1e-6 && m_y > m_bodyTop + 1e-6)
        newPage();
    accumulate(pb.band);
    // The first layout gave the height for the break test with the old totals. After counting, the
    // row is laid out again so that a running total in it includes the row itself; with 10 and 20
    // the second row shows 30.
    if (pb.hasAggregates)
        h = layoutBand(pb, items);
    place(pb, items, h);
}

void ReportLayout::printBand(const PreparedBand& pb, bool mayBreak) {
    std::vector<DocItem> items;
    const double h = layoutBand(pb, items);
    // Headers and footers pass false and are never moved; the same flag keeps their cross-tabs
    // from being split.
    if (mayBreak && m_y + h > m_bottom + 1e-6 && m_y > m_bodyTop + 1e-6)
        newPage();
    place(pb, items, h, mayBreak);
    // Resets after placing, so the band still shows the finished value. This makes a total in a
    // group footer count per group and one in a page footer per page.
    for (auto& [node, a] : m_aggregates)
        if (a.resetBand == pb.band)
            a.reset();
}

void ReportLayout::place(const PreparedBand& pb, std::vector<DocItem>& items, double height,
                         bool maySplit) {
    // A cross-tab taller or wider than a page goes on over the pages, its heading row and
    // column on each.
    if (maySplit && placeSplit(pb, items, height))
        return;
    placeAll(pb, items, height, true);
}

bool ReportLayout::placeSplit(const PreparedBand& pb, std::vector<DocItem>& items, double height) {
    // Splits the first cross-tab that has cells; other objects of the band stay whole. The
    // rectangles are still relative to the band here.
    const auto ct = std::find_if(items.begin(), items.end(), [](const DocItem& i) {
        return i.type == ReportObject::Type::CrossTab && !i.cells.empty();
    });
    if (ct == items.end())
        return false;
    // Measured against the whole body of a page, not the room left on this one: a band that fits
    // an empty page needs no split.
    const bool tall = height > m_bottom - m_bodyTop + 1e-6;
    const bool wide = ct->rect.right() > m_width + 1e-6;
    if (!tall && !wide)
        return false;
    DocItem table = std::move(*ct);
    // Taken out of the list, so that the remaining objects print once, with the first piece of the
    // table.
    items.erase(ct);
    // The table's rows by their tops, each a cell a column; the first row is the heading.
    using Rows = std::vector<std::vector<DocItem>>;
    Rows rows;
    for (DocItem& cell : table.cells) {
        // A cell whose top differs from that of the current row starts a new row. This relies on
        // the cells coming row by row, with one top for a whole row.
        if (rows.empty() || std::abs(cell.rect.top() - rows.back().front().rect.top()) > 1e-6)
            rows.emplace_back();
        rows.back().push_back(std::move(cell));
    }
    // Across: the heading column and as many further columns as the page's width leaves room
    // for, part after part.
    const size_t columns = rows[0].size();
    auto columnWidth = [&](size_t c) { return rows[0][c].rect.width(); };
    const double room = m_width - table.rect.left();
    std::vector<std::pair<size_t, size_t>> parts; // [first, last) of the further columns
    // With a heading column of 30, five columns of 40 and room for 120, a part takes 30 + 40 + 40
    // = 110 and stops before 150. The parts are [1, 3), [3, 5) and [5, 6).
    for (size_t c = 1; c < columns;) {
        double used = columnWidth(0);
        size_t last = c;
        while (last < columns && used + columnWidth(last) <= room + 1e-6)
            used += columnWidth(last++);
        if (last == c)
            ++last; // a page narrower than one column still takes one
        parts.emplace_back(c, last);
        c = last;
    }
    // A table with nothing but its heading column still needs one part, here with an empty range
    // of further columns.
    if (parts.empty())
        parts.emplace_back(1, 1);
    bool first = true;
    for (const auto& [from, to] : parts) {
        Rows part;
        for (const std::vector<DocItem>& row : rows) {
            // The part's row begins with a copy of its heading cell. Copies are used because later
            // parts need the heading again.
            std::vector<DocItem>& out = part.emplace_back(1, row[0]);
            double x = row[0].rect.right();
            for (size_t c = from; c < to; ++c) {
                out.push_back(row[c]);
                // Closes the gap left by the columns of earlier parts: the first column of this
                // part starts right of the heading column.
                out.back().rect.moveLeft(x);
                x += row[c].rect.width();
            }
        }
        // A further part starts on a page of its own, after the last rows of the part before it.
        if (!first)
            newPage();
        placeRows(pb, table, part, items, first);
        first = false;
    }
    return true;
}

void ReportLayout::placeRows(const PreparedBand& pb, const DocItem& table,
                             std::vector<std::vector<DocItem>>& rows, std::vector<DocItem>& items,
                             bool first) {
    // Down: the heading row and as many rows as the page leaves room for, page after page.
    auto rowHeight = [&](size_t r) { return rows[r].front().rect.height(); };
    const double headingHeight = rowHeight(0);
    double width = 0;
    for (const DocItem& cell : rows[0])
        width += cell.rect.width();
    size_t next = 1;
    bool started = false;
    // `started` lets a table that has only its heading row go through the loop once.
    while (!started || next < rows.size()) {
        // On the first piece the table keeps its distance from the top of the band. Later pieces
        // carry no other objects and start at the top of the body.
        const double top = first ? table.rect.top() : 0;
        double room = m_bottom - m_y - top - headingHeight;
        size_t last = next;
        double used = 0;
        // With the body ending at 500, m_y at 100, top 20 and a heading of 30, the room is 350:
        // rows of 100 fill it with three, and the fourth goes to the next page, below a repeated
        // heading.
        while (last < rows.size() && used + rowHeight(last) <= room + 1e-6)
            used += rowHeight(last++);
        // Tried only if the page already holds body content. On a fresh page the test fails and
        // the branch below takes one row regardless, so the loop moves forward.
        if (last == next && next < rows.size() && m_y > m_bodyTop + 1e-6) {
            newPage(); // not even one row here: the table starts on the next page
            continue;
        }
        if (last == next && next < rows.size())
            used += rowHeight(last++); // a page lower than one row still takes one
        DocItem part = table;
        part.cells.clear();
        const double shift = top - table.rect.top();
        for (const DocItem& cell : rows[0]) {
            part.cells.push_back(cell);
            part.cells.back().rect.translate(0, shift);
        }
        double y = top + headingHeight;
        for (size_t r = next; r < last; ++r) {
            // Moves the row from its place in the whole table to the next free position in this
            // piece; its cells shift together.
            const double dy = y - rows[r].front().rect.top();
            for (const DocItem& cell : rows[r]) {
                part.cells.push_back(cell);
                part.cells.back().rect.translate(0, dy);
            }
            y += rowHeight(r);
        }
        part.rect = QRectF(table.rect.left(), top, width, y - top);
        std::vector<DocItem> chunk;
        double height = y;
        // The first piece takes the band's other objects along and is at least as high as the band
        // and its lowest object. Further pieces are as high as their part of the table.
        if (first) {
            for (const DocItem& i : items)
                height = std::max(height, i.rect.bottom());
            chunk = std::move(items);
            items.clear();
            height = std::max(height, pb.band->height);
        }
        chunk.push_back(std::move(part));
        // Only the first piece may add an outline entry, so a table spread over many pages is
        // listed once.
        placeAll(pb, chunk, height, first);
        first = false;
        started = true;
        next = last;
        if (next < rows.size())
            newPage();
    }
}

void ReportLayout::placeAll(const PreparedBand& pb, std::vector<DocItem>& items, double height,
                            bool outline) {
    // Detail bands nested in detail bands multiply their rows: a few levels over a few rows
    // each would keep the run going for hours and fill the memory with pages.
    if (++m_placed > kMaxPlacedBands)
        throw ReportError(
            text("Отчет слишком велик: больше %1 строк. Сузьте отбор данных или упростите шаблон")
                .arg(kMaxPlacedBands));
    // Must come before the loop below moves the items away and before m_y advances: the entry may
    // take its name from an item's text, and its position is the band's top.
    if (outline)
        addOutline(pb, items);
    DocPage& page = m_doc.pages.back();
    const int band = int(page.bands.size());
    // Records the band with the index of its first item on the page and the number of items, so
    // the index is read before the items are added.
    page.bands.push_back(
        {pb.band->type, pb.band->name, m_y, height, int(page.items.size()), int(items.size())});
    for (DocItem& item : items) {
        // From here on the coordinates are those of the page. The cells of a cross-tab have
        // rectangles of their own and need the same shift.
        item.rect.translate(m_left, m_y);
        for (DocItem& cell : item.cells)
            cell.rect.translate(m_left, m_y);
        item.band = band;
        page.items.push_back(std::move(item));
    }
    m_y += height;
}

void ReportLayout::addOutline(const PreparedBand& pb, const std::vector<DocItem>& items) {
    QString entry;
    if (pb.outline) {
        try {
            entry = evaluateText(*pb.outline, nullptr);
        } catch (const ReportError& e) {
            throw ReportError(text("Оглавление бэнда «%1»: %2").arg(pb.band->name, e.message()));
        }
    } else if (pb.groupCondition) {
        // A group without a text of its own is listed as its heading reads ("Касса: Бар"), the
        // first text of the band; its bare value (a desk's id) only when the band has none.
        const DocItem* first = nullptr;
        // Finds the topmost text that is not blank and, among texts at the same height, the
        // leftmost. The order of the objects in the template does not matter.
        for (const DocItem& i : items)
            if ((i.type == ReportObject::Type::Text || i.type == ReportObject::Type::RichText) &&
                !i.text.trimmed().isEmpty() &&
                (!first || i.rect.top() < first->rect.top() - 1e-6 ||
                 (std::abs(i.rect.top() - first->rect.top()) <= 1e-6 &&
                  i.rect.left() < first->rect.left())))
                first = &i;
        entry = first ? first->text.simplified()
                      : values::toText(evaluate(*pb.groupCondition, pb.band->name));
    } else
        return;
    // Entries at the same or a deeper level are finished. For levels 0, 1, 2, 2, 0 the second 2
    // becomes a sibling of the first, and the last 0 closes everything and starts a new root
    // entry.
    while (!m_outline.empty() && m_outline.back().level >= pb.outlineLevel)
        m_outline.pop_back();
    std::vector<OutlineEntry>* list = &m_doc.outline;
    if (!m_outline.empty()) {
        const OpenEntry& parent = m_outline.back();
        list = &(*parent.list)[parent.index].children;
    }
    list->push_back({entry, int(m_doc.pages.size()), m_y, {}});
    // Keeps the list and an index rather than a pointer to the entry, since an entry may move when
    // its list grows. The list itself stays in place while it is used: its owner's list gets a new
    // entry only after this one has been popped.
    m_outline.push_back({pb.outlineLevel, list, list->size() - 1});
}

QString ReportLayout::evaluateText(const TextTemplate& t, const ReportObject* formatFor) {
    QString shown;
    for (const auto& seg : t.segments()) {
        if (!seg.expression) {
            shown += seg.literal;
            continue;
        }
        const QVariant v = seg.expression->evaluate(*this);
        // Outline texts pass no object, so their values appear as plain text without a format.
        shown += formatFor ? formatValue(*formatFor, v) : values::toText(v);
    }
    return shown;
}

void ReportLayout::accumulate(const ReportBand* band) {
    for (auto& [node, a] : m_aggregates) {
        // Called once for each printed row, by printDataRow. An aggregate reacts only to its own
        // data band, so the rows of a detail band leave the totals of its master alone.
        if (a.dataBand != band)
            continue;
        // COUNT counts rows and evaluates no argument, so null values make no difference to it.
        if (node->name == QLatin1String("COUNT")) {
            ++a.count;
            continue;
        }
        QVariant v;
        try {
            v = Expression::evaluateNode(*node->args[0], *this);
        } catch (const ReportError& e) {
            throw ReportError(text("Функция %1: %2").arg(node->name, e.message()));
        }
        // Nulls are left out before the count is raised; otherwise they would lower an average.
        if (v.isNull())
            continue;
        ++a.count;
        if (node->name == QLatin1String("MIN") || node->name == QLatin1String("MAX")) {
            const bool isMin = node->name == QLatin1String("MIN");
            QVariant& cur = isMin ? a.min : a.max;
            // The first value is taken as it is. After that only a strictly smaller or larger one
            // replaces it, so among equal values the first stays.
            if (cur.isNull()) {
                cur = v;
            } else {
                if (isMin ? lessThan(v, cur) : lessThan(cur, v))
                    cur = v;
            }
            continue;
        }
        a.sum.add(v);
    }
}

QVariant ReportLayout::evaluate(const Expression& e, const QString& where) {
    try {
        return e.evaluate(*this);
    } catch (const ReportError& err) {
        throw ReportError(text("«%1»: %2").arg(where, err.message()));
    }
}

QString ReportLayout::formatValue(const ReportObject& o, const QVariant& v) {
    if (v.isNull())
        return {};
    if (o.formatKind == QLatin1String("number") && values::isNumber(v))
        return values::formatNumber(o.format, v);
    // Money and quantities without a format of their own read as money does ("3 037,50"); a
    // barcode encodes the value as it is.
    if (o.formatKind.isEmpty() && values::isDecimal(v) && o.type != ReportObject::Type::Barcode)
        return values::formatNumber(values::decimalFormat(v.value<Decimal>()), v);
    if (o.formatKind == QLatin1String("date")) {
        try {
            return values::formatDateTime(o.format, values::toDateTime(v));
        } catch (const ReportError&) {
            // A value that is no date is shown as it is instead of stopping the report.
            return values::toText(v);
        }
    }
    return values::toText(v);
}

// Lays out the band's objects relative to its top-left corner; returns the band's height.
double ReportLayout::layoutBand(const PreparedBand& pb, std::vector<DocItem>& items) {
    // printDataRow calls this twice with the same list, so the items of the first layout must go.
    items.clear();
    // Starts from the template's height and can only grow, through texts with automatic height and
    // cross-tabs.
    double height = pb.band->height;
    for (const PreparedObject& po : pb.objects) {
        const ReportObject& o = *po.object;
        DocItem item;
        item.type = o.type;
        item.name = o.name;
        item.rect = o.geometry;
        item.frame = o.frame;
        item.frameWidth = o.frameWidth;
        item.frameColor = o.frameColor;
        item.fillColor = o.fillColor;
        if (o.type != ReportObject::Type::Chart)
            item.field = po.field;
        switch (o.type) {
        case ReportObject::Type::Text: {
            QVariant single;
            const QString shown = evaluateObjectText(
                po, [&](const QVariant& v) { return formatValue(o, v); }, &single);
            // `single` is filled when the text is one expression and nothing else. Such a text
            // keeps its number; one with a literal beside the expression stays text alone.
            if (single.isValid())
                setNumber(item, o, single);
            item.text = shown;
            item.font = o.font;
            item.alignment = o.alignment;
            item.wordWrap = o.wordWrap;
            item.textColor = o.textColor;
            // Measured lines are kept by object and shown text, since the font, the size and the
            // wrapping come from the object. Repeated values and a second pass are not measured
            // again.
            auto laid = m_laidOut.find({&o, shown});
            if (laid == m_laidOut.end()) {
                LaidOut l;
                l.needed =
                    layoutText(shown, o.font, o.alignment, o.wordWrap, o.geometry.size(), l.lines);
                laid = m_laidOut.insert({&o, shown}, std::move(l));
            }
            item.lines = laid->lines;
            const double needed = laid->needed;
            // An object at top 5 with height 10 that needs 24 gets a bottom of 29, so a band of 20
            // grows to 29. Objects below it are not moved.
            if (o.autoHeight && needed > o.geometry.height()) {
                item.rect.setHeight(needed);
                height = std::max(height, item.rect.bottom());
            }
            break;
        }
        case ReportObject::Type::Image:
            item.image = loadImage(o);
            break;
        case ReportObject::Type::Rect:
            item.gradient = o.gradient;
            item.gradientEnd = o.gradientEnd;
            break;
        case ReportObject::Type::RichText:
            layoutRichText(po, item);
            if (o.autoHeight && item.rect.height() > o.geometry.height())
                height = std::max(height, item.rect.bottom());
            else
                item.rect.setHeight(o.geometry.height());
            break;
        case ReportObject::Type::Barcode:
            layoutBarcode(po, item);
            break;
        case ReportObject::Type::CheckBox: {
            item.textColor = o.textColor;
            if (po.condition) {
                try {
                    item.checked = values::toBool(po.condition->evaluate(*this));
                } catch (const ReportError& e) {
                    throw ReportError(text("Объект «%1», условие [%2]: %3")
                                          .arg(o.name, po.condition->text(), e.message()));
                }
            }
            item.text = item.checked ? text("Да") : text("Нет");
            break;
        }
        case ReportObject::Type::CrossTab:
            layoutCrossTab(po, item);
            // A cross-tab's size comes from its data, so the band grows with it without the
            // automatic height option.
            height = std::max(height, item.rect.bottom());
            break;
        case ReportObject::Type::Chart:
            layoutChart(po, item);
            break;
        case ReportObject::Type::Line:
            break;
        }
        items.push_back(std::move(item));
    }
    return height;
}

QString ReportLayout::evaluateObjectText(const PreparedObject& po,
                                         const std::function<QString(const QVariant&)>& show,
                                         QVariant* single) {
    const ReportObject& o = *po.object;
    QString shown;
    const auto& segments = po.text.segments();
    for (const auto& seg : segments) {
        if (!seg.expression) {
            // Literals bypass `show`. That is why the markup in a rich text's template survives
            // while the values put into it are escaped.
            shown += seg.literal;
            continue;
        }
        QVariant v;
        try {
            v = seg.expression->evaluate(*this);
        } catch (const ReportError& e) {
            throw ReportError(text("Объект «%1», выражение [%2]: %3")
                                  .arg(o.name, seg.expression->text(), e.message()));
        }
        shown += show(v);
        if (single && segments.size() == 1)
            *single = v;
    }
    return shown;
}

void ReportLayout::layoutRichText(const PreparedObject& po, DocItem& item) {
    const ReportObject& o = *po.object;
    // A value is text to show, never markup: it is escaped before the markup is read.
    const QString html = evaluateObjectText(
        po, [&](const QVariant& v) { return richTextEscaped(formatValue(o, v)); });
    // Checked after the values have been inserted and before the markup is parsed.
    if (html.size() > kMaxRichText)
        throw ReportError(
            text("Объект «%1»: текст длиннее %2 знаков").arg(o.name).arg(kMaxRichText));
    const std::vector<RichParagraph> paragraphs = parseRichText(html);
    item.text = richPlainText(paragraphs);
    item.font = o.font;
    item.alignment = o.alignment;
    item.wordWrap = o.wordWrap;
    item.textColor = o.textColor;
    // The qualified name is needed: inside the class the method of the same name would hide the
    // free function.
    const double needed = report::layoutRichText(paragraphs, o.font, o.textColor, o.alignment,
                                                 o.wordWrap, o.geometry.size(), item.runs);
    if (o.autoHeight && needed > o.geometry.height())
        item.rect.setHeight(needed);
}

void ReportLayout::layoutBarcode(const PreparedObject& po, DocItem& item) {
    const ReportObject& o = *po.object;
    const QString value =
        evaluateObjectText(po, [&](const QVariant& v) { return formatValue(o, v); });
    // A barcode is drawn once per object and value, and a failure is stored in the same way, with
    // its message already laid out.
    auto it = m_barcodes.find({&o, value});
    if (it == m_barcodes.end()) {
        BarcodeDrawing d = drawBarcode(o.kind, value, o.showText, o.geometry.size());
        Barcode b{std::move(d.bars), std::move(d.lines), d.font, d.error};
        if (!b.error.isEmpty()) {
            // The message takes the barcode's place, in red, so that the page shows what is wrong.
            b.font = ReportFont{};
            b.font.size = 7;
            layoutText(b.error, b.font, Qt::AlignLeft | Qt::AlignTop, true, o.geometry.size(),
                       b.lines);
        }
        it = m_barcodes.insert({&o, value}, std::move(b));
    }
    // With an error the item's text is the message, so the text, the visible lines and the red
    // colour agree.
    item.text = it->error.isEmpty() ? value : it->error;
    item.bars = it->bars;
    item.lines = it->lines;
    item.font = it->font;
    item.textColor = it->error.isEmpty() ? o.textColor : QColor(0xc0, 0, 0);
    item.wordWrap = false;
}

void ReportLayout::forEachRow(const PreparedObject& po, const std::function<void()>& row) {
    DatasetState& d = state(po.object->dataset);
    open(d);
    const int saved = d.cursor;
    // The cursor returns to its row even if an expression throws. It is set directly rather than
    // through moveTo, so detail datasets opened for the current row stay open.
    const auto restore = qScopeGuard([&] { d.cursor = saved; });
    for (int r = 0; r < d.result.rows.size(); ++r) {
        d.cursor = r;
        row();
    }
}

QVariant ReportLayout::evaluateFor(const PreparedObject& po, const Expression& e) {
    try {
        return e.evaluate(*this);
    } catch (const ReportError& err) {
        throw ReportError(
            text("Объект «%1», выражение [%2]: %3").arg(po.object->name, e.text(), err.message()));
    }
}

namespace {

// A running total of a cross-tab cell or a chart point: whole numbers and decimals stay exact.
struct Total {
    qint64 count = 0;
    values::Sum sum;
    // Tells a cell that no row has reached, shown as null, from one whose rows add up to 0.
    bool any = false;
    void add(const QVariant& v, bool counting) {
        any = true;
        ++count;
        if (!counting)
            sum.add(v);
    }
    void add(const Total& t) {
        any = any || t.any;
        count += t.count;
        // Merges the running sums themselves rather than formatted results, so row and column
        // totals carry no rounding from display.
        sum.add(t.sum);
    }
    QVariant result(bool counting) const {
        if (!any)
            return {};
        if (counting)
            return count;
        return sum.empty() ? QVariant(qint64(0)) : sum.result();
    }
};

// Distinct values in order of first meeting, found again by value and type.
class Keys {
public:
    int index(const QVariant& v) {
        // Type and text together make the key, so 1 and "1" stay separate. The values B, A, B get
        // the indexes 0, 1, 0, and sorted() then returns 1, 0.
        const QString key = QString::number(v.typeId()) + QChar(1) + values::toText(v);
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return *it;
        m_keys.push_back(v);
        m_index.insert(key, int(m_keys.size()) - 1);
        return int(m_keys.size()) - 1;
    }
    int size() const { return int(m_keys.size()); }
    const std::vector<QVariant>& keys() const { return m_keys; }
    // The order of the keys sorted: numbers by value, dates by time, the rest as text.
    std::vector<int> sorted() const {
        std::vector<int> order(m_keys.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // Stable, so keys that compare as equal keep the order in which they were met.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return lessThan(m_keys[size_t(a)], m_keys[size_t(b)]);
        });
        return order;
    }

private:
    std::vector<QVariant> m_keys;
    QHash<QString, int> m_index;
};

} // namespace

void ReportLayout::layoutCrossTab(const PreparedObject& po, DocItem& item) {
    const ReportObject& o = *po.object;
    const bool counting = o.function == QLatin1String("count");
    Keys rows, cols;
    std::map<std::pair<int, int>, Total> cells;
    forEachRow(po, [&] {
        const int r = rows.index(evaluateFor(po, *po.rows));
        // Without a column expression all the rows share one null key, which gives a table of a
        // single column.
        const int c =
            po.columns ? cols.index(evaluateFor(po, *po.columns)) : cols.index(QVariant());
        // A table past the bound stops before it fills the memory.
        if (qint64(rows.size() + 2) * qint64(cols.size() + 2) > kMaxCrossTabCells)
            throw ReportError(text("Кросс-таблица «%1» слишком велика: больше %2 ячеек. Сузьте "
                                   "отбор данных или выберите другие строки и столбцы")
                                  .arg(o.name)
                                  .arg(kMaxCrossTabCells));
        cells[{r, c}].add(counting ? QVariant() : evaluateFor(po, *po.value), counting);
    });
    const std::vector<int> rowOrder = rows.sorted(), colOrder = cols.sorted();
    // The order lists say which key stands at a position; these say at which position a key
    // stands. For the order 2, 0, 1, key 2 goes to position 0, key 0 to 1 and key 1 to 2.
    std::vector<int> rowAt(rowOrder.size()), colAt(colOrder.size());
    for (size_t i = 0; i < rowOrder.size(); ++i)
        rowAt[size_t(rowOrder[i])] = int(i);
    for (size_t i = 0; i < colOrder.size(); ++i)
        colAt[size_t(colOrder[i])] = int(i);
    CrossTabData data;
    for (int r : rowOrder)
        data.rowTitles << values::toText(rows.keys()[size_t(r)]);
    for (int c : colOrder)
        data.columnTitles << values::toText(cols.keys()[size_t(c)]);
    // Combinations without rows keep an invalid value and appear as blank cells, not as 0.
    data.values.assign(rowOrder.size(), std::vector<QVariant>(colOrder.size()));
    std::vector<Total> rowTotals(rowOrder.size()), colTotals(colOrder.size());
    Total total;
    // Row, column and grand totals are built from the cells' running totals in this one walk, so
    // the rows are not read a second time.
    for (const auto& [key, t] : cells) {
        const int r = rowAt[size_t(key.first)], c = colAt[size_t(key.second)];
        data.values[size_t(r)][size_t(c)] = t.result(counting);
        rowTotals[size_t(r)].add(t);
        colTotals[size_t(c)].add(t);
        total.add(t);
    }
    for (const Total& t : rowTotals)
        data.rowTotals.push_back(t.result(counting));
    for (const Total& t : colTotals)
        data.columnTotals.push_back(t.result(counting));
    data.total = total.result(counting);
    QSizeF size;
    item.cells = crossTabCells(
        o, data,
        [&](const QVariant& v) {
            if (v.isNull())
                return QString();
            const QString format = crossTabFormat(o, v);
            return format.isEmpty() ? values::toText(v) : values::formatNumber(format, v);
        },
        size);
    // The cells come relative to the table and are moved to band coordinates, which is what
    // placeSplit expects when it compares them with the page's width.
    for (DocItem& cell : item.cells)
        cell.rect.translate(item.rect.topLeft());
    item.rect.setSize(size);
    item.font = o.font;
    item.text = data.rowTitles.join(QLatin1Char(' '));
}

void ReportLayout::layoutChart(const PreparedObject& po, DocItem& item) {
    const ReportObject& o = *po.object;
    const bool counting = o.function == QLatin1String("count");
    Keys categories, series;
    std::map<std::pair<int, int>, Total> points;
    forEachRow(po, [&] {
        const int c = categories.index(evaluateFor(po, *po.rows));
        const int s =
            po.columns ? series.index(evaluateFor(po, *po.columns)) : series.index(QVariant());
        // Tested while the rows are read, so an oversized chart stops at the first value beyond
        // the limit.
        if (categories.size() > kMaxChartPoints)
            throw ReportError(text("Диаграмма «%1»: больше %2 значений по оси. Сузьте отбор данных")
                                  .arg(o.name)
                                  .arg(kMaxChartPoints));
        if (series.size() > kMaxChartSeries)
            throw ReportError(text("Диаграмма «%1»: больше %2 рядов. Сузьте отбор данных")
                                  .arg(o.name)
                                  .arg(kMaxChartSeries));
        points[{s, c}].add(counting ? QVariant() : evaluateFor(po, *po.value), counting);
    });
    ChartData data;
    // Categories and series stay in the order of first meeting, unlike a cross-tab's sorted
    // headings, so the order of the dataset's rows decides the axis.
    for (const QVariant& k : categories.keys())
        data.categories << values::toText(k);
    for (const QVariant& k : series.keys())
        data.series << values::toText(k);
    // Points without rows are drawn as 0, where a cross-tab would leave the cell blank.
    data.values.assign(size_t(series.size()), std::vector<double>(size_t(categories.size()), 0));
    QString key = o.kind;
    for (const auto& [at, t] : points) {
        const QVariant v = t.result(counting);
        data.values[size_t(at.first)][size_t(at.second)] = v.isNull() ? 0 : values::toDouble(v);
    }
    const QString title =
        evaluateObjectText(po, [&](const QVariant& v) { return values::toText(v); });
    key += QChar(1) + title + QChar(1) + data.categories.join(QChar(2)) + QChar(1) +
           data.series.join(QChar(2));
    // The key covers kind, title, names and values, so an unchanged chart is not rendered again in
    // the second pass. Seventeen significant digits tell any two different doubles apart.
    for (const auto& s : data.values)
        for (double v : s)
            key += QChar(2) + QString::number(v, 'g', 17);
    auto it = m_charts.find({&o, key});
    if (it == m_charts.end())
        it = m_charts.insert({&o, key},
                             renderChart(data, o.kind, title, o.showText, o.geometry.size()));
    item.image = *it;
    item.text = title;
}

QImage ReportLayout::loadImage(const ReportObject& o) {
    // Decoded once per object. Data that cannot be decoded gives a null image, and that is kept as
    // well, so it is not tried again for each row.
    auto it = m_images.find(&o);
    if (it == m_images.end())
        it = m_images.emplace(&o, QImage::fromData(o.imageData)).first;
    return it->second;
}

} // namespace brindova::report
