/*
 * Lays out small XML report templates with ReportEngine over in-memory tables and checks the
 * resulting pages: texts, item positions, page breaks and totals. A typical test adds tables to a
 * MemoryDataSource, gives the engine its address and a template, and calls prepare(), which
 * returns a ReportDocument or throws ReportError. The data source records the calls it receives,
 * so tests can see which statements ran and with what values. Further tests cover the check for a
 * single SELECT, parameter names in SQL, the variables list and the conversion of report
 * parameters.
 */
#include "ReportFixtures.h"
#include "TestPrinters.h"
#include "base/Clock.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace brindova::report;

namespace {

// A sales list: title, page header, groups by hall with their totals, lines of each sale, a
// summary and a page footer "Страница N из M".
const char* kSalesTemplate = R"x(<?xml version="1.0"?>
<report version="1">
  <parameter name="Заголовок" type="string" default="'Продажи за смену ' + Str(Код_Смены)"/>
  <dataset name="Sales"><sql>select * from DOC_EXP where ID_SMENA = :Код_Смены order by HALL</sql></dataset>
  <dataset name="Lines" master="Sales"><sql>select * from DOC_EXP_CNT where ID_DOC = :ID_DOC</sql></dataset>
  <page name="Page1" paperHeight="%1">
    <band type="reportTitle" name="Title" height="30">
      <text name="TitleText" width="700" height="30" fontSize="14" bold="true">[Заголовок]</text>
    </band>
    <band type="pageHeader" name="Header" height="20">
      <text name="HeaderText" width="400" height="20">Кассир: [Пользователь_Наименование]</text>
    </band>
    <band type="masterData" name="SalesBand" dataset="Sales" height="20">
      <text name="Client" width="300" height="20">[LINE#]. [Sales.CLIENT]</text>
      <text name="Sum" left="300" width="150" height="20" align="right" formatKind="number" format="#,##0.00">[Sales.SUMMA]</text>
      <band type="groupHeader" name="HallHeader" height="20" condition="[Sales.HALL]">
        <text name="Hall" width="400" height="20" bold="true">Зал: [Sales.HALL]</text>
      </band>
      <band type="groupFooter" name="HallFooter" height="20">
        <text name="HallTotal" width="450" height="20">Итого по залу [Sales.HALL]: [FormatFloat('0.00', SUM(Sales.SUMMA))] ([COUNT()] прод.)</text>
      </band>
      <band type="detailData" name="LinesBand" dataset="Lines" height="16">
        <text name="Line" left="20" width="300" height="16">- [Lines.NAME] x [Lines.QTY]</text>
      </band>
    </band>
    <band type="summary" name="Total" height="20">
      <text name="GrandTotal" width="450" height="20">Всего: [FormatFloat('0.00', SUM(Sales.SUMMA, SalesBand))]</text>
    </band>
    <band type="pageFooter" name="Footer" height="20">
      <text name="PageNo" width="300" height="20">Страница [Page#] из [TotalPages#]</text>
      <text name="PageSum" left="300" width="300" height="20">На странице: [COUNT(SalesBand)]</text>
    </band>
  </page>
</report>)x";

// An engine wired to six sales in three halls, their detail lines and the variables that the sales
// template reads. Tests may load a template of their own into the same engine.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rows are filed under the full statement text, and the template has to spell the same
        // statement, so a change to one needs the same change in the other.
        source.addTable(QString::fromUtf8(fixtures::kSalesSql), fixtures::sales(6));
        source.addTable(QString::fromUtf8(fixtures::kLinesSql), fixtures::lines());
        engine.setDataSource(&source);
        // Category names carry a leading space, while set() below names the category without it;
        // KeepCategoriesInOrder relies on the same pairing.
        engine.variables().addCategory(QStringLiteral(" Общие"));
        engine.variables().addCategory(QStringLiteral(" Контекст"));
        engine.variables().set(QStringLiteral("Пользователь_Наименование"),
                               QStringLiteral("Петрова"), QStringLiteral("Контекст"));
        // Used twice by the template: as the value of :Код_Смены in the sales query and inside the
        // default of the title parameter.
        engine.variables().set(QStringLiteral("Код_Смены"), 7, QStringLiteral("Контекст"));
    }

    ReportDocument prepare(int paperHeightMm = 297) {
        // The template's one %1 is the paper height in millimetres. Loading it again on each call
        // lets a test lay out several heights in turn.
        engine.loadTemplate(QString::fromUtf8(kSalesTemplate).arg(paperHeightMm));
        return engine.prepare();
    }

