// Call sequences of the Shtrikh driver "AddIn.Drvfr": every step is checked through the
// property ResultCode; result code 80 means the register is still busy printing.
#include "FiscalDriver.h"

#include <QLocale>

using automation::Variant;

namespace {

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

// Money as "###,###,##0.00" with the locale's grouping and decimal separator.
QString money(const QLocale& loc, const Decimal& v) {
    return v.toLocaleString(loc, 2);
}

// A quantity as "###,###,##0.###": up to three decimals, no trailing zeros.
QString quantity(const QLocale& loc, Decimal v) {
    while (v.scale > 0 && v.units % 10 == 0) {
        v.units /= 10;
        --v.scale;
    }
    return v.toLocaleString(loc);
}

// The system's short date and long time, the time without a zone name.
QString stamp(const QLocale& loc, const QDateTime& now) {
    QString timeFormat = loc.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           loc.toString(now.time(), timeFormat.trimmed());
}

class ShtrikhDriver final : public FiscalDriver {
public:
    using FiscalDriver::FiscalDriver;

private:
    // Only a failed opening lets the object go; receipts leave it for the next open-document
    // check to clean up after.
    AfterFailure afterFailure(Operation operation) const override {
        return operation == Operation::Open ? AfterFailure::ReleaseDriver
                                            : AfterFailure::KeepDriver;
    }
    void openSequence() override;
    // The driver needs no call to be let go.
    bool closeSequence() override { return true; }
    bool reportSequence(FiscalReport report) override;
    bool checkSequence(const Receipt& receipt) override;
    void depositSequence(const Receipt& receipt) override;

