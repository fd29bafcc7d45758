#pragma once

#include "report/ReportDocument.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

class Clock;

namespace brindova::report {

// The files a prepared report can be written to. Every writer works from the prepared pages
// alone, without windows.
enum class ExportFormat {
    Pdf,
    Html,
    Xlsx,
    Xml, // Excel 2003 XML spreadsheet
    Rtf,
    Text,
    Gif,
    Tiff,
    Jpeg,
    Bmp,
    Png,
    Csv,
    Ods,
    Odt,
    Dbf,
};

enum class TextEncoding { Utf8, Windows1251 };

// What the options dialog of an export asks. Each writer reads only the fields that concern it.
struct ExportOptions {
    int fromPage = 0; // 1-based, inclusive; 0 for the first and the last page
    int toPage = 0;
    QString title;                // the document's title where the format keeps one
    const Clock* clock = nullptr; // the date files keep (DBF, OpenDocument); null: the system's
    // Tables (spreadsheets, text, CSV, DBF): page headers only where first printed and no page
    // footers, so that the rows run on as one list.
    bool continuous = false;
    // HTML: a file a page with the pictures in a folder beside it, instead of one file.
    bool htmlFilePerPage = false;
    // Pictures of the pages.
    int imageDpi = 150;
    int jpegQuality = 90;
    bool tiffMultiPage = true; // all pages in one TIFF file
    // CSV.
    QChar csvSeparator = QLatin1Char(';');
    TextEncoding csvEncoding = TextEncoding::Utf8;
};

struct ExportFormatInfo {
    ExportFormat format;
    QString id;      // a stable name: "pdf", "xlsx", ...
    QString caption; // the menu's text
    QString extension;
    QString filter; // for the file dialog
};

const std::vector<ExportFormatInfo>& exportFormats();
const ExportFormatInfo& exportFormatInfo(ExportFormat format);
// The options a format starts with: CSV and DBF list the rows continuously.
ExportOptions defaultExportOptions(ExportFormat format);

// Writes the chosen pages of the document in the format; returns every file written (several for
// pictures of several pages and for HTML a file a page). Each is written beside its name and
// takes it when the whole run has been written and checked. Throws ReportError with a message
// for the user naming the cause; older files of those names are then left as they were.
QStringList exportReport(const ReportDocument& document, ExportFormat format,
                         const QString& fileName, const ExportOptions& options = {});

// The file names of the pages when a format writes a file a page: "Отчет.png" gives
// "Отчет_1.png", "Отчет_2.png", ...
QString pageFileName(const QString& fileName, int page);

// Text in Windows-1251; a character it has no code for becomes "?".
QByteArray toWindows1251(const QString& text);
QString fromWindows1251(const QByteArray& bytes);

} // namespace brindova::report
