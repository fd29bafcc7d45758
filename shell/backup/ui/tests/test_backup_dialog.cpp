/*
 * Drives the real dialog and its core against a small database in a temporary folder, through the
 * same widgets a user would touch. The fixture replaces the message boxes with functions that
 * record each text in asked or shown, so the tests run without waiting for a person and can
 * compare the exact questions and messages. A fixed clock makes the file names and dates
 * predictable. The tests cover opening in both modes, locking during work, a failed run, a backup
 * followed by a restore, the last-backup label and the starting folder of the file dialog.
 */
#include "../../tests/BackupTestSupport.h"
#include "base/Clock.h"
#include "shell/BackupTexts.h"
#include "shell/UAdminDBBackup.h"
#include "shell/UConsts.h"
#include "shell/UData.h"
#include "shell/UTQFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gmock/gmock.h>

namespace T = BackupText;

namespace {

// The dialog over the data module on a small database of its own, its boxes answered by the
// test.
class BackupDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-made fixture.
        ASSERT_TRUE(m_dir.isValid());
        const FbConnectParams p{m_dir.filePath(QStringLiteral("brinbase.fdb")),
                                QStringLiteral("SYSDBA"),
                                QStringLiteral("masterkey"),
                                {}};
        makeDatabase(p, QStringLiteral("create table T (ID integer not null primary key);\n"
                                       "insert into T values (1);\n"));
        // The settings must be in place before OpenDataBase(), which takes no arguments of its
        // own.
        BasaSettings() = {p.path, p.user, p.password};
        ASSERT_NE(data.OpenDataBase(), 2);
        // Makes the temporary folder the one in which the dialog proposes its archives.
        WriteConstsStr(T::BackupPathKey, m_dir.path());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Yes is the standing answer; a test that needs No replaces this function.
        dlg.AskYesNo = [this](const QString& text) {
            asked << text;
            return true;
        };
        dlg.Message = [this](const QString& text) { shown << text; };
    }
    // The default locale belongs to the whole process, so the one saved when the fixture was built
    // is put back for later tests.
    void TearDown() override { QLocale::setDefault(m_locale); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // dialog goes before the data module and the clock it refers to, and the folder goes after the
    // database opened in it.
    QTemporaryDir m_dir;
    QLocale m_locale;
    FixedClock clock{QDateTime(QDate(2026, 12, 16), QTime(13, 5, 7))};
    TFrmData data{QString()};
    TFrmAdminDBBackup dlg{data, nullptr, &clock};
    QStringList asked, shown;
};

} // namespace

TEST_F(BackupDialog, OpensForBackupWithTheDefaultNameAndForRestoreWithTheFolder) {
    // Leftovers planted before show() prove that showing the dialog clears both the password and
    // the status.
    dlg.EPassword->setText(QStringLiteral("left over"));
    dlg.LStatus->setText(QStringLiteral("left over"));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), T::BackupCaption);
    EXPECT_EQ(dlg.EFileName->text(),
              m_dir.path() + QStringLiteral("/SelvantBrindova_16.12.2026 13_05_07.zip"));
    EXPECT_TRUE(dlg.LLastCaption->isVisible());
    EXPECT_EQ(dlg.LLast->text(), T::LastBackupNone);
    EXPECT_EQ(dlg.EPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dlg.EPassword->text().isEmpty());
    EXPECT_TRUE(dlg.LStatus->text().isEmpty());
    EXPECT_TRUE(dlg.Memo->isReadOnly());
    dlg.reject();

    TFrmAdminDBBackup restore(data, nullptr, &clock);
    restore.is_backup = false;
    restore.show();
    EXPECT_EQ(restore.windowTitle(), T::RestoreCaption);
    // No backup has been made yet, so the restore proposes just the folder, with a slash at its
    // end.
    EXPECT_EQ(restore.EFileName->text(), m_dir.path() + QLatin1Char('/'));
    EXPECT_FALSE(restore.LLastCaption->isVisible());
    EXPECT_FALSE(restore.LLast->isVisible());
    restore.reject();
}

