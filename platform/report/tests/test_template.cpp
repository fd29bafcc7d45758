/*
 * Checks how report templates are read from XML, written back and used by the engine. Most tests
 * parse XML held as text and compare the resulting fields, or expect a broken template to end in a
 * ReportError with a given message. Others change a parsed template in code, by nesting bands
 * deeper or stamping the page footers, and hand it to an engine whose prepare() either refuses it
 * or returns a document with the expected text. The last test declares host functions and watches
 * which calls reach their handler.
 */
#include "TestPrinters.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportTemplate.h"

#include <gtest/gtest.h>

using namespace brindova::report;

namespace {

// The reading test finds bands and objects here by position: in the first band object 3 is the
// image and object 4 the text with expressions off. An element inserted in the middle shifts those
// indexes. The entities in the query and in the first text make the reader decode them in both
// places.
const char* kFull = R"x(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <parameter name="С" caption="Начало периода" type="date" default="Date()"/>
  <dataset name="Sales"><sql>select * from DOC_EXP where DT &gt;= :С</sql></dataset>
  <dataset name="Lines" master="Sales">
    <sql>select * from DOC_EXP_CNT where ID_DOC = :ID</sql>
    <param name="ID" expression="Sales.ID_DOC"/>
  </dataset>
  <page name="Page1" orientation="landscape" marginLeft="15" paperWidth="148" paperHeight="210">
    <band type="pageHeader" name="PH" height="30">
      <text name="T1" left="1.5" top="2" width="300" height="20" font="DejaVu Serif" fontSize="12" bold="true" italic="true" underline="true" align="center" valign="bottom" wrap="false" autoHeight="true" formatKind="number" format="0.00" frame="left,bottom" frameWidth="2" frameColor="#ff0000" fill="#eeeeee" color="#0000ff">Итог: [1 + 1] &amp; &lt;прочее&gt;</text>
      <line name="L1" top="25" width="500" frameWidth="0.5"/>
      <rect name="R1" left="10" width="20" height="20" frame="all"/>
      <image name="I1" width="10" height="10">iVBORw0KGgo=</image>
      <text name="Raw" width="100" height="20" expressions="false">[как есть]</text>
    </band>
    <band type="masterData" name="MD" dataset="Sales" height="18">
      <band type="groupHeader" name="GH" height="10" condition="[Sales.HALL]"/>
      <band type="groupFooter" name="GF" height="10"/>
      <band type="detailData" name="DD" dataset="Lines" height="12"/>
    </band>
  </page>
</report>)x";

