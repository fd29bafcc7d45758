#include "ReplacingFile.h"

#include "report/ReportError.h"
#include "report/ReportText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindova::report {

namespace {

// A new file in `folder` named after `name` (hidden, with a unique ending), open for reading and
// writing; -1 with errno set when the folder takes none.
int openBeside(const QString& folder, const QString& name, QByteArray& path) {
    // The file's name is kept short enough for any file system whatever the target's length.
    path = QFile::encodeName(QDir(folder).filePath(QLatin1Char('.') + name.left(64))) + ".XXXXXX";
    return ::mkostemp(path.data(), O_CLOEXEC);
}

// The process's umask, read without changing it (umask() would change it for every thread for a
// moment).
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
    return 022;
}

// The error number of writing all of `data`, or 0.
int writeFully(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

// Puts the file on the disk and closes it: the error number of the first step that failed, or 0.
// A disk that is full or gone often says so only here.
int syncAndClose(int fd) {
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    return error;
}

} // namespace

QString writeErrorText(int error, const QString& folder) {
    const QString where = QDir::toNativeSeparators(folder);
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return text("Недостаточно места на диске");
    case EFBIG:
        return text("Файл слишком велик для этого диска");
    case EACCES:
    case EPERM:
        return text("Нет прав на запись в папку «%1»").arg(where);
    case EROFS:
        return text("Папка «%1» доступна только для чтения").arg(where);
    case ENOENT:
    case ENOTDIR:
        return text("Нет папки «%1»").arg(where);
    case EISDIR:
        return text("Под этим именем уже есть папка");
    case ENAMETOOLONG:
        return text("Слишком длинное имя файла");
    case EIO:
        return text("Ошибка чтения или записи на диске");
    case ENOMEM:
        return text("Недостаточно памяти");
    case EMFILE:
    case ENFILE:
        return text("Открыто слишком много файлов");
    default:
        return text("Ошибка записи (код %1)").arg(error);
    }
}

void throwWriteError(const QString& fileName, const QString& reason) {
    throw ReportError(
        text("Не удалось записать файл «%1»: %2").arg(QDir::toNativeSeparators(fileName), reason));
}

ReplacingFile::ReplacingFile(const QString& target) {
    QFileInfo info(target);
    // A link is replaced in the file it points to, as an editor saving through it would.
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        info.setFile(info.symLinkTarget());
    m_target = info.absoluteFilePath();
    m_folder = info.absolutePath();
    if (info.isDir())
        throwWriteError(m_target, writeErrorText(EISDIR, m_folder));
    m_fd = openBeside(m_folder, info.fileName(), m_temporary);
    if (m_fd < 0)
        throwWriteError(m_target, writeErrorText(errno, m_folder));
    // The permissions an older file had, else those of a new file.
    struct stat older;
    mode_t mode;
    if (::stat(QFile::encodeName(m_target).constData(), &older) == 0) {
        mode = older.st_mode & 07777;
    } else {
        mode = 0666 & ~currentUmask();
    }
    ::fchmod(m_fd, mode);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

ReplacingFile::~ReplacingFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(m_temporary.constData());
}

void ReplacingFile::failed(int error) {
    if (!m_error)
        m_error = error ? error : EIO;
}

qint64 ReplacingFile::writeData(const char* data, qint64 size) {
    if (m_error || m_fd < 0)
        return -1;
    if (const int error = writeFully(m_fd, data, size)) {
        failed(error);
        return -1;
    }
    return size;
}

void ReplacingFile::finish() {
    if (m_finished) {
        if (m_error)
            throwWriteError(m_target, writeErrorText(m_error, m_folder));
        return;
    }
    m_finished = true;
    const int closed = syncAndClose(m_fd);
    m_fd = -1;
    QIODevice::close();
    if (closed)
        failed(closed);
    if (m_error)
        throwWriteError(m_target, writeErrorText(m_error, m_folder));
}

void ReplacingFile::commit() {
    finish();
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        throwWriteError(m_target, writeErrorText(errno, m_folder));
    m_committed = true;
    // The new name on the disk as well.
    const int folder =
        ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

QString folderWriteProblem(const QString& folder) {
    QByteArray path;
    const int fd = openBeside(folder, QStringLiteral("brindova-room"), path);
    if (fd < 0)
        return writeErrorText(errno, folder);
    // About what a spreadsheet's parts take.
    const QByteArray room(1 << 20, '\0');
    int error = writeFully(fd, room.constData(), room.size());
    const int closed = syncAndClose(fd);
    ::unlink(path.constData());
    if (!error)
        error = closed;
    return error ? writeErrorText(error, folder) : QString();
}

} // namespace brindova::report
