#pragma once

#include <QChar>
#include <QString>
#include <functional>

// The program log: one new text file per start in the LOG folder under the company folder of
// the user's application-data folder. Lines end with CR LF and are handed to the file before a
// writer returns; writers never throw.

// Creates the log folders and a new, uniquely named file "Brindova_<date>_<time>[-<n>].log" and
// opens it for appending. On failure the program goes on without a log and the message "Error
// start log" is raised. Calling it again starts a new file.
void StartLog();
// "<short date> <long time> <text>"
void WriteLog(const QString& text);
// "<short date> :<kind>: <long time> <text>"; kinds in use: 'E' error, 'I' information.
void WriteLogKind(QChar kind, const QString& text);
// The file of this run; empty while no log is open.
QString LogFileName();

// The log raises its messages ("Error start log", "Ошибка записи log файла!!!") through this
// handler, which the interface sets once it can show a message box. Messages raised while no
// handler is set are held and delivered, in order, when one is set.
void SetLogMessageHandler(std::function<void(const QString&)> handler);
