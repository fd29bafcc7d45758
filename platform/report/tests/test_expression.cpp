/*
 * Runs formula texts through Expression::parse and evaluate and compares the outcome with a fixed
 * printed text or an expected ReportError. TestContext takes the place of the report engine: when
 * a formula mentions a variable, a field, a host function, an aggregate or the current time,
 * evaluation calls back into it and gets a constant. Two parameterised suites feed tables of
 * formulas, one for results and one for failures. The plain tests cover running sums, limits on
 * nesting and text size, the list of built-ins, error positions and the splitting of text
 * templates.
 */
#include "TestPrinters.h"
#include "report/Expression.h"
#include "report/ExpressionValue.h"
#include "report/ReportError.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace brindova::report;

namespace {

// Answers with constants so that the expected texts in the tables can be worked out by hand. An
// unknown variable or field throws ReportError, which the error table relies on for "Неизвестно +
// 1" and "Sales.NOFIELD".
class TestContext : public ExprContext {
public:
    QVariant identifier(const QString& name) override {
        // Case is folded here because the table writes Page#; the other variable names have to
        // match exactly.
        if (name.toUpper() == QLatin1String("PAGE#"))
            return qint64(3);
        if (name == QStringLiteral("Код_Документа"))
            return qint64(42);
        // A known variable without a value, unlike an unknown one, which throws. The table expects
        // it to count as 0 in Пусто + 1, as empty text in Пусто + 'x' and as false in IIF.
        if (name == QStringLiteral("Пусто"))
            return QVariant();
        // Text rather than a number, and with a decimal comma, so Сумма > 1000 compares two
        // different types.
        if (name == QStringLiteral("Сумма"))
            return QStringLiteral("1234,5");
        // 2024 is a leap year, so День + 2 passes over 29 February and gives 01.03.2024. The
        // distance from 1 January is 31 + 27 = 58 days.
        if (name == QStringLiteral("День"))
            return QDate(2024, 2, 28);
        throw ReportError(QStringLiteral("Неизвестная переменная «%1»").arg(name));
    }
    QVariant field(const QString& dataset, const QString& field) override {
        if (dataset == QLatin1String("Sales") && field == QLatin1String("SUMMA"))
            return 150.25;
        // The space in this field name is why formulas have to put it in quotes.
        if (dataset == QLatin1String("Sales") && field == QStringLiteral("Имя клиента"))
            return QStringLiteral("Иванов");
        // Money and quantities as the database gives them: exact decimals.
        if (dataset == QLatin1String("Money") && field == QLatin1String("SYMA"))
            return QVariant::fromValue(Decimal{303750, 2});
        // 10 at scale 2 is 0.10. Three times that is exactly 0.30, while 0.1 * 3 in doubles is
        // slightly more than 0.3.
        if (dataset == QLatin1String("Money") && field == QLatin1String("DIME"))
            return QVariant::fromValue(Decimal{10, 2});
        // 1.500 at scale 3. Multiplied by SYMA at scale 2 it gives 303750 * 1500 = 455625000 at
        // scale 5, printed as 4556,25000.
        if (dataset == QLatin1String("Money") && field == QLatin1String("CNT"))
            return QVariant::fromValue(Decimal{1500, 3});
        // Two units below the int64 maximum, that is 92233720368547758.05. Doubled it is
        // 18446744073709551610 hundredths, too many for int64, but without the final zero
        // 1844674407370955161 tenths fit, so the table expects an exact sum. Three times the value
        // ends in 5 and cannot be shortened that way, hence the double expected there.
        if (dataset == QLatin1String("Money") && field == QLatin1String("BIG"))
            return QVariant::fromValue(Decimal{9223372036854775805LL, 2});
        throw ReportError(QStringLiteral("нет поля %1.%2").arg(dataset, field));
    }
    // The table calls Дважды and Копейка, so these upper-case comparisons match only if the
    // evaluator upper-cases the name first. An empty optional means the host has no such function,
    // which NoSuchFunc(1) in the error table depends on.
    std::optional<QVariant> callHost(const QString& name, const QVariantList& args) override {
        if (name == QStringLiteral("ДВАЖДЫ"))
            return QVariant(args.value(0).toLongLong() * 2);
        // Shows that an exact decimal can reach a host function as a whole number: Frac(3037.50) *
        // 100 is 50.00, rounded to 50.
        if (name == QStringLiteral("КОПЕЙКА"))
            return values::toInt64(args.value(0));
        return std::nullopt;
    }
    // Unrelated to the field values on purpose: SUM(Sales.SUMMA) printing 99 instead of 150,25
    // shows that the evaluator did not compute it itself.
    QVariant aggregate(const ExprNode&) override { return qint64(99); }
    // A fixed moment keeps the cases with Now(), Date() and Time() independent of the day they run
    // on.
    QDateTime now() override { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); }
};

