/*
 * Tells the user that the version of a database is lower or higher than the program's and turns
 * the answer into an action number. AskOldVersionAction builds the dialog on the stack, runs it
 * modally, then passes the checked button's id to OldVersionActionFor. That id is the link between
 * the two halves: the constructor gives it out by list position, and the mapping switches on it.
 */
#include "shell/UOldVerDlg.h"

#include "shell/StringDictionary.h"
#include "shell/UTQConvert.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmOldVerDlg::TFrmOldVerDlg(const QString& basePath, qint64 baseVer, qint64 exeVer,
                             QWidget* parent)
    : TMyForm<QDialog>(parent) {
    setObjectName(QStringLiteral("FrmOldVerDlg"));
    setWindowTitle(QStringLiteral("Обратите внимание"));
    setFixedContent(true);
    const bool older = baseVer < exeVer;

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    const QString& sentence = older ? Dict::BaseVersionLower : Dict::BaseVersionHigher;
    // arg() works on the sentence alone, so a path that happens to contain "%1" is shown
    // unchanged.
    lblMessage->setText(basePath + QLatin1Char('\n') +
                        sentence.arg(VersionNumToStr(baseVer), VersionNumToStr(exeVer)));

    rgSelAct = new QGroupBox(this);
    rgSelAct->setObjectName(QStringLiteral("rgSelAct"));
    m_choices = new QButtonGroup(this);
    auto* choicesLay = new QVBoxLayout(rgSelAct);
    QStringList texts{Dict::CloseProgram, Dict::ChooseOtherBase};
    if (older)
        texts << Dict::UpgradeBaseToProgram;
    // The position becomes the button id, so new choices belong at the end. With base 5 and
    // program 7 the ids are 0 to 2; with base 7 and program 5 they are 0 and 1.
    for (int i = 0; i < texts.size(); ++i) {
        auto* rb = new QRadioButton(texts[i], rgSelAct);
        m_choices->addButton(rb, i);
        choicesLay->addWidget(rb);
    }
    // One button is checked from the start, so checkedId() does not return -1.
    m_choices->button(0)->setChecked(true);

    auto* next = new QPushButton(QStringLiteral("Далее"), this);
    next->setObjectName(QStringLiteral("btnNext"));
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(next);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lblMessage);
    lay->addWidget(rgSelAct);
    lay->addLayout(buttons);
    setMinimumWidth(580);
}

int TFrmOldVerDlg::ChoiceCount() const {
    return int(m_choices->buttons().size());
}

int TFrmOldVerDlg::ChosenIndex() const {
    return m_choices->checkedId();
}

void TFrmOldVerDlg::Choose(int index) {
    // An index without a button yields null and leaves the selection as it was.
    if (auto* b = m_choices->button(index))
        b->setChecked(true);
}

// A dialog that was not accepted gives 0, the same as the first choice, whatever is checked.
// Accepted with index 2 and an older base gives 3.
int OldVersionActionFor(bool accepted, int chosenIndex, bool baseOlder) {
    if (!accepted)
        return 0;
    switch (chosenIndex) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return baseOlder ? 3 : 2;
    default:
        return -1;
    }
}

int AskOldVersionAction(const QString& basePath, qint64 baseVer, qint64 exeVer, QWidget* parent) {
    TFrmOldVerDlg dlg(basePath, baseVer, exeVer, parent);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    return OldVersionActionFor(accepted, dlg.ChosenIndex(), baseVer < exeVer);
}
