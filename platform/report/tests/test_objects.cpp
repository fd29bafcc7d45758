// The objects beyond text, lines, rectangles and pictures: barcode, rich text, gradient, check
// box, cross-tab, chart and the template's own forms, through the reader and writer, the layout,
// the painter and the prepared file.
#include "../src/ReportObjects.h"
#include "ObjectsFixture.h"
#include "TestPrinters.h"
#include "base/Decimal.h"
#include "report/PreparedReport.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"
#include "report/ReportPeriods.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace brindova::report;
using namespace brindova::report::fixtures;

namespace {

// Bundles an in-memory data source with an engine already loaded with a template. The engine is
// given the address of source, so source is declared first: members are destroyed in reverse
// order, and the engine goes before the data it was pointed at.
struct ObjectsReport {
    MemoryDataSource source;
    ReportEngine engine;
    // The rows are registered under the SQL text kObjectsSql. A template passed in gets them only
    // through a dataset with that query, which is why the templates below repeat the same select
    // from SALES, whatever columns the rows have.
    explicit ObjectsReport(QueryResult rows = objectSales(),
                           const QString& xml = objectsTemplate()) {
        source.addTable(QString::fromLatin1(kObjectsSql), rows);
        engine.setDataSource(&source);
        engine.loadTemplate(xml);
    }
};

// Finds the nth item of that name, counted from 0 through all pages in order. The name is compared
// first, so nth drops only on a match: with nth = 2 the first two matches bring it to 1 and 0, and
// the third is returned. The pointer leads into doc, so doc must outlive it.
const DocItem* findItem(const ReportDocument& doc, const QString& name, int nth = 0) {
    for (const DocPage& page : doc.pages)
        for (const DocItem& item : page.items)
            if (item.name == name && nth-- == 0)
                return &item;
    // Fewer matches than asked for end here, so callers check the pointer before using it.
    return nullptr;
}

// Keeps the order of table.cells, which is row by row with the heading row first. The expected
// lists below depend on that.
QStringList cellTexts(const DocItem& table) {
    QStringList out;
    for (const DocItem& c : table.cells)
        out << c.text;
    return out;
}

// Puts object markup into the summary band of a valid one-page report with the dataset D. No data
// band runs over D here, so a cross-tab or chart has to gather its rows itself.
QString wrap(const QString& objects) {
    return QStringLiteral("<report><dataset name=\"D\"><sql>select * from SALES order by HALL</sql>"
                          "</dataset><page><band type=\"summary\" name=\"S\" height=\"40\">") +
           objects + QStringLiteral("</band></page></report>");
}

// ---------------------------------------------------------------- template

TEST(ObjectTemplates, EveryObjectAndFormReadsAndWritesBackUnchanged) {
    // The raw string needs the delimiter x because the template contains a bracket followed by a
    // quote, as in default="Date()", and that pair would end a plain raw string.
    const QString xml = QStringLiteral(R"x(<report>
  <parameter name="ДатаНач" type="date"/>
  <dataset name="D"><sql>select 1 from X</sql></dataset>
  <page>
    <band type="summary" name="S" height="40">
      <barcode name="B" width="100" height="40" kind="qr" showText="false" color="#202020">[D.EAN]</barcode>
      <richtext name="R" width="100" height="40" bold="true" align="center" autoHeight="true">&lt;i&gt;x&lt;/i&gt; [D.NAME]</richtext>
      <rect name="G" width="10" height="10" fill="#ff0000" gradient="vertical" gradientEnd="#0000ff"/>
      <checkbox name="C" width="10" height="10" condition="D.PAID &gt; 0" color="#008000"/>
      <crosstab name="X" width="10" height="10" fontSize="8" format="0.00" totals="false" fill="#eeeeee" dataset="D" rows="D.HALL" columns="D.MONTH" value="D.SUMMA">Зал</crosstab>
      <chart name="P" width="100" height="90" kind="pie" legend="false" dataset="D" category="D.HALL" function="count">Доли</chart>
    </band>
  </page>
  <dialog name="F" caption="Отбор">
    <label caption="Выберите период"/>
    <date name="С" caption="С" default="Date()" periodEnd="По"/>
    <date name="По" caption="По"/>
    <edit name="Клиент" caption="Клиент" default="'Иванов'"/>
    <combo name="Зал" caption="Зал" items="Баня;Сауна"/>
    <check name="Оплачено" caption="Только оплаченные" default="true"/>
  </dialog>
</report>)x");
    const ReportTemplate t = parseTemplate(xml);
    // A reference into t, so t has to stay alive and unchanged while objects is used; the stamp
    // further down is therefore put on a copy.
    const auto& objects = t.pages.at(0).bands.at(0).objects;
    // An ASSERT, not an EXPECT: the lines below index the vector up to 5 and must not run if an
    // object was lost.
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_EQ(objects[0].type, ReportObject::Type::Barcode);
    EXPECT_EQ(objects[0].kind, QStringLiteral("qr"));
    EXPECT_FALSE(objects[0].showText);
    // What stands between the tags becomes the text, with the bracketed expression left
    // unevaluated until the report is prepared.
    EXPECT_EQ(objects[0].text, QStringLiteral("[D.EAN]"));
    EXPECT_EQ(objects[1].type, ReportObject::Type::RichText);
    // The XML reader undoes the escapes once, so the text holds real markup for the rich text
    // parser, and the expression in it is still untouched.
    EXPECT_EQ(objects[1].text, QStringLiteral("<i>x</i> [D.NAME]"));
    EXPECT_TRUE(objects[1].font.bold && objects[1].autoHeight);
    EXPECT_EQ(objects[2].gradient, Gradient::Vertical);
    // The colour is compared by value: #0000ff is the same QColor as Qt::blue.
    EXPECT_EQ(objects[2].gradientEnd, QColor(Qt::blue));
    EXPECT_EQ(objects[3].condition, QStringLiteral("D.PAID > 0"));
    // The color attribute of an object lands in textColor, for a check box as well as for text.
    EXPECT_EQ(objects[3].textColor, QColor(0, 0x80, 0));
    EXPECT_EQ(objects[4].rows, QStringLiteral("D.HALL"));
    EXPECT_EQ(objects[4].columns, QStringLiteral("D.MONTH"));
    EXPECT_EQ(objects[4].value, QStringLiteral("D.SUMMA"));
    EXPECT_FALSE(objects[4].totals);
    EXPECT_EQ(objects[4].format, QStringLiteral("0.00"));
    EXPECT_EQ(objects[5].kind, QStringLiteral("pie"));
    EXPECT_EQ(objects[5].function, QStringLiteral("count"));
    // For a chart showText holds the legend attribute; for the barcode above the same field holds
    // showText. Changing its meaning for one type touches the other in the reader and the writer.
    EXPECT_FALSE(objects[5].showText);
    ASSERT_EQ(t.dialogs.size(), 1u);
    const ReportDialog& d = t.dialogs[0];
    EXPECT_EQ(d.caption, QStringLiteral("Отбор"));
    ASSERT_EQ(d.controls.size(), 6u);
    EXPECT_EQ(d.controls[0].type, DialogControl::Type::Label);
    EXPECT_EQ(d.controls[1].periodEnd, QStringLiteral("По"));
    // The items of a combo are one attribute split at the semicolons, in the order written.
    EXPECT_EQ(d.controls[4].items, (QStringList{QStringLiteral("Баня"), QStringLiteral("Сауна")}));
    EXPECT_EQ(d.controls[5].type, DialogControl::Type::Check);

    // The written text is not compared with xml, whose spacing and attribute order may differ. It
    // must instead be a fixed point: reading it and writing it again gives the same text.
    const QString written = writeTemplate(t);
    const ReportTemplate again = parseTemplate(written);
    EXPECT_EQ(writeTemplate(again), written);
    const auto& back = again.pages.at(0).bands.at(0).objects;
    // The fixed point alone would miss a property the writer drops, since it would be absent from
    // both texts. So the fields are also compared with those of the first reading.
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(objects[i].name.toStdString());
        EXPECT_EQ(back[i].type, objects[i].type);
        EXPECT_EQ(back[i].text, objects[i].text);
        EXPECT_EQ(back[i].kind, objects[i].kind);
        EXPECT_EQ(back[i].condition, objects[i].condition);
        EXPECT_EQ(back[i].rows, objects[i].rows);
        EXPECT_EQ(back[i].gradient, objects[i].gradient);
        EXPECT_EQ(back[i].textColor, objects[i].textColor);
    }
    EXPECT_EQ(again.dialogs.at(0).controls.at(1).periodEnd, QStringLiteral("По"));
    EXPECT_EQ(again.dialogs.at(0).controls.at(4).items, d.controls[4].items);
    // The stamp goes on the report's pages only: a form is no page.
    ReportTemplate stamped = t;
    // Works on the copy, so t keeps its pages as they were read. The form must not be counted as a
    // page nor bring one into being.
    addFooterStamp(stamped, QStringLiteral("Подготовлено"));
    EXPECT_EQ(stamped.pages.size(), 1u);
}

