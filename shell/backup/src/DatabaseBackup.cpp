/*
 * Backs up and restores a Firebird database on behalf of a view that answers questions and shows
 * progress. A backup goes from the engine into a temporary work file and from there into a ZIP; a
 * restore takes the opposite way. The free functions talk to the engine's service and turn its
 * gbak lines into stage names and percents, while the DatabaseBackup methods put checks, questions
 * and steps in order. Long steps run through BackgroundTask, and their exceptions come back as
 * texts to log and show. In a restore the live database is replaced only after the backup has been
 * restored once under another name.
 */
#include "shell/DatabaseBackup.h"

#include "WholeWrite.h"

#include "base/Clock.h"
#include "fb/FbQuery.h"
#include "shell/BackupArchive.h"
#include "shell/BackupTexts.h"
#include "shell/ErrorReport.h"
#include "shell/SoleAttachment.h"
#include "shell/StringDictionary.h"
#include "shell/UConsts.h"
#include "shell/UData.h"
#include "shell/ULog.h"
#include "shell/UTQConvert.h"
#include "shell/UTQFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace T = BackupText;

// --- The engine's side -------------------------------------------------------------------------

namespace {

// The text is held by reference, so the string bound to it must live as long as the static table
// in stageRules().
struct StageRule {
    QRegularExpression pattern; // on the line without "gbak:" and the blanks around it
    const QString& text;        // %1 takes the pattern's first capture
};

// The table is built on the first call and kept, so the patterns are not set up again for each
// line. "writing table constraints" shows why order matters: the rules entry takes it before the
// structure entry, whose "table" would match as well. The \b after the structure words keeps them
// from matching the start of a longer word.
const std::vector<StageRule>& stageRules() {
    const auto rx = [](const char* pattern) {
        return QRegularExpression(QString::fromLatin1(pattern),
                                  QRegularExpression::CaseInsensitiveOption);
    };
    namespace S = T::Stage;
    // The first rule that matches decides: the data and the rules before the structure, whose
    // words ("table", "index") they share.
    static const std::vector<StageRule> rules = {
        {rx("^readied database"), S::BackupPrepare},
        {rx("^writing data for table (\\S+)"), S::BackupData},
        {rx("^writing (triggers?|trigger messages|security class|table constraints|"
            "referential constraints|check constraints|constraint|sql roles?|names mapping|"
            "privilege|view)"),
         S::BackupRules},
        {rx("^writing (domains?|shadow|character sets?|collations?|tables?|column|types?|"
            "filters?|id generators|generator|exceptions?|functions?|stored procedures?|"
            "parameter|argument|packages?)\\b"),
         S::BackupStructure},
        {rx("^closing file, committing, and finishing"), S::BackupFinish},
        {rx("^opened file"), S::RestoreOpen},
        {rx("^created database"), S::RestoreCreate},
        {rx("^restoring data for table (\\S+)"), S::RestoreData},
        {rx("^(creating indexes|activating and creating deferred index)"), S::RestoreIndexes},
        {rx("^restoring (triggers?|trigger messages?|security class|constraint|sql roles?|"
            "names mapping|privilege|view)"),
         S::RestoreRules},
        {rx("^restoring (domains?|character sets?|collations?|table|column|types?|filters?|"
            "generator|exceptions?|functions?|stored procedures?|parameter|argument|"
            "packages?)\\b"),
         S::RestoreStructure},
        {rx("^(fixing views|updating ownership|adding missing privileges|adjusting system "
            "generators|finishing, closing, and going home)"),
         S::RestoreFinish},
    };
    return rules;
}

} // namespace

// Gives a stage name when a line starts a new stage, and nothing when no rule matches or the stage
// is the same as the last one given. Two domain lines in a row thus give one entry. Just the
// latest stage is remembered, so a stage can be given again after a different one.
std::optional<QString> ServerStages::take(const QString& line) {
    QString text = line.trimmed();
    if (text.startsWith(QLatin1String("gbak:"), Qt::CaseInsensitive))
        text = text.mid(5).trimmed();
    for (const StageRule& rule : stageRules()) {
        const QRegularExpressionMatch m = rule.pattern.match(text);
        if (!m.hasMatch())
            continue;
        // QString::arg() warns when the text has no place marker, so it is called just for the
        // stages that carry one.
        const QString stage =
            rule.text.contains(QLatin1String("%1")) ? rule.text.arg(m.captured(1)) : rule.text;
        if (stage == m_last)
            return std::nullopt;
        m_last = stage;
        return stage;
    }
    return std::nullopt;
}

