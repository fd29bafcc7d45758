#pragma once

#include "base/Clock.h"
#include "devices/FiscalRegisterLayer.h"
#include "fb/FbError.h"
#include "fiscalemu/AtolEmulator.h"
#include "fiscalemu/ShtrikhEmulator.h"
#include "fiscalemu/SparkEmulator.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>
#include <ibase.h>
#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "[" << l.join(" | ").toStdString() << "]";
}
QT_END_NAMESPACE

// Cash desks held in memory, counting the reads.
struct FakeDesks : CashDeskLookup {
    QMap<int32_t, int32_t> rows;
    int reads = 0;
    bool fail = false;
    std::optional<int32_t> isKkm(int32_t idKassa) override {
        ++reads;
        if (fail) // as the client reports a server that went away
            throw FbError(QStringLiteral("Error writing data to the connection."),
                          std::vector<long>{isc_net_write_err}, -902);
        if (!rows.contains(idKassa))
            return std::nullopt;
        return rows.value(idKassa);
    }
};

struct Messages : KKMMessageHandler {
    QStringList shown;
    void showMessage(const QString& text) override { shown << text; }
};

// Hands the layer an object that forwards to an emulator the test keeps, so its call record
// survives the layer releasing the driver.
class Forwarder : public automation::AutomationObject {
public:
    explicit Forwarder(std::shared_ptr<fiscalemu::FiscalEmulator> e) : m_e(std::move(e)) {}
    automation::Variant call(const QString& m, const QList<automation::Variant>& a) override {
        return m_e->call(m, a);
    }
    automation::Variant property(const QString& n) override { return m_e->property(n); }
    void setProperty(const QString& n, const automation::Variant& v) override {
        m_e->setProperty(n, v);
    }

private:
    std::shared_ptr<fiscalemu::FiscalEmulator> m_e;
};

// The layer with emulators behind the three ProgIDs, desks in memory, and the log, messages
// and sleeps it produces.
struct Rig {
    automation::ObjectFactory factory;
    QHash<QString, QString> settings;
    FakeDesks desks;
    Messages messages;
    QStringList log; // "I:text", "E:text" or "text"
    int sleeps = 0;
    QStringList created; // ProgIDs asked of the factory that got an object
    std::shared_ptr<fiscalemu::FiscalEmulator> emu;
    std::function<void(fiscalemu::FiscalEmulator&)> onCreate;
    FixedClock clock{QDateTime(QDate(2026, 12, 17), QTime(10, 30, 5))};
    FiscalRegisterLayer layer;

    Rig() {
        // Deposit documents format with the locale's separators; the expectations use C's.
        QLocale::setDefault(QLocale::c());
        settings[automation::ObjectFactory::emulatorsKey()] = QStringLiteral("1");
        factory.setSettingsReader([this](const QString& k) { return settings.value(k); });
        add<fiscalemu::SparkEmulator>(fiscalemu::SparkEmulator::kProgId);
        add<fiscalemu::ShtrikhEmulator>(fiscalemu::ShtrikhEmulator::kProgId);
        add<fiscalemu::AtolEmulator>(fiscalemu::AtolEmulator::kProgId);
        layer.setObjectFactory(&factory);
        layer.setLogSink([this](QChar kind, const QString& text) {
            log << (kind.isNull() ? text : QString(kind) + QLatin1Char(':') + text);
        });
        layer.setMessageHandler(&messages);
        layer.setSettingsReader([this](const QString& k) { return settings.value(k); });
        layer.setSleeper([this](int ms) {
            EXPECT_EQ(ms, FiscalRegisterLayer::kBusyPollMs);
            ++sleeps;
        });
        layer.setClock(&clock);
    }

    template <typename E> void add(const char* progId) {
        factory.registerEmulator(progId, [this, progId]() {
            emu = std::make_shared<E>();
            created << QString::fromLatin1(progId);
            if (onCreate)
                onCreate(*emu);
            return std::unique_ptr<automation::AutomationObject>(new Forwarder(emu));
        });
    }

    // The workstation's desk `id` with register kind isKkm, opened at login.
    void open(int32_t id, int32_t isKkm) {
        desks.rows[id] = isKkm;
        layer.setWorkstationDesk(id);
        layer.KKMOpenKassa(QStringLiteral("Иванов"), desks);
    }
    void clear() {
        log.clear();
        messages.shown.clear();
        sleeps = 0;
        desks.reads = 0;
        if (emu) {
            emu->clearCalls();
            emu->clearInjections();
        }
    }
    QStringList calls() const { return emu ? emu->callStrings() : QStringList(); }
    bool released() const { return layer.KKMDriver() == nullptr; }
};

// The receipt of the tests: a priced line and a zero-price line, total 225.00.
inline TKKMCheck sampleCheck() {
    TKKMCheck c;
    c.ArrStr = {{QStringLiteral("Сауна"), 15000, 1500}, {QStringLiteral("Полотенце"), 0, 1000}};
    return c;
}
