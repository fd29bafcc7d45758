#include "ExportReaders.h"
#include "ObjectsFixture.h"
#include "TestPrinters.h"
#include "base/Clock.h"
#include "base/Decimal.h"
#include "report/PreparedReport.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportExport.h"
#include "report/ReportPainter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <functional>
#include <linux/capability.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace brindova::report;
using namespace exportreaders;

namespace {

const char* kSql = "select * from DOC_EXP order by HALL";

// Sales in two halls: Cyrillic names, a quote and a separator in one, a sum with kopecks.
QueryResult sales(int count = 4) {
    QueryResult r;
    r.columns = {QStringLiteral("HALL"), QStringLiteral("CLIENT"), QStringLiteral("SUMMA"),
                 QStringLiteral("QTY")};
    r.rows.append({QStringLiteral("Баня"), QStringLiteral("Иванов Пётр"), 1234.56, 2});
    r.rows.append({QStringLiteral("Баня"), QStringLiteral("Сидорова; Анна \"Мила\""), 100.5, 1});
    r.rows.append({QStringLiteral("Сауна"), QStringLiteral("Ёлкин Фёдор"), 7.0, 3});
    for (int i = 4; i <= count; ++i)
        r.rows.append({QStringLiteral("Хаммам"), QStringLiteral("Клиент %1").arg(i), i * 10.25, i});
    return r;
}

QString logoTemplate() {
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(QColor(0x20, 0x60, 0xC0));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    logo.save(&b, "PNG");
    return QString::fromLatin1(png.toBase64());
}

QString templateText() {
    return QStringLiteral(R"x(<report>
  <dataset name="Sales"><sql>select * from DOC_EXP order by HALL</sql></dataset>
  <page>
    <band type="reportTitle" name="Title" height="30">
      <text name="Head" width="450" height="30" fontSize="14" bold="true">Продажи за смену</text>
      <image name="Logo" left="600" width="80" height="30">%1</image>
    </band>
    <band type="pageHeader" name="Header" height="20">
      <text name="HClient" width="300" height="20" frame="all" bold="true">Клиент</text>
      <text name="HSum" left="300" width="150" height="20" frame="all" bold="true" align="right">Сумма</text>
      <text name="HQty" left="450" width="80" height="20" frame="all" bold="true" align="right">Кол-во</text>
    </band>
    <band type="masterData" name="Rows" dataset="Sales" height="20">
      <text name="Client" width="300" height="20" frame="all">[Sales.CLIENT]</text>
      <text name="Summa" left="300" width="150" height="20" frame="all" align="right" formatKind="number" format="#,##0.00">[Sales.SUMMA]</text>
      <text name="Qty" left="450" width="80" height="20" frame="all" align="right">[Sales.QTY]</text>
      <band type="groupHeader" name="Hall" height="20" condition="Sales.HALL"><text name="HallName" width="450" height="20" bold="true">Зал: [Sales.HALL]</text></band>
      <band type="groupFooter" name="HallTotal" height="20"><text name="HallSum" width="450" height="20" align="right">Итого: [FormatFloat('#,##0.00', SUM(Sales.SUMMA))]</text></band>
    </band>
    <band type="summary" name="Total" height="22"><line name="Rule" width="530" height="0"/></band>
    <band type="pageFooter" name="Footer" height="20"><text name="PageNo" width="300" height="20">Страница [Page#] из [TotalPages#]</text></band>
  </page>
</report>)x")
        .arg(logoTemplate());
}

struct Report {
    MemoryDataSource source;
    ReportEngine engine;
    ReportDocument doc;
    explicit Report(int rows = 4) {
        source.addTable(QString::fromLatin1(kSql), sales(rows));
        engine.setDataSource(&source);
        engine.loadTemplate(templateText());
        doc = engine.prepare();
    }
};

// A template prepared over one table of data.
ReportDocument preparedOver(const QString& sql, const QueryResult& rows, const QString& xml) {
    MemoryDataSource source;
    source.addTable(sql, rows);
    ReportEngine engine;
    engine.setDataSource(&source);
    engine.loadTemplate(xml);
    return engine.prepare();
}

// What a reader found in an exported file: its texts, and the numbers it holds as numbers.
struct ReadBack {
    QString text;
    QStringList numbers;
};

ReadBack readBack(ExportFormat f, const QString& file) {
    ReadBack r;
    switch (f) {
    case ExportFormat::Pdf:
        r.text = pdfText(file);
        break;
    case ExportFormat::Html:
        r.text = htmlText(QString::fromUtf8(readFile(file)));
        break;
    case ExportFormat::Rtf:
        r.text = rtfText(file);
        break;
    case ExportFormat::Text:
        r.text = QString::fromUtf8(readFile(file));
        break;
    case ExportFormat::Csv:
        for (const QStringList& row : parseCsv(QString::fromUtf8(readFile(file)), u';'))
            r.text += row.join(QLatin1Char('|')) + QLatin1Char('\n');
        break;
    case ExportFormat::Xlsx:
        for (const XlsxCell& c : xlsxCells(file)) {
            r.text += c.text + QLatin1Char('\n');
            if (c.type == QLatin1String("n"))
                r.numbers << c.text;
        }
        break;
    case ExportFormat::Xml: {
        QXmlStreamReader x(readFile(file));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Data")) {
                const bool number =
                    x.attributes().value(QLatin1String("ss:Type")) == QLatin1String("Number");
                const QString t = x.readElementText();
                r.text += t + QLatin1Char('\n');
                if (number)
                    r.numbers << t;
            }
        }
        if (x.hasError())
            r.text = QStringLiteral("<bad XML: %1>").arg(x.errorString());
        break;
    }
    case ExportFormat::Ods:
    case ExportFormat::Odt: {
        const auto entries = unzip(file);
        QXmlStreamReader x(zipEntry(entries, QStringLiteral("content.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("table-cell") &&
                x.attributes().value(QLatin1String("office:value-type")) == QLatin1String("float"))
                r.numbers << x.attributes().value(QLatin1String("office:value")).toString();
            if (x.isCharacters() && !x.isWhitespace())
                r.text += x.text().toString() + QLatin1Char('\n');
            if (x.isStartElement() && x.name() == QLatin1String("line-break"))
                r.text += QLatin1Char('\n');
        }
        if (x.hasError())
            r.text = QStringLiteral("<bad XML: %1>").arg(x.errorString());
        break;
    }
    case ExportFormat::Dbf: {
        const QString sql =
            run(QStringLiteral("pgdbf"), {QStringLiteral("-s"), QStringLiteral("cp1251"), file});
        r.text = sql;
        // pgdbf writes the rows as tab-separated COPY data; numeric fields are NUMERIC columns.
        for (const QString& line : sql.split(QLatin1Char('\n')))
            for (const QString& field : line.split(QLatin1Char('\t')))
                if (!field.isEmpty() && field.trimmed() == field && field.front().isDigit() &&
                    field.contains(QLatin1Char('.')))
                    r.numbers << field;
        break;
    }
    default:
        break;
    }
    return r;
}

// Every format that holds text: the report's texts come back through an independent reader,
// Cyrillic included, and the spreadsheets and DBF hold the sums as numbers.
TEST(Export, EveryTextFormatReadsBackWithTheReportsTexts) {
    Report report;
    QTemporaryDir dir;
    const struct {
        ExportFormat format;
        bool numbers; // sums as numbers, not as their text
        bool shownSums;
    } cases[] = {
        {ExportFormat::Pdf, false, true}, {ExportFormat::Html, false, true},
        {ExportFormat::Rtf, false, true}, {ExportFormat::Text, false, true},
        {ExportFormat::Csv, false, true}, {ExportFormat::Xlsx, true, false},
        {ExportFormat::Xml, true, false}, {ExportFormat::Ods, true, true},
        {ExportFormat::Odt, false, true}, {ExportFormat::Dbf, true, false},
    };
    for (const auto& c : cases) {
        const ExportFormatInfo& info = exportFormatInfo(c.format);
        SCOPED_TRACE(info.id.toStdString());
        const QString file = dir.filePath(QStringLiteral("Отчет.") + info.extension);
        ExportOptions options = defaultExportOptions(c.format);
        options.title = QStringLiteral("Продажи");
        const QStringList written = exportReport(report.doc, c.format, file, options);
        ASSERT_EQ(written, QStringList{file});
        const ReadBack r = readBack(c.format, file);
        EXPECT_TRUE(r.text.contains(QStringLiteral("Иванов Пётр"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QStringLiteral("Ёлкин Фёдор"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QStringLiteral("Сидорова; Анна \"Мила\"")))
            << r.text.toStdString();
        if (c.format != ExportFormat::Dbf) {
            // DBF holds the data rows only.
            EXPECT_TRUE(r.text.contains(QStringLiteral("Продажи за смену")))
                << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("Зал: Баня"))) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("Итого: 1 335,06"))) << r.text.toStdString();
        }
        if (c.shownSums) {
            EXPECT_TRUE(r.text.contains(QStringLiteral("1 234,56"))) << r.text.toStdString();
        }
        if (c.numbers) {
            EXPECT_TRUE(r.numbers.contains(QStringLiteral("1234.56")))
                << r.numbers.join(QLatin1Char(' ')).toStdString();
        }
        if (!c.shownSums) {
            EXPECT_FALSE(r.text.contains(QStringLiteral("1 234,56")));
        }
    }
}