// Lines that announce a table are counted first, and lines that announce its data are then
// measured against that count. With 8 tables counted, the second data line gives 2 * 100 / 8 = 25
// and the eighth gives 99 instead of 100, as its data are still to come. Unlike
// ServerStages::take(), this needs the "gbak:" prefix in the line.
std::optional<int> ServerPhaseProgress::take(const QString& line) {
    static const QRegularExpression table(QStringLiteral("^gbak:\\s*(writing|restoring) table "));
    static const QRegularExpression data(
        QStringLiteral("^gbak:\\s*(writing|restoring) data for table "));
    if (table.match(line).hasMatch()) {
        ++m_tables;
        return std::nullopt;
    }
    if (!data.match(line).hasMatch())
        return std::nullopt;
    ++m_done;
    // Taking the larger count as divisor keeps it above zero when no table line was seen, and
    // keeps the share from passing 100 when data lines outnumber table lines.
    return std::min(99, m_done * 100 / std::max(m_tables, m_done));
}

namespace {

// The returned sink keeps a reference to report and the bare phase pointer, so both must outlive
// the service call. A null phase passes lines on without deriving percents: ServerRestore() uses
// that, as it takes its percents from the bytes sent.
FbService::LineSink linesWithProgress(const WorkReport& report, ServerPhaseProgress* phase) {
    return [&report, phase](const QString& line) {
        if (report.line)
            report.line(line);
        if (!phase)
            return;
        if (const std::optional<int> p = phase->take(line); p && report.percent)
            report.percent(*p);
    };
}

} // namespace