TEST(TemplateXml, ReadsEveryPartAndWritesItBackUnchanged) {
    const ReportTemplate t = parseTemplate(QString::fromUtf8(kFull));
    // ASSERT ends the test on a wrong count, because [0] on an empty list would be undefined
    // behaviour in the lines below.
    ASSERT_EQ(t.parameters.size(), 1u);
    EXPECT_EQ(t.parameters[0].caption, QStringLiteral("Начало периода"));
    EXPECT_EQ(t.parameters[0].type, QStringLiteral("date"));
    ASSERT_EQ(t.datasets.size(), 2u);
    EXPECT_EQ(t.datasets[0].sql, QStringLiteral("select * from DOC_EXP where DT >= :С"));
    EXPECT_EQ(t.datasets[1].master, QStringLiteral("Sales"));
    EXPECT_EQ(t.datasets[1].params.at(0).expression, QStringLiteral("Sales.ID_DOC"));
    const ReportPage& page = t.pages.at(0);
    EXPECT_TRUE(page.landscape);
    // Landscape turns the sheet: the template gives paperWidth 148 and paperHeight 210, and the
    // page then measures 210 across.
    EXPECT_EQ(page.widthMm(), 210);
    EXPECT_EQ(page.marginLeft, 15);
    const ReportObject& text = page.bands.at(0).objects.at(0);
    EXPECT_EQ(text.text, QStringLiteral("Итог: [1 + 1] & <прочее>"));
    EXPECT_EQ(text.geometry, QRectF(1.5, 2, 300, 20));
    EXPECT_EQ(text.font.family, QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(text.font.bold && text.font.italic && text.font.underline);
    // The two attributes align and valign end up in one set of Qt flags, so both halves have to be
    // compared together.
    EXPECT_EQ(text.alignment, Qt::AlignHCenter | Qt::AlignBottom);
    EXPECT_FALSE(text.wordWrap);
    EXPECT_TRUE(text.autoHeight);
    // Frame sides are bits of one integer, so "left,bottom" is the two values joined with a
    // bitwise or.
    EXPECT_EQ(text.frame, int(Frame::Left) | int(Frame::Bottom));
    EXPECT_EQ(text.fillColor, QColor(0xee, 0xee, 0xee));
    // The image is stored as decoded bytes: 12 base64 characters with one "=" of padding make 4 *
    // 3 - 1 = 8 bytes.
    EXPECT_EQ(page.bands.at(0).objects.at(3).imageData.size(), 8);
    EXPECT_FALSE(page.bands.at(0).objects.at(4).expressions);
    const ReportBand& md = page.bands.at(1);
    ASSERT_EQ(md.children.size(), 3u);
    EXPECT_EQ(md.children[0].type, BandType::GroupHeader);
    EXPECT_EQ(md.children[2].dataset, QStringLiteral("Lines"));

    const QString written = writeTemplate(t);
    // The written text is compared with a second writing of itself and not with kFull, whose
    // layout is made by hand and need not match the writer's.
    EXPECT_EQ(writeTemplate(parseTemplate(written)), written);
    const ReportTemplate again = parseTemplate(written);
    // Two equal written texts can't reveal a field that the writer drops, since it would be absent
    // from both. These fields are therefore compared with the first parse or with a known value.
    EXPECT_EQ(again.pages.at(0).bands.at(0).objects.at(0).text, text.text);
    EXPECT_EQ(again.pages.at(0).bands.at(0).objects.at(0).alignment, text.alignment);
    EXPECT_EQ(again.pages.at(0).bands.at(0).objects.at(0).frameColor, QColor(Qt::red));
    EXPECT_EQ(again.pages.at(0).bands.at(0).objects.at(3).imageData,
              page.bands.at(0).objects.at(3).imageData);
}

struct BadTemplate {
    const char* name;
    const char* xml;
    // A fragment that the error has to contain, not the whole message.
    const char* message;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadTemplate. Without it a failing row would be shown as the raw bytes of three pointers.
void PrintTo(const BadTemplate& b, std::ostream* os) {
    *os << b.name;
}

class TemplateErrorTest : public ::testing::TestWithParam<BadTemplate> {};

// Runs once for each row of the table. FAIL() returns from the test and doesn't throw a
// ReportError, so the handler below can't swallow it. Besides the row's own fragment each message
// has to mention a line, which also holds for the empty template and for cycles between datasets.
TEST_P(TemplateErrorTest, IsRejectedWithItsLine) {
    try {
        parseTemplate(QString::fromUtf8(GetParam().xml));
        FAIL() << "accepted";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().message)))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("строка"))) << e.message().toStdString();
    }
}

