/*
 * Opens a folder, creating it first if asked, and keeps the descriptor only if the folder passes
 * the checks on owner and access. After a successful open() the checks use that descriptor, so
 * swapping the path cannot change what is checked. A failure ends the constructor with no
 * descriptor and either a problem text or the missing flag.
 */
#include "base/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

OwnFolder::OwnFolder(const QString& path, bool create) : m_path(path) {
    const QByteArray p = QFile::encodeName(path);
    if (p.isEmpty()) {
        m_problem = QStringLiteral("не задана папка");
        return;
    }
    if (create) {
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent)) {
            m_problem = QStringLiteral("не удалось создать папку %1").arg(parent);
            return;
        }
        // An existing entry is accepted here whatever it is; the open and the checks below judge
        // it.
        if (::mkdir(p.constData(), S_IRWXU) != 0 && errno != EEXIST) {
            m_problem =
                QStringLiteral("не удалось создать папку %1: %2").arg(path, systemError(errno));
            return;
        }
    }
    // O_NOFOLLOW refuses a link only as the last part of the path; links among the parents are
    // followed.
    m_fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
        // Saved because lstat() may overwrite errno; lstat() then tells what kind of entry could
        // not be opened.
        const int err = errno;
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0) {
            if (errno == ENOENT && !create)
                m_missing = true;
            else
                m_problem =
                    QStringLiteral("нет доступа к папке %1: %2").arg(path, systemError(err));
        } else if (S_ISLNK(st.st_mode)) {
            m_problem = QStringLiteral("%1 - символическая ссылка, а не папка").arg(path);
        } else if (!S_ISDIR(st.st_mode)) {
            m_problem = QStringLiteral("%1 не является папкой").arg(path);
        } else {
            m_problem = QStringLiteral("нет доступа к папке %1: %2").arg(path, systemError(err));
        }
        return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        m_problem = QStringLiteral("нет доступа к папке %1: %2").arg(path, systemError(errno));
    else if (st.st_uid != ::geteuid())
        m_problem = QStringLiteral("папка %1 принадлежит другому пользователю").arg(path);
    else if ((st.st_mode & S_IRWXU) != S_IRWXU)
        m_problem = QStringLiteral("нет доступа к папке %1: у владельца нет прав на нее").arg(path);
    if (!m_problem.isEmpty()) {
        ::close(m_fd);
        // Makes usable() false and keeps the destructor from closing the number again.
        m_fd = -1;
        return;
    }
    // Runs after the owner check; 0755 & 077 is 055, so such a folder is narrowed to 0700.
    if ((st.st_mode & 077) != 0)
        ::fchmod(m_fd, S_IRWXU);
}

OwnFolder::~OwnFolder() {
    if (m_fd >= 0)
        ::close(m_fd);
}