    // Declared before the engine, which keeps a pointer to it, so that the engine is destroyed
    // first.
    MemoryDataSource source;
    ReportEngine engine;
};

TEST_F(LayoutTest, OnePageHasGroupsDetailsAndTotals) {
    const ReportDocument doc = prepare();
    ASSERT_EQ(doc.pages.size(), 1u);
    // Texts are listed in print order, with the page footer last. LINE# runs on across the halls,
    // and sales 2, 4, 5 and 6 have no detail lines. Hall totals start afresh: 100.50 + 200.50 =
    // 301.00, then 701.00 and 1101.00, which add up to the 2103.00 of the summary.
    const QStringList expected = {
        QStringLiteral("Продажи за смену 7"),
        QStringLiteral("Кассир: Петрова"),
        QStringLiteral("Зал: Баня"),
        QStringLiteral("1. Клиент 1"),
        QStringLiteral("100,50"),
        QStringLiteral("- Веник x 2"),
        QStringLiteral("- Полотенце x 1"),
        QStringLiteral("2. Клиент 2"),
        QStringLiteral("200,50"),
        QStringLiteral("Итого по залу Баня: 301,00 (2 прод.)"),
        QStringLiteral("Зал: Сауна"),
        QStringLiteral("3. Клиент 3"),
        QStringLiteral("300,50"),
        QStringLiteral("- Чай x 4"),
        QStringLiteral("4. Клиент 4"),
        QStringLiteral("400,50"),
        QStringLiteral("Итого по залу Сауна: 701,00 (2 прод.)"),
        QStringLiteral("Зал: Хаммам"),
        QStringLiteral("5. Клиент 5"),
        QStringLiteral("500,50"),
        QStringLiteral("6. Клиент 6"),
        QStringLiteral("600,50"),
        QStringLiteral("Итого по залу Хаммам: 1101,00 (2 прод.)"),
        QStringLiteral("Всего: 2103,00"),
        QStringLiteral("Страница 1 из 1"),
        QStringLiteral("На странице: 6"),
    };
    EXPECT_EQ(doc.pages[0].texts(), expected);
}

TEST_F(LayoutTest, ParametersAreBoundByValueAndDetailsByMasterRow) {
    // The document is dropped; this test looks only at the calls recorded by the data source.
    prepare();
    ASSERT_GE(source.calls().size(), 2);
    EXPECT_EQ(source.calls()[0].params.value(QStringLiteral("Код_Смены")), QVariant(7));
    // The SQL text reaches the data source unchanged: values are never spliced into it.
    EXPECT_EQ(source.calls()[0].sql, QString::fromUtf8(fixtures::kSalesSql));
    // Collects the key bound for each run of the detail query, in the order of the runs.
    QList<QVariant> detailKeys;
    for (const auto& c : source.calls())
        if (c.sql == QString::fromUtf8(fixtures::kLinesSql))
            detailKeys.append(c.params.value(QStringLiteral("ID_DOC")));
    // One detail query per sale, in master order, including the sales for which no lines come
    // back.
    EXPECT_EQ(detailKeys, (QList<QVariant>{1, 2, 3, 4, 5, 6}));
}