// Has two routes. For a local server, unless stream is set, the engine writes the work file itself
// and its lines give stages and percents. Otherwise the backup arrives as bytes that are written
// here; their total is not known beforehand, so the amount so far is reported instead of a share.
// Failures are thrown, for runStep() to catch.
void ServerBackup(const FbConnectParams& live, const QString& workFile, bool stream,
                  const WorkReport& report) {
    const FbService service(live);
    const QString database = service.location().file;
    if (!stream && service.location().isLocal()) {
        ServerPhaseProgress phase;
        service.backupToFile(database, workFile, linesWithProgress(report, &phase));
        return;
    }
    QFile out(workFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw BackupFileError(
            QStringLiteral("Не удалось создать файл %1: %2").arg(workFile, out.errorString()));
    qint64 total = 0;
    service.backupToStream(database, [&](const char* data, std::size_t size) {
        if (!WriteWhole(out, data, qint64(size)))
            throw BackupFileError(
                QStringLiteral("Ошибка записи файла %1: %2").arg(workFile, out.errorString()));
        total += qint64(size);
        if (report.transferred)
            report.transferred(total);
    });
    if (!out.flush())
        throw BackupFileError(
            QStringLiteral("Ошибка записи файла %1: %2").arg(workFile, out.errorString()));
}

// Sends the work file as a stream even to a local server, so the engine needs no access to that
// file. The database argument is a file name as the server sees it.
void ServerRestore(const FbConnectParams& live, const QString& workFile, const QString& database,
                   FbService::Restore mode, const WorkReport& report) {
    const FbService service(live);
    QFile in(workFile);
    if (!in.open(QIODevice::ReadOnly))
        throw BackupFileError(
            QStringLiteral("Не удалось открыть файл %1: %2").arg(workFile, in.errorString()));
    // The share is that of the bytes sent: the lines come as the engine gets to them.
    const qint64 size = std::max<qint64>(in.size(), 1);
    qint64 sent = 0;
    int shown = -1;
    service.restoreFromStream(
        [&](char* data, std::size_t capacity) -> std::size_t {
            // At the end of the file read() gives 0, which is handed on as the size; a negative
            // value is an error and must not reach the cast to size_t.
            const qint64 n = in.read(data, qint64(capacity));
            if (n < 0)
                throw BackupFileError(
                    QStringLiteral("Ошибка чтения файла %1: %2").arg(workFile, in.errorString()));
            sent += n;
            // Sending 50 MB of 200 MB gives 25. The cap of 99 leaves room for the work the engine
            // still does after the last byte, and the minimum size of 1 avoids a division by zero
            // for an empty file.
            const int percent = int(std::min<qint64>(99, sent * 100 / size));
            if (percent != shown && report.percent)
                report.percent(shown = percent);
            return std::size_t(n);
        },
        database, mode, linesWithProgress(report, nullptr));
}

// --- Names ---------------------------------------------------------------------------------------

namespace {

// Folder and file name are joined by plain concatenation, so the slash must be there. An empty
// string would turn into the root "/", so BackupFolder() tests for emptiness first.
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Keeps the folder of the file name as the next default (nothing for an empty name).
void storeFolder(const QString& fileName) {
    if (!fileName.trimmed().isEmpty())
        WriteConstsStr(T::BackupPathKey, withSlash(QFileInfo(fileName).absolutePath()));
}

// The name with ".<n>" added when something of that name exists already.
QString unusedName(const QString& name) {
    // With "a" taken, "a.2" is tried next, then "a.3". The test looks at this machine's file
    // system, so it suits the local restore and not a database on a server.
    QString candidate = name;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = name + QLatin1Char('.') + QString::number(n);
    return candidate;
}

// The file of the live database as its engine names it: an alias resolved to its file.
QString liveFileName(FbConnection& conn) {
    // Needs the live connection open, so Restore() calls it before anything disconnects. Errors
    // are thrown to the caller.
    FbTransaction tr(conn, FbTransaction::Mode::ReadOnlyReadCommitted);
    FbQuery q(conn, tr, QStringLiteral("select MON$DATABASE_NAME from MON$DATABASE"));
    const QString name = q.scalar().toString().trimmed();
    q.close();
    tr.commit();
    return name;
}

} // namespace

QString DefaultBackupFileName(const QString& folder, const QDateTime& now) {
    const QLocale locale;
    QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    locale.toString(now.time(), LongTimeFormat());
    // The stamp follows the user's locale and may hold characters that do not fit in a file name:
    // 14:05:09 becomes 14_05_09, and a slash in the date would otherwise be read as a folder.
    stamp.replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    return withSlash(folder) + T::DefaultNamePrefix + stamp + QStringLiteral(".zip");
}

QString DefaultBackupFolder() {
    const QString desktop = GetDesktopDir();
    if (QFileInfo(desktop).isDir())
        return withSlash(desktop);
    const QString folder = GetCompanyDir() + T::DefaultFolderName + QLatin1Char('/');
    // A folder that cannot be made is offered again when the backup is asked for.
    QDir().mkpath(folder);
    return folder;
}

QString BackupFolder() {
    // The stored folder is returned without a look at whether it still exists; Backup() offers to
    // create a missing one.
    const QString stored = ReadConstsStr(T::BackupPathKey, QString());
    return stored.isEmpty() ? DefaultBackupFolder() : withSlash(stored);
}

QString LastBackupRecord::text() const {
    const QLocale locale;
    // Passing both values in one arg() call replaces the markers in a single pass, so a "%1"
    // inside a file name stays as it is.
    return T::LastBackupText.arg(locale.toString(when.date(), QLocale::ShortFormat) +
                                     QLatin1Char(' ') +
                                     locale.toString(when.time(), LongTimeFormat()),
                                 QFileInfo(file).fileName());
}

// The stored record counts only if it is complete, its time can be parsed and it was made from
// this very database. Paths are compared as text, so the same database reached by another name
// gives no record. Without that comparison a backup of a different database could be offered for
// this one.
std::optional<LastBackupRecord> LastBackupOf(const QString& database) {
    LastBackupRecord last{
        QDateTime::fromString(ReadConstsStr(T::LastBackupTimeKey, QString()), Qt::ISODate),
        ReadConstsStr(T::LastBackupFileKey, QString())};
    if (last.file.isEmpty() || !last.when.isValid() || database.isEmpty() ||
        ReadConstsStr(T::LastBackupBaseKey, QString()) != database)
        return std::nullopt;
    return last;
}

// --- The steps ---------------------------------------------------------------------------------

DatabaseBackup::DatabaseBackup(TFrmData& data, DatabaseBackupView& view, const Clock* clock)
    : m_data(data), m_view(view), m_clock(clock) {
    // With m_task as the context object, these handlers run in the thread it lives in, although
    // run() emits from the worker. They can therefore use m_view and m_stages directly.
    QObject::connect(&m_task, &BackgroundTask::line, &m_task,
                     [this](const QString& line) { engineLine(line); });
    QObject::connect(&m_task, &BackgroundTask::percent, &m_task,
                     [this](int percent) { m_view.SetProgress(percent); });
    QObject::connect(&m_task, &BackgroundTask::transferred, &m_task, [this](qint64 bytes) {
        // A streamed backup has no known total, so -1 is passed in place of a share and the status
        // shows the amount: 5,242,880 bytes become 5.0.
        m_view.SetProgress(-1);
        m_view.SetStatus(T::Transferred.arg(
            m_status, QLocale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1)));
    });
}

