#pragma once

#include "devices/FiscalRegisterLayer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Where a log line goes: plain, or with the kind letter I or E.
enum class LogKind : char16_t { Plain = 0, Info = u'I', Error = u'E' };
// What a failed step does to the driver object.
enum class AfterFailure { KeepDriver, ReleaseDriver };

// What the call sequences reach the world through: the driver object they create by ProgID and
// call late-bound, the program log, the user's message boxes, the workstation settings, the
// sleeps and the clock. The layer runs its own steps through it too.
class FiscalDriverContext {
public:
    FiscalDriverContext();

    void setObjectFactory(const automation::ObjectFactory* factory) { m_factory = factory; }
    void setLogSink(FiscalRegisterLayer::LogSink sink) { m_log = std::move(sink); }
    void setMessageHandler(KKMMessageHandler* handler) { m_messages = handler; }
    void setSettingsReader(FiscalRegisterLayer::SettingsReader reader) {
        m_settings = std::move(reader);
    }
    void setSleeper(FiscalRegisterLayer::Sleeper sleeper);
    void setClock(const Clock* clock) { m_clock = clock; }

    void log(const QString& text, LogKind kind = LogKind::Plain);
    void show(const QString& text);
    // A failed step: `message` is shown and logged with `kind` (or `logLine` logged instead,
    // where the log names the step), then the driver object is let go when `after` says so.
    void fail(const QString& message, LogKind kind = LogKind::Plain,
              AfterFailure after = AfterFailure::KeepDriver, const QString& logLine = {});
    // A workstation setting, or `fallback` when it is not set.
    QString setting(const QString& key, const char* fallback) const;
    void sleep(int milliseconds) { m_sleep(milliseconds); }
    QDateTime now() const;

    // Runs a step; an exception ends it as a failure with its own message and log line, letting
    // the driver object go when `after` says so. The body's answer, or false after an exception.
    bool guarded(AfterFailure after, const std::function<bool()>& body);
    // Runs a read of the cash desk from the database: a failure there is the database's, shown
    // and logged in its own words (a lost connection as such), never as the register's; the
    // driver object stays. False after an exception.
    bool readDatabase(const std::function<void()>& body);
    // Runs the driver's steps after a receipt was closed: a failure there is logged (and may let
    // the driver object go) but never turns a printed receipt into an unprinted one.
    void afterReceiptClosed(AfterFailure after, const std::function<void()>& steps);

    // Creates the driver object, releasing any held one. When that fails: the message that the
    // driver could not be created, `logLine` in the log, and no object.
    bool createObject(const char* progId, const QString& logLine);
    automation::AutomationObject* object() const { return m_object.get(); }
    void release() { m_object.reset(); }

    // Late-bound access to the held object.
    int32_t call(const QString& method, const QList<automation::Variant>& args = {});
    void put(const QString& name, const automation::Variant& value);
    int32_t get(const QString& name);
    int32_t resultCode() { return get(QStringLiteral("ResultCode")); }

private:
    const automation::ObjectFactory* m_factory = nullptr;
    FiscalRegisterLayer::LogSink m_log;
    KKMMessageHandler* m_messages = nullptr;
    FiscalRegisterLayer::SettingsReader m_settings;
    FiscalRegisterLayer::Sleeper m_sleep;
    const Clock* m_clock = nullptr;
    std::unique_ptr<automation::AutomationObject> m_object;
};

// One register driver's call sequences behind the layer's operations. Each operation runs
// guarded: an exception from the driver ends it as a failure, which lets the driver object go
// where that driver's failures of that operation do.
class FiscalDriver {
public:
    // A receipt as the sequences need it: the total in kopecks and the desk's current IS_KKM.
    struct Receipt {
        int32_t kind;
        const TKKMCheck& check;
        int64_t total;
        int32_t isKkm;
        const QString& comment;
    };

    FiscalDriver(FiscalDriverContext& context, const FiscalRegisterState& state)
        : m_context(context), m_state(state) {}
    virtual ~FiscalDriver() = default;

    // Creates the driver object and opens the register.
    void open();
    // True: the register is closed and its object may go.
    bool close();
    // False: a failure that ends the report without its end line.
    bool report(FiscalReport report);
    // True: printed.
    bool printCheck(const Receipt& receipt);
    // The non-fiscal document of a payment from the client's deposit.
    void printDeposit(const Receipt& receipt);

protected:
    enum class Operation { Open, Close, Report, Receipt, Deposit };

    // "<prefix><quantity> <price> <name>", the raw integers of a line being printed.
    static QString lineLog(const QString& prefix, const TKKMCheckLine& line);
    // Roubles and units for a driver that takes binary floating point; money stays exact up to
    // this call.
    static automation::Variant floating(const Decimal& value) {
        return automation::Variant(value.toDouble());
    }

    FiscalDriverContext& m_context;
    const FiscalRegisterState& m_state;

private:
    // Whether a failure of this operation, an exception included, lets the driver object go.
    virtual AfterFailure afterFailure(Operation operation) const = 0;
    virtual void openSequence() = 0;
    virtual bool closeSequence() = 0;
    virtual bool reportSequence(FiscalReport report) = 0;
    virtual bool checkSequence(const Receipt& receipt) = 0;
    // Drivers without a deposit document print nothing.
    virtual void depositSequence(const Receipt&) {}

    bool guarded(Operation operation, const std::function<bool()>& body);
};

std::unique_ptr<FiscalDriver> makeSparkDriver(FiscalDriverContext& context,
                                              const FiscalRegisterState& state);
std::unique_ptr<FiscalDriver> makeShtrikhDriver(FiscalDriverContext& context,
                                                const FiscalRegisterState& state);
std::unique_ptr<FiscalDriver> makeAtolDriver(FiscalDriverContext& context,
                                             const FiscalRegisterState& state);
