#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace brindova::report {

struct QueryResult {
    QStringList columns;
    QList<QVariantList> rows; // each row holds one value per column
};

// Where the datasets of a template get their rows. The program implements it over its database
// connection; the engine never builds SQL text from values: every value reaches the query as a
// named parameter (":NAME" in the statement, "NAME" in the map).
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;
    // Runs one SELECT; throws (any std::exception) on failure.
    virtual QueryResult query(const QString& sql, const QVariantMap& params) = 0;
};

// Rows held in memory, for tests, benchmarks and the designer's examples. A statement is matched
// by its text (blanks collapsed, case ignored); the rows are then filtered by every parameter
// whose name is also a column of the table.
class MemoryDataSource : public ReportDataSource {
public:
    void addTable(const QString& sql, const QueryResult& table);
    QueryResult query(const QString& sql, const QVariantMap& params) override;

    struct Call {
        QString sql;
        QVariantMap params;
    };
    const QList<Call>& calls() const { return m_calls; }

private:
    QList<QPair<QString, QueryResult>> m_tables;
    QList<Call> m_calls;
};

// Whether the text is one SELECT (or WITH ... SELECT) statement without the functions and
// clauses that change state: datasets only read, and a template that arrives from a file cannot
// slip a change of data into the program's connection. The text is read as the server reads it
// (FbSqlLexer.h), so no literal form hides a keyword from this check.
bool isSingleSelect(const QString& sql);

// The parameter names of a statement (":NAME", as the statement layer binds them), in order of
// first use; literals, quoted names and comments hold none.
QStringList sqlParameterNames(const QString& sql);

} // namespace brindova::report