// Money summed from the database's decimals reaches the spreadsheets as the exact number:
// 5000 × 109,45 + 4,00 is 547254, where doubles give 547254.0000000001.
TEST(Export, SpreadsheetsGetTheExactSumOfMoney) {
    QueryResult money;
    money.columns = {QStringLiteral("SUMMA")};
    for (int i = 0; i < 5000; ++i)
        money.rows.append({QVariant::fromValue(Decimal{10945, 2})});
    money.rows.append({QVariant::fromValue(Decimal{400, 2})});
    const ReportDocument doc = preparedOver(
        QStringLiteral("select SUMMA from MONEY"), money,
        QStringLiteral(
            "<report><dataset name=\"M\"><sql>select SUMMA from MONEY</sql></dataset><page>"
            "<band type=\"masterData\" name=\"Rows\" dataset=\"M\" height=\"0\"/>"
            "<band type=\"summary\" name=\"S\" height=\"20\"><text name=\"Total\" width=\"200\" "
            "height=\"20\" formatKind=\"number\" format=\"#,##0.00\">[SUM(M.SUMMA, Rows)]</text>"
            "</band></page></report>"));
    QTemporaryDir dir;
    for (ExportFormat f : {ExportFormat::Xlsx, ExportFormat::Xml, ExportFormat::Ods}) {
        SCOPED_TRACE(exportFormatInfo(f).id.toStdString());
        const QString file = dir.filePath(QStringLiteral("m.") + exportFormatInfo(f).extension);
        exportReport(doc, f, file);
        EXPECT_EQ(readBack(f, file).numbers, QStringList{QStringLiteral("547254")});
    }
}

TEST(Export, SpreadsheetCellsKeepTheColumnsOfThePage) {
    Report report;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xlsx"));
    exportReport(report.doc, ExportFormat::Xlsx, file);
    const QMap<QString, XlsxCell> cells = xlsxCells(file);
    // Client, sum and quantity of one row stand side by side in one row of the sheet.
    QString clientRef;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.value().text == QStringLiteral("Иванов Пётр"))
            clientRef = it.key();
    ASSERT_FALSE(clientRef.isEmpty());
    const QString row = clientRef.mid(1);
    EXPECT_EQ(clientRef.left(1), QStringLiteral("A"));
    EXPECT_EQ(cells.value(QStringLiteral("B") + row).text, QStringLiteral("1234.56"));
    EXPECT_EQ(cells.value(QStringLiteral("B") + row).type, QStringLiteral("n"));
    EXPECT_EQ(cells.value(QStringLiteral("C") + row).text, QStringLiteral("2"));
    // The header captions are in the same columns.
    EXPECT_EQ(cells.value(QStringLiteral("B") + QString::number(row.toInt() - 2)).text,
              QStringLiteral("Сумма"));
    // The number keeps the template's format.
    const auto entries = unzip(file);
    EXPECT_TRUE(zipEntry(entries, QStringLiteral("xl/styles.xml")).contains("#,##0.00"));
}

// The workbook's numbers, column widths and row heights keep their point where the C library's
// numbers have a comma (the process's locale as a program that had not reset it would have it):
// libxlsxwriter formats them with printf.
TEST(Export, XlsxNumbersKeepTheirPointUnderACommaLocale) {
    struct CommaNumbers {
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        const bool ok = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
        ~CommaNumbers() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    };
    Report report;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xlsx"));
    {
        const CommaNumbers comma;
        if (!comma.ok)
            GTEST_SKIP() << "the locale ru_RU.UTF-8 is not generated on this machine";
        exportReport(report.doc, ExportFormat::Xlsx, file);
    }
    QStringList numbers;
    for (const XlsxCell& c : xlsxCells(file))
        if (c.type == QLatin1String("n"))
            numbers << c.text;
    EXPECT_TRUE(numbers.contains(QStringLiteral("1234.56"))) << numbers.join(u' ').toStdString();
    EXPECT_TRUE(numbers.contains(QStringLiteral("100.5"))) << numbers.join(u' ').toStdString();
    const QByteArray sheet = zipEntry(unzip(file), QStringLiteral("xl/worksheets/sheet1.xml"));
    const QRegularExpression measure(QStringLiteral("(width|ht)=\"([^\"]*)\""));
    int measures = 0;
    for (const QRegularExpressionMatch& m : measure.globalMatch(QString::fromUtf8(sheet))) {
        ++measures;
        EXPECT_FALSE(m.captured(2).contains(u',')) << m.captured(0).toStdString();
    }
    EXPECT_GT(measures, 0);
}

