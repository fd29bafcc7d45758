/*
 * Exercises the program's log from start to failure: how a start picks and creates its file, how a
 * line is laid out, and when a problem reaches the message handler. Each test points the data
 * folder at a temporary directory through an environment variable, calls StartLog, writes lines
 * and reads back the file that LogFileName names. The log and its handler are shared by the whole
 * process, so the fixture sets both up before a test and detaches them afterwards. Failures are
 * provoked for real, by an impossible folder path or by a file size limit, and judged by the
 * messages collected.
 */
#include "shell/ULog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Gives each test an empty data folder and a handler that gathers the log's messages in a list.
// The variable must be set before StartLog, because the tests expect the new file under this
// folder.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("BRINDOVA_DATA_DIR", QFile::encodeName(dir.path()));
        SetLogMessageHandler([this](const QString& m) { messages.append(m); });
    }
    void TearDown() override {
        // The handler captures the fixture, which is destroyed after the test. Left in place, it
        // would append to a dead list on the next message.
        SetLogMessageHandler({});
        qunsetenv("BRINDOVA_DATA_DIR");
    }
    QString logDir() const { return dir.path() + QStringLiteral("/Selvant/LOG/"); }
    // Reads the file of the latest start. A file that cannot be opened and an empty file both give
    // an empty array, so tests that need a file check LogFileName first.
    static QByteArray content() {
        QFile f(LogFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Makes the log fail to start: the data folder lies under a plain file.
    void breakDataDir() {
        QString blocker = dir.filePath(QStringLiteral("plain"));
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A plain file cannot contain a folder, so creating anything below this path fails
        // whatever rights the user running the tests has.
        qputenv("BRINDOVA_DATA_DIR", QFile::encodeName(blocker + QStringLiteral("/data")));
    }

    QTemporaryDir dir;
    QStringList messages;
};

const QString kWriteError = QStringLiteral("Ошибка записи log файла!!!");

} // namespace

TEST_F(LogTest, StartMakesTheFoldersAndANewUniquelyNamedFile) {
    StartLog();
    ASSERT_FALSE(LogFileName().isEmpty());
    QFileInfo fi(LogFileName());
    EXPECT_TRUE(fi.exists());
    // Starting writes no header; the file stays empty until the first line.
    EXPECT_EQ(fi.size(), 0);
    // absolutePath() has no slash at the end while logDir() has one, hence the added character.
    EXPECT_EQ(fi.absolutePath() + u'/', logDir());
    // Named after the program and the start, listed in the order of the starts.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Brindova_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.log$"))
                    .match(fi.fileName())
                    .hasMatch())
        << fi.fileName().toStdString();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LogTest, StartsInTheSameSecondGetFilesOfTheirOwn) {
    QSet<QString> names;
    // Names carry a time only to the second, and twenty quick starts are likely to share one. The
    // set of names and the folder listing must both reach 20, so no start may reuse or overwrite
    // an earlier file.
    for (int i = 0; i < 20; ++i) {
        StartLog();
        WriteLog(QStringLiteral("start %1").arg(i));
        names.insert(LogFileName());
    }
    EXPECT_EQ(names.size(), 20);
    EXPECT_EQ(QDir(logDir()).entryList(QDir::Files).size(), 20);
    // Each file holds only its own run's line.
    EXPECT_TRUE(content().contains("start 19"));
    EXPECT_FALSE(content().contains("start 18"));
}

