#pragma once

#include "shell/UMyForm.h"

#include <QDialog>

class QLineEdit;
class QTabWidget;

// The connection settings dialog: edits the in-memory connection settings; they reach the
// registry only after a successful login.
class TFrmSetupUser : public TMyForm<QDialog> {
    Q_OBJECT
public:
    explicit TFrmSetupUser(QWidget* parent = nullptr);

    QTabWidget* Pages = nullptr;
    QLineEdit* EPath = nullptr;
    QLineEdit* EUser = nullptr;
    QLineEdit* EPass = nullptr;

    // Puts a chosen database file into the path field ("Выбрать").
    void ChooseFile();

protected:
    void FormShow() override;
    void done(int r) override;
};
