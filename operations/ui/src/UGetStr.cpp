/*
 * Asks for one line of text under a bold, centred, wrapping caption, with the caption and the text
 * left to the caller.
 */
#include "operations/ui/UGetStr.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmGetStr::TFrmGetStr(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ввод строки"));
    auto* layout = new QVBoxLayout(this);
    LStr = new QLabel(this);
    LStr->setObjectName(QStringLiteral("LStr"));
    LStr->setAlignment(Qt::AlignCenter);
    LStr->setWordWrap(true);
    QFont bold = LStr->font();
    bold.setBold(true);
    LStr->setFont(bold);
    EStr = new QLineEdit(this);
    EStr->setObjectName(QStringLiteral("EStr"));
    auto* box = new QDialogButtonBox(this);
    BOk = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BCancel = box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    BOk->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(LStr);
    layout->addWidget(EStr);
    layout->addWidget(box);
    setMinimumWidth(420);
}

void TFrmGetStr::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; the cursor and selection are then left as the user had them.
    if (e->spontaneous())
        return;
    // Selecting the whole text lets the first key typed replace what was proposed.
    EStr->setFocus(Qt::OtherFocusReason);
    EStr->selectAll();
}
