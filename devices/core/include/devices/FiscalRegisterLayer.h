#pragma once

#include "automation/ObjectFactory.h"
#include "devices/CashDeskLookup.h"
#include "devices/KKMCheck.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

// Shows a message to the user; the program installs one over its message boxes.
class KKMMessageHandler {
public:
    virtual ~KKMMessageHandler() = default;
    virtual void showMessage(const QString& text) = 0;
};

// The program's fiscal register: at most one per workstation, the one of its cash desk, reached
// through a late-bound driver object created by ProgID. Every operation runs on the caller's
// thread and blocks it while the driver works. Driver failures, exceptions included, end as
// the operation's messages, log lines and results: none leaves these functions.
class FiscalRegisterLayer {
public:
    // Writes a line to the program log: kind 'I' or 'E', or a null QChar for a plain line.
    using LogSink = std::function<void(QChar kind, const QString& text)>;
    // Reads a workstation setting by key ("Consts/<name>"); an empty text when not set.
    using SettingsReader = std::function<QString(const QString& key)>;
    using Sleeper = std::function<void(int milliseconds)>;
    using Clock = std::function<QDateTime()>;

    // Device credentials the sequences send: workstation settings, with these defaults.
    static QString sparkAccessKeySetting() { return QStringLiteral("Consts/KKMSparkAccessKey"); }
    static QString atolPasswordXSetting() { return QStringLiteral("Consts/KKMAtolPasswordX"); }
    static QString atolPasswordZSetting() { return QStringLiteral("Consts/KKMAtolPasswordZ"); }
    static constexpr const char* kDefaultSparkAccessKey = "604827";
    static constexpr const char* kDefaultAtolPassword = "30";

    // The Shtrikh driver is polled while it answers the busy code, at most this many times.
    static constexpr int32_t kBusyCode = 80;
    static constexpr int kBusyPollMs = 500;
    static constexpr int kBusyPollLimit = 120;

    static constexpr const char* kSparkProgId = "KKS.Spark617TF";
    static constexpr const char* kShtrikhProgId = "AddIn.Drvfr";
    static constexpr const char* kAtolProgId = "AddIn.FprnM45";

    // Driver kind of a cash desk's IS_KKM: 1 SPARK, 2 ATOL, 3 Shtrikh, 0 anything else.
    static int32_t driverKindOf(int32_t isKkm);

    FiscalRegisterLayer();
    ~FiscalRegisterLayer();
    FiscalRegisterLayer(const FiscalRegisterLayer&) = delete;
    FiscalRegisterLayer& operator=(const FiscalRegisterLayer&) = delete;

    void setObjectFactory(const automation::ObjectFactory* factory) { m_factory = factory; }
    void setLogSink(LogSink sink) { m_log = std::move(sink); }
    void setMessageHandler(KKMMessageHandler* handler) { m_messages = handler; }
    void setSettingsReader(SettingsReader reader) { m_settings = std::move(reader); }
    void setSleeper(Sleeper sleeper);
    void setClock(Clock clock);

    // Back to the start values; a held driver object is released without further calls.
    void reset();
    // What the settings loader writes every time it runs.
    void setWorkstationDesk(int32_t idKassa);

    // Opens the register of this workstation's desk: classifies the desk and creates and opens
    // its driver. No result: the login goes on whatever happens.
    void KKMOpenKassa(const QString& cashier, CashDeskLookup& database);
    // Closes the register; the driver is released when the closing succeeded.
    void KKMCloseKassa();
    void KKMReportX();
    void KKMReportZ();
    // Prints the receipt for the cash desk id_kassa. True: the payment may be recorded (printed,
    // or no receipt due); False: not printed, and the user has been told why (but for the Shtrikh
    // failures that only write the log).
    bool KKMPrintCheck(int32_t kind, int32_t id_kassa, TKKMCheck check, CashDeskLookup& database,
                       const QString& comment);

    // State between calls.
    bool KKMPresent = false;
    int32_t KKMKassa1 = 0;
    int32_t KKMKassa2 = 0;
    int32_t KKMKind1 = 0;
    int32_t KKMKind2 = 0;
    QString KKMCashier;
    int32_t KKMPort = 0;
    int32_t KKMSpeed = 115200;
    automation::AutomationObject* KKMDriver() const { return m_driver.get(); }

private:
    // The driver chosen from the slots' kinds: SPARK (1), else Shtrikh (3), else ATOL (2).
    int32_t chosenDriver() const;

    void log(const QString& text);
    void logI(const QString& text);
    void logE(const QString& text);
    void show(const QString& text);
    void release() { m_driver.reset(); }
    QString setting(const QString& key, const char* fallback) const;
    // Runs a driver sequence; an exception ends it as a failure with its own message and log
    // line, releasing the driver where that sequence's failures release it.
    // The body's answer, or false after an exception.
    bool guarded(bool releaseOnFailure, const std::function<bool()>& body);
    // Runs the driver's steps after a receipt was closed: a failure there is logged (and may
    // release the driver) but never turns a printed receipt into an unprinted one.
    void afterReceiptClosed(bool releaseOnFailure, const std::function<void()>& steps);

    bool createDriver(const char* progId);
    int32_t callInt(const QString& method, const QList<automation::Variant>& args = {});
    void put(const QString& name, const automation::Variant& value);
    int32_t resultCode();

    // SPARK
    void sparkOpen();
    bool sparkClose();
    void sparkReport(int32_t type);
    bool sparkCheck(int32_t kind, const TKKMCheck& check, int64_t total, int32_t isKkm);
    bool sparkCheckLines(const TKKMCheck& check, int64_t total, int32_t isKkm);
    bool sparkFail(const QString& text, int32_t result);
    // Shtrikh
    void shtrikhOpen();
    bool shtrikhBusyWait();
    void shtrikhReport(bool withCleaning);
    void shtrikhCancelOpenDocument();
    bool shtrikhCheck(int32_t kind, const TKKMCheck& check, int64_t total, int32_t isKkm);
    void shtrikhDeposit(int32_t kind, const TKKMCheck& check, int64_t total,
                        const QString& comment);
    // ATOL
    void atolOpen();
    bool atolClose();
    bool atolReport(bool z);
    bool atolCheck(int32_t kind, const TKKMCheck& check);

    const automation::ObjectFactory* m_factory = nullptr;
    LogSink m_log;
    KKMMessageHandler* m_messages = nullptr;
    SettingsReader m_settings;
    Sleeper m_sleep;
    Clock m_clock;
    std::unique_ptr<automation::AutomationObject> m_driver;
};
