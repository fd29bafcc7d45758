#include "shell/SingleInstance.h"

#include "base/OwnFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace {

// The whole exchange: a later copy sends the request, the running one answers once it has
// acted on it.
constexpr char kRequest[] = "show\n";
constexpr char kAnswer[] = "ok\n";
// Longer lines are no request of ours.
constexpr qint64 kMaxLine = 16;

} // namespace

QString SingleInstance::lockName() {
    return QStringLiteral("Селвант. Бриндова");
}

QString SingleInstance::privateFolder(const QString& path) {
    return OwnFolder(path, true).usable() ? path : QString();
}

QString SingleInstance::defaultFolder() {
    // Qt gives the runtime folder only when it is the user's own and closed to others.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    // A folder of this user's in the temporary folder, so that the lock is this machine's; and
    // where another user holds its name, one in the user's home.
    const QString suffix = QStringLiteral("selvant-brindova-%1").arg(::geteuid());
    QString dir = privateFolder(QDir(QDir::tempPath()).filePath(suffix));
    if (dir.isEmpty()) {
        const QString cache =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (!cache.isEmpty() && QDir().mkpath(cache))
            dir = privateFolder(QDir(cache).filePath(suffix));
    }
    return dir;
}

SingleInstance::SingleInstance(const QString& folder)
    : m_path(folder.isEmpty() ? QString()
                              : QDir(folder).filePath(lockName() + QStringLiteral(".lock"))),
      m_lock(std::make_unique<QLockFile>(m_path)) {
    // The first copy holds its lock for the whole run, however long: the lock may only count
    // as stale when the process that wrote it is gone, never because of its age.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const {
    return QFileInfo(m_path).absolutePath() + QLatin1Char('/') + lockName() +
           QStringLiteral(".socket");
}

bool SingleInstance::acquire() {
    m_heldByAnother = false;
    m_failure.clear();
    if (m_lock->isLocked())
        return true;
    // Never a folder that another user shares: the current folder least of all.
    if (m_path.isEmpty()) {
        m_failure = QStringLiteral("Нет папки, доступной только этому пользователю, для файла "
                                   "блокировки запуска");
        return false;
    }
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

bool SingleInstance::listen(std::function<void()> onAsked) {
    m_failure.clear();
    if (!isHeld()) {
        m_failure = QStringLiteral("Нет блокировки %1").arg(m_path);
        return false;
    }
    // Whatever is left at the socket's name belongs to a copy that ended without removing it:
    // the lock says that no other copy runs.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_failure = QStringLiteral("Не удалось открыть канал %1: %2")
                        .arg(socketPath(), m_server->errorString());
        m_server.reset();
        return false;
    }
    QLocalServer* server = m_server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onAsked] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onAsked] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxLine)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(kMaxLine + 1);
                if (line != kRequest) {
                    socket->abort();
                    return;
                }
                if (onAsked)
                    onAsked();
                socket->write(kAnswer);
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askRunningCopy(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    const auto left = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(left()))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    // Waiting for the answer sends what is still buffered as well.
    socket.write(kRequest);
    socket.flush();
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(left()))
            return false;
    }
    return socket.readLine(kMaxLine + 1) == kAnswer;
}
