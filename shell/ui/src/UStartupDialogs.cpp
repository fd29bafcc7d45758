#include "shell/UStartupDialogs.h"

#include "shell/UOldVerDlg.h"
#include "shell/USetupUser.h"

#include <QMessageBox>

void TMessageBoxPrompts::ShowWarning(const QString& caption, const QString& text) {
    QMessageBox::warning(m_parent, caption, text);
}

bool TMessageBoxPrompts::AskYesNo(const QString& caption, const QString& text) {
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void TMessageBoxPrompts::ShowError(const QString& text) {
    QMessageBox::critical(m_parent, QString(), text);
}

bool TMessageBoxPrompts::AskRetryCancel(const QString& caption, const QString& text) {
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Retry | QMessageBox::Cancel,
                                 QMessageBox::Retry) == QMessageBox::Retry;
}

int TStartupLoopSteps::AskOldVersionAction(bool baseOlder) {
    Q_UNUSED(baseOlder); // the dialog compares the versions itself
    return ::AskOldVersionAction(m_data.Basa.params().path, m_data.base_ver, m_data.exe_ver,
                                 m_parent);
}

bool TStartupLoopSteps::ShowSetupUser() {
    TFrmSetupUser dlg(m_parent);
    return dlg.exec() == QDialog::Accepted;
}