struct Case {
    const char* expression;
    const char* text; // result as the report prints it
};

// GoogleTest finds this overload through the namespace of Case, so it must stay beside the struct;
// failures then show the formula instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.expression;
}

class ExpressionTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExpressionTest, EvaluatesToText) {
    TestContext ctx;
    const QString expression = QString::fromUtf8(GetParam().expression);
    QVariant v;
    try {
        v = Expression::parse(expression)->evaluate(ctx);
    } catch (const ReportError& e) {
        // FAIL leaves the test at once. Otherwise the still null v would be compared, and null
        // prints as the empty text that some cases expect.
        FAIL() << e.message().toStdString();
    }
    // Comparing the printed text also checks the scale: an exact zero at scale 2 prints 0,00,
    // while a double zero would print without the trailing digits.
    EXPECT_EQ(values::toText(v), QString::fromUtf8(GetParam().text)) << GetParam().expression;
}

// Halves round away from zero: 2.5 gives 3, -2.5 gives -3, and 2.675 to two places gives 2,68
// although its double lies slightly below. Trailing zeros tell the types apart: Money.SYMA + 1
// stays exact as 3038,50, while adding the double 0.5 prints 3038. In the Abs case 0.10 * 0.10 * 3
// is 0.03, three hundredths, which takes -9223372036854775805 to -9223372036854775808, the int64
// minimum, whose opposite does not fit.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpressionTest,
    ::testing::Values(
        // literals and arithmetic
        Case{"1 + 2 * 3", "7"}, Case{"(1 + 2) * 3", "9"}, Case{"7 / 2", "3,5"},
        Case{"7 div 2", "3"}, Case{"7 mod 3", "1"}, Case{"-7 mod 3", "-1"}, Case{"-(2 + 3)", "-5"},
        Case{"1.5 + 1.5", "3"}, Case{"0.1 + 0.2", "0,3"}, Case{"2e3", "2000"},
        Case{"9223372036854775807 + 1", "9,22337203685478e+18"}, Case{"'it''s' + ' ok'", "it's ok"},
        Case{"'№' + 5", "№5"}, Case{"\"двойные\"", "двойные"}, Case{"null", ""},
        Case{"Пусто + 1", "1"}, Case{"Пусто + 'x'", "x"},
        // comparisons and logic
        Case{"1 < 2", "True"}, Case{"2 <= 2", "True"}, Case{"'б' > 'а'", "True"},
        Case{"1 = 1.0", "True"}, Case{"1 <> 1", "False"}, Case{"Пусто = null", "True"},
        Case{"not (1 > 2) and (3 > 2)", "True"}, Case{"false or true", "True"},
        Case{"1 > 2 or 2 > 1 and 0 = 1", "False"}, Case{"Сумма > 1000", "True"},
        // IIF is lazy: the branch not taken may fail
        Case{"IIF(1 > 0, 'да', 1 / 0)", "да"}, Case{"IIF(Пусто, 1, 2)", "2"},
        // variables, fields and host functions
        Case{"Код_Документа * 2", "84"}, Case{"<Код_Документа>", "42"},
        Case{"Sales.SUMMA", "150,25"}, Case{"<Sales.\"Имя клиента\">", "Иванов"},
        Case{"Sales.\"Имя клиента\"", "Иванов"}, Case{"Дважды(21)", "42"}, Case{"<Page#>", "3"},
        Case{"Page# + 1", "4"},
        // strings
        Case{"UpperCase('абв')", "АБВ"}, Case{"LOWERCASE('АБВ')", "абв"},
        Case{"Trim('  x  ')", "x"}, Case{"Length('абвг')", "4"}, Case{"Copy('абвгд', 2, 3)", "бвг"},
        Case{"Copy('абв', 10, 3)", ""}, Case{"Pos('в', 'абв')", "3"}, Case{"Pos('я', 'абв')", "0"},
        Case{"Replace('a-b-c', '-', '+')", "a+b+c"}, Case{"Str(12) + Str(3)", "123"},
        // rounding
        Case{"Round(2.5)", "3"}, Case{"Round(-2.5)", "-3"}, Case{"Round(2.675, 2)", "2,68"},
        Case{"Trunc(-2.7)", "-2"}, Case{"Int(2.7)", "2"}, Case{"Frac(2.25)", "0,25"},
        Case{"Abs(-4)", "4"},
        // formatting
        Case{"FormatFloat('#,##0.00', 1234567.891)", "1 234 567,89"},
        Case{"FormatFloat('0.00', -0.005)", "-0,01"}, Case{"FormatFloat('0', 0.4)", "0"},
        Case{"FormatFloat('#.##', 0.5)", ",5"}, Case{"FormatFloat('0.0%', 0.125)", "12,5%"},
        Case{"FormatFloat('0.00 руб.', 5)", "5,00 руб."}, Case{"FormatFloat('0;(0)', -5)", "(5)"},
        Case{"FormatDateTime('dd.mm.yyyy hh:nn', Now())", "05.03.2024 14:07"},
        Case{"FormatDateTime('d mmmm yyyy \"г.\"', Date())", "5 марта 2024 г."},
        Case{"DateToStr(День)", "28.02.2024"}, Case{"DateToStr(День + 2)", "01.03.2024"},
        Case{"День - EncodeDate(2024, 1, 1)", "58"}, Case{"IncMonth(День, 1)", "28.03.2024"},
        Case{"YearOf(День) + MonthOf(День) + DayOf(День)", "2054"},
        Case{"IncDay(День, -28)", "31.01.2024"}, Case{"TimeToStr(Time())", "14:07:09"},
        Case{"DateToStr('2024-01-02')", "02.01.2024"},
        // exact decimals: sums, differences and products stay exact at their scale, a double
        // operand or the end of the exact range gives a double
        Case{"Money.SYMA", "3037,50"}, Case{"Money.SYMA + 1", "3038,50"},
        Case{"Money.SYMA - Money.SYMA", "0,00"}, Case{"-Money.SYMA", "-3037,50"},
        Case{"Money.SYMA * Money.CNT", "4556,25000"}, Case{"Money.DIME * 3 = 0.3", "True"},
        Case{"Money.DIME * 3 > Money.DIME", "True"}, Case{"Money.SYMA + 0.5", "3038"},
        Case{"Money.SYMA / 2", "1518,75"}, Case{"Money.BIG + Money.BIG", "184467440737095516,1"},
        Case{"Money.BIG * 3", "2,76701161105643e+17"},
        Case{"Money.BIG - Money.DIME", "92233720368547757,95"}, Case{"Round(Money.SYMA)", "3038"},
        Case{"Round(-Money.SYMA, 1)", "-3037,5"}, Case{"Round(Money.CNT, 2)", "1,50"},
        Case{"Trunc(-Money.SYMA)", "-3037"}, Case{"Frac(Money.SYMA)", "0,50"},
        Case{"Abs(-Money.SYMA)", "3037,50"},
        // the most negative decimal has no exact opposite: its magnitude as a double
        Case{"Abs(-Money.BIG - Money.DIME * Money.DIME * 3)", "9,22337203685478e+16"},
        Case{"Копейка(Round(Frac(Money.SYMA) * 100))", "50"},
        Case{"FormatFloat('#,##0.00', Money.SYMA)", "3 037,50"},
        Case{"FormatFloat('0.00', Money.BIG)", "92233720368547758,05"},
        Case{"FormatFloat('#,##0.0', Money.BIG)", "92 233 720 368 547 758,1"},
        Case{"FormatFloat('0.0%', Money.DIME)", "10,0%"},
        Case{"FormatFloat('0;(0)', -Money.SYMA)", "(3038)"},
        Case{"FormatFloat('0.00', -Money.DIME * Money.DIME)", "-0,01"},
        Case{"FormatFloat('0.0', -Money.DIME * Money.DIME)", "0,0"},
        Case{"'Итого: ' + Money.SYMA", "Итого: 3037,50"},
        // aggregates are delegated to the engine
        Case{"SUM(Sales.SUMMA)", "99"}));

class ExpressionErrorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ExpressionErrorTest, RaisesReportError) {
    TestContext ctx;
    const QString expression = QString::fromUtf8(GetParam());
    // Parsing and evaluation share one statement, so the error may come from either step.
    EXPECT_THROW(Expression::parse(expression)->evaluate(ctx), ReportError) << GetParam();
}

// Mixes texts that cannot be parsed, such as "1 +" and "'open", with well-formed ones that fail on
// their values: a zero divisor, a missing argument, 30 February, or 99 decimal places.
INSTANTIATE_TEST_SUITE_P(Table, ExpressionErrorTest,
                         ::testing::Values("1 +", "(1 + 2", "1 2", "'open", "1 / 0", "5 div 0",
                                           "5 mod 0", "Неизвестно + 1", "Sales.NOFIELD",
                                           "NoSuchFunc(1)", "Copy('a')", "'abc' * 2", "1 ; 2",
                                           "IIF(1, 2)", "DateToStr('вчера')",
                                           "EncodeDate(2024, 2, 30)", "Round(1, 99)", "Sales.", "@",
                                           "'x' and true", "Round(1e300) div 0"));

TEST(ExpressionSum, MoneyAddsUpExactlyWhereDoublesDrift) {
    // Ten kopecks a million times: 100 000,00, where doubles give 99999.9999999858.
    values::Sum sum;
    // Control value: the same million additions done in doubles, which must miss 100000 for the
    // comparison to mean anything.
    double drift = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        sum.add(QVariant::fromValue(Decimal{10, 2}));
        drift += 0.1;
    }
    // 10 hundredths a million times is 10'000'000 hundredths; the text check after it also pins
    // the two decimal places.
    EXPECT_EQ(sum.result(), QVariant::fromValue(Decimal{10'000'000, 2}));
    EXPECT_EQ(values::toText(sum.result()), QStringLiteral("100000,00"));
    EXPECT_NE(drift, 100000.0);
    // Whole numbers stay whole, a double turns the sum to doubles, nulls are left out.
    values::Sum mixed;
    EXPECT_TRUE(mixed.empty());
    mixed.add(qint64(2));
    mixed.add(QVariant());
    EXPECT_EQ(mixed.result(), QVariant(qint64(2)));
    // 0.5 joins the whole number 2, so the result takes scale 1: 25 tenths.
    mixed.add(QVariant::fromValue(Decimal{5, 1}));
    EXPECT_EQ(mixed.result(), QVariant::fromValue(Decimal{25, 1}));
    // 2.5 + 0.25 is representable exactly in binary, which is why plain equality with 2.75 is
    // enough here.
    mixed.add(0.25);
    EXPECT_EQ(mixed.result(), QVariant(2.75));
}

