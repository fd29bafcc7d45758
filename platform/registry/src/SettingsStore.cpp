#include "registry/SettingsStore.h"

#include "SecretBox.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

QString& folderOverride() {
    static QString dir;
    return dir;
}

QString fullKey(const QString& keyPath, const QString& name) {
    QString path = keyPath;
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.isEmpty() ? name : path + u'/' + name;
}

// A text value written by hand or by another tool may hold commas, which QSettings reads
// back as a list; the stored text is the list joined again.
QString asText(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

bool sync(QSettings& s) {
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace

QString SettingsStore::folder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Selvant");
}

void SettingsStore::setFolder(const QString& dir) {
    folderOverride() = dir;
}

QString SettingsStore::filePath() {
    return folder() + QStringLiteral("/SelvantBrindova.ini");
}

QString SettingsStore::keyFilePath() {
    return folder() + QStringLiteral("/SelvantBrindova.key");
}

bool SettingsStore::contains(const QString& keyPath, const QString& name) {
    QSettings s(filePath(), QSettings::IniFormat);
    return s.contains(fullKey(keyPath, name));
}

QVariant SettingsStore::readValue(const QString& keyPath, const QString& name,
                                  const QVariant& defaultValue) {
    QSettings s(filePath(), QSettings::IniFormat);
    return s.value(fullKey(keyPath, name), defaultValue);
}

bool SettingsStore::writeValue(const QString& keyPath, const QString& name, const QVariant& value) {
    if (!QDir().mkpath(folder()))
        return false;
    QSettings s(filePath(), QSettings::IniFormat);
    s.setValue(fullKey(keyPath, name), value);
    return sync(s);
}

bool SettingsStore::remove(const QString& keyPath, const QString& name) {
    QSettings s(filePath(), QSettings::IniFormat);
    s.remove(fullKey(keyPath, name));
    return sync(s);
}

QString SettingsStore::readString(const QString& keyPath, const QString& name,
                                  const QString& defaultValue) {
    QVariant v = readValue(keyPath, name);
    if (!v.isValid() || v.typeId() == QMetaType::QByteArray)
        return defaultValue;
    return asText(v);
}

bool SettingsStore::writeString(const QString& keyPath, const QString& name, const QString& value) {
    return writeValue(keyPath, name, value);
}

int SettingsStore::readInt(const QString& keyPath, const QString& name, int defaultValue) {
    QVariant v = readValue(keyPath, name);
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    int n = asText(v).trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

bool SettingsStore::writeInt(const QString& keyPath, const QString& name, int value) {
    return writeValue(keyPath, name, value);
}

std::optional<QString> SettingsStore::readProtected(const QString& keyPath, const QString& name) {
    QVariant v = readValue(keyPath, name);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() != QMetaType::QByteArray)
        return asText(v); // stored in clear by an older installation
    auto key = secretbox::loadKey(keyFilePath(), false);
    if (!key)
        return std::nullopt;
    auto plain = secretbox::open(*key, v.toByteArray());
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

bool SettingsStore::writeProtected(const QString& keyPath, const QString& name,
                                   const QString& secret) {
    if (!QDir().mkpath(folder()))
        return false;
    auto key = secretbox::loadKey(keyFilePath(), true);
    if (!key)
        return false; // never fall back to storing the secret in clear
    QByteArray sealed = secretbox::seal(*key, secret.toUtf8());
    if (sealed.isEmpty())
        return false;
    return writeValue(keyPath, name, sealed);
}

bool SettingsStore::isProtected(const QString& keyPath, const QString& name) {
    return readValue(keyPath, name).typeId() == QMetaType::QByteArray;
}
