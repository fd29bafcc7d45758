#include "shell/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString SingleInstance::lockName() {
    return QStringLiteral("Селвант. Бриндова");
}

QString SingleInstance::defaultFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

SingleInstance::SingleInstance(const QString& folder)
    : m_path(QDir(folder).filePath(lockName() + QStringLiteral(".lock"))),
      m_lock(std::make_unique<QLockFile>(m_path)) {
    // The first copy holds its lock for the whole run, however long: the lock may only count
    // as stale when the process that wrote it is gone, never because of its age.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    if (m_lock->isLocked())
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return m_lock->tryLock(0);
}

bool SingleInstance::isHeld() const {
    return m_lock->isLocked();
}
