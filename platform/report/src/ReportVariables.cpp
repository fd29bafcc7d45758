/*
 * Keeps a report's variables in one flat list, where a category row, marked by a leading blank in
 * its name, is followed by the variables under it. Adding and setting keep that order, and lookups
 * scan the list from the start, ignoring case and passing over category rows.
 */
#include "report/ReportVariables.h"

namespace brindova::report {

void ReportVariables::addCategory(const QString& name) {
    const QString full = name.startsWith(QLatin1Char(' ')) ? name : QLatin1Char(' ') + name;
    for (const Entry& e : m_entries)
        if (e.name == full)
            return;
    m_entries.append({full, QVariant(), QString()});
}

// A variable that exists keeps its place and category, and `category` is then ignored.
void ReportVariables::set(const QString& name, const QVariant& value, const QString& category) {
    for (Entry& e : m_entries)
        if (!e.isCategory() && e.name.compare(name, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    const QString cat = category.trimmed();
    const QString full = QLatin1Char(' ') + cat;
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == full)
            at = i;
    if (at < 0) {
        m_entries.append({full, QVariant(), QString()});
        at = m_entries.size() - 1;
    }
    // After the last variable of the category.
    qsizetype pos = at + 1;
    // With rows " A", x, " B", y, a new variable of A goes in at 2, just before " B".
    while (pos < m_entries.size() && !m_entries[pos].isCategory())
        ++pos;
    m_entries.insert(pos, {name, value, cat});
}

void ReportVariables::remove(const QString& name) {
    m_entries.removeIf([&](const Entry& e) { return e.name == name; });
}

bool ReportVariables::contains(const QString& name) const {
    for (const Entry& e : m_entries)
        if (!e.isCategory() && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An unknown name gives an invalid QVariant; contains() tells it from a variable that holds one.
QVariant ReportVariables::value(const QString& name) const {
    for (const Entry& e : m_entries)
        if (!e.isCategory() && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.value;
    return {};
}

} // namespace brindova::report
