/*
 * Checks the functions that turn a value typed by the user into the value to store, or refuse it
 * with a message. A single table holds the checks: each row runs one function on a small parsed
 * template and turns its result into text. The loop at the end puts the message of a ReportError
 * in place of that text, so accepted and refused values are compared in the same way.
 */
#include "TestPrinters.h"
#include "report/ReportError.h"
#include "report/ReportTemplate.h"
#include "report/TemplateValidator.h"

#include <gtest/gtest.h>

#include <functional>

using namespace brindova::report;

namespace {

// Lines already depends on Sales through its master, so any link from Sales to Lines closes a
// cycle. The empty page element supplies the default paper and margins for the margin rows.
const char* kSample = R"x(<report>
  <dataset name="Sales"><sql>select * from DOC_EXP</sql></dataset>
  <dataset name="Lines" master="Sales"><sql>select * from DOC_EXP_CNT</sql></dataset>
  <page/>
</report>)x";

// One value typed into the designer: what is stored (as text), or the message that refuses it.
struct Check {
    // Shown by SCOPED_TRACE when the row fails; it plays no part in the comparison.
    const char* what;
    // Delays the call until the loop, where a ReportError can be caught for this row alone.
    std::function<QString()> run;
    // Either the stored value as text or the complete error message; nothing in the row says which
    // of the two is meant.
    const char* expected;
};

// Formats with Qt's default of six significant digits, enough for values such as 199.5; a longer
// number in a row would be compared rounded.
QString number(double v) {
    return QString::number(v);
}

