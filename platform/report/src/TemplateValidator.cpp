/*
 * Turns template properties into text for editing and checks what comes back. The validate
 * functions take the proposed value, often with the object it belongs to, and return the value to
 * store or throw ReportError with a message for the user. They change nothing in the template, so
 * the caller stores the result itself, and a refused value leaves the template as it was.
 */
#include "report/TemplateValidator.h"

#include "report/Expression.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <functional>

namespace brindova::report {

// Letters and digits of any script pass, not only Latin ones. "x1" and "_x" are plain names; "1x"
// and an empty string are not.
bool isPlainName(const QString& name) {
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == QLatin1Char('_')))
        return false;
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    return true;
}

const QStringList& horizontalAlignments() {
    static const QStringList names = {QStringLiteral("left"), QStringLiteral("center"),
                                      QStringLiteral("right")};
    return names;
}

const QStringList& verticalAlignments() {
    static const QStringList names = {QStringLiteral("top"), QStringLiteral("center"),
                                      QStringLiteral("bottom")};
    return names;
}

namespace {

// Each array follows the order of its list of names above, since an index found in one is used in
// the other. Change them together.
const Qt::Alignment kHorizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
const Qt::Alignment kVertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};

// The name of the part of `alignment` under `mask`; the first name for any other value.
QString alignmentName(Qt::Alignment alignment, Qt::Alignment mask, const QStringList& names,
                      const Qt::Alignment* flags) {
    // Starts at 1 because the first name is also the answer when nothing matches.
    for (qsizetype i = 1; i < names.size(); ++i)
        if ((alignment & mask) == flags[i])
            return names[i];
    return names.first();
}

Qt::Alignment alignmentFlag(const QString& name, const QStringList& names,
                            const Qt::Alignment* flags, const char* message) {
    // The name must match exactly, without blanks and in lower case.
    const qsizetype i = names.indexOf(name);
    if (i < 0)
        throw ReportError(text(message));
    return flags[i];
}

} // namespace

// Justified text shows as "left": the designer offers only the three.
QString horizontalAlignmentName(Qt::Alignment alignment) {
    return alignmentName(alignment, Qt::AlignHorizontal_Mask, horizontalAlignments(), kHorizontal);
}

QString verticalAlignmentName(Qt::Alignment alignment) {
    return alignmentName(alignment, Qt::AlignVertical_Mask, verticalAlignments(), kVertical);
}

// Gives the words that validate::flag reads back.
QString flagText(bool value) {
    return value ? text("да") : text("нет");
}

// Writes the form that validate::datasetParams takes apart, such as "a=1; b=2"; the blank after
// the semicolon is trimmed there.
QString datasetParamsText(const std::vector<DatasetParam>& params) {
    QStringList parts;
    for (const DatasetParam& p : params)
        parts << p.name + QLatin1Char('=') + p.expression;
    return parts.join(QStringLiteral("; "));
}

namespace validate {

// Accepts a decimal comma as well as a point: "1,5" gives 1.5. The replacement works on a copy, so
// the message quotes the input as it was typed.
double number(const QString& input) {
    bool ok = false;
    const double v =
        QString(input).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok)
        throw ReportError(text("«%1» не является числом").arg(input));
    return v;
}

double nonNegative(double value) {
    if (value < 0)
        throw ReportError(text("Значение не может быть отрицательным"));
    return value;
}

bool flag(const QString& input) {
    const QString v = input.trimmed().toLower();
    if (v == text("да") || v == QLatin1String("true") || v == QLatin1String("1"))
        return true;
    if (v == text("нет") || v == QLatin1String("false") || v == QLatin1String("0"))
        return false;
    throw ReportError(text("Ожидается «да» или «нет»"));
}

// Blank input is no error: it gives an invalid QColor, which the caller can tell from a colour
// that was typed.
QColor color(const QString& input) {
    if (input.trimmed().isEmpty())
        return QColor();
    const QColor c = QColor::fromString(input.trimmed());
    if (!c.isValid())
        throw ReportError(text("Неверный цвет «%1»").arg(input));
    return c;
}

QString plainName(const QString& input) {
    if (!isPlainName(input))
        throw ReportError(text("Имя: буквы, цифры и «_»"));
    return input;
}

QString parameterType(const QString& input) {
    if (!parameterTypes().contains(input.trimmed()))
        throw ReportError(text("Неизвестный тип «%1»").arg(input));
    return input.trimmed();
}

QString datasetName(const ReportTemplate& report, const ReportDataset& self, const QString& input) {
    plainName(input);
    // Compared by address, so a dataset may be given the name it already has. `self` must
    // therefore be the object held in `report`, not a copy.
    if (const ReportDataset* other = report.dataset(input); other && other != &self)
        throw ReportError(text("Набор «%1» уже есть").arg(input));
    return input;
}

namespace {
// Refuses a change of one dataset that would make datasets need one another to open.
void requireNoCycle(const ReportTemplate& report, const ReportDataset& self,
                    const std::function<void(ReportDataset&)>& change) {
    // The change is tried on a copy that has the datasets alone, and `report` stays untouched
    // whether it is refused or not.
    ReportTemplate probe;
    probe.datasets = report.datasets;
    for (ReportDataset& d : probe.datasets)
        if (d.name.compare(self.name, Qt::CaseInsensitive) == 0)
            change(d);
    if (const QStringList cycle = datasetCycle(probe); !cycle.isEmpty())
        throw ReportError(datasetCycleMessage(cycle));
}
} // namespace

