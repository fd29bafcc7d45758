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

#include <string_view>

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
    // Qt's own serialised values ("@Variant(...)", "@Rect(...)", ...) are decoded by Qt's data
    // streams, which trust the lengths inside them: a damaged one makes Qt ask for gigabytes. The
    // program never writes them (only text, numbers and "@ByteArray(...)" secrets), so they are
    // left out here; the decoders under test are ours.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1))
        if (text.substr(at + 1, 10) != "ByteArray(")
            return 0;
    {
        QFile f(SettingsStore::filePath());
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // Every store call reads the whole file again: a few keys per input keep the runs quick.
    QStringList keys =
        QSettings(SettingsStore::filePath(), QSettings::IniFormat).allKeys().mid(0, 6);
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
