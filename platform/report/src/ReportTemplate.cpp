/*
 * Converts report templates between XML text and the ReportTemplate structure and holds the lists
 * of words the format accepts. Reader walks the XML in a single forward pass, checks each value as
 * it is read, and checks references between names once the whole template is in memory. Writer
 * leaves out values equal to their defaults, so the defaults on both sides have to stay the same
 * or a saved template would come back changed. The rest works on templates in memory: finding
 * datasets that depend on each other in a circle, stamping footers and applying a page setup.
 */
#include "report/ReportTemplate.h"

#include "report/Expression.h"
#include "report/ReportError.h"
#include "report/ReportText.h"
#include "report/TemplateValidator.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

namespace brindova::report {

namespace {

// One table serves reading and writing, so the two cannot drift apart. Changing a word here makes
// saved templates that use it unreadable.
const QList<QPair<BandType, QString>>& bandNames() {
    static const QList<QPair<BandType, QString>> names = {
        {BandType::ReportTitle, QStringLiteral("reportTitle")},
        {BandType::PageHeader, QStringLiteral("pageHeader")},
        {BandType::ColumnHeader, QStringLiteral("columnHeader")},
        {BandType::MasterData, QStringLiteral("masterData")},
        {BandType::DetailData, QStringLiteral("detailData")},
        {BandType::GroupHeader, QStringLiteral("groupHeader")},
        {BandType::GroupFooter, QStringLiteral("groupFooter")},
        {BandType::Summary, QStringLiteral("summary")},
        {BandType::PageFooter, QStringLiteral("pageFooter")},
    };
    return names;
}

const QList<QPair<ReportObject::Type, QString>>& objectNames() {
    static const QList<QPair<ReportObject::Type, QString>> names = {
        {ReportObject::Type::Text, QStringLiteral("text")},
        {ReportObject::Type::Line, QStringLiteral("line")},
        {ReportObject::Type::Rect, QStringLiteral("rect")},
        {ReportObject::Type::Image, QStringLiteral("image")},
        {ReportObject::Type::Barcode, QStringLiteral("barcode")},
        {ReportObject::Type::RichText, QStringLiteral("richtext")},
        {ReportObject::Type::CheckBox, QStringLiteral("checkbox")},
        {ReportObject::Type::CrossTab, QStringLiteral("crosstab")},
        {ReportObject::Type::Chart, QStringLiteral("chart")},
    };
    return names;
}

const QList<QPair<DialogControl::Type, QString>>& controlNames() {
    static const QList<QPair<DialogControl::Type, QString>> names = {
        {DialogControl::Type::Label, QStringLiteral("label")},
        {DialogControl::Type::Edit, QStringLiteral("edit")},
        {DialogControl::Type::Combo, QStringLiteral("combo")},
        {DialogControl::Type::Date, QStringLiteral("date")},
        {DialogControl::Type::Check, QStringLiteral("check")},
    };
    return names;
}

// The kind a name stands for in a table of names; nothing for a name the table lacks.
template <class Kind>
std::optional<Kind> kindNamed(const QList<QPair<Kind, QString>>& names, QStringView name) {
    // The comparison is exact, so "pageheader" does not find the page header. The tables are short
    // enough for a plain scan.
    for (const auto& [kind, n] : names)
        if (n == name)
            return kind;
    return std::nullopt;
}

// The name of a kind in a table of names; empty for a kind the table lacks.
template <class Kind> QString nameOf(const QList<QPair<Kind, QString>>& names, Kind kind) {
    for (const auto& [k, n] : names)
        if (k == kind)
            return n;
    return {};
}

// Objects whose texts the reader and writer keep with their font, alignment and colour.
bool hasTextStyle(ReportObject::Type type) {
    return type == ReportObject::Type::Text || type == ReportObject::Type::RichText;
}

// The attribute names of a data object's row and column expressions: a chart calls them its
// categories and series.
QString rowsAttr(ReportObject::Type type) {
    return type == ReportObject::Type::Chart ? QStringLiteral("category") : QStringLiteral("rows");
}
QString columnsAttr(ReportObject::Type type) {
    return type == ReportObject::Type::Chart ? QStringLiteral("series") : QStringLiteral("columns");
}
// Both sides use this: the reader when the attribute is absent, the writer to decide whether to
// leave it out. Changing a default changes the meaning of saved templates that omit the kind.
QString defaultKind(ReportObject::Type type) {
    if (type == ReportObject::Type::Barcode)
        return QStringLiteral("code128");
    if (type == ReportObject::Type::Chart)
        return QStringLiteral("bar");
    return {};
}
// One field, showText, is stored under two names: the caption of a barcode and the legend of a
// chart.
QString showTextAttr(ReportObject::Type type) {
    return type == ReportObject::Type::Chart ? QStringLiteral("legend")
                                             : QStringLiteral("showText");
}
bool isDataObject(ReportObject::Type type) {
    return type == ReportObject::Type::CrossTab || type == ReportObject::Type::Chart;
}

// Reads one template from start to finish; the stream position is its whole state. Each read
// method is entered on a start element and leaves on that element's end, which is what lets the
// loops around it go on to the next sibling.
class Reader {
public:
    explicit Reader(const QString& xml) : m_xml(xml) {}