TEST(TemplateValidator, StoresAValueOrRefusesItWithTheMessageForTheUser) {
    // Constant, so an accepted value is never stored in it: each row sees the same datasets, and
    // the order of the rows doesn't matter.
    const ReportTemplate t = parseTemplate(QString::fromUtf8(kSample));
    // Both references point into t and stand for the dataset being edited. That is why Sales may
    // take the name "SALES", which is only its own in other letters, while Lines may not take
    // "sales".
    const ReportDataset& sales = t.datasets.at(0);
    const ReportDataset& lines = t.datasets.at(1);
    const ReportPage& a4 = t.pages.at(0); // 210 x 297 mm, margins of 10 mm
    // They differ only in type, which decides whether a negative size is allowed: -5 is kept for
    // the line and refused for the rectangle.
    ReportObject line, rect;
    line.type = ReportObject::Type::Line;
    rect.type = ReportObject::Type::Rect;
    auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
    namespace v = validate;

    // The rows capture the locals above by reference, so they can run only within this test. The
    // margin rows meet at a limit: with 10 mm on the other side 199.5 makes 209.5 and fits into
    // 210, while 200 makes exactly 210 and is refused. Blank input isn't treated alike everywhere:
    // a colour becomes an invalid QColor, shown as "0", and a master or a format may be empty, but
    // a group condition may not.
    const std::vector<Check> checks = {
        {"number with a comma", [&] { return number(v::number(s(" 12,5 "))); }, "12.5"},
        {"number", [&] { return number(v::number(s("широко"))); }, "«широко» не является числом"},
        {"negative", [&] { return number(v::nonNegative(-1)); },
         "Значение не может быть отрицательным"},
        {"flag", [&] { return flagText(v::flag(s(" TRUE "))); }, "да"},
        {"flag 0", [&] { return flagText(v::flag(s("0"))); }, "нет"},
        {"flag as shown", [&] { return flagText(v::flag(s(" Да "))); }, "да"},
        {"flag as shown, no", [&] { return flagText(v::flag(s("нет"))); }, "нет"},
        {"not a flag", [&] { return flagText(v::flag(s("может быть"))); },
         "Ожидается «да» или «нет»"},
        {"colour", [&] { return v::color(s("#FF0000")).name(); }, "#ff0000"},
        {"no colour", [&] { return QString::number(v::color(s("  ")).isValid()); }, "0"},
        {"bad colour", [&] { return v::color(s("зелёный")).name(); }, "Неверный цвет «зелёный»"},
        {"name", [&] { return v::plainName(s("Сумма_1")); }, "Сумма_1"},
        {"name with a blank", [&] { return v::plainName(s("Сумма 1")); },
         "Имя: буквы, цифры и «_»"},
        {"name from a digit", [&] { return v::plainName(s("1я")); }, "Имя: буквы, цифры и «_»"},
        {"parameter type", [&] { return v::parameterType(s(" date ")); }, "date"},
        {"unknown parameter type", [&] { return v::parameterType(s("money")); },
         "Неизвестный тип «money»"},
        {"dataset keeps its name", [&] { return v::datasetName(t, sales, s("SALES")); }, "SALES"},
        {"dataset takes another's name", [&] { return v::datasetName(t, lines, s("sales")); },
         "Набор «sales» уже есть"},
        {"dataset name not plain", [&] { return v::datasetName(t, lines, s("Lines 2")); },
         "Имя: буквы, цифры и «_»"},
        {"no master", [&] { return v::masterDataset(t, lines, QString()); }, ""},
        {"master", [&] { return v::masterDataset(t, lines, s("Sales")); }, "Sales"},
        {"itself as master", [&] { return v::masterDataset(t, sales, s("sales")); },
         "Нет набора данных «sales»"},
        {"unknown master", [&] { return v::masterDataset(t, lines, s("Нет")); },
         "Нет набора данных «Нет»"},
        {"master that needs this dataset", [&] { return v::masterDataset(t, sales, s("Lines")); },
         "Наборы данных ссылаются друг на друга по кругу: «Sales» → «Lines» → «Sales»"},
        {"dataset parameters",
         [&] {
             // Blanks around names and expressions are removed, and the empty entry between the
             // two semicolons is skipped, not reported as a parameter without a name.
             return datasetParamsText(v::datasetParams(t, lines, s(" ID = Sales.ID ;; С=Date() ")));
         },
         "ID=Sales.ID; С=Date()"},
        {"dataset parameter without a name",
         [&] { return datasetParamsText(v::datasetParams(t, lines, s("=1"))); },
         "Параметр записывается как ИМЯ=выражение"},
        {"dataset parameter reading its own dataset",
         [&] { return datasetParamsText(v::datasetParams(t, sales, s("ID=Sales.ID"))); },
         "Наборы данных ссылаются друг на друга по кругу: «Sales» → «Sales»"},
        {"dataset parameter reading a dataset that needs this one",
         [&] { return datasetParamsText(v::datasetParams(t, sales, s("ID=<Lines.\"ID\">"))); },
         "Наборы данных ссылаются друг на друга по кругу: «Sales» → «Lines» → «Sales»"},
        {"paper", [&] { return number(v::paperSize(148)); }, "148"},
        {"no paper", [&] { return number(v::paperSize(0)); }, "Неверный размер"},
        {"too much paper", [&] { return number(v::paperSize(5001)); }, "Неверный размер"},
        {"margin", [&] { return number(v::pageMargin(a4, &ReportPage::marginLeft, 199.5)); },
         "199.5"},
        {"margins meet", [&] { return number(v::pageMargin(a4, &ReportPage::marginRight, 200)); },
         "Поля больше страницы"},
        {"negative margin", [&] { return number(v::pageMargin(a4, &ReportPage::marginTop, -1)); },
         "Значение не может быть отрицательным"},
        {"band dataset", [&] { return v::bandDataset(t, s("lines")); }, "lines"},
        {"unknown band dataset", [&] { return v::bandDataset(t, s("Нет")); },
         "Нет набора данных «Нет»"},
        {"group condition", [&] { return v::groupCondition(s("[Sales.HALL]")); }, "[Sales.HALL]"},
        {"empty group condition", [&] { return v::groupCondition(s("  ")); },
         "У группы должно быть условие"},
        {"line runs backwards", [&] { return number(v::objectSize(line, -5)); }, "-5"},
        {"negative rectangle", [&] { return number(v::objectSize(rect, -5)); },
         "Значение не может быть отрицательным"},
        {"font size", [&] { return number(v::fontSize(500)); }, "500"},
        {"no font size", [&] { return number(v::fontSize(0)); }, "Неверный размер шрифта"},
        {"alignment", [&] { return horizontalAlignmentName(v::horizontalAlignment(s("right"))); },
         "right"},
        {"justified", [&] { return horizontalAlignmentName(v::horizontalAlignment(s("justify"))); },
         "Ожидается left, center или right"},
        {"vertical alignment",
         [&] { return verticalAlignmentName(v::verticalAlignment(s("center"))); }, "center"},
        {"middle", [&] { return verticalAlignmentName(v::verticalAlignment(s("middle"))); },
         "Ожидается top, center или bottom"},
        {"format kind", [&] { return v::formatKind(s(" number ")); }, "number"},
        {"no format", [&] { return v::formatKind(QString()); }, ""},
        {"unknown format", [&] { return v::formatKind(s("money")); },
         "Ожидается number, date или пусто"},
        {"frame", [&] { return frameText(v::frame(s(" bottom , left "))); }, "left,bottom"},
        {"whole frame", [&] { return frameText(v::frame(s("top,all"))); }, "all"},
        {"bad frame", [&] { return frameText(v::frame(s("left,diagonal"))); },
         "Сторона рамки: all, left, top, right или bottom"},
    };
    for (const Check& c : checks) {
        // All rows share the one EXPECT_EQ below, so its position alone wouldn't tell which of
        // them failed.
        SCOPED_TRACE(c.what);
        QString got;
        try {
            got = c.run();
        } catch (const ReportError& e) {
            // Only ReportError counts as a refusal. Any other exception leaves the loop and fails
            // the test, and the remaining rows don't run.
            got = e.message();
        }
        // Compares the whole string, so a changed word in a message fails its row. A value wrongly
        // accepted or wrongly refused shows up here too, as a value where a message was expected
        // or the reverse.
        EXPECT_EQ(got, QString::fromUtf8(c.expected));
    }
}

} // namespace