TEST(Export, OpenDocumentPackagesAreWellFormed) {
    Report report;
    QTemporaryDir dir;
    for (ExportFormat f : {ExportFormat::Ods, ExportFormat::Odt}) {
        const QString file = dir.filePath(QStringLiteral("t.") + exportFormatInfo(f).extension);
        exportReport(report.doc, f, file);
        const auto entries = unzip(file);
        ASSERT_FALSE(entries.empty());
        // The mimetype entry comes first and uncompressed, as readers look for it.
        EXPECT_EQ(entries.front().name, QStringLiteral("mimetype"));
        EXPECT_TRUE(entries.front().stored);
        EXPECT_EQ(entries.front().data,
                  f == ExportFormat::Ods
                      ? QByteArray("application/vnd.oasis.opendocument.spreadsheet")
                      : QByteArray("application/vnd.oasis.opendocument.text"));
        for (const char* part :
             {"content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"}) {
            bool ok = false;
            xmlTexts(zipEntry(entries, QString::fromLatin1(part)), &ok);
            EXPECT_TRUE(ok) << part;
        }
        // The logo travels as a picture of the package, listed in the manifest.
        const QByteArray manifest = zipEntry(entries, QStringLiteral("META-INF/manifest.xml"));
        EXPECT_TRUE(manifest.contains("Pictures/img1.png"));
        EXPECT_FALSE(
            QImage::fromData(zipEntry(entries, QStringLiteral("Pictures/img1.png"))).isNull());
    }
}

TEST(Export, CsvQuotesAsRfc4180AndWritesWindows1251OnRequest) {
    Report report;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.csv"));
    ExportOptions o = defaultExportOptions(ExportFormat::Csv);
    EXPECT_TRUE(o.continuous);
    exportReport(report.doc, ExportFormat::Csv, file, o);
    const QByteArray utf8 = readFile(file);
    EXPECT_TRUE(utf8.contains("\"Сидорова; Анна \"\"Мила\"\"\";1 234,56") ||
                utf8.contains("\"Сидорова; Анна \"\"Мила\"\"\";100,50"))
        << utf8.toStdString();
    const auto rows = parseCsv(QString::fromUtf8(utf8), u';');
    ASSERT_FALSE(rows.empty());
    for (const QStringList& row : rows)
        EXPECT_EQ(row.size(), rows.front().size()) << row.join(QLatin1Char('|')).toStdString();
    // One line a band: the header once, a line a row, no page footer.
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(),
                      [](const QStringList& r) { return r.contains(QStringLiteral("Клиент")); }),
        1);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const QStringList& r) {
                                return r.join(QString()).contains(QStringLiteral("Страница"));
                            }),
              0);
    const auto ivanov = std::find_if(rows.begin(), rows.end(), [](const QStringList& r) {
        return r.contains(QStringLiteral("Иванов Пётр"));
    });
    ASSERT_NE(ivanov, rows.end());
    EXPECT_TRUE(ivanov->contains(QStringLiteral("1 234,56")));
    EXPECT_TRUE(ivanov->contains(QStringLiteral("2")));

    o.csvEncoding = TextEncoding::Windows1251;
    o.csvSeparator = u',';
    exportReport(report.doc, ExportFormat::Csv, file, o);
    const QByteArray cp = readFile(file);
    EXPECT_TRUE(cp.contains(toWindows1251(QStringLiteral("Ёлкин Фёдор"))));
    EXPECT_TRUE(cp.contains("\"1 234,56\"")) << "a comma separator quotes the decimal comma";
    EXPECT_EQ(parseCsv(fromWindows1251(cp), u','), rows) << "the same rows in either encoding";
}

TEST(Export, Windows1251CoversTheRussianAlphabet) {
    const QString all =
        QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя№«»—");
    const QByteArray b = toWindows1251(all);
    EXPECT_EQ(b.size(), all.size());
    EXPECT_FALSE(b.contains('?'));
    EXPECT_EQ(fromWindows1251(b), all);
    EXPECT_EQ(toWindows1251(QStringLiteral("€✓")), QByteArray("\x88?"));
}

TEST(Export, DbfIsDBaseThreeWithTheRussianCodePageAndTypedFields) {
    Report report;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.dbf"));
    const FixedClock clock(QDateTime(QDate(2025, 3, 14), QTime(10, 0)));
    ExportOptions o = defaultExportOptions(ExportFormat::Dbf);
    o.clock = &clock;
    exportReport(report.doc, ExportFormat::Dbf, file, o);
    const QByteArray b = readFile(file);
    ASSERT_GT(b.size(), 32);
    EXPECT_EQ(quint8(b[0]), 0x03);
    EXPECT_EQ(quint8(b[1]), 125);
    EXPECT_EQ(quint8(b[2]), 3);
    EXPECT_EQ(quint8(b[3]), 14);
    EXPECT_EQ(quint8(b[29]), 0xC9);
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 4), 4u) << "a record a data row";
    EXPECT_EQ(b.back(), '\x1A');
    const QString sql =
        run(QStringLiteral("pgdbf"), {QStringLiteral("-s"), QStringLiteral("cp1251"), file});
    // Field names from the template's objects; sums numeric with two decimals.
    EXPECT_TRUE(sql.contains(QStringLiteral("CLIENT VARCHAR")) ||
                sql.contains(QStringLiteral("client VARCHAR")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("NUMERIC(8, 2)")) ||
                sql.contains(QStringLiteral("NUMERIC(8,2)")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("Иванов Пётр\t1234.56\t2"))) << sql.toStdString();
}

