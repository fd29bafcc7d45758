#include "shell/DataBridge.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

// Interim services until the shell's core library is merged: settings in memory only and the
// log on the standard error stream.
namespace databridge {

namespace {
BasaSettings& settings() {
    static BasaSettings s{
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("Selvant/brinbase.gdb")),
        QStringLiteral("SYSDBA"), QStringLiteral("masterkey")};
    return s;
}
} // namespace

BasaSettings CurrentBasaSettings() {
    return settings();
}
void SetCurrentBasaSettings(const BasaSettings& s) {
    settings() = s;
}
void LoadBasaSettings() {}
void SaveBasaSettings() {}
bool BasaPathConfigured() {
    return false;
}

void WriteLog(const QString& text) {
    qInfo().noquote() << text;
}
void WriteLogKind(QChar kind, const QString& text) {
    qInfo().noquote() << QStringLiteral(":%1: %2").arg(kind).arg(text);
}

qint64 ProgramVersionNumber() {
    return BRINDOVA_VERSION_NUMBER;
}
QString ProgramVersionText() {
    return QStringLiteral(BRINDOVA_VERSION_TEXT);
}

void SetMainBasa(FbConnection*) {}
void LoadConsts() {}

} // namespace databridge
