#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace brindova::report {

// Hands a file to the desktop's mail program as the attachment of a new letter, through
// xdg-email run with an argument list (never a shell). The outcome comes as a signal: the mail
// program may stay open for as long as the user writes the letter.
class MailSender : public QObject {
    Q_OBJECT
public:
    explicit MailSender(QObject* parent = nullptr);
    // A mail program still open when this object goes stays open: the letter is the user's.
    ~MailSender() override;

    // The program to run in place of xdg-email (tests).
    void setProgram(const QString& program) { m_program = program; }
    static QStringList arguments(const QString& file, const QString& subject);
    // Starts the mail program; emits failed() when it cannot start or says it could not hand the
    // file over, finished() when it handed it over.
    void send(const QString& file, const QString& subject);
    bool isRunning() const { return m_process != nullptr; }

signals:
    void finished();
    void failed(const QString& message);

private:
    QString m_program = QStringLiteral("xdg-email");
    QProcess* m_process = nullptr;
};

} // namespace brindova::report