QString DatabaseBackup::DefaultFileName() const {
    return DefaultBackupFileName(BackupFolder(), Clock::now(m_clock));
}

std::optional<LastBackupRecord> DatabaseBackup::LastBackup() const {
    return LastBackupOf(m_data.Basa.params().path);
}

QString DatabaseBackup::RestoreFileName() const {
    const std::optional<LastBackupRecord> last = LastBackup();
    // When the last archive is gone, or was made from another database, the result is a folder and
    // not a file. Restore() turns such a name down with FileMissing.
    return last && QFileInfo(last->file).isFile() ? last->file : BackupFolder();
}

// BackgroundTask::run() rethrows the worker's exception in this thread, where it becomes a text;
// an empty optional means success. The call returns after the worker has ended, so steps may
// capture the caller's locals by reference. The program's events are still handled meanwhile.
std::optional<QString> DatabaseBackup::runStep(const std::function<void(const WorkReport&)>& step) {
    try {
        m_task.run(step);
        return std::nullopt;
    } catch (const std::exception& e) {
        return ErrorClassText(e);
    } catch (...) {
        return QString::fromUtf8(kUnknownErrorText);
    }
}

// The log receives the engine's full output, the view just the changes of stage.
void DatabaseBackup::engineLine(const QString& line) {
    WriteLogKind(QLatin1Char('I'), line.trimmed());
    if (const std::optional<QString> stage = m_stages.take(line))
        m_view.AddLine(*stage);
}

// The text is kept without the transferred amount, so that each report builds the status from it
// afresh instead of adding to the previous one.
void DatabaseBackup::setStatus(const QString& text) {
    m_status = text;
    m_view.SetStatus(text);
}

void DatabaseBackup::fail(const QString& headline, const QString& reason) {
    WriteLogKind(QLatin1Char('E'), headline + QLatin1Char(' ') + reason);
    m_view.ShowMessage(headline + QLatin1Char('\n') + reason);
}

void DatabaseBackup::fail(const QString& text) {
    WriteLogKind(QLatin1Char('E'), text);
    m_view.ShowMessage(text);
}

// The caller owns the folder: QTemporaryDir deletes it with its contents when the optional goes
// out of scope, which covers the early returns as well. An empty result means that the failure has
// already been logged and shown.
QString DatabaseBackup::workFileIn(std::optional<QTemporaryDir>& folder, const QString& headline) {
    folder.emplace(GetTempDir() + QStringLiteral("brindova-backup-XXXXXX"));
    if (folder->isValid())
        return folder->filePath(QString::fromLatin1(BackupArchive::kEntryName));
    fail(headline, T::WorkFolderFailed.arg(GetTempDir()));
    return {};
}