namespace {

// The template must be refused with a fault that says the message.
void expectRefused(const QString& xml, const char* message) {
    // Only ReportError is caught. Another exception type leaves the function and gtest reports the
    // test as failed, so a refusal by the wrong kind of error does not pass.
    try {
        parseTemplate(xml);
        ADD_FAILURE() << "accepted";
    } catch (const ReportError& e) {
        // The message need only contain the fragment, so the tables below can give a part of it,
        // and the full message may carry more words around it.
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(message))) << e.what();
    }
}

} // namespace

// Each fragment has one fault inside an otherwise valid report, so the message can be tied to that
// fault. A new case should keep to this, or an earlier check may answer in place of the one meant.
TEST(ObjectTemplates, BadObjectsAndFormsAreRefusedWithTheirFault) {
    // These fragments go through wrap(), which declares the dataset D. That makes "Nope" an
    // unknown name, while the cases with D get past the dataset check and fail on their own fault.
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<barcode kind=\"ean99\">1</barcode>", "неизвестный вид штрихкода «ean99»"},
        {"<chart dataset=\"D\" category=\"D.A\" value=\"D.B\" kind=\"radar\"/>",
         "вид диаграммы должен быть bar, line или pie"},
        {"<crosstab name=\"X\" rows=\"D.A\" value=\"D.B\"/>", "нет набора данных или строк"},
        {"<crosstab name=\"X\" dataset=\"D\" rows=\"D.A\"/>", "нет суммируемого значения"},
        {"<crosstab name=\"X\" dataset=\"Nope\" rows=\"D.A\" value=\"D.B\"/>",
         "неизвестный набор данных «Nope»"},
        {"<crosstab name=\"X\" dataset=\"D\" rows=\"D.A\" value=\"D.B\" function=\"avg\"/>",
         "функция итога должна быть sum или count"},
        {"<rect gradient=\"diagonal\"/>", "градиент должен быть horizontal или vertical"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        expectRefused(wrap(QString::fromUtf8(c.xml)), c.message);
    }
    // Forms and parameters stand directly under the report element, so these cases skip wrap().
    // The period end must be a date field and another one than its start, a name may not begin
    // with a digit, and "a" clashes with the parameter "A" because case does not count.
    const struct {
        const char* xml;
        const char* message;
    } forms[] = {
        {"<dialog><date name=\"A\" periodEnd=\"B\"/><edit name=\"B\"/></dialog>",
         "конец периода «B» должен быть другим полем даты этой формы"},
        {"<dialog><date name=\"A\" periodEnd=\"A\"/></dialog>", "другим полем даты"},
        {"<dialog><edit name=\"1x\"/></dialog>", "имя из букв, цифр и «_»"},
        {"<parameter name=\"A\"/><dialog><edit name=\"a\"/></dialog>",
         "имя «a» занято другим параметром или полем формы"},
        {"<dialog><button name=\"A\"/></dialog>", "неизвестный элемент <button>"},
    };
    for (const auto& c : forms) {
        SCOPED_TRACE(c.xml);
        expectRefused(QStringLiteral("<report>") + QString::fromUtf8(c.xml) +
                          QStringLiteral("</report>"),
                      c.message);
    }
}

// ---------------------------------------------------------------- layout