TEST_F(BackupDialog, WhileTheWorkRunsTimersFireAndNothingClosesTheDialog) {
    dlg.show();
    int ticks = 0;
    // Starts as true, so the check below fails if no tick ever looked at the buttons.
    bool buttonsEnabled = true;
    QTimer timer;
    // Each tick tries four ways to end the dialog. The accept() matters most: without the lock it
    // would start a second backup inside the first, and shown would then hold more than one
    // message.
    QObject::connect(&timer, &QTimer::timeout, &dlg, [&] {
        ++ticks;
        buttonsEnabled = dlg.BtnOk->isEnabled() || dlg.BtnCancel->isEnabled();
        // Cancel, Esc and the close box, all while the engine or the archive tool works.
        dlg.BtnCancel->click();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        dlg.close();
        dlg.accept();
    });
    // A zero interval fires whenever the event loop gets a turn, so ticks above zero prove that
    // events were served during the work. The click below returns only after the backup has ended.
    timer.start(0);
    dlg.BtnOk->click();
    // Stopped before events are served again: a tick with no work running would let accept() begin
    // another backup.
    timer.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(buttonsEnabled);
    // The backup ran to its end and closed the dialog with OK.
    EXPECT_EQ(shown, QStringList{T::BackupDone});
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(
        QFile::exists(m_dir.filePath(QStringLiteral("SelvantBrindova_16.12.2026 13_05_07.zip"))));
    // The table made in SetUp is called T, so the stage line must carry that name.
    EXPECT_THAT(dlg.Memo->toPlainText().toStdString(),
                ::testing::HasSubstr(T::Stage::BackupData.arg("T").toStdString()));
    EXPECT_THAT(dlg.Memo->toPlainText().toStdString(),
                ::testing::Not(::testing::HasSubstr("gbak")));
    EXPECT_EQ(dlg.ProgressBar->value(), 100);
}