// Returns true only when the archive has been written and recorded. The checks and questions come
// before the engine starts; until they are passed, nothing changes but the remembered folder and a
// target folder the user agreed to create.
bool DatabaseBackup::Backup(const QString& fileName, const QString& password) {
    storeFolder(fileName);
    if (fileName.trimmed().isEmpty()) {
        m_view.ShowMessage(T::NoFileName);
        return false;
    }
    const QFileInfo file(fileName);
    const QString folderPath = file.absolutePath();
    if (!QFileInfo::exists(folderPath)) {
        if (!m_view.Confirm(T::AskCreateFolder.arg(folderPath)))
            return false;
        if (!QDir().mkpath(folderPath)) {
            m_view.ShowMessage(T::FolderNotCreated.arg(folderPath));
            return false;
        }
    }
    // Created after the possible mkpath(), since QFileInfo caches what it finds. The isDir() test
    // is still needed, because exists() is also true for a plain file of that name.
    const QFileInfo folder(folderPath);
    if (!folder.isDir()) {
        m_view.ShowMessage(T::FolderMissing.arg(folder.filePath()));
        return false;
    }
    if (!folder.isWritable()) {
        m_view.ShowMessage(T::FolderNotWritable.arg(folder.filePath()));
        return false;
    }
    if (file.isDir()) {
        m_view.ShowMessage(T::NotAFile.arg(fileName));
        return false;
    }
    // A copy without a password can be read by anyone who gets the file.
    if (password.isEmpty() && !m_view.Confirm(T::AskNoPassword))
        return false;
    if (file.exists() && !m_view.Confirm(T::AskOverwrite))
        return false;

    WriteLogKind(QLatin1Char('I'), T::LogBackupTo + fileName);
    // Declared at this level so that the work file lasts until Pack() has read it.
    std::optional<QTemporaryDir> work;
    const QString workFile = workFileIn(work, T::BackupFailed);
    if (workFile.isEmpty())
        return false;
    m_view.ClearMemo();
    // Forgets the last stage of an earlier run; otherwise the same stage at the start of this one
    // would be taken for a repeat and not shown.
    m_stages = {};
    setStatus(T::StatusBackup);
    m_view.SetProgress(0);
    // A copy, so the worker thread does not reach into m_data.
    const FbConnectParams live = m_data.Basa.params();
    const bool stream = asOnServer;
    if (auto error =
            runStep([&](const WorkReport& r) { ServerBackup(live, workFile, stream, r); })) {
        fail(T::BackupFailed, *error);
        return false;
    }

    setStatus(T::StatusPacking);
    m_view.AddLine(T::Stage::Packing);
    m_view.SetProgress(0);
    if (auto error = runStep([&](const WorkReport& r) {
            BackupArchive::Pack(workFile, fileName, password, r.percent);
        })) {
        fail(T::BackupFailed, *error);
        return false;
    }
    m_view.AddLine(T::Stage::Packed);
    m_view.SetProgress(100);
    setStatus(QString());
    // Recorded only after packing succeeded, so a failed backup leaves the previous record in
    // place. The absolute name stays right if the current folder changes, and the path saved last
    // is what LastBackupOf() compares.
    WriteConstsStr(T::LastBackupTimeKey, Clock::now(m_clock).toString(Qt::ISODate));
    WriteConstsStr(T::LastBackupFileKey, file.absoluteFilePath());
    WriteConstsStr(T::LastBackupBaseKey, live.path);
    WriteLogKind(QLatin1Char('I'), T::LogBackupDone);
    m_view.ShowMessage(T::BackupDone);
    return true;
}