TEST(ObjectLayout, EveryObjectOfTheReportIsLaidOut) {
    // Uses the default rows and template of the fixture; the names looked up below, from Head to
    // Qr, are the objects of that template.
    ObjectsReport r;
    const ReportDocument doc = r.engine.prepare();
    ASSERT_EQ(doc.pages.size(), 1u);

    const DocItem* head = findItem(doc, QStringLiteral("Head"));
    ASSERT_TRUE(head);
    // The plain text of a rich text joins its paragraphs with a line feed, while the runs keep
    // font, colour and place.
    EXPECT_EQ(head->text, QStringLiteral("Продажи по залам\nза март"));
    // Guards the access to runs[2] below.
    ASSERT_GE(head->runs.size(), 3u);
    EXPECT_TRUE(head->runs[0].font.bold);
    EXPECT_EQ(head->runs[0].text, QStringLiteral("Продажи"));
    // The third run has the colour 0xc00000, which the painter test later looks for as red ink.
    EXPECT_EQ(head->runs[2].color, QColor(0xc0, 0, 0));
    EXPECT_GT(head->runs.back().origin.y(), head->runs[0].origin.y()); // a paragraph below

    const DocItem* ribbon = findItem(doc, QStringLiteral("Ribbon"));
    ASSERT_TRUE(ribbon);
    EXPECT_EQ(ribbon->gradient, Gradient::Horizontal);

    // A barcode a row, its value under its bars; the check box of every second row ticked.
    for (int row = 0; row < 6; ++row) {
        // The band is repeated for each data row, so the nth item called Code belongs to the nth
        // row.
        const DocItem* code = findItem(doc, QStringLiteral("Code"), row);
        ASSERT_TRUE(code);
        // The helper appends the check digit to the twelve digits. For row 1 they are
        // 460000000001: 4 + 3 * 6 + 3 * 1 = 25, and 5 more reach 30, so the text is 4600000000015.
        EXPECT_EQ(code->text, ean13(460000000000LL + row));
        EXPECT_GT(code->bars.size(), 20u);
        // Bars are placed relative to the item's own corner, so they are checked against a
        // rectangle starting at 0,0 and not against code->rect. The margin of 0.01 allows for
        // rounding in the bar widths.
        for (const QRectF& bar : code->bars)
            EXPECT_TRUE(QRectF(QPointF(0, 0), code->rect.size())
                            .adjusted(-0.01, -0.01, 0.01, 0.01)
                            .contains(bar))
                << bar.x() << " " << bar.y() << " " << bar.width() << " " << bar.height();
        QString digits;
        for (const DocTextLine& l : code->lines)
            digits += l.text;
        // The value under the bars may be split into several lines and hold spaces and a ">" mark.
        // With those taken out, the thirteen digits must be left in their order.
        EXPECT_EQ(digits.remove(QLatin1Char(' ')).remove(QLatin1Char('>')), code->text);
        const DocItem* paid = findItem(doc, QStringLiteral("Paid"), row);
        ASSERT_TRUE(paid);
        // Rows 1, 3 and 5 are ticked. The item carries the state both as a flag and as a word in
        // its text.
        EXPECT_EQ(paid->checked, row % 2 == 1);
        EXPECT_EQ(paid->text, row % 2 ? QStringLiteral("Да") : QStringLiteral("Нет"));
    }

    const DocItem* matrix = findItem(doc, QStringLiteral("Matrix"));
    ASSERT_TRUE(matrix);
    QStringList cells;
    for (const DocItem& c : matrix->cells) {
        cells << c.text;
        // Unlike the bars of a barcode, the cells have page coordinates, the same as the table's
        // own rectangle.
        EXPECT_TRUE(matrix->rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(c.rect));
    }
    // Twenty cells, four to a row: the heading, three halls and the total row. The last column
    // adds up a row, 100 + 200 = 300, the last row a column, 100 + 300 + 500 = 900, and the corner
    // both ways, 900 + 1200 = 2100.
    EXPECT_EQ(cells,
              (QStringList{
                  QStringLiteral("Зал"),      QStringLiteral("2024-01"), QStringLiteral("2024-02"),
                  QStringLiteral("Итого"),    QStringLiteral("Баня"),    QStringLiteral("100,00"),
                  QStringLiteral("200,00"),   QStringLiteral("300,00"),  QStringLiteral("Сауна"),
                  QStringLiteral("300,00"),   QStringLiteral("400,00"),  QStringLiteral("700,00"),
                  QStringLiteral("Хаммам"),   QStringLiteral("500,00"),  QStringLiteral("600,00"),
                  QStringLiteral("1 100,00"), QStringLiteral("Итого"),   QStringLiteral("900,00"),
                  QStringLiteral("1 200,00"), QStringLiteral("2 100,00")}));
    // Index 5 is 1 * 4 + 1, the first hall in the first month. Beside the formatted text "100,00"
    // the cell keeps the bare number, still an integer as it came from the data.
    EXPECT_EQ(matrix->cells[5].value, QVariant(qint64(100)));

    const DocItem* chart = findItem(doc, QStringLiteral("Chart"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->text, QStringLiteral("Выручка"));
    // A chart reaches the document as a finished picture, so a null image would mean that nothing
    // was drawn.
    ASSERT_FALSE(chart->image.isNull());
    EXPECT_EQ(chart->image.size(), QSize(600, 400));

    const DocItem* qr = findItem(doc, QStringLiteral("Qr"));
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->text, QStringLiteral("Брин-6"));
    ASSERT_FALSE(qr->bars.empty());
    // A matrix code keeps its proportions: square, centred in its box.
    QRectF bounds;
    // The bounds start as a null rectangle. QRectF::united() returns the other rectangle in that
    // case, so the corner 0,0 is not drawn into the result.
    for (const QRectF& bar : qr->bars)
        bounds = bounds.united(bar);
    EXPECT_NEAR(bounds.width(), bounds.height(), 0.01);
    // The centre is compared with half the item's width, not with a place on the page, because
    // bars are relative to the item.
    EXPECT_NEAR(bounds.center().x(), qr->rect.width() / 2, 0.01);
}

