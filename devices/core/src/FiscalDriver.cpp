/*
 * Runs a register driver's call sequences and turns what goes wrong in them into log lines,
 * messages and a false result. Each public operation of FiscalDriver wraps the matching virtual
 * sequence in guarded(), which asks afterFailure() whether an exception should also drop the
 * driver object. The sequences reach that object through call, put and get, so createObject must
 * have succeeded first. All of them share the one object held by the context, and whether it is
 * held is also how the layer tells an open register from a closed one.
 */
#include "FiscalDriver.h"

#include "base/Clock.h"
#include "fb/FbError.h"

#include <QThread>

using automation::AutomationError;
using automation::Variant;

FiscalDriverContext::FiscalDriverContext() {
    setSleeper({});
}

// An empty sleeper selects QThread::msleep, which blocks the calling thread. The constructor
// relies on this, so m_sleep can be called at any time.
void FiscalDriverContext::setSleeper(FiscalRegisterLayer::Sleeper sleeper) {
    m_sleep = sleeper ? std::move(sleeper)
                      : FiscalRegisterLayer::Sleeper([](int ms) { QThread::msleep(ulong(ms)); });
}

// The sink receives the kind as a character: 'E' for an error, a null character for a plain line.
// Without a sink the line is dropped.
void FiscalDriverContext::log(const QString& text, LogKind kind) {
    if (m_log)
        m_log(QChar(char16_t(kind)), text);
}

void FiscalDriverContext::show(const QString& text) {
    if (m_messages)
        m_messages->showMessage(text);
}

void FiscalDriverContext::fail(const QString& message, LogKind kind, AfterFailure after,
                               const QString& logLine) {
    // Logging comes first, so the line has reached the sink before the message handler takes over.
    log(logLine.isEmpty() ? message : logLine, kind);
    show(message);
    if (after == AfterFailure::ReleaseDriver)
        release();
}

QString FiscalDriverContext::setting(const QString& key, const char* fallback) const {
    QString v = m_settings ? m_settings(key) : QString();
    // A setting that is present but empty counts as not set.
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

QDateTime FiscalDriverContext::now() const {
    return Clock::now(m_clock);
}

namespace {
// What an exception from a driver (or the database) says, after `prefix`.
QString describeFailure(const QString& prefix) {
    // The bare throw rethrows the exception being handled, so this may only be called from inside
    // a catch block; elsewhere it would terminate the program.
    try {
        throw;
    } catch (const AutomationError& e) {
        return QStringLiteral("Ошибка драйвера ККМ") + prefix + QStringLiteral(": ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("Ошибка ККМ") + prefix + QStringLiteral(": ") +
               QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Ошибка драйвера ККМ") + prefix;
    }
}
} // namespace

bool FiscalDriverContext::guarded(AfterFailure after, const std::function<bool()>& body) {
    // The drivers are outside components: an unknown name, a mismatched argument or a server
    // that has gone away must not end the program or unwind through the caller's event loop.
    try {
        // A plain false passes through with nothing added; only an exception produces a message
        // here.
        return body();
    } catch (...) {
        fail(describeFailure({}), LogKind::Error, after);
        return false;
    }
}

bool FiscalDriverContext::readDatabase(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const FbError& e) {
        fail(e.text(), LogKind::Error);
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()), LogKind::Error);
    } catch (...) {
        fail(QStringLiteral("Ошибка чтения кассы из базы данных"), LogKind::Error);
    }
    return false;
}

void FiscalDriverContext::afterReceiptClosed(AfterFailure after,
                                             const std::function<void()>& steps) {
    // The receipt is printed and fiscal: whatever the driver does afterwards, the payment must
    // be recorded, or the cashier would print it a second time.
    try {
        steps();
    } catch (...) {
        // Logged without a message to the user, and nothing is returned, so the caller's success
        // stands.
        log(describeFailure(QStringLiteral(" после печати чека")), LogKind::Error);
        if (after == AfterFailure::ReleaseDriver)
            release();
    }
}

bool FiscalDriverContext::createObject(const char* progId, const QString& logLine) {
    // Dropping the old object first means that two never exist side by side and that a failed
    // creation cannot leave the old one in use.
    release();
    try {
        // Thrown only to reach the handler below; its text is not used.
        if (!m_factory)
            throw AutomationError(QStringLiteral("No automation factory"));
        m_object = m_factory->create(QString::fromLatin1(progId));
    } catch (...) { // a plug-in may throw anything
        m_object.reset();
    }
    // A factory that returns null is treated like one that throws.
    if (m_object)
        return true;
    fail(QStringLiteral("Не удалось создать объект общего драйвера ККМ!"), LogKind::Plain,
         AfterFailure::ReleaseDriver, logLine);
    return false;
}

// Needs a held object, as do put and get.
int32_t FiscalDriverContext::call(const QString& method, const QList<Variant>& args) {
    return m_object->call(method, args).toInt();
}

void FiscalDriverContext::put(const QString& name, const Variant& value) {
    m_object->setProperty(name, value);
}

int32_t FiscalDriverContext::get(const QString& name) {
    return m_object->property(name).toInt();
}

void FiscalDriver::open() {
    // openSequence returns nothing, so the comma supplies the true that guarded() expects. Whether
    // opening worked shows only in whether an object is held afterwards.
    guarded(Operation::Open, [this] { return openSequence(), true; });
}

bool FiscalDriver::close() {
    return guarded(Operation::Close, [this] { return closeSequence(); });
}

bool FiscalDriver::report(FiscalReport report) {
    return guarded(Operation::Report, [this, report] { return reportSequence(report); });
}

bool FiscalDriver::printCheck(const Receipt& receipt) {
    return guarded(Operation::Receipt, [this, &receipt] { return checkSequence(receipt); });
}

void FiscalDriver::printDeposit(const Receipt& receipt) {
    guarded(Operation::Deposit, [this, &receipt] { return depositSequence(receipt), true; });
}

bool FiscalDriver::guarded(Operation operation, const std::function<bool()>& body) {
    return m_context.guarded(afterFailure(operation), body);
}

// For quantity 1500 and price 12345 the prefix is followed by "1500 12345 " and the name; the
// prefix must bring its own trailing space.
QString FiscalDriver::lineLog(const QString& prefix, const TKKMCheckLine& line) {
    return prefix + QString::number(line.tov_kol) + QLatin1Char(' ') +
           QString::number(line.tov_zena) + QLatin1Char(' ') + line.tov_name;
}