// An empty name is allowed and means no master. A dataset can't be its own master; longer loops,
// such as A under B while B is under A, are left to requireNoCycle.
QString masterDataset(const ReportTemplate& report, const ReportDataset& self,
                      const QString& input) {
    if (!input.isEmpty() &&
        (!report.dataset(input) || input.compare(self.name, Qt::CaseInsensitive) == 0))
        throw ReportError(text("Нет набора данных «%1»").arg(input));
    requireNoCycle(report, self, [&](ReportDataset& d) { d.master = input; });
    return input;
}

// Replaces the whole list, so empty input gives no parameters. Empty parts are skipped, and "A=1;"
// gives one parameter.
std::vector<DatasetParam> datasetParams(const ReportTemplate& report, const ReportDataset& self,
                                        const QString& input) {
    std::vector<DatasetParam> list;
    for (const QString& part : input.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Only the first "=" divides, so an expression may hold more of them: "B=x=2" gives B and
        // "x=2". Refused are a part without "=" and one that begins with it.
        if (eq <= 0)
            throw ReportError(text("Параметр записывается как ИМЯ=выражение"));
        list.push_back({part.left(eq).trimmed(), part.mid(eq + 1).trimmed()});
    }
    requireNoCycle(report, self, [&](ReportDataset& d) { d.params = list; });
    return list;
}

// Zero is refused, while kMaxPaperMm itself still passes.
double paperSize(double mm) {
    if (mm <= 0 || mm > kMaxPaperMm)
        throw ReportError(text("Неверный размер"));
    return mm;
}

// The member pointer says which of the four margins is to change, so one function serves them all.
// Whether it fits depends on the paper, its orientation and the other margins, so the check runs
// on a page with all of them.
double pageMargin(const ReportPage& page, double ReportPage::*margin, double mm) {
    nonNegative(mm);
    // The page's paper and margins with the new value, without its bands.
    ReportPage sizes;
    sizes.paperWidth = page.paperWidth;
    sizes.paperHeight = page.paperHeight;
    sizes.landscape = page.landscape;
    sizes.marginLeft = page.marginLeft;
    sizes.marginTop = page.marginTop;
    sizes.marginRight = page.marginRight;
    sizes.marginBottom = page.marginBottom;
    sizes.*margin = mm;
    if (!sizes.marginsFit())
        throw ReportError(text("Поля больше страницы"));
    return mm;
}

QString bandDataset(const ReportTemplate& report, const QString& input) {
    if (!report.dataset(input))
        throw ReportError(text("Нет набора данных «%1»").arg(input));
    return input;
}

QString groupCondition(const QString& input) {
    if (input.trimmed().isEmpty())
        throw ReportError(text("У группы должно быть условие"));
    return input;
}

QString outlineText(const QString& input) {
    // Parsed only for the errors it raises; the result is dropped and the text is kept as typed.
    TextTemplate::parse(input);
    return input;
}

// A line may have a negative size; other objects may not.
double objectSize(const ReportObject& object, double value) {
    return object.type == ReportObject::Type::Line ? value : nonNegative(value);
}

double fontSize(double points) {
    if (!isFontSize(points))
        throw ReportError(text("Неверный размер шрифта"));
    return points;
}

Qt::Alignment horizontalAlignment(const QString& input) {
    return alignmentFlag(input, horizontalAlignments(), kHorizontal,
                         "Ожидается left, center или right");
}

Qt::Alignment verticalAlignment(const QString& input) {
    return alignmentFlag(input, verticalAlignments(), kVertical,
                         "Ожидается top, center или bottom");
}

// Blank input is valid and comes back empty, for no format.
QString formatKind(const QString& input) {
    const QString k = input.trimmed();
    if (!k.isEmpty() && !formatKinds().contains(k))
        throw ReportError(text("Ожидается number, date или пусто"));
    return k;
}

int frame(const QString& input) {
    const std::optional<int> f = parseFrame(input);
    // Tests whether there is a value, not whether it is zero, so a frame of 0 would pass.
    if (!f)
        throw ReportError(text("Сторона рамки: all, left, top, right или bottom"));
    return *f;
}

// Parses the expression to check it but returns the trimmed text as typed, with its outer brackets
// if it has them. Empty input passes here; requiredExpression is the one that refuses it.
QString expression(const QString& input) {
    QString e = input.trimmed();
    if (e.startsWith(QLatin1Char('[')) && e.endsWith(QLatin1Char(']')))
        e = e.mid(1, e.size() - 2);
    if (!e.isEmpty())
        Expression::parse(e);
    return input.trimmed();
}

QString requiredExpression(const QString& input) {
    if (input.trimmed().isEmpty())
        throw ReportError(text("Нужно выражение"));
    return expression(input);
}

QString richText(const QString& input) {
    if (input.size() > kMaxRichText)
        throw ReportError(text("Текст длиннее %1 знаков").arg(kMaxRichText));
    // Brackets are checked by the preview: the text is stored while it is being typed.
    return input;
}

// Returns the name as the control spells it, not as typed: "dateto" becomes "DateTo" if that is
// the control. Empty input means no period end. The control itself is left out by address, so
// `control` must be an element of `dialog.controls`.
QString periodEnd(const ReportDialog& dialog, const DialogControl& control, const QString& input) {
    const QString name = input.trimmed();
    if (name.isEmpty())
        return name;
    for (const DialogControl& c : dialog.controls)
        if (&c != &control && c.type == DialogControl::Type::Date &&
            c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.name;
    throw ReportError(text("Нет другого поля даты «%1» в этой форме").arg(name));
}

} // namespace validate

} // namespace brindova::report