    ReportTemplate read() {
        ReportTemplate t;
        // Drops whatever pages a default-constructed template may hold, so the result has just
        // those in the XML.
        t.pages.clear();
        // No root element can mean broken XML or a text without elements; the parser's own message
        // is used when it has one.
        if (!m_xml.readNextStartElement())
            fail(m_xml.hasError() ? m_xml.errorString() : text("пустой шаблон"));
        if (m_xml.name() != QLatin1String("report"))
            fail(text("корневой элемент должен быть <report>"));
        // A template without a version is taken as version 1. A version above the one this code
        // writes is refused rather than read with parts ignored.
        t.version = intAttr(QStringLiteral("version"), 1);
        if (t.version < 1 || t.version > kTemplateVersion)
            fail(text("версия шаблона %1 не поддерживается этой программой").arg(t.version));
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("parameter")) {
                ReportParameter p;
                p.name = requiredAttr(QStringLiteral("name"));
                p.caption = attr(QStringLiteral("caption"));
                p.type = attr(QStringLiteral("type"), QStringLiteral("string"));
                if (!parameterTypes().contains(p.type))
                    fail(text("неизвестный тип параметра «%1»").arg(p.type));
                p.defaultValue = attr(QStringLiteral("default"));
                // Moves on to the parameter's end. Without it the next readNextStartElement()
                // would meet that end, return false and finish the loop after the first parameter.
                m_xml.skipCurrentElement();
                t.parameters.push_back(p);
            } else if (name == QLatin1String("dataset")) {
                t.datasets.push_back(readDataset());
            } else if (name == QLatin1String("page")) {
                t.pages.push_back(readPage());
            } else if (name == QLatin1String("dialog")) {
                t.dialogs.push_back(readDialog());
            } else {
                unknown();
            }
        }
        // The loop ends in the same way at the closing tag and at a parse error, so a text cut off
        // in the middle would otherwise pass for a shorter template.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        // References are checked last because a band or a dataset may name a dataset declared
        // further down.
        checkNames(t);
        return t;
    }

private:
    // Adds the current line of the XML to the message. It never returns, which the callers rely on
    // when they use an optional right after the check.
    [[noreturn]] void fail(const QString& what) {
        throw ReportError(
            text("Ошибка в шаблоне отчета (строка %1): %2").arg(m_xml.lineNumber()).arg(what));
    }
    [[noreturn]] void unknown() { fail(text("неизвестный элемент <%1>").arg(m_xml.name())); }

    // The default replaces a missing attribute only. One that is present but empty yields an empty
    // string, so a parameter with type="" is refused instead of becoming a string.
    QString attr(const QString& name, const QString& def = QString()) {
        const auto a = m_xml.attributes();
        return a.hasAttribute(name) ? a.value(name).toString() : def;
    }
    // An empty value counts as missing here, unlike in attr.
    QString requiredAttr(const QString& name) {
        const QString v = attr(name);
        if (v.isEmpty())
            fail(text("у элемента <%1> нет атрибута %2").arg(m_xml.name(), name));
        return v;
    }
    double numAttr(const QString& name, double def) {
        const auto a = m_xml.attributes();
        if (!a.hasAttribute(name))
            return def;
        bool ok = false;
        const double v = a.value(name).toDouble(&ok);
        if (!ok || v < -1e6 || v > 1e6)
            fail(text("атрибут %1 должен быть числом, а не «%2»").arg(name, a.value(name)));
        return v;
    }
    // A fraction is cut off, so "1.9" reads as 1.
    int intAttr(const QString& name, int def) { return int(numAttr(name, def)); }
    // An empty value gives the default. Other spellings such as "True" or "yes" are errors, so a
    // typing mistake does not quietly become false.
    bool boolAttr(const QString& name, bool def) {
        const QString v = attr(name);
        if (v.isEmpty())
            return def;
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0"))
            return false;
        fail(text("атрибут %1 должен быть true или false").arg(name));
    }
    // Three outcomes: nothing written gives the default, "none" gives an invalid colour meaning no
    // colour, and anything else must be a colour Qt knows. "none" is needed where the default is a
    // real colour, such as the black frame.
    QColor colorAttr(const QString& name, const QColor& def) {
        const QString v = attr(name);
        if (v.isEmpty())
            return def;
        if (v == QLatin1String("none"))
            return QColor();
        const QColor c = QColor::fromString(v);
        if (!c.isValid())
            fail(text("неверный цвет «%1»").arg(v));
        return c;
    }

