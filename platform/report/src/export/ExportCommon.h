#pragma once

#include "report/ReportExport.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace brindova::report::exporting {

// One export run: the chosen pages and where they go. A writer adds each file it finishes to
// `written`; the files of a failed run are removed.
struct ExportJob {
    const ReportDocument& document;
    std::vector<const DocPage*> pages;
    int firstPage = 1; // the report's number of pages[0]
    QString fileName;
    const ExportOptions& options;
    QStringList written;
};

// Writes the bytes through a temporary file that replaces the target only when complete.
void writeFile(ExportJob& job, const QString& fileName, const QByteArray& data);
[[noreturn]] void writeFailed(const QString& fileName, const QString& reason);

// For the libraries that write a file by its name: the file is written in a folder of its own
// beside the target and takes the target's name only when complete. The folder goes with
// whatever is left in it.
class ScratchFile {
public:
    // `pattern` names the folder (ending in "XXXXXX"), `name` the file in it.
    ScratchFile(ExportJob& job, const QString& pattern, const QString& name);
    const QByteArray& path() const { return m_path; }     // where the library writes
    const QByteArray& folder() const { return m_folder; } // for its own temporary files
    // Moves the finished file onto the target.
    void commit();

private:
    ExportJob& m_job;
    QTemporaryDir m_dir;
    QByteArray m_folder;
    QByteArray m_path;
};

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
