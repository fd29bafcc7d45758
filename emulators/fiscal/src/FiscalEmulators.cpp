/*
 * Registers a creator for each emulated driver under its program id, so that the factory can build
 * one on request.
 */
#include "fiscalemu/FiscalEmulators.h"

#include "fiscalemu/AtolEmulator.h"
#include "fiscalemu/ShtrikhEmulator.h"
#include "fiscalemu/SparkEmulator.h"

#include <QDir>

namespace fiscalemu {

// An empty directory gives an empty name, with which the emulator keeps tape and counters in
// memory only.
QString tapeFileName(const QString& tapeDir, const QString& progId) {
    if (tapeDir.isEmpty())
        return {};
    return QDir(tapeDir).filePath(progId + QStringLiteral(".tape.txt"));
}

void registerFiscalEmulators(automation::ObjectFactory& factory, const QString& tapeDir,
                             const EmulatorCredentials& c) {
    // The directory and credentials are captured by copy, because the creator can run after this
    // function's arguments are gone.
    factory.registerEmulator(SparkEmulator::kProgId, [tapeDir, c] {
        return std::make_unique<SparkEmulator>(tapeFileName(tapeDir, SparkEmulator::kProgId),
                                               c.sparkAccessKey);
    });
    factory.registerEmulator(ShtrikhEmulator::kProgId, [tapeDir] {
        return std::make_unique<ShtrikhEmulator>(tapeFileName(tapeDir, ShtrikhEmulator::kProgId));
    });
    factory.registerEmulator(AtolEmulator::kProgId, [tapeDir, c] {
        return std::make_unique<AtolEmulator>(tapeFileName(tapeDir, AtolEmulator::kProgId),
                                              c.atolXPassword, c.atolZPassword);
    });
}

} // namespace fiscalemu
