#pragma once

#include "report/ReportTemplate.h"

#include <QString>
#include <QVariantMap>

#include <vector>

namespace brindova::report {

// Two date values that a template asks as a period: the start must not be after the end.
struct PeriodPair {
    QString start;
    QString end;
    bool operator==(const PeriodPair&) const = default;
};

// The periods among a template's date parameters, known by their names: the same stem with
// "Нач" and "Кон" ("ДатаНач" and "ДатаКон", as the shipped templates name them), "Начало" and
// "Конец", "С" and "По", or "Beg"/"Begin"/"Start"/"From" and "End"/"To", after or before the stem.
std::vector<PeriodPair> parameterPeriods(const ReportTemplate& report);
// The periods of a form: each date control with a periodEnd, and date controls named as above.
std::vector<PeriodPair> dialogPeriods(const ReportDialog& dialog);

// The message for a period whose start is after its end among `values` (by name, case ignored);
// empty when every period is in order or not filled in.
QString periodError(const std::vector<PeriodPair>& periods, const QVariantMap& values);

} // namespace brindova::report
