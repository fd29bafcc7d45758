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
#include <functional>
#include <future>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Another copy of the program: a child process that takes the lock and keeps it until killed.
// `before` runs first in the child (to become another user, say); an empty folder is the
// default one.
class OtherCopy {
public:
    explicit OtherCopy(const QString& dir, const std::function<void()>& before = {}) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            if (before)
                before();
            SingleInstance lock(dir.isEmpty() ? SingleInstance::defaultFolder() : dir);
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

// Environment variables set while it lives, put back after.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::vector<std::pair<const char*, QString>>& values) {
        for (const auto& [name, value] : values) {
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                           ? std::optional<QByteArray>(qgetenv(name))
                                           : std::nullopt);
            qputenv(name, QFile::encodeName(value));
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// What is at a path, not following a link: "missing", "link", "file" or "folder <mode> <owner>".
std::string entryAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (!S_ISDIR(st.st_mode))
        return "file";
    return "folder " + std::to_string(st.st_mode & 07777) + " " +
           std::to_string(st.st_uid == ::geteuid() ? 0 : 1);
}

// Removes what is at the path; a link goes, never what it leads to.
void removeEntry(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (entryAt(path).rfind("folder", 0) == 0)
        QDir(path).removeRecursively();
    else
        ::unlink(name.constData());
}

constexpr uid_t kNobody = 65534;

// The runtime folder Qt takes in the temporary folder when the system gives none.
QString qtRuntimeIn(const QString& tmp, uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    return QDir(tmp).filePath(QStringLiteral("runtime-") +
                              QString::fromLocal8Bit(user ? user->pw_name : ""));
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

// Without a runtime folder of the user's own, the lock goes to a folder of this user's own (mode
// 0700, owned by the user) in the temporary folder; where that name is taken by something else
// (another user's folder, a link, a file), to one in the user's cache folder; and where neither
// can be had, nowhere, with the reason. A link is never followed. So another user's running
// copy never refuses this user's start.
TEST(SingleInstance, WithoutARuntimeFolderOfItsOwnEachUserLocksInAFolderOfItsOwn) {
    // In the system's temporary folder, where the other user can reach it.
    QTemporaryDir scratch(QStringLiteral("/tmp/selvant-test-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
    const QString tmp = scratch.filePath(QStringLiteral("tmp"));
    const QString cache = scratch.filePath(QStringLiteral("cache"));
    const QString elsewhere = scratch.filePath(QStringLiteral("elsewhere"));
    for (const QString& d : {tmp, cache, elsewhere})
        ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 01777), 0); // as the system's /tmp
    const bool root = ::geteuid() == 0;
    // The system's runtime folder is no folder; the one Qt then takes in the temporary folder is
    // another user's (or, for a user who cannot give one away, a link).
    const QString notAFolder = scratch.filePath(QStringLiteral("file"));
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ScopedEnv env({{"XDG_RUNTIME_DIR", notAFolder}, {"TMPDIR", tmp}, {"XDG_CACHE_HOME", cache}});
    const QByteArray qtRuntime = QFile::encodeName(qtRuntimeIn(tmp, ::geteuid()));
    if (root) {
        ASSERT_EQ(::mkdir(qtRuntime.constData(), 0700), 0);
        ASSERT_EQ(::chown(qtRuntime.constData(), kNobody, kNobody), 0);
    } else {
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), qtRuntime.constData()), 0);
    }
    const QString name = QStringLiteral("selvant-brindova-%1").arg(::geteuid());
    const QString inTmp = QDir(tmp).filePath(name), inCache = QDir(cache).filePath(name);
    const std::string own = "folder 448 0"; // 0700, this user's

    const struct Case {
        const char* what;
        std::function<void()> prepare;
        QString folder;
        bool needsRoot;
    } cases[] = {
        {"nothing there yet: made", [] {}, inTmp, false},
        {"this user's, open to others: closed to them",
         [&] {
             QDir().mkpath(inTmp);
             ::chmod(QFile::encodeName(inTmp).constData(), 0777);
         },
         inTmp, false},
        {"a link to a folder of this user's",
         [&] {
             ::symlink(QFile::encodeName(elsewhere).constData(),
                       QFile::encodeName(inTmp).constData());
         },
         inCache, false},
        {"a file",
         [&] {
             QFile f(inTmp);
             f.open(QIODevice::WriteOnly);
         },
         inCache, false},
        {"another user's folder",
         [&] {
             QDir().mkpath(inTmp);
             ::chown(QFile::encodeName(inTmp).constData(), kNobody, kNobody);
             ::chmod(QFile::encodeName(inTmp).constData(), 0700);
         },
         inCache, true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !root)
            continue;
        removeEntry(inTmp);
        removeEntry(inCache);
        c.prepare();
        const std::string before = entryAt(inTmp);
        EXPECT_EQ(SingleInstance::defaultFolder(), c.folder) << c.what;
        EXPECT_EQ(entryAt(c.folder), own) << c.what;
        if (c.folder != inTmp) {
            EXPECT_EQ(entryAt(inTmp), before) << c.what << ": left as it was";
        }
        SingleInstance lock;
        EXPECT_TRUE(lock.acquire()) << c.what << ": " << lock.failure().toStdString();
        EXPECT_EQ(QFileInfo(lock.filePath()).absolutePath(), c.folder) << c.what;
    }
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing reached through the link";

    // Neither can be had: no lock at all, rather than one another user shares.
    removeEntry(inTmp);
    removeEntry(inCache);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(inTmp).constData()),
        0);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(inCache).constData()),
        0);
    EXPECT_EQ(SingleInstance::defaultFolder(), QString());
    SingleInstance none;
    EXPECT_FALSE(none.acquire());
    EXPECT_FALSE(none.heldByAnother());
    EXPECT_EQ(none.failure(), QStringLiteral("Нет папки, доступной только этому пользователю, "
                                             "для файла блокировки запуска"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(QDir::current().entryList({SingleInstance::lockName() + "*"}).isEmpty());

    // Another user's copy runs, Qt's runtime folder not its own either: this user's start is
    // not refused.
    if (!root)
        GTEST_SKIP() << "another user's copy needs root to start";
    removeEntry(inTmp);
    removeEntry(inCache);
    ASSERT_EQ(::mkdir(QFile::encodeName(qtRuntimeIn(tmp, kNobody)).constData(), 0700), 0);
    OtherCopy others(QString(), [] {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(1);
    });
    ASSERT_TRUE(others.locked());
    EXPECT_TRUE(QFile::exists(QDir(tmp).filePath(QStringLiteral("selvant-brindova-%1/%2.lock")
                                                     .arg(kNobody)
                                                     .arg(SingleInstance::lockName()))));
    SingleInstance mine;
    EXPECT_TRUE(mine.acquire()) << mine.failure().toStdString();
    EXPECT_FALSE(mine.heldByAnother());
}
