#include "devices/FiscalRegisterLayer.h"

#include <QThread>
#include <limits>

using automation::AutomationError;
using automation::Variant;

FiscalRegisterLayer::FiscalRegisterLayer() {
    setSleeper({});
    setClock({});
}

FiscalRegisterLayer::~FiscalRegisterLayer() = default;

void FiscalRegisterLayer::setSleeper(Sleeper sleeper) {
    m_sleep = sleeper ? std::move(sleeper) : Sleeper([](int ms) { QThread::msleep(ulong(ms)); });
}

void FiscalRegisterLayer::setClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

void FiscalRegisterLayer::reset() {
    release();
    KKMPresent = false;
    KKMKassa1 = KKMKassa2 = 0;
    KKMKind1 = KKMKind2 = 0;
    KKMCashier.clear();
    KKMPort = 0;
    KKMSpeed = 115200;
}

void FiscalRegisterLayer::setWorkstationDesk(int32_t idKassa) {
    KKMKassa1 = idKassa;
    KKMKassa2 = 0;
    KKMPresent = idKassa > 0;
}

int32_t FiscalRegisterLayer::driverKindOf(int32_t isKkm) {
    if (isKkm >= 1 && isKkm <= 9)
        return 1;
    if (isKkm == 100)
        return 2;
    if (isKkm >= 101 && isKkm <= 104)
        return 3;
    return 0;
}

int32_t FiscalRegisterLayer::chosenDriver() const {
    if (KKMKind1 == 1 || KKMKind2 == 1)
        return 1;
    if (KKMKind1 == 3 || KKMKind2 == 3)
        return 3;
    return 2;
}

void FiscalRegisterLayer::log(const QString& text) {
    if (m_log)
        m_log(QChar(), text);
}

void FiscalRegisterLayer::logI(const QString& text) {
    if (m_log)
        m_log(QLatin1Char('I'), text);
}

void FiscalRegisterLayer::logE(const QString& text) {
    if (m_log)
        m_log(QLatin1Char('E'), text);
}

void FiscalRegisterLayer::show(const QString& text) {
    if (m_messages)
        m_messages->showMessage(text);
}

