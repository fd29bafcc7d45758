#pragma once

#include "report/ReportTemplate.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace brindova::report {

// One row of the designer's property table: what it edits, how the value is shown and how a
// typed text is read back. Rows point into the template they were made for.
struct PropertyRow {
    enum class Kind {
        Text,     // a QString as typed
        Number,   // a double, decimal point or comma
        Flag,     // a bool shown as да/нет
        Choice,   // a QString, one of `choices`
        Color,    // a QColor; empty for none
        LongText, // a QString edited in the text box under the table (SQL, a text's content)
    };

    QString name;    // stable key: "name", "width", ...
    QString caption; // what the user sees
    Kind kind = Kind::Text;
    std::function<QVariant()> get;
    // Stores a value of the row's kind; throws ReportError when the template refuses it.
    // Empty for a read-only row.
    std::function<void(const QVariant&)> set;
    QStringList choices;
};

// The value as the table shows it.
QString displayText(const PropertyRow& row);
// Reads the typed text by the row's kind and stores it; throws ReportError with the message for
// the user.
void setFromText(const PropertyRow& row, const QString& text);

// The rows of each part of a template, in the order the table lists them.
std::vector<PropertyRow> reportProperties(const ReportTemplate& report);
std::vector<PropertyRow> parameterProperties(ReportParameter& parameter);
std::vector<PropertyRow> datasetProperties(const ReportTemplate& report, ReportDataset& dataset);
std::vector<PropertyRow> pageProperties(ReportPage& page);
std::vector<PropertyRow> bandProperties(const ReportTemplate& report, ReportBand& band);
std::vector<PropertyRow> objectProperties(const ReportTemplate& report, ReportObject& object);
std::vector<PropertyRow> dialogProperties(ReportDialog& dialog);
std::vector<PropertyRow> controlProperties(ReportDialog& dialog, DialogControl& control);

// The names the designer gives band and object types.
QString bandCaption(BandType type);
QString objectCaption(ReportObject::Type type);
QString controlCaption(DialogControl::Type type);

} // namespace brindova::report
