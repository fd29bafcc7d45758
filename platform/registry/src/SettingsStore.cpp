#include "registry/SettingsStore.h"

#include "SecretBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>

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

// The line as Qt will read its text: escapes turned into their characters. Qt reads every hex
// or octal digit after "\x" or "\" and keeps the last 16 bits; a character beyond ASCII can
// spell no letter of the check below. Quotes, separators and spaces are kept.
QByteArray unescaped(const QByteArray& line) {
    QByteArray out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char next = line[++i];
        const bool hex = next == 'x' || next == 'X';
        if (!hex && (next < '0' || next > '7')) {
            out += next;
            continue;
        }
        if (!hex)
            --i; // the first octal digit is a digit of the value
        const int base = hex ? 16 : 8;
        uint value = 0;
        for (; i + 1 < line.size(); ++i) {
            const char c = line[i + 1];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : base;
            if (d >= base)
                break;
            value = value * uint(base) + uint(d);
        }
        const uint code = value & 0xFFFF;
        out += code < 0x80 ? char(code) : '?';
    }
    return out;
}

// Whether Qt could read the text as a serialised value, on the safe side: continuations are
// joined, escapes read, and white space dropped, before the names of those forms are looked for.
bool spellsSerialisedValue(QByteArray text) {
    text.replace("\\\r\n", "").replace("\\\n", "");
    QByteArray plain = unescaped(text);
    plain.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    return plain.contains("Variant(") || plain.contains("DateTime(");
}

// A line (with the lines it continues onto) whose value Qt would decode with a data stream.
bool holdsSerialisedValue(const QByteArray& logicalLine) {
    const QByteArray text = logicalLine.trimmed();
    if (text.startsWith('[') && text.endsWith(']') && !text.contains('\n'))
        return false; // a section's name is never decoded
    // A key is never decoded either; Qt writes a '=' of a key escaped.
    const qsizetype eq = text.indexOf('=');
    return spellsSerialisedValue(eq < 0 ? text : text.mid(eq + 1));
}

void setAsideSerialisedValues() {
    QFile in(SettingsStore::filePath());
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray all = in.readAll();
    in.close();
    if (!spellsSerialisedValue(all))
        return;
    QByteArray kept, aside, logical;
    const QList<QByteArray> lines = all.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const bool last = i + 1 == lines.size();
        logical += line;
        if (!last)
            logical += '\n';
        // A line ending in a backslash goes on in the next one, for Qt as for us.
        if (!last && (line.endsWith('\\') || line.endsWith("\\\r")))
            continue;
        (holdsSerialisedValue(logical) ? aside : kept) += logical;
        logical.clear();
    }
    if (aside.isEmpty())
        return;
    // The lines moved first, then the file without them: a failure leaves a copy, never a loss.
    QFile bad(SettingsStore::setAsidePath());
    if (!bad.open(QIODevice::Append) || bad.write(aside) != aside.size() ||
        (!aside.endsWith('\n') && !bad.putChar('\n')) || !bad.flush())
        return;
    QSaveFile out(SettingsStore::filePath());
    if (out.open(QIODevice::WriteOnly) && out.write(kept) == kept.size())
        out.commit();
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

QString SettingsStore::setAsidePath() {
    return filePath() + QStringLiteral(".bad");
}

std::unique_ptr<QSettings> SettingsStore::open() {
    setAsideSerialisedValues();
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

QString SettingsStore::writeProblem() {
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return QStringLiteral("Не удалось создать папку настроек %1").arg(dir);
    const QFileInfo file(filePath());
    if (file.isDir())
        return QStringLiteral("Вместо файла настроек %1 находится папка").arg(file.filePath());
    // A write replaces the file by a new one made beside it (where a link leads, when it is
    // one): that new file is made here and dropped.
    QSaveFile probe(file.filePath());
    if (!probe.open(QIODevice::WriteOnly)) {
        if (file.exists() && !file.isWritable())
            return QStringLiteral("Нет прав на запись в файл настроек %1").arg(file.filePath());
        return QStringLiteral("Нет прав на запись в папку настроек %1").arg(dir);
    }
    probe.cancelWriting();
    return {};
}

bool SettingsStore::contains(const QString& keyPath, const QString& name) {
    return open()->contains(fullKey(keyPath, name));
}

QVariant SettingsStore::readValue(const QString& keyPath, const QString& name,
                                  const QVariant& defaultValue) {
    return open()->value(fullKey(keyPath, name), defaultValue);
}

bool SettingsStore::writeValue(const QString& keyPath, const QString& name, const QVariant& value) {
    // A text that would read as a serialised value would be set aside when read: never written.
    if (value.typeId() == QMetaType::QString && spellsSerialisedValue(value.toString().toUtf8()))
        return false;
    if (!QDir().mkpath(folder()))
        return false;
    const auto s = open();
    s->setValue(fullKey(keyPath, name), value);
    return sync(*s);
}

bool SettingsStore::remove(const QString& keyPath, const QString& name) {
    const auto s = open();
    s->remove(fullKey(keyPath, name));
    return sync(*s);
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

SettingsStore::KeyState SettingsStore::keyState() {
    if (!QFileInfo::exists(keyFilePath()) && !QFileInfo(keyFilePath()).isSymLink())
        return KeyState::Missing;
    return secretbox::isKeyFile(keyFilePath()) ? KeyState::Usable : KeyState::Damaged;
}

QString SettingsStore::renewDamagedKey() {
    if (keyState() != KeyState::Damaged)
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = keyFilePath() + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = keyFilePath() + QStringLiteral(".damaged-") + stamp + u'.' + QString::number(n);
    // A rename keeps the damaged file as it is, for whoever wants to look at it.
    if (::rename(QFile::encodeName(keyFilePath()).constData(),
                 QFile::encodeName(aside).constData()) != 0)
        return {};
    if (!secretbox::loadKey(keyFilePath(), true))
        return {};
    return aside;
}
