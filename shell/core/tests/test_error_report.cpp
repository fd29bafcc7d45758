/*
 * Checks how a thrown error becomes a text for the user and a line in the log. ErrorText puts a
 * message in the program's words and an advice above the error's own text when the failure is a
 * known one, and otherwise gives that text alone. RunGuarded runs an action, catches what it
 * throws, logs it and passes the text to a callback if there is one. The fixture directs the log
 * to a temporary folder and reads the lines back from the file.
 */
#include "fb/FbError.h"
#include "shell/ErrorReport.h"
#include "shell/ULog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#include <cerrno>
#include <cstring>

namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Set before StartLog, so that the log is started in this test's folder.
        qputenv("BRINDOVA_DATA_DIR", QFile::encodeName(dir.path()));
        StartLog();
        // Without a log file, logLines() would return an empty list and the line counts below
        // would mean nothing.
        ASSERT_FALSE(LogFileName().isEmpty());
    }
    void TearDown() override { qunsetenv("BRINDOVA_DATA_DIR"); }
    static QStringList logLines() {
        QFile f(LogFileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Each line ends with CR LF, so the split leaves an empty piece at the end. Skipping it
        // makes the list size equal the number of lines.
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;
};

} // namespace

TEST(ErrorText, DatabaseErrorsGiveTheirOwnTextOthersWhat) {
    EXPECT_EQ(ErrorText(FbError(QStringLiteral("нет такой таблицы"), 335544569)),
              QStringLiteral("нет такой таблицы"));
    EXPECT_EQ(ErrorText(std::runtime_error("диск полон")), QStringLiteral("диск полон"));
}

TEST(ErrorText, FailuresTheUserCanActOnReadInTheProgramsWordsWithTheirOwnTextBeneath) {
    // The reason comes from strerror, so the text matches the system's own wording for a full disk
    // wherever the test runs.
    const std::string noSpace =
        std::string("Ошибка записи файла /tmp/w/temp.gbk: ") + std::strerror(ENOSPC);
    const std::runtime_error fileFull(noSpace);
    EXPECT_EQ(ErrorMessage(fileFull), QStringLiteral("На диске не осталось места"));
    EXPECT_EQ(ErrorDetails(fileFull), QString::fromStdString(noSpace));
    // Three parts, each starting on its own line: the message, the advice for this kind of failure
    // and the original text.
    EXPECT_EQ(ErrorText(fileFull), ErrorMessage(fileFull) + u'\n' +
                                       FbError::failureAdvice(FbFailure::DiskFull) + u'\n' +
                                       QString::fromStdString(noSpace));

    const FbError lost(QStringLiteral("Error writing data to the connection."),
                       std::vector<long>{335544727L /* isc_net_write_err */}, -902);
    EXPECT_EQ(ErrorMessage(lost), QStringLiteral("Нет связи с сервером базы данных"));
    EXPECT_EQ(ErrorDetails(lost), QStringLiteral("Error writing data to the connection."));
    EXPECT_TRUE(ErrorText(lost).endsWith(u'\n' + ErrorDetails(lost)));

    // For an error without wording of its own ErrorMessage is empty, and ErrorText must then be
    // the plain text with no blank line or advice around it.
    const FbError plain(QStringLiteral("Column unknown"), 335544569);
    EXPECT_EQ(ErrorMessage(plain), QString());
    EXPECT_EQ(ErrorText(plain), QStringLiteral("Column unknown"));
    const std::runtime_error other("Ошибка чтения архива: Not a zip archive");
    EXPECT_EQ(ErrorMessage(other), QString());
    EXPECT_EQ(ErrorText(other), QStringLiteral("Ошибка чтения архива: Not a zip archive"));
}

TEST(ErrorClassName, NamesTheClassAsTheSourceSpellsIt) {
    EXPECT_EQ(ErrorClassName(FbError(QStringLiteral("x"))), QStringLiteral("FbError"));
    EXPECT_EQ(ErrorClassName(std::runtime_error("x")), QStringLiteral("std::runtime_error"));
}