TEST(Expression, AnEndlessExpressionIsAnErrorNotACrash) {
    TestContext ctx;
    // Three shapes that could exhaust the stack of a recursive parser or evaluator: nested
    // brackets, a long chain of additions and a run of unary minuses. The brackets are never
    // closed, so what counts is that a ReportError arrives at all.
    for (const QString& text : {QString(20000, u'(') + QStringLiteral("1"),
                                QStringLiteral("1") + QStringLiteral("+1").repeated(50000),
                                QString(100000, u'-') + QStringLiteral("1")})
        EXPECT_THROW(Expression::parse(text)->evaluate(ctx), ReportError);
}

// A formula that nests deeply or multiplies its text is refused with a message naming the cause,
// in about the time it takes to read it (nested REPLACE once grew past gigabytes).
TEST(Expression, DeepNestingAndGrowingTextsAreRefusedByName) {
    // Each level turns every a into four, so the result has 4^levels characters while the formula
    // itself grows by one short call per level.
    auto replaced = [](int levels) {
        QString e = QStringLiteral("'a'");
        for (int i = 0; i < levels; ++i)
            e = QStringLiteral("Replace(%1, 'a', 'aaaa')").arg(e);
        return e;
    };
    // Chosen to sit around the limit of 1000000: four copies make 1048576 characters and are
    // refused, three make 786432 and pass.
    const QString quarter = replaced(9); // 4^9 = 262144 characters
    // Hides the outer Case inside this test. The message is only a part of the expected error
    // text.
    struct Case {
        QString text;
        const char* message;
    } cases[] = {
        {QString(100, u'(') + QStringLiteral("1") + QString(100, u')'), "глубже 100 уровней"},
        {QStringLiteral("Length(") + QString(99, u'(') + QStringLiteral("1") + QString(99, u')') +
             QStringLiteral(")"),
         "глубже 100 уровней"},
        {QStringLiteral("- ").repeated(150) + QStringLiteral("1"), "глубже 100 уровней"},
        {QStringLiteral("not ").repeated(150) + QStringLiteral("true"), "глубже 100 уровней"},
        {replaced(20), "Функция REPLACE: текст длиннее 1000000 знаков"},
        {QStringLiteral("%1 + %1 + %1 + %1").arg(quarter),
         "Операция «+»: текст длиннее 1000000 знаков"},
    };
    TestContext ctx;
    for (const Case& c : cases) {
        try {
            Expression::parse(c.text)->evaluate(ctx);
            // Unlike FAIL this does not return, so the remaining cases still run; long texts are
            // cut to keep the log readable.
            ADD_FAILURE() << "accepted: " << c.text.left(80).toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << e.message().left(200).toStdString();
        }
    }
    // Up to the bound the same functions work as before.
    EXPECT_EQ(Expression::parse(QStringLiteral("Length(%1 + %1 + %1)").arg(quarter))
                  ->evaluate(ctx)
                  .toLongLong(),
              3 * 262144);
    // 99 brackets are the deepest nesting accepted, one less than the first refused case.
    EXPECT_EQ(Expression::parse(QString(99, u'(') + QStringLiteral("1") + QString(99, u')'))
                  ->evaluate(ctx)
                  .toLongLong(),
              1);
}

