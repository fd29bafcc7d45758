#pragma once

#include "report/ReportDataSource.h"
#include "report/ReportDocument.h"
#include "report/ReportTemplate.h"
#include "report/ReportVariables.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class Clock;

namespace brindova::report {

// A function the program offers to templates, with the texts the designer shows.
struct ReportFunction {
    QString declaration; // "function Пропись(Value:integer):string"
    QString category;
    QString description;
    QString name; // taken from the declaration
    int minArgs = 0;
    int maxArgs = 0;
};

// Called with the function's name in upper case and the call's values.
using ReportFunctionHandler =
    std::function<QVariant(const QString& name, const QVariantList& args)>;

// The report object: one template, its variables and functions, and the data source; prepares
// the document that preview, printing and PDF paint.
class ReportEngine {
public:
    ReportEngine();

    void setDataSource(ReportDataSource* source) { m_source = source; }
    ReportDataSource* dataSource() const { return m_source; }

    // Throws ReportError; the previous template stays when the text is bad. An empty text gives
    // a new blank template.
    void loadTemplate(const QString& xml);
    QString saveTemplate() const { return writeTemplate(m_template); }
    void setTemplate(ReportTemplate report) { m_template = std::move(report); }
    const ReportTemplate& reportTemplate() const { return m_template; }
    ReportTemplate& reportTemplate() { return m_template; }

    ReportVariables& variables() { return m_variables; }
    const ReportVariables& variables() const { return m_variables; }

    // Throws ReportError when the declaration cannot be read.
    void addFunction(const QString& declaration, const QString& category,
                     const QString& description);
    const QList<ReportFunction>& functions() const { return m_functions; }
    void setFunctionHandler(ReportFunctionHandler handler) { m_handler = std::move(handler); }

    // The clock of DATE(), TIME(), NOW(); null (the default) is the system clock. The clock must
    // outlive the engine's runs.
    void setClock(const Clock* clock) { m_clock = clock; }

    // The template's parameters and the values of its forms with their default values
    // evaluated, for the run dialog and the forms.
    QVariantMap defaultParameterValues() const;

    // Lays the template out on pages. Missing parameters take their default values. Throws
    // ReportError with a message for the user.
    ReportDocument prepare(const QVariantMap& parameters = {}) const;
    // The same on other paper and margins (the preview's page setup); the template keeps its own.
    ReportDocument prepare(const QVariantMap& parameters, const PageSetup& setup) const;

    // Runs a dataset's statement with empty parameters to check it and list its columns.
    QueryResult checkDataset(const QString& name) const;

private:
    ReportTemplate m_template;
    ReportVariables m_variables;
    QList<ReportFunction> m_functions;
    ReportFunctionHandler m_handler;
    ReportDataSource* m_source = nullptr;
    const Clock* m_clock = nullptr;
};

} // namespace brindova::report