// True follows a replaced database, whose connection is left closed, and also a failed replacement
// on the server after which the database could not be opened again. The caller must therefore not
// read it as plain success. The checks, the unpacking and the first trial restore come before the
// disconnect, so a failure there returns false with the connection still open.
bool DatabaseBackup::Restore(const QString& fileName, const QString& password) {
    storeFolder(fileName);
    if (!QFileInfo(fileName).isFile()) {
        m_view.ShowMessage(T::FileMissing);
        return false;
    }
    // Chooses both the question to ask and the route: renaming files here, or restoring twice
    // through the server.
    const bool local = m_data.Basa.params().location().isLocal() && !asOnServer;
    if (!m_view.Confirm(local ? T::AskRestore : T::AskRestoreOnServer))
        return false;
    // Counted again now: another workstation may have attached since the main window's check,
    // and an account that sees only its own attachments cannot tell.
    SoleAttachmentCheck check;
    try {
        check = CheckSoleAttachment(m_data.Basa);
    } catch (const std::exception& e) {
        fail(T::RestoreFailed, ErrorClassText(e));
        return false;
    }
    if (check.result == SoleAttachmentCheck::Result::OthersAttached) {
        m_view.ShowMessage(T::OthersAttached);
        return false;
    }
    if (check.result == SoleAttachmentCheck::Result::OthersUnseen) {
        const QString text = Dict::UpdateBasa::OthersUnseen.arg(check.user);
        fail(text);
        return false;
    }

    WriteLogKind(QLatin1Char('I'), T::LogRestoreFrom + fileName);
    std::optional<QTemporaryDir> work;
    const QString workFile = workFileIn(work, T::RestoreFailed);
    if (workFile.isEmpty())
        return false;
    m_view.ClearMemo();
    m_stages = {};
    setStatus(T::StatusUnpacking);
    m_view.AddLine(T::Stage::Unpacking);
    m_view.SetProgress(0);
    // Starts as a failure, so just an explicit Done from Unpack() lets the restore go on. The
    // worker writes it and this thread reads it after the worker has ended, so no lock is needed.
    BackupArchive::Unpacked unpacked = BackupArchive::Unpacked::WrongPassword;
    if (auto error = runStep([&](const WorkReport& r) {
            unpacked = BackupArchive::Unpack(fileName, password, workFile, r.percent);
        })) {
        fail(*error);
        return false;
    }
    if (unpacked != BackupArchive::Unpacked::Done || !QFileInfo::exists(workFile)) {
        fail(T::WrongPassword);
        return false;
    }

    QString liveFile;
    try {
        // Asked while the connection is still open; both routes build the name of the new database
        // from it.
        liveFile = liveFileName(m_data.Basa);
    } catch (const std::exception& e) {
        fail(T::RestoreFailed, ErrorClassText(e));
        return false;
    }
    // One stamp serves both names of a local restore, so the new file and the file kept from
    // before can be matched. The format has no colons, which some file systems refuse.
    const QString stamp = Clock::now(m_clock).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    setStatus(T::StatusRestore);
    m_view.SetProgress(0);
    return local ? restoreLocal(workFile, liveFile, stamp)
                 : restoreOnServer(workFile, liveFile, stamp);
}

// Restores into a new file first and then swaps names: live to "before", new to live. A failure
// ahead of the disconnect leaves the live file untouched.
bool DatabaseBackup::restoreLocal(const QString& workFile, const QString& liveFile,
                                  const QString& stamp) {
    // The new database beside the live one, on the same file system: it can take the live
    // one's name by a rename.
    const QString fresh = unusedName(liveFile + QStringLiteral(".restoring-") + stamp);
    const FbConnectParams live = m_data.Basa.params();
    if (auto error = runStep([&](const WorkReport& r) {
            ServerRestore(live, workFile, fresh, FbService::Restore::Create, r);
        })) {
        QFile::remove(fresh);
        fail(T::RestoreFailed, *error);
        return false;
    }

    WriteLogKind(QLatin1Char('I'), T::LogUnpacked);
    // The program's own connection has to let go of the file before it is renamed.
    disconnect();
    // On POSIX systems rename() replaces an existing target without asking, so the name for the
    // old database must be a free one.
    const QString before = unusedName(liveFile + QStringLiteral(".before-restore-") + stamp);
    // Returns an empty string on success, otherwise a text with the system's reason.
    const auto move = [](const QString& from, const QString& to) -> QString {
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) ==
            0)
            return {};
        return T::RenameFailed.arg(from, QString::fromLocal8Bit(std::strerror(errno)));
    };
    QString error = move(liveFile, before);
    if (error.isEmpty()) {
        // Tried only if the first move worked. Between the two moves no file bears the live name,
        // so a failure here has to undo the first one.
        error = move(fresh, liveFile);
        // The live database goes back under its name.
        if (!error.isEmpty())
            move(before, liveFile);
    }
    if (!error.isEmpty()) {
        // The new file is of no use after a failed swap, and the connection is opened again under
        // the original name.
        QFile::remove(fresh);
        reconnect();
        fail(T::RestoreFailed, error);
        return false;
    }
    WriteLogKind(QLatin1Char('I'), T::LogLiveKept.arg(liveFile, before));
    restored(before);
    return true;
}