// A shift report in small: cash movements with their column headings, a block of totals with
// their labels, and sales in columns of their own.
struct ShiftReport {
    MemoryDataSource source;
    ReportEngine engine;
    ReportDocument doc;
    ShiftReport() {
        auto money = [](qint64 kopecks) { return QVariant::fromValue(Decimal{kopecks, 2}); };
        QueryResult moves;
        moves.columns = {QStringLiteral("FDATETIME"), QStringLiteral("OPER_NAME"),
                         QStringLiteral("KOMMENT"), QStringLiteral("SYMA_PUT"),
                         QStringLiteral("SYMA_EXP")};
        moves.rows.append({QStringLiteral("18.12 10:00"), QStringLiteral("Оплата продажи"),
                           QStringLiteral("=1+2"), money(400000), QVariant()});
        moves.rows.append({QStringLiteral("18.12 11:00"), QStringLiteral("Выдача денег из кассы"),
                           QStringLiteral("-5"), QVariant(), money(65000)});
        moves.rows.append({QStringLiteral("18.12 12:00"), QStringLiteral("Внесение денег в кассу"),
                           QStringLiteral("@каса"), money(158450), QVariant()});
        QueryResult total;
        total.columns = {QStringLiteral("CNT"), QStringLiteral("SYMA_PUT"),
                         QStringLiteral("SYMA_EXP"), QStringLiteral("SYMA_NET")};
        total.rows.append({qint64(3), money(558450), money(65000), money(493450)});
        QueryResult sales;
        sales.columns = {QStringLiteral("ID_DOC"), QStringLiteral("ZAL_NAME"),
                         QStringLiteral("SYMA")};
        sales.rows.append({qint64(501), QStringLiteral("Зал «Лотос»"), money(433550)});
        source.addTable(QStringLiteral("select * from MOVES"), moves);
        source.addTable(QStringLiteral("select * from TOTAL"), total);
        source.addTable(QStringLiteral("select * from SALES"), sales);
        engine.setDataSource(&source);
        engine.variables().set(QStringLiteral("Код_Смены"), 2, QStringLiteral("Контекст"));
        engine.loadTemplate(QStringLiteral(R"x(<report>
  <dataset name="M"><sql>select * from MOVES</sql></dataset>
  <dataset name="T"><sql>select * from TOTAL</sql></dataset>
  <dataset name="S"><sql>select * from SALES</sql></dataset>
  <page>
    <band type="reportTitle" name="Title" height="20"><text name="Head" width="700" height="20">ОТЧЕТ ПО СМЕНЕ № [Код_Смены]</text></band>
    <band type="masterData" name="Moves" dataset="M" height="20">
      <text name="Memo1" left="2" top="2" width="80" height="16">[M.FDATETIME]</text>
      <text name="Memo2" left="86" top="2" width="206" height="16">[M.OPER_NAME]</text>
      <text name="Memo3" left="296" top="2" width="218" height="16">[M.KOMMENT]</text>
      <text name="Memo4" left="520" top="2" width="96" height="16" align="right">[M.SYMA_PUT]</text>
      <text name="Memo5" left="620" top="2" width="96" height="16" align="right">[M.SYMA_EXP]</text>
      <band type="groupHeader" name="Head1" height="20" condition="1">
        <text name="H1" width="84" height="20" frame="all">Время</text>
        <text name="H2" left="84" width="210" height="20" frame="all">Операция</text>
        <text name="H3" left="294" width="224" height="20" frame="all">Комментарий</text>
        <text name="H4" left="518" width="100" height="20" frame="all">Приход</text>
        <text name="H5" left="618" width="100" height="20" frame="all">Расход</text>
      </band>
    </band>
    <band type="masterData" name="Totals" dataset="T" height="72">
      <text name="Memo10" top="12" width="300" height="18">Итого по смене</text>
      <text name="Memo11" left="300" top="12" width="200" height="18" align="right">Приход:</text>
      <text name="Memo12" left="500" top="12" width="214" height="18" align="right">[T.SYMA_PUT]</text>
      <text name="Memo13" left="300" top="32" width="200" height="18" align="right">Расход:</text>
      <text name="Memo14" left="500" top="32" width="214" height="18" align="right">[T.SYMA_EXP]</text>
      <text name="Memo15" left="300" top="52" width="200" height="18" align="right">Сальдо:</text>
      <text name="Memo16" left="500" top="52" width="214" height="18" align="right">[T.SYMA_NET]</text>
      <text name="Memo17" top="32" width="300" height="18">Движений: [T.CNT]</text>
    </band>
    <band type="masterData" name="Sales" dataset="S" height="20">
      <text name="Memo20" left="2" width="66" height="20">[S.ID_DOC]</text>
      <text name="Memo21" left="72" width="140" height="20">[S.ZAL_NAME]</text>
      <text name="Memo22" left="216" width="170" height="20">[Код_Смены]</text>
      <text name="Memo23" left="496" width="76" height="20" align="right">[S.SYMA]</text>
    </band>
  </page>
</report>)x"));
        doc = engine.prepare();
    }
};

// DBF: a record a data row, a field a value named after the data it shows (dBase III names:
// Latin, at most 10 characters, unique), the totals' three sums in three fields, the row's sum
// and the total under it in one; no field for labels or for the columns of the page.
TEST(Export, DbfHasAFieldAValueNamedAfterItsData) {
    ShiftReport report;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.dbf"));
    exportReport(report.doc, ExportFormat::Dbf, file, defaultExportOptions(ExportFormat::Dbf));
    const QString sql =
        run(QStringLiteral("pgdbf"), {QStringLiteral("-s"), QStringLiteral("cp1251"), file});
    const QRegularExpression create(QStringLiteral("CREATE TABLE [^(]*\\((.*)\\);"));
    const QString columns = create.match(sql).captured(1);
    QStringList names;
    const QRegularExpression column(QStringLiteral("(\\w+) (VARCHAR|NUMERIC)"));
    for (auto it = column.globalMatch(columns); it.hasNext();)
        names << it.next().captured(1).toUpper();
    EXPECT_EQ(names, (QStringList{QStringLiteral("FDATETIME"), QStringLiteral("OPER_NAME"),
                                  QStringLiteral("KOMMENT"), QStringLiteral("SYMA_PUT"),
                                  QStringLiteral("SYMA_EXP"), QStringLiteral("CNT"),
                                  QStringLiteral("SYMA_NET"), QStringLiteral("ID_DOC"),
                                  QStringLiteral("ZAL_NAME"), QStringLiteral("KOD_SMENY"),
                                  QStringLiteral("SYMA")}))
        << sql.toStdString();
    EXPECT_TRUE(columns.contains(QStringLiteral("syma_put NUMERIC(8, 2)"), Qt::CaseInsensitive))
        << sql.toStdString();
    QStringList rows = sql.section(QStringLiteral("FROM STDIN\n"), 1).split(QLatin1Char('\n'));
    rows = rows.mid(0, rows.indexOf(QStringLiteral("\\.")));
    ASSERT_EQ(rows.size(), 5) << sql.toStdString();
    EXPECT_EQ(
        rows[0],
        QStringLiteral("18.12 10:00\tОплата продажи\t=1+2\t4000.00\t\\N\t\t\\N\t\\N\t\t\\N\t\\N"));
    EXPECT_EQ(rows[3],
              QStringLiteral("\t\t\t5584.50\t650.00\tДвижений: 3\t4934.50\t\\N\t\t\\N\t\\N"));
    EXPECT_EQ(rows[4], QStringLiteral("\t\t\t\\N\t\\N\t\t\\N\t501\tЗал «Лотос»\t2\t4335.50"));
}

// A number's field is as wide as the widest number it holds as written: a value that rounds up
// to one digit more (-9,9999999 at one decimal is -10.0) fits, and every record keeps the size
// the header gives it.
TEST(Export, DbfNumbersFitTheirFieldWhenRoundingAddsADigit) {
    QueryResult rows;
    rows.columns = {QStringLiteral("V")};
    rows.rows.append({QVariant(1.5)});
    rows.rows.append({QVariant(-9.9999999)});
    rows.rows.append({QVariant::fromValue(Decimal{-999995, 5})});
    const ReportDocument doc = preparedOver(
        QStringLiteral("select V from T"), rows,
        QStringLiteral("<report><dataset name=\"D\"><sql>select V from T</sql></dataset><page>"
                       "<band type=\"masterData\" name=\"Rows\" dataset=\"D\" height=\"20\">"
                       "<text name=\"Value\" width=\"200\" "
                       "height=\"20\">[D.V]</text></band></page></report>"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.dbf"));
    exportReport(doc, ExportFormat::Dbf, file, defaultExportOptions(ExportFormat::Dbf));
    const QByteArray b = readFile(file);
    ASSERT_GT(b.size(), 32);
    const quint32 records = qFromLittleEndian<quint32>(b.constData() + 4);
    const quint16 header = qFromLittleEndian<quint16>(b.constData() + 8);
    const quint16 record = qFromLittleEndian<quint16>(b.constData() + 10);
    EXPECT_EQ(records, 3u);
    EXPECT_EQ(b.size(), header + qsizetype(records) * record + 1);
    const QString sql =
        run(QStringLiteral("pgdbf"), {QStringLiteral("-s"), QStringLiteral("cp1251"), file});
    QStringList values = sql.section(QStringLiteral("FROM STDIN\n"), 1).split(QLatin1Char('\n'));
    values = values.mid(0, values.indexOf(QStringLiteral("\\.")));
    EXPECT_EQ(values, (QStringList{QStringLiteral("1.50000"), QStringLiteral("-10.00000"),
                                   QStringLiteral("-9.99995")}))
        << sql.toStdString();
}

// CSV: a line a row of texts as the page shows them, the columns of each table side by side
// without empty ones between, a total under its column; a field a spreadsheet would run as a
// formula is text, a number stays a number.
TEST(Export, CsvPutsEachVisualRowOnALineInTheTablesColumns) {
    ShiftReport report;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.csv"));
    exportReport(report.doc, ExportFormat::Csv, file, defaultExportOptions(ExportFormat::Csv));
    const auto rows = parseCsv(QString::fromUtf8(readFile(file)), u';');
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(QLatin1Char('|'));
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("ОТЧЕТ ПО СМЕНЕ № 2||||"),
                           QStringLiteral("Время|Операция|Комментарий|Приход|Расход"),
                           QStringLiteral("18.12 10:00|Оплата продажи|'=1+2|4 000,00|"),
                           QStringLiteral("18.12 11:00|Выдача денег из кассы|-5||650,00"),
                           QStringLiteral("18.12 12:00|Внесение денег в кассу|'@каса|1 584,50|"),
                           QStringLiteral("Итого по смене||Приход:|5 584,50|"),
                           QStringLiteral("Движений: 3||Расход:|650,00|"),
                           QStringLiteral("||Сальдо:|4 934,50|"),
                           QStringLiteral("501|Зал «Лотос»|2|4 335,50|")}));
}

