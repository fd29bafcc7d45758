#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace brindova::report {

// Report variables in categories: a category is an entry whose name begins with a blank
// (" Общие"); the variables that follow it name that category without the blank.
class ReportVariables {
public:
    struct Entry {
        QString name;
        QVariant value;
        QString category; // empty for a category entry itself
        bool isCategory() const { return name.startsWith(QLatin1Char(' ')); }
    };

    void clear() { m_entries.clear(); }
    // Adds a category (name with its leading blank) unless it is there.
    void addCategory(const QString& name);
    // Sets a variable, adding it to the category (created when missing) when it is new.
    void set(const QString& name, const QVariant& value, const QString& category);
    void remove(const QString& name);
    bool contains(const QString& name) const;
    QVariant value(const QString& name) const;
    const QList<Entry>& entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
};

} // namespace brindova::report
