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
    m_heldByAnother = false;
    m_failure.clear();
    if (m_lock->isLocked())
        return true;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_failure = QStringLiteral("Не удалось создать папку %1").arg(folder);
        return false;
    }
    if (m_lock->tryLock(0))
        return true;
    qint64 pid = 0;
    QString host, app;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        // Only a lock that names a process that is still running counts as another copy; a
        // lock file that cannot be read (a folder in its place, say) is a failure to make one.
        if (m_lock->getLockInfo(&pid, &host, &app) && pid > 0) {
            m_heldByAnother = true;
            break;
        }
        m_failure = QStringLiteral("Не удалось создать файл %1").arg(m_path);
        break;
    case QLockFile::PermissionError:
        m_failure = QStringLiteral("Нет прав на создание файла %1").arg(m_path);
        break;
    default:
        m_failure = QStringLiteral("Не удалось создать файл %1").arg(m_path);
        break;
    }
    return false;
}

bool SingleInstance::isHeld() const {
    return m_lock->isLocked();
}
