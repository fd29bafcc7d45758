/*
 * Shows a report template's own dialogs one after another and gathers the entries into one map of
 * values. The constructor turns the controls into widgets and keeps each input control with its
 * widget in m_editors, from which values() reads the entries back by control name. Ok and Cancel
 * both end in done(), which keeps the form open while a period is refused. askAll() chains the
 * forms, so a later one starts with what was entered in the earlier ones.
 */
#include "report/ui/ReportDialogForm.h"

#include "InputEditors.h"
#include "report/ReportText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace brindova::report {

namespace {

// QVariantMap finds keys by exact case, so the map is scanned instead: a control named "Date" also
// finds "DATE". With no match the result is an invalid QVariant, which the editors read as empty
// text or an unchecked box.
QVariant valueOf(const QVariantMap& values, const QString& name) {
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

} // namespace

ReportDialogForm::ReportDialogForm(const ReportDialog& dialog, const QVariantMap& values,
                                   QWidget* parent)
    : QDialog(parent), m_periods(dialogPeriods(dialog)) {
    setWindowTitle(dialog.caption.isEmpty() ? text("Параметры отчета") : dialog.caption);
    auto* form = new QFormLayout;
    for (const DialogControl& c : dialog.controls) {
        const QVariant v = valueOf(values, c.name);
        QWidget* w = nullptr;
        switch (c.type) {
        case DialogControl::Type::Label: {
            auto* label = new QLabel(c.caption, this);
            label->setWordWrap(true);
            form->addRow(label);
            // A label has nothing to read back, so it skips the naming and m_editors below, where
            // w would still be null.
            continue;
        }
        case DialogControl::Type::Edit: {
            auto* e = new QLineEdit(v.toString(), this);
            e->setMinimumWidth(240);
            w = e;
            break;
        }
        case DialogControl::Type::Combo: {
            auto* e = new QComboBox(this);
            e->addItems(c.items);
            const int at = int(c.items.indexOf(v.toString()));
            // A value that is not in the list falls back to the first item; an empty list leaves
            // nothing selected (-1).
            e->setCurrentIndex(at >= 0 ? at : (c.items.isEmpty() ? -1 : 0));
            w = e;
            break;
        }
        case DialogControl::Type::Date:
            w = newDateEdit(v, this);
            break;
        case DialogControl::Type::Check: {
            auto* e = new QCheckBox(c.caption, this);
            e->setChecked(v.toBool());
            w = e;
            break;
        }
        }
        w->setObjectName(c.name);
        // A check box already carries its caption, so it takes a whole row without a label.
        if (c.type == DialogControl::Type::Check)
            form->addRow(w);
        else
            form->addRow((c.caption.isEmpty() ? c.name : c.caption) + QLatin1Char(':'), w);
        m_editors.push_back({c, w});
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(text("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setLayout(form);
    // A form of fixed content: as large as its controls, nothing to maximise.
    form->setSizeConstraint(QLayout::SetFixedSize);
    Message = [this](const QString& t) { QMessageBox::warning(this, windowTitle(), t); };
}

QVariantMap ReportDialogForm::values() const {
    QVariantMap out;
    for (const Editor& e : m_editors)
        out.insert(e.control.name, editorValue(e.widget));
    return out;
}

void ReportDialogForm::done(int result) {
    // A period that ends before it starts would print an empty report as if nothing had happened.
    if (result == QDialog::Accepted && periodRefused(m_periods, values(), Message))
        return;
    QDialog::done(result);
}

bool ReportDialogForm::askAll(const ReportTemplate& report, QVariantMap& values, QWidget* parent) {
    // Entries collect in a copy, so Cancel on the second form also drops those of the first and
    // the caller's map stays as it was.
    QVariantMap entered = values;
    for (const ReportDialog& d : report.dialogs) {
        ReportDialogForm form(d, entered, parent);
        if (form.exec() != QDialog::Accepted)
            return false;
        const QVariantMap v = form.values();
        for (auto it = v.constBegin(); it != v.constEnd(); ++it)
            entered.insert(it.key(), it.value());
    }
    values = entered;
    return true;
}

} // namespace brindova::report
