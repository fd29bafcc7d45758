// A sales report (groups by hall, group and grand totals, "page N of M") read from a Firebird
// database through the program's report data source, prepared and written to each export:
// 1,000 rows to PDF, XLSX, HTML and CSV, and 10,000 rows to PDF to see how the time grows with
// the pages. Figures are per report, from the query to the closed file.
// A report of the objects beyond text: 1,000 rows with an EAN-13 barcode each, a bar chart and a
// cross-tab of 50 halls by 20 months, prepared and written to PDF (goal: 0.5 s).
#include "BenchScratch.h"
#include "FbTestDb.h"
#include "QtBenchMain.h"
#include "base/Decimal.h"
#include "fb/FbQuery.h"
#include "report/ReportEngine.h"
#include "report/ReportExport.h"
#include "shell/UMainPrint.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace brindova::report;

namespace {

// Upper bound for the row argument of the sales benchmarks: the template selects ID up to ROWS, so
// a larger argument would read no more rows while the rows counter still showed the number asked
// for.
constexpr int kMaxRows = 10000;
// Equal to 50 halls times 20 months, so each hall and month pair gets exactly one row. Change it
// together with the two formulas in database() that spread the rows.
constexpr int kObjectRows = 1000;

// Takes no parameters, so objects() prepares it without any. The chart, the cross-tab and the
// master band all read the one Goods dataset. Markup inside the rich text and the comparison in
// the check box are escaped because the template itself is XML.
const char* kObjectsTemplate = R"x(<report>
  <dataset name="Goods"><sql>select * from BENCH_GOODS order by ID</sql></dataset>
  <page>
    <band type="reportTitle" height="230">
      <richtext width="700" height="24" fontSize="14">&lt;b&gt;Абонементы&lt;/b&gt; по &lt;font color="#2060c0"&gt;залам&lt;/font&gt;</richtext>
      <chart top="26" width="700" height="200" dataset="Goods" category="Goods.MONTH_NO" value="Goods.SUMMA">Выручка по месяцам</chart>
    </band>
    <band type="masterData" name="Rows" dataset="Goods" height="46">
      <text width="60" height="20">[LINE#]</text>
      <text left="60" width="260" height="20">[Goods.NAME]</text>
      <text left="320" width="120" height="20">[Goods.HALL]</text>
      <barcode left="450" width="150" height="44" kind="ean13">[Goods.EAN]</barcode>
      <checkbox left="620" width="14" height="14" condition="Goods.SUMMA &gt; 200"/>
      <text left="640" width="70" height="20" align="right" formatKind="number" format="#,##0.00">[Goods.SUMMA]</text>
    </band>
    <band type="summary" height="20">
      <crosstab width="10" height="10" fontSize="6" dataset="Goods" rows="Goods.HALL" columns="Goods.MONTH_NO" value="Goods.SUMMA" format="0">Зал</crosstab>
    </band>
    <band type="pageFooter" height="20"><text width="300" height="20">Страница [Page#] из [TotalPages#]</text></band>
  </page>
</report>)x";

// The query sorts by HALL first because the group bands break on a change of Sales.HALL; unsorted
// rows would split one hall into many groups. The halls sort as text, so "Зал 10" comes before
// "Зал 2". The total page number in the footer can be known only when the whole report has been
// laid out.
const char* kTemplate = R"x(<report>
  <parameter name="ROWS" type="integer"/>
  <dataset name="Sales"><sql>select * from BENCH_SALES where ID &lt;= :ROWS order by HALL, ID</sql></dataset>
  <page>
    <band type="reportTitle" height="30"><text width="700" height="30" fontSize="14" bold="true">Продажи за период</text></band>
    <band type="pageHeader" height="20">
      <text width="60" height="20" frame="all" bold="true">№</text>
      <text left="60" width="300" height="20" frame="all" bold="true">Клиент</text>
      <text left="360" width="200" height="20" frame="all" bold="true">Зал</text>
      <text left="560" width="150" height="20" frame="all" bold="true" align="right">Сумма</text>
    </band>
    <band type="masterData" name="Rows" dataset="Sales" height="18">
      <text width="60" height="18" frame="all">[LINE#]</text>
      <text left="60" width="300" height="18" frame="all">[Sales.CLIENT]</text>
      <text left="360" width="200" height="18" frame="all">[Sales.HALL]</text>
      <text left="560" width="150" height="18" frame="all" align="right" formatKind="number" format="#,##0.00">[Sales.SUMMA]</text>
      <band type="groupHeader" height="20" condition="Sales.HALL"><text width="700" height="20" bold="true">Зал: [Sales.HALL]</text></band>
      <band type="groupFooter" height="20"><text width="710" height="20" align="right">Итого: [FormatFloat('#,##0.00', SUM(Sales.SUMMA))]</text></band>
    </band>
    <band type="summary" height="20"><text width="710" height="20" align="right" bold="true">Всего: [FormatFloat('#,##0.00', SUM(Sales.SUMMA, Rows))]</text></band>
    <band type="pageFooter" height="20"><text width="300" height="20">Страница [Page#] из [TotalPages#]</text></band>
  </page>
</report>)x";

// The first call creates and fills the database, and later calls return the same object. It is
// held by a static pointer and stays alive until the process ends, so references to its connection
// stay valid across the benchmarks.
FbTestDb& database() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench_report.fdb"));
        d->runScript(
            QStringLiteral("create table BENCH_SALES (ID integer not null primary key, "
                           "HALL varchar(30), CLIENT varchar(80), SUMMA numeric(15,2));\n"));
        // Firebird lets a new table be used by statements only after the transaction that created
        // it is committed. The retaining commit keeps the transaction going for the inserts.
        d->conn().defaultTransaction().commitRetaining();
        FbQuery ins(d->conn(), QStringLiteral("insert into BENCH_SALES (ID, HALL, CLIENT, SUMMA) "
                                              "values (:ID, :HALL, :CLIENT, :SUMMA)"));
        for (int i = 1; i <= kMaxRows; ++i) {
            ins.setParam(QStringLiteral("ID"), i);
            // Halls rotate from 1 to 12, and row 13 is in hall 1 again. Rows of one hall are
            // therefore scattered over the IDs, and the report's sort has real work to do.
            ins.setParam(QStringLiteral("HALL"), QStringLiteral("Зал %1").arg((i - 1) % 12 + 1));
            ins.setParam(QStringLiteral("CLIENT"),
                         QStringLiteral("Клиент номер %1 с длинной фамилией").arg(i));
            // Hundredths are padded to two digits: row 5 gives "1005.05", where an unpadded 5
            // would read as fifty hundredths. The sum goes to Decimal as text, so it never passes
            // through binary floating point.
            const QString sum =
                QStringLiteral("%1.%2").arg(1000 + i % 900).arg(i % 100, 2, 10, QLatin1Char('0'));
            ins.setParam(QStringLiteral("SUMMA"), Decimal::fromString(sum));
            ins.exec();
        }
        d->conn().defaultTransaction().commitRetaining();
        d->runScript(QStringLiteral(
            "create table BENCH_GOODS (ID integer not null primary key, NAME varchar(80), "
            "EAN varchar(13), HALL varchar(30), MONTH_NO varchar(7), SUMMA numeric(15,2));\n"));
        d->conn().defaultTransaction().commitRetaining();
        FbQuery goods(
            d->conn(),
            QStringLiteral("insert into BENCH_GOODS (ID, NAME, EAN, HALL, MONTH_NO, SUMMA) "
                           "values (:ID, :NAME, :EAN, :HALL, :MONTH_NO, :SUMMA)"));
        for (int i = 1; i <= kObjectRows; ++i) {
            // 50 halls by 20 months: every cell of the cross-tab gets a row.
            const QString digits =
                QStringLiteral("%1").arg(460000000000LL + i, 12, 10, QLatin1Char('0'));
            // Weighted sum for the EAN-13 check digit: weights 1 and 3 alternate from the left.
            // Row 1 has the digits 460000000001, so the sum is 4 + 18 + 3 = 25 and the check digit
            // is 5.
            int sum = 0;
            for (int k = 0; k < 12; ++k)
                sum += digits[k].digitValue() * (k % 2 ? 3 : 1);
            goods.setParam(QStringLiteral("ID"), i);
            goods.setParam(QStringLiteral("NAME"), QStringLiteral("Абонемент номер %1").arg(i));
            // The outer remainder turns 10 into 0 when the sum is a multiple of ten. Row 6 sums to
            // 40 and gets the check digit 0; without it the code would be 14 characters long and
            // not fit the column.
            goods.setParam(QStringLiteral("EAN"), digits + QString::number((10 - sum % 10) % 10));
            goods.setParam(QStringLiteral("HALL"),
                           QStringLiteral("Зал %1").arg((i - 1) % 50 + 1, 2, 10, QLatin1Char('0')));
            // The month moves on after every 50 rows: rows 1 to 50 get 2024-01, rows 951 to 1000
            // get 2024-20. These are text labels and not dates, so numbers above 12 are fine. Row
            // 1001 would start again at 01.
            goods.setParam(
                QStringLiteral("MONTH_NO"),
                QStringLiteral("2024-%1").arg((i - 1) / 50 % 20 + 1, 2, 10, QLatin1Char('0')));
            // Sums run from 100.50 to 399.50, so the template's check box (over 200) comes out
            // both ways: row 99 has 199.50 and stays empty, row 100 has 200.50 and is ticked.
            goods.setParam(QStringLiteral("SUMMA"),
                           Decimal::fromString(QStringLiteral("%1.50").arg(100 + i % 300)));
            goods.exec();
        }
        d->conn().defaultTransaction().commitRetaining();
        return d;
    }();
    return *db;
}

struct Setup {
    // Declared before the engine, which is given a pointer to it: members are destroyed in reverse
    // order, so the source outlives the engine.
    TReportDataSource source{[]() -> FbConnection& { return database().conn(); }};
    ReportEngine engine;
    QTemporaryDir dir;
    Setup() {
        engine.setDataSource(&source);
        engine.loadTemplate(QString::fromUtf8(kTemplate));
    }
};

// One report from the query to the closed file; `format` null prepares only.
void run(benchmark::State& state, const ExportFormat* format) {
    // Built before the loop, so loading the template and making the folder stay out of the
    // figures.
    Setup s;
    const int rows = int(state.range(0));
    const QVariantMap params{{QStringLiteral("ROWS"), rows}};
    // Every iteration writes to this same path. The "none" name is never written, as the export is
    // skipped without a format.
    const QString file =
        s.dir.filePath(QStringLiteral("bench.") +
                       (format ? exportFormatInfo(*format).extension : QStringLiteral("none")));
    size_t pages = 0;
    for (auto _ : state) {
        // The document lives for one iteration, so freeing it is part of the measured time too.
        const ReportDocument doc = s.engine.prepare(params);
        if (format)
            exportReport(doc, *format, file);
        pages = doc.pages.size();
    }
    state.counters["rows"] = rows;
    state.counters["pages"] = double(pages);
    // The library divides a rate counter by the elapsed time: 20 pages over 10 iterations in 2
    // seconds show as 100 pages/s.
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Prepare(benchmark::State& state) {
    run(state, nullptr);
}
// Wall time is used so that waiting for the database and the disk counts, which CPU time would
// leave out.
BENCHMARK(BM_Prepare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

template <ExportFormat F> void BM_Export(benchmark::State& state) {
    // run() takes a pointer so that null can mean "prepare only", and a template argument has no
    // address; hence the local copy.
    const ExportFormat f = F;
    run(state, &f);
}
BENCHMARK(BM_Export<ExportFormat::Pdf>)
    ->Name("BM_ToPdf")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Export<ExportFormat::Xlsx>)
    ->Name("BM_ToXlsx")
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Export<ExportFormat::Html>)
    ->Name("BM_ToHtml")
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Export<ExportFormat::Csv>)
    ->Name("BM_ToCsv")
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The report of the objects: preparation alone, and from the query to the closed PDF.
void objects(benchmark::State& state, bool pdf) {
    TReportDataSource source{[]() -> FbConnection& { return database().conn(); }};
    ReportEngine engine;
    engine.setDataSource(&source);
    engine.loadTemplate(QString::fromUtf8(kObjectsTemplate));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("objects.pdf"));
    size_t pages = 0;
    for (auto _ : state) {
        const ReportDocument doc = engine.prepare();
        if (pdf)
            exportReport(doc, ExportFormat::Pdf, file);
        pages = doc.pages.size();
    }
    state.counters["rows"] = kObjectRows;
    state.counters["pages"] = double(pages);
    // Printed beside the time for comparison; nothing checks it. Zero marks the run that has no
    // goal.
    state.counters["goal_ms"] = pdf ? 500 : 0;
}
void BM_ObjectsPrepare(benchmark::State& state) {
    objects(state, false);
}
void BM_ObjectsToPdf(benchmark::State& state) {
    objects(state, true);
}
BENCHMARK(BM_ObjectsPrepare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjectsToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The PDF writer alone, on a report prepared once.
void BM_PdfWriterOnly(benchmark::State& state) {
    Setup s;
    // Query and layout happen here, outside the timed loop. Setting this benchmark beside BM_ToPdf
    // with the same row count shows how much of the time is preparation.
    const ReportDocument doc = s.engine.prepare({{QStringLiteral("ROWS"), int(state.range(0))}});
    const QString file = s.dir.filePath(QStringLiteral("only.pdf"));
    for (auto _ : state)
        exportReport(doc, ExportFormat::Pdf, file);
    state.counters["pages/s"] = benchmark::Counter(
        double(doc.pages.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PdfWriterOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    runInScratchFolder();
    // The database is filled before the first figure is taken.
    return runQtBenchmarks<QApplication>(argc, argv, [] { database(); });
}
