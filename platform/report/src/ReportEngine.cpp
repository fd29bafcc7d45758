#include "report/ReportEngine.h"

#include "TextLayout.h"
#include "base/Clock.h"
#include "report/Expression.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <map>

namespace brindova::report {

// ---------------------------------------------------------------- variables

void ReportVariables::addCategory(const QString& name) {
    const QString full = name.startsWith(QLatin1Char(' ')) ? name : QLatin1Char(' ') + name;
    for (const Entry& e : m_entries)
        if (e.name == full)
            return;
    m_entries.append({full, QVariant(), QString()});
}

void ReportVariables::set(const QString& name, const QVariant& value, const QString& category) {
    for (Entry& e : m_entries)
        if (!e.isCategory() && e.name.compare(name, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    const QString cat = category.trimmed();
    const QString full = QLatin1Char(' ') + cat;
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == full)
            at = i;
    if (at < 0) {
        m_entries.append({full, QVariant(), QString()});
        at = m_entries.size() - 1;
    }
    // After the last variable of the category.
    qsizetype pos = at + 1;
    while (pos < m_entries.size() && !m_entries[pos].isCategory())
        ++pos;
    m_entries.insert(pos, {name, value, cat});
}

void ReportVariables::remove(const QString& name) {
    m_entries.removeIf([&](const Entry& e) { return e.name == name; });
}

bool ReportVariables::contains(const QString& name) const {
    for (const Entry& e : m_entries)
        if (!e.isCategory() && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QVariant ReportVariables::value(const QString& name) const {
    for (const Entry& e : m_entries)
        if (!e.isCategory() && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.value;
    return {};
}

// ---------------------------------------------------------------- engine facade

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
    for (const QString& group : m.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString names = group.section(QLatin1Char(':'), 0, 0);
        const int count = int(names.split(QLatin1Char(','), Qt::SkipEmptyParts).size());
        f.maxArgs += count;
        if (!group.contains(QLatin1Char('=')))
            f.minArgs = f.maxArgs;
    }
    m_functions.removeIf(
        [&](const ReportFunction& g) { return g.name.compare(f.name, Qt::CaseInsensitive) == 0; });
    m_functions.append(f);
}

// ---------------------------------------------------------------- layout run

struct PreparedObject {
    const ReportObject* object = nullptr;
    TextTemplate text;
};

struct PreparedBand {
    const ReportBand* band = nullptr;
    std::vector<PreparedObject> objects;
    std::vector<std::unique_ptr<PreparedBand>> groupHeaders;
    std::vector<std::unique_ptr<PreparedBand>> groupFooters; // paired with headers by index
    std::vector<std::shared_ptr<const Expression>> groupConditions;
    std::vector<std::unique_ptr<PreparedBand>> details;
    bool hasAggregates = false;
};

struct PreparedPage {
    const ReportPage* page = nullptr;
    std::unique_ptr<PreparedBand> title, pageHeader, columnHeader, summary, pageFooter;
    std::vector<std::unique_ptr<PreparedBand>> masters;
};

struct Aggregate {
    const ExprNode* node = nullptr;
    const ReportBand* dataBand = nullptr;
    const ReportBand* resetBand = nullptr;
    qint64 count = 0;
    qint64 intSum = 0;
    double sum = 0;
    bool integral = true;
    QVariant min, max;
    void reset() {
        count = 0;
        intSum = 0;
        sum = 0;
        integral = true;
        min = max = QVariant();
    }
};

class LayoutRun : public ExprContext {
public:
    LayoutRun(const ReportEngine& engine, const QVariantMap& parameters)
        : m_engine(engine), m_params(parameters) {}

    // Parses every text of the template once; throws on the first bad one.
    void prepareTemplate() {
        const ReportTemplate& t = m_engine.m_template;
        for (const ReportDataset& d : t.datasets)
            for (const DatasetParam& p : d.params)
                m_paramExprs[&p] = Expression::parse(p.expression);
        for (const ReportPage& page : t.pages) {
            auto pp = std::make_unique<PreparedPage>();
            pp->page = &page;
            for (const ReportBand& b : page.bands) {
                auto pb = prepareBand(b);
                switch (b.type) {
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
                case BandType::MasterData:
                case BandType::DetailData:
                    pp->masters.push_back(std::move(pb));
                    break;
                case BandType::GroupHeader:
                case BandType::GroupFooter:
                    throw ReportError(
                        text("Заголовок и подвал группы должны лежать в бэнде данных"));
                }
            }
            registerAggregates(*pp);
            m_pages.push_back(std::move(pp));
        }
    }

    ReportDocument run() {
        runPass(0);
        if (m_usesTotalPages) {
            const int total = int(m_doc.pages.size());
            runPass(total);
        }
        return std::move(m_doc);
    }

    // --- ExprContext

    QVariant identifier(const QString& name) override {
        const QString upper = name.toUpper();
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
        for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        if (m_engine.m_variables.contains(name))
            return m_engine.m_variables.value(name);
        throw ReportError(text("Неизвестная переменная «%1»").arg(name));
    }

    QVariant field(const QString& dataset, const QString& field) override {
        DatasetState& d = state(dataset);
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

    std::optional<QVariant> callHost(const QString& upperName, const QVariantList& args) override {
        for (const ReportFunction& f : m_engine.m_functions) {
            if (f.name.toUpper() != upperName)
                continue;
            if (args.size() < f.minArgs || args.size() > f.maxArgs)
                throw ReportError(text("Функция %1: неверное число параметров (%2)")
                                      .arg(f.name)
                                      .arg(args.size()));
            if (!m_engine.m_handler)
                throw ReportError(text("Функция %1 не подключена").arg(f.name));
            try {
                return m_engine.m_handler(upperName, args);
            } catch (const ReportError&) {
                throw;
            } catch (const std::exception& e) {
                throw ReportError(text("Функция %1: %2").arg(f.name, QString::fromUtf8(e.what())));
            }
        }
        return std::nullopt;
    }

    QVariant aggregate(const ExprNode& call) override {
        const auto it = m_aggregates.find(&call);
        if (it == m_aggregates.end())
            throw ReportError(text("Функция %1 здесь недоступна").arg(call.name));
        const Aggregate& a = it->second;
        const QString& fn = call.name;
        if (fn == QLatin1String("COUNT"))
            return a.count;
        if (fn == QLatin1String("SUM"))
            return a.integral ? QVariant(a.intSum) : QVariant(a.sum);
        if (fn == QLatin1String("AVG"))
            return a.count == 0 ? QVariant()
                                : QVariant((a.integral ? double(a.intSum) : a.sum) / a.count);
        return fn == QLatin1String("MIN") ? a.min : a.max;
    }

    QDateTime now() override {
        if (!m_now.isValid())
            m_now = Clock::now(m_engine.m_clock);
        return m_now;
    }

private:
    struct DatasetState {
        const ReportDataset* def = nullptr;
        bool opened = false;
        QueryResult result;
        QHash<QString, int> columnIndex;
        int cursor = 0;
        std::vector<DatasetState*> details;
    };

    // --- preparation

    std::unique_ptr<PreparedBand> prepareBand(const ReportBand& b) {
        auto pb = std::make_unique<PreparedBand>();
        pb->band = &b;
        for (const ReportObject& o : b.objects) {
            PreparedObject po{&o, {}};
            if (o.type == ReportObject::Type::Text) {
                try {
                    po.text = TextTemplate::parse(o.text, o.expressions);
                } catch (const ReportError& e) {
                    throw ReportError(text("Объект «%1»: %2").arg(o.name, e.message()));
                }
            }
            pb->objects.push_back(std::move(po));
        }
        for (const ReportBand& c : b.children) {
            switch (c.type) {
            case BandType::GroupHeader:
                pb->groupConditions.push_back(parseCondition(c));
                pb->groupHeaders.push_back(prepareBand(c));
                break;
            case BandType::GroupFooter:
                pb->groupFooters.push_back(prepareBand(c));
                break;
            default:
                pb->details.push_back(prepareBand(c));
                break;
            }
        }
        if (pb->groupFooters.size() > pb->groupHeaders.size())
            throw ReportError(text("У подвала группы в бэнде «%1» нет заголовка").arg(b.name));
        return pb;
    }

    std::shared_ptr<const Expression> parseCondition(const ReportBand& b) {
        QString condition = b.condition.trimmed();
        if (condition.startsWith(QLatin1Char('[')) && condition.endsWith(QLatin1Char(']')))
            condition = condition.mid(1, condition.size() - 2);
        try {
            return Expression::parse(condition);
        } catch (const ReportError& e) {
            throw ReportError(text("Условие группы «%1»: %2").arg(b.name, e.message()));
        }
    }

    static const ReportBand* findBand(const PreparedBand& pb, const QString& name) {
        if (pb.band->name.compare(name, Qt::CaseInsensitive) == 0)
            return pb.band;
        for (const auto& d : pb.details)
            if (const ReportBand* r = findBand(*d, name))
                return r;
        return nullptr;
    }

    void registerAggregates(PreparedPage& pp) {
        auto visitBand = [&](PreparedBand& pb, const ReportBand* defaultData) {
            for (const PreparedObject& po : pb.objects) {
                for (const auto& seg : po.text.segments()) {
                    if (!seg.expression)
                        continue;
                    Expression::walk(seg.expression->root(), [&](const ExprNode& n) {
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

    void addAggregate(PreparedPage& pp, PreparedBand& pb, const ExprNode& n,
                      const ReportBand* defaultData, const QString& objectName) {
        const bool isCount = n.name == QLatin1String("COUNT");
        const size_t maxArgs = isCount ? 1 : 2;
        if ((!isCount && n.args.empty()) || n.args.size() > maxArgs)
            throw ReportError(
                text("Объект «%1»: функция %2: неверное число параметров").arg(objectName, n.name));
        const ReportBand* data = defaultData;
        const size_t bandArg = isCount ? 0 : 1;
        if (n.args.size() > bandArg) {
            const ExprNode& a = *n.args[bandArg];
            const QString bandName =
                a.kind == ExprNode::Kind::Identifier ? a.name : a.value.toString();
            data = nullptr;
            for (const auto& m : pp.masters)
                if (!data)
                    data = findBand(*m, bandName);
            if (!data)
                throw ReportError(text("Объект «%1»: функция %2: нет бэнда данных «%3»")
                                      .arg(objectName, n.name, bandName));
        }
        if (!data)
            throw ReportError(text("Объект «%1»: функция %2: на странице нет бэнда данных")
                                  .arg(objectName, n.name));
        Aggregate a;
        a.node = &n;
        a.dataBand = data;
        // In the data band itself the value runs on; elsewhere it starts again after the band
        // that shows it has been printed (group footer: per group, page footer: per page).
        a.resetBand = pb.band == data ? nullptr : pb.band;
        m_aggregates[&n] = a;
        pb.hasAggregates = true;
    }

    // --- datasets

    DatasetState& state(const QString& name) {
        const QString key = name.toUpper();
        auto it = m_datasets.find(key);
        if (it != m_datasets.end())
            return it->second;
        const ReportDataset* def = m_engine.m_template.dataset(name);
        if (!def)
            throw ReportError(text("Неизвестный набор данных «%1»").arg(name));
        DatasetState& s = m_datasets[key];
        s.def = def;
        if (!def->master.isEmpty())
            state(def->master).details.push_back(&s);
        return s;
    }

    void open(DatasetState& d) {
        if (d.opened)
            return;
        if (!m_engine.m_source)
            throw ReportError(
                text("Нет подключения к базе данных для набора «%1»").arg(d.def->name));
        if (!isSingleSelect(d.def->sql))
            throw ReportError(
                text("Набор данных «%1»: допускается только один запрос SELECT").arg(d.def->name));
        DatasetState* master = d.def->master.isEmpty() ? nullptr : &state(d.def->master);
        if (master)
            open(*master);
        QVariantMap bound;
        for (const QString& p : sqlParameterNames(d.def->sql))
            bound.insert(p, parameterValue(d, master, p));
        const QString cacheKey = d.def->name + QChar(0) + valuesKey(bound);
        auto cached = m_queryCache.find(cacheKey);
        if (cached == m_queryCache.end()) {
            QueryResult r;
            try {
                r = m_engine.m_source->query(d.def->sql, bound);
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
        for (int i = 0; i < d.result.columns.size(); ++i)
            d.columnIndex.insert(d.result.columns[i].toUpper(), i);
        d.cursor = 0;
        d.opened = true;
    }

    static QString valuesKey(const QVariantMap& m) {
        QString k;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            k += it.key() + QChar(1) + QString::number(it.value().typeId()) + QChar(1) +
                 values::toText(it.value()) + QChar(2);
        return k;
    }

    QVariant parameterValue(DatasetState& d, DatasetState* master, const QString& name) {
        for (const DatasetParam& p : d.def->params)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                return m_paramExprs.at(&p)->evaluate(*this);
        if (master) {
            const int col = master->columnIndex.value(name.toUpper(), -1);
            if (col >= 0)
                return master->result.rows.isEmpty()
                           ? QVariant()
                           : master->result.rows[master->cursor].value(col);
        }
        for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        if (m_engine.m_variables.contains(name))
            return m_engine.m_variables.value(name);
        throw ReportError(
            text("Набор данных «%1»: не задано значение параметра :%2").arg(d.def->name, name));
    }

    void moveTo(DatasetState& d, int row) {
        if (d.cursor == row)
            return;
        d.cursor = row;
        closeDetails(d);
    }
    static void closeDetails(DatasetState& d) {
        for (DatasetState* c : d.details) {
            c->opened = false;
            closeDetails(*c);
        }
    }

    // --- pages

    void runPass(int totalPages) {
        m_doc = ReportDocument();
        m_totalPages = totalPages;
        m_datasets.clear();
        for (auto& [node, a] : m_aggregates)
            a.reset();
        for (const auto& pp : m_pages)
            runPage(*pp);
    }

    void runPage(const PreparedPage& pp) {
        m_page = &pp;
        const ReportPage& p = *pp.page;
        m_pageSize = QSizeF(p.widthMm() * kUnitsPerMm, p.heightMm() * kUnitsPerMm);
        m_left = p.marginLeft * kUnitsPerMm;
        m_top = p.marginTop * kUnitsPerMm;
        m_footerHeight = pp.pageFooter ? pp.pageFooter->band->height : 0;
        m_bottom = m_pageSize.height() - p.marginBottom * kUnitsPerMm - m_footerHeight;
        startPage(true);
        for (const auto& m : pp.masters)
            runData(*m);
        if (pp.summary)
            printBand(*pp.summary);
        finishPage();
    }

    void startPage(bool first) {
        m_doc.pages.push_back(DocPage{m_pageSize, {}});
        m_y = m_top;
        if (first && m_page->title)
            printBand(*m_page->title, false);
        if (m_page->pageHeader)
            printBand(*m_page->pageHeader, false);
        if (m_page->columnHeader)
            printBand(*m_page->columnHeader, false);
        m_bodyTop = m_y;
    }

    void finishPage() {
        if (m_page->pageFooter) {
            const double saved = m_y;
            m_y = m_bottom;
            printBand(*m_page->pageFooter, false);
            m_y = saved;
        }
    }

    void newPage() {
        finishPage();
        startPage(false);
    }

    void runData(const PreparedBand& pb) {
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
            size_t changed = 0;
            if (r > 0) {
                changed = groups;
                for (size_t g = 0; g < groups; ++g)
                    if (keys[g] != prevKeys[g] || keys[g].typeId() != prevKeys[g].typeId()) {
                        changed = g;
                        break;
                    }
                if (changed < groups) {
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
                if (m_y + together > m_bottom + 1e-6 && m_y > m_bodyTop + 1e-6)
                    newPage();
            }
            for (size_t g = changed; g < groups; ++g)
                printBand(*pb.groupHeaders[g]);
            m_line = ++line;
            printDataRow(pb);
            for (const auto& detail : pb.details)
                runData(*detail);
            m_line = line;
            prevKeys = keys;
        }
        if (rows > 0) {
            moveTo(d, rows - 1);
            printFooters(pb, 0);
        }
    }

    void printFooters(const PreparedBand& pb, size_t downTo) {
        for (size_t g = pb.groupHeaders.size(); g-- > downTo;)
            if (g < pb.groupFooters.size())
                printBand(*pb.groupFooters[g]);
    }

    void printDataRow(const PreparedBand& pb) {
        std::vector<DocItem> items;
        double h = layoutBand(pb, items);
        if (m_y + h > m_bottom + 1e-6 && m_y > m_bodyTop + 1e-6)
            newPage();
        accumulate(pb.band);
        if (pb.hasAggregates)
            h = layoutBand(pb, items);
        place(items, h);
    }

    void printBand(const PreparedBand& pb, bool mayBreak = true) {
        std::vector<DocItem> items;
        const double h = layoutBand(pb, items);
        if (mayBreak && m_y + h > m_bottom + 1e-6 && m_y > m_bodyTop + 1e-6)
            newPage();
        place(items, h);
        for (auto& [node, a] : m_aggregates)
            if (a.resetBand == pb.band)
                a.reset();
    }

    void place(std::vector<DocItem>& items, double height) {
        DocPage& page = m_doc.pages.back();
        for (DocItem& item : items) {
            item.rect.translate(m_left, m_y);
            page.items.push_back(std::move(item));
        }
        m_y += height;
    }

    void accumulate(const ReportBand* band) {
        for (auto& [node, a] : m_aggregates) {
            if (a.dataBand != band)
                continue;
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
            if (v.isNull())
                continue;
            ++a.count;
            if (node->name == QLatin1String("MIN") || node->name == QLatin1String("MAX")) {
                const bool isMin = node->name == QLatin1String("MIN");
                QVariant& cur = isMin ? a.min : a.max;
                if (cur.isNull()) {
                    cur = v;
                } else {
                    if (isMin ? lessThan(v, cur) : lessThan(cur, v))
                        cur = v;
                }
                continue;
            }
            if (a.integral && values::isInteger(v) && v.typeId() != QMetaType::QString) {
                qint64 r;
                if (!__builtin_add_overflow(a.intSum, values::toInt64(v), &r)) {
                    a.intSum = r;
                    a.sum += values::toDouble(v);
                    continue;
                }
            }
            if (a.integral) {
                a.integral = false;
                a.sum = double(a.intSum);
            }
            a.sum += values::toDouble(v);
        }
    }

    static bool lessThan(const QVariant& a, const QVariant& b) {
        if (values::isNumber(a) && values::isNumber(b))
            return values::toDouble(a) < values::toDouble(b);
        if (a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime)
            return values::toDateTime(a) < values::toDateTime(b);
        return values::toText(a) < values::toText(b);
    }

    QVariant evaluate(const Expression& e, const QString& where) {
        try {
            return e.evaluate(*this);
        } catch (const ReportError& err) {
            throw ReportError(text("«%1»: %2").arg(where, err.message()));
        }
    }

    QString formatValue(const ReportObject& o, const QVariant& v) {
        if (v.isNull())
            return {};
        if (o.formatKind == QLatin1String("number") && values::isNumber(v))
            return values::formatNumber(o.format, values::toDouble(v));
        if (o.formatKind == QLatin1String("date")) {
            try {
                return values::formatDateTime(o.format, values::toDateTime(v));
            } catch (const ReportError&) {
                return values::toText(v);
            }
        }
        return values::toText(v);
    }

    // Lays out the band's objects relative to its top-left corner; returns the band's height.
    double layoutBand(const PreparedBand& pb, std::vector<DocItem>& items) {
        items.clear();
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
            if (o.type == ReportObject::Type::Text) {
                QString shown;
                for (const auto& seg : po.text.segments()) {
                    if (!seg.expression) {
                        shown += seg.literal;
                        continue;
                    }
                    try {
                        shown += formatValue(o, seg.expression->evaluate(*this));
                    } catch (const ReportError& e) {
                        throw ReportError(text("Объект «%1», выражение [%2]: %3")
                                              .arg(o.name, seg.expression->text(), e.message()));
                    }
                }
                item.text = shown;
                item.font = o.font;
                item.textColor = o.textColor;
                const double needed = layoutText(shown, o.font, o.alignment, o.wordWrap,
                                                 o.geometry.size(), item.lines);
                if (o.autoHeight && needed > o.geometry.height()) {
                    item.rect.setHeight(needed);
                    height = std::max(height, item.rect.bottom());
                }
            } else if (o.type == ReportObject::Type::Image) {
                item.image = loadImage(o);
            }
            items.push_back(std::move(item));
        }
        return height;
    }

    QImage loadImage(const ReportObject& o) {
        auto it = m_images.find(&o);
        if (it == m_images.end())
            it = m_images.emplace(&o, QImage::fromData(o.imageData)).first;
        return it->second;
    }

    const ReportEngine& m_engine;
    QVariantMap m_params;
    std::vector<std::unique_ptr<PreparedPage>> m_pages;
    std::map<const DatasetParam*, std::shared_ptr<const Expression>> m_paramExprs;
    std::map<const ExprNode*, Aggregate> m_aggregates;
    std::map<QString, DatasetState> m_datasets;
    std::map<QString, QueryResult> m_queryCache;
    std::map<const ReportObject*, QImage> m_images;
    bool m_usesTotalPages = false;
    int m_totalPages = 0;
    int m_line = 0;
    QDateTime m_now;

    ReportDocument m_doc;
    const PreparedPage* m_page = nullptr;
    QSizeF m_pageSize;
    double m_left = 0, m_top = 0, m_bottom = 0, m_footerHeight = 0, m_y = 0, m_bodyTop = 0;
};

// ---------------------------------------------------------------- parameters

namespace {

class ParameterContext : public ExprContext {
public:
    ParameterContext(const ReportVariables& vars, const QVariantMap& known, QDateTime now)
        : m_vars(vars), m_known(known), m_now(std::move(now)) {}
    QVariant identifier(const QString& name) override {
        if (name.toUpper() == QLatin1String("DATE"))
            return m_now.date();
        if (name.toUpper() == QLatin1String("TIME"))
            return m_now.time();
        for (auto it = m_known.constBegin(); it != m_known.constEnd(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        if (m_vars.contains(name))
            return m_vars.value(name);
        throw ReportError(text("Неизвестная переменная «%1»").arg(name));
    }
    QVariant field(const QString& dataset, const QString&) override {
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

} // namespace

QVariantMap ReportEngine::defaultParameterValues() const {
    QVariantMap out;
    ParameterContext ctx(m_variables, out, Clock::now(m_clock));
    for (const ReportParameter& p : m_template.parameters) {
        QVariant v;
        if (!p.defaultValue.trimmed().isEmpty()) {
            try {
                v = Expression::parse(p.defaultValue)->evaluate(ctx);
            } catch (const ReportError& e) {
                throw ReportError(text("Параметр «%1»: %2").arg(p.name, e.message()));
            }
        }
        out.insert(p.name, convertParameter(p, v));
    }
    return out;
}

ReportDocument ReportEngine::prepare(const QVariantMap& parameters) const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw ReportError(text("Для подготовки отчета нужен экземпляр QGuiApplication"));
    QVariantMap values;
    const QVariantMap defaults = defaultParameterValues();
    for (const ReportParameter& p : m_template.parameters) {
        QVariant v = defaults.value(p.name);
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
            if (it.key().compare(p.name, Qt::CaseInsensitive) == 0)
                v = convertParameter(p, it.value());
        values.insert(p.name, v);
    }
    LayoutRun run(*this, values);
    run.prepareTemplate();
    return run.run();
}

QueryResult ReportEngine::checkDataset(const QString& name) const {
    const ReportDataset* d = m_template.dataset(name);
    if (!d)
        throw ReportError(text("Неизвестный набор данных «%1»").arg(name));
    if (!m_source)
        throw ReportError(text("Нет подключения к базе данных"));
    if (!isSingleSelect(d->sql))
        throw ReportError(
            text("Набор данных «%1»: допускается только один запрос SELECT").arg(name));
    QVariantMap params;
    for (const QString& p : sqlParameterNames(d->sql))
        params.insert(p, QVariant());
    try {
        return m_source->query(d->sql, params);
    } catch (const ReportError&) {
        throw;
    } catch (const std::exception& e) {
        throw ReportError(QString::fromUtf8(e.what()));
    }
}

} // namespace brindova::report
