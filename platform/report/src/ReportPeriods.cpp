/*
 * Finds which date values form a period and checks that no period starts after it ends. Pairs come
 * from the names of date parameters or dialog fields, and for dialogs also from an explicitly set
 * period end. periodError then takes such pairs together with the entered values. Names are
 * matched without regard to case.
 */
#include "report/ReportPeriods.h"

#include "report/ExpressionValue.h"
#include "report/ReportError.h"
#include "report/ReportText.h"

#include <algorithm>
#include <optional>

namespace brindova::report {

namespace {

struct Marker {
    const char* start;
    const char* end;
};

// Words that mark a start and its end, tried from the left for each name. "ДатаС" looks for
// "ДатаПо", and "BeginDate" for "EndDate".
const Marker kMarkers[] = {{"Начало", "Конец"}, {"Нач", "Кон"},   {"С", "По"},   {"Begin", "End"},
                           {"Beg", "End"},      {"Start", "End"}, {"From", "To"}};

// The names given with their date-ness, paired by stem and marker.
std::vector<PeriodPair> byNames(const std::vector<QString>& dates) {
    std::vector<PeriodPair> out;
    // Returns the name as it was declared, not as it was built from the marker, or an empty string
    // when there is no such date.
    auto has = [&](const QString& name) {
        for (const QString& d : dates)
            if (d.compare(name, Qt::CaseInsensitive) == 0)
                return d;
        return QString();
    };
    for (const QString& name : dates) {
        for (const Marker& m : kMarkers) {
            const QString start = text(m.start), end = text(m.end);
            QString other;
            // The name must be longer than the marker, so a date called just "From" pairs with
            // nothing. The ending is tried first, then the beginning.
            if (name.size() > start.size() && name.endsWith(start, Qt::CaseInsensitive))
                other = has(name.left(name.size() - start.size()) + end);
            if (other.isEmpty() && name.size() > start.size() &&
                name.startsWith(start, Qt::CaseInsensitive))
                other = has(end + name.mid(start.size()));
            if (!other.isEmpty()) {
                const PeriodPair pair{name, other};
                if (std::find(out.begin(), out.end(), pair) == out.end())
                    out.push_back(pair);
                // The first marker that finds a partner settles the name; a marker that matches
                // without a partner lets the next ones try.
                break;
            }
        }
    }
    return out;
}

// Map keys are compared one by one because a QVariantMap lookup respects case.
std::optional<QVariant> find(const QVariantMap& values, const QString& name) {
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

} // namespace

std::vector<PeriodPair> parameterPeriods(const ReportTemplate& report) {
    std::vector<QString> dates;
    for (const ReportParameter& p : report.parameters)
        if (p.type == QLatin1String("date") || p.type == QLatin1String("datetime"))
            dates.push_back(p.name);
    return byNames(dates);
}

// Explicit pairs go first and pairs guessed from names are added after them, leaving out those
// already listed.
std::vector<PeriodPair> dialogPeriods(const ReportDialog& dialog) {
    std::vector<QString> dates;
    std::vector<PeriodPair> out;
    for (const DialogControl& c : dialog.controls) {
        if (c.type != DialogControl::Type::Date)
            continue;
        dates.push_back(c.name);
        if (!c.periodEnd.isEmpty())
            out.push_back({c.name, c.periodEnd});
    }
    for (const PeriodPair& p : byNames(dates))
        if (std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    return out;
}

// Returns the message for the first period whose start is later than its end, or an empty string.
// Equal ends pass. A period with a missing or null end is skipped, as is one whose value cannot be
// converted: its ReportError is caught here so that the remaining periods are still checked.
QString periodError(const std::vector<PeriodPair>& periods, const QVariantMap& values) {
    for (const PeriodPair& p : periods) {
        const auto start = find(values, p.start), end = find(values, p.end);
        if (!start || !end || start->isNull() || end->isNull())
            continue;
        try {
            if (values::toDateTime(*start) > values::toDateTime(*end))
                return text("Начало периода не может быть позже его окончания");
        } catch (const ReportError&) {
        }
    }
    return {};
}

} // namespace brindova::report
