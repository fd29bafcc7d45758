/*
 * Builds the dialog's widgets by hand and connects them to the backup core, which reports back
 * through the view methods at the end. OK travels through accept() to done(), which locks the
 * controls, runs the backup or the restore inside RunGuarded, unlocks, and closes the dialog if
 * the core returned true. The m_working flag joins done() and closeEvent(): while it is set, both
 * refuse to close. Set is_backup before FormShow() runs, because the captions, the proposed name
 * and the visible labels depend on it.
 */
#include "shell/UAdminDBBackup.h"

#include "shell/BackupTexts.h"
#include "shell/ErrorReport.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace T = BackupText;

// The core receives this dialog as its view before the constructor body has made a single widget.
// The view methods write to those widgets, so the core must not call them until the body has run.
TFrmAdminDBBackup::TFrmAdminDBBackup(TFrmData& data, QWidget* parent, const Clock* clock)
    : TMyForm<QDialog>(parent), m_core(data, *this, clock) {
    setObjectName(QStringLiteral("FrmAdminDBBackup"));
    setWindowTitle(T::Caption);
    setModal(true);

    LLastCaption = new QLabel(T::LastBackupLabel, this);
    LLastCaption->setObjectName(QStringLiteral("LLastCaption"));
    LLast = new QLabel(T::LastBackupNone, this);
    LLast->setObjectName(QStringLiteral("LLast"));
    // The archive's name; its whole path is in the tooltip. Nothing here widens the dialog.
    LLast->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LLast->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* fileLabel = new QLabel(T::FileLabel, this);
    EFileName = new QLineEdit(this);
    EFileName->setObjectName(QStringLiteral("EFileName"));
    EFileName->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);
    fileLabel->setBuddy(EFileName);
    BtnFile = new QToolButton(this);
    BtnFile->setObjectName(QStringLiteral("BtnFile"));
    BtnFile->setText(QStringLiteral("…"));
    connect(BtnFile, &QToolButton::clicked, this, [this] { BtnFileClick(); });

    auto* passwordLabel = new QLabel(T::PasswordLabel, this);
    EPassword = new QLineEdit(this);
    EPassword->setObjectName(QStringLiteral("EPassword"));
    EPassword->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(EPassword);

    LStatus = new QLabel(this);
    LStatus->setObjectName(QStringLiteral("LStatus"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // A long line stays on one row and is read by scrolling sideways.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BtnOk = buttons->button(QDialogButtonBox::Ok);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = buttons->button(QDialogButtonBox::Cancel);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Both slots end in the virtual done(), so the lock and the work there cover the buttons as
    // well as direct calls of accept() and reject().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(LLastCaption, 0, 0);
    grid->addWidget(LLast, 0, 1, 1, 2);
    grid->addWidget(fileLabel, 1, 0);
    grid->addWidget(EFileName, 1, 1);
    grid->addWidget(BtnFile, 1, 2);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(EPassword, 2, 1, 1, 2);
    // The middle column takes the extra width, so the name field grows while the labels and the
    // "…" button keep theirs.
    grid->setColumnStretch(1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(LStatus);
    lay->addWidget(Memo, 1);
    lay->addWidget(ProgressBar);
    lay->addWidget(buttons);
    resize(640, 420);

    // No is the default button, so pressing Enter without reading does not agree to anything.
    AskYesNo = [this](const QString& text) {
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    Message = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
}

void TFrmAdminDBBackup::FormShow() {
    TMyForm<QDialog>::FormShow();
    if (is_backup) {
        EFileName->setText(m_core.DefaultFileName());
        setWindowTitle(T::BackupCaption);
        // Without a record the label falls back to the "none" text and the tooltip is emptied, so
        // nothing remains from an earlier showing.
        const std::optional<LastBackupRecord> last = m_core.LastBackup();
        LLast->setText(last ? last->text() : T::LastBackupNone);
        LLast->setToolTip(last ? last->file : QString());
    } else {
        EFileName->setText(m_core.RestoreFileName());
        setWindowTitle(T::RestoreCaption);
    }
    LLastCaption->setVisible(is_backup);
    LLast->setVisible(is_backup);
    // A password typed during an earlier showing must not be applied to the next archive
    // unnoticed.
    EPassword->clear();
    LStatus->clear();
}

// Starts the file dialog in a folder that exists. With an existing folder /a, "/a/b.zip" and "/a/"
// both give /a, while "b.zip", an empty field or "/missing/b.zip" give the home folder. The field
// changes only when a file is chosen.
void TFrmAdminDBBackup::BtnFileClick() {
    const QString current = EFileName->text().trimmed();
    const QFileInfo info(current);
    // The folder of the name typed when there is one, else the user's home folder (never the
    // program's working folder).
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (current.isEmpty() || !info.isAbsolute() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog dlg(this);
    dlg.setNameFilter(T::FileFilter);
    dlg.setDefaultSuffix(T::FileSuffix);
    dlg.setDirectory(folder);
    if (is_backup) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog's own question would come before the one OK asks.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        // A name that is itself a folder has no file part to propose, so nothing is preselected.
        if (!info.isDir() && !info.fileName().isEmpty())
            dlg.selectFile(info.fileName());
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
    }
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        EFileName->setText(dlg.selectedFiles().constFirst());
}

// OK, Cancel and Esc meet here. The first check also stops a nested accept() from starting a
// second run while the first still serves events. With OK, the dialog closes only after the core
// has reported success.
void TFrmAdminDBBackup::done(int r) {
    if (m_working)
        return;
    if (r == QDialog::Accepted) {
        setWorking(true);
        // Assigned only when the core returns, so a call cut short by an exception counts as not
        // finished.
        bool finished = false;
        RunGuarded(
            [&] {
                finished = is_backup ? m_core.Backup(EFileName->text(), EPassword->text())
                                     : m_core.Restore(EFileName->text(), EPassword->text());
            },
            {}, Message);
        // Unlocked before the result is looked at, so a failed run leaves the fields and buttons
        // ready for another try.
        setWorking(false);
        if (!finished) {
            // The step named there is over; the memo keeps how far it got.
            LStatus->clear();
            return;
        }
    }
    TMyForm<QDialog>::done(r);
}

void TFrmAdminDBBackup::closeEvent(QCloseEvent* e) {
    if (m_working) {
        e->ignore();
        return;
    }
    TMyForm<QDialog>::closeEvent(e);
}

// Disabled buttons alone would not be enough, since Esc and the close box do not pass through
// them; the flag stops those. The fields become read-only instead of disabled, so their text can
// still be selected.
void TFrmAdminDBBackup::setWorking(bool working) {
    m_working = working;
    BtnOk->setEnabled(!working);
    BtnCancel->setEnabled(!working);
    BtnFile->setEnabled(!working);
    EFileName->setReadOnly(working);
    EPassword->setReadOnly(working);
}

void TFrmAdminDBBackup::SetStatus(const QString& text) {
    LStatus->setText(text);
    // Painted now: the step it names has begun, whatever the queue still holds.
    LStatus->repaint();
}

void TFrmAdminDBBackup::ClearMemo() {
    Memo->clear();
}

void TFrmAdminDBBackup::AddLine(const QString& line) {
    Memo->appendPlainText(line);
}

// A negative percent means the share is unknown and turns the bar into a busy indicator. The next
// known value restores the 0 to 100 range first: -1 and then 40 shows movement, then 40 percent. A
// value above 100 leaves the bar as it was, because QProgressBar ignores values outside its range.
void TFrmAdminDBBackup::SetProgress(int percent) {
    if (percent < 0) {
        ProgressBar->setRange(0, 0); // moving, with no share known
        return;
    }
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(percent);
}