TEST(Export, PicturesOfThePagesAreThePaintersPages) {
    Report report(120);
    ASSERT_GE(report.doc.pages.size(), 2u);
    const int pages = int(report.doc.pages.size());
    QTemporaryDir dir;
    ExportOptions o;
    o.imageDpi = 72;
    for (ExportFormat f : {ExportFormat::Png, ExportFormat::Bmp, ExportFormat::Gif,
                           ExportFormat::Jpeg, ExportFormat::Tiff}) {
        const ExportFormatInfo& info = exportFormatInfo(f);
        SCOPED_TRACE(info.id.toStdString());
        const QString file = dir.filePath(QStringLiteral("Отчет.") + info.extension);
        o.tiffMultiPage = false;
        const QStringList written = exportReport(report.doc, f, file, o);
        ASSERT_EQ(written.size(), pages);
        EXPECT_EQ(written.front(), pageFileName(file, 1));
        for (int p = 0; p < pages; ++p) {
            QImageReader reader(written[p]);
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
            const QImage expected =
                renderPage(report.doc.pages[size_t(p)], 72).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(image.size(), expected.size());
            const QImage got = image.convertToFormat(QImage::Format_RGB32);
            // Lossless formats give the painter's pixels; GIF's palette and JPEG come near.
            double diff = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x)
                    diff += std::abs(qGray(got.pixel(x, y)) - qGray(expected.pixel(x, y)));
            diff /= double(got.width()) * got.height();
            const bool lossless =
                f == ExportFormat::Png || f == ExportFormat::Bmp || f == ExportFormat::Tiff;
            EXPECT_LE(diff, lossless ? 0.0 : 6.0);
        }
    }
    // One multi-page TIFF.
    o.tiffMultiPage = true;
    const QString tiff = dir.filePath(QStringLiteral("все.tif"));
    EXPECT_EQ(exportReport(report.doc, ExportFormat::Tiff, tiff, o), QStringList{tiff});
    QImageReader reader(tiff);
    ASSERT_EQ(reader.imageCount(), pages);
    for (int p = 0; p < pages; ++p) {
        ASSERT_TRUE(reader.jumpToImage(p));
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(image,
                  renderPage(report.doc.pages[size_t(p)], 72).convertToFormat(QImage::Format_RGB32))
            << p;
    }
}

TEST(Export, HtmlAFilePerPageWithPicturesBeside) {
    Report report(120);
    const int pages = int(report.doc.pages.size());
    ASSERT_GE(pages, 2);
    QTemporaryDir dir;
    ExportOptions o;
    o.htmlFilePerPage = true;
    const QString file = dir.filePath(QStringLiteral("Отчет.html"));
    const QStringList written = exportReport(report.doc, ExportFormat::Html, file, o);
    // The pages and one picture (the logo of the first page).
    EXPECT_EQ(written.size(), pages + 1);
    EXPECT_TRUE(written.contains(file));
    EXPECT_TRUE(written.contains(pageFileName(file, 2)));
    const QString picture = dir.filePath(QStringLiteral("Отчет_files/img1.png"));
    ASSERT_TRUE(written.contains(picture));
    EXPECT_FALSE(QImage(picture).isNull());
    const QString first = QString::fromUtf8(readFile(file));
    EXPECT_TRUE(first.contains(QStringLiteral("src=\"Отчет_files/img1.png\"")));
    EXPECT_TRUE(first.contains(QStringLiteral("href=\"Отчет_2.html\"")));
    EXPECT_TRUE(htmlText(QString::fromUtf8(readFile(pageFileName(file, pages))))
                    .contains(QStringLiteral("Клиент 120")));
    // One file keeps the picture inside.
    const QString single = dir.filePath(QStringLiteral("один.html"));
    EXPECT_EQ(exportReport(report.doc, ExportFormat::Html, single), QStringList{single});
    EXPECT_TRUE(readFile(single).contains("src=\"data:image/png;base64,"));
}

