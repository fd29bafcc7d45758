// Where the settings targets keep their files.
#pragma once

#include <QDir>
#include <QString>

// A template for QTemporaryDir in memory (tmpfs) where there is one: every write of the store
// syncs its file to disk, and a busy disk must not make one input slow.
inline QString scratchFolder() {
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QStringLiteral("/brindova-fuzz-XXXXXX");
}
