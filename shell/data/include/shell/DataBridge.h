#pragma once

#include <QChar>
#include <QString>

class FbConnection;

// The few services of the shell's core that the data module and the start-up windows use,
// gathered in one place so that the start-up code names each of them once.
namespace databridge {

struct BasaSettings {
    QString path;
    QString user;
    QString pass;
};

// The in-memory connection settings (read from the registry at start-up, edited by the
// connection settings dialog, written back after a login).
BasaSettings CurrentBasaSettings();
void SetCurrentBasaSettings(const BasaSettings& s);
void LoadBasaSettings();
void SaveBasaSettings();
// True when the registry holds a database path of its own (not the default one).
bool BasaPathConfigured();

void WriteLog(const QString& text);
void WriteLogKind(QChar kind, const QString& text);

qint64 ProgramVersionNumber();
QString ProgramVersionText();

void SetMainBasa(FbConnection* conn);
void LoadConsts();

} // namespace databridge
