/*
 * Lets the user edit the path, user name and password held in the object that BasaSettings()
 * returns by reference. FormShow copies these values into the fields, and done() copies them back
 * only when the dialog is accepted. In between, typing and the file picker touch nothing but the
 * fields, so cancelling leaves the settings as they were.
 */
#include "shell/USetupUser.h"

#include "shell/UTQFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmSetupUser::TFrmSetupUser(QWidget* parent) : TMyForm<QDialog>(parent) {
    setObjectName(QStringLiteral("FrmSetupUser"));
    setWindowTitle(QStringLiteral("Подключение к базе"));
    setFixedContent(true);

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    auto* page = new QWidget(Pages);
    Pages->addTab(page, QStringLiteral("Подключение"));

    auto* heading = new QLabel(QStringLiteral("Настройка подключения к базе"), page);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);

    EPath = new QLineEdit(page);
    EPath->setObjectName(QStringLiteral("EPath"));
    EPath->setMinimumWidth(360);
    auto* choose = new QPushButton(QStringLiteral("Выбрать"), page);
    choose->setObjectName(QStringLiteral("btnChoose"));
    connect(choose, &QPushButton::clicked, this, &TFrmSetupUser::ChooseFile);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(EPath, 1);
    pathRow->addWidget(choose);

    EUser = new QLineEdit(page);
    EUser->setObjectName(QStringLiteral("EUser"));
    EPass = new QLineEdit(page);
    EPass->setObjectName(QStringLiteral("EPass"));
    // Only the display is masked; text() still returns the characters typed, which done() relies
    // on.
    EPass->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Путь до базы:"), pathRow);
    form->addRow(QStringLiteral("Имя пользователя:"), EUser);
    form->addRow(QStringLiteral("Пароль:"), EPass);
    auto* pageLay = new QVBoxLayout(page);
    pageLay->addWidget(heading);
    pageLay->addLayout(form);
    pageLay->addStretch(1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Pages);
    lay->addLayout(buttons);
}

// Refilling from the settings drops text left over from an earlier showing that was cancelled.
void TFrmSetupUser::FormShow() {
    TMyForm<QDialog>::FormShow();
    const TBasaSettings& s = BasaSettings();
    EPath->setText(s.Path);
    EUser->setText(s.user);
    EPass->setText(s.pass);
    // EPath sits on the first page, so that page is brought forward before the field gets the
    // focus.
    Pages->setCurrentIndex(0);
    // The path is what is usually corrected.
    EPath->setFocus();
}

void TFrmSetupUser::ChooseFile() {
    // A name that does not exist yet is accepted, so that a new database can be named.
    QFileDialog dlg(this);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilter(QStringLiteral("FireBird (*.gdb *.fdb)"));
    // A name typed without a suffix gets this one: "base" comes back as "base.gdb".
    dlg.setDefaultSuffix(QStringLiteral("gdb"));
    // The folder of the path typed, or the user's home folder (never the working folder).
    const QFileInfo current(EPath->text().trimmed());
    // Only the folder has to exist, not the file: "/data/new.gdb" opens in /data if that is there.
    // An empty or relative path fails isAbsolute() and leads to the home folder.
    dlg.setDirectory(current.isAbsolute() && current.dir().exists() ? current.dir() : QDir::home());
    // Cancelling the picker keeps the text already in the field.
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        EPath->setText(dlg.selectedFiles().constFirst());
}

// QDialog sends both accept() and reject() through here, so this one override sees every such
// ending and r tells them apart. The settings are written before the base call because that call
// hides the dialog and emits its signals; whoever reacts to them, or continues after exec(),
// already finds the new values. Spaces around each of the three values are cut off.
void TFrmSetupUser::done(int r) {
    if (r == QDialog::Accepted) {
        TBasaSettings& s = BasaSettings();
        s.Path = EPath->text().trimmed();
        s.user = EUser->text().trimmed();
        s.pass = EPass->text().trimmed();
    }
    TMyForm<QDialog>::done(r);
}
