/*
 * Runs the database upgrade window against a scratch Firebird base, from its plain look to a real
 * upgrade and a failed one. The fixture prepares a base that lacks one index and has the data
 * module open it; calling the compare handler then makes the window find and repair the
 * difference. Where a case drives the window itself, lambdas stand in for its boxes, so texts are
 * collected and no modal box waits for a person. The last case goes through the static entry
 * point, where a real modal box must be answered by a timer queued beforehand.
 */
#include "shell/UUpdateBasa.h"

#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "registry/SettingsStore.h"
#include "shell/StringDictionary.h"
#include "shell/UData.h"
#include "shell/UTQFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {

namespace T = Dict::UpdateBasa;

QString sourceDbDir() {
    return QDir(QStringLiteral(BRINDOVA_SOURCE_DIR)).filePath(QStringLiteral("db"));
}

// Answers the next modal dialog once it is up.
void whenModal(std::function<void(QWidget*)> act) {
    // A zero timer fires only once an event loop runs, here the nested loop of the modal box, so
    // this has to be called before the call that opens the box. The ASSERT leaves just the lambda,
    // not the test.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        act(w);
    });
}

class UpdateBasaWindow : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setFolder(m_settings.path()); }
    void TearDown() override { SettingsStore::setFolder(QString()); }

    // A database built from basa.sql that lacks one index, opened by the data module.
    void openOldBase() {
        db.loadStructure();
        db.runScript(QStringLiteral("DROP INDEX IDX_SPR_TOV_NAME;"));
        db.conn().close();
        // OpenDataBase takes no arguments: the path and the login reach it through these shared
        // settings, so they are set first.
        BasaSettings() = {db.params().path, db.params().user, db.params().password};
        ASSERT_EQ(data.OpenDataBase(), 0);
    }

    // Members are destroyed in reverse order: the data module first, then the base it was
    // connected to, then the settings folder.
    QTemporaryDir m_settings;
    FbTestDb db;
    TFrmData data{sourceDbDir()};
};

TEST_F(UpdateBasaWindow, ShowsItsStatusWithoutButtonsAndWithoutBeingModal) {
    TFrmUpdateBasa w(data);
    w.show();
    EXPECT_EQ(w.windowTitle(), T::Caption);
    EXPECT_FALSE(w.isModal());
    EXPECT_TRUE(w.findChildren<QAbstractButton*>().isEmpty());
    bool heading = false;
    for (QLabel* l : w.findChildren<QLabel*>())
        heading = heading || l->text() == T::Heading;
    EXPECT_TRUE(heading);
    EXPECT_FALSE(w.is_error);

    w.IBDBExtract_oldProgressUpdate(10, 4);
    EXPECT_EQ(w.ProgressBar->maximum(), 10);
    EXPECT_EQ(w.ProgressBar->value(), 4);
    // The answer differs by statement: false for RECONNECT, true for an ordinary DDL statement.
    EXPECT_FALSE(w.IBSQLExec1StatementAdd(QStringLiteral("RECONNECT")));
    EXPECT_TRUE(w.IBSQLExec1StatementAdd(QStringLiteral("CREATE INDEX X ON T (A)")));

    QStringList shown, scripts;
    w.ShowMessage = [&](const QString& t) { shown << t; };
    w.ShowScript = [&](const QString& t) { scripts << t; };
    w.IBSQLExec1ErrorMessage(T::StatementError + QStringLiteral("\n\rнет такой таблицы"));
    w.IBSQLExec1LoadScript(QStringLiteral("DROP INDEX X^"));
    EXPECT_EQ(shown, QStringList({T::StatementError + QStringLiteral("\n\rнет такой таблицы")}));
    EXPECT_EQ(scripts, QStringList({QStringLiteral("DROP INDEX X^")}));
}

TEST_F(UpdateBasaWindow, AnUpgradeShowsTheScriptAndEndsDone) {
    openOldBase();
    TFrmUpdateBasa w(data);
    QStringList scripts, shown;
    w.ShowScript = [&](const QString& t) { scripts << t; };
    w.ShowMessage = [&](const QString& t) { shown << t; };
    w.show();
    w.BtnCompareClick();
    EXPECT_FALSE(w.is_error);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(w.LInfo->text(), T::Done);
    EXPECT_EQ(w.ProgressBar->value(), w.ProgressBar->maximum());
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_TRUE(scripts[0].contains(QStringLiteral("CREATE INDEX \"IDX_SPR_TOV_NAME\"")));
}

TEST_F(UpdateBasaWindow, AFailureSetsIsErrorAndShowsTheBox) {
    openOldBase();
    QTemporaryDir noScript;
    // An empty folder takes the place of the source db folder. Opening still succeeds, since it
    // uses the same settings, and the failure comes only with the comparison.
    TFrmData elsewhere(noScript.path());
    ASSERT_EQ(elsewhere.OpenDataBase(), 0);
    TFrmUpdateBasa w(elsewhere);
    QStringList shown;
    w.ShowMessage = [&](const QString& t) { shown << t; };
    w.show();
    w.BtnCompareClick();
    EXPECT_TRUE(w.is_error);
    EXPECT_EQ(w.LInfo->text(), T::Failed);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(T::Failed + QStringLiteral("\n\rFbError ") + T::WithMessage))
        << shown[0].toStdString();
}

TEST_F(UpdateBasaWindow, RunShowsTheScriptInAScrollingBoxAndTellsTheOutcome) {
    openOldBase();
    QString seen;
    bool scrolls = false;
    whenModal([&](QWidget* box) {
        auto* edit = box->findChild<QPlainTextEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isReadOnly());
        seen = edit->toPlainText();
        scrolls = edit->verticalScrollBar() != nullptr;
        // Clicking the button ends the box's modal loop; without it Run below would never return.
        box->findChild<QAbstractButton*>()->click();
    });
    EXPECT_TRUE(TFrmUpdateBasa::Run(data));
    EXPECT_TRUE(seen.contains(QStringLiteral("CREATE INDEX \"IDX_SPR_TOV_NAME\"")));
    EXPECT_TRUE(scrolls);
    // Asks the system catalogue through the module's own connection, so the index is proved to
    // exist and not merely to be named in the script.
    EXPECT_EQ(FbQuery(data.Basa, QStringLiteral("select count(*) from RDB$INDICES "
                                                "where RDB$INDEX_NAME = 'IDX_SPR_TOV_NAME'"))
                  .scalar()
                  .toInt(),
              1);
}

} // namespace
