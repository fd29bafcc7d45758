/*
 * Checks the windows shown while the program starts: the splash, the dialog for a database whose
 * structure version differs from the program's, and the dialog for the connection settings. Each
 * test runs with a temporary settings folder, so a window that stores its layout cannot touch the
 * real settings. Dialogs that block are answered by a callback queued beforehand, which runs once
 * the dialog's event loop is going.
 */
#include "TextsFit.h"
#include "shell/UOldVerDlg.h"
#include "shell/USetupUser.h"
#include "shell/USplash.h"

#include "registry/SettingsStore.h"
#include "shell/UTQConvert.h"
#include "shell/UTQFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class StartupWindows : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setFolder(dir.path()); }
    void TearDown() override { SettingsStore::setFolder(QString()); }
    QTemporaryDir dir;
};

TEST_F(StartupWindows, SplashIsCentredWithVersion) {
    TFrmSplash s;
    s.CentreOnScreen();
    s.ShowFaded();
    EXPECT_EQ(s.size(), QSize(TFrmSplash::ClientWidth, TFrmSplash::ClientHeight));
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    // nearbyint rounds halves to the even number in the default rounding mode. With a splash 400
    // wide, a screen 1365 wide gives 482.5 and so 482, while 1367 gives 483.5 and so 484. Plain
    // integer division would give 483 for the second.
    EXPECT_EQ(s.x(), int(std::nearbyint(g.width() / 2.0 - s.width() / 2.0)));
    EXPECT_EQ(s.y(), int(std::nearbyint(g.height() / 2.0 - s.height() / 2.0)));
    EXPECT_EQ(s.lblVer->text(), ProgramVersionText());
    s.SetInfo(QStringLiteral("Подключение к базе ..."));
    EXPECT_EQ(s.LInfo->text(), QStringLiteral("Подключение к базе ..."));
    expectTextsFit(&s);
    // The splash is placed by the start-up and leaves no layout behind.
    s.close();
    EXPECT_FALSE(SettingsStore::contains(QStringLiteral("Forms/tfrmsplash"), "left"));
}

TEST_F(StartupWindows, OldVersionDialogOffersUpgradeOnlyForOlderDatabase) {
    TFrmOldVerDlg older(QStringLiteral("/data/club.fdb"), 1000000, 1000001);
    older.show();
    EXPECT_EQ(older.windowTitle(), QStringLiteral("Обратите внимание"));
    EXPECT_EQ(older.ChoiceCount(), 3);
    EXPECT_EQ(older.ChosenIndex(), 0);
    EXPECT_EQ(older.lblMessage->text(),
              QStringLiteral("/data/club.fdb\nВерсия структуры базы данных [1.0.0.0] ниже версии "
                             "программы [1.0.0.1]"));
    expectTextsFit(&older);

    TFrmOldVerDlg newer(QStringLiteral("srv:/data/club.fdb"), 2000000, 1000001);
    newer.show();
    // One choice fewer than above: the third is offered only when the database is older than the
    // program.
    EXPECT_EQ(newer.ChoiceCount(), 2);
    EXPECT_EQ(newer.lblMessage->text(),
              QStringLiteral("srv:/data/club.fdb\nВерсия структуры базы данных [2.0.0.0] выше "
                             "версии программы [1.0.0.1]"));
}

// A dialog that was not accepted gives 0 whatever was chosen. An accepted index is returned as it
// is, even -1 for no choice, except that index 2 with an older database becomes 3.
TEST(OldVersionAction, ResultsByChoice) {
    struct Case {
        bool accepted;
        int index;
        bool older;
        int expected;
    } const cases[] = {
        {false, 2, true, 0}, {true, 0, true, 0},   {true, 1, true, 1},  {true, 2, true, 3},
        {true, 2, false, 2}, {true, -1, true, -1}, {true, 1, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OldVersionActionFor(c.accepted, c.index, c.older), c.expected)
            << c.accepted << " " << c.index << " " << c.older;
}

// Answers the next modal dialog once it is up.
void whenModal(std::function<void(QWidget*)> act) {
    // Has to be queued before the call that opens the dialog, as that call blocks. The callback is
    // captured by value because this function has returned by the time it runs.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        // The assertion leaves only this lambda, so act is never called with a null window; the
        // test itself goes on.
        ASSERT_NE(w, nullptr);
        act(w);
    });
}

