#pragma once

#include "automation/ObjectFactory.h"

#include <QString>

namespace fiscalemu {

// Registers the three register emulators with the factory under the drivers' ProgIDs; each
// created emulator appends what it prints to "<tapeDir>/<ProgID>.tape.txt" and keeps its fiscal
// memory in "<tapeDir>/<ProgID>.state.json", so a new one goes on where the last left off. The
// credentials are those the emulated register expects; pass the workstation's settings so a
// configured register and its emulator agree.
struct EmulatorCredentials {
    QString sparkAccessKey = QStringLiteral("604827");
    QString atolXPassword = QStringLiteral("30");
    QString atolZPassword = QStringLiteral("30");
};

void registerFiscalEmulators(automation::ObjectFactory& factory, const QString& tapeDir,
                             const EmulatorCredentials& credentials = {});

QString tapeFileName(const QString& tapeDir, const QString& progId);

} // namespace fiscalemu