TEST(Export, PageRangeAndContinuousTables) {
    Report report(120);
    const int pages = int(report.doc.pages.size());
    ASSERT_GE(pages, 3);
    QTemporaryDir dir;
    ExportOptions o;
    o.fromPage = 2;
    o.toPage = 2;
    const QString pdf = dir.filePath(QStringLiteral("p2.pdf"));
    exportReport(report.doc, ExportFormat::Pdf, pdf, o);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Страница 2 из %1").arg(pages))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Продажи за смену")));

    // Text as printed: each page's header and footer; continuous: the header once, no footers.
    const QString txt = dir.filePath(QStringLiteral("t.txt"));
    exportReport(report.doc, ExportFormat::Text, txt);
    const QString printed = QString::fromUtf8(readFile(txt));
    EXPECT_EQ(printed.count(QStringLiteral("Страница ")), pages);
    EXPECT_EQ(printed.count(QLatin1Char('\f')), pages - 1);
    ExportOptions c;
    c.continuous = true;
    exportReport(report.doc, ExportFormat::Text, txt, c);
    const QString listed = QString::fromUtf8(readFile(txt));
    EXPECT_EQ(listed.count(QStringLiteral("Страница ")), 0);
    EXPECT_EQ(listed.count(QStringLiteral("Кол-во")), 1);
    EXPECT_TRUE(listed.contains(QStringLiteral("Клиент 120")));

    // A range past the end is named as it was asked for.
    const struct {
        int from, to;
        QString message;
    } wrong[] = {
        {pages + 1, 0,
         QStringLiteral("Неверный диапазон страниц: с %1 (страниц в отчете: %2)")
             .arg(pages + 1)
             .arg(pages)},
        {pages + 2, pages + 5,
         QStringLiteral("Неверный диапазон страниц: %1–%2 (страниц в отчете: %3)")
             .arg(pages + 2)
             .arg(pages + 5)
             .arg(pages)},
        {3, 2, QStringLiteral("Неверный диапазон страниц: 3–2 (страниц в отчете: %1)").arg(pages)},
    };
    for (const auto& w : wrong) {
        o.fromPage = w.from;
        o.toPage = w.to;
        try {
            exportReport(report.doc, ExportFormat::Pdf, pdf, o);
            ADD_FAILURE() << w.from << "-" << w.to;
        } catch (const ReportError& e) {
            EXPECT_EQ(e.message(), w.message);
        }
    }
}

TEST(Export, TextKeepsColumnsBySpacing) {
    Report report;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.txt"));
    exportReport(report.doc, ExportFormat::Text, file);
    const QStringList lines = QString::fromUtf8(readFile(file)).split(QLatin1Char('\n'));
    auto line = [&](const QString& start) {
        for (const QString& l : lines)
            if (l.startsWith(start))
                return l;
        return QString();
    };
    const QString header = line(QStringLiteral("Клиент"));
    const QString ivanov = line(QStringLiteral("Иванов Пётр"));
    const QString elkin = line(QStringLiteral("Ёлкин Фёдор"));
    ASSERT_FALSE(header.isEmpty());
    // Right-aligned sums and quantities end in the same column as their captions.
    EXPECT_EQ(ivanov.indexOf(QStringLiteral("1 234,56")) + 8,
              header.indexOf(QStringLiteral("Сумма")) + 5);
    EXPECT_EQ(elkin.indexOf(QStringLiteral("7")) + 1,
              header.indexOf(QStringLiteral("Сумма")) + 5 - 3);
    EXPECT_EQ(ivanov.size(), header.size());
}

// While it lives, files may grow to `bytes` only: a write beyond fails as on a disk that takes
// no more (EFBIG, the signal that would end the process ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_old{};
    void (*m_signal)(int) = SIG_DFL;
};

// Root writes into any folder whatever its rights: while this lives, the calling thread is
// without the capabilities that override them, as an ordinary user is.
class WithoutRightsOverride {
public:
    WithoutRightsOverride() {
        if (geteuid() != 0)
            return;
        syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutRightsOverride() {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// An export that cannot be written fails with the cause in words (a disk that takes no more, a
// folder without rights, a folder that is not there), and an older file of that name stays as it
// was, with nothing left beside it; the prepared report's file the same.
TEST(Export, AFailedExportKeepsTheOlderFileAndSaysWhy) {
    Report report(300);
    ASSERT_GE(report.doc.pages.size(), 3u);
    struct Case {
        QString id;
        QString extension;
        std::function<void(const QString&)> write;
    };
    std::vector<Case> cases;
    for (const ExportFormatInfo& f : exportFormats()) {
        ExportOptions o = defaultExportOptions(f.format);
        o.imageDpi = 72;
        const bool picture = f.format == ExportFormat::Png || f.format == ExportFormat::Jpeg ||
                             f.format == ExportFormat::Bmp || f.format == ExportFormat::Gif;
        if (picture)
            o.fromPage = o.toPage = 1; // one file of the chosen name
        cases.push_back({f.id, f.extension, [&report, f, o](const QString& file) {
                             exportReport(report.doc, f.format, file, o);
                         }});
    }
    cases.push_back({QStringLiteral("bprep"), QString::fromLatin1(kPreparedReportExtension),
                     [&report](const QString& file) { savePreparedReport(report.doc, file); }});
    const QByteArray older = "the older file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Отчет.") + c.extension);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(older);
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        }
        auto failure = [&] {
            try {
                c.write(file);
            } catch (const ReportError& e) {
                return e.message();
            }
            return QStringLiteral("<written>");
        };
        QString message;
        {
            const FileSizeLimit full(4096);
            message = failure();
        }
        EXPECT_TRUE(message.contains(QStringLiteral("Файл слишком велик для этого диска")))
            << message.toStdString();
        EXPECT_EQ(readFile(file), older);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QFileInfo(file).fileName()});

        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        {
            const WithoutRightsOverride user;
            message = failure();
        }
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(message, QStringLiteral("Не удалось записать файл «%1»: Нет прав на запись в "
                                          "папку «%2»")
                               .arg(file, dir.path()));
        EXPECT_EQ(readFile(file), older);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QFileInfo(file).fileName()});

        const QString nowhere = dir.filePath(QStringLiteral("нет/Отчет.") + c.extension);
        try {
            c.write(nowhere);
            ADD_FAILURE() << "written into a folder that is not there";
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().endsWith(
                QStringLiteral("Нет папки «%1»").arg(dir.filePath(QStringLiteral("нет")))))
                << e.message().toStdString();
        }

        // And with room and rights it is replaced, keeping the older file's permissions.
        EXPECT_NO_THROW(c.write(file));
        EXPECT_NE(readFile(file), older);
        EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QFileInfo(file).fileName()});
    }
}

