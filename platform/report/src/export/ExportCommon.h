#pragma once

#include "../ReplacingFile.h"
#include "report/ReportExport.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace brindova::report::exporting {

// One export run: the chosen pages and where they go. A writer puts each file it finishes in
// `pending`; they take their names together once the whole run has succeeded, so that a failed
// run leaves every older file of those names as it was.
struct ExportJob {
    const ReportDocument& document;
    std::vector<const DocPage*> pages;
    int firstPage = 1; // the report's number of pages[0]
    QString fileName;
    const ExportOptions& options;
    QStringList written;                                 // the names of the files, in order
    std::vector<std::unique_ptr<ReplacingFile>> pending; // finished, waiting for their names
    QStringList createdFolders;                          // removed again when the run fails
};

// Writes the bytes as the file `fileName` of the run (beside it until the run succeeds).
void writeFile(ExportJob& job, const QString& fileName, const QByteArray& data);
// A file of the run that a library writes through its descriptor; finished by the caller.
ReplacingFile& startFile(ExportJob& job, const QString& fileName);
// Makes the folder where it is missing; a folder made is removed again when the run fails.
void makeFolder(ExportJob& job, const QString& folder);
[[noreturn]] void writeFailed(const QString& fileName, const QString& reason);

// Layout units (1/96 inch) in other measures.
inline double toPoints(double units) {
    return units * 72.0 / kUnitsPerInch;
}
inline double toTwips(double units) {
    return units * 1440.0 / kUnitsPerInch;
}
inline double toMm(double units) {
    return units / kUnitsPerMm;
}
// A decimal number without exponent or trailing zeros, with a point.
QString decimal(double value, int digits = 3);
// The same of a number written with a point ("12.500" is "12.5", "-0.00" is "0").
QString withoutTrailingZeros(QString number);
// "#rrggbb".
QString hexColor(const QColor& color);
// A text item's text with its line breaks as "\n".
QString plainText(const DocItem& item);
// The picture of an image item as PNG bytes.
QByteArray pngBytes(const QImage& image);

// The pages' writers, one a format (PDF is written by the painter).
void writeHtml(ExportJob& job);
void writeXlsx(ExportJob& job);
void writeXmlSpreadsheet(ExportJob& job);
void writeRtf(ExportJob& job);
void writeText(ExportJob& job);
void writeImages(ExportJob& job, ExportFormat format);
void writeCsv(ExportJob& job);
void writeOds(ExportJob& job);
void writeOdt(ExportJob& job);
void writeDbf(ExportJob& job);

} // namespace brindova::report::exporting
