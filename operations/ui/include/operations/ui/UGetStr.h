#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Ввод строки": one line of text asked for under a bold centred label. The caller sets the
// label and the initial text, shows it modally and reads the edit after OK. When shown it
// focuses the edit with its whole text selected, so that typing replaces what was offered.
// A plain dialog: it keeps no stored layout.
class TFrmGetStr : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGetStr(QWidget* parent = nullptr);

    QLabel* LStr = nullptr;
    QLineEdit* EStr = nullptr;
    QPushButton* BOk = nullptr;     // "OK", the default button
    QPushButton* BCancel = nullptr; // "Отмена"

protected:
    void showEvent(QShowEvent* e) override;
};