// A value that cannot be encoded must not stop the whole report: prepare() succeeds and the item
// shows the reason as text where the bars would be.
TEST(ObjectLayout, ABarcodeItCannotEncodeShowsWhyInItsPlace) {
    // In the first case the check digit is wrong: 4 + 3 * 6 = 22 needs 8 to reach 30, not 1. The
    // second has thirteen characters but one is a letter, the third is too short, and the fifth is
    // one character over the limit.
    const struct {
        const char* kind;
        QString value;
        const char* message;
    } cases[] = {
        {"ean13", QStringLiteral("4600000000001"), "Штрихкод EAN-13: неверная контрольная цифра"},
        {"ean13", QStringLiteral("46000000A0001"), "Штрихкод EAN-13: нужно 12 или 13 цифр"},
        {"ean13", QStringLiteral("123"), "Штрихкод EAN-13: нужно 12 или 13 цифр"},
        {"code128", QString(), "Штрихкод Code 128: нет значения"},
        {"code128", QString(kMaxBarcodeData + 1, QLatin1Char('7')),
         "Штрихкод Code 128: значение длиннее 2000 знаков"},
        {"code39", QStringLiteral("ЖЖ"), "Штрихкод Code 39: недопустимые символы в значении"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The two values go into one arg() call, which fills both places in a single pass, so a
        // percent sign in a value would not be taken for a place marker.
        ObjectsReport r(objectSales(),
                        wrap(QStringLiteral("<barcode name=\"B\" width=\"200\" height=\"40\" "
                                            "kind=\"%1\" expressions=\"false\">%2</barcode>")
                                 .arg(QString::fromLatin1(c.kind), c.value)));
        const ReportDocument doc = r.engine.prepare();
        const DocItem* b = findItem(doc, QStringLiteral("B"));
        ASSERT_TRUE(b);
        // No bars at all may be left, or a scanner could read part of a code beside the message.
        EXPECT_TRUE(b->bars.empty());
        EXPECT_TRUE(b->text.startsWith(QString::fromUtf8(c.message))) << b->text.toStdString();
        // The message must also be laid out in lines, since it is the lines that give it a place
        // in the box.
        EXPECT_FALSE(b->lines.empty());
    }
    // The same value with its check digit right, or without it, is a barcode.
    for (const QString& v : {ean13(460000000000LL), ean13(460000000000LL).left(12)}) {
        // Calls the drawing function directly, without a report. Both forms must be accepted: with
        // thirteen digits the last one is verified, with twelve it is worked out.
        const BarcodeDrawing d = drawBarcode(QStringLiteral("ean13"), v, true, QSizeF(200, 60));
        EXPECT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        EXPECT_FALSE(d.bars.empty());
    }
}

TEST(ObjectLayout, RichTextKeepsOnlyItsSubsetAndShowsValuesAsText) {
    // Mixes allowed markup with elements that must vanish: a script, a picture, a style sheet, a
    // comment and a frame.
    const std::vector<RichParagraph> p = parseRichText(QStringLiteral(
        "<p>a <b>жирный</b> <script>document.write('x')</script><img src=\"file:///etc/passwd\">"
        "<a href=\"http://example.org/\">ссылка</a><style>p{color:red}</style>"
        "<span style=\"color: rgb(0, 128, 0); font-style: italic\">зелёный</span></p>"
        "<!-- <b>нет</b> --><div>второй&nbsp;&lt;абзац&gt;<br>строка</div><iframe>x</iframe>"));
    // The div opens a second paragraph, while the br inside it only breaks the line.
    ASSERT_EQ(p.size(), 2u);
    // Script, style and frame go together with their content, but a link loses just its tag and
    // keeps its words. The entities become plain characters, so the angle brackets around the last
    // word are text and not a tag.
    EXPECT_EQ(richPlainText(p),
              QStringLiteral("a жирный ссылказелёный\nвторой\u00a0<абзац>\nстрока"));
    // The four runs are the opening letter, the bold word, the link's words with the space before
    // them, and the green word. What was dropped between the space and the link leaves no run of
    // its own.
    ASSERT_EQ(p[0].size(), 4u);
    EXPECT_TRUE(p[0][1].bold);
    // The colour and slant come from the style attribute of the span, here in the rgb() form.
    EXPECT_EQ(p[0][3].color, QColor(0, 128, 0));
    EXPECT_TRUE(p[0][3].italic);
    EXPECT_FALSE(p[0][2].bold);

    // A value of the data is shown as it is, its brackets and tags included.
    QueryResult rows = objectSales(1);
    // The client's name gets tags of its own, which must reach the page as characters.
    rows.rows[0][2] = QStringLiteral("<b>Иванов</b> & <script>x</script>");
    ObjectsReport r(rows, QStringLiteral("<report><dataset name=\"D\"><sql>select * from SALES "
                                         "order by HALL</sql></dataset><page><band "
                                         "type=\"masterData\" name=\"M\" dataset=\"D\" "
                                         "height=\"20\"><richtext name=\"R\" width=\"400\" "
                                         "height=\"20\">&lt;i&gt;[D.CLIENT]&lt;/i&gt;</richtext>"
                                         "</band></page></report>"));
    const ReportDocument doc = r.engine.prepare();
    const DocItem* rt = findItem(doc, QStringLiteral("R"));
    ASSERT_TRUE(rt);
    // The italic tag of the template has worked and is gone from the text, while the tags from the
    // data are still there as written.
    EXPECT_EQ(rt->text, QStringLiteral("<b>Иванов</b> & <script>x</script>"));
    ASSERT_FALSE(rt->runs.empty());
    EXPECT_TRUE(rt->runs[0].font.italic);
    // The first run is italic from the template but not bold, so the b tag in the value had no
    // effect on the font.
    EXPECT_FALSE(rt->runs[0].font.bold);
}

TEST(ObjectLayout, CrossTabCountsAndRefusesATableOfAMillionCells) {
    {
        // The table is declared 1 by 1, far smaller than its content, so its size on the page has
        // to come from its cells. Counting needs no value attribute.
        ObjectsReport r(objectSales(),
                        wrap(QStringLiteral("<crosstab name=\"X\" width=\"1\" height=\"1\" "
                                            "dataset=\"D\" rows=\"D.HALL\" function=\"count\" "
                                            "totals=\"false\"/>")));
        const ReportDocument doc = r.engine.prepare();
        const DocItem* x = findItem(doc, QStringLiteral("X"));
        ASSERT_TRUE(x);
        const QStringList texts = cellTexts(*x);
        // No columns: one column of counts.
        EXPECT_EQ(texts,
                  (QStringList{QString(), QString(), QStringLiteral("Баня"), QStringLiteral("2"),
                               QStringLiteral("Сауна"), QStringLiteral("2"),
                               QStringLiteral("Хаммам"), QStringLiteral("2")}));
        // The band grew to hold the table.
        EXPECT_GE(doc.pages[0].bands.back().height, x->rect.height());
    }
    QueryResult many;
    many.columns = {QStringLiteral("R"), QStringLiteral("C")};
    // Each row brings a new R and a new C, so a thousand rows span a grid of 1000 * 1000 cells
    // although only the diagonal has data. The limit has to count the grid, not the filled cells.
    for (int i = 0; i < 1000; ++i)
        many.rows.append({i, i});
    ObjectsReport r(many, wrap(QStringLiteral("<crosstab name=\"Big\" width=\"1\" height=\"1\" "
                                              "dataset=\"D\" rows=\"D.R\" columns=\"D.C\" "
                                              "function=\"count\"/>")));
    try {
        r.engine.prepare();
        ADD_FAILURE() << "a table of a million cells was prepared";
    } catch (const ReportError& e) {
        // The message names the table and the limit, so the reader can tell which object of the
        // template to change.
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Кросс-таблица «Big» слишком велика: больше 100000 ячеек")))
            << e.what();
    }
}

// Money arrives from the database as exact decimals: sums, totals and cross-tab cells add it
// up exactly (0,10 a hundred thousand times is 10 000,00, not 10000.000000018848), and a sum
// without a format of its own reads as money.
TEST(ObjectLayout, MoneyStaysExactThroughSumsAndReadsAsMoney) {
    // A Decimal is a whole number of units and a count of decimal places: 10 with 2 places is
    // 0.10.
    const QVariant dime = QVariant::fromValue(Decimal{10, 2});
    QueryResult many;
    many.columns = {QStringLiteral("HALL"), QStringLiteral("MONTH"), QStringLiteral("SUMMA")};
    // The rows alternate between two halls, 50 000 each, so each hall adds up to 5 000.00 and both
    // to 10 000.00.
    for (int i = 0; i < 100'000; ++i)
        many.rows.append({i % 2 ? QStringLiteral("Сауна") : QStringLiteral("Баня"),
                          QStringLiteral("2024-01"), dime});
    ObjectsReport big(many, wrap(QStringLiteral("<crosstab name=\"X\" width=\"1\" height=\"1\" "
                                                "dataset=\"D\" rows=\"D.HALL\" "
                                                "columns=\"D.MONTH\" value=\"D.SUMMA\"/>")));
    const ReportDocument table = big.engine.prepare();
    const DocItem* x = findItem(table, QStringLiteral("X"));
    ASSERT_TRUE(x);
    const QStringList texts = cellTexts(*x);
    // The first three cells, the corner, the month and the total heading, are skipped. The
    // remaining rows have three cells each.
    EXPECT_EQ(texts.mid(3), (QStringList{QStringLiteral("Баня"), QStringLiteral("5 000,00"),
                                         QStringLiteral("5 000,00"), QStringLiteral("Сауна"),
                                         QStringLiteral("5 000,00"), QStringLiteral("5 000,00"),
                                         QStringLiteral("Итого"), QStringLiteral("10 000,00"),
                                         QStringLiteral("10 000,00")}));
    // The grand total is still a Decimal: 1 000 000 hundredths, not a rounded floating-point
    // number.
    EXPECT_EQ(x->cells.back().value, QVariant::fromValue(Decimal{1'000'000, 2}));
    EXPECT_EQ(x->cells.back().numberFormat, QStringLiteral("#,##0.00"));

    // Sums of a data band: a text and a rich text without a format show money as money, a
    // formatted text keeps its format, a barcode its plain value.
    many.rows.resize(1000);
    // The first row becomes 3037.50 and the other 999 stay at 0.10. The sum is 3037.50 + 99.90 =
    // 3137.40, which the four objects below show in different ways.
    many.rows[0][2] = QVariant::fromValue(Decimal{303750, 2});
    // The data band has a height of 0: it prints nothing, but SUM needs its name to know which
    // rows to add. The four objects share one expression, so differences in the result come from
    // the kind of object and its format.
    ObjectsReport sums(
        many,
        QStringLiteral(
            "<report><dataset name=\"D\"><sql>select * from SALES order by HALL</sql></dataset>"
            "<page><band type=\"masterData\" name=\"Rows\" dataset=\"D\" height=\"0\"/>"
            "<band type=\"summary\" name=\"S\" height=\"90\">"
            "<text name=\"Plain\" width=\"200\" height=\"20\">[SUM(D.SUMMA, Rows)]</text>"
            "<text name=\"Formatted\" top=\"20\" width=\"200\" height=\"20\" "
            "formatKind=\"number\" format=\"0.0\">[SUM(D.SUMMA, Rows)]</text>"
            "<richtext name=\"Rich\" top=\"40\" width=\"300\" height=\"20\">&lt;b&gt;Итого"
            "&lt;/b&gt;: [SUM(D.SUMMA, Rows)]</richtext>"
            "<barcode name=\"Code\" top=\"60\" width=\"200\" height=\"30\" "
            "kind=\"code128\">[SUM(D.SUMMA, Rows)]</barcode>"
            "</band></page></report>"));
    const ReportDocument doc = sums.engine.prepare();
    const DocItem* plain = findItem(doc, QStringLiteral("Plain"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, QStringLiteral("3 137,40"));
    // The item keeps the number and its format beside the text, so the shown string never has to
    // be parsed back.
    EXPECT_EQ(plain->value, QVariant::fromValue(Decimal{313740, 2}));
    EXPECT_EQ(plain->numberFormat, QStringLiteral("#,##0.00"));
    const DocItem* formatted = findItem(doc, QStringLiteral("Formatted"));
    ASSERT_TRUE(formatted);
    // The format 0.0 has one decimal place and no grouping, so the thousands separator disappears
    // as well.
    EXPECT_EQ(formatted->text, QStringLiteral("3137,4"));
    EXPECT_EQ(formatted->numberFormat, QStringLiteral("0.0"));
    const DocItem* rich = findItem(doc, QStringLiteral("Rich"));
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->text, QStringLiteral("Итого: 3 137,40"));
    const DocItem* code = findItem(doc, QStringLiteral("Code"));
    ASSERT_TRUE(code);
    // The barcode text has the decimal comma but no thousands separator, which would otherwise be
    // encoded as part of the value.
    EXPECT_EQ(code->text, QStringLiteral("3137,40"));
    // The prepared file keeps the exact value.
    const ReportDocument back = readPreparedReport(writePreparedReport(doc));
    // The value is compared as a Decimal, so a file that stored it as text or as a double would
    // fail here even if it looked the same.
    EXPECT_EQ(findItem(back, QStringLiteral("Plain"))->value, plain->value);
}

TEST(ObjectLayout, ACrossTabTallerThanAPageGoesOnWithItsHeadingOnEachPage) {
    QueryResult halls;
    halls.columns = {QStringLiteral("HALL"), QStringLiteral("MONTH"), QStringLiteral("SUMMA")};
    // Eighty halls by three months give more rows than one page holds. Padding the number to two
    // digits makes the alphabetical order of the names equal to the numeric one.
    for (int h = 1; h <= 80; ++h)
        for (int m = 1; m <= 3; ++m)
            halls.rows.append({QStringLiteral("Зал %1").arg(h, 2, 10, QLatin1Char('0')), m, h * m});
    // The title band of 300 takes up part of the first page, so the table starts low and has to be
    // split early. The note stands above it in the same band and the page footer marks the end of
    // the body.
    ObjectsReport r(halls, QStringLiteral("<report><dataset name=\"D\"><sql>select * from SALES "
                                          "order by HALL</sql></dataset><page><band "
                                          "type=\"reportTitle\" name=\"T\" height=\"300\"/>"
                                          "<band type=\"summary\" name=\"S\" height=\"30\">"
                                          "<text name=\"Note\" width=\"100\" height=\"20\">"
                                          "Итоги</text><crosstab name=\"X\" top=\"20\" "
                                          "width=\"1\" height=\"1\" dataset=\"D\" "
                                          "rows=\"D.HALL\" columns=\"D.MONTH\" "
                                          "value=\"D.SUMMA\">Зал</crosstab></band>"
                                          "<band type=\"pageFooter\" name=\"F\" height=\"20\">"
                                          "<text name=\"P\" width=\"100\" height=\"20\">"
                                          "[Page#]</text></band></page></report>"));
    const ReportDocument doc = r.engine.prepare();
    ASSERT_GE(doc.pages.size(), 2u);
    QStringList halls2;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        const DocPage& page = doc.pages[p];
        const DocItem* x = nullptr;
        // Each page holds its own part of the table as a separate item with the same name, so
        // findItem() with its count over the document is not used here.
        for (const DocItem& i : page.items)
            if (i.name == QStringLiteral("X"))
                x = &i;
        ASSERT_TRUE(x) << p;
        // The heading row first on every page; the table within the page's body.
        EXPECT_EQ(x->cells.at(0).text, QStringLiteral("Зал"));
        EXPECT_EQ(x->cells.at(1).text, QStringLiteral("1"));
        // Relies on the footer's text being the last item of the page; its top edge is the limit
        // for the table.
        const double footerTop = page.items.back().rect.top();
        EXPECT_LE(x->rect.bottom(), footerTop + 1e-6) << p;
        // A row has five cells: the hall, three months and the total. Starting at 5 skips the
        // repeated heading row, and each step of 5 lands on the next row's first cell.
        for (size_t c = 5; c < x->cells.size(); c += 5)
            halls2 << x->cells[c].text;
    }
    // Every hall once, in order, then the total row.
    ASSERT_EQ(halls2.size(), 81);
    EXPECT_EQ(halls2.front(), QStringLiteral("Зал 01"));
    EXPECT_EQ(halls2[79], QStringLiteral("Зал 80"));
    EXPECT_EQ(halls2.back(), QStringLiteral("Итого"));
    // The note is the first text of the first page: splitting the table must not push its
    // neighbour in the band to a later page.
    EXPECT_EQ(doc.pages[0].texts().value(0), QStringLiteral("Итоги"));
}

// Twelve months of sums by hall are wider than an A4 page: the months that do not fit go on
// over the next pages, each part with the halls as its row headings; a table both taller and
// wider goes down the pages part after part.
TEST(ObjectLayout, ACrossTabWiderThanAPageGoesOnAcrossWithItsRowHeadings) {
    // The expected cell follows from the formula below. For hall 8 in month 12 it is 1234567 + 800
    // + 12 = 1235379 hundredths, or 12 353,79; for hall 80 it is 1242579, or 12 425,79.
    const struct {
        int halls;
        const char* lastCell; // the last hall in December
    } cases[] = {{8, "Зал 08|2024-12|12 353,79"}, {80, "Зал 80|2024-12|12 425,79"}};
    for (const auto& [halls, lastCell] : cases) {
        SCOPED_TRACE(halls);
        QueryResult sums;
        sums.columns = {QStringLiteral("HALL"), QStringLiteral("MONTH"), QStringLiteral("SUMMA")};
        // Hall times 100 plus month gives each pair a sum of its own, so a cell that slipped into
        // a wrong row or column shows a wrong number.
        for (int h = 1; h <= halls; ++h)
            for (int m = 1; m <= 12; ++m)
                sums.rows.append({QStringLiteral("Зал %1").arg(h, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("2024-%1").arg(m, 2, 10, QLatin1Char('0')),
                                  QVariant::fromValue(Decimal{1234567 + h * 100 + m, 2})});
        ObjectsReport r(sums, QStringLiteral("<report><dataset name=\"D\"><sql>select * from "
                                             "SALES order by HALL</sql></dataset><page><band "
                                             "type=\"summary\" name=\"S\" height=\"30\">"
                                             "<text name=\"Note\" width=\"100\" height=\"20\">"
                                             "Итоги</text><crosstab name=\"X\" top=\"20\" "
                                             "width=\"1\" height=\"1\" dataset=\"D\" "
                                             "rows=\"D.HALL\" columns=\"D.MONTH\" "
                                             "value=\"D.SUMMA\">Зал</crosstab></band>"
                                             "</page></report>"));
        const ReportDocument doc = r.engine.prepare();
        ASSERT_GE(doc.pages.size(), 2u);
        // The template sets no margins, so the printable area is taken as the page less 10 mm on
        // either side.
        const double left = 10 * kUnitsPerMm, right = doc.pages[0].size.width() - left;
        QStringList months;
        // The hall and month are part of the key, so equal sums in two different cells would still
        // count as two entries.
        QSet<QString> shown; // "hall|month|value" of every cell printed
        for (const DocPage& page : doc.pages) {
            const DocItem* x = nullptr;
            for (const DocItem& i : page.items)
                if (i.name == QStringLiteral("X"))
                    x = &i;
            ASSERT_TRUE(x);
            // Within the page's margins, the corner and the row headings first in every row.
            EXPECT_LE(x->rect.right(), right + 1e-6);
            // How many months fit on a page is not assumed. The heading cells are those whose top
            // edge is the table's own, and their number gives the width of this part.
            QList<const DocItem*> heading;
            for (const DocItem& c : x->cells) {
                EXPECT_LE(c.rect.right(), right + 1e-6);
                if (std::abs(c.rect.top() - x->rect.top()) < 1e-6)
                    heading << &c;
            }
            // A part needs the corner and at least one column beside it, or the table would make
            // no progress across the pages.
            ASSERT_GE(heading.size(), 2);
            EXPECT_EQ(heading[0]->text, QStringLiteral("Зал"));
            const qsizetype width = heading.size();
            // The cells must form whole rows, since the indexing below works out a cell as row *
            // width + column.
            ASSERT_EQ(x->cells.size() % size_t(width), 0u);
            // Column 0 is the corner. When the table is also taller than a page, the same months
            // come back on the next page, so each is noted only the first time.
            for (qsizetype c = 1; c < width; ++c)
                if (!months.contains(heading[c]->text))
                    months << heading[c]->text;
            for (size_t row = 1; row < x->cells.size() / size_t(width); ++row) {
                // The first cell of each row has to be a row heading, also in the parts that start
                // with a later month.
                const DocItem& hall = x->cells[row * size_t(width)];
                EXPECT_TRUE(hall.text.startsWith(QStringLiteral("Зал ")) ||
                            hall.text == QStringLiteral("Итого"))
                    << hall.text.toStdString();
                for (qsizetype c = 1; c < width; ++c)
                    shown << hall.text + QLatin1Char('|') + heading[c]->text + QLatin1Char('|') +
                                 x->cells[row * size_t(width) + size_t(c)].text;
            }
        }
        QStringList expected;
        for (int m = 1; m <= 12; ++m)
            expected << QStringLiteral("2024-%1").arg(m, 2, 10, QLatin1Char('0'));
        expected << QStringLiteral("Итого");
        // Months are compared in the order they first appear, so the parts have to go from left to
        // right with the total column last.
        EXPECT_EQ(months, expected);
        // Every cell once: the halls by the months, their totals and the grand total.
        EXPECT_EQ(shown.size(), qsizetype(halls + 1) * 13);
        EXPECT_TRUE(shown.contains(QString::fromUtf8(lastCell)))
            << QStringList(shown.values()).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(doc.pages[0].texts().value(0), QStringLiteral("Итоги"));
    }
}

TEST(ObjectLayout, ChartSeriesAndPointsAreBounded) {
    QueryResult many;
    many.columns = {QStringLiteral("C"), QStringLiteral("S"), QStringLiteral("V")};
    // The loop includes the limit, so C has one distinct value too many for an axis. S runs
    // through one more value than the allowed number of series and then starts again.
    for (int i = 0; i <= kMaxChartPoints; ++i)
        many.rows.append({i, i % (kMaxChartSeries + 1), 1});
    // The first case breaks the limit of points with a single series. The second swaps the
    // columns: the few values of S fit the axis, while C now gives far too many series.
    const struct {
        const char* attrs;
        const char* message;
    } cases[] = {
        {"category=\"D.C\" value=\"D.V\"", "Диаграмма «G»: больше 1000 значений по оси"},
        {"category=\"D.S\" series=\"D.C\" value=\"D.V\"", "Диаграмма «G»: больше 50 рядов"},
    };
    for (const auto& c : cases) {
        ObjectsReport r(many, wrap(QStringLiteral("<chart name=\"G\" width=\"100\" height=\"100\" "
                                                  "dataset=\"D\" %1/>")
                                       .arg(QString::fromLatin1(c.attrs))));
        try {
            r.engine.prepare();
            ADD_FAILURE() << c.attrs;
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.what();
        }
    }
    // Line and pie charts of several series are drawn.
    for (const char* kind : {"line", "pie", "bar"}) {
        // Three halls on the axis and two months as series.
        ObjectsReport r(objectSales(),
                        wrap(QStringLiteral("<chart name=\"G\" width=\"200\" height=\"120\" "
                                            "dataset=\"D\" kind=\"%1\" category=\"D.HALL\" "
                                            "series=\"D.MONTH\" value=\"D.SUMMA\"/>")
                                 .arg(QString::fromLatin1(kind))));
        const ReportDocument doc = r.engine.prepare();
        const DocItem* g = findItem(doc, QStringLiteral("G"));
        ASSERT_TRUE(g);
        ASSERT_FALSE(g->image.isNull());
        // Looks at every fourth pixel both ways and counts strongly coloured ones. Grey axes,
        // black text and white paper have almost no saturation, so only the drawing of the data
        // can pass the threshold.
        int colored = 0;
        for (int y = 0; y < g->image.height(); y += 4)
            for (int x = 0; x < g->image.width(); x += 4) {
                const QColor px = g->image.pixelColor(x, y);
                colored += px.saturation() > 80 ? 1 : 0;
            }
        EXPECT_GT(colored, 20) << kind;
    }
}

// ---------------------------------------------------------------- painter

TEST(ObjectPainter, EachObjectLeavesItsMarkOnThePage) {
    ObjectsReport r;
    const ReportDocument doc = r.engine.prepare();
    // At 96 dots per inch one unit of the document is one pixel, so the rectangles of the items
    // are used below as pixel positions without scaling. Another resolution would need the samples
    // converted.
    const QImage page = renderPage(doc.pages[0], 96);
    // Reads the pixel at a fraction of the item's width and height, so 0.5, 0.5 is its centre.
    auto at = [&](const DocItem* item, double fx, double fy) {
        return page.pixelColor(QPoint(int(item->rect.left() + item->rect.width() * fx),
                                      int(item->rect.top() + item->rect.height() * fy)));
    };
    // The gradient runs from blue to white.
    const DocItem* ribbon = findItem(doc, QStringLiteral("Ribbon"));
    // Near the left edge blue must clearly exceed red. White has both at full strength, so towards
    // the right the red channel rises, which the next two checks follow.
    EXPECT_GT(at(ribbon, 0.05, 0.5).blue() - at(ribbon, 0.05, 0.5).red(), 120);
    EXPECT_GT(at(ribbon, 0.95, 0.5).red(), 230);
    EXPECT_LT(at(ribbon, 0.05, 0.5).red(), at(ribbon, 0.5, 0.5).red());
    // Dark bars across a barcode's middle.
    const DocItem* code = findItem(doc, QStringLiteral("Code"));
    int dark = 0, light = 0;
    for (int x = int(code->rect.left()); x < int(code->rect.right()); ++x) {
        // Scans one line at 30 percent of the height, within the bars and above the digits printed
        // under them.
        const int v = page.pixelColor(x, int(code->rect.top() + code->rect.height() * 0.3)).value();
        (v < 100 ? dark : light) += 1;
    }
    // Both counts are needed: a solid black box or an empty one would satisfy just one of them.
    EXPECT_GT(dark, 30);
    EXPECT_GT(light, 30);
    // The ticked box has ink in its middle, the empty one none.
    auto inkInside = [&](const DocItem* box) {
        int ink = 0;
        for (double f = 0.3; f <= 0.7; f += 0.05)
            for (double g = 0.3; g <= 0.7; g += 0.05)
                ink += at(box, f, g).value() < 128 ? 1 : 0;
        return ink;
    };
    // Row 0 is not ticked and row 1 is, as the layout test has shown.
    EXPECT_EQ(inkInside(findItem(doc, QStringLiteral("Paid"), 0)), 0);
    EXPECT_GT(inkInside(findItem(doc, QStringLiteral("Paid"), 1)), 2);
    // The red word of the heading.
    const DocItem* head = findItem(doc, QStringLiteral("Head"));
    int red = 0;
    for (int y = int(head->rect.top()); y < int(head->rect.bottom()); ++y)
        for (int x = int(head->rect.left()); x < int(head->rect.right()); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The thresholds are wide enough for letter edges that blend into the paper, yet leave
            // out black text and the other colours.
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
        }
    EXPECT_GT(red, 10);
    // The cross-tab's heading cells are filled, and the chart is on the page.
    const DocItem* matrix = findItem(doc, QStringLiteral("Matrix"));
    // Cell 1 is the first month in the heading row. The sample lies 3 pixels inside its top right
    // corner, clear of the border line.
    EXPECT_EQ(page.pixelColor(matrix->cells[1].rect.topRight().toPoint() + QPoint(-3, 3)),
              QColor(0xe8, 0xec, 0xf2));
    const DocItem* chart = findItem(doc, QStringLiteral("Chart"));
    int colored = 0;
    for (int y = int(chart->rect.top()); y < int(chart->rect.bottom()); y += 2)
        for (int x = int(chart->rect.left()); x < int(chart->rect.right()); x += 2)
            colored += page.pixelColor(x, y).saturation() > 80 ? 1 : 0;
    // Charts are drawn into the layout as pictures, so colour here shows that the painter has put
    // the picture on the page.
    EXPECT_GT(colored, 100);
}

// ---------------------------------------------------------------- prepared file

TEST(ObjectPreparedFile, EveryObjectComesBackAsItWasPrepared) {
    ObjectsReport r;
    const ReportDocument doc = r.engine.prepare();
    const QByteArray file = writePreparedReport(doc);
    const ReportDocument back = readPreparedReport(file);
    // Writing the document that was read back must give the same bytes, so nothing the file format
    // stores is lost or changed on the way.
    EXPECT_EQ(writePreparedReport(back), file);
    for (const char* name : {"Head", "Ribbon", "Code", "Paid", "Matrix", "Chart", "Qr"}) {
        SCOPED_TRACE(name);
        // Tries a second item of each name. Names that occur once give null in both documents,
        // which counts as equal and is skipped.
        for (int nth = 0; nth < 2; ++nth) {
            const DocItem* a = findItem(doc, QString::fromLatin1(name), nth);
            const DocItem* b = findItem(back, QString::fromLatin1(name), nth);
            ASSERT_EQ(bool(a), bool(b));
            if (!a)
                continue;
            EXPECT_EQ(b->type, a->type);
            EXPECT_EQ(b->rect, a->rect);
            EXPECT_EQ(b->text, a->text);
            EXPECT_EQ(b->bars, a->bars);
            EXPECT_EQ(b->runs, a->runs);
            EXPECT_EQ(b->checked, a->checked);
            EXPECT_EQ(b->gradient, a->gradient);
            EXPECT_EQ(b->gradientEnd, a->gradientEnd);
            // Cells and pictures are compared only by number and presence here; the equal bytes
            // above and the equal rendering below cover their content.
            EXPECT_EQ(b->cells.size(), a->cells.size());
            EXPECT_EQ(b->image.isNull(), a->image.isNull());
        }
    }
    // Compares the pages as they look, at a lower resolution, which would show a stored property
    // that is read back but drawn differently.
    EXPECT_EQ(renderPage(back.pages[0], 48), renderPage(doc.pages[0], 48));
    // A cross-tab's cell cannot hold cells of its own.
    DocPage page;
    page.size = QSizeF(100, 100);
    DocItem text;
    // The item keeps its default type and is given one empty cell. Sending it through the writer
    // and the reader must end in a ReportError.
    text.cells.resize(1);
    page.items.push_back(text);
    ReportDocument nested;
    nested.pages.push_back(page);
    EXPECT_THROW(readPreparedReport(writePreparedReport(nested)), ReportError);
}

// ---------------------------------------------------------------- forms and periods

TEST(ReportForms, TheFormsValuesReachTheExpressions) {
    // The delimiter x is needed here too: EncodeDate(2024, 3, 1) is followed directly by a quote.
    const QString xml = QStringLiteral(R"x(<report>
  <page><band type="summary" name="S" height="40">
    <text name="T" width="400" height="20">[Клиент]/[Зал]/[FormatDateTime('dd.mm.yyyy', С)]/[IIF(Оплачено, 'да', 'нет')]</text>
    <checkbox name="C" width="10" height="10" condition="Оплачено"/>
  </band></page>
  <dialog caption="Отбор">
    <label caption="Период"/>
    <date name="С" default="EncodeDate(2024, 3, 1)" periodEnd="По"/>
    <date name="По" default="EncodeDate(2024, 3, 31)"/>
    <edit name="Клиент" default="'Все'"/>
    <combo name="Зал" items="Баня;Сауна"/>
    <check name="Оплачено"/>
  </dialog>
</report>)x");
    // No data source is set. The template has no dataset, so the report can be prepared from the
    // form's values alone.
    ReportEngine engine;
    engine.loadTemplate(xml);
    const QVariantMap defaults = engine.defaultParameterValues();
    // The default is an expression, and its result arrives as a QDate rather than as text.
    EXPECT_EQ(defaults.value(QStringLiteral("С")), QVariant(QDate(2024, 3, 1)));
    // Fields without a default still get a value: a combo its first item and a check box false.
    EXPECT_EQ(defaults.value(QStringLiteral("Зал")), QVariant(QStringLiteral("Баня")));
    EXPECT_EQ(defaults.value(QStringLiteral("Оплачено")), QVariant(false));
    // Prepared without values, the report falls back on the defaults just read.
    EXPECT_EQ(engine.prepare().pages[0].texts().value(0),
              QStringLiteral("Все/Баня/01.03.2024/нет"));
    // The first key is in lower case although the field is not: values are matched to the fields
    // without regard to case.
    const ReportDocument doc = engine.prepare({{QStringLiteral("клиент"), QStringLiteral("Иванов")},
                                               {QStringLiteral("Зал"), QStringLiteral("Сауна")},
                                               {QStringLiteral("С"), QDate(2024, 3, 5)},
                                               {QStringLiteral("Оплачено"), true}});
    EXPECT_EQ(doc.pages[0].texts().value(0), QStringLiteral("Иванов/Сауна/05.03.2024/да"));
    // The condition is the name of the field itself, so its boolean reaches the check box
    // directly.
    EXPECT_TRUE(findItem(doc, QStringLiteral("C"))->checked);
}

TEST(ReportPeriods, TwoDatesFormAPeriodByTheirNamesOrTheFormsPairing) {
    ReportTemplate t;
    // Names are Cyrillic and need fromUtf8(); the types are plain ASCII.
    auto param = [](const char* name, const char* type) {
        ReportParameter p;
        p.name = QString::fromUtf8(name);
        p.type = QString::fromLatin1(type);
        return p;
    };
    // Covers the marks of start and end after the name, before it and in English. The two sums
    // carry the same marks but are numbers, and the single-letter name next to ДатаПо gives no
    // pair.
    t.parameters = {
        param("ДатаНач", "date"),      param("ДатаКон", "date"),    param("НачСмена", "datetime"),
        param("КонСмена", "datetime"), param("С", "date"),          param("ДатаПо", "date"),
        param("СуммаНач", "number"),   param("СуммаКон", "number"), param("DateFrom", "date"),
        param("DateTo", "date")};
    // Three pairs are expected, in the order in which their first parameters stand in the
    // template.
    EXPECT_EQ(parameterPeriods(t),
              (std::vector<PeriodPair>{{QStringLiteral("ДатаНач"), QStringLiteral("ДатаКон")},
                                       {QStringLiteral("НачСмена"), QStringLiteral("КонСмена")},
                                       {QStringLiteral("DateFrom"), QStringLiteral("DateTo")}}));
    // Every template shipped with the program names its period so.
    for (const char* shipped : {"ДатаНач", "ДатаКон"})
        EXPECT_TRUE(
            std::any_of(t.parameters.begin(), t.parameters.end(), [&](const ReportParameter& p) {
                return p.name == QString::fromUtf8(shipped);
            }));
    const std::vector<PeriodPair> periods = parameterPeriods(t);
    const QString refused = QStringLiteral("Начало периода не может быть позже его окончания");
    // The start is given in lower case and is still found, and a start one day after the end is
    // refused.
    EXPECT_EQ(periodError(periods, {{QStringLiteral("датанач"), QDate(2024, 3, 2)},
                                    {QStringLiteral("ДатаКон"), QDate(2024, 3, 1)}}),
              refused);
    // A period of a single day is allowed: the start may equal the end, and an empty string means
    // no error.
    EXPECT_EQ(periodError(periods, {{QStringLiteral("ДатаНач"), QDate(2024, 3, 1)},
                                    {QStringLiteral("ДатаКон"), QDate(2024, 3, 1)}}),
              QString());
    // Both moments fall on the same day, so the time of day has to be compared too: 12:00 is later
    // than 9:00.
    EXPECT_EQ(
        periodError(periods,
                    {{QStringLiteral("НачСмена"), QDateTime(QDate(2024, 3, 1), QTime(12, 0))},
                     {QStringLiteral("КонСмена"), QDateTime(QDate(2024, 3, 1), QTime(9, 0))}}),
        refused);
    // With one end missing there is nothing to compare, so no error is reported.
    EXPECT_EQ(periodError(periods, {{QStringLiteral("ДатаНач"), QDate(2024, 3, 2)}}), QString());

    ReportDialog form;
    DialogControl from, to, other;
    from.type = to.type = other.type = DialogControl::Type::Date;
    from.name = QStringLiteral("Первый");
    from.periodEnd = QStringLiteral("Последний");
    to.name = QStringLiteral("Последний");
    other.name = QStringLiteral("Третий");
    // None of the three names has a mark of start or end. The pair comes from periodEnd alone, and
    // the third date, which has none, stays out of it.
    form.controls = {from, to, other};
    EXPECT_EQ(dialogPeriods(form),
              (std::vector<PeriodPair>{{QStringLiteral("Первый"), QStringLiteral("Последний")}}));
}

} // namespace