// Some rows sit on a boundary or combine rules. In MarginsTooWide 150 + 60 equals the default
// paper width of 210 mm, so nothing is left for content and the page is refused. "A" and "a" count
// as the same dataset name. Cycles are followed through master links and through datasets read in
// parameter expressions alike: in ParameterReadsADetailOfItsOwn M reads D by a parameter and D
// returns to M as its master. The expected message lists the path back to its start.
INSTANTIATE_TEST_SUITE_P(
    Table, TemplateErrorTest,
    ::testing::Values(
        BadTemplate{"Empty", "", "пустой шаблон"},
        BadTemplate{"NotXml", "<report><page>", "строка"},
        BadTemplate{"WrongRoot", "<Отчет/>", "<report>"},
        BadTemplate{"NewerVersion", "<report version=\"2\"/>", "версия шаблона 2"},
        BadTemplate{"UnknownElement", "<report><script>x</script></report>", "<script>"},
        BadTemplate{"UnknownBand", "<report><page><band type=\"header\"/></page></report>",
                    "«header»"},
        BadTemplate{"DataWithoutDataset",
                    "<report><page><band type=\"masterData\"/></page></report>",
                    "нет набора данных"},
        BadTemplate{"UnknownDataset",
                    "<report><page><band type=\"masterData\" dataset=\"X\"/></page></report>",
                    "«X»"},
        BadTemplate{"MasterCycle",
                    "<report><dataset name=\"A\" master=\"B\"/><dataset name=\"B\" "
                    "master=\"A\"/></report>",
                    "по кругу"},
        BadTemplate{"ParameterReadsItsOwnDataset",
                    "<report><dataset name=\"A\"><sql>select * from T where ID = :ID</sql>"
                    "<param name=\"ID\" expression=\"A.ID\"/></dataset></report>",
                    "по кругу: «A» → «A»"},
        BadTemplate{"ParametersReadEachOther",
                    "<report><dataset name=\"A\"><param name=\"X\" expression=\"B.X\"/>"
                    "</dataset><dataset name=\"B\"><param name=\"Y\" "
                    "expression=\"1 + &lt;A.&quot;Y&quot;&gt;\"/></dataset></report>",
                    "по кругу: «A» → «B» → «A»"},
        BadTemplate{"ParameterReadsADetailOfItsOwn",
                    "<report><dataset name=\"M\"><param name=\"X\" expression=\"D.X\"/>"
                    "</dataset><dataset name=\"D\" master=\"M\"/></report>",
                    "по кругу: «M» → «D» → «M»"},
        BadTemplate{"DuplicateDataset",
                    "<report><dataset name=\"A\"/><dataset name=\"a\"/></report>", "дважды"},
        BadTemplate{"BadNumber",
                    "<report><page><band type=\"summary\" height=\"abc\"/></page></report>",
                    "«abc»"},
        BadTemplate{"MarginsTooWide",
                    "<report><page marginLeft=\"150\" marginRight=\"60\"/></report>", "поля"},
        BadTemplate{"NestedWrongBand",
                    "<report><page><band type=\"summary\"><band type=\"groupHeader\" "
                    "condition=\"1\"/></band></page></report>",
                    "не может быть вложен"},
        BadTemplate{
            "BadColor",
            "<report><page><band type=\"summary\"><text color=\"зелёный\"/></band></page></report>",
            "цвет"},
        BadTemplate{"GroupWithoutCondition",
                    "<report><dataset name=\"A\"/><page><band type=\"masterData\" dataset=\"A\">"
                    "<band type=\"groupHeader\"/></band></page></report>",
                    "условия"}));

namespace {
// `levels` data bands, each inside the one before.
QString nestedBands(int levels) {
    // Needs at least one level, because the masterData band is opened in any case. For 3 levels
    // there are one masterData, two detailData and three closing tags.
    QString xml = QStringLiteral("<report><dataset name=\"A\"/><page>");
    xml += QStringLiteral("<band type=\"masterData\" dataset=\"A\">");
    xml += QStringLiteral("<band type=\"detailData\" dataset=\"A\">").repeated(levels - 1);
    xml += QStringLiteral("</band>").repeated(levels);
    return xml + QStringLiteral("</page></report>");
}
} // namespace

