#pragma once

#include "automation/AutomationObject.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace automation {

// Entry point a plug-in library exports (C linkage, C++ types) to serve one or more ProgIDs:
//
//   extern "C" automation::AutomationObject* brindova_automation_create(const char16_t* progId);
//
// It returns a new object the caller owns (deleted through the virtual destructor, so the
// plug-in is built with the same compiler and Qt as the program), or null when it does not
// serve that ProgID. It may throw AutomationError to say why creation failed. The library stays
// loaded until the program ends.
using PluginCreateFn = AutomationObject* (*)(const char16_t* progId);
inline constexpr const char* kPluginEntryPoint = "brindova_automation_create";

// Creates automation objects by ProgID. Workstation settings decide where an object comes from:
//   Automation/Plugins/<ProgID>  path of a plug-in library serving that ProgID (tried first);
//   Automation/Emulators         1 lets the built-in emulators registered here serve their
//                                ProgIDs when no plug-in is configured.
// Anything else fails with AutomationError.
class ObjectFactory {
public:
    // Reads a workstation setting by key; an empty text when it is not set.
    using SettingsReader = std::function<QString(const QString& key)>;
    using EmulatorMaker = std::function<std::unique_ptr<AutomationObject>()>;

    static QString pluginKey(const QString& progId);
    static QString emulatorsKey();

    void setSettingsReader(SettingsReader reader) { m_settings = std::move(reader); }
    // ProgIDs compare without regard to case.
    void registerEmulator(const QString& progId, EmulatorMaker maker);

    std::unique_ptr<AutomationObject> create(const QString& progId) const;

private:
    QString setting(const QString& key) const { return m_settings ? m_settings(key) : QString(); }
    std::unique_ptr<AutomationObject> createFromPlugin(const QString& progId,
                                                       const QString& path) const;

    SettingsReader m_settings;
    QHash<QString, EmulatorMaker> m_emulators; // by lower-cased ProgID
};

} // namespace automation
