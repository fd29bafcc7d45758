/*
 * Exports a prepared report to PDF and checks the file with outside programs instead of the
 * exporter's own data. An in-memory table feeds the engine, the prepared pages are written to a
 * temporary directory, and the bytes are checked for the PDF opening and closing marks. The text
 * is then read back through pdftotext, and the page count and size through pdfinfo, so both
 * programs must be on the PATH. A separate test covers a file that cannot be created.
 */
#include "ReportFixtures.h"
#include "TestPrinters.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brindova::report;

namespace {

// Page 0 reads the whole document; a positive page is passed as both first and last, so only that
// page is read. A failure comes back as marked text, so the caller's searches fail and can print
// the reason.
QString pdfText(const QString& file, int page = 0) {
    QProcess p;
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << QStringLiteral("-layout") << file << QStringLiteral("-");
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(PdfExport, WritesAValidPdfWithExtractableRussianText) {
    MemoryDataSource source;
    source.addTable(QString::fromUtf8(fixtures::kSalesSql), fixtures::sales(60));
    ReportEngine engine;
    engine.setDataSource(&source);
    engine.variables().set(QStringLiteral("Код_Смены"), 1, QStringLiteral("Контекст"));
    engine.loadTemplate(QStringLiteral(R"x(<report>
      <dataset name="Sales"><sql>select * from DOC_EXP where ID_SMENA = :Код_Смены order by HALL</sql></dataset>
      <page orientation="landscape">
        <band type="reportTitle" height="30"><text width="900" height="30" fontSize="16" bold="true">Продажи: съешь же ещё этих мягких французских булок</text></band>
        <band type="masterData" dataset="Sales" height="20">
          <text width="300" height="20" frame="all">[Sales.CLIENT]</text>
          <text left="300" width="200" height="20" frame="all" align="right" formatKind="number" format="#,##0.00">[Sales.SUMMA]</text>
        </band>
        <band type="pageFooter" height="20"><text width="300" height="20">Лист [Page#] из [TotalPages#]</text></band>
      </page></report>)x"));
    const ReportDocument doc = engine.prepare();
    // The checks below treat the first and the last page as different pages, so a single page
    // would prove too little.
    ASSERT_GE(doc.pages.size(), 2u);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("отчет.pdf"));
    exportPdf(doc, file, QStringLiteral("Продажи"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));

    const QString first = pdfText(file, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("съешь же ещё этих мягких французских булок")))
        << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Клиент 1"))) << first.toStdString();
    // The pattern's comma and point only mark positions: the printed text has a decimal comma, and
    // a space between thousands as in 6 000,50 below.
    EXPECT_TRUE(first.contains(QStringLiteral("100,50")));
    const int total = int(doc.pages.size());
    // The first page can show the total only once all pages have been laid out.
    EXPECT_TRUE(first.contains(QStringLiteral("Лист 1 из %1").arg(total)));
    const QString last = pdfText(file, total);
    EXPECT_TRUE(last.contains(QStringLiteral("Клиент 60")));
    EXPECT_TRUE(last.contains(QStringLiteral("6 000,50")));
    EXPECT_TRUE(last.contains(QStringLiteral("Лист %1 из %1").arg(total)));
    // Landscape A4 pages.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(total))))
        << infoText.toStdString();
    // A4 is 297 by 210 mm; at 72 points to 25.4 mm that is 841.9 by 595.3, here in whole points
    // with the long side first.
    EXPECT_TRUE(infoText.contains(QStringLiteral("842 x 595 pts"))) << infoText.toStdString();
}

TEST(PdfExport, UnwritableFileIsAnError) {
    ReportDocument doc;
    EXPECT_THROW(exportPdf(doc, QStringLiteral("/nonexistent-dir/x.pdf")), ReportError);
}

} // namespace