// The designer's list of built-ins comes from the evaluator's table: every call it offers names a
// function the evaluator knows and has a number of arguments that function takes.
TEST(Expression, OffersOnlyBuiltinsTheEvaluatorKnows) {
    // The offered usages contain placeholder names that TestContext would reject, so here any name
    // evaluates to 1.
    class AnyValue : public TestContext {
    public:
        QVariant identifier(const QString&) override { return qint64(1); }
    } ctx;
    const QStringList offered = Expression::builtinFunctions();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(offered.isEmpty());
    for (const QString& usage : offered) {
        const auto e = Expression::parse(usage);
        // An entry that does not parse as a call has to be a bare name, and there is nothing to
        // evaluate for it.
        if (e->root().kind != ExprNode::Kind::Call) {
            EXPECT_EQ(e->root().kind, ExprNode::Kind::Identifier) << usage.toStdString();
            continue;
        }
        try {
            e->evaluate(ctx);
        } catch (const ReportError& err) {
            // A placeholder of the wrong type may fail; an unknown name or arity may not.
            for (const char* fault :
                 {"Неизвестная функция", "неверное число параметров", "ожидает"})
                EXPECT_FALSE(err.message().contains(QString::fromUtf8(fault)))
                    << usage.toStdString() << ": " << err.message().toStdString();
        }
    }
    // The list must hold these names in upper case, because contains compares case exactly.
    for (const QString& system : Expression::systemValues())
        EXPECT_TRUE(offered.contains(system.toUpper())) << system.toStdString();
}

TEST(Expression, ErrorNamesTheExpressionAndPosition) {
    try {
        // Positions count from one: the asterisk that cannot start an operand is the fifth
        // character.
        Expression::parse(QStringLiteral("1 + * 2"));
        FAIL() << "no error";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("1 + * 2")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("позиция 5")));
    }
}

TEST(TextTemplate, SplitsLiteralsAndExpressions) {
    // The brackets of '[да]' lie inside a quoted string, so they must not end the expression; the
    // closing bracket after 'нет' does.
    const TextTemplate t =
        TextTemplate::parse(QStringLiteral("Итого: [IIF(1 > 0, '[да]', 'нет')] руб."));
    ASSERT_EQ(t.segments().size(), 3u);
    EXPECT_EQ(t.segments()[0].literal, QStringLiteral("Итого: "));
    EXPECT_EQ(t.segments()[1].expression->text(), QStringLiteral("IIF(1 > 0, '[да]', 'нет')"));
    EXPECT_EQ(t.segments()[2].literal, QStringLiteral(" руб."));

    // With false as the second argument an unclosed bracket is kept as plain text; by default the
    // same mistake throws, as checked below, and so does an empty pair of brackets.
    const TextTemplate literal = TextTemplate::parse(QStringLiteral("[не выражение"), false);
    EXPECT_FALSE(literal.hasExpressions());

    EXPECT_THROW(TextTemplate::parse(QStringLiteral("[1 + 2")), ReportError);
    EXPECT_THROW(TextTemplate::parse(QStringLiteral("a [] b")), ReportError);
}

} // namespace
