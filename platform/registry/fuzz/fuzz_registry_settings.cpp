// The settings file as another tool or a hand may leave it: every value reads as text, a number
// or a secret (or the caller's default), a text read can be written and read back unchanged, and
// a protected value that does not open under the user's key reads as missing.
#include "FuzzSupport.h"
#include "ScratchFolder.h"
#include "registry/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir(scratchFolder());
    static const bool once = [] {
        SettingsStore::setFolder(dir.path());
        // A key file of the user's, so protected values are tried against a real key.
        SettingsStore::writeProtected(QStringLiteral("Consts"), QStringLiteral("pass"),
                                      QStringLiteral("секрет"));
        return true;
    }();
    (void)once;
    {
        QFile f(SettingsStore::filePath());
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // Every store call reads the whole file again: a few keys per input keep the runs quick.
    QStringList keys = SettingsStore::open()->allKeys().mid(0, 6);
    keys << QStringLiteral("Consts/pass") << QStringLiteral("InstallDefaults/user");
    for (const QString& key : keys) {
        // The store's own form of a key: a group path and a name.
        if (key.contains(u'\\') || key.startsWith(u'/') || key.endsWith(u'/'))
            continue;
        const QString group = key.section(u'/', 0, -2);
        const QString name = key.section(u'/', -1);
        SettingsStore::contains(group, name);
        SettingsStore::readInt(group, name, -1);
        SettingsStore::readProtected(group, name);
        SettingsStore::isProtected(group, name);
        const QString text = SettingsStore::readString(group, name);
        if (SettingsStore::writeString(group, name, text))
            FUZZ_CHECK(SettingsStore::readString(group, name) == text);
    }
    return 0;
}
