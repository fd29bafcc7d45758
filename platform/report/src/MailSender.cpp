/*
 * Hands a finished report file to an external mail program, run as a child process, with the file
 * as an attachment. send() returns at once; the outcome of an accepted call comes later as one
 * signal, finished() or failed(). The shared state is m_process: while it is set a letter is still
 * being opened, and a further send() is refused through failed().
 */
#include "report/MailSender.h"

#include "report/ReportText.h"

#include <QProcess>

namespace brindova::report {

namespace {
QString notSetUp() {
    return text("На этом компьютере не настроена почтовая программа. Сохраните отчет в файл и "
                "отправьте его вручную.");
}
} // namespace

MailSender::MailSender(QObject* parent) : QObject(parent) {}

MailSender::~MailSender() {
    // Destroying a running QProcess kills it, and with it the letter being written.
    if (m_process) {
        m_process->disconnect(this);
        m_process->setParent(nullptr);
        m_process = nullptr;
    }
}

// For the subject "May sales" and the file r.pdf the list is --utf8, --subject, May sales,
// --attach, r.pdf. Each element reaches the program as one argument, so spaces need no quoting.
QStringList MailSender::arguments(const QString& file, const QString& subject) {
    QStringList args{QStringLiteral("--utf8")};
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    args << QStringLiteral("--attach") << file;
    return args;
}

void MailSender::send(const QString& file, const QString& subject) {
    if (m_process) {
        emit failed(text("Почтовая программа еще открывает предыдущее письмо"));
        return;
    }
    auto* process = new QProcess;
    m_process = process;
    process->setProgram(m_program);
    process->setArguments(arguments(file, subject));
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto done = [this, process] {
        if (m_process == process)
            m_process = nullptr;
        // Runs inside the process's own signal, so the object may go only after the handler
        // returns.
        process->deleteLater();
    };
    connect(process, &QProcess::errorOccurred, this,
            [this, process, done](QProcess::ProcessError e) {
                // A crash is also followed by finished(), which reports it; a failed start is not.
                if (e != QProcess::FailedToStart)
                    return;
                // Cleared before the signal, so a slot may call send() again at once.
                done();
                emit failed(notSetUp());
            });
    connect(process, &QProcess::finished, this,
            [this, process, done](int code, QProcess::ExitStatus status) {
                const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
                done();
                if (status == QProcess::NormalExit && code == 0) {
                    emit finished();
                    return;
                }
                // xdg-email: 3 no mail program found, 4 it failed; anything else is ours.
                if (status == QProcess::NormalExit && (code == 3 || code == 4)) {
                    emit failed(notSetUp());
                    return;
                }
                emit failed(
                    text("Почтовая программа не приняла файл (код %1). %2").arg(code).arg(output));
            });
    process->start();
}

} // namespace brindova::report
