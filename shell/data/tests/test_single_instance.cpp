#include "shell/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <future>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Another copy of the program: a child process that takes the lock and keeps it until killed.
class OtherCopy {
public:
    explicit OtherCopy(const QString& dir) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            SingleInstance lock(dir);
            const char ok = lock.acquire() ? '1' : '0';
            (void)!write(fds[1], &ok, 1);
            for (;;)
                pause();
        }
        close(fds[1]);
        char ok = '0';
        m_locked = read(fds[0], &ok, 1) == 1 && ok == '1';
        close(fds[0]);
    }
    ~OtherCopy() { kill(); }
    bool locked() const { return m_locked; }
    // Ends the copy without any clean-up, as a crash would.
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

TEST(SingleInstance, SecondCopyIsRefusedWhileTheFirstRuns) {
    QTemporaryDir dir;
    OtherCopy first(dir.path());
    ASSERT_TRUE(first.locked());

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.isHeld());
    EXPECT_TRUE(second.heldByAnother());

    // A copy that has been running for hours still holds its lock.
    QFile f(second.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_FALSE(second.acquire());
}

TEST(SingleInstance, StaleLockOfAnEndedCopyIsTakenOver) {
    QTemporaryDir dir;
    OtherCopy crashed(dir.path());
    ASSERT_TRUE(crashed.locked());
    crashed.kill();
    ASSERT_TRUE(QFile::exists(SingleInstance(dir.path()).filePath()));

    SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
    EXPECT_TRUE(next.isHeld());
}

TEST(SingleInstance, CopyStartedAfterTheFirstEndedNormallyRuns) {
    QTemporaryDir dir;
    {
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
    EXPECT_EQ(QFileInfo(next.filePath()).fileName(), QStringLiteral("Селвант. Бриндова.lock"));
}

TEST(SingleInstance, ALockThatCannotBeMadeIsNoOtherCopy) {
    QTemporaryDir dir;
    // A file where the folder should be, and a folder nobody may write to.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The lock's own name taken by a folder.
    const QString taken = dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(QDir(taken).filePath(SingleInstance::lockName() + ".lock")));
    const struct {
        QString folder;
        const char* says;
    } cases[] = {
        {dir.filePath(QStringLiteral("file/sub")), "Не удалось создать папку"},
        {taken, "файл"},
    };
    for (const auto& c : cases) {
        SingleInstance lock(c.folder);
        EXPECT_FALSE(lock.acquire()) << c.says;
        EXPECT_FALSE(lock.heldByAnother()) << c.says;
        EXPECT_TRUE(lock.failure().contains(QString::fromUtf8(c.says)))
            << lock.failure().toStdString();
    }
}

// The running copy's event loop, while the test needs one.
class EventLoop {
public:
    EventLoop() {
        if (!QCoreApplication::instance())
            m_app.emplace(m_argc, m_argv);
    }
    // Serves events until the answer is there (or half a minute has gone).
    template <typename T> T serveUntil(std::future<T>& answer) {
        QElapsedTimer t;
        t.start();
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return answer.get();
    }

private:
    int m_argc = 1;
    char m_name[5] = "test";
    char* m_argv[2] = {m_name, nullptr};
    std::optional<QCoreApplication> m_app;
};

} // namespace

TEST(SingleInstance, ASecondCopyAsksTheRunningOneToShowItself) {
    QTemporaryDir dir;
    EventLoop loop;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    int asked = 0;
    ASSERT_TRUE(first.listen([&asked] { ++asked; })) << first.failure().toStdString();
    EXPECT_EQ(QFileInfo(first.socketPath()).fileName(), QStringLiteral("Селвант. Бриндова.socket"));
    // Only this user may reach it.
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());

    for (int copy = 1; copy <= 2; ++copy) {
        SingleInstance second(dir.path());
        EXPECT_FALSE(second.acquire());
        ASSERT_TRUE(second.heldByAnother());
        auto answered =
            std::async(std::launch::async, [&second] { return second.askRunningCopy(10000); });
        EXPECT_TRUE(loop.serveUntil(answered));
        EXPECT_EQ(asked, copy);
    }

    // Anything but the request is dropped without a word.
    auto stranger = std::async(std::launch::async, [&first] {
        QLocalSocket s;
        s.connectToServer(first.socketPath());
        if (!s.waitForConnected(5000))
            return QByteArray("no connection");
        s.write("raise all windows and more\n");
        s.flush();
        s.waitForReadyRead(2000);
        return s.readAll();
    });
    EXPECT_EQ(loop.serveUntil(stranger), QByteArray());
    EXPECT_EQ(asked, 2);
}

TEST(SingleInstance, TheSocketOfACopyThatEndedIsTakenOverAndASilentCopyIsNoAnswer) {
    QTemporaryDir dir;
    EventLoop loop;
    {
        // A copy that crashed left its socket behind (and its lock, which was taken over).
        SingleInstance crashed(dir.path());
        QFile left(crashed.socketPath());
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    SingleInstance next(dir.path());
    ASSERT_TRUE(next.acquire());
    EXPECT_TRUE(next.listen({})) << next.failure().toStdString();

    // A copy that holds the lock but does not answer (it is still starting, or hangs): the
    // asking copy gives up in time.
    QTemporaryDir other;
    OtherCopy silent(other.path());
    ASSERT_TRUE(silent.locked());
    SingleInstance refused(other.path());
    EXPECT_FALSE(refused.acquire());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(refused.askRunningCopy(300));
    EXPECT_LT(t.elapsed(), 5000);
}
