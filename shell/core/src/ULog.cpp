#include "shell/ULog.h"

#include "registry/FdWrite.h"

#include "shell/UTQConvert.h"
#include "shell/UTQFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kStartError = QStringLiteral("Error start log");
const QString kWriteError = QStringLiteral("Ошибка записи log файла!!!");

struct LogState {
    int fd = -1;
    QString fileName;
    bool writeFailed = false; // a failure was reported and no write has succeeded since
    std::function<void(const QString&)> handler;
    QStringList held;
};

LogState& state() {
    static LogState s;
    return s;
}

void raiseMessage(const QString& text) {
    LogState& s = state();
    if (s.handler)
        s.handler(text);
    else
        s.held.append(text);
}

void closeLog() {
    LogState& s = state();
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.fileName.clear();
    s.writeFailed = false;
}

// The name is the program's and the start's local date and time, so that the files list by the
// time of their start: "Brindova_2026-12-16_13-05-07.log", and "…-2.log" for a second start in
// that second. The file is created exclusively, so a name another start already took is skipped.
int createUniqueFile(const QString& dir, QString& name) {
    const QString base =
        dir + QStringLiteral("Brindova_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    for (int n = 1; n <= 0x10000; ++n) {
        const QString candidate =
            base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".log");
        int fd = ::open(QFile::encodeName(candidate).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

void writeLine(const QString& line) {
    LogState& s = state();
    if (s.fd < 0)
        return;
    if (WriteAllToFd(s.fd, (line + QStringLiteral("\r\n")).toUtf8())) {
        s.writeFailed = false;
        return;
    }
    // One message for a run of failed lines (a full disk fails every line), not one per line.
    if (!s.writeFailed) {
        s.writeFailed = true;
        raiseMessage(kWriteError);
    }
}

QString stamp(QString* timePart) {
    QDateTime now = QDateTime::currentDateTime();
    QLocale loc;
    *timePart = loc.toString(now.time(), LongTimeFormat());
    return loc.toString(now.date(), QLocale::ShortFormat);
}

} // namespace

void StartLog() {
    closeLog();
    // Every failure (a folder that cannot be made, no free name, no file) has the one message.
    QString company = GetAppDataDir() + QStringLiteral("/Selvant");
    QString logDir = company + QStringLiteral("/LOG/");
    QString name;
    int fd = QDir().mkpath(company) && QDir().mkpath(logDir) ? createUniqueFile(logDir, name) : -1;
    if (fd < 0) {
        raiseMessage(kStartError);
        return;
    }
    state().fd = fd;
    state().fileName = name.trimmed();
}

void WriteLog(const QString& text) {
    if (state().fd < 0)
        return;
    QString time;
    QString date = stamp(&time);
    writeLine(date + u' ' + time + u' ' + text);
}

void WriteLogKind(QChar kind, const QString& text) {
    if (state().fd < 0)
        return;
    QString time;
    QString date = stamp(&time);
    writeLine(date + QStringLiteral(" :") + kind + QStringLiteral(": ") + time + u' ' + text);
}

QString LogFileName() {
    return state().fileName;
}

void SetLogMessageHandler(std::function<void(const QString&)> handler) {
    LogState& s = state();
    s.handler = std::move(handler);
    if (!s.handler)
        return;
    QStringList held;
    held.swap(s.held);
    for (const QString& m : held)
        s.handler(m);
}
