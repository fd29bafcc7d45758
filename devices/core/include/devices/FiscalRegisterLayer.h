#pragma once

#include "automation/ObjectFactory.h"
#include "devices/CashDeskLookup.h"
#include "devices/KKMCheck.h"

#include <QChar>
#include <QString>
#include <functional>
#include <memory>

class Clock;
class FiscalDriver;
class FiscalDriverContext;

// Shows a message to the user; the program installs one over its message boxes.
class KKMMessageHandler {
public:
    virtual ~KKMMessageHandler() = default;
    virtual void showMessage(const QString& text) = 0;
};

// What the layer keeps between calls, under the names the rest of the program knows it by.
// The start values are the program's start values.
struct FiscalRegisterState {
    bool KKMPresent = false; // a register is expected on this workstation
    int32_t KKMKassa1 = 0;   // the workstation's cash desk
    int32_t KKMKassa2 = 0;   // a second desk slot, never filled
    int32_t KKMKind1 = 0;    // driver kind of each slot, set at login
    int32_t KKMKind2 = 0;
    QString KKMCashier;  // the cashier given at login
    int32_t KKMPort = 0; // port and speed handed to the Shtrikh driver
    int32_t KKMSpeed = 115200;
};

// The two register reports: X (without clearing) and Z (with clearing, ends the shift).
enum class FiscalReport { X, Z };

// The program's fiscal register: at most one per workstation, the one of its cash desk, reached
// through a late-bound driver object created by ProgID. Every operation runs on the caller's
// thread and blocks it while the driver works. Driver failures, exceptions included, end as
// the operation's messages, log lines and results: none leaves these functions.
class FiscalRegisterLayer : public FiscalRegisterState {
public:
    // Writes a line to the program log: kind 'I' or 'E', or a null QChar for a plain line.
    using LogSink = std::function<void(QChar kind, const QString& text)>;
    // Reads a workstation setting by key ("Consts/<name>"); an empty text when not set.
    using SettingsReader = std::function<QString(const QString& key)>;
    using Sleeper = std::function<void(int milliseconds)>;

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

    void setObjectFactory(const automation::ObjectFactory* factory);
    void setLogSink(LogSink sink);
    void setMessageHandler(KKMMessageHandler* handler);
    void setSettingsReader(SettingsReader reader);
    // An empty sleeper sleeps the calling thread.
    void setSleeper(Sleeper sleeper);
    // The clock of the printed date and time; null is the system clock. Not owned.
    void setClock(const Clock* clock);

    // Back to the start values; a held driver object is released without further calls.
    void reset();
    // What the settings loader writes every time it runs.
    void setWorkstationDesk(int32_t idKassa);

    // Opens the register of this workstation's desk: classifies the desk and creates and opens
    // its driver. No result: the login goes on whatever happens.
    void KKMOpenKassa(const QString& cashier, CashDeskLookup& database);
    // Closes the register; the driver is released when the closing succeeded.
    void KKMCloseKassa();
    // The X and Z reports of the register; true when its sequence ran to its end (false also
    // without a register, when nothing was printed).
    bool KKMReportX();
    bool KKMReportZ();
    // Prints the receipt for the cash desk id_kassa. True: the payment may be recorded (printed,
    // or no receipt due); False: not printed, and the user has been told why (but for the Shtrikh
    // failures that only write the log).
    bool KKMPrintCheck(int32_t kind, int32_t id_kassa, TKKMCheck check, CashDeskLookup& database,
                       const QString& comment);

    // The driver object; null when there is none.
    automation::AutomationObject* KKMDriver() const;

private:
    // The driver class chosen from the slots' kinds: SPARK (1), else Shtrikh (3), else ATOL (2).
    std::unique_ptr<FiscalDriver> chooseDriver();
    bool printReport(FiscalReport report);

    std::unique_ptr<FiscalDriverContext> m_context;
    // Chosen at login; its sequences run only while the context holds a driver object.
    std::unique_ptr<FiscalDriver> m_driver;
};
