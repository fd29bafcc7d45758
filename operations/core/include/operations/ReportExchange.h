#pragma once

#include "fb/FbConnection.h"
#include "shell/TListController.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// The report exchange file (.mer): one template of SPR_REP_FORMS as an XML 1.0 document in
// UTF-8 whose only element, "Отчет", carries the name, the program version, the template text
// and its kind as attributes. Templates move between databases through these files, and the
// program's own templates ship as such files.

// A file that cannot be written or read as an exchange file; the message names the file.
class ReportExchangeError : public std::runtime_error {
public:
    explicit ReportExchangeError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct ReportExchange {
    QString name;    // "Наименование"
    QString version; // "ВерсияПО": the version of the program that wrote the file
    QString body;    // "Шаблон"
    int kind = 0;    // "Тип"
};

// The file's bytes: the declaration without an encoding, then the root element with its four
// attributes in order. Line breaks and tabs of the values are written as character references
// so that they come back unchanged. Throws for a character XML cannot hold.
QByteArray WriteReportExchange(const ReportExchange& report);
// Reads a file's bytes; "ВерсияПО" is not read. A missing or empty "Тип" is 0. Throws for text
// that is not well-formed, a document type declaration, another root element or a "Тип" that is
// not a decimal integer; `fileName` names the file in the message.
ReportExchange ReadReportExchange(const QByteArray& data, const QString& fileName);

// A template's name as a file name: ":", "\", "/", "!", "?" and "*" become "-".
QString CleanReportFileName(const QString& name);
// The file names of several templates exported to one folder, in their order: cleaned names
// with ".mer", the second and later of equal names numbered " (2)", " (3)"...
QStringList ReportExportFileNames(const QStringList& names);

// Writes the template to the file, replacing it; false (and nothing written) when there is no
// such template. Throws ReportExchangeError naming the file when it cannot be written.
bool ExportReportToFile(FbConnection& conn, int idForm, const QString& fileName,
                        const QString& version);
// Writes each template to the folder under the names of ReportExportFileNames; returns the
// files written. A failure stops there with the file named; the files written before stay.
QStringList ExportReportsToFolder(FbConnection& conn, const QList<int>& ids, const QString& folder,
                                  const QString& version);

// Adds the template of a file as a new row of the report list (IDX 0, no favourite, level or
// comment), posts it and commits. `adjust` may set further columns before the post. On a
// failure nothing of the file stays in the list or the database. Returns the new ID_FORM.
int ImportReportFile(TListController& list, const QString& fileName,
                     const std::function<void(FbDataset&)>& adjust = {});
// Imports the files in order; the first failure stops the import (the templates of earlier files
// stay, each committed). The transaction is committed after the last file. A user without the
// list's edit right is told so and nothing is read.
void ImportReportFiles(TListController& list, const QStringList& fileNames);

// The program's own templates for a new demo database: the list file "demo_reports.txt" of the
// folder names the exchange files in print-menu order, a "*" after a name marks a favourite.
// Each gets IDX 10, 20, 30... in the order of the list. Returns how many were imported.
int InstallShippedReports(FbConnection& conn, const QString& folder);