// Restores the same work file twice, first as a copy and then over the live database. The copy's
// name relies on the stamp alone to be new, since unusedName() cannot look at the server's files.
bool DatabaseBackup::restoreOnServer(const QString& workFile, const QString& liveFile,
                                     const QString& stamp) {
    // The server cannot rename its files for a client: the new database, once it has been
    // restored beside the live one, only proves that the backup restores; the live database is
    // then restored again under its own name, and the copy dropped.
    const FbConnectParams live = m_data.Basa.params();
    const FbDatabaseLocation location = live.location();
    const QString copy = liveFile + QStringLiteral(".restoring-") + stamp;
    FbConnectParams copyParams = live;
    // The service takes the bare file name, while a connection needs the form that databaseName()
    // builds for this server.
    copyParams.path = location.databaseName(copy);
    // The copy is dropped by the engine over a connection of its own, since its file may be out of
    // this machine's reach. The error comes back as text, so each caller decides whether it
    // matters.
    const auto dropCopy = [&copyParams]() -> std::optional<QString> {
        try {
            FbConnection conn;
            conn.open(copyParams);
            conn.dropDatabase();
            return std::nullopt;
        } catch (const std::exception& e) {
            return ErrorClassText(e);
        }
    };
    if (auto error = runStep([&](const WorkReport& r) {
            ServerRestore(live, workFile, copy, FbService::Restore::Create, r);
        })) {
        dropCopy(); // what the engine left of it, if anything
        fail(T::RestoreFailed, *error);
        return false;
    }

    WriteLogKind(QLatin1Char('I'), T::LogUnpacked);
    // The program's own attachment must be gone before the engine is asked to replace the
    // database.
    disconnect();
    m_view.AddLine(T::Stage::Replacing);
    // The second restore runs through the same stages, so the list in the view must be able to
    // start over.
    m_stages = {};
    m_view.SetProgress(0);
    if (auto error = runStep([&](const WorkReport& r) {
            ServerRestore(live, workFile, location.file, FbService::Restore::Replace, r);
        })) {
        // The copy is not dropped here: it is a complete restored database and may be the one left
        // if the live one was lost. Its name goes into the message.
        fail(T::RestoreFailed, *error + QLatin1Char('\n') + T::CopyKept.arg(copy));
        // The live database is still there when the engine refused to begin (someone attached
        // meanwhile): the program goes on with it. Without it the program cannot go on.
        return !reconnect();
    }
    // By now the live database has been replaced, so a copy that stays behind is logged and does
    // not turn the result into a failure.
    if (auto error = dropCopy())
        WriteLogKind(QLatin1Char('E'), T::LogCopyNotDropped.arg(copy, *error));
    // The backup was restored over the live database itself: nothing of that one is kept.
    restored(QString());
    return true;
}

// An empty name means that no earlier database was kept, and the message then leaves out the line
// about it.
void DatabaseBackup::restored(const QString& previous) {
    m_view.SetProgress(100);
    setStatus(QString());
    WriteLogKind(QLatin1Char('I'), T::LogRestored);
    m_view.ShowMessage(previous.isEmpty()
                           ? T::RestoreDone
                           : T::RestoreDone + QLatin1Char('\n') + T::PreviousKept.arg(previous));
}

void DatabaseBackup::disconnect() {
    RunGuarded([this] { m_data.CloseDataBase(true); });
}

// Success is read from the connection itself, as nothing is taken from RunGuarded() here.
bool DatabaseBackup::reconnect() {
    RunGuarded([this] { m_data.OpenDataBase(); });
    return m_data.Basa.isOpen();
}