TEST_F(LogTest, ExistingLogFolderIsUsedAsItIs) {
    ASSERT_TRUE(QDir().mkpath(logDir()));
    // A file of an older version, named as it named them.
    QFile old(logDir() + QStringLiteral("Bri1.TMP"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old run\r\n");
    old.close();

    StartLog();
    ASSERT_FALSE(LogFileName().isEmpty());
    EXPECT_NE(QFileInfo(LogFileName()).fileName(), QStringLiteral("Bri1.TMP"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old run\r\n");
}

TEST_F(LogTest, LinesWithAndWithoutKind) {
    StartLog();
    WriteLog(QStringLiteral("Попытка подключения к базе /data/brinbase.gdb"));
    WriteLogKind(u'E', QStringLiteral("Ошибка подключения"));
    // An empty text still makes a full line: date, kind, time and the separating space, which is
    // why kindI ends in a space.
    WriteLogKind(u'I', QString());
    const QString text = QString::fromUtf8(content());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Three lines, each closed by CR LF, split into four parts, the last one empty. A missing
    // final CR LF would give three parts.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_TRUE(lines[3].isEmpty()); // every line ends with CR LF
    // <date> <time> <text> and <date> :<kind>: <time> <text>, in the user's regional formats
    const QString date =
        QRegularExpression::escape(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    // Accepts one or two hour digits, characters attached to the seconds and one further word, so
    // 9:05:07, 09:05:07 and 9:05:07 PM all match, whatever locale the tests run under.
    const QString time = QStringLiteral("\\d{1,2}:\\d{2}:\\d{2}\\S*( \\S+)?");
    QRegularExpression plain(u'^' + date + u' ' + time +
                             QStringLiteral(" Попытка подключения к базе /data/brinbase.gdb$"));
    QRegularExpression kindE(u'^' + date + QStringLiteral(" :E: ") + time +
                             QStringLiteral(" Ошибка подключения$"));
    QRegularExpression kindI(u'^' + date + QStringLiteral(" :I: ") + time + QStringLiteral(" $"));
    EXPECT_TRUE(plain.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(kindE.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(kindI.match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_FALSE(text.contains(u'\n' + QString(u'\n')));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LogTest, FailedStartRaisesOneMessageAndLaterLinesAreDropped) {
    breakDataDir();
    StartLog();
    EXPECT_TRUE(LogFileName().isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error start log")});
    WriteLog(QStringLiteral("lost"));
    WriteLogKind(u'E', QStringLiteral("lost"));
    EXPECT_EQ(messages.size(), 1); // dropped without a message
}

TEST_F(LogTest, MessageRaisedBeforeAHandlerExistsIsDeliveredLater) {
    // Removes the handler SetUp installed, so the failed start has nobody to tell and its message
    // must be kept.
    SetLogMessageHandler({});
    breakDataDir();
    StartLog();
    EXPECT_TRUE(messages.isEmpty());
    QStringList late;
    // Registering a handler hands over the kept message during the call itself; the list is
    // checked right after, with no event loop in between.
    SetLogMessageHandler([&](const QString& m) { late.append(m); });
    EXPECT_EQ(late, QStringList{QStringLiteral("Error start log")});
    // Delivered once only.
    SetLogMessageHandler([&](const QString& m) { late.append(m); });
    EXPECT_EQ(late.size(), 1);
}

// A full disk, simulated with the process's file size limit: the first failed line raises the
// message, further failures stay quiet until a line is written again.
TEST_F(LogTest, FailingWritesRaiseOneMessageUntilAWriteSucceeds) {
    StartLog();
    WriteLog(QStringLiteral("first"));
    const qint64 size = QFileInfo(LogFileName()).size();
    // The size comes from the file system while the log is still in use, so this shows that a line
    // reaches the file at once and is not held in a buffer.
    ASSERT_GT(size, 0);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write merely fails and the log can report it.
    auto oldSig = std::signal(SIGXFSZ, SIG_IGN);
    // Switches the limit on at the log's present size, so that even one more byte is refused, or
    // back to the saved value. Only the soft limit changes; lowering the hard one could not be
    // undone without privileges.
    auto limit = [&](bool on) {
        rlimit r = saved;
        if (on)
            r.rlim_cur = rlim_t(QFileInfo(LogFileName()).size());
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    };

    limit(true);
    WriteLog(QStringLiteral("fails 1"));
    WriteLogKind(u'E', QStringLiteral("fails 2"));
    WriteLog(QStringLiteral("fails 3"));
    // The limit covers regular files written by this process, possibly including redirected test
    // output, so it is lifted before the next expectation can print.
    limit(false);
    EXPECT_EQ(messages, QStringList{kWriteError});

    // This success ends the first run of failures. The next failure therefore raises a second
    // message, while "fails 5" after it stays quiet.
    WriteLog(QStringLiteral("written again"));
    EXPECT_EQ(messages.size(), 1);
    limit(true);
    WriteLog(QStringLiteral("fails 4"));
    WriteLog(QStringLiteral("fails 5"));
    limit(false);
    std::signal(SIGXFSZ, oldSig);
    EXPECT_EQ(messages, (QStringList{kWriteError, kWriteError}));

    QByteArray text = content();
    EXPECT_TRUE(text.contains("first"));
    EXPECT_TRUE(text.contains("written again"));
    // Lines refused under the limit are lost for good; they are not kept and written once there is
    // room.
    EXPECT_FALSE(text.contains("fails"));
}

TEST_F(LogTest, RussianRegionalFormatsGiveDayMonthYearAndTimeWithoutZone) {
    // A default-constructed QLocale copies the current default, which is restored before the
    // checks so that a mismatch does not leave later tests in Russian formats.
    QLocale old;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    StartLog();
    WriteLogKind(u'I', QStringLiteral("Зал 1"));
    QLocale::setDefault(old);
    const QString line = QString::fromUtf8(content());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} :I: \\d{1,2}:\\d\\d:\\d\\d "
                                          "Зал 1\\r\\n$"))
            .match(line)
            .hasMatch())
        << line.toStdString();
}
