/*
 * Runs the word functions through a real report engine, from the template text to the prepared
 * page. The helpers build a one-band report around an expression and read back the first text of
 * its first page, so parsing, argument conversion and dispatch are covered together. Other tests
 * look at the registered declarations, count the commits and expect errors from bad arguments.
 */
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "shell/ReportWordFunctions.h"

#include <gtest/gtest.h>

using namespace brindova;

namespace {

// The engine's callback keeps the raw pointer, so the counter must live as long as the returned
// engine is used. The text is escaped because it is placed inside XML.
report::ReportEngine engineWithText(const QString& text, int* commits) {
    report::ReportEngine engine;
    engine.loadTemplate(QStringLiteral(R"(<report version="1"><page>
        <band type="reportTitle" height="20"><text name="T" width="600" height="20">%1</text></band>
        </page></report>)")
                            .arg(text.toHtmlEscaped()));
    words::registerReportWordFunctions(engine, [commits] { ++*commits; });
    return engine;
}

// The square brackets mark the text as an expression to evaluate. The counter is needed by the
// helper but not checked here.
QString run(const QString& expression) {
    int commits = 0;
    return engineWithText(QLatin1Char('[') + expression + QLatin1Char(']'), &commits)
        .prepare()
        .pages.at(0)
        .texts()
        .value(0);
}

struct Case {
    const char* expression;
    const char* result;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.expression;
}

class ReportWordFunctionsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReportWordFunctionsTest, Evaluates) {
    EXPECT_EQ(run(QString::fromUtf8(GetParam().expression)), QString::fromUtf8(GetParam().result));
}

// Fractions are cut, not rounded: 21.99 is spelled as 21, and 51.7 counts as 51 and gives
// "копейка", where 52 would give "копейки". Names work in mixed and in upper case, and -5 shows
// that an empty spelling passes through the capitalising step.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportWordFunctionsTest,
    ::testing::Values(Case{"Пропись(0)", "Ноль"},
                      Case{"Пропись(1234)", "Одна тысяча двести тридцать четыре "},
                      Case{"ПРОПИСЬ(21.99)", "Двадцать один "}, Case{"Пропись(-5)", ""},
                      Case{"Рубль(21, 'рубль;рубля;рублей')", "рубль"},
                      Case{"Рубль(101, 'рубль;рубля;рублей')", "рубль"},
                      Case{"Рубль(22, 'рубль;рубля;рублей')", "рубля"},
                      Case{"Рубль(25, 'рубль;рубля;рублей')", "рублей"},
                      Case{"Рубль(11, 'рубль;рубля;рублей')", "рублей"},
                      Case{"Рубль(111, 'рубль;рубля;рублей')", "рублей"},
                      Case{"Рубль(-1, 'рубль;рубля;рублей')", "рублей"},
                      Case{"Копейка(2, 'копейка;копейки;копеек')", "копейки"},
                      Case{"Копейка(51.7, 'копейка;копейки;копеек')", "копейка"}));

TEST(ReportWordFunctions, RegistersDeclarationsCategoriesAndDescriptions) {
    report::ReportEngine engine;
    // A null callback is enough, as this test never evaluates COMMIT.
    words::registerReportWordFunctions(engine, nullptr);
    ASSERT_EQ(engine.functions().size(), 4);
    // The checks go by index, so they also fix the order of registration.
    const auto& f = engine.functions();
    EXPECT_EQ(f[0].declaration, QStringLiteral("function Пропись(Value:integer):string"));
    EXPECT_EQ(f[0].category, QStringLiteral("Дополнительные функции"));
    EXPECT_EQ(f[0].description, QStringLiteral("Пропись(<Число>)/Возвращает Число прописью"));
    EXPECT_EQ(f[1].declaration,
              QStringLiteral("function Рубль(Value:integer; Skp: string):string"));
    EXPECT_EQ(f[1].description,
              QStringLiteral("Рубль(<Число>,<рубль;рубля;рублей>)/Возвращает рубль прописью"));
    EXPECT_EQ(f[2].description, QStringLiteral("Копейка(<Число>,<копейка;копейки;копеек>)/"
                                               "Возвращает копейки прописью"));
    EXPECT_EQ(f[3].declaration, QStringLiteral("function Commit:integer"));
    EXPECT_EQ(f[3].category, QStringLiteral("Database"));
    // The argument limits follow from the declarations: Commit has no parameters, Рубль has two.
    EXPECT_EQ(f[3].maxArgs, 0);
    EXPECT_EQ(f[1].minArgs, 2);
}

TEST(ReportWordFunctions, CommitCallsTheHostOncePerEvaluation) {
    int commits = 0;
    report::ReportEngine engine = engineWithText(QStringLiteral("[COMMIT()]"), &commits);
    // Evaluation happens in prepare(), so this line must come before the count is checked. The "0"
    // is the function's return value printed as text.
    EXPECT_EQ(engine.prepare().pages.at(0).texts().value(0), QStringLiteral("0"));
    EXPECT_EQ(commits, 1);
}

// The first call lacks the second declared argument, the second passes text that is not a number;
// both surface as ReportError.
TEST(ReportWordFunctions, WrongArgumentsAreReported) {
    int commits = 0;
    EXPECT_THROW(engineWithText(QStringLiteral("[Рубль(1)]"), &commits).prepare(),
                 report::ReportError);
    EXPECT_THROW(engineWithText(QStringLiteral("[Пропись('abc')]"), &commits).prepare(),
                 report::ReportError);
}

} // namespace
