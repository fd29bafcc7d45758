#pragma once

#include "shell/DatabaseBackup.h"
#include "shell/UMyForm.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The backup and restore dialog. OK runs the core's backup or restore; the dialog stays open
// when that says so. While the engine or the archive tool works, the interface keeps serving
// its events (timers of other windows run) and OK, Cancel, Esc and the close box do nothing.
class TFrmAdminDBBackup : public TMyForm<QDialog>, private DatabaseBackupView {
    Q_OBJECT
public:
    explicit TFrmAdminDBBackup(TFrmData& data, QWidget* parent = nullptr,
                               const Clock* clock = nullptr);

    // Backup (true, the default) or restore; the main window sets it before showing.
    bool is_backup = true;

    // Fills the file name, caption and labels for the mode.
    void FormShow() override;
    // The "…" button: the save dialog (backup) or the open dialog (restore) for archives.
    void BtnFileClick();
    DatabaseBackup& Core() { return m_core; }

    // How the dialog asks and tells: message boxes unless a test says otherwise.
    std::function<bool(const QString& text)> AskYesNo;
    std::function<void(const QString& text)> Message;

    QLineEdit* EFileName = nullptr;
    QToolButton* BtnFile = nullptr;
    QLineEdit* EPassword = nullptr;
    QLabel* LStatus = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* LLastCaption = nullptr;
    QLabel* LLast = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void done(int r) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool Confirm(const QString& text) override { return AskYesNo(text); }
    void ShowMessage(const QString& text) override { Message(text); }
    void SetStatus(const QString& text) override;
    void ClearMemo() override;
    void AddLine(const QString& line) override;
    void SetProgress(int percent) override;
    void setWorking(bool working);

    DatabaseBackup m_core;
    bool m_working = false;
};
