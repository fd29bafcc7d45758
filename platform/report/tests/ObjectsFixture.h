#pragma once
// A report that holds every kind of object beyond text, lines, rectangles and pictures: a rich
// text heading, a rectangle with a gradient, a barcode and a check box a row, a cross-tab, a
// chart and a QR code in the summary.

#include "report/ReportDataSource.h"

#include <QString>
#include <QStringList>

namespace brindova::report::fixtures {

// A 13-digit EAN with its check digit.
inline QString ean13(qint64 twelveDigits) {
    const QString d = QStringLiteral("%1").arg(twelveDigits, 12, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += d[i].digitValue() * (i % 2 ? 3 : 1);
    return d + QString::number((10 - sum % 10) % 10);
}

inline const char* kObjectsSql = "select * from SALES order by HALL";

// Rows of sales: hall, month, client, sum, paid flag and the goods' EAN.
inline QueryResult objectSales(int count = 6) {
    QueryResult r;
    r.columns = {QStringLiteral("HALL"),  QStringLiteral("MONTH"), QStringLiteral("CLIENT"),
                 QStringLiteral("SUMMA"), QStringLiteral("PAID"),  QStringLiteral("EAN")};
    const QStringList halls = {QStringLiteral("Баня"), QStringLiteral("Сауна"),
                               QStringLiteral("Хаммам")};
    for (int i = 0; i < count; ++i)
        r.rows.append({halls[i * halls.size() / count], QStringLiteral("2024-0%1").arg(i % 2 + 1),
                       QStringLiteral("Клиент %1").arg(i + 1), qint64(100 * (i + 1)), i % 2,
                       ean13(460000000000LL + i)});
    return r;
}

inline QString objectsTemplate() {
    return QStringLiteral(R"x(<report>
  <dataset name="Sales"><sql>select * from SALES order by HALL</sql></dataset>
  <page>
    <band type="reportTitle" name="Title" height="60">
      <richtext name="Head" width="420" height="56" fontSize="12">&lt;p&gt;&lt;b&gt;Продажи&lt;/b&gt; по &lt;font color="#c00000"&gt;залам&lt;/font&gt;&lt;/p&gt;&lt;p&gt;&lt;i&gt;за март&lt;/i&gt;&lt;/p&gt;</richtext>
      <rect name="Ribbon" left="440" width="260" height="40" fill="#2060c0" gradient="horizontal" gradientEnd="#ffffff"/>
    </band>
    <band type="masterData" name="Rows" dataset="Sales" height="60">
      <text name="Client" width="200" height="20">[Sales.CLIENT]</text>
      <barcode name="Code" left="210" width="180" height="56" kind="ean13">[Sales.EAN]</barcode>
      <checkbox name="Paid" left="430" top="2" width="16" height="16" condition="Sales.PAID = 1"/>
    </band>
    <band type="summary" name="Total" height="230">
      <crosstab name="Matrix" top="4" width="10" height="10" dataset="Sales" rows="Sales.HALL" columns="Sales.MONTH" value="Sales.SUMMA" format="#,##0.00">Зал</crosstab>
      <chart name="Chart" left="400" top="4" width="300" height="200" dataset="Sales" kind="bar" category="Sales.HALL" value="Sales.SUMMA">Выручка</chart>
      <barcode name="Qr" left="300" top="120" width="90" height="90" kind="qr">Брин-[COUNT(Rows)]</barcode>
    </band>
  </page>
</report>)x");
}

} // namespace brindova::report::fixtures
