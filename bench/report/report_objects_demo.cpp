// A report of every kind of object (rich text, gradient, barcodes, check boxes, cross-tab,
// chart) over sales held in memory, shown as the program shows a report: its input form
// first, then the preview. It measures nothing; it is there to look at the objects, for
// example under a virtual display. With a file name it writes the report's first page as a
// PNG picture instead of showing windows.
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"
#include "report/ui/ReportPreview.h"

#include <QApplication>
#include <QMessageBox>

using namespace brindova::report;

namespace {

// The select text must stay the same as the string given to addTable in main, which ties the rows
// to it. The dialog's field names are used as parameters in the rich text of the title, so
// renaming a field means changing both places.
const char* kTemplate = R"x(<report>
  <dataset name="Sales"><sql>select * from SALES</sql></dataset>
  <page>
    <band type="reportTitle" name="Title" height="66">
      <richtext name="Head" width="430" height="62" fontSize="12">&lt;p&gt;&lt;b&gt;Продажи&lt;/b&gt; по &lt;font color="#c00000"&gt;залам&lt;/font&gt; с [FormatDateTime('dd.mm.yyyy', С)] по [FormatDateTime('dd.mm.yyyy', По)]&lt;/p&gt;&lt;p&gt;&lt;i&gt;Зал: [Зал]&lt;/i&gt;&lt;/p&gt;</richtext>
      <rect name="Ribbon" left="440" width="270" height="40" fill="#2060c0" gradient="horizontal" gradientEnd="#ffffff"/>
    </band>
    <band type="pageHeader" name="Header" height="20">
      <text name="H1" width="200" height="20" bold="true" frame="bottom">Клиент</text>
      <text name="H2" left="210" width="180" height="20" bold="true" frame="bottom">Абонемент</text>
      <text name="H3" left="400" width="90" height="20" bold="true" frame="bottom">Оплачено</text>
      <text name="H4" left="500" width="210" height="20" bold="true" frame="bottom" align="right">Сумма</text>
    </band>
    <band type="masterData" name="Rows" dataset="Sales" height="58">
      <text name="Client" width="200" height="20">[Sales.CLIENT]</text>
      <barcode name="Code" left="210" width="180" height="54" kind="ean13">[Sales.EAN]</barcode>
      <checkbox name="Paid" left="430" top="2" width="16" height="16" condition="Sales.PAID = 1"/>
      <text name="Sum" left="500" width="210" height="20" align="right" formatKind="number" format="#,##0.00">[Sales.SUMMA]</text>
    </band>
    <band type="summary" name="Total" height="230">
      <crosstab name="Matrix" top="8" width="10" height="10" dataset="Sales" rows="Sales.HALL" columns="Sales.MONTH" value="Sales.SUMMA" format="#,##0.00">Зал</crosstab>
      <chart name="Chart" left="410" top="8" width="300" height="200" dataset="Sales" kind="bar" category="Sales.HALL" series="Sales.MONTH" value="Sales.SUMMA">Выручка по залам</chart>
      <barcode name="Qr" left="300" top="130" width="90" height="90" kind="qr">Продаж: [COUNT(Rows)]</barcode>
    </band>
  </page>
  <dialog name="Form" caption="Отбор продаж">
    <label caption="Период и зал, по которым строится отчет"/>
    <date name="С" caption="Начало периода" default="EncodeDate(2024, 1, 1)" periodEnd="По"/>
    <date name="По" caption="Конец периода" default="EncodeDate(2024, 2, 29)"/>
    <combo name="Зал" caption="Зал" items="Все;Баня;Сауна;Хаммам"/>
    <check name="Итоги" caption="Печатать итоги" default="true"/>
  </dialog>
</report>)x";

// Appends the check digit to a number padded to 12 digits, with weights 1 and 3 alternating from
// the left. 460702500100 sums to 4 + 18 + 21 + 6 + 5 + 3 = 57, so the digit is 3. The argument
// must not exceed 12 digits, since the loop reads just the first 12.
QString ean13(qint64 twelve) {
    const QString d = QStringLiteral("%1").arg(twelve, 12, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += d[i].digitValue() * (i % 2 ? 3 : 1);
    // A sum that is a multiple of ten needs 0 and not 10: 460702500101 sums to 60 and ends in 0.
    return d + QString::number((10 - sum % 10) % 10);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MemoryDataSource source;
    QueryResult r;
    // Row values are matched to these names by position, so the order must agree with the lists
    // appended below.
    r.columns = {QStringLiteral("HALL"),  QStringLiteral("MONTH"), QStringLiteral("CLIENT"),
                 QStringLiteral("SUMMA"), QStringLiteral("PAID"),  QStringLiteral("EAN")};
    const QStringList halls = {QStringLiteral("Баня"), QStringLiteral("Сауна"),
                               QStringLiteral("Хаммам")};
    const QStringList clients = {QStringLiteral("Иванов Пётр"), QStringLiteral("Сидорова Анна"),
                                 QStringLiteral("Ёлкин Фёдор"), QStringLiteral("Петрова Мила"),
                                 QStringLiteral("Орлов Глеб"),  QStringLiteral("Зуева Ольга")};
    // Two sales per hall, one for each month, so every cell of the cross-tab has a value. For i =
    // 3 the row is Сауна, Февраль, Петрова Мила, 2250, unpaid. Rows 0 and 3 are the unpaid ones,
    // which shows both states of the check box.
    for (int i = 0; i < 6; ++i)
        r.rows.append({halls[i / 2], i % 2 ? QStringLiteral("Февраль") : QStringLiteral("Январь"),
                       clients[i], 1500.0 + 250 * i, i % 3 ? 1 : 0, ean13(460702500100LL + i)});
    source.addTable(QStringLiteral("select * from SALES"), r);
    ReportEngine engine;
    engine.setDataSource(&source);
    // Loading, preparing and showing are all inside the try, so a ReportError from any of them
    // ends in the message and exit code 1.
    try {
        engine.loadTemplate(QString::fromUtf8(kTemplate));
        if (argc > 1) {
            // No form is shown on this path, so the dialog's defaults stand in for the user's
            // input: 1 January to 29 February 2024.
            const ReportDocument doc = engine.prepare(engine.defaultParameterValues());
            // A picture that cannot be saved also gives exit code 1.
            return renderPage(doc.pages.at(0), 150).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        }
        showReport(engine, QStringLiteral("Объекты отчета"));
    } catch (const ReportError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Отчет"), e.message());
        return 1;
    }
    return 0;
}