    ReportDataset readDataset() {
        ReportDataset d;
        d.name = requiredAttr(QStringLiteral("name"));
        d.master = attr(QStringLiteral("master"));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("sql")) {
                // readElementText() itself moves to the end of <sql>, so no skip follows. A second
                // <sql> in the same dataset replaces the first.
                d.sql = m_xml.readElementText();
            } else if (m_xml.name() == QLatin1String("param")) {
                DatasetParam p;
                p.name = requiredAttr(QStringLiteral("name"));
                p.expression = attr(QStringLiteral("expression"));
                m_xml.skipCurrentElement();
                d.params.push_back(p);
            } else {
                unknown();
            }
        }
        return d;
    }

    ReportDialog readDialog() {
        ReportDialog d;
        d.name = attr(QStringLiteral("name"));
        d.caption = attr(QStringLiteral("caption"));
        // Here the element's name is the kind of control, so each child is a control or an error.
        while (m_xml.readNextStartElement()) {
            DialogControl c;
            const std::optional<DialogControl::Type> kind = kindNamed(controlNames(), m_xml.name());
            if (!kind)
                unknown();
            c.type = *kind;
            c.name = attr(QStringLiteral("name"));
            // A label holds no value and may go unnamed; the others are read by name in the
            // report, so their names have to be plain.
            if (hasValue(c) && !isPlainName(c.name))
                fail(text("у поля формы должно быть имя из букв, цифр и «_»"));
            c.caption = attr(QStringLiteral("caption"));
            c.defaultValue = attr(QStringLiteral("default"));
            // Choices are separated by semicolons and empty ones are dropped: "a;;b" gives two
            // items.
            c.items = attr(QStringLiteral("items")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            c.periodEnd = attr(QStringLiteral("periodEnd"));
            m_xml.skipCurrentElement();
            d.controls.push_back(c);
        }
        // Runs after all controls are read, so a start date may name an end date that stands later
        // in the dialog.
        for (const DialogControl& c : d.controls) {
            if (c.periodEnd.isEmpty())
                continue;
            const auto end = std::find_if(d.controls.begin(), d.controls.end(), [&](const auto& e) {
                return e.name.compare(c.periodEnd, Qt::CaseInsensitive) == 0;
            });
            // Both ends must be date fields and differ from each other. The test against end()
            // comes before the iterator is used, and the order of these conditions has to stay
            // that way.
            if (c.type != DialogControl::Type::Date || end == d.controls.end() ||
                end->type != DialogControl::Type::Date || &*end == &c)
                fail(text("конец периода «%1» должен быть другим полем даты этой формы")
                         .arg(c.periodEnd));
        }
        return d;
    }

    ReportPage readPage() {
        ReportPage p;
        p.name = attr(QStringLiteral("name"));
        // Sizes are in millimetres; the defaults are an A4 sheet with margins of 10. Writer omits
        // these same numbers.
        p.paperWidth = numAttr(QStringLiteral("paperWidth"), 210);
        p.paperHeight = numAttr(QStringLiteral("paperHeight"), 297);
        const QString o = attr(QStringLiteral("orientation"), QStringLiteral("portrait"));
        if (o != QLatin1String("portrait") && o != QLatin1String("landscape"))
            fail(text("ориентация должна быть portrait или landscape"));
        p.landscape = o == QLatin1String("landscape");
        p.marginLeft = numAttr(QStringLiteral("marginLeft"), 10);
        p.marginTop = numAttr(QStringLiteral("marginTop"), 10);
        p.marginRight = numAttr(QStringLiteral("marginRight"), 10);
        p.marginBottom = numAttr(QStringLiteral("marginBottom"), 10);
        // Rejects sizes that are not positive or exceed the limit, negative margins, and margins
        // that do not fit the paper.
        if (p.paperWidth <= 0 || p.paperHeight <= 0 || p.paperWidth > kMaxPaperMm ||
            p.paperHeight > kMaxPaperMm || !p.marginsFit() || p.marginLeft < 0 ||
            p.marginRight < 0 || p.marginTop < 0 || p.marginBottom < 0)
            fail(text("неверный размер бумаги или поля страницы"));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("band"))
                unknown();
            p.bands.push_back(readBand(1));
        }
        return p;
    }

    // Reads a band with its objects and nested bands, calling itself for each nested one. Bands
    // directly on a page have depth 1.
    ReportBand readBand(int depth) {
        // Stops the recursion before a deeply nested text can use up the stack.
        if (depth > kMaxBandNesting)
            fail(text("бэнды вложены глубже %1 уровней").arg(kMaxBandNesting));
        ReportBand b;
        const QString type = requiredAttr(QStringLiteral("type"));
        const std::optional<BandType> kind = kindNamed(bandNames(), type);
        if (!kind)
            fail(text("неизвестный тип бэнда «%1»").arg(type));
        b.type = *kind;
        b.name = attr(QStringLiteral("name"));
        b.height = numAttr(QStringLiteral("height"), 0);
        if (b.height < 0)
            fail(text("высота бэнда не может быть отрицательной"));
        b.dataset = attr(QStringLiteral("dataset"));
        b.condition = attr(QStringLiteral("condition"));
        b.outline = attr(QStringLiteral("outline"));
        // These two rules cover what a band cannot run without: rows for a data band and an
        // expression that tells groups apart for a group header.
        if (isDataBand(b.type) && b.dataset.isEmpty())
            fail(text("у бэнда данных нет набора данных"));
        if (b.type == BandType::GroupHeader && b.condition.isEmpty())
            fail(text("у заголовка группы нет условия"));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("band")) {
                ReportBand child = readBand(depth + 1);
                // Only data bands may hold others, and only group headers, group footers and
                // detail bands may be held. The child is read first because the message needs its
                // type.
                if (!isDataBand(b.type) ||
                    (child.type != BandType::GroupHeader && child.type != BandType::GroupFooter &&
                     child.type != BandType::DetailData))
                    fail(text("бэнд «%1» не может быть вложен в «%2»")
                             .arg(bandTypeName(child.type), bandTypeName(b.type)));
                b.children.push_back(std::move(child));
                // The nested band has been read up to its end, so the loop must not go on to treat
                // it as an object.
                continue;
            }
            // Any other element is taken for an object; readObject refuses a name it does not
            // know.
            b.objects.push_back(readObject());
        }
        return b;
    }

    // Reads the attributes of all kinds of objects in one go, whatever the kind, then the text
    // inside the element. What that text means depends on the kind and is settled at the end.
    ReportObject readObject() {
        ReportObject o;
        const std::optional<ReportObject::Type> kind = kindNamed(objectNames(), m_xml.name());
        if (!kind)
            unknown();
        o.type = *kind;
        o.name = attr(QStringLiteral("name"));
        o.geometry =
            QRectF(numAttr(QStringLiteral("left"), 0), numAttr(QStringLiteral("top"), 0),
                   numAttr(QStringLiteral("width"), 0), numAttr(QStringLiteral("height"), 0));
        // A line may have a negative width or height, which gives its direction; for the other
        // kinds a negative size makes no sense.
        if (o.type != ReportObject::Type::Line &&
            (o.geometry.width() < 0 || o.geometry.height() < 0))
            fail(text("размер объекта не может быть отрицательным"));
        // Font defaults come from the freshly made object itself, the same source Writer compares
        // with, so they are stated in one place.
        o.font.family = attr(QStringLiteral("font"), o.font.family);
        o.font.size = numAttr(QStringLiteral("fontSize"), o.font.size);
        if (!isFontSize(o.font.size))
            fail(text("неверный размер шрифта"));
        o.font.bold = boolAttr(QStringLiteral("bold"), false);
        o.font.italic = boolAttr(QStringLiteral("italic"), false);
        o.font.underline = boolAttr(QStringLiteral("underline"), false);
        const QString h = attr(QStringLiteral("align"), QStringLiteral("left"));
        const QString v = attr(QStringLiteral("valign"), QStringLiteral("top"));
        static const QHash<QString, Qt::Alignment> hs = {
            {QStringLiteral("left"), Qt::AlignLeft},
            {QStringLiteral("center"), Qt::AlignHCenter},
            {QStringLiteral("right"), Qt::AlignRight},
            {QStringLiteral("justify"), Qt::AlignJustify}};
        static const QHash<QString, Qt::Alignment> vs = {
            {QStringLiteral("top"), Qt::AlignTop},
            {QStringLiteral("center"), Qt::AlignVCenter},
            {QStringLiteral("bottom"), Qt::AlignBottom}};
        if (!hs.contains(h) || !vs.contains(v))
            fail(text("неверное выравнивание"));
        // The two hashes were checked just above, so value() cannot fall back to an empty
        // alignment here.
        o.alignment = hs.value(h) | vs.value(v);
        o.wordWrap = boolAttr(QStringLiteral("wrap"), true);
        o.autoHeight = boolAttr(QStringLiteral("autoHeight"), false);
        o.expressions = boolAttr(QStringLiteral("expressions"), true);
        o.formatKind = attr(QStringLiteral("formatKind"));
        if (!o.formatKind.isEmpty() && !formatKinds().contains(o.formatKind))
            fail(text("формат должен быть number или date"));
        o.format = attr(QStringLiteral("format"));
        QString badSide;
        // A missing attribute reaches parseFrame as an empty string and gives 0, no frame. The
        // optional is empty just when a side is unknown.
        const std::optional<int> frame = parseFrame(attr(QStringLiteral("frame")), &badSide);
        if (!frame)
            fail(text("неверная сторона рамки «%1»").arg(badSide));
        o.frame = *frame;
        o.frameWidth = numAttr(QStringLiteral("frameWidth"), 1);
        o.frameColor = colorAttr(QStringLiteral("frameColor"), Qt::black);
        o.fillColor = colorAttr(QStringLiteral("fill"), QColor());
        o.textColor = colorAttr(QStringLiteral("color"), Qt::black);
        const QString gradient = attr(QStringLiteral("gradient"));
        // The list begins with an empty name, so an object without a gradient passes and gets
        // index 0. The index is cast to the enum, which ties the order of the list to the enum's
        // values: "horizontal" becomes 1.
        if (!gradientNames().contains(gradient))
            fail(text("градиент должен быть horizontal или vertical"));
        o.gradient = Gradient(gradientNames().indexOf(gradient));
        o.gradientEnd = colorAttr(QStringLiteral("gradientEnd"), QColor());
        o.kind = attr(QStringLiteral("kind"), defaultKind(o.type));
        if (o.type == ReportObject::Type::Barcode && !barcodeKinds().contains(o.kind))
            fail(text("неизвестный вид штрихкода «%1»").arg(o.kind));
        if (o.type == ReportObject::Type::Chart && !chartKinds().contains(o.kind))
            fail(text("вид диаграммы должен быть bar, line или pie"));
        o.showText = boolAttr(showTextAttr(o.type), true);
        o.condition = attr(QStringLiteral("condition"));
        o.dataset = attr(QStringLiteral("dataset"));
        o.rows = attr(rowsAttr(o.type));
        o.columns = attr(columnsAttr(o.type));
        o.value = attr(QStringLiteral("value"));
        // The function is checked for each object, although just cross-tabs and charts use it; the
        // default "sum" lets the others pass.
        o.function = attr(QStringLiteral("function"), QStringLiteral("sum"));
        if (!totalFunctions().contains(o.function))
            fail(text("функция итога должна быть sum или count"));
        o.totals = boolAttr(QStringLiteral("totals"), true);
        // A cross-tab or chart needs a dataset and an expression for its rows. A value is needed
        // for "sum" alone, since counting rows needs nothing to add up.
        if (isDataObject(o.type)) {
            if (o.dataset.isEmpty() || o.rows.trimmed().isEmpty())
                fail(text("у объекта «%1» нет набора данных или строк").arg(o.name));
            if (o.function == QLatin1String("sum") && o.value.trimmed().isEmpty())
                fail(text("у объекта «%1» нет суммируемого значения").arg(o.name));
        }
        // Has to come after the attributes, because it moves the reader off the start element. A
        // child element inside is an error, so the HTML of a rich text must be stored escaped.
        const QString content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            fail(m_xml.errorString());
        switch (o.type) {
        case ReportObject::Type::RichText:
            // The limit applies to rich text alone; the case then falls through to store the
            // content like the other texts.
            if (content.size() > kMaxRichText)
                fail(text("форматированный текст длиннее %1 знаков").arg(kMaxRichText));
            [[fallthrough]];
        case ReportObject::Type::Text:
        case ReportObject::Type::Barcode:
        case ReportObject::Type::Chart:
        case ReportObject::Type::CrossTab:
            o.text = content;
            break;
        case ReportObject::Type::Image:
            // Pictures are kept inside the template as Base64. Lines, rectangles and check boxes
            // have no content, and any text found in them is dropped.
            o.imageData = QByteArray::fromBase64(content.trimmed().toLatin1());
            break;
        default:
            break;
        }
        return o;
    }

    // Checks names across the whole template, ignoring case throughout: parameters and form fields
    // must differ, dataset names must differ, and masters, bands and data objects must name
    // existing datasets. The line in these messages is where reading ended, so the texts name the
    // culprit instead.
    void checkNames(const ReportTemplate& t) {
        // Parameters and the values of the forms are read by name alike.
        QSet<QString> values;
        // Upper case makes the set ignore case, so "Дата" and "ДАТА" collide.
        auto value = [&](const QString& name) {
            if (values.contains(name.toUpper()))
                fail(text("имя «%1» занято другим параметром или полем формы").arg(name));
            values.insert(name.toUpper());
        };
        for (const auto& p : t.parameters)
            value(p.name);
        for (const auto& d : t.dialogs)
            for (const auto& c : d.controls)
                if (hasValue(c))
                    value(c.name);
        // Dataset names have a set of their own, so a dataset and a parameter may share a name.
        QSet<QString> names;
        for (const auto& d : t.datasets) {
            if (names.contains(d.name.toUpper()))
                fail(text("набор данных «%1» объявлен дважды").arg(d.name));
            names.insert(d.name.toUpper());
        }
        // A separate loop, because a master may be declared after the dataset that uses it. A
        // dataset cannot be its own master.
        for (const auto& d : t.datasets) {
            if (!d.master.isEmpty() && (!names.contains(d.master.toUpper()) ||
                                        d.master.compare(d.name, Qt::CaseInsensitive) == 0))
                fail(
                    text("у набора данных «%1» неверный главный набор «%2»").arg(d.name, d.master));
        }
        // Datasets that need one another to open would open one another forever.
        if (const QStringList cycle = datasetCycle(t); !cycle.isEmpty())
            fail(datasetCycleMessage(cycle));
        // A std::function rather than a plain lambda, since it has to call itself for nested
        // bands.
        std::function<void(const ReportBand&)> check = [&](const ReportBand& b) {
            if (isDataBand(b.type) && !names.contains(b.dataset.toUpper()))
                fail(text("бэнд «%1» ссылается на неизвестный набор данных «%2»")
                         .arg(b.name, b.dataset));
            for (const auto& o : b.objects)
                if (isDataObject(o.type) && !names.contains(o.dataset.toUpper()))
                    fail(text("объект «%1» ссылается на неизвестный набор данных «%2»")
                             .arg(o.name, o.dataset));
            for (const auto& c : b.children)
                check(c);
        };
        for (const auto& p : t.pages)
            for (const auto& b : p.bands)
                check(b);
    }

    QXmlStreamReader m_xml;
};

