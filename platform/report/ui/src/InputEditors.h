#pragma once

#include <QDateEdit>
#include <QVariant>

namespace brindova::report {

// What a template's own input forms and the run's parameters dialog share.

// A date editor with its calendar, showing the value's date (today where it holds none).
QDateEdit* newDateEdit(const QVariant& value, QWidget* parent);
// The value an input editor hands the template's expressions: a spin box's number, a date edit's
// date, a date-and-time edit's moment, a check box's flag, a line edit's or combo box's text.
QVariant editorValue(const QWidget* editor);

} // namespace brindova::report
