// Renders a 1,000-row report (groups, totals, page numbers of a total) to PDF and reports the
// time and the pages per second, for preparation alone and for preparation plus PDF.
#include "QtBenchMain.h"
#include "report/ReportEngine.h"
#include "report/ReportPainter.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace brindova::report;

namespace {

const char* kTemplate = R"x(<report>
  <dataset name="Sales"><sql>select * from DOC_EXP order by HALL</sql></dataset>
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

constexpr int kRows = 1000;

struct Setup {
    MemoryDataSource source;
    ReportEngine engine;
    Setup() {
        QueryResult r;
        r.columns = {QStringLiteral("CLIENT"), QStringLiteral("HALL"), QStringLiteral("SUMMA")};
        for (int i = 0; i < kRows; ++i)
            r.rows.append({QStringLiteral("Клиент номер %1 с длинной фамилией").arg(i + 1),
                           QStringLiteral("Зал %1").arg(i / 100 + 1), 1000.0 + i * 1.25});
        source.addTable(QStringLiteral("select * from DOC_EXP order by HALL"), r);
        engine.setDataSource(&source);
        engine.loadTemplate(QString::fromUtf8(kTemplate));
    }
};

void BM_Prepare1000Rows(benchmark::State& state) {
    Setup s;
    size_t pages = 0;
    for (auto _ : state) {
        const ReportDocument doc = s.engine.prepare();
        pages = doc.pages.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = double(pages);
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Prepare1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Render1000RowsToPdf(benchmark::State& state) {
    Setup s;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.pdf"));
    size_t pages = 0;
    for (auto _ : state) {
        const ReportDocument doc = s.engine.prepare();
        exportPdf(doc, file);
        pages = doc.pages.size();
    }
    state.counters["pages"] = double(pages);
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Render1000RowsToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runQtBenchmarks<QGuiApplication>(argc, argv);
}
