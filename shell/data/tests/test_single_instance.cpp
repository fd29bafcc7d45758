#include "shell/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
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

} // namespace