TEST(ErrorClassText, JoinsTheClassAndTheText) {
    EXPECT_EQ(ErrorClassText(FbError(QStringLiteral("нет такой таблицы"), 335544569)),
              QStringLiteral("FbError ошибка с сообщением : нет такой таблицы"));
}

TEST_F(ErrorReportTest, EveryThrowIsLoggedAsAnErrorAndShown) {
    // The last case throws an int, which carries no text, so the callback and the log both get
    // kUnknownErrorText.
    struct Case {
        std::function<void()> action;
        QString context;
        QString shown;   // empty: the action ran to its end
        QString logTail; // the log line after the time
    } cases[] = {
        {[] {}, QStringLiteral("ASprKassa"), {}, {}},
        {[] { throw FbError(QStringLiteral("lock conflict")); }, QStringLiteral("ASprKassa"),
         QStringLiteral("lock conflict"), QStringLiteral("ASprKassa: lock conflict")},
        {[] { throw std::runtime_error("нет связи"); },
         {},
         QStringLiteral("нет связи"),
         QStringLiteral("нет связи")},
        {[] { throw 42; }, QStringLiteral("Журнал действий"), QString::fromUtf8(kUnknownErrorText),
         QStringLiteral("Журнал действий: ") + QString::fromUtf8(kUnknownErrorText)},
    };
    for (const Case& c : cases) {
        // The log grows from case to case, so each case is judged by what it adds: no line when
        // the action ends normally, one when it throws.
        const qsizetype before = logLines().size();
        QStringList shown;
        const bool ran =
            RunGuarded(c.action, c.context, [&shown](const QString& t) { shown << t; });
        EXPECT_EQ(ran, c.shown.isEmpty()) << c.logTail.toStdString();
        EXPECT_EQ(shown, c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
        const QStringList lines = logLines();
        if (c.logTail.isEmpty()) {
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_TRUE(lines.last().contains(QStringLiteral(" :E: "))) << lines.last().toStdString();
        // The space fixes where the context or the text begins, so a longer word with the same
        // ending does not pass.
        EXPECT_TRUE(lines.last().endsWith(u' ' + c.logTail)) << lines.last().toStdString();
    }
}

TEST_F(ErrorReportTest, TheActionStartRunsBeforeEachOutermostActionOnItsThreadOnly) {
    QStringList order;
    SetGuardedActionStart([&] {
        order << QStringLiteral("start");
        // The start already counts as a running action. The guarded call inside it is therefore
        // nested and does not trigger the start again, which would otherwise recurse without end.
        EXPECT_TRUE(GuardedActionRunning());
        RunGuarded([&] { order << QStringLiteral("inside the start"); });
    });
    EXPECT_FALSE(GuardedActionRunning());
    // The outer call adds "start", "inside the start" and "action"; the nested one adds only its
    // own entry.
    RunGuarded([&] {
        order << QStringLiteral("action");
        RunGuarded([&] { order << QStringLiteral("nested"); });
    });
    // An outermost action on another thread does not run the start, so only "worker" is added.
    // Joining at once also keeps the two threads from touching the list at the same time.
    std::thread([&] { RunGuarded([&] { order << QStringLiteral("worker"); }); }).join();
    // A start that fails is logged, and the action runs all the same.
    SetGuardedActionStart([] { throw std::runtime_error("не подключиться"); });
    EXPECT_TRUE(RunGuarded([&] { order << QStringLiteral("after a failed start"); }));
    // The start is kept outside the fixture, so it is removed here or it would also run in later
    // tests.
    SetGuardedActionStart({});
    RunGuarded([&] { order << QStringLiteral("without a start"); });
    EXPECT_EQ(order, (QStringList{"start", "inside the start", "action", "nested", "worker",
                                  "after a failed start", "without a start"}));
    // The failed start wrote the last log line, and the actions after it added none.
    EXPECT_TRUE(logLines().last().endsWith(QStringLiteral(" не подключиться")));
}

TEST_F(ErrorReportTest, WithoutAShowTheErrorIsOnlyLogged) {
    // With no callback the error still does not leave RunGuarded: the result is false, and the log
    // line is its only trace.
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("при закрытии"); }));
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines().last().endsWith(QStringLiteral(" при закрытии")));
}
