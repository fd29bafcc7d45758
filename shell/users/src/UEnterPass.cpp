/*
 * Asks who is logging in and checks the password, and lets the same user change it. The static
 * entry point shows the login dialog modally and turns its result code into an answer with a user
 * id. Every check and change goes through the shared login model; a database error is caught on
 * the way, shown in a box, and leaves the dialog open. The password change dialog is opened from
 * the login dialog for the user chosen there, and hands its new password back to the password
 * field.
 */
#include "shell/UEnterPass.h"

#include "shell/ErrorReport.h"
#include "shell/StringDictionary.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFrmEnterPass::TFrmEnterPass(TEnterPassModel& model, QWidget* parent)
    : TMyForm<QDialog>(parent), m_model(model) {
    setWindowTitle(QStringLiteral("Авторизация"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    CmbUser = new QComboBox;
    for (const auto& u : model.users())
        CmbUser->addItem(u.name, u.id);
    // Set after the list is filled, because an index has no effect while the combo box is empty.
    CmbUser->setCurrentIndex(model.preselected());
    EPass = new QLineEdit;
    EPass->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пользователь"), CmbUser);
    form->addRow(QStringLiteral("Пароль"), EPass);
    layout->addLayout(form);
    LPasswordError = new QLabel(QString::fromUtf8(TEnterPassModel::kWrongPassword));
    LPasswordError->setStyleSheet(QStringLiteral("color: #c00000"));
    // Hidden before fitToContents measures the dialog, so the first size leaves no gap for this
    // line.
    LPasswordError->setVisible(false);
    layout->addWidget(LPasswordError);

    auto* box = new QDialogButtonBox;
    box->addButton(QDialogButtonBox::Ok);
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnChangeDatabase =
        box->addButton(QStringLiteral("Сменить базу данных"), QDialogButtonBox::ActionRole);
    auto* help = box->addButton(QStringLiteral("Помощь"), QDialogButtonBox::HelpRole);
    auto* change = box->addButton(QStringLiteral("Сменить пароль"), QDialogButtonBox::ActionRole);
    // accept is virtual: naming the base class here still runs TFrmEnterPass::accept with its
    // password check.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Closes without looking at the password. The code 2 differs from Rejected (0) and Accepted
    // (1), which is how Run tells this exit from the other two.
    connect(btnChangeDatabase, &QPushButton::clicked, this, [this] { done(ChangeDatabaseResult); });
    connect(change, &QPushButton::clicked, this, [this] { changePassword(); });
    // No help topic opens yet: disabled rather than silent.
    help->setEnabled(false);
    layout->addWidget(box);
    fitToContents();
}

void TFrmEnterPass::fitToContents() {
    // Of fixed size, yet as large as what it shows: the wrong-password line takes its own room
    // rather than the list's and the password field's.
    layout()->activate();
    // Only the width has a lower bound: a hint of 380 by 150 gives 460 by 150, and one of 500 by
    // 170 stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

int TFrmEnterPass::chosenUserId() const {
    // 0 stands for "nobody chosen", as when the list of users is empty.
    return CmbUser->currentIndex() < 0 ? 0 : CmbUser->currentData().toInt();
}

void TFrmEnterPass::FormShow() {
    TMyForm<QDialog>::FormShow();
    // Applied at show time and not in the constructor, so Run can set the flag on a dialog already
    // built.
    btnChangeDatabase->setVisible(VisibleChangeDB);
    // move takes the top left corner, so half of the dialog's own size is subtracted from the
    // screen's centre.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    EPass->setFocus();
}

// Closes the dialog only on a match. A failed query returns early, before the wrong-password line
// could blame the user for a database error.
void TFrmEnterPass::accept() {
    bool matches = false;
    if (!RunGuarded(
            [&] { matches = m_model.passwordMatches(chosenUserId(), EPass->text()); },
            windowTitle(),
            [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); }))
        return;
    if (!matches) {
        // Only the first wrong attempt makes the dialog grow; later ones find the line visible and
        // keep the size.
        if (!LPasswordError->isVisible()) {
            LPasswordError->setVisible(true);
            fitToContents();
        }
        // Typing replaces the wrong password.
        EPass->setFocus();
        EPass->selectAll();
        return;
    }
    TMyForm<QDialog>::accept();
}

// Does nothing when no user is chosen. After a change the new password is put into the login
// field, so OK can follow without retyping; the login dialog itself stays open.
void TFrmEnterPass::changePassword() {
    if (CmbUser->currentIndex() < 0)
        return;
    TFrmReplacePass dlg(m_model, chosenUserId(), CmbUser->currentText(), this);
    if (dlg.exec() == QDialog::Accepted) {
        EPass->setText(dlg.EPass_New1->text());
        QMessageBox::information(this, windowTitle(),
                                 QString::fromUtf8(TEnterPassModel::kPasswordChanged));
    }
}

std::pair<TLoginEnvironment::DialogResult, int> TFrmEnterPass::Run(TEnterPassModel& model,
                                                                   bool showChangeDb) {
    using R = TLoginEnvironment::DialogResult;
    TFrmEnterPass dlg(model);
    dlg.VisibleChangeDB = showChangeDb;
    dlg.EPass->clear();
    int r = dlg.exec();
    // The id is filled in for Ok alone. Result 1 gives Ok with the chosen user, 2 gives
    // ChangeDatabase with 0, and anything else, such as 0 from Escape, gives Cancel with 0.
    if (r == QDialog::Accepted)
        return {R::Ok, dlg.chosenUserId()};
    if (r == ChangeDatabaseResult)
        return {R::ChangeDatabase, 0};
    return {R::Cancel, 0};
}

TFrmReplacePass::TFrmReplacePass(TEnterPassModel& model, int idSotr, const QString& name,
                                 QWidget* parent)
    : TMyForm<QDialog>(parent), m_model(model), m_id(idSotr) {
    // The user's name stands in the dialog; the title stays short enough for any title bar.
    setWindowTitle(QStringLiteral("Смена пароля"));
    setFixedContent(true);
    auto* form = new QFormLayout(this);
    auto* lname = new QLabel(name);
    form->addRow(QStringLiteral("Пользователь"), lname);
    // The fields are made without a parent; adding them to the form layout hands them to the
    // dialog, which then owns them.
    auto masked = [] {
        auto* e = new QLineEdit;
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    EPass_Old = masked();
    EPass_New1 = masked();
    EPass_New2 = masked();
    form->addRow(QStringLiteral("Старый пароль"), EPass_Old);
    form->addRow(QStringLiteral("Новый пароль"), EPass_New1);
    form->addRow(QStringLiteral("Повтор пароля"), EPass_New2);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
    message = [this](const QString& m) { QMessageBox::warning(this, windowTitle(), m); };
    error = [this](const QString& m) { QMessageBox::critical(this, windowTitle(), m); };
}

void TFrmReplacePass::accept() {
    using CR = TEnterPassModel::ChangeResult;
    // The starting value is never acted on: either the model's answer replaces it or the guarded
    // call fails and the method returns.
    CR result = CR::WrongOldPassword;
    // A database error (the row locked by another workstation, say) leaves the old password
    // stored; the dialog stays open to try again or cancel.
    if (!RunGuarded(
            [&] {
                result = m_model.changePassword(m_id, EPass_Old->text(), EPass_New1->text(),
                                                EPass_New2->text());
            },
            windowTitle(), [this](const QString& text) { error(text); }))
        return;
    // The new password is already stored when Changed arrives, so accept merely closes. Both
    // refusals leave the dialog open with the typed text in place.
    switch (result) {
    case CR::WrongOldPassword:
        message(Dict::WrongOldPassword);
        return;
    case CR::NewPasswordsDiffer:
        message(Dict::NewPasswordsDiffer);
        return;
    case CR::Changed:
        TMyForm<QDialog>::accept();
    }
}
