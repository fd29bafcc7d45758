#pragma once

#include "shell/UMyForm.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;

// The question shown when the database structure and the program differ in version.
class TFrmOldVerDlg : public TMyForm<QDialog> {
    Q_OBJECT
public:
    // baseOlder: the database structure is older than the program (the upgrade is offered).
    TFrmOldVerDlg(const QString& basePath, qint64 baseVer, qint64 exeVer,
                  QWidget* parent = nullptr);

    int ChoiceCount() const;
    // The chosen item (0 based), -1 when none.
    int ChosenIndex() const;
    void Choose(int index);

    QLabel* lblMessage = nullptr;
    QGroupBox* rgSelAct = nullptr;

private:
    QButtonGroup* m_choices = nullptr;
};

// The action for a closed old-version dialog: 0 close the program (also when the dialog was
// closed other than by "Далее"), 1 choose another database, 3 upgrade an older database, 2 the
// third choice for a newer one (not offered), -1 nothing chosen.
int OldVersionActionFor(bool accepted, int chosenIndex, bool baseOlder);

// Shows the old-version dialog modally and returns its action as above.
int AskOldVersionAction(const QString& basePath, qint64 baseVer, qint64 exeVer,
                        QWidget* parent = nullptr);