TEST_F(LayoutTest, PagesBreakBeforeTheFooterAndCountTotalPages) {
    // 60 mm of paper: 20 mm margins leave about 150 units, so only a few bands per page.
    const ReportDocument doc = prepare(60);
    // The checks below say something about page breaks only if there are several pages, and the
    // loop reads pages by index.
    ASSERT_GT(doc.pages.size(), 3u);
    const int total = int(doc.pages.size());
    int salesSeen = 0;
    for (int i = 0; i < total; ++i) {
        const DocPage& page = doc.pages[i];
        const QStringList texts = page.texts();
        // Page 1 must already show the final number of pages, although the later pages are laid
        // out after it.
        EXPECT_TRUE(texts.contains(QStringLiteral("Страница %1 из %2").arg(i + 1).arg(total))) << i;
        EXPECT_TRUE(texts.contains(QStringLiteral("Кассир: Петрова"))) << i;
        // Nothing runs into the page footer's area.
        const double footerTop = page.size.height() - 10 * kUnitsPerMm - 20;
        // footerTop is the page height less a 10 mm bottom margin and the 20 units of the footer
        // band. Footer texts must start there, and other items may touch that edge but not cross
        // it; 0.01 allows for rounding in doubles.
        for (const DocItem& item : page.items) {
            if (item.name == QLatin1String("PageNo") || item.name == QLatin1String("PageSum"))
                EXPECT_NEAR(item.rect.top(), footerTop, 0.01);
            else
                EXPECT_LE(item.rect.bottom(), footerTop + 0.01) << item.text.toStdString();
        }
        // The page footer counts the sales printed on its own page.
        int onPage = 0;
        // The client text reads like "3. Клиент 3", so this fragment occurs once for each printed
        // sale.
        for (const QString& t : texts)
            if (t.contains(QStringLiteral(". Клиент ")))
                ++onPage;
        salesSeen += onPage;
        EXPECT_TRUE(texts.contains(QStringLiteral("На странице: %1").arg(onPage))) << i;
    }
    // The pages together hold each of the six sales once, so a break neither drops nor repeats a
    // row.
    EXPECT_EQ(salesSeen, 6);
    // Page numbers here count from one: the title is on the first page only, and the summary,
    // checked next, on the last only.
    EXPECT_EQ(doc.pagesWithText(QStringLiteral("Продажи за смену 7")), QList<int>{1});
    EXPECT_EQ(doc.pagesWithText(QStringLiteral("Всего: 2103,00")), QList<int>{total});
    EXPECT_FALSE(
        doc.pagesWithText(QStringLiteral("Итого по залу Хаммам: 1101,00 (2 прод.)")).isEmpty());
}

TEST_F(LayoutTest, GroupHeadingsMoveOnWithTheirFirstRow) {
    // Small steps in height move the page break through many places in the band sequence, so that
    // some heights would leave a hall heading alone at the bottom.
    for (int height = 50; height <= 120; height += 2) {
        const ReportDocument doc = prepare(height);
        int sales = 0;
        for (const DocPage& page : doc.pages) {
            const QStringList texts = page.texts();
            // This overload of indexOf matches the whole string, hence the trailing .* after the
            // fixed word.
            const qsizetype footer =
                texts.indexOf(QRegularExpression(QStringLiteral("Страница .*")));
            // Also guards the index below: a missing footer gives -1, and a footer in first place
            // would have no text before it.
            ASSERT_GT(footer, 0);
            // Footer texts come last, so the one before them is the last text of the page body; a
            // hall heading there would be cut off from its first sale.
            EXPECT_FALSE(texts[footer - 1].startsWith(QStringLiteral("Зал: ")))
                << height << ": " << texts.join(QLatin1Char('|')).toStdString();
            for (const QString& t : texts)
                sales += t.contains(QStringLiteral(". Клиент ")) ? 1 : 0;
        }
        // Moving a heading to the next page must not lose or double a sale.
        EXPECT_EQ(sales, 6) << height;
    }
}

