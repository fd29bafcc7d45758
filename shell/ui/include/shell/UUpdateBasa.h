#pragma once

#include "shell/StructureUpgrade.h"
#include "shell/UMyForm.h"

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class TFrmData;

// The upgrade window: shown without being modal for the length of one structure upgrade, with
// no buttons; its status line and progress bar repaint themselves while the upgrade blocks
// the interface.
class TFrmUpdateBasa : public TMyForm<QDialog>, public StructureUpgradeView {
    Q_OBJECT
public:
    explicit TFrmUpdateBasa(TFrmData& data, QWidget* parent = nullptr);

    // Creates the window, shows it, runs one upgrade and closes it: true when it succeeded.
    static bool Run(TFrmData& data, QWidget* parent = nullptr);

    // Runs one upgrade of the data module's database to the program's basa.sql.
    void BtnCompareClick();
    bool is_error = false;

    // Progress of reading, comparing and executing.
    void IBDBExtract_oldProgressUpdate(int maximum, int position);
    // A statement that would reconnect is refused; every other one runs.
    bool IBSQLExec1StatementAdd(const QString& sql);
    // "(ошибка)", a line feed, a carriage return and the statement's error.
    void IBSQLExec1ErrorMessage(const QString& text);
    // The difference script, shown whole in a scrolling box.
    void IBSQLExec1LoadScript(const QString& script);

    // How the window shows its messages and the script: boxes unless a test says otherwise.
    std::function<void(const QString& text)> ShowMessage;
    std::function<void(const QString& script)> ShowScript;

    QLabel* LInfo = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* Image = nullptr;

private:
    void SetInfo(const QString& text) override;
    void ProgressUpdate(int maximum, int position) override {
        IBDBExtract_oldProgressUpdate(maximum, position);
    }
    bool StatementAdd(const QString& sql) override { return IBSQLExec1StatementAdd(sql); }
    void ErrorMessage(const QString& text) override { IBSQLExec1ErrorMessage(text); }
    void LoadScript(const QString& script) override { IBSQLExec1LoadScript(script); }
    void ShowFailure(const QString& text) override;

    TFrmData& m_data;
};

// A modal box with a long text the user can scroll through and select, and OK.
void ShowScrollingText(QWidget* parent, const QString& caption, const QString& text);