// Ten thousand nested bands (a file of about half a megabyte) once overflowed the reader's stack.
TEST(TemplateXml, NestingIsLimitedAndTheWriterStaysLinear) {
    // Exactly the permitted depth, so this has to parse; one level more is refused in the loop
    // below.
    const QString deepest = nestedBands(kMaxBandNesting);
    const ReportTemplate t = parseTemplate(deepest);
    const QString written = writeTemplate(t);
    EXPECT_EQ(writeTemplate(parseTemplate(written)), written);
    // The first depth is just past the limit, the second far past it. ADD_FAILURE lets the loop go
    // on to the second depth when the first is wrongly accepted. The expected text spells out 64
    // and doesn't follow the constant.
    for (int levels : {kMaxBandNesting + 1, 10000}) {
        try {
            parseTemplate(nestedBands(levels));
            ADD_FAILURE() << levels << " levels accepted";
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("бэнды вложены глубже 64 уровней")))
                << e.message().toStdString();
        }
    }
    // A template built in code may be deeper: it is written without indentation, at a length
    // in proportion to its bands, and refused when it is prepared.
    ReportTemplate deep = t;
    // Walks down to the innermost band of the copy, which is at level 64; t itself stays as
    // parsed.
    ReportBand* inner = &deep.pages[0].bands[0];
    while (!inner->children.empty())
        inner = &inner->children[0];
    // Adds 2000 - 64 = 1936 levels. Each band is appended to an empty list of children before the
    // pointer moves into it, so no list grows again while the pointer refers to something inside
    // it.
    for (int i = kMaxBandNesting; i < 2000; ++i) {
        inner->children.push_back(ReportBand{});
        inner = &inner->children.back();
        inner->type = BandType::DetailData;
        inner->dataset = QStringLiteral("A");
    }
    // Allows 80 characters a band on average, 160000 in total. A single space of indentation per
    // level would already add about 2000 * 2000 / 2 = 2 million characters for the opening tags
    // alone.
    EXPECT_LT(writeTemplate(deep).size(), 2000 * 80);
    ReportEngine engine;
    // Stands outside the try block: setting the deep template has to succeed, and only prepare()
    // may refuse it.
    engine.setTemplate(deep);
    try {
        engine.prepare();
        ADD_FAILURE() << "prepared";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("вложены глубже 64 уровней")))
            << e.message().toStdString();
    }
}

TEST(TemplateXml, BadTextKeepsThePreviousTemplate) {
    ReportEngine engine;
    engine.loadTemplate(QStringLiteral("<report><page name=\"Первая\"/></report>"));
    // The broken text has to fail before the engine replaces what it holds, otherwise the page
    // name checked next would be lost.
    EXPECT_THROW(engine.loadTemplate(QStringLiteral("<report><page")), ReportError);
    EXPECT_EQ(engine.reportTemplate().pages.at(0).name, QStringLiteral("Первая"));
}

