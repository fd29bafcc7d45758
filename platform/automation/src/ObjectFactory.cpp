/*
 * Creates automation objects from a plug-in library or a registered emulator, as the settings
 * direct. Settings are read on each create call, so a change applies to the next object. Loaded
 * plug-ins are shared by all factories in the process and guarded by a mutex.
 */
#include "automation/ObjectFactory.h"

#include <QLibrary>
#include <QMutex>

#include <memory>
#include <vector>

namespace automation {

QString ObjectFactory::pluginKey(const QString& progId) {
    return QStringLiteral("Automation/Plugins/") + progId;
}

QString ObjectFactory::emulatorsKey() {
    return QStringLiteral("Automation/Emulators");
}

void ObjectFactory::registerEmulator(const QString& progId, EmulatorMaker maker) {
    m_emulators.insert(progId.toLower(), std::move(maker));
}

std::unique_ptr<AutomationObject> ObjectFactory::createFromPlugin(const QString& progId,
                                                                  const QString& path) const {
    // Loaded libraries stay loaded: objects they made may outlive any one factory, and
    // unloading code that still has live objects would crash the program.
    static QMutex mutex;
    // Keyed by path, so a library that serves several ProgIDs is loaded once.
    static QHash<QString, PluginCreateFn> loaded;
    static std::vector<std::unique_ptr<QLibrary>> libraries; // never unloaded, see above
    PluginCreateFn fn = nullptr;
    {
        // The lock covers loading but not the creation below. A plug-in that creates another
        // plug-in object meanwhile would otherwise wait on itself.
        QMutexLocker lock(&mutex);
        fn = loaded.value(path);
        if (!fn) {
            auto* lib = new QLibrary(path);
            lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (!lib->load()) {
                QString err = lib->errorString();
                delete lib;
                throw AutomationError(
                    QStringLiteral("Cannot load the plug-in %1 for %2: %3").arg(path, progId, err));
            }
            fn = reinterpret_cast<PluginCreateFn>(lib->resolve(kPluginEntryPoint));
            // A library rejected here is not remembered, so the next request tries the path again.
            if (!fn) {
                lib->unload();
                delete lib;
                throw AutomationError(QStringLiteral("The plug-in %1 has no entry point %2")
                                          .arg(path, QString::fromLatin1(kPluginEntryPoint)));
            }
            loaded.insert(path, fn);
            libraries.emplace_back(lib);
        }
    }
    // The unique_ptr takes ownership at once. An AutomationError thrown by the plug-in passes
    // straight to the caller.
    std::unique_ptr<AutomationObject> obj(fn(reinterpret_cast<const char16_t*>(progId.utf16())));
    if (!obj)
        throw AutomationError(QStringLiteral("The plug-in %1 does not serve %2").arg(path, progId));
    return obj;
}

std::unique_ptr<AutomationObject> ObjectFactory::create(const QString& progId) const {
    const QString path = setting(pluginKey(progId)).trimmed();
    // A configured path settles the matter: if the plug-in fails, the error is thrown and no
    // emulator is tried.
    if (!path.isEmpty())
        return createFromPlugin(progId, path);
    if (setting(emulatorsKey()).trimmed() == QLatin1String("1")) {
        auto it = m_emulators.constFind(progId.toLower());
        if (it != m_emulators.constEnd() && *it) {
            // A maker that returns null ends in the same "Class not registered" error as an
            // unknown ProgID.
            if (auto obj = (*it)())
                return obj;
        }
    }
    throw AutomationError(QStringLiteral("Class not registered: %1").arg(progId));
}

} // namespace automation