    bool busyWait();
    void cancelOpenDocument();
    bool cashDocument(const Receipt& receipt);
    // A step whose result code is not 0: its message, and the receipt is not printed.
    bool failed(const QString& text);
};

void ShtrikhDriver::openSequence() {
    m_context.log(QStringLiteral("Подключаем ККМ Штрих"), LogKind::Info);
    if (!m_context.createObject(FiscalRegisterLayer::kShtrikhProgId,
                                QStringLiteral("Ошибка. Не удалось создать объект общего "
                                               "драйвера ККМ!")))
        return;
    int32_t port = m_state.KKMPort;
    m_context.put(QStringLiteral("ComNumber"), Variant::byRef(&port));
    m_context.put(QStringLiteral("BaudRate"), Variant(speedIndex(m_state.KKMSpeed)));
    m_context.call(QStringLiteral("Connect"));
    const int32_t r = m_context.resultCode();
    if (r != 0)
        m_context.fail(QStringLiteral("Ошибка [%1] занятия порта COM %2 на скорости %3")
                           .arg(r)
                           .arg(m_state.KKMPort)
                           .arg(m_state.KKMSpeed),
                       LogKind::Plain, AfterFailure::ReleaseDriver);
}

// Polls until the register is no longer busy. Bounded, so a register that never becomes ready
// cannot hang the program: the wait then ends with a log line and a message.
bool ShtrikhDriver::busyWait() {
    for (int polls = 1;; ++polls) {
        m_context.sleep(FiscalRegisterLayer::kBusyPollMs);
        m_context.call(QStringLiteral("CutCheck"));
        if (m_context.resultCode() != FiscalRegisterLayer::kBusyCode)
            return true;
        if (polls >= FiscalRegisterLayer::kBusyPollLimit) {
            m_context.fail(QStringLiteral("ККМ не освободилась за отведенное время"),
                           LogKind::Error);
            return false;
        }
    }
}

bool ShtrikhDriver::reportSequence(FiscalReport report) {
    m_context.call(QStringLiteral("ResetECR"));
    m_context.call(report == FiscalReport::Z ? QStringLiteral("PrintReportWithCleaning")
                                             : QStringLiteral("PrintReportWithoutCleaning"));
    busyWait();
    return true;
}

void ShtrikhDriver::cancelOpenDocument() {
    if (m_context.get(QStringLiteral("ECRMode")) != 8)
        return;
    m_context.log(QStringLiteral("Отмена открытого документа"), LogKind::Info);
    m_context.call(QStringLiteral("CancelCheck"));
    m_context.call(QStringLiteral("CutCheck"));
    m_context.call(QStringLiteral("ResetECR"));
}

bool ShtrikhDriver::failed(const QString& text) {
    m_context.fail(text, LogKind::Info);
    return false;
}

bool ShtrikhDriver::cashDocument(const Receipt& receipt) {
    double syma = receipt.check.syma.toDouble(); // the driver reads it by reference
    m_context.put(QStringLiteral("Summ1"), Variant::byRef(&syma));
    m_context.call(receipt.kind == KKMCashOut ? QStringLiteral("CashOutcome")
                                              : QStringLiteral("CashIncome"));
    if (m_context.resultCode() != 0)
        return failed(QStringLiteral("Ошибка закрытия чека"));
    return true;
}

bool ShtrikhDriver::checkSequence(const Receipt& receipt) {
    m_context.log(QStringLiteral("Печать чека - посылка данных. Штрих"));
    cancelOpenDocument();
    const int32_t kind = receipt.kind;
    if (kind == KKMCashOut || kind == KKMCashIn)
        return cashDocument(receipt);
    if (kind != KKMSale && kind != KKMReturn)
        return false;

    m_context.put(QStringLiteral("CheckType"), Variant(int32_t(kind == KKMSale ? 0 : 2)));
    m_context.call(QStringLiteral("OpenCheck"));
    if (m_context.resultCode() != 0)
        return failed(QStringLiteral("Ошибка открытия чека"));
    for (const TKKMCheckLine& line : receipt.check.ArrStr) {
        if (!line.printable())
            continue;
        m_context.log(lineLog(QStringLiteral("Пробиваем строку чека "), line));
        m_context.put(QStringLiteral("StringForPrinting"), Variant(line.tov_name));
        m_context.put(QStringLiteral("Price"), floating(line.price()));
        m_context.put(QStringLiteral("Quantity"), floating(line.quantity()));
        m_context.put(QStringLiteral("Department"), Variant(int32_t(1)));
        for (const char* tax : {"Tax1", "Tax2", "Tax3", "Tax4"})
            m_context.put(QString::fromLatin1(tax), Variant(int32_t(0)));
        m_context.call(kind == KKMSale ? QStringLiteral("Sale") : QStringLiteral("ReturnSale"));
        // The document stays open on a failure; the next receipt's open-document check
        // cancels it.
        if (m_context.resultCode() != 0)
            return failed(QStringLiteral("Ошибка пробития чека"));
    }
    m_context.put(QStringLiteral("StringForPrinting"), Variant(QString()));
    for (const char* summ : {"Summ1", "Summ2", "Summ3", "Summ4"})
        m_context.put(QString::fromLatin1(summ), Variant(int32_t(0)));
    // The desk's kind picks the payment register the total goes to.
    if (receipt.isKkm >= 101 && receipt.isKkm <= 104)
        m_context.put(QStringLiteral("Summ%1").arg(receipt.isKkm - 100),
                      floating(Decimal::kopecks(receipt.total)));
    m_context.put(QStringLiteral("StringQuantity"), Variant(int32_t(2)));
    m_context.call(QStringLiteral("FeedDocument"));
    m_context.call(QStringLiteral("CloseCheck"));
    if (m_context.resultCode() != 0)
        return failed(QStringLiteral("Ошибка закрытия чека"));
    // The receipt is closed and fiscal: a register slow to cut it is reported by the wait, but
    // the payment must still be recorded.
    m_context.afterReceiptClosed(AfterFailure::KeepDriver, [this] {
        m_context.put(QStringLiteral("CutType"), Variant(true));
        busyWait();
    });
    return true;
}

void ShtrikhDriver::depositSequence(const Receipt& receipt) {
    m_context.log(QStringLiteral("Печать документа - посылка данных. Штрих"));
    cancelOpenDocument();
    if (receipt.kind != KKMSale)
        return;
    const QLocale loc;
    const QString title = QStringLiteral("Оплата депозитом");
    auto print = [this](const QString& text, const QString& method) {
        m_context.put(QStringLiteral("StringForPrinting"), Variant(text));
        m_context.call(method);
    };
    const QString wide = QStringLiteral("PrintWideString");
    for (int copy = 0; copy < 2; ++copy) {
        m_context.put(QStringLiteral("DocumentNumber"), Variant(int32_t(0)));
        m_context.put(QStringLiteral("DocumentName"), Variant(title));
        m_context.call(QStringLiteral("PrintDocumentTitle"));
        print(title, wide);
        print(stamp(loc, m_context.now()), wide);
        for (const TKKMCheckLine& line : receipt.check.ArrStr) {
            if (!line.printable())
                continue;
            m_context.log(lineLog(QStringLiteral("Пробиваем строку "), line));
            print(line.tov_name + QLatin1Char(' ') + money(loc, line.price()) +
                      QStringLiteral(" x ") + quantity(loc, line.quantity()) +
                      QStringLiteral(" = ") + money(loc, line.amount()),
                  QStringLiteral("PrintString"));
        }
        print(QStringLiteral("Итого: ") + money(loc, Decimal::kopecks(receipt.total)), wide);
        if (!receipt.comment.isEmpty())
            print(receipt.comment, wide);
        print(QStringLiteral("Подпись _____________"), wide);
        m_context.call(QStringLiteral("FinishDocument"));
        if (copy == 0) {
            m_context.put(QStringLiteral("CutType"), Variant(true));
            m_context.call(QStringLiteral("CutCheck"));
            m_context.put(QStringLiteral("CutType"), Variant(false));
        } else {
            m_context.call(QStringLiteral("CutCheck"));
        }
    }
}

} // namespace

std::unique_ptr<FiscalDriver> makeShtrikhDriver(FiscalDriverContext& context,
                                                const FiscalRegisterState& state) {
    return std::make_unique<ShtrikhDriver>(context, state);
}