TEST(FooterStamp, GrowsAnExistingFooterAndAddsOneWhereMissing) {
    ReportTemplate t = parseTemplate(QStringLiteral(R"x(<report>
      <page name="P1"><band type="pageFooter" name="PageFooter1" height="20"><text name="Memo1">x</text></band></page>
      <page name="P2" orientation="landscape"><band type="summary" name="S" height="20"/></page>
    </report>)x"));
    const QString stamp = QStringLiteral("Подготовлено в системе Бриндова, версия 1.0.0.1");
    addFooterStamp(t, stamp);

    const ReportBand& f1 = t.pages[0].bands[0];
    // The existing footer keeps its 20 units and gains 12 for the stamp, which therefore starts at
    // y = 20 and spans the content width of its own page.
    EXPECT_EQ(f1.height, 32);
    ASSERT_EQ(f1.objects.size(), 2u);
    const ReportObject& s1 = f1.objects[1];
    EXPECT_EQ(s1.text, stamp);
    EXPECT_EQ(s1.geometry, QRectF(0, 20, t.pages[0].contentWidth(), 12));
    EXPECT_EQ(s1.font.size, 6);
    EXPECT_NE(s1.name, QStringLiteral("Memo1"));

    // The second page had no footer, so one is appended after its other bands, just as high as the
    // stamp. Names have to be unique over the whole template and not only within a page, hence the
    // comparisons with names from the first page.
    const ReportBand& f2 = t.pages[1].bands.back();
    EXPECT_EQ(f2.type, BandType::PageFooter);
    EXPECT_EQ(f2.height, 12);
    EXPECT_NE(f2.name, QStringLiteral("PageFooter1"));
    EXPECT_EQ(f2.objects.at(0).geometry.width(), t.pages[1].contentWidth());
    EXPECT_NE(f2.objects.at(0).name, s1.name);

    // The stamp is printed on every page as it stands, brackets included.
    ReportEngine engine;
    engine.setTemplate(t);
    // Stamps the template held by the engine through the reference it returns, so the change is in
    // effect for prepare() without another setTemplate().
    addFooterStamp(engine.reportTemplate(), QStringLiteral("[не выражение]"));
    const ReportDocument doc = engine.prepare();
    ASSERT_EQ(doc.pages.size(), 2u);
    // Pages are numbered from 1 here, while doc.pages is indexed from 0.
    EXPECT_EQ(doc.pagesWithText(stamp), (QList<int>{1, 2}));
    EXPECT_EQ(doc.pagesWithText(QStringLiteral("[не выражение]")), (QList<int>{1, 2}));
}

TEST(HostFunctions, DeclarationsGiveNamesAndArgumentCounts) {
    ReportEngine engine;
    engine.addFunction(QStringLiteral("function Пропись(Value:integer):string"), {}, {});
    // A and B share one type but count as two arguments, and the default value makes C optional:
    // at least 2, at most 3.
    engine.addFunction(QStringLiteral("function Две(A, B: integer; C: string = ''):string"), {},
                       {});
    engine.addFunction(QStringLiteral("function Commit:integer"), {}, {});
    ASSERT_EQ(engine.functions().size(), 3);
    EXPECT_EQ(engine.functions()[0].name, QStringLiteral("Пропись"));
    EXPECT_EQ(engine.functions()[0].maxArgs, 1);
    EXPECT_EQ(engine.functions()[1].minArgs, 2);
    EXPECT_EQ(engine.functions()[1].maxArgs, 3);
    EXPECT_EQ(engine.functions()[2].maxArgs, 0);
    // A bare name is refused, since a declaration has to start with the word function.
    EXPECT_THROW(engine.addFunction(QStringLiteral("Пропись"), {}, {}), ReportError);

    QStringList calls;
    // One handler answers for all the declared functions and records name and argument count. It
    // holds calls by reference, so that list has to exist whenever prepare() runs.
    engine.setFunctionHandler([&](const QString& name, const QVariantList& args) {
        calls << name + QLatin1Char('/') + QString::number(args.size());
        return QVariant(QStringLiteral("ok"));
    });
    engine.loadTemplate(QStringLiteral(R"x(<report><page><band type="reportTitle" height="20">
      <text width="300" height="20">[Две(1, 2)] [Commit] [COMMIT()]</text></band></page></report>)x"));
    // A function without parentheses is not called: only calls reach the program.
    EXPECT_THROW(engine.prepare(), ReportError);
    // The failed prepare() may have called some functions before it reached the bad one, and
    // leftovers would spoil the exact list compared below.
    calls.clear();
    engine.loadTemplate(QStringLiteral(R"x(<report><page><band type="reportTitle" height="20">
      <text width="300" height="20">[Две(1, 2)] [COMMIT()] [пропись(3)]</text></band></page></report>)x"));
    EXPECT_EQ(engine.prepare().pages.at(0).texts(), QStringList{QStringLiteral("ok ok ok")});
    // The handler gets the name in capitals however the template or the declaration spells it, so
    // пропись(3) arrives as ПРОПИСЬ. The calls come in the order of the text.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("ДВЕ/2"), QStringLiteral("COMMIT/0"),
                                  QStringLiteral("ПРОПИСЬ/1")}));
}

} // namespace
