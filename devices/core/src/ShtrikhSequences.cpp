// Call sequences of the Shtrikh driver "AddIn.Drvfr": every step is checked through the
// property ResultCode; result code 80 means the register is still busy printing.
#include "devices/FiscalRegisterLayer.h"

#include <QLocale>

using automation::Variant;

namespace {
QString num(int64_t v) {
    return QString::number(v);
}

int32_t speedIndex(int32_t speed) {
    switch (speed) {
    case 2400:
        return 0;
    case 4800:
        return 1;
    case 9600:
        return 2;
    case 19200:
        return 3;
    case 38400:
        return 4;
    case 57600:
        return 5;
    default:
        return 6;
    }
}

// "###,###,##0.00" and "###,###,##0.###" with the locale's grouping and decimal separator.
QString money(const QLocale& loc, double v) {
    return loc.toString(v, 'f', 2);
}

QString quantity(const QLocale& loc, double v) {
    QString s = loc.toString(v, 'f', 3);
    const QString point = loc.decimalPoint();
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(point))
            s.chop(point.size());
    }
    return s;
}

// The system's short date and long time, the time without a zone name.
QString stamp(const QLocale& loc, const QDateTime& now) {
    QString timeFormat = loc.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           loc.toString(now.time(), timeFormat.trimmed());
}
} // namespace

void FiscalRegisterLayer::shtrikhOpen() {
    logI(QStringLiteral("Подключаем ККМ Штрих"));
    if (!createDriver(kShtrikhProgId)) {
        log(QStringLiteral("Ошибка. Не удалось создать объект общего драйвера ККМ!"));
        show(QStringLiteral("Не удалось создать объект общего драйвера ККМ!"));
        release();
        return;
    }
    int32_t port = KKMPort;
    put(QStringLiteral("ComNumber"), Variant::byRef(&port));
    put(QStringLiteral("BaudRate"), Variant(speedIndex(KKMSpeed)));
    callInt(QStringLiteral("Connect"));
    const int32_t r = resultCode();
    if (r != 0) {
        const QString text = QStringLiteral("Ошибка [%1] занятия порта COM %2 на скорости %3")
                                 .arg(r)
                                 .arg(KKMPort)
                                 .arg(KKMSpeed);
        log(text);
        show(text);
        release();
    }
}

// Polls until the register is no longer busy. Bounded, so a register that never becomes ready
// cannot hang the program: the wait then ends with a log line and a message.
bool FiscalRegisterLayer::shtrikhBusyWait() {
    for (int polls = 1;; ++polls) {
        m_sleep(kBusyPollMs);
        callInt(QStringLiteral("CutCheck"));
        if (resultCode() != kBusyCode)
            return true;
        if (polls >= kBusyPollLimit) {
            const QString text = QStringLiteral("ККМ не освободилась за отведенное время");
            logE(text);
            show(text);
            return false;
        }
    }
}

void FiscalRegisterLayer::shtrikhReport(bool withCleaning) {
    callInt(QStringLiteral("ResetECR"));
    callInt(withCleaning ? QStringLiteral("PrintReportWithCleaning")
                         : QStringLiteral("PrintReportWithoutCleaning"));
    shtrikhBusyWait();
}

void FiscalRegisterLayer::shtrikhCancelOpenDocument() {
    if (m_driver->property(QStringLiteral("ECRMode")).toInt() != 8)
        return;
    logI(QStringLiteral("Отмена открытого документа"));
    callInt(QStringLiteral("CancelCheck"));
    callInt(QStringLiteral("CutCheck"));
    callInt(QStringLiteral("ResetECR"));
}

