#pragma once

#include "fb/FbConnection.h"
#include "fb/FbService.h"
#include "shell/BackgroundTask.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <optional>

class Clock;
class TFrmData;

// What the backup window shows and asks while its core runs; the window answers with its
// widgets and message boxes, tests with scripted replies. Called on the interface thread only.
class DatabaseBackupView {
public:
    virtual ~DatabaseBackupView() = default;
    // A Yes/No question: true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    virtual void SetStatus(const QString& text) = 0;
    virtual void ClearMemo() = 0;
    // A line of the engine's output for the memo.
    virtual void AddLine(const QString& line) = 0;
    // The share done in percent; -1 when it is not known (bytes are counted instead).
    virtual void SetProgress(int percent) = 0;
};

// The share of an engine's backup or restore done, read from its verbose lines: the engine
// names every table first ("writing table X", "restoring table X") and then writes or restores
// their data one by one ("writing data for table X", "restoring data for table X").
class ServerPhaseProgress {
public:
    // The percent done after the line, when the line moved it; below 100 until the end, as
    // indexes and the rest follow the data.
    std::optional<int> take(const QString& line);

private:
    int m_tables = 0;
    int m_done = 0;
};

// The stage of a backup or restore that the engine's verbose line begins, in the words the memo
// shows: once per stage, and for the data once per table ("writing data for table X").
// Lines within a stage, and lines that name no stage, give nothing.
class ServerStages {
public:
    std::optional<QString> take(const QString& line);

private:
    QString m_last;
};

// The engine's side of backup and restore, each run wholly on the calling thread (a worker):
// the service attachment with the live connection's parameters, the work file on this machine.
// A server cannot reach this machine's files, so for a server (or when stream is set) the
// backup's bytes come through the client.
void ServerBackup(const FbConnectParams& live, const QString& workFile, bool stream,
                  const WorkReport& report);
// Restores the work file into database, a file name on the live database's engine. The bytes
// always go through the client: read from a file, a backup cut short would make the engine ask
// for its next volume on its own console and end as if it had restored it all.
void ServerRestore(const FbConnectParams& live, const QString& workFile, const QString& database,
                   FbService::Restore mode, const WorkReport& report);

// The default archive name: the folder, "SelvantBrindova_", the date in the short format and
// the time in the log's long format, with every ":" and "/" made "_", and ".zip".
QString DefaultBackupFileName(const QString& folder, const QDateTime& now);
// Where backups go until the user chooses a folder: the desktop folder the system names for
// the user when it exists (its name follows the session's language), otherwise the folder
// "Backup" of the company folder, made here when missing. Ends with "/".
QString DefaultBackupFolder();
// The folder of the last backup or restore file (the workstation setting BACKUP_PATH), or
// DefaultBackupFolder() when none was stored; ends with "/".
QString BackupFolder();
// A backup made on this workstation: when, and into which archive.
struct LastBackupRecord {
    QDateTime when;
    QString file;
    // "<short date> <long time>, <archive's file name>"
    QString text() const;
};
// This workstation's last backup of the database named as given, none when it made none.
std::optional<LastBackupRecord> LastBackupOf(const QString& database);

// The backup window's work: the steps behind its OK. The data module's connection, the log
// and the view are used on this (the interface) thread only; the service attachment and the
// archive tool run on a worker thread meanwhile, the interface serving its events.
class DatabaseBackup {
public:
    DatabaseBackup(TFrmData& data, DatabaseBackupView& view, const Clock* clock = nullptr);

    // The default archive name now.
    QString DefaultFileName() const;
    // This workstation's last backup of the connected database.
    std::optional<LastBackupRecord> LastBackup() const;
    // What a restore proposes: the archive of that last backup while it is there, else the
    // folder of the last backup or restore (BackupFolder()).
    QString RestoreFileName() const;

    // The backup into the archive: true when it succeeded and the window closes, false when the
    // window stays (a refused question, bad input, a failure, each told to the user). A missing
    // folder is made when the user agrees; an empty password is asked about first.
    bool Backup(const QString& fileName, const QString& password);
    // The restore from the archive into a new database that replaces the live one only once it
    // has been restored: true when it has, and the program must end; false when the window
    // stays with the live database connected.
    bool Restore(const QString& fileName, const QString& password);

    // Takes a server's way for a local database too: the backup's bytes through the client,
    // and the live database replaced by a second restore onto its name (tests run the server's
    // steps on the embedded engine).
    bool asOnServer = false;

private:
    // Runs a step on the worker: empty when it ended well, else why it failed ("<class> ошибка
    // с сообщением : <text>").
    std::optional<QString> runStep(const std::function<void(const WorkReport&)>& step);
    void setStatus(const QString& text);
    // Shows the headline and the reason beneath it, and logs both as an error.
    void fail(const QString& headline, const QString& reason);
    // Shows the text and logs it as an error.
    void fail(const QString& text);
    // The work file of one run in a folder of its own (mode 0700) in the temporary folder, gone
    // with everything in it when folder goes; empty (told under the headline) when the folder
    // cannot be made.
    QString workFileIn(std::optional<QTemporaryDir>& folder, const QString& headline);
    bool restoreLocal(const QString& workFile, const QString& liveFile, const QString& stamp);
    bool restoreOnServer(const QString& workFile, const QString& liveFile, const QString& stamp);
    // previous: the file the live database was kept as, empty when it was not kept.
    void restored(const QString& previous);
    // The engine's line: to the log, and its stage, when it begins one, to the memo.
    void engineLine(const QString& line);
    // Closes the data module's connection; opens it again: true when it is open.
    void disconnect();
    bool reconnect();

    TFrmData& m_data;
    DatabaseBackupView& m_view;
    const Clock* m_clock;
    BackgroundTask m_task;
    ServerStages m_stages;
    QString m_status;
};
