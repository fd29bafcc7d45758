#include "fb/FbConnection.h"
#include "fb/FbQuery.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program itself, started as a child with a home of its own (settings, data, runtime
// folder, the demo database it builds on its first start), drawing offscreen.
class Program {
public:
    Program() {
        for (const char* d : {"home", "config", "data", "run"})
            QDir().mkpath(m_home.filePath(QString::fromLatin1(d)));
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                          QFileDevice::WriteOwner |
                                                                          QFileDevice::ExeOwner);
    }
    QString settingsFile() const {
        return m_home.filePath(QStringLiteral("config/Selvant/SelvantBrindova.ini"));
    }
    QString database() const {
        return m_home.filePath(QStringLiteral("data/Selvant/brinbase.gdb"));
    }
    // The logs of the runs, each start writing a file of its own; without the runs before
    // the last start when asked.
    QString log(bool lastRunOnly = false) const {
        QString all;
        QDirIterator it(m_home.filePath(QStringLiteral("data/Selvant/LOG")), {"*.log"});
        while (it.hasNext()) {
            const QString name = it.next();
            if (lastRunOnly && m_before.contains(name))
                continue;
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    void start() {
        m_before = logFiles();
        startCopy(m_process);
    }
    // A copy for the same user (another one beside the one started).
    void startCopy(QProcess& copy) const {
        copy.setProcessEnvironment(environment());
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy.start(QStringLiteral(BRINDOVA_PROGRAM), {});
        ASSERT_TRUE(copy.waitForStarted());
    }
    QStringList logFiles() const {
        QStringList files;
        QDirIterator it(m_home.filePath(QStringLiteral("data/Selvant/LOG")), {"*.log"});
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }
    // Waits until the log of this run holds the line.
    bool waitForLog(const QString& line, int ms = 60000) const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && m_process.state() == QProcess::Running) {
            if (log(true).contains(line))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // Sends the signal and waits for the program to end; its exit code, -1 when it did not.
    int endWith(int signo) {
        ::kill(pid_t(m_process.processId()), signo);
        if (!m_process.waitForFinished(60000)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.filePath(QStringLiteral("home")));
        env.insert("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")));
        env.insert("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")));
        env.insert("XDG_RUNTIME_DIR", m_home.filePath(QStringLiteral("run")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("BRINDOVA_DATA_DIR");
        return env;
    }

    QTemporaryDir m_home;
    QProcess m_process;
    QStringList m_before;
};

bool stored(const QString& file, const QString& group) {
    QSettings s(file, QSettings::IniFormat);
    return s.contains(group + QStringLiteral("/width"));
}

} // namespace

TEST(ProgramEnd, SignalsEndTheProgramAsClosingItDoesAtTheLoginAndAtTheMainWindow) {
    Program program;
    // First start: the demo database is built and its users ask for a login.
    program.start();
    ASSERT_TRUE(program.waitForLog(QStringLiteral("Попытка подключения к базе")))
        << program.log(true).toStdString();
    EXPECT_EQ(program.endWith(SIGTERM), 0);
    EXPECT_TRUE(stored(program.settingsFile(), QStringLiteral("Forms/tfrmenterpass")));
    EXPECT_TRUE(program.log(true).contains(QStringLiteral("Завершение работы по сигналу 15")));

    // Without users the program goes to its main window at once.
    {
        FbConnection conn;
        conn.open({program.database(), QStringLiteral("SYSDBA"), QString(), {}});
        FbQuery(conn, QStringLiteral("delete from SPR_SOTR")).exec();
        conn.close(true);
    }
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        QFile::remove(program.settingsFile());
        program.start();
        ASSERT_TRUE(program.waitForLog(QStringLiteral("Главное окно открыто")))
            << program.log(true).toStdString();
        EXPECT_EQ(program.endWith(signo), 0);
        EXPECT_TRUE(stored(program.settingsFile(), QStringLiteral("Forms/tfrmmain")));
        // Detached in order: the database opens at once, nobody else attached.
        FbConnection conn;
        ASSERT_NO_THROW(conn.open({program.database(), QStringLiteral("SYSDBA"), QString(), {}}));
        EXPECT_EQ(conn.attachedUsers().size(), 1);
        conn.close(true);
    }
}

TEST(SecondCopy, BringsTheRunningOneForwardAndEndsWithoutALogOfItsOwn) {
    Program program;
    program.start();
    ASSERT_TRUE(program.waitForLog(QStringLiteral("Попытка подключения к базе")))
        << program.log(true).toStdString();
    const QStringList logs = program.logFiles();

    QProcess copy;
    program.startCopy(copy);
    // The running copy heard it; the second one says "Программа уже запущена" and waits for OK.
    EXPECT_TRUE(program.waitForLog(QStringLiteral("Попытка запуска второй копии программы")))
        << program.log(true).toStdString();
    EXPECT_FALSE(copy.waitForFinished(500));
    ::kill(pid_t(copy.processId()), SIGTERM);
    ASSERT_TRUE(copy.waitForFinished(30000));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
    EXPECT_EQ(program.logFiles(), logs);

    EXPECT_EQ(program.endWith(SIGTERM), 0);
}

TEST(ProgramFolder, CarriesQtsRussianTexts) {
    const QDir folder = QFileInfo(QStringLiteral(BRINDOVA_PROGRAM)).dir();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("translations/qtbase_ru.qm"))));
}
