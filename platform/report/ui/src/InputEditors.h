#pragma once

#include "report/ReportPeriods.h"

#include <QDateEdit>
#include <QVariant>

#include <functional>
#include <vector>

namespace brindova::report {

// What a template's own input forms and the run's parameters dialog share.

// A date editor with its calendar, showing the value's date (today where it holds none).
QDateEdit* newDateEdit(const QVariant& value, QWidget* parent);
// The value an input editor hands the template's expressions: a spin box's number, a date edit's
// date, a date-and-time edit's moment, a check box's flag, a line edit's or combo box's text.
QVariant editorValue(const QWidget* editor);
// Whether OK is refused for a period among the values whose start is after its end; the reason
// goes to `message` where one is set.
bool periodRefused(const std::vector<PeriodPair>& periods, const QVariantMap& values,
                   const std::function<void(const QString&)>& message);

} // namespace brindova::report