TEST_F(BackupDialog, AFailureKeepsTheDialogOpenForAnotherTry) {
    // An ordinary file takes the place of the folder, so a path that goes through it cannot hold
    // an archive.
    QFile blocker(m_dir.filePath(QStringLiteral("файл")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dlg.show();
    dlg.EFileName->setText(m_dir.filePath(QStringLiteral("файл/b.zip")));
    dlg.BtnOk->click();
    EXPECT_EQ(shown, QStringList{T::FolderMissing.arg(m_dir.filePath(QStringLiteral("файл")))});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.BtnOk->isEnabled());
    EXPECT_TRUE(dlg.BtnCancel->isEnabled());
    // Cancel works again only because the failed run cleared the working flag; otherwise done()
    // would return early.
    dlg.BtnCancel->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(BackupDialog, RestoreThatSucceededClosesWithOk) {
    const QString zip = m_dir.filePath(QStringLiteral("b.zip"));
    dlg.show();
    dlg.EFileName->setText(zip);
    dlg.BtnOk->click();
    // The rest needs a finished archive, so the test stops here without one.
    ASSERT_EQ(dlg.result(), QDialog::Accepted);

    TFrmAdminDBBackup restore(data, nullptr, &clock);
    // The copied functions still write to the fixture's lists, so asked and shown collect the
    // texts of both dialogs in order: first the backup's, then the restore's.
    restore.AskYesNo = dlg.AskYesNo;
    restore.Message = dlg.Message;
    restore.is_backup = false;
    restore.show();
    // The restore proposes the backup just made.
    EXPECT_EQ(restore.EFileName->text(), zip);
    restore.BtnOk->click();
    EXPECT_EQ(asked, (QStringList{T::AskNoPassword, T::AskRestore}));
    // The replaced database is kept beside the new one, its name extended with the clock's time:
    // 13:05:07 becomes 13-05-07.
    EXPECT_EQ(shown, (QStringList{T::BackupDone,
                                  T::RestoreDone + QLatin1Char('\n') +
                                      T::PreviousKept.arg(m_dir.filePath(QStringLiteral(
                                          "brinbase.fdb.before-restore-2026-12-16_13-05-07")))}));
    EXPECT_EQ(restore.result(), QDialog::Accepted);
    EXPECT_FALSE(data.Basa.isOpen());

    // An archive moved away since is not proposed: its folder is.
    ASSERT_TRUE(QFile::rename(zip, m_dir.filePath(QStringLiteral("moved.zip"))));
    TFrmAdminDBBackup again(data, nullptr, &clock);
    again.is_backup = false;
    // The restore left the database closed, so it is opened again before the next dialog is shown.
    data.OpenDataBase();
    again.show();
    EXPECT_EQ(again.EFileName->text(), m_dir.path() + QLatin1Char('/'));
    again.reject();
}

TEST_F(BackupDialog, ShowsTheLastBackupAndAsksBeforeAnUnprotectedCopy) {
    dlg.show();
    EXPECT_EQ(dlg.LLast->text(), T::LastBackupNone);
    const QString zip = m_dir.filePath(QStringLiteral("b.zip"));
    dlg.EFileName->setText(zip);
    // Answering No to the missing password must end the run with no message, no archive and the
    // dialog still open.
    dlg.AskYesNo = [this](const QString& text) {
        asked << text;
        return false;
    };
    dlg.BtnOk->click();
    EXPECT_EQ(asked, QStringList{T::AskNoPassword});
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(QFile::exists(zip));

    dlg.EPassword->setText(QStringLiteral("пароль"));
    dlg.BtnOk->click();
    EXPECT_EQ(shown, QStringList{T::BackupDone});
    // Still a single question: with a password typed, the second run had no reason to ask.
    EXPECT_EQ(asked, QStringList{T::AskNoPassword});

    TFrmAdminDBBackup next(data, nullptr, &clock);
    next.show();
    // The label shows the time and the bare file name; the full path is left to the tooltip.
    EXPECT_EQ(next.LLast->text(), QStringLiteral("16.12.2026 13:05:07, b.zip"));
    EXPECT_EQ(next.LLast->toolTip(), zip);
    next.reject();
}

TEST_F(BackupDialog, TheFileDialogOpensInTheFoldersOfTheNameOrTheHomeFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // On Unix QDir::homePath() reads HOME, so a temporary folder stands in for the user's own
    // until the end of the test.
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString archives = m_dir.filePath(QStringLiteral("Архивы"));
    ASSERT_TRUE(QDir().mkpath(archives));
    // The cases are a file in an existing folder, a file in a missing one, a relative name, a
    // folder with a slash at its end, and an empty field. The first and the fourth open their own
    // folder, the others the home folder.
    const struct {
        bool backup;
        QString name;
        QString folder;
    } cases[] = {
        {true, archives + QStringLiteral("/b.zip"), archives},
        {true, m_dir.filePath(QStringLiteral("нет папки/b.zip")), home.path()},
        {true, QStringLiteral("b.zip"), home.path()},
        {false, archives + QLatin1Char('/'), archives},
        {false, QString(), home.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TFrmAdminDBBackup d(data, nullptr, &clock);
        d.is_backup = c.backup;
        d.show();
        // Set after show(), because showing the dialog fills in a proposed name and would
        // overwrite it.
        d.EFileName->setText(c.name);
        QString opened;
        // BtnFileClick() blocks until the file dialog closes, so the look inside is queued
        // beforehand and runs in that dialog's own event loop. If no file dialog is found, opened
        // stays empty and the folder check fails.
        QTimer::singleShot(0, &d, [&opened] {
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                opened = files->directory().absolutePath();
                files->reject();
            }
        });
        d.BtnFileClick();
        EXPECT_EQ(opened, c.folder);
        EXPECT_EQ(d.EFileName->text(), c.name); // nothing chosen, nothing changed
        d.reject();
    }
    qputenv("HOME", oldHome);
}