TEST_F(LayoutTest, AutoHeightTextStretchesItsBand) {
    engine.loadTemplate(QStringLiteral(R"x(<report><page>
      <band type="reportTitle" height="20">
        <text name="Long" width="120" height="20" autoHeight="true">Очень длинный текст, который не помещается в одну строку узкого поля</text>
        <text name="After" top="0" left="200" width="100" height="20">рядом</text>
      </band>
      <band type="summary" height="20"><text name="Next" width="100" height="20">дальше</text></band>
    </page></report>)x"));
    const ReportDocument doc = engine.prepare();
    // A reference into doc, which therefore has to stay alive until the end of the test.
    const auto& items = doc.pages.at(0).items;
    // Items keep the order of the template: the stretched text, its neighbour, then the text of
    // the summary band.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_GT(items[0].lines.size(), 2u);
    // The template gives the text a height of 20, so more than 40 shows that it grew to over two
    // of its original heights.
    EXPECT_GT(items[0].rect.height(), 40);
    // Wrapping must not leave blank lines, which would make the band taller than its text needs.
    for (const DocTextLine& l : items[0].lines)
        EXPECT_FALSE(l.text.isEmpty());
    // The next band starts below the stretched text.
    EXPECT_NEAR(items[2].rect.top(), items[0].rect.bottom(), 0.01);
}

TEST_F(LayoutTest, EmptyDatasetPrintsNoGroupsOrRows) {
    // The result has one column, X, and no rows, so E.X is a valid field that never has a value.
    source.addTable(QStringLiteral("select * from EMPTY"), {{QStringLiteral("X")}, {}});
    engine.loadTemplate(QStringLiteral(R"x(<report>
      <dataset name="E"><sql>select * from EMPTY</sql></dataset>
      <page>
      <band type="masterData" name="Rows" dataset="E" height="20">
        <text width="100" height="20">[E.X]</text>
        <band type="groupHeader" height="20" condition="E.X"><text width="100" height="20">группа</text></band>
      </band>
      <band type="summary" height="20"><text width="200" height="20">Строк: [COUNT(Rows)], сумма: [SUM(E.X, Rows)]</text></band>
    </page></report>)x"));
    const ReportDocument doc = engine.prepare();
    // The summary is still printed, once, and a sum over no rows shows 0 instead of an empty text.
    // Neither the row nor the group heading appears.
    EXPECT_EQ(doc.pages.at(0).texts(), QStringList{QStringLiteral("Строк: 0, сумма: 0")});
}

// One faulty template: the body is put inside the page element, and the message is a part of the
// error text expected from it.
struct BadRun {
    const char* name;
    const char* body; // page content
    const char* message;
};

// Shows the short case name in test output instead of the bytes of the struct.
void PrintTo(const BadRun& b, std::ostream* os) {
    *os << b.name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from LayoutTest.
class LayoutErrorTest : public LayoutTest, public ::testing::WithParamInterface<BadRun> {};

TEST_P(LayoutErrorTest, ReportsAClearError) {
    // Both datasets are declared in each case. Nowhere needs a parameter that has no value, yet
    // cases that do not use it expect other errors, so a declaration alone must not run a dataset.
    const QString xml = QStringLiteral(R"x(<report>
      <dataset name="Sales"><sql>select * from DOC_EXP where ID_SMENA = :Код_Смены order by HALL</sql></dataset>
      <dataset name="Nowhere"><sql>select * from MISSING where A = :НетТакого</sql></dataset>
      <page>%1</page></report>)x")
                            .arg(QString::fromUtf8(GetParam().body));
    try {
        // Loading is inside the try as well, so an error may come from either step as long as its
        // text fits.
        engine.loadTemplate(xml);
        engine.prepare();
        FAIL() << "no error";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().message)))
            << e.message().toStdString();
    }
}

// Where the expected text names M1 or M6, the error has to tell the user which object holds the
// faulty expression, not just what is wrong with it.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutErrorTest,
    ::testing::Values(
        BadRun{"UnknownVariable",
               R"x(<band type="reportTitle" height="20"><text name="M1">[Нет]</text></band>)x",
               "Объект «M1», выражение [Нет]: Неизвестная переменная «Нет»"},
        BadRun{
            "UnknownField",
            R"x(<band type="reportTitle" height="20"><text name="M2">[Sales.NOPE]</text></band>)x",
            "нет поля «NOPE»"},
        BadRun{
            "UnboundParameter",
            R"x(<band type="reportTitle" height="20"><text name="M3">[Nowhere.A]</text></band>)x",
            "не задано значение параметра :НетТакого"},
        BadRun{
            "UnknownAggregateBand",
            R"x(<band type="summary" height="20"><text name="M4">[SUM(1, NoBand)]</text></band>)x",
            "нет бэнда данных «NoBand»"},
        BadRun{"AggregateWithoutData",
               R"x(<band type="summary" height="20"><text name="M5">[COUNT()]</text></band>)x",
               "на странице нет бэнда данных"},
        BadRun{"BadSyntax",
               R"x(<band type="reportTitle" height="20"><text name="M6">[1 +]</text></band>)x",
               "Объект «M6»"}));

// The statement and whether it should be accepted as the query of a dataset.
struct SqlCase {
    const char* sql;
    bool select;
};

void PrintTo(const SqlCase& c, std::ostream* os) {
    *os << c.sql;
}

class SingleSelectTest : public ::testing::TestWithParam<SqlCase> {};

