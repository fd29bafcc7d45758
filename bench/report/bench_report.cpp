// A sales report (groups by hall, group and grand totals, "page N of M") read from a Firebird
// database through the program's report data source, prepared and written to each export:
// 1,000 rows to PDF, XLSX, HTML and CSV, and 10,000 rows to PDF to see how the time grows with
// the pages. Figures are per report, from the query to the closed file.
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

constexpr int kMaxRows = 10000;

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

FbTestDb& database() {
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("bench_report.fdb"));
        d->runScript(
            QStringLiteral("create table BENCH_SALES (ID integer not null primary key, "
                           "HALL varchar(30), CLIENT varchar(80), SUMMA numeric(15,2));\n"));
        d->conn().defaultTransaction().commitRetaining();
        FbQuery ins(d->conn(), QStringLiteral("insert into BENCH_SALES (ID, HALL, CLIENT, SUMMA) "
                                              "values (:ID, :HALL, :CLIENT, :SUMMA)"));
        for (int i = 1; i <= kMaxRows; ++i) {
            ins.setParam(QStringLiteral("ID"), i);
            ins.setParam(QStringLiteral("HALL"), QStringLiteral("Зал %1").arg((i - 1) % 12 + 1));
            ins.setParam(QStringLiteral("CLIENT"),
                         QStringLiteral("Клиент номер %1 с длинной фамилией").arg(i));
            const QString sum =
                QStringLiteral("%1.%2").arg(1000 + i % 900).arg(i % 100, 2, 10, QLatin1Char('0'));
            ins.setParam(QStringLiteral("SUMMA"), Decimal::fromString(sum));
            ins.exec();
        }
        d->conn().defaultTransaction().commitRetaining();
        return d;
    }();
    return *db;
}

struct Setup {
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
    Setup s;
    const int rows = int(state.range(0));
    const QVariantMap params{{QStringLiteral("ROWS"), rows}};
    const QString file =
        s.dir.filePath(QStringLiteral("bench.") +
                       (format ? exportFormatInfo(*format).extension : QStringLiteral("none")));
    size_t pages = 0;
    for (auto _ : state) {
        const ReportDocument doc = s.engine.prepare(params);
        if (format)
            exportReport(doc, *format, file);
        pages = doc.pages.size();
    }
    state.counters["rows"] = rows;
    state.counters["pages"] = double(pages);
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Prepare(benchmark::State& state) {
    run(state, nullptr);
}
BENCHMARK(BM_Prepare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

template <ExportFormat F> void BM_Export(benchmark::State& state) {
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

// The PDF writer alone, on a report prepared once.
void BM_PdfWriterOnly(benchmark::State& state) {
    Setup s;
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
    // The database is filled before the first figure is taken.
    return runQtBenchmarks<QApplication>(argc, argv, [] { database(); });
}
