/*
 * Runs the upgrade of the database structure and shows its progress in a small window. Run opens
 * the window, does the whole upgrade inside BtnCompareClick and closes it again. The window passes
 * itself to RunStructureUpgrade, so status texts, progress, errors and scripts can come back
 * through its methods. As Run does not return to the event loop meanwhile, the status and progress
 * methods repaint their widgets directly.
 */
#include "shell/UUpdateBasa.h"

#include "shell/StringDictionary.h"
#include "shell/UData.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

namespace T = Dict::UpdateBasa;

TFrmUpdateBasa::TFrmUpdateBasa(TFrmData& data, QWidget* parent)
    : TMyForm<QDialog>(parent), m_data(data) {
    setObjectName(QStringLiteral("FrmUpdateBasa"));
    setWindowTitle(T::Caption);
    setModal(false);

    auto* heading = new QLabel(T::Heading, this);
    heading->setObjectName(QStringLiteral("Label1"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    LInfo = new QLabel(this);
    LInfo->setObjectName(QStringLiteral("LInfo"));
    // Half as wide again as the Executing text, 200 pixels giving 300, so that status texts up to
    // that width do not resize the window.
    LInfo->setMinimumWidth(fontMetrics().horizontalAdvance(T::Executing) * 3 / 2);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    // A range of 0 to 0 would show a busy bar; 0 to 1 at value 0 shows an empty one until progress
    // is reported.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);

    auto* texts = new QVBoxLayout;
    texts->addWidget(heading);
    texts->addWidget(LInfo);
    texts->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(Image, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(ProgressBar);

    ShowMessage = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    ShowScript = [this](const QString& script) {
        ShowScrollingText(this, T::ScriptCaption, script);
    };
}

// Returns true if the upgrade ended without an error. The explicit repaint draws the window before
// the long call starts.
bool TFrmUpdateBasa::Run(TFrmData& data, QWidget* parent) {
    TFrmUpdateBasa w(data, parent);
    w.show();
    w.repaint();
    w.BtnCompareClick();
    w.close();
    return !w.is_error;
}

void TFrmUpdateBasa::BtnCompareClick() {
    is_error = !RunStructureUpgrade(m_data.Basa, m_data.Trans(), m_data.BasaScriptPath(), *this);
}

void TFrmUpdateBasa::SetInfo(const QString& text) {
    LInfo->setText(text);
    LInfo->repaint();
}

void TFrmUpdateBasa::ShowFailure(const QString& text) {
    ShowMessage(text);
}

void TFrmUpdateBasa::IBDBExtract_oldProgressUpdate(int maximum, int position) {
    // The maximum goes first because setValue ignores a value out of range: with the initial
    // maximum of 1, position 50 of 200 would be lost.
    ProgressBar->setMaximum(maximum);
    ProgressBar->setValue(position);
    ProgressBar->repaint();
}

bool TFrmUpdateBasa::IBSQLExec1StatementAdd(const QString& sql) {
    return AcceptUpgradeStatement(sql);
}

void TFrmUpdateBasa::IBSQLExec1ErrorMessage(const QString& text) {
    ShowMessage(text);
}

void TFrmUpdateBasa::IBSQLExec1LoadScript(const QString& script) {
    ShowScript(script);
}

void ShowScrollingText(QWidget* parent, const QString& caption, const QString& text) {
    QDialog box(parent);
    box.setObjectName(QStringLiteral("ScrollingTextBox"));
    box.setWindowTitle(caption);
    auto* edit = new QPlainTextEdit(text, &box);
    edit->setReadOnly(true);
    // Without wrapping and in a fixed-width font the text keeps its lines and columns; long lines
    // scroll sideways.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* lay = new QVBoxLayout(&box);
    lay->addWidget(edit);
    lay->addWidget(buttons);
    box.resize(760, 520);
    box.exec();
}