TEST_P(SingleSelectTest, OnlyOneSelectIsADataset) {
    EXPECT_EQ(isSingleSelect(QString::fromUtf8(GetParam().sql)), GetParam().select);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SingleSelectTest,
    ::testing::Values(
        SqlCase{"select * from T", true}, SqlCase{"  SELECT 1 from rdb$database;", true},
        SqlCase{"-- список\nselect * from T where A = ';'", true},
        SqlCase{"/* x; */ with q as (select 1 from T) select * from q", true},
        SqlCase{"select * from \"Стол;\"", true}, SqlCase{"delete from SPR_SOTR", false},
        SqlCase{"select * from T; delete from T", false}, SqlCase{"update T set A = 1", false},
        SqlCase{"selectx from T", false}, SqlCase{"execute block as begin end", false},
        SqlCase{"", false},
        SqlCase{"select rdb$set_context('USER_SESSION', 'TQ_USER_NAME', 'x') "
                "from rdb$database",
                false},
        SqlCase{"select gen_id(GEN_ID_DOC, 1000) from rdb$database", false},
        SqlCase{"select next value for GEN_ID_SMENA from rdb$database", false},
        SqlCase{"select * from T with lock", false}, SqlCase{"select 'gen_id(' from T", true},
        // Alternative literals end where the server ends them, whatever quotes they hold.
        SqlCase{"select q'{'}', gen_id(GEN_ID_DOC, 1), q'{'}' from rdb$database", false},
        SqlCase{"select q'<'>', rdb$set_context('USER_SESSION', 'TQ_USER_NAME', 'x'), q'<'>' "
                "from rdb$database",
                false},
        SqlCase{"select * from T where A = q'!'!' with lock", false},
        SqlCase{"select * from T with/* */lock", false},
        SqlCase{"select q'{gen_id(; '}' from T", true}, SqlCase{"select \"GEN_ID\" from T", true},
        SqlCase{"select 'open from T", false},
        SqlCase{"select q'?a' as x from rdb$database where 1 = :p', gen_id(G, 1) as y, 'z' as w "
                "from rdb$database --'",
                false}));

TEST(ReportDatasets, ParameterNamesAreTheOnesTheStatementLayerBinds) {
    // Colons inside literals, quoted names and comments are not parameters, so C, D, E and F are
    // missing. :a$b is the same parameter as :A$B, and the first spelling is kept.
    EXPECT_EQ(sqlParameterNames(QStringLiteral(
                  "select :A$B, q'{:C}', ':D', \":E\" /* :F */ from T where X = :a$b and Y = :Ид")),
              (QStringList{QStringLiteral("A$B"), QStringLiteral("Ид")}));
}

TEST(ReportDatasets, DatasetsThatNeedEachOtherAreRefusedBeforeAnyRuns) {
    MemoryDataSource source;
    ReportEngine engine;
    engine.setDataSource(&source);
    ReportTemplate t = parseTemplate(QStringLiteral(R"x(<report>
      <dataset name="A"><sql>select * from T where ID = :ID</sql></dataset>
      <page><band type="masterData" dataset="A" height="20"/></page></report>)x"));
    // Binds the parameter of A to a field of A itself, so the dataset would need its own row
    // before it could run: the shortest possible circle.
    t.datasets[0].params.push_back({QStringLiteral("ID"), QStringLiteral("A.ID")});
    engine.setTemplate(t);
    try {
        engine.prepare();
        FAIL() << "prepared";
    } catch (const ReportError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Наборы данных ссылаются друг на друга по кругу: «A» → «A»"));
    }
    // The circle has to be found before a statement is sent, not by running into it.
    EXPECT_TRUE(source.calls().isEmpty());
}

// Ten detail levels over four rows each place about 1.4 million bands: the run stops with an
// error instead of running on for as long as the nesting multiplies.
TEST(ReportDatasets, ARunThatMultipliesItsRowsWithoutEndIsStopped) {
    MemoryDataSource source;
    QueryResult rows;
    rows.columns = {QStringLiteral("ID")};
    for (int i = 1; i <= 4; ++i)
        rows.rows.append(QVariantList{i});
    source.addTable(QStringLiteral("select ID from T"), rows);
    QString bands = QStringLiteral("<band type=\"masterData\" dataset=\"A\">");
    // Alternates the two datasets, so a band never has its own dataset as master. Level 9 is odd,
    // which makes the innermost band use B.
    for (int level = 1; level < 10; ++level)
        bands += QStringLiteral("<band type=\"detailData\" dataset=\"%1\">")
                     .arg(level % 2 ? QStringLiteral("B") : QStringLiteral("A"));
    bands += QStringLiteral("</band>").repeated(10);
    ReportEngine engine;
    engine.setDataSource(&source);
    engine.loadTemplate(QStringLiteral("<report><dataset name=\"A\"><sql>select ID from T</sql>"
                                       "</dataset><dataset name=\"B\"><sql>select ID from T</sql>"
                                       "</dataset><page>%1</page></report>")
                            .arg(bands));
    // Level n places 4^n bands, so ten levels make 4 + 16 + ... + 1048576 = 1398100, above the
    // limit. Nine levels make 349524.
    try {
        engine.prepare();
        FAIL() << "prepared";
    } catch (const ReportError& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Отчет слишком велик: больше 1000000 строк")))
            << e.message().toStdString();
    }
    // One level less (about 350 thousand bands) is still a report.
    engine.loadTemplate(engine.saveTemplate().replace(
        QStringLiteral("<band type=\"detailData\" dataset=\"B\"/>"), QString()));
    // The saved template is edited as text: only the innermost band has no children, so it alone
    // is written as a self-closing element and one level disappears. Should saveTemplate write
    // that element differently, nothing would be replaced and this call would throw. The bands
    // have no height attribute, and the whole run is expected on one page.
    EXPECT_EQ(engine.prepare().pages.size(), 1u);
}

TEST(ReportDatasets, AStatementOtherThanSelectIsRefusedBeforeItRuns) {
    MemoryDataSource source;
    ReportEngine engine;
    engine.setDataSource(&source);
    engine.loadTemplate(QStringLiteral(R"x(<report>
      <dataset name="Bad"><sql>delete from SPR_SOTR</sql></dataset>
      <page><band type="masterData" dataset="Bad" height="20"/></page></report>)x"));
    try {
        engine.prepare();
        FAIL() << "no error";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("только один запрос SELECT")));
    }
    // The separate check of a dataset has to refuse the statement in the same way as a full run.
    EXPECT_THROW(engine.checkDataset(QStringLiteral("Bad")), ReportError);
    // Holds for both attempts above: neither prepare() nor checkDataset() sent the statement.
    EXPECT_TRUE(source.calls().isEmpty());
}

