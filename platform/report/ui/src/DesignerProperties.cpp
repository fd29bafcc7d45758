/*
 * Builds the rows of a property editor for the parts of a report template: each row carries a
 * name, a caption, a kind, a getter and, where editing is allowed, a setter. Small field helpers
 * make single rows, and the functions per part put them together. Typed text goes through
 * setFromText, which converts it by kind, then through the row's setter, which applies the row's
 * own check and stores the result; displayText goes the other way. Getters and setters point
 * straight into the edited part, so rows must be dropped and built again once that part is moved
 * or deleted.
 */
#include "DesignerProperties.h"

#include "report/ReportError.h"
#include "report/ReportText.h"
#include "report/TemplateValidator.h"

#include <QColor>

namespace brindova::report {

namespace {

using Kind = PropertyRow::Kind;

// "Тип (string, integer, …)": the caption names the values the row takes.
QString withChoices(const char* caption, const QStringList& choices) {
    return text(caption) + QStringLiteral(" (") + choices.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// The setter is left empty, so a caller has to test `set` before passing such a row to
// setFromText: calling an empty std::function throws. The value is copied into the getter and
// stays as it was when the rows were built.
PropertyRow readOnly(const char* name, const char* caption, const QString& value) {
    return {QLatin1String(name),
            text(caption),
            Kind::Text,
            [value] { return QVariant(value); },
            nullptr,
            {}};
}

// A field stored as typed, or through `check` (which returns what to store).
PropertyRow textField(const char* name, const QString& caption, QString* field,
                      std::function<QString(const QString&)> check = nullptr,
                      Kind kind = Kind::Text, QStringList choices = {}) {
    // The check finishes before the assignment starts, so a check that throws leaves the old text
    // in the field. Without a check the text is stored exactly as typed, spaces included.
    return {
        QLatin1String(name),
        caption,
        kind,
        [field] { return QVariant(*field); },
        [field, check](const QVariant& v) { *field = check ? check(v.toString()) : v.toString(); },
        std::move(choices)};
}
// Makes plain Text rows with no choices. A caller that needs LongText or Choice passes a QString
// caption instead, through text() or withChoices(), and so reaches the overload that takes a kind.
PropertyRow textField(const char* name, const char* caption, QString* field,
                      std::function<QString(const QString&)> check = nullptr) {
    return textField(name, text(caption), field, std::move(check));
}

// Takes a getter and a setter in place of a pointer, for values that have no double of their own
// to point at, such as the left edge of an object's rectangle. The setter gets the number
// unchecked; a check belongs inside `set`.
PropertyRow numberField(const char* name, const char* caption, std::function<double()> get,
                        std::function<void(double)> set) {
    return {QLatin1String(name),
            text(caption),
            Kind::Number,
            [get] { return QVariant(get()); },
            [set](const QVariant& v) { set(v.toDouble()); },
            {}};
}
// Unlike in textField, `check` is called without a test for null, so one must be given. It returns
// the number to store, which may differ from the one passed in, and a throw from it leaves the
// field as it was.
PropertyRow numberField(const char* name, const char* caption, double* field,
                        std::function<double(double)> check) {
    return numberField(
        name, caption, [field] { return *field; }, [field, check](double v) { *field = check(v); });
}

// Stores the variant's bool with no check of its own; typed words are turned into a bool earlier,
// in setFromText.
PropertyRow flagField(const char* name, const char* caption, bool* field) {
    return {QLatin1String(name),
            text(caption),
            Kind::Flag,
            [field] { return QVariant(*field); },
            [field](const QVariant& v) { *field = v.toBool(); },
            {}};
}

// `orBlack`: an empty value stores black, for the colours that cannot be none.
PropertyRow colorField(const char* name, const char* caption, QColor* field, bool orBlack) {
    return {QLatin1String(name),
            text(caption),
            Kind::Color,
            [field] { return QVariant(*field); },
            [field, orBlack](const QVariant& v) {
                // An invalid QColor stands for "no colour". With `orBlack` false it is stored as
                // it is and displayText shows an empty string; with `orBlack` true black is stored
                // and the row then reads #000000.
                const QColor c = v.value<QColor>();
                *field = c.isValid() || !orBlack ? c : QColor(Qt::black);
            },
            {}};
}

// One QFlags value holds both directions, so the "align" and "valign" rows of an object read and
// write the same field; `horizontal` picks the half that a row works on.
PropertyRow alignmentField(const char* name, const char* caption, ReportObject* o,
                           bool horizontal) {
    const QStringList& choices = horizontal ? horizontalAlignments() : verticalAlignments();
    return {QLatin1String(name),
            withChoices(caption, choices),
            Kind::Choice,
            [o, horizontal] {
                return QVariant(horizontal ? horizontalAlignmentName(o->alignment)
                                           : verticalAlignmentName(o->alignment));
            },
            [o, horizontal](const QVariant& v) {
                const QString s = v.toString();
                // The mask keeps the other direction's bits and drops the old ones of this
                // direction. Setting AlignLeft on AlignRight | AlignTop gives AlignLeft |
                // AlignTop; without the mask AlignLeft and AlignRight would both be set.
                o->alignment = horizontal ? (o->alignment & Qt::AlignVertical_Mask) |
                                                validate::horizontalAlignment(s)
                                          : (o->alignment & Qt::AlignHorizontal_Mask) |
                                                validate::verticalAlignment(s);
            },
            choices};
}

} // namespace

QString displayText(const PropertyRow& row) {
    const QVariant v = row.get();
    switch (row.kind) {
    case Kind::Number:
        // Ten significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, and 210.0 as
        // 210. A value with more digits is shown rounded while the field keeps its full precision,
        // until the shown text is written back.
        return QString::number(v.toDouble(), 'g', 10);
    case Kind::Flag:
        return flagText(v.toBool());
    case Kind::Color: {
        const QColor c = v.value<QColor>();
        // name() gives #rrggbb without the alpha channel. An invalid colour becomes an empty text,
        // since name() alone would return #000000 and make "none" look like black.
        return c.isValid() ? c.name() : QString();
    }
    // These kinds already hold text. They are listed instead of a default branch so that a
    // compiler can warn when a new kind is not handled here.
    case Kind::Text:
    case Kind::Choice:
    case Kind::LongText:
        break;
    }
    return v.toString();
}

// The typed text is converted before the setter is called, so a failed conversion that throws
// never reaches the template. The row must have a setter. Two checks may apply in turn: for a font
// size, validate::number on the text, then validate::fontSize on the number.
void setFromText(const PropertyRow& row, const QString& typed) {
    switch (row.kind) {
    case Kind::Number:
        row.set(validate::number(typed));
        return;
    case Kind::Flag:
        row.set(validate::flag(typed));
        return;
    case Kind::Color:
        row.set(validate::color(typed));
        return;
    case Kind::Text:
    case Kind::Choice:
    case Kind::LongText:
        row.set(typed);
        return;
    }
}

std::vector<PropertyRow> reportProperties(const ReportTemplate& report) {
    return {readOnly("version", "Версия формата", QString::number(report.version))};
}

// The rows hold the address of `parameter`, not a copy. If its container moves its elements, for
// example when it grows, rows built earlier point at the wrong place.
std::vector<PropertyRow> parameterProperties(ReportParameter& parameter) {
    ReportParameter* p = &parameter;
    return {
        textField("name", "Имя", &p->name, validate::plainName),
        textField("caption", "Заголовок", &p->caption),
        textField("type", withChoices("Тип", parameterTypes()), &p->type, validate::parameterType,
                  Kind::Choice, parameterTypes()),
        textField("default", "Значение по умолчанию (выражение)", &p->defaultValue),
    };
}

// The checks for name, master and parameters need the whole report as well as this dataset. They
// read both at the moment of the edit, not when the rows are built, so they see changes made in
// between; both must outlive the rows.
std::vector<PropertyRow> datasetProperties(const ReportTemplate& report, ReportDataset& dataset) {
    const ReportTemplate* t = &report;
    ReportDataset* d = &dataset;
    return {
        textField("name", "Имя", &d->name,
                  [t, d](const QString& v) { return validate::datasetName(*t, *d, v); }),
        textField("master", "Главный набор", &d->master,
                  [t, d](const QString& v) { return validate::masterDataset(*t, *d, v); }),
        {QStringLiteral("params"),
         text("Параметры (ИМЯ=выражение; …)"),
         Kind::Text,
         [d] { return QVariant(datasetParamsText(d->params)); },
         [t, d](const QVariant& v) { d->params = validate::datasetParams(*t, *d, v.toString()); },
         {}},
        textField("sql", text("SQL (значения передаются параметрами :ИМЯ):"), &d->sql, nullptr,
                  Kind::LongText),
    };
}

std::vector<PropertyRow> pageProperties(ReportPage& page) {
    ReportPage* p = &page;
    // The member pointer does two jobs: it gives the address the row reads and writes, and it
    // tells the check which margin is being set, so that the check can look at the rest of the
    // page. The lambdas copy `p` and `field`, so the rows stay usable after this function returns.
    auto margin = [p](const char* name, const char* caption, double ReportPage::*field) {
        return numberField(name, caption, &(p->*field),
                           [p, field](double v) { return validate::pageMargin(*p, field, v); });
    };
    return {
        textField("name", "Имя", &p->name),
        numberField("paperWidth", "Ширина бумаги, мм", &p->paperWidth, validate::paperSize),
        numberField("paperHeight", "Высота бумаги, мм", &p->paperHeight, validate::paperSize),
        flagField("landscape", "Альбомная", &p->landscape),
        margin("marginLeft", "Поле слева, мм", &ReportPage::marginLeft),
        margin("marginTop", "Поле сверху, мм", &ReportPage::marginTop),
        margin("marginRight", "Поле справа, мм", &ReportPage::marginRight),
        margin("marginBottom", "Поле снизу, мм", &ReportPage::marginBottom),
    };
}

// Which rows appear depends on the band's type at the time of the call. The type itself is shown
// read-only, so an edit through these rows cannot make the set of rows out of date.
std::vector<PropertyRow> bandProperties(const ReportTemplate& report, ReportBand& band) {
    const ReportTemplate* t = &report;
    ReportBand* b = &band;
    std::vector<PropertyRow> rows = {
        readOnly("type", "Тип", bandCaption(b->type)),
        textField("name", "Имя", &b->name),
        numberField("height", "Высота", &b->height, validate::nonNegative),
    };
    // The dataset row is added just for bands that isDataBand accepts, and the condition row just
    // for group headers; for other types a stored value is kept but not shown.
    if (isDataBand(b->type))
        rows.push_back(textField("dataset", "Набор данных", &b->dataset,
                                 [t](const QString& v) { return validate::bandDataset(*t, v); }));
    if (b->type == BandType::GroupHeader)
        rows.push_back(
            textField("condition", "Условие группы", &b->condition, validate::groupCondition));
    rows.push_back(textField("outline", "Оглавление", &b->outline, validate::outlineText));
    return rows;
}

namespace {

// The rows of a text's font, alignment and colour.
std::vector<PropertyRow> textStyleRows(ReportObject* o) {
    // These rows are shared by plain and rich text objects, so a row added here appears for both.
    // The font name is trimmed but not checked against the installed fonts.
    return {
        textField("font", "Шрифт", &o->font.family, [](const QString& v) { return v.trimmed(); }),
        numberField("fontSize", "Размер шрифта", &o->font.size, validate::fontSize),
        flagField("bold", "Жирный", &o->font.bold),
        flagField("italic", "Курсив", &o->font.italic),
        flagField("underline", "Подчеркнутый", &o->font.underline),
        alignmentField("align", "Выравнивание", o, true),
        alignmentField("valign", "По вертикали", o, false),
        flagField("wrap", "Перенос слов", &o->wordWrap),
        flagField("autoHeight", "Автовысота", &o->autoHeight),
        flagField("expressions", "Выражения в [ ]", &o->expressions),
    };
}

// `message` is captured as a bare pointer and read when the setter runs, long after this call, so
// it has to be a string literal or something else that lives as long as the row.
PropertyRow choiceField(const char* name, const char* caption, QString* field,
                        const QStringList& choices, const char* message) {
    return textField(
        name, withChoices(caption, choices), field,
        [choices, message](const QString& v) {
            const QString t = v.trimmed();
            // The comparison is case-sensitive and made after trimming. With the choices sum and
            // count, " sum " is stored as "sum", while "Sum" throws ReportError and the field
            // keeps its old value.
            if (!choices.contains(t))
                throw ReportError(text(message));
            return t;
        },
        Kind::Choice, choices);
}

// The rows of a cross-tab's or chart's data: the dataset and the expressions over its rows.
std::vector<PropertyRow> dataRows(const ReportTemplate* t, ReportObject* o, bool chart) {
    // A cross-tab and a chart use the same fields and the same row names; `chart` changes captions
    // alone. The chart's categories are the cross-tab's rows, and its series are the columns.
    auto expression = [](const QString& v) { return validate::expression(v); };
    return {
        textField("dataset", "Набор данных", &o->dataset,
                  [t](const QString& v) { return validate::bandDataset(*t, v); }),
        textField("rows", chart ? "Категории (выражение)" : "Строки (выражение)", &o->rows,
                  [](const QString& v) { return validate::requiredExpression(v); }),
        textField("columns", chart ? "Ряды (выражение, можно пусто)" : "Столбцы (выражение)",
                  &o->columns, expression),
        textField("value", "Значение (выражение)", &o->value, expression),
        choiceField("function", "Итог", &o->function, totalFunctions(), "Ожидается sum или count"),
    };
}

} // namespace

// Puts the rows together in three steps: those common to objects, those of the object's type, then
// frame and fill. The order of the result is the order of the calls. Moving an edge goes through
// moveLeft or moveTop, which keep the size: an object at 10 with width 50, moved to 30, ends at
// 80, whereas setLeft would hold the right edge at 60 and shrink the width to 30.
std::vector<PropertyRow> objectProperties(const ReportTemplate& report, ReportObject& object) {
    const ReportTemplate* t = &report;
    ReportObject* o = &object;
    std::vector<PropertyRow> rows = {
        readOnly("kind", "Вид", objectCaption(o->type)),
        textField("name", "Имя", &o->name),
        numberField(
            "left", "Слева", [o] { return o->geometry.left(); },
            [o](double v) { o->geometry.moveLeft(v); }),
        numberField(
            "top", "Сверху", [o] { return o->geometry.top(); },
            [o](double v) { o->geometry.moveTop(v); }),
        numberField(
            "width", "Ширина", [o] { return o->geometry.width(); },
            [o](double v) { o->geometry.setWidth(validate::objectSize(*o, v)); }),
        numberField(
            "height", "Высота", [o] { return o->geometry.height(); },
            [o](double v) { o->geometry.setHeight(validate::objectSize(*o, v)); }),
    };
    // Copies the rows, closures included, so a temporary vector or a braced list can be passed;
    // the closures keep pointers to the object, not to the list.
    auto add = [&rows](const std::vector<PropertyRow>& more) {
        rows.insert(rows.end(), more.begin(), more.end());
    };
    switch (o->type) {
    case ReportObject::Type::Text:
        add(textStyleRows(o));
        add({
            textField("formatKind", withChoices("Вид формата", formatKinds()), &o->formatKind,
                      validate::formatKind, Kind::Choice, formatKinds()),
            textField("format", "Формат (#,##0.00; dd.mm.yyyy)", &o->format),
            colorField("color", "Цвет текста", &o->textColor, true),
            textField("text", text("Текст (выражения в квадратных скобках):"), &o->text, nullptr,
                      Kind::LongText),
        });
        break;
    case ReportObject::Type::RichText:
        add(textStyleRows(o));
        add({
            colorField("color", "Цвет текста", &o->textColor, true),
            textField("text",
                      text("Текст: <b>, <i>, <u>, <font color>, <p>, <br>; выражения в "
                           "квадратных скобках:"),
                      &o->text, validate::richText, Kind::LongText),
        });
        break;
    case ReportObject::Type::Barcode:
        // The field `kind` gets the row name "barcodeKind" because "kind" is already the read-only
        // row with the object's type. A chart stores its own kind in the same field, under
        // "chartKind".
        add({
            choiceField("barcodeKind", "Вид штрихкода", &o->kind, barcodeKinds(),
                        "Неизвестный вид штрихкода"),
            flagField("showText", "Текст под штрихкодом", &o->showText),
            flagField("expressions", "Выражения в [ ]", &o->expressions),
            colorField("color", "Цвет", &o->textColor, true),
            textField("text", text("Значение (выражения в квадратных скобках):"), &o->text, nullptr,
                      Kind::LongText),
        });
        break;
    case ReportObject::Type::CheckBox:
        add({
            textField("condition", "Отмечен, когда (выражение)", &o->condition,
                      [](const QString& v) { return validate::expression(v); }),
            colorField("color", "Цвет", &o->textColor, true),
        });
        break;
    case ReportObject::Type::CrossTab:
        add(dataRows(t, o, false));
        // The cross-tab reuses fields of the text object: `text` holds the title of the corner
        // cell. Just the font's name and size are offered here, without bold, italic or alignment.
        add({
            flagField("totals", "Итоги строк и столбцов", &o->totals),
            textField("font", "Шрифт", &o->font.family,
                      [](const QString& v) { return v.trimmed(); }),
            numberField("fontSize", "Размер шрифта", &o->font.size, validate::fontSize),
            textField("format", "Формат чисел (#,##0.00)", &o->format),
            colorField("color", "Цвет текста", &o->textColor, true),
            textField("text", "Заголовок угла", &o->text),
        });
        break;
    case ReportObject::Type::Chart:
        add(dataRows(t, o, true));
        // `showText`, which for a barcode switches the text under it, switches the legend of a
        // chart.
        add({
            choiceField("chartKind", "Вид диаграммы", &o->kind, chartKinds(),
                        "Ожидается bar, line или pie"),
            flagField("legend", "Легенда", &o->showText),
            textField("text", text("Заголовок (выражения в квадратных скобках):"), &o->text,
                      nullptr, Kind::LongText),
        });
        break;
    case ReportObject::Type::Rect:
        rows.push_back({QStringLiteral("gradient"),
                        text("Градиент (horizontal, vertical или пусто)"), Kind::Choice,
                        [o] { return QVariant(gradientName(o->gradient)); },
                        [o](const QVariant& v) {
                            const QString t = v.toString().trimmed();
                            if (!gradientNames().contains(t))
                                throw ReportError(text("Ожидается horizontal, vertical или пусто"));
                            // The position in gradientNames() is cast to the enum, so the list and
                            // the enumerators must keep the same order: the second name is stored
                            // as Gradient(1). The test above rules out the -1 that indexOf returns
                            // for an unknown name.
                            o->gradient = Gradient(gradientNames().indexOf(t));
                        },
                        gradientNames()});
        break;
    // Lines and images have no rows of their own here and go on to the common ones below.
    default:
        break;
    }
    // A line has neither sides to frame nor an area to fill, so it skips both rows; the frame's
    // width and colour below serve as the width and colour of the line itself.
    const bool line = o->type == ReportObject::Type::Line;
    if (!line)
        rows.push_back({QStringLiteral("frame"),
                        text("Рамка (all, left, top, right, bottom)"),
                        Kind::Text,
                        [o] { return QVariant(frameText(o->frame)); },
                        [o](const QVariant& v) { o->frame = validate::frame(v.toString()); },
                        {}});
    rows.push_back(
        numberField("frameWidth", "Толщина линии", &o->frameWidth, validate::nonNegative));
    rows.push_back(colorField("frameColor", "Цвет линии", &o->frameColor, true));
    // Passing false lets the fill be cleared to none, unlike the text and line colours, which fall
    // back to black. For a cross-tab the same field colours the headings.
    if (!line)
        rows.push_back(colorField(
            "fill", o->type == ReportObject::Type::CrossTab ? "Заливка заголовков" : "Заливка",
            &o->fillColor, false));
    if (o->type == ReportObject::Type::Rect)
        rows.push_back(colorField("gradientEnd", "Второй цвет градиента", &o->gradientEnd, false));
    return rows;
}

std::vector<PropertyRow> dialogProperties(ReportDialog& dialog) {
    ReportDialog* d = &dialog;
    return {
        textField("name", "Имя", &d->name),
        textField("caption", "Заголовок окна", &d->caption),
    };
}

std::vector<PropertyRow> controlProperties(ReportDialog& dialog, DialogControl& control) {
    ReportDialog* d = &dialog;
    DialogControl* c = &control;
    std::vector<PropertyRow> rows = {readOnly("kind", "Вид", controlCaption(c->type))};
    // A label takes no input, so it gets no name, default or other value rows, and the function
    // ends here.
    if (c->type == DialogControl::Type::Label) {
        rows.push_back(textField("caption", "Текст", &c->caption));
        return rows;
    }
    rows.push_back(textField("name", "Имя (читается в выражениях)", &c->name, validate::plainName));
    rows.push_back(textField("caption", "Подпись", &c->caption));
    rows.push_back(textField("default", "Значение по умолчанию (выражение)", &c->defaultValue,
                             [](const QString& v) { return validate::expression(v); }));
    if (c->type == DialogControl::Type::Combo)
        rows.push_back({QStringLiteral("items"),
                        text("Элементы списка (через ;)"),
                        Kind::Text,
                        [c] { return QVariant(c->items.join(QLatin1Char(';'))); },
                        [c](const QVariant& v) {
                            // Empty parts are dropped but spaces are kept: "a;; b;" gives "a" and
                            // " b". The semicolon has no escape, so an item cannot contain one.
                            c->items = v.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
                        },
                        {}});
    if (c->type == DialogControl::Type::Date)
        rows.push_back(
            textField("periodEnd", "Конец периода (имя поля даты)", &c->periodEnd,
                      [d, c](const QString& v) { return validate::periodEnd(*d, *c, v); }));
    return rows;
}

// The switch has no default, so a compiler can warn when a new band type lacks a caption. The
// empty string at the end is for a value outside the enum.
QString bandCaption(BandType type) {
    switch (type) {
    case BandType::ReportTitle:
        return text("Заголовок отчета");
    case BandType::PageHeader:
        return text("Заголовок страницы");
    case BandType::ColumnHeader:
        return text("Заголовок колонок");
    case BandType::MasterData:
        return text("Данные");
    case BandType::DetailData:
        return text("Подчиненные данные");
    case BandType::GroupHeader:
        return text("Заголовок группы");
    case BandType::GroupFooter:
        return text("Подвал группы");
    case BandType::Summary:
        return text("Итоги отчета");
    case BandType::PageFooter:
        return text("Подвал страницы");
    }
    return {};
}

// Supplies the text of the read-only "kind" row. As in bandCaption, a new object type needs a case
// here, or its caption comes out empty.
QString objectCaption(ReportObject::Type type) {
    switch (type) {
    case ReportObject::Type::Text:
        return text("Текст");
    case ReportObject::Type::Line:
        return text("Линия");
    case ReportObject::Type::Rect:
        return text("Прямоугольник");
    case ReportObject::Type::Image:
        return text("Рисунок");
    case ReportObject::Type::Barcode:
        return text("Штрихкод");
    case ReportObject::Type::RichText:
        return text("Форматированный текст");
    case ReportObject::Type::CheckBox:
        return text("Флажок");
    case ReportObject::Type::CrossTab:
        return text("Кросс-таблица");
    case ReportObject::Type::Chart:
        return text("Диаграмма");
    }
    return {};
}

// Same pattern for the controls of a form. The caption of a check control equals that of a check
// box object, so the text alone does not tell the two apart.
QString controlCaption(DialogControl::Type type) {
    switch (type) {
    case DialogControl::Type::Label:
        return text("Надпись");
    case DialogControl::Type::Edit:
        return text("Поле ввода");
    case DialogControl::Type::Combo:
        return text("Список");
    case DialogControl::Type::Date:
        return text("Дата");
    case DialogControl::Type::Check:
        return text("Флажок");
    }
    return {};
}

} // namespace brindova::report