QString FiscalRegisterLayer::setting(const QString& key, const char* fallback) const {
    QString v = m_settings ? m_settings(key) : QString();
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

bool FiscalRegisterLayer::guarded(bool releaseOnFailure, const std::function<bool()>& body) {
    // The drivers are outside components: an unknown name, a mismatched argument or a server
    // that has gone away must not end the program or unwind through the caller's event loop.
    QString text;
    try {
        return body();
    } catch (const AutomationError& e) {
        text = QStringLiteral("Ошибка драйвера ККМ: ") + e.message();
    } catch (const std::exception& e) {
        text = QStringLiteral("Ошибка ККМ: ") + QString::fromStdString(e.what());
    } catch (...) {
        text = QStringLiteral("Ошибка драйвера ККМ");
    }
    logE(text);
    show(text);
    if (releaseOnFailure)
        release();
    return false;
}

void FiscalRegisterLayer::afterReceiptClosed(bool releaseOnFailure,
                                             const std::function<void()>& steps) {
    // The receipt is printed and fiscal: whatever the driver does afterwards, the payment must
    // be recorded, or the cashier would print it a second time.
    try {
        steps();
        return;
    } catch (const AutomationError& e) {
        logE(QStringLiteral("Ошибка драйвера ККМ после печати чека: ") + e.message());
    } catch (const std::exception& e) {
        logE(QStringLiteral("Ошибка ККМ после печати чека: ") + QString::fromStdString(e.what()));
    } catch (...) {
        logE(QStringLiteral("Ошибка драйвера ККМ после печати чека"));
    }
    if (releaseOnFailure)
        release();
}

bool FiscalRegisterLayer::createDriver(const char* progId) {
    release();
    try {
        if (!m_factory)
            throw AutomationError(QStringLiteral("No automation factory"));
        m_driver = m_factory->create(QString::fromLatin1(progId));
        return m_driver != nullptr;
    } catch (...) { // a plug-in may throw anything
        m_driver.reset();
        return false;
    }
}

int32_t FiscalRegisterLayer::callInt(const QString& method, const QList<Variant>& args) {
    return m_driver->call(method, args).toInt();
}

void FiscalRegisterLayer::put(const QString& name, const Variant& value) {
    m_driver->setProperty(name, value);
}

int32_t FiscalRegisterLayer::resultCode() {
    return m_driver->property(QStringLiteral("ResultCode")).toInt();
}

void FiscalRegisterLayer::KKMOpenKassa(const QString& cashier, CashDeskLookup& database) {
    log(QStringLiteral("Открытие кассы"));
    KKMCashier = cashier;
    if ((KKMKassa1 == 0 && KKMKassa2 == 0) || !KKMPresent) {
        log(QStringLiteral("Касса не предусмотрена"));
        return;
    }
    const bool classified = guarded(false, [&] {
        if (KKMKassa1 > 0)
            KKMKind1 = driverKindOf(database.isKkm(KKMKassa1).value_or(0));
        if (KKMKassa2 > 0)
            KKMKind2 = driverKindOf(database.isKkm(KKMKassa2).value_or(0));
        return true;
    });
    if (!classified)
        return;
    switch (chosenDriver()) {
    case 1:
        guarded(false, [&] { return sparkOpen(), true; });
        break;
    case 3:
        guarded(true, [&] { return shtrikhOpen(), true; });
        break;
    default:
        guarded(true, [&] { return atolOpen(), true; });
        break;
    }
}

void FiscalRegisterLayer::KKMCloseKassa() {
    KKMCashier.clear();
    if (!m_driver)
        return;
    log(QStringLiteral("Закрытие кассы - начало"));
    bool closed = false;
    switch (chosenDriver()) {
    case 1:
        closed = guarded(false, [&] { return sparkClose(); });
        break;
    case 3:
        closed = true; // the Shtrikh driver needs no call to be let go
        break;
    default:
        closed = guarded(false, [&] { return atolClose(); });
        break;
    }
    if (closed) {
        release();
        log(QStringLiteral("Закрытие кассы - завершено"));
    }
}

void FiscalRegisterLayer::KKMReportX() {
    if (!KKMPresent || !m_driver)
        return;
    log(QStringLiteral("Снятие X отчета - начало"));
    bool finished = true;
    switch (chosenDriver()) {
    case 1:
        finished = guarded(false, [&] { return sparkReport(1), true; });
        break;
    case 3:
        finished = guarded(false, [&] { return shtrikhReport(false), true; });
        break;
    default:
        finished = guarded(true, [&] { return atolReport(false); });
        break;
    }
    if (finished)
        log(QStringLiteral("Снятие X отчета - окончание"));
}

void FiscalRegisterLayer::KKMReportZ() {
    if (!KKMPresent || !m_driver)
        return;
    log(QStringLiteral("Снятие Z отчета - начало"));
    bool finished = true;
    switch (chosenDriver()) {
    case 1:
        finished = guarded(false, [&] { return sparkReport(3), true; });
        break;
    case 3:
        finished = guarded(false, [&] { return shtrikhReport(true), true; });
        break;
    default:
        finished = guarded(true, [&] { return atolReport(true); });
        break;
    }
    if (finished)
        log(QStringLiteral("Снятие Z отчета - окончание"));
}

bool FiscalRegisterLayer::KKMPrintCheck(int32_t kind, int32_t id_kassa, TKKMCheck check,
                                        CashDeskLookup& database, const QString& comment) {
    log(QStringLiteral("Печать чека - начало ") + QString::number(id_kassa));
    const int64_t total = KKMCheckTotal(check);
    if (total == 0 && (kind == KKMSale || kind == KKMReturn)) {
        log(QStringLiteral("Печать чека - чек пустой - не печатаем"));
        return true;
    }
    log(QStringLiteral("Печать чека - сумма чека ") + QString::number(total));

    int32_t isKkm = 0;
    if (!guarded(false, [&] {
            isKkm = database.isKkm(id_kassa).value_or(0);
            return true;
        }))
        return false;

    if (isKkm <= 0) {
        if (id_kassa != 0) {
            log(QStringLiteral("Чек не проходит по кассе"));
            return true;
        }
        log(QStringLiteral("Оплата депозитом"));
        if (!m_driver) {
            log(QStringLiteral("ККМ не инициализирована на данном рабочем месте"));
            return true;
        }
        if (KKMKind1 == 3)
            guarded(false, [&] { return shtrikhDeposit(kind, check, total, comment), true; });
        // The deposit document is a courtesy print: the payment is recorded whatever it did.
        return true;
    }

    if (id_kassa != KKMKassa1 && id_kassa != KKMKassa2) {
        log(QStringLiteral("На данной ККМ этот чек пробить нельзя. Он предназначен для другой "
                           "ККМ, подключенной на другое рабочее место"));
        show(QStringLiteral("На данной ККМ этот чек пробить нельзя.\n\rОн предназначен для "
                            "другой ККМ, подключенной на другое рабочее место"));
        return false;
    }
    if (!m_driver) {
        const QString text = QStringLiteral("ККМ не инициализирована на данном рабочем месте. "
                                            "Проверьте связь, перегрузите программу");
        log(text);
        show(text);
        return false;
    }
    // A negative receipt is no sale or return any register would print, and the SPARK driver
    // takes the total as a 32-bit integer: refuse both before the register sees anything.
    if (total < 0 || total > std::numeric_limits<int32_t>::max()) {
        const QString text = total < 0 ? QStringLiteral("Сумма чека не может быть отрицательной")
                                       : QStringLiteral("Сумма чека превышает допустимую для ККМ");
        logE(text);
        show(text);
        return false;
    }

    switch (chosenDriver()) {
    case 1:
        return guarded(false, [&] { return sparkCheck(kind, check, total, isKkm); });
    case 3:
        return guarded(false, [&] { return shtrikhCheck(kind, check, total, isKkm); });
    default:
        return guarded(true, [&] { return atolCheck(kind, check); });
    }
}