TEST(ReportVariables, KeepCategoriesInOrder) {
    ReportVariables v;
    v.addCategory(QStringLiteral(" Общие"));
    v.addCategory(QStringLiteral(" Контекст"));
    v.set(QStringLiteral("Пользователь_Код"), 5, QStringLiteral("Контекст"));
    v.set(QStringLiteral("Код_Документа"), 10, QStringLiteral("Контекст"));
    // Setting an existing name replaces its value in place, so the list below still has four
    // entries and the value is 11.
    v.set(QStringLiteral("Код_Документа"), 11, QStringLiteral("Контекст"));
    QStringList names;
    for (const auto& e : v.entries())
        names << e.name;
    EXPECT_EQ(names,
              (QStringList{QStringLiteral(" Общие"), QStringLiteral(" Контекст"),
                           QStringLiteral("Пользователь_Код"), QStringLiteral("Код_Документа")}));
    EXPECT_EQ(v.value(QStringLiteral("Код_Документа")), QVariant(11));
    // Categories and variables share one list, so code that walks the entries has to ask which
    // kind it has.
    EXPECT_TRUE(v.entries()[0].isCategory());
    v.remove(QStringLiteral("Код_Документа"));
    EXPECT_FALSE(v.contains(QStringLiteral("Код_Документа")));
}

TEST(ReportParameters, DefaultsAndGivenValuesAreConverted) {
    // Fixes today as 1 May 2024. It is declared before the engine, which keeps its address, and so
    // outlives it.
    const FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    ReportEngine engine;
    engine.setClock(&clock);
    engine.loadTemplate(QStringLiteral(R"x(<report>
      <parameter name="С" type="date" default="Date() - 1"/>
      <parameter name="Сколько" type="integer" default="'12'"/>
      <page><band type="reportTitle" height="20"><text width="300" height="20">[DateToStr(С)] [Сколько + 1]</text></band></page>
    </report>)x"));
    // The day before 1 May is 30.04.2024. The default of Сколько is the text '12', and 13 shows
    // that it became a number; joined as text it would read 121.
    EXPECT_EQ(engine.prepare().pages.at(0).texts(), QStringList{QStringLiteral("30.04.2024 13")});
    // A given value replaces the default and is converted from text as well, while the parameter
    // left out keeps its default. The template stays loaded between runs.
    EXPECT_EQ(
        engine.prepare({{QStringLiteral("Сколько"), QStringLiteral("2")}}).pages.at(0).texts(),
        QStringList{QStringLiteral("30.04.2024 3")});
    // Text that is not a number is refused, not turned into 0.
    EXPECT_THROW(engine.prepare({{QStringLiteral("Сколько"), QStringLiteral("два")}}), ReportError);
}

} // namespace