// libxlsxwriter does not notice when the writes of its parts fail: a book whose sheet was cut
// short, while the smaller package itself could be written, is refused, not put in place.
TEST(Export, XlsxWithAPartCutShortIsRefused) {
    Report report(300);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Отчет.xlsx"));
    exportReport(report.doc, ExportFormat::Xlsx, file);
    const qint64 packed = QFileInfo(file).size();
    const qint64 sheet = zipEntry(unzip(file), QStringLiteral("xl/worksheets/sheet1.xml")).size();
    ASSERT_GT(sheet, 2 * packed) << "the sheet must pack to less than half";
    const QByteArray older = readFile(file);
    try {
        const FileSizeLimit limit(rlim_t((packed + sheet) / 2));
        exportReport(report.doc, ExportFormat::Xlsx, file);
        ADD_FAILURE() << "a book with its sheet cut short was written";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Файл слишком велик для этого диска")))
            << e.message().toStdString();
    }
    EXPECT_EQ(readFile(file), older);
}

// Pictures of several pages are put in place together or not at all.
TEST(Export, SeveralFilesTakeTheirNamesTogetherOrNotAtAll) {
    Report report(120);
    ASSERT_GE(report.doc.pages.size(), 3u);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Отчет.png"));
    for (int page : {1, 2}) {
        QFile f(pageFileName(file, page));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Отчет_3.png")));
    ExportOptions o;
    o.imageDpi = 48;
    o.toPage = 3;
    try {
        exportReport(report.doc, ExportFormat::Png, file, o);
        ADD_FAILURE() << "a page written over a folder";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("Под этим именем уже есть папка")))
            << e.message().toStdString();
    }
    EXPECT_EQ(readFile(pageFileName(file, 1)), "older");
    EXPECT_EQ(readFile(pageFileName(file, 2)), "older");
    EXPECT_EQ(folderEntries(dir.path()),
              (QStringList{QStringLiteral("Отчет_1.png"), QStringLiteral("Отчет_2.png"),
                           QStringLiteral("Отчет_3.png")}));
}

TEST(Export, EmptyReportsStillGiveFiles) {
    ReportDocument empty;
    QTemporaryDir dir;
    for (const ExportFormatInfo& f : exportFormats()) {
        SCOPED_TRACE(f.id.toStdString());
        const QString file = dir.filePath(QStringLiteral("empty.") + f.extension);
        EXPECT_NO_THROW(exportReport(empty, f.format, file));
    }
}