// Writes a template as XML that Reader accepts, straight into the caller's string. It does not
// validate: a template built in code with a missing name or dataset is written as it is and
// refused on reading.
class Writer {
public:
    explicit Writer(QString* out) : m_xml(out) {}

    void write(const ReportTemplate& t) {
        // Indentation grows with the depth on every line: a template deeper than any the reader
        // takes (one built in code) is written flat, so its text stays as long as its content.
        int depth = 0;
        for (const auto& p : t.pages)
            for (const auto& b : p.bands)
                depth = std::max(depth, bandDepth(b));
        m_xml.setAutoFormatting(depth <= kMaxBandNesting);
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("report"));
        // Writes the version this code produces, not the one the template was read with, so saving
        // an old template brings it up to date.
        m_xml.writeAttribute(QStringLiteral("version"), QString::number(kTemplateVersion));
        for (const auto& p : t.parameters) {
            m_xml.writeStartElement(QStringLiteral("parameter"));
            m_xml.writeAttribute(QStringLiteral("name"), p.name);
            opt(QStringLiteral("caption"), p.caption);
            opt(QStringLiteral("type"), p.type, QStringLiteral("string"));
            opt(QStringLiteral("default"), p.defaultValue);
            m_xml.writeEndElement();
        }
        for (const auto& d : t.datasets) {
            m_xml.writeStartElement(QStringLiteral("dataset"));
            m_xml.writeAttribute(QStringLiteral("name"), d.name);
            opt(QStringLiteral("master"), d.master);
            // The query is written even when empty; the master is left out when there is none.
            m_xml.writeTextElement(QStringLiteral("sql"), d.sql);
            for (const auto& p : d.params) {
                m_xml.writeStartElement(QStringLiteral("param"));
                m_xml.writeAttribute(QStringLiteral("name"), p.name);
                m_xml.writeAttribute(QStringLiteral("expression"), p.expression);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        for (const auto& p : t.pages) {
            m_xml.writeStartElement(QStringLiteral("page"));
            opt(QStringLiteral("name"), p.name);
            // Each default here repeats the one in readPage. Changing it on one side alone would
            // alter pages whose size was left out.
            num(QStringLiteral("paperWidth"), p.paperWidth, 210);
            num(QStringLiteral("paperHeight"), p.paperHeight, 297);
            if (p.landscape)
                m_xml.writeAttribute(QStringLiteral("orientation"), QStringLiteral("landscape"));
            num(QStringLiteral("marginLeft"), p.marginLeft, 10);
            num(QStringLiteral("marginTop"), p.marginTop, 10);
            num(QStringLiteral("marginRight"), p.marginRight, 10);
            num(QStringLiteral("marginBottom"), p.marginBottom, 10);
            for (const auto& b : p.bands)
                writeBand(b);
            m_xml.writeEndElement();
        }
        for (const auto& d : t.dialogs) {
            m_xml.writeStartElement(QStringLiteral("dialog"));
            opt(QStringLiteral("name"), d.name);
            opt(QStringLiteral("caption"), d.caption);
            for (const auto& c : d.controls) {
                m_xml.writeStartElement(dialogControlName(c.type));
                opt(QStringLiteral("name"), c.name);
                opt(QStringLiteral("caption"), c.caption);
                opt(QStringLiteral("default"), c.defaultValue);
                // Empty choices are left out because the reader skips them between semicolons. A
                // choice that itself contains a semicolon comes back as several.
                QStringList items;
                for (const QString& item : c.items)
                    if (!item.isEmpty())
                        items << item;
                opt(QStringLiteral("items"), items.join(QLatin1Char(';')));
                opt(QStringLiteral("periodEnd"), c.periodEnd);
                m_xml.writeEndElement();
            }
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    // Leaves out a value equal to its default. An empty value whose default is not empty is still
    // written, and attr() keeps it apart from a missing one, so an emptied font name survives a
    // save.
    void opt(const QString& name, const QString& value, const QString& def = QString()) {
        if (value != def)
            m_xml.writeAttribute(name, value);
    }
    // Ten significant digits at most: 12.5 stays "12.5" and a third becomes 0.3333333333.
    void num(const QString& name, double value, double def) {
        if (value != def)
            m_xml.writeAttribute(name, QString::number(value, 'g', 10));
    }
    void flag(const QString& name, bool value, bool def) {
        if (value != def)
            m_xml.writeAttribute(name, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // An opaque colour is written as #RRGGBB and a translucent one as #AARRGGBB, both of which
    // QColor reads back. An invalid colour becomes "none", so that it is not taken for the default
    // on reading.
    void color(const QString& name, const QColor& c, const QColor& def) {
        if (c == def)
            return;
        m_xml.writeAttribute(name, c.isValid()
                                       ? c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb)
                                       : QStringLiteral("none"));
    }

    // Counts like readBand: a band without children is 1 and each level adds 1, so the result
    // compares directly with kMaxBandNesting.
    static int bandDepth(const ReportBand& b) {
        int depth = 0;
        for (const auto& c : b.children)
            depth = std::max(depth, bandDepth(c));
        return depth + 1;
    }

    void writeBand(const ReportBand& b) {
        m_xml.writeStartElement(QStringLiteral("band"));
        m_xml.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        opt(QStringLiteral("name"), b.name);
        num(QStringLiteral("height"), b.height, 0);
        opt(QStringLiteral("dataset"), b.dataset);
        opt(QStringLiteral("condition"), b.condition);
        opt(QStringLiteral("outline"), b.outline);
        // Objects go before nested bands. The reader accepts them mixed and sorts them into two
        // lists, so a saved template may differ in order from a handwritten one without differing
        // in meaning.
        for (const auto& o : b.objects)
            writeObject(o);
        for (const auto& c : b.children)
            writeBand(c);
        m_xml.writeEndElement();
    }

    // Writes the attributes that matter for the object's kind. A value set on a kind that does not
    // write it, such as a gradient on a text, comes back as the default after saving and reading.
    void writeObject(const ReportObject& o) {
        m_xml.writeStartElement(nameOf(objectNames(), o.type));
        opt(QStringLiteral("name"), o.name);
        num(QStringLiteral("left"), o.geometry.left(), 0);
        num(QStringLiteral("top"), o.geometry.top(), 0);
        num(QStringLiteral("width"), o.geometry.width(), 0);
        num(QStringLiteral("height"), o.geometry.height(), 0);
        // A default-made object supplies the values to compare with, so a changed default in the
        // structure reaches both sides at once.
        const ReportObject def;
        if (hasTextStyle(o.type)) {
            opt(QStringLiteral("font"), o.font.family, def.font.family);
            num(QStringLiteral("fontSize"), o.font.size, def.font.size);
            flag(QStringLiteral("bold"), o.font.bold, false);
            flag(QStringLiteral("italic"), o.font.italic, false);
            flag(QStringLiteral("underline"), o.font.underline, false);
            // The alignment holds both directions in one set of flags; the masks separate them for
            // the two attributes.
            const Qt::Alignment h = o.alignment & Qt::AlignHorizontal_Mask;
            const Qt::Alignment v = o.alignment & Qt::AlignVertical_Mask;
            // Left and top are the reader's defaults, so nothing is written for them.
            if (h == Qt::AlignHCenter)
                m_xml.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
            else if (h == Qt::AlignRight)
                m_xml.writeAttribute(QStringLiteral("align"), QStringLiteral("right"));
            else if (h == Qt::AlignJustify)
                m_xml.writeAttribute(QStringLiteral("align"), QStringLiteral("justify"));
            if (v == Qt::AlignVCenter)
                m_xml.writeAttribute(QStringLiteral("valign"), QStringLiteral("center"));
            else if (v == Qt::AlignBottom)
                m_xml.writeAttribute(QStringLiteral("valign"), QStringLiteral("bottom"));
            flag(QStringLiteral("wrap"), o.wordWrap, true);
            flag(QStringLiteral("autoHeight"), o.autoHeight, false);
            flag(QStringLiteral("expressions"), o.expressions, true);
            opt(QStringLiteral("formatKind"), o.formatKind);
            opt(QStringLiteral("format"), o.format);
            color(QStringLiteral("color"), o.textColor, def.textColor);
        }
        switch (o.type) {
        case ReportObject::Type::Rect:
            opt(QStringLiteral("gradient"), gradientName(o.gradient));
            color(QStringLiteral("gradientEnd"), o.gradientEnd, def.gradientEnd);
            break;
        case ReportObject::Type::Barcode:
            opt(QStringLiteral("kind"), o.kind, defaultKind(o.type));
            flag(showTextAttr(o.type), o.showText, true);
            flag(QStringLiteral("expressions"), o.expressions, true);
            color(QStringLiteral("color"), o.textColor, def.textColor);
            break;
        case ReportObject::Type::CheckBox:
            opt(QStringLiteral("condition"), o.condition);
            color(QStringLiteral("color"), o.textColor, def.textColor);
            break;
        case ReportObject::Type::CrossTab:
        case ReportObject::Type::Chart:
            // Both kinds share the data attributes below. A chart adds its kind and legend; a
            // cross-tab adds the font, format, colour and totals for its cells.
            if (o.type == ReportObject::Type::Chart) {
                opt(QStringLiteral("kind"), o.kind, defaultKind(o.type));
                flag(showTextAttr(o.type), o.showText, true);
            } else {
                opt(QStringLiteral("font"), o.font.family, def.font.family);
                num(QStringLiteral("fontSize"), o.font.size, def.font.size);
                opt(QStringLiteral("format"), o.format);
                color(QStringLiteral("color"), o.textColor, def.textColor);
                flag(QStringLiteral("totals"), o.totals, true);
            }
            // The reader requires a dataset and rows, so these two are written without comparing
            // them with a default.
            m_xml.writeAttribute(QStringLiteral("dataset"), o.dataset);
            m_xml.writeAttribute(rowsAttr(o.type), o.rows);
            opt(columnsAttr(o.type), o.columns);
            opt(QStringLiteral("value"), o.value);
            opt(QStringLiteral("function"), o.function, QStringLiteral("sum"));
            break;
        default:
            break;
        }
        if (o.frame != 0)
            m_xml.writeAttribute(QStringLiteral("frame"), frameText(o.frame));
        num(QStringLiteral("frameWidth"), o.frameWidth, 1);
        color(QStringLiteral("frameColor"), o.frameColor, def.frameColor);
        color(QStringLiteral("fill"), o.fillColor, def.fillColor);
        // A second switch, because the stream writer takes attributes only right after the start
        // element: once the content is written, no attribute can follow. Characters are escaped
        // here, which keeps the HTML of a rich text from turning into elements.
        switch (o.type) {
        case ReportObject::Type::Text:
        case ReportObject::Type::RichText:
        case ReportObject::Type::Barcode:
        case ReportObject::Type::Chart:
        case ReportObject::Type::CrossTab:
            m_xml.writeCharacters(o.text);
            break;
        case ReportObject::Type::Image:
            m_xml.writeCharacters(QString::fromLatin1(o.imageData.toBase64()));
            break;
        default:
            break;
        }
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
};

} // namespace

// Ignores case. The pointer leads into the template's own list and may become invalid when
// datasets are added or removed; null means there is none.
const ReportDataset* ReportTemplate::dataset(const QString& name) const {
    for (const auto& d : datasets)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Returns the names along the first circle found, with the starting one repeated at the end, or an
// empty list. It first gathers what each dataset needs as indexes into the list and then searches
// that graph.
QStringList datasetCycle(const ReportTemplate& report) {
    const qsizetype n = qsizetype(report.datasets.size());
    QHash<QString, qsizetype> index;
    // Should two names differ in case alone, the later one wins. In templates that were read from
    // XML this cannot happen, as checkNames refuses duplicates before calling this.
    for (qsizetype i = 0; i < n; ++i)
        index.insert(report.datasets[size_t(i)].name.toUpper(), i);
    // What each dataset needs opened first: its master and the datasets its parameters read.
    std::vector<std::vector<qsizetype>> needs(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const ReportDataset& d = report.datasets[size_t(i)];
        // Names that match no dataset add nothing; an unknown master is reported elsewhere.
        auto need = [&](const QString& name) {
            if (const auto it = index.constFind(name.toUpper()); it != index.constEnd())
                needs[size_t(i)].push_back(*it);
        };
        if (!d.master.isEmpty())
            need(d.master);
        for (const DatasetParam& p : d.params) {
            std::shared_ptr<const Expression> e;
            try {
                // An expression that cannot be parsed has no known references, so its parameter is
                // passed over and the others still count.
                e = Expression::parse(p.expression);
            } catch (const ReportError&) {
                continue;
            }
            // Looks at the whole expression, since a field of another dataset may be buried in a
            // call or a sum. For a field node the name is that of the dataset.
            Expression::walk(e->root(), [&](const ExprNode& node) {
                if (node.kind == ExprNode::Kind::Field)
                    need(node.name);
            });
        }
    }
    // Depth-first, without recursion (a template may declare any number of datasets); a
    // dataset met again while still on the path closes a cycle.
    enum class Mark { New, OnPath, Done };
    std::vector<Mark> mark(size_t(n), Mark::New);
    // Starts from each dataset not yet visited, because a circle may lie in a part of the graph
    // that the first ones do not reach.
    for (qsizetype root = 0; root < n; ++root) {
        if (mark[size_t(root)] != Mark::New)
            continue;
        // Each step holds a dataset and the position of its next need to follow, which is what a
        // recursive call would keep in its locals.
        std::vector<std::pair<qsizetype, size_t>> path{{root, 0}};
        mark[size_t(root)] = Mark::OnPath;
        while (!path.empty()) {
            auto& [at, next] = path.back();
            // All needs were followed without closing a circle, so the dataset is done and later
            // paths that reach it need not enter it again.
            if (next == needs[size_t(at)].size()) {
                mark[size_t(at)] = Mark::Done;
                path.pop_back();
                continue;
            }
            // The position moves on before anything is pushed: push_back may relocate the path and
            // leave `at` and `next` dangling, so neither is used after it.
            const qsizetype to = needs[size_t(at)][next++];
            // The path may lead into the circle from outside, so names are taken from the repeated
            // dataset on. With A needing B, B needing C and C needing B, the path A, B, C yields
            // B, C, B. A dataset that needs itself yields its name twice.
            if (mark[size_t(to)] == Mark::OnPath) {
                QStringList cycle;
                bool in = false;
                for (const auto& step : path) {
                    in = in || step.first == to;
                    if (in)
                        cycle << report.datasets[size_t(step.first)].name;
                }
                cycle << report.datasets[size_t(to)].name;
                return cycle;
            }
            // A dataset marked as done is skipped, so each one enters the path at most once and
            // the search ends even when many share the same needs.
            if (mark[size_t(to)] == Mark::New) {
                mark[size_t(to)] = Mark::OnPath;
                path.push_back({to, 0});
            }
        }
    }
    return {};
}

// Joins the names as they come, so the circle B, C, B reads «B» → «C» → «B».
QString datasetCycleMessage(const QStringList& cycle) {
    QStringList quoted;
    for (const QString& name : cycle)
        quoted << text("«%1»").arg(name);
    return text("Наборы данных ссылаются друг на друга по кругу: %1").arg(quoted.join(text(" → ")));
}

ReportTemplate parseTemplate(const QString& xml) {
    // Handled ahead of the parser so that a blank text gets a plain message in the same form as
    // the others.
    if (xml.trimmed().isEmpty())
        throw ReportError(text("Ошибка в шаблоне отчета (строка 1): пустой шаблон"));
    return Reader(xml).read();
}

QString writeTemplate(const ReportTemplate& report) {
    QString out;
    Writer(&out).write(report);
    return out;
}

ReportTemplate newTemplate() {
    ReportTemplate t;
    ReportPage page;
    page.name = QStringLiteral("Page1");
    t.pages.push_back(page);
    return t;
}

// Gives the word used in the XML, which also appears in the messages about wrongly nested bands.
QString bandTypeName(BandType type) {
    return nameOf(bandNames(), type);
}

bool isDataBand(BandType type) {
    return type == BandType::MasterData || type == BandType::DetailData;
}

// The first entry is also the type of a parameter that names none. The reader refuses a type
// missing from this list.
const QStringList& parameterTypes() {
    static const QStringList types = {QStringLiteral("string"),   QStringLiteral("integer"),
                                      QStringLiteral("number"),   QStringLiteral("date"),
                                      QStringLiteral("datetime"), QStringLiteral("boolean")};
    return types;
}

const QStringList& formatKinds() {
    static const QStringList kinds = {QStringLiteral("number"), QStringLiteral("date")};
    return kinds;
}

// Kinds are compared exactly and stored as these words. A kind the reader should accept has to be
// listed here; "code128" is the one assumed when none is given.
const QStringList& barcodeKinds() {
    static const QStringList kinds = {
        QStringLiteral("code128"), QStringLiteral("ean13"),      QStringLiteral("ean8"),
        QStringLiteral("upca"),    QStringLiteral("code39"),     QStringLiteral("itf14"),
        QStringLiteral("qr"),      QStringLiteral("datamatrix"), QStringLiteral("pdf417")};
    return kinds;
}

const QStringList& chartKinds() {
    static const QStringList kinds = {QStringLiteral("bar"), QStringLiteral("line"),
                                      QStringLiteral("pie")};
    return kinds;
}

const QStringList& totalFunctions() {
    static const QStringList functions = {QStringLiteral("sum"), QStringLiteral("count")};
    return functions;
}

// The order is part of the meaning: a position in the list is cast to and from Gradient, with the
// empty name for no gradient first. New names must match the enum's values.
const QStringList& gradientNames() {
    static const QStringList names = {QString(), QStringLiteral("horizontal"),
                                      QStringLiteral("vertical")};
    return names;
}

QString gradientName(Gradient gradient) {
    // value() gives an empty string for a number outside the list, and the writer then leaves the
    // attribute out.
    return gradientNames().value(int(gradient));
}

QString dialogControlName(DialogControl::Type type) {
    return nameOf(controlNames(), type);
}

bool hasValue(const DialogControl& control) {
    return control.type != DialogControl::Type::Label;
}

// In points. 500 is allowed and 0 is not; NaN fails both comparisons and is refused as well.
bool isFontSize(double points) {
    return points > 0 && points <= 500;
}

namespace {
const QList<QPair<Frame, QString>>& frameSides() {
    static const QList<QPair<Frame, QString>> sides = {
        {Frame::Left, QStringLiteral("left")},   {Frame::Top, QStringLiteral("top")},
        {Frame::Right, QStringLiteral("right")}, {Frame::Bottom, QStringLiteral("bottom")},
        {Frame::All, QStringLiteral("all")},
    };
    return sides;
}
} // namespace

// The reverse of parseFrame: a left and a bottom side give "left,bottom", and no sides give an
// empty string.
QString frameText(int frame) {
    if (frame == int(Frame::All))
        return QStringLiteral("all");
    QStringList out;
    // "all" is written for an exact match alone, handled above, so it is passed over while single
    // sides are collected.
    for (const auto& [side, name] : frameSides())
        if (side != Frame::All && (frame & int(side)))
            out << name;
    return out.join(QLatin1Char(','));
}

// Reads a comma-separated list in any order, with spaces around the names allowed; repeated sides
// do no harm. An empty text means no frame. The first unknown name ends the reading with nothing,
// and badSide, which may be null, receives that name.
std::optional<int> parseFrame(const QString& sides, QString* badSide) {
    int frame = 0;
    for (const QString& part : sides.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString s = part.trimmed();
        bool known = false;
        for (const auto& [side, name] : frameSides())
            if (s == name) {
                frame |= int(side);
                known = true;
            }
        if (!known) {
            if (badSide)
                *badSide = s;
            return std::nullopt;
        }
    }
    return frame;
}

namespace {
// Gathers band and object names together, nested bands included, so a generated name cannot repeat
// either sort.
void collectNames(const ReportBand& b, QSet<QString>& names) {
    names.insert(b.name);
    for (const auto& o : b.objects)
        names.insert(o.name);
    for (const auto& c : b.children)
        collectNames(c, names);
}
// Tries numbers from 1 up and records the name it picks, so the next call sees it as taken. With
// "Memo1" and "Memo2" in use the result is "Memo3".
QString uniqueName(const QString& base, QSet<QString>& names) {
    for (int i = 1;; ++i) {
        const QString n = base + QString::number(i);
        if (!names.contains(n)) {
            names.insert(n);
            return n;
        }
    }
}
} // namespace

// Puts a line of small text at the bottom of each page's footer and makes a footer where there is
// none. Calling it twice adds two stamps, one under the other.
void addFooterStamp(ReportTemplate& report, const QString& text) {
    constexpr double kStampHeight = 12;
    QSet<QString> names;
    // Names are collected from all pages before the first change, so the new ones are unique in
    // the whole report and not just on their page.
    for (const auto& p : report.pages)
        for (const auto& b : p.bands)
            collectNames(b, names);
    for (auto& page : report.pages) {
        ReportBand* footer = nullptr;
        // The loop does not stop at the first match, so with several page footers the last one
        // gets the stamp.
        for (auto& b : page.bands)
            if (b.type == BandType::PageFooter)
                footer = &b;
        if (footer) {
            // The footer grows and the stamp takes the new strip, leaving existing objects where
            // they are: a footer of 20 becomes 32, with the stamp from 20 to 32.
            footer->height += kStampHeight;
        } else {
            ReportBand b;
            b.type = BandType::PageFooter;
            b.name = uniqueName(QStringLiteral("PageFooter"), names);
            b.height = kStampHeight;
            page.bands.push_back(std::move(b));
            // Taken after push_back, which may relocate the bands; the list is not changed again
            // while the pointer is in use.
            footer = &page.bands.back();
        }
        ReportObject o;
        o.type = ReportObject::Type::Text;
        o.name = uniqueName(QStringLiteral("Memo"), names);
        o.geometry = QRectF(0, footer->height - kStampHeight, page.contentWidth(), kStampHeight);
        o.font.size = 6;
        // Here `text` is the parameter, which hides the function of that name used for messages
        // elsewhere.
        o.text = text;
        o.expressions = false; // the stamp is printed as it stands
        o.wordWrap = false;
        footer->objects.push_back(std::move(o));
    }
}

PageSetup pageSetupOf(const ReportPage& page) {
    return {page.paperWidth, page.paperHeight, page.landscape,   page.marginLeft,
            page.marginTop,  page.marginRight, page.marginBottom};
}

// Gives all pages of the report the same paper and margins. The values are tried on a separate
// page first, so when they do not fit, the error leaves the report untouched.
void applyPageSetup(ReportTemplate& report, const PageSetup& s) {
    ReportPage probe;
    probe.paperWidth = s.paperWidth;
    probe.paperHeight = s.paperHeight;
    probe.landscape = s.landscape;
    probe.marginLeft = s.marginLeft;
    probe.marginTop = s.marginTop;
    probe.marginRight = s.marginRight;
    probe.marginBottom = s.marginBottom;
    // The paper size is tested as "not within range" rather than "out of range", so that NaN, for
    // which each comparison is false, is refused too.
    if (!(s.paperWidth > 0 && s.paperHeight > 0 && s.paperWidth <= kMaxPaperMm &&
          s.paperHeight <= kMaxPaperMm) ||
        s.marginLeft < 0 || s.marginTop < 0 || s.marginRight < 0 || s.marginBottom < 0 ||
        !probe.marginsFit())
        throw ReportError(text("Поля не оставляют места на бумаге выбранного размера"));
    for (ReportPage& page : report.pages) {
        page.paperWidth = s.paperWidth;
        page.paperHeight = s.paperHeight;
        page.landscape = s.landscape;
        page.marginLeft = s.marginLeft;
        page.marginTop = s.marginTop;
        page.marginRight = s.marginRight;
        page.marginBottom = s.marginBottom;
    }
}

} // namespace brindova::report