bool FiscalRegisterLayer::shtrikhCheck(int32_t kind, const TKKMCheck& check, int64_t total,
                                       int32_t isKkm) {
    log(QStringLiteral("Печать чека - посылка данных. Штрих"));
    shtrikhCancelOpenDocument();
    if (kind == KKMCashOut || kind == KKMCashIn) {
        double syma = check.syma;
        put(QStringLiteral("Summ1"), Variant::byRef(&syma));
        callInt(kind == KKMCashOut ? QStringLiteral("CashOutcome") : QStringLiteral("CashIncome"));
        if (resultCode() != 0) {
            logI(QStringLiteral("Ошибка закрытия чека"));
            show(QStringLiteral("Ошибка закрытия чека"));
            return false;
        }
        return true;
    }
    if (kind != KKMSale && kind != KKMReturn)
        return false;

    put(QStringLiteral("CheckType"), Variant(int32_t(kind == KKMSale ? 0 : 2)));
    callInt(QStringLiteral("OpenCheck"));
    if (resultCode() != 0) {
        logI(QStringLiteral("Ошибка открытия чека"));
        show(QStringLiteral("Ошибка открытия чека"));
        return false;
    }
    for (const TKKMCheckLine& line : check.ArrStr) {
        if (line.tov_zena < 1 || line.tov_kol < 1)
            continue;
        log(QStringLiteral("Пробиваем строку чека ") + num(line.tov_kol) + QLatin1Char(' ') +
            num(line.tov_zena) + QLatin1Char(' ') + line.tov_name);
        put(QStringLiteral("StringForPrinting"), Variant(line.tov_name));
        put(QStringLiteral("Price"), Variant(double(line.tov_zena) / 100.0));
        put(QStringLiteral("Quantity"), Variant(double(line.tov_kol) / 1000.0));
        put(QStringLiteral("Department"), Variant(int32_t(1)));
        for (const char* tax : {"Tax1", "Tax2", "Tax3", "Tax4"})
            put(QString::fromLatin1(tax), Variant(int32_t(0)));
        callInt(kind == KKMSale ? QStringLiteral("Sale") : QStringLiteral("ReturnSale"));
        if (resultCode() != 0) {
            // The document stays open; the next receipt's open-document check cancels it.
            logI(QStringLiteral("Ошибка пробития чека"));
            show(QStringLiteral("Ошибка пробития чека"));
            return false;
        }
    }
    put(QStringLiteral("StringForPrinting"), Variant(QString()));
    for (const char* summ : {"Summ1", "Summ2", "Summ3", "Summ4"})
        put(QString::fromLatin1(summ), Variant(int32_t(0)));
    if (isKkm >= 101 && isKkm <= 104)
        put(QStringLiteral("Summ%1").arg(isKkm - 100), Variant(double(total) / 100.0));
    put(QStringLiteral("StringQuantity"), Variant(int32_t(2)));
    callInt(QStringLiteral("FeedDocument"));
    callInt(QStringLiteral("CloseCheck"));
    if (resultCode() != 0) {
        logI(QStringLiteral("Ошибка закрытия чека"));
        show(QStringLiteral("Ошибка закрытия чека"));
        return false;
    }
    // The receipt is closed and fiscal: a register slow to cut it is reported by the wait, but
    // the payment must still be recorded.
    afterReceiptClosed(false, [&] {
        put(QStringLiteral("CutType"), Variant(true));
        shtrikhBusyWait();
    });
    return true;
}

void FiscalRegisterLayer::shtrikhDeposit(int32_t kind, const TKKMCheck& check, int64_t total,
                                         const QString& comment) {
    log(QStringLiteral("Печать документа - посылка данных. Штрих"));
    shtrikhCancelOpenDocument();
    if (kind != KKMSale)
        return;
    const QLocale loc;
    const QString title = QStringLiteral("Оплата депозитом");
    auto wide = [this](const QString& text) {
        put(QStringLiteral("StringForPrinting"), Variant(text));
        callInt(QStringLiteral("PrintWideString"));
    };
    for (int copy = 0; copy < 2; ++copy) {
        put(QStringLiteral("DocumentNumber"), Variant(int32_t(0)));
        put(QStringLiteral("DocumentName"), Variant(title));
        callInt(QStringLiteral("PrintDocumentTitle"));
        wide(title);
        wide(stamp(loc, m_clock()));
        for (const TKKMCheckLine& line : check.ArrStr) {
            if (line.tov_zena < 1 || line.tov_kol < 1)
                continue;
            log(QStringLiteral("Пробиваем строку ") + num(line.tov_kol) + QLatin1Char(' ') +
                num(line.tov_zena) + QLatin1Char(' ') + line.tov_name);
            const double price = double(line.tov_zena) / 100.0;
            const double qty = double(line.tov_kol) / 1000.0;
            put(QStringLiteral("StringForPrinting"),
                Variant(line.tov_name + QLatin1Char(' ') + money(loc, price) +
                        QStringLiteral(" x ") + quantity(loc, qty) + QStringLiteral(" = ") +
                        money(loc, qty * price)));
            callInt(QStringLiteral("PrintString"));
        }
        wide(QStringLiteral("Итого: ") + money(loc, double(total) / 100.0));
        if (!comment.isEmpty())
            wide(comment);
        wide(QStringLiteral("Подпись _____________"));
        callInt(QStringLiteral("FinishDocument"));
        if (copy == 0) {
            put(QStringLiteral("CutType"), Variant(true));
            callInt(QStringLiteral("CutCheck"));
            put(QStringLiteral("CutType"), Variant(false));
        } else {
            callInt(QStringLiteral("CutCheck"));
        }
    }
}
