/*
 * Makes date editors and reads values back from input widgets by their actual class, so forms can
 * treat their editors alike. It also turns a period check into a yes or no answer for an OK
 * button.
 */
#include "InputEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

namespace brindova::report {

QDateEdit* newDateEdit(const QVariant& value, QWidget* parent) {
    auto* e = new QDateEdit(parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // An invalid date, or a value that does not convert to one, shows today.
    e->setDate(value.toDate().isValid() ? value.toDate() : QDate::currentDate());
    return e;
}

QVariant editorValue(const QWidget* editor) {
    if (auto* s = qobject_cast<const QSpinBox*>(editor))
        return qint64(s->value());
    if (auto* d = qobject_cast<const QDoubleSpinBox*>(editor))
        return d->value();
    // A date edit is a date-and-time edit too: asked first, it gives its date alone.
    if (auto* de = qobject_cast<const QDateEdit*>(editor))
        return de->date();
    if (auto* dt = qobject_cast<const QDateTimeEdit*>(editor))
        return dt->dateTime();
    if (auto* c = qobject_cast<const QCheckBox*>(editor))
        return c->isChecked();
    if (auto* l = qobject_cast<const QLineEdit*>(editor))
        return l->text();
    if (auto* c = qobject_cast<const QComboBox*>(editor))
        return c->currentText();
    // A null pointer or a widget of another class ends here with an invalid value.
    return {};
}

bool periodRefused(const std::vector<PeriodPair>& periods, const QVariantMap& values,
                   const std::function<void(const QString&)>& message) {
    // An empty text from the check means that the periods are in order.
    const QString error = periodError(periods, values);
    if (error.isEmpty())
        return false;
    if (message)
        message(error);
    return true;
}

} // namespace brindova::report
