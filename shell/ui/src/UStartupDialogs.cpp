/*
 * Puts the questions and messages of the program's startup to the user in modal windows, each call
 * waiting for the answer. The message boxes reduce the pressed button to true or false, while the
 * loop steps pass on the answer of the version dialog unchanged and report whether the user setup
 * was accepted.
 */
#include "shell/UStartupDialogs.h"

#include "shell/StringDictionary.h"
#include "shell/UOldVerDlg.h"
#include "shell/USetupUser.h"

#include <QMessageBox>

void TMessageBoxPrompts::ShowWarning(const QString& caption, const QString& text) {
    QMessageBox::warning(m_parent, caption, text);
}

void TMessageBoxPrompts::ShowWarningDetails(const QString& caption, const QString& text,
                                            const QString& details) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, m_parent);
    box.setDetailedText(details);
    box.exec();
}

// No is the default, so a stray Enter does not agree. AskRetryCancel has Retry as its default
// instead.
bool TMessageBoxPrompts::AskYesNo(const QString& caption, const QString& text) {
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void TMessageBoxPrompts::ShowError(const QString& text) {
    // Captioned with the program's name, not with the name of its file.
    QMessageBox::critical(m_parent, Dict::ProgramName, text);
}

bool TMessageBoxPrompts::AskRetryCancel(const QString& caption, const QString& text) {
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Retry | QMessageBox::Cancel,
                                 QMessageBox::Retry) == QMessageBox::Retry;
}

int TStartupLoopSteps::AskOldVersionAction(bool baseOlder) {
    Q_UNUSED(baseOlder); // the dialog compares the versions itself
    // The leading :: picks the free function; without it the name would find this method, which
    // takes one argument.
    return ::AskOldVersionAction(m_data.Basa.params().path, m_data.base_ver, m_data.exe_ver,
                                 m_parent);
}

bool TStartupLoopSteps::ShowSetupUser() {
    TFrmSetupUser dlg(m_parent);
    return dlg.exec() == QDialog::Accepted;
}
