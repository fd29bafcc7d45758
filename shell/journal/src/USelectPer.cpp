/*
 * Asks for a start and an end date and refuses to close with OK while the start is later than the
 * end. Both buttons lead to done(), where PeriodProblem judges the dates; a refusal goes out
 * through the replaceable Message hook and leaves the dialog open for correction.
 */
#include "shell/USelectPer.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

QDateEdit* dateField(QWidget* parent) {
    auto* e = new QDateEdit(parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Only a starting value; the caller sets its own dates before showing the dialog.
    e->setDate(QDate::currentDate());
    return e;
}

} // namespace

TFrmSelectPer::TFrmSelectPer(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Период"));
    auto* form = new QFormLayout(this);
    CalBeg = dateField(this);
    CalBeg->setObjectName(QStringLiteral("CalBeg"));
    CalEnd = dateField(this);
    CalEnd->setObjectName(QStringLiteral("CalEnd"));
    form->addRow(QStringLiteral("Начало периода"), CalBeg);
    form->addRow(QStringLiteral("Окончание периода"), CalEnd);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
    Message = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
}

QString TFrmSelectPer::PeriodProblem(const QDate& beg, const QDate& end) {
    if (beg > end)
        return QStringLiteral("Начало периода не может быть позже его окончания");
    return {};
}

// accept() and reject() both end here, so OK cannot get round the check, while Cancel is never
// checked. Equal dates pass as a period of one day.
void TFrmSelectPer::done(int r) {
    if (r == QDialog::Accepted) {
        // A period that ends before it starts would list nothing, as if nothing had happened.
        if (const QString problem = PeriodProblem(CalBeg->date(), CalEnd->date());
            !problem.isEmpty()) {
            if (Message)
                Message(problem);
            CalBeg->setFocus();
            return;
        }
    }
    QDialog::done(r);
}

void TFrmSelectPer::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, such as a restore after minimising;
    // centring then would undo the user's own placing.
    if (e->spontaneous())
        return;
    // Centred on the screen, whoever opens it.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}