TEST_F(StartupWindows, AskOldVersionActionShowsTheDialogModally) {
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<TFrmOldVerDlg*>(w);
        ASSERT_NE(d, nullptr);
        d->Choose(2);
        d->findChild<QPushButton*>(QStringLiteral("btnNext"))->click();
    });
    // Database version 0 is below 1000001, so the third choice exists, and its index 2 comes back
    // as action 3.
    EXPECT_EQ(AskOldVersionAction(QStringLiteral("/b.fdb"), 0, 1000001), 3);

    // The window's close box ends the program whatever is chosen.
    whenModal([](QWidget* w) {
        static_cast<TFrmOldVerDlg*>(w)->Choose(1);
        w->close();
    });
    // Index 1 would give 1 if accepted, so the 0 can only come from the window having been closed.
    EXPECT_EQ(AskOldVersionAction(QStringLiteral("/b.fdb"), 2000000, 1000001), 0);
}

TEST_F(StartupWindows, SetupUserEditsTheSettingsInMemoryOnly) {
    // This changes shared state that outlasts the test, so a test that depends on these settings
    // has to set them itself.
    BasaSettings() = {QStringLiteral("/old/base.gdb"), QStringLiteral("SYSDBA"),
                      QStringLiteral("secret")};
    {
        TFrmSetupUser d;
        d.show();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Подключение к базе"));
        EXPECT_EQ(d.EPath->text(), QStringLiteral("/old/base.gdb"));
        EXPECT_EQ(d.EUser->text(), QStringLiteral("SYSDBA"));
        EXPECT_EQ(d.EPass->echoMode(), QLineEdit::Password);
        expectTextsFit(&d);
        d.EPath->setText(QStringLiteral("  /new/base.fdb "));
        d.EUser->setText(QStringLiteral(" clerk"));
        d.EPass->setText(QStringLiteral("pw "));
        // Rejecting has to leave the settings as they were, although all three fields were edited.
        d.reject();
    }
    EXPECT_EQ(BasaSettings().Path, QStringLiteral("/old/base.gdb"));
    {
        TFrmSetupUser d;
        d.show();
        d.EPath->setText(QStringLiteral("  /new/base.fdb "));
        d.EUser->setText(QStringLiteral(" clerk"));
        d.EPass->setText(QStringLiteral("pw "));
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    }
    EXPECT_EQ(BasaSettings().Path, QStringLiteral("/new/base.fdb"));
    EXPECT_EQ(BasaSettings().user, QStringLiteral("clerk"));
    // All three fields are trimmed on OK, the password too: "pw " becomes "pw", so a password
    // cannot begin or end with a space.
    EXPECT_EQ(BasaSettings().pass, QStringLiteral("pw"));
    EXPECT_FALSE(SettingsStore::contains(QString(), QStringLiteral("Path")));
}

TEST_F(StartupWindows, SetupUsersFileDialogOpensAtTheDatabaseOrInTheHomeFolder) {
    QTemporaryDir home, bases;
    const QByteArray oldHome = qgetenv("HOME");
    // Set before any dialog is created and valid for the whole process. encodeName turns the path
    // into the byte form the system uses for file names.
    qputenv("HOME", QFile::encodeName(home.path()));
    // Only a path whose folder exists on this machine opens there. A missing folder, a bare file
    // name, a path with a server in front and an empty field all lead to the home folder.
    const struct {
        QString path;
        QString folder;
    } cases[] = {
        {bases.filePath(QStringLiteral("base.fdb")), bases.path()},
        {bases.filePath(QStringLiteral("нет/base.fdb")), home.path()},
        {QStringLiteral("base.fdb"), home.path()}, // not the working folder
        {QStringLiteral("kassa-srv:/var/lib/firebird/base.fdb"), home.path()},
        {QString(), home.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TFrmSetupUser d;
        d.show();
        d.EPath->setText(c.path);
        QString opened;
        // Runs inside ChooseFile below, so the captured local is still alive. It notes the
        // starting folder and then cancels, which must leave the path field unchanged.
        whenModal([&opened](QWidget* w) {
            auto* files = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(files, nullptr);
            opened = files->directory().absolutePath();
            files->reject();
        });
        d.ChooseFile();
        EXPECT_EQ(opened, c.folder);
        EXPECT_EQ(d.EPath->text(), c.path);
        d.reject();
    }
    // Later tests in the same process would otherwise see a home folder that no longer exists. A
    // failed check in the loop does not leave this function, so the line is still reached.
    qputenv("HOME", oldHome);
}

} // namespace
