/*
 * Shows a small modal dialog with one date field and hands the picked date back to the caller,
 * with a null QDate standing for a cancelled choice.
 */
#include "operations/sales/ui/USelectDate.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmSelectDate::TFrmSelectDate(QWidget* parent) : TMyForm<QDialog>(parent) {
    setWindowTitle(QStringLiteral("Выбор даты"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("Выберите дату"), this));
    CalDate = new QDateEdit(this);
    CalDate->setObjectName(QStringLiteral("CalDate"));
    CalDate->setCalendarPopup(true);
    CalDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    box->addWidget(CalDate);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Sets the caption by hand, so it stays Russian even when no Qt translation is loaded.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    setMinimumWidth(260);
}

// Blocks until the dialog closes; callers must test the result with isValid() before using it. An
// invalid starting date is ignored by QDateEdit, which then keeps its own default.
QDate TFrmSelectDate::Choose(const QDate& date, QWidget* parent) {
    TFrmSelectDate dlg(parent);
    dlg.CalDate->setDate(date);
    // Escape and the window's close button also end in Rejected, so they count as Cancel.
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.CalDate->date();
}