// LibreOffice draws the text document as the PDF shows the report: frames without a fill of
// their own are see-through and without an outline (its default drawing style would fill them
// blue and outline them), a filled text keeps its colour, a framed one its frame (a frame of one
// side that side only), and the texts are all there.
TEST(Export, OdtRendersInLibreOfficeAsThePdf) {
    const QString xml = QStringLiteral(R"x(<report><page>
    <band type="reportTitle" name="Title" height="360">
      <text name="Head" width="600" height="30" fontSize="14" bold="true">Сменный отчет</text>
      <text name="Plain" top="40" width="300" height="140">Приход</text>
      <text name="Framed" left="360" top="40" width="300" height="140" frame="all" frameWidth="2">Расход</text>
      <text name="Filled" top="200" width="300" height="140" fill="#ffe080">Сальдо</text>
      <text name="Underlined" left="360" top="200" width="300" height="140" frame="bottom" frameWidth="2">Итого</text>
    </band>
  </page></report>)x");
    ReportEngine engine;
    engine.loadTemplate(xml);
    const ReportDocument doc = engine.prepare();
    QTemporaryDir dir;
    const QString odt = dir.filePath(QStringLiteral("Смена.odt"));
    exportReport(doc, ExportFormat::Odt, odt);
    const QString pdf = officePdf(odt, dir.path());
    if (pdf.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the text document is not drawn";
    const QString text = pdfText(pdf);
    for (const char* word : {"Сменный отчет", "Приход", "Расход", "Сальдо", "Итого"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << text.toStdString();
    const int dpi = 96;
    const QImage page = pdfPage(pdf, dpi);
    ASSERT_FALSE(page.isNull()) << pdf.toStdString();
    // A point well inside each box, below and right of its word.
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <
               60;
    };
    // White: the pixel and those around it; any other colour: one of them (a line is thin).
    auto shows = [&](double x, double y, const QColor& color) {
        const int px = int(x * dpi / kUnitsPerInch), py = int(y * dpi / kUnitsPerInch);
        int hits = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                hits += near(QColor(page.pixel(px + dx, py + dy)), color) ? 1 : 0;
        return color == Qt::white ? hits == 9 : hits > 0;
    };
    const double left = kUnitsPerMm * 10, top = kUnitsPerMm * 10; // the page's margins
    const struct {
        double x, y; // layout units on the page's printable area
        QColor color;
    } points[] = {
        {250, 150, Qt::white},                // inside the plain text
        {610, 150, Qt::white},                // inside the framed one
        {250, 310, QColor(0xff, 0xe0, 0x80)}, // inside the filled one
        {610, 310, Qt::white},                // inside the one with a bottom side
        {510, 180, Qt::black},                // the frame's bottom
        {660, 110, Qt::black},                // the frame's right side
        {510, 340, Qt::black},                // the bottom side
        {660, 270, Qt::white},                // where that frame has no right side
    };
    for (const auto& p : points)
        EXPECT_TRUE(shows(left + p.x, top + p.y, p.color)) << p.x << "," << p.y;
    // Nothing else of the page is covered: it has about the ink of the PDF.
    auto inked = [](const QImage& image) {
        qint64 n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 240 ? 1 : 0;
        return n;
    };
    exportReport(doc, ExportFormat::Pdf, dir.filePath(QStringLiteral("ours.pdf")));
    const QImage painted = pdfPage(dir.filePath(QStringLiteral("ours.pdf")), dpi);
    ASSERT_EQ(painted.size(), page.size());
    EXPECT_LE(inked(page), inked(painted) * 3 / 2 + 50) << inked(painted);
}

// A page as large as the largest paper (5 m) is drawn as a picture only where its points stay
// within the bound: at a finer resolution the export is refused with the finest that fits, never
// written empty; the pictures of items the other writers draw keep within it by themselves.
TEST(Export, PicturesOfAVeryLargePageAreBounded) {
    ReportDocument doc;
    doc.pages.resize(1);
    doc.pages[0].size = QSizeF(kMaxPaperMm * kUnitsPerMm, kMaxPaperMm * kUnitsPerMm);
    DocItem rect;
    rect.type = ReportObject::Type::Rect;
    rect.rect = QRectF(QPointF(0, 0), doc.pages[0].size);
    rect.frame = int(Frame::All);
    rect.frameColor = Qt::black;
    doc.pages[0].items.push_back(rect);
    QTemporaryDir dir;
    for (ExportFormat f : {ExportFormat::Png, ExportFormat::Tiff, ExportFormat::Gif}) {
        SCOPED_TRACE(exportFormatInfo(f).id.toStdString());
        const QString file =
            dir.filePath(QStringLiteral("Большая.") + exportFormatInfo(f).extension);
        try {
            exportReport(doc, f, file); // 150 dots an inch: 29528 × 29528
            ADD_FAILURE() << "a picture of 872 million points";
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral(
                "Страница 5000 × 5000 мм слишком велика для рисунка при разрешении 150 точек "
                "на дюйм (29528 × 29528 точек); наибольшее разрешение для нее — 41")))
                << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    ExportOptions coarse;
    coarse.imageDpi = 24;
    const QString png = dir.filePath(QStringLiteral("Большая.png"));
    ASSERT_NO_THROW(exportReport(doc, ExportFormat::Png, png, coarse));
    EXPECT_EQ(QImageReader(png).size(), QSize(4725, 4725));
    // The writers that draw such a rectangle as a picture of its own (at 192 dots an inch) get a
    // coarser one.
    const QImage drawn = renderItem(rect, 192);
    EXPECT_LE(qint64(drawn.width()) * drawn.height(), kMaxPicturePixels);
    EXPECT_GT(qint64(drawn.width()) * drawn.height(), kMaxPicturePixels / 2);
}

// How many pictures a file holds, as its format keeps them.
int picturesIn(ExportFormat f, const QString& file) {
    switch (f) {
    case ExportFormat::Html:
        return int(readFile(file).count("<img"));
    case ExportFormat::Rtf:
        return int(readFile(file).count("\\pngblip"));
    case ExportFormat::Xlsx:
    case ExportFormat::Ods:
    case ExportFormat::Odt: {
        int n = 0;
        for (const ZipEntry& e : unzip(file))
            n += e.name.startsWith(QStringLiteral("xl/media/")) ||
                         e.name.startsWith(QStringLiteral("Pictures/"))
                     ? 1
                     : 0;
        return n;
    }
    case ExportFormat::Pdf:
        return int(readFile(file).count("/Subtype /Image"));
    default:
        return 0;
    }
}

// The report of every kind of object, prepared.
ReportDocument objectsDocument() {
    using namespace brindova::report::fixtures;
    MemoryDataSource source;
    source.addTable(QString::fromLatin1(kObjectsSql), objectSales());
    ReportEngine engine;
    engine.setDataSource(&source);
    engine.loadTemplate(objectsTemplate());
    return engine.prepare();
}

// Every writer meets every new object: texts where it has text (a barcode's and a check box's
// value as text in the tables, a cross-tab as cells), the painter's pictures where it draws
// pictures, the chart's picture wherever pictures go.
TEST(Export, EveryWriterCarriesTheNewObjects) {
    using namespace brindova::report::fixtures;
    const ReportDocument doc = objectsDocument();
    const QString barcode = ean13(460000000000LL);
    QTemporaryDir dir;
    const struct {
        ExportFormat format;
        bool richText;     // the rich text's words as text
        bool valuesAsText; // barcode and check box values as text
        bool crossTabText; // the cross-tab's totals as shown
        bool crossTabNumbers;
        int minPictures; // chart (and the painter's pictures of what the format cannot draw)
    } cases[] = {
        {ExportFormat::Pdf, true, false, true, false, 1},
        {ExportFormat::Html, true, false, true, false, 1 + 6 + 6 + 1},
        {ExportFormat::Rtf, true, false, true, false, 1 + 6 + 6 + 1},
        {ExportFormat::Odt, false, false, true, false, 1 + 6 + 2 + 1 + 1},
        {ExportFormat::Text, true, true, true, false, 0},
        {ExportFormat::Csv, true, true, true, false, 0},
        {ExportFormat::Xlsx, true, true, false, true, 1},
        {ExportFormat::Xml, true, true, false, true, 0},
        {ExportFormat::Ods, true, true, true, true, 1},
        {ExportFormat::Dbf, false, true, false, false, 0},
    };
    for (const auto& c : cases) {
        const ExportFormatInfo& info = exportFormatInfo(c.format);
        SCOPED_TRACE(info.id.toStdString());
        const QString file = dir.filePath(QStringLiteral("Объекты.") + info.extension);
        exportReport(doc, c.format, file, defaultExportOptions(c.format));
        const ReadBack r = readBack(c.format, file);
        if (c.richText) {
            EXPECT_TRUE(r.text.contains(QStringLiteral("Продажи"))) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("залам"))) << r.text.toStdString();
        }
        if (c.valuesAsText) {
            EXPECT_TRUE(r.text.contains(barcode)) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("Да"))) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("Нет"))) << r.text.toStdString();
        }
        if (c.crossTabText) {
            EXPECT_TRUE(r.text.contains(QStringLiteral("2 100,00"))) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("Хаммам"))) << r.text.toStdString();
        }
        if (c.crossTabNumbers) {
            EXPECT_TRUE(r.numbers.contains(QStringLiteral("2100")))
                << r.numbers.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("Хаммам"))) << r.text.toStdString();
        }
        EXPECT_GE(picturesIn(c.format, file), c.minPictures);
    }
    // The pictures of the pages show the barcodes and the chart as the preview does.
    const QString png = dir.filePath(QStringLiteral("page.png"));
    exportReport(doc, ExportFormat::Png, png);
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32),
              renderPage(doc.pages[0], 150).convertToFormat(QImage::Format_RGB32));
}

// Pictures and charts keep their size on the page in a workbook, whatever the resolution of
// their pixels (a chart is drawn at twice the page's): the drawing's extent is the box's.
TEST(Export, XlsxPicturesKeepTheirSizeOnThePage) {
    const ReportDocument doc = objectsDocument();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("o.xlsx"));
    exportReport(doc, ExportFormat::Xlsx, file);
    const QByteArray drawing = zipEntry(unzip(file), QStringLiteral("xl/drawings/drawing1.xml"));
    // English Metric Units: 9525 to a pixel of 96 dpi, a layout unit.
    const QRegularExpression ext(QStringLiteral("<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\""));
    QList<QSizeF> sizes;
    for (auto it = ext.globalMatch(QString::fromUtf8(drawing)); it.hasNext();) {
        const auto m = it.next();
        sizes << QSizeF(m.captured(1).toDouble() / 9525, m.captured(2).toDouble() / 9525);
    }
    // The chart's box is 300 by 200.
    ASSERT_EQ(sizes.size(), 1) << drawing.toStdString();
    EXPECT_NEAR(sizes[0].width(), 300, 1);
    EXPECT_NEAR(sizes[0].height(), 200, 1);

    // A logo drawn larger than its pixels, kept in proportion: 40 by 20 pixels in 80 by 30.
    Report report;
    exportReport(report.doc, ExportFormat::Xlsx, file);
    const QByteArray logo = zipEntry(unzip(file), QStringLiteral("xl/drawings/drawing1.xml"));
    const auto m = ext.match(QString::fromUtf8(logo));
    ASSERT_TRUE(m.hasMatch()) << logo.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble() / 9525, 60, 1);
    EXPECT_NEAR(m.captured(2).toDouble() / 9525, 30, 1);
}

} // namespace
