/*
 * Asks for a report's declared parameters in one modal form and hands the answers back by name.
 * The constructor picks an editor from each parameter's type string and records the pair in
 * m_editors, from which values() rebuilds the map. Accepting passes through done(), where a
 * refused period keeps the form open, and ask() changes the caller's map after acceptance alone.
 */
#include "report/ui/ReportParametersDialog.h"

#include "InputEditors.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

#include <limits>

namespace brindova::report {

ReportParametersDialog::ReportParametersDialog(const ReportTemplate& report,
                                               const QVariantMap& values, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Параметры отчета"));
    auto* form = new QFormLayout;
    for (const ReportParameter& p : report.parameters) {
        const QVariant v = values.value(p.name);
        QWidget* w = nullptr;
        if (p.type == QLatin1String("integer")) {
            auto* e = new QSpinBox(this);
            // A spin box starts with the range 0 to 99 and clamps to it, so the range is widened
            // before the value is set; otherwise 2500 would turn into 99.
            e->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            e->setValue(v.toInt());
            w = e;
        } else if (p.type == QLatin1String("number")) {
            auto* e = new QDoubleSpinBox(this);
            e->setRange(-1e12, 1e12);
            // Two decimals also round what is shown and returned: 1.005 cannot be kept exactly.
            e->setDecimals(2);
            e->setValue(v.toDouble());
            w = e;
        } else if (p.type == QLatin1String("date")) {
            w = newDateEdit(v, this);
        } else if (p.type == QLatin1String("datetime")) {
            auto* e = new QDateTimeEdit(this);
            e->setCalendarPopup(true);
            e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
            // A missing or unreadable value starts at the present moment.
            e->setDateTime(v.toDateTime().isValid() ? v.toDateTime()
                                                    : QDateTime::currentDateTime());
            w = e;
        } else if (p.type == QLatin1String("boolean")) {
            auto* e = new QCheckBox(this);
            e->setChecked(v.toBool());
            w = e;
        } else {
            // Any other type name, an unknown one included, is edited as plain text.
            auto* e = new QLineEdit(v.toString(), this);
            e->setMinimumWidth(240);
            w = e;
        }
        w->setObjectName(p.name);
        form->addRow((p.caption.isEmpty() ? p.name : p.caption) + QLatin1Char(':'), w);
        m_editors.push_back({p, w});
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setLayout(form);
    m_periods = parameterPeriods(report);
    Message = [this](const QString& t) { QMessageBox::warning(this, windowTitle(), t); };
}

void ReportParametersDialog::done(int result) {
    // Two dates named as a period's start and end ("ДатаНач", "ДатаКон"): a start after the end
    // would print an empty report as if nothing had happened.
    if (result == QDialog::Accepted && periodRefused(m_periods, values(), Message))
        return;
    QDialog::done(result);
}

QVariantMap ReportParametersDialog::values() const {
    QVariantMap out;
    for (const Editor& e : m_editors)
        out.insert(e.parameter.name, editorValue(e.widget));
    return out;
}

bool ReportParametersDialog::ask(const ReportTemplate& report, QVariantMap& values,
                                 QWidget* parent) {
    ReportParametersDialog dialog(report, values, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The map is replaced, not merged: keys that are not parameters of the report are gone
    // afterwards.
    values = dialog.values();
    return true;
}

} // namespace brindova::report
