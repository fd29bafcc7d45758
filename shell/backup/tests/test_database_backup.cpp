/*
 * Drives DatabaseBackup against a small real Firebird database and compares what it showed, logged
 * and left on disk with what is expected. The fixture gives each test its own folders, database,
 * fixed clock and a view that records texts and answers questions. The round trip follows the
 * whole path: back up, pack, change a row, unpack, restore, read the row again. The other fixture
 * tests mostly spoil one condition and check that the live database and the existing files
 * survive. The plain tests at the end need no database: they check default file names and feed
 * gbak output lines to the stage and progress readers.
 */
#include "BackupTestSupport.h"
#include "base/Clock.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"
#include "shell/BackupArchive.h"
#include "shell/BackupTexts.h"
#include "shell/DatabaseBackup.h"
#include "shell/StringDictionary.h"
#include "shell/UConsts.h"
#include "shell/UData.h"
#include "shell/ULog.h"
#include "shell/UTQConvert.h"
#include "shell/UTQFiles.h"

#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <optional>
#include <sys/stat.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace T = BackupText;

namespace {

// The gmock string matchers used here work on std::string, so QString values pass through this
// first; the result is UTF-8, as are the Cyrillic literals they are compared with.
std::string s(const QString& text) {
    return text.toStdString();
}

// The window as a test plays it: every question answered alike, everything shown written down.
class ScriptedView : public DatabaseBackupView {
public:
    bool answerYes = true;
    // These grow from call to call until a test clears them. The exception is lines, which the
    // core empties itself through ClearMemo; linesUnder is not emptied with it and keeps the lines
    // of earlier runs.
    QStringList questions, messages, statuses, lines;
    // Each line of the memo with the status shown when it came: "<status> | <line>".
    QStringList linesUnder;
    QList<int> progress;
    // Called from inside SetStatus, after the text is stored, so a test can look at the disk or
    // change its conditions at the very moment a step of the core begins.
    std::function<void(const QString&)> onStatus;

    bool Confirm(const QString& text) override {
        questions << text;
        return answerYes;
    }
    void ShowMessage(const QString& text) override { messages << text; }
    void SetStatus(const QString& text) override {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    void ClearMemo() override { lines.clear(); }
    void AddLine(const QString& line) override {
        lines << line;
        // A line that comes before the first status gets an empty left part, which keeps last()
        // from being called on an empty list.
        linesUnder << (statuses.isEmpty() ? QString() : statuses.last()) + QStringLiteral(" | ") +
                          line;
    }
    void SetProgress(int percent) override { progress << percent; }
    // The statuses without the counts of bytes moved.
    QStringList steps() const {
        // Drops the running byte counts, whose number depends on the amount of data. An empty
        // status stays in the result: it is the label being cleared at the end of a run.
        QStringList out;
        for (const QString& st : statuses)
            if (!st.endsWith(QStringLiteral(" МБ)")))
                out << st;
        return out;
    }
};

// An afternoon hour with a one-digit minute and second, so the expected texts show both the zero
// padding (05, 07) and the difference between a 24-hour and a 12-hour clock (13 against 1 PM).
const QDateTime kNow(QDate(2026, 12, 16), QTime(13, 5, 7));

// The data module on a small database of its own, alone on it, with the log, the settings and
// the temporary folder of the test.
class BackupRestore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Cyrillic folder names on purpose: each path of the database and the archives then has to
        // survive the conversion to the file system's encoding.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("База")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Архивы")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("tmp")));
        m_oldTmp = qgetenv("TMPDIR");
        // Temporary folders made from here on land in the test's own tmp, which is why the tests
        // can demand that it is empty afterwards. m_dir was made earlier, under the old setting.
        qputenv("TMPDIR", QFile::encodeName(tmpFolder()));
        StartLog();
        params = {liveFolder() + QStringLiteral("/brinbase.fdb"),
                  QStringLiteral("SYSDBA"),
                  QStringLiteral("masterkey"),
                  {}};
        // makeDatabase closes its connection again, so the one opened below is the only
        // attachment; Restore refuses when there is another. Row 1 is the marker that the tests
        // change and read back.
        makeDatabase(params, QStringLiteral("create table T (ID integer not null primary key, "
                                            "NAME varchar(40));\n"
                                            "insert into T values (1, 'до копии');\n"));
        connectAs(params.user);
    }
    void TearDown() override {
        data.CloseDataBase(true);
        qputenv("TMPDIR", m_oldTmp);
    }
    // Ends the current connection and opens the same database with the same password under another
    // user. A result of 2 counts as failure; the ASSERT then leaves only this helper, not the
    // calling test.
    void connectAs(const QString& user) {
        data.CloseDataBase(true);
        BasaSettings() = {params.path, user, params.password};
        ASSERT_NE(data.OpenDataBase(), 2);
    }

    QString liveFolder() const { return m_dir.filePath(QStringLiteral("База")); }
    QString archiveFolder() const { return m_dir.filePath(QStringLiteral("Архивы")); }
    QString tmpFolder() const { return m_dir.filePath(QStringLiteral("tmp")); }
    QString archive(const QString& name = QStringLiteral("b.zip")) const {
        return archiveFolder() + QLatin1Char('/') + name;
    }

    // The name of row 1 as a database file holds it.
    QString rowName(const QString& file) const {
        // Uses a connection of its own, so it also reads a kept copy, or the live file after the
        // program's connection has ended. It is closed before returning, since a leftover
        // attachment would make a later Restore refuse.
        FbConnectParams p = params;
        p.path = file;
        FbConnection c;
        c.open(p);
        FbQuery q(c, QStringLiteral("select NAME from T where ID = 1"));
        const QString name = q.scalar().toString();
        q.close();
        c.close();
        return name;
    }
    // Changes row 1 through the program's connection, committed.
    void changeRow(const QString& name) {
        FbQuery q(data.Basa, data.Trans(), QStringLiteral("update T set NAME = :N where ID = 1"));
        q.setParam("N", name);
        q.exec();
        // Without the commit the change would be invisible to the separate connection rowName
        // opens, and to a backup made by the engine.
        data.RefreshTransaction();
    }
    QString log() const { return QString::fromUtf8(readBytes(LogFileName())); }
    // Nothing of the live database was touched, and it is still the program's.
    void expectLiveUntouched(const QString& row) {
        // The folder must hold exactly one name, so neither a half-restored file nor a renamed
        // previous database may lie beside the live one. The row is the caller's to give, as some
        // tests change it before the restore.
        EXPECT_TRUE(data.Basa.isOpen());
        EXPECT_EQ(folderNames(liveFolder()), QStringList{QStringLiteral("brinbase.fdb")});
        EXPECT_EQ(rowName(params.path), row);
        EXPECT_EQ(folderNames(tmpFolder()), QStringList());
    }

    // Declared first and so destroyed last: the folder is removed only after the data module and
    // the core, which use files in it, are gone.
    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
    FbConnectParams params;
    FixedClock clock{kNow};
    ScriptedView view;
    TFrmData data{QString()};
    // Built from data, view and the address of clock, so it has to stay below them: members are
    // made in the order of declaration and destroyed in reverse.
    DatabaseBackup core{data, view, &clock};
};

// One way through the round trip. The name becomes part of the test's name, where only letters,
// digits and underscores may stand; the password is UTF-8 text, and an empty one means an
// unprotected archive.
struct RoundTripCase {
    const char* name;
    const char* password;
    bool asOnServer;
};

class RoundTrip : public BackupRestore, public ::testing::WithParamInterface<RoundTripCase> {};

} // namespace

TEST_P(RoundTrip, RestoresTheRowAsItWasBackedUpAndEndsTheProgramsConnection) {
    const RoundTripCase& c = GetParam();
    const QString password = QString::fromUtf8(c.password);
    core.asOnServer = c.asOnServer;
    // The work folder is this run's own, closed to other users.
    QStringList workFolders;
    // Looks into the temporary folder at two moments, when packing and when restoring begins. One
    // work folder is expected at each, which makes the two entries counted near the end of the
    // test.
    view.onStatus = [&](const QString& status) {
        if (status != T::StatusPacking && status != T::StatusRestore)
            return;
        for (const QFileInfo& f :
             QDir(tmpFolder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            struct stat st {};
            ::stat(QFile::encodeName(f.filePath()).constData(), &st);
            // Stored as the folder's name, a blank and the octal mode. The mask keeps the set-id
            // and sticky bits too, so a mode of 1700 would read " 1700" and fail the later check
            // for " 700".
            workFolders << f.fileName() + QLatin1Char(' ') + QString::number(st.st_mode & 07777, 8);
        }
    };

    EXPECT_FALSE(core.LastBackup());
    ASSERT_TRUE(core.Backup(archive(), password));
    // Without a password the copy is written unprotected only once the user said so.
    EXPECT_EQ(view.questions, password.isEmpty() ? QStringList{T::AskNoPassword} : QStringList());
    EXPECT_EQ(view.messages, QStringList{T::BackupDone});
    // The empty last status means that the label is cleared once the work is done.
    EXPECT_EQ(view.steps(), (QStringList{T::StatusBackup, T::StatusPacking, QString()}));
    EXPECT_EQ(view.progress.back(), 100);
    // The memo tells the stages in Russian; the engine's own lines went to the log.
    if (c.asOnServer) {
        // In the streamed way the memo gets no stages of the engine, only the two lines about
        // packing.
        EXPECT_EQ(view.lines, (QStringList{T::Stage::Packing, T::Stage::Packed}));
    } else {
        EXPECT_EQ(view.lines.first(), T::Stage::BackupPrepare);
        EXPECT_THAT(view.lines, Contains(T::Stage::BackupData.arg(QStringLiteral("T"))));
        // The last three lines are compared as a block, so nothing may come between the end of the
        // engine's copy and the packing.
        EXPECT_EQ(view.lines.mid(view.lines.size() - 3),
                  (QStringList{T::Stage::BackupFinish, T::Stage::Packing, T::Stage::Packed}));
        // Each stage is told under the label of its step.
        EXPECT_THAT(view.linesUnder,
                    Contains(T::StatusBackup + QStringLiteral(" | ") + T::Stage::BackupFinish));
        EXPECT_THAT(s(log()), HasSubstr("gbak:    writing data for table T"));
    }
    for (const QString& line : view.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("gbak"))) << s(line);
    for (const QString& stage : {T::Stage::Packing, T::Stage::Packed})
        EXPECT_THAT(view.linesUnder, Contains(T::StatusPacking + QStringLiteral(" | ") + stage));
    // The dialog shows it as the last backup of this database.
    ASSERT_TRUE(core.LastBackup());
    EXPECT_EQ(core.LastBackup()->when, kNow);
    EXPECT_EQ(core.LastBackup()->file, archive());
    EXPECT_EQ(core.LastBackup()->text(),
              QLocale().toString(kNow.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                  QLocale().toString(kNow.time(), LongTimeFormat()) + QStringLiteral(", b.zip"));
    // Only for the database it was made of.
    EXPECT_FALSE(LastBackupOf(params.path + QStringLiteral(".other")));
    EXPECT_THAT(archiveEntries(archive()),
                ElementsAre(ArchiveEntry{QStringLiteral("temp.gbk"),
                                         password.isEmpty() ? ZIP_EM_NONE : ZIP_EM_AES_256,
                                         ZIP_CM_DEFLATE}));
    // The folder is stored with a closing slash, even though the caller gave a file name.
    EXPECT_EQ(ReadConstsStr(T::BackupPathKey, {}), archiveFolder() + QLatin1Char('/'));

    // From here the archive and the live database differ in row 1, so reading the old name after
    // the restore proves that the data came from the archive.
    changeRow(QStringLiteral("после копии"));
    view.messages.clear();
    view.statuses.clear();
    view.questions.clear();
    ASSERT_TRUE(core.Restore(archive(), password));
    // The question says what becomes of the live database.
    EXPECT_EQ(view.questions, QStringList{c.asOnServer ? T::AskRestoreOnServer : T::AskRestore});
    // The time in the name is that of the fixed clock, written with hyphens: 13:05:07 becomes
    // 13-05-07.
    const QString before = QStringLiteral("brinbase.fdb.before-restore-2026-12-16_13-05-07");
    // Where the live database was kept is said, where it was kept at all.
    EXPECT_EQ(view.messages,
              QStringList{c.asOnServer
                              ? T::RestoreDone
                              : T::RestoreDone + QLatin1Char('\n') +
                                    T::PreviousKept.arg(liveFolder() + QLatin1Char('/') + before)});
    EXPECT_EQ(view.steps(), (QStringList{T::StatusUnpacking, T::StatusRestore, QString()}));
    // The test did not empty lines after the backup, so finding the unpacking first shows that
    // Restore cleared the memo itself.
    EXPECT_EQ(view.lines.first(), T::Stage::Unpacking);
    EXPECT_THAT(view.lines, Contains(T::Stage::RestoreData.arg(QStringLiteral("T"))));
    EXPECT_EQ(view.lines.last(), T::Stage::RestoreFinish);
    EXPECT_THAT(s(log()), HasSubstr("gbak:restoring data for table T"));
    EXPECT_FALSE(data.Basa.isOpen());
    EXPECT_EQ(rowName(params.path), QStringLiteral("до копии"));
    EXPECT_EQ(workFolders.size(), 2);
    for (const QString& w : workFolders)
        EXPECT_THAT(s(w), ::testing::EndsWith(" 700"));
    EXPECT_EQ(folderNames(tmpFolder()), QStringList());
    if (c.asOnServer) {
        // Replaced by a second restore under its own name; the copy dropped.
        EXPECT_EQ(folderNames(liveFolder()), QStringList{QStringLiteral("brinbase.fdb")});
    } else {
        EXPECT_EQ(folderNames(liveFolder()), (QStringList{QStringLiteral("brinbase.fdb"), before}));
        // The database set aside still holds the change made after the backup, so a restore done
        // by mistake loses nothing: the newer state is in this file.
        EXPECT_EQ(rowName(liveFolder() + QLatin1Char('/') + before), QStringLiteral("после копии"));
    }

    const QString text = log();
    for (const QString& line : {T::LogBackupTo + archive(), T::LogBackupDone,
                                T::LogRestoreFrom + archive(), T::LogUnpacked, T::LogRestored})
        EXPECT_THAT(s(text), HasSubstr(s(line)));
    // Neither the database password nor the archive password may reach the log. The second is
    // looked for only when there is one, because an empty text is found in any string.
    EXPECT_THAT(s(text), Not(HasSubstr("masterkey")));
    if (!password.isEmpty()) {
        EXPECT_THAT(s(text), Not(HasSubstr(c.password)));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RoundTrip,
                         ::testing::Values(RoundTripCase{"NoPassword", "", false},
                                           RoundTripCase{"Password", "Пароль-1", false},
                                           RoundTripCase{"StreamedAsOnServer", "secret", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupRestore, WrongPasswordUnpacksNothingAndKeepsTheLiveDatabase) {
    ASSERT_TRUE(core.Backup(archive(), QStringLiteral("right")));
    // The row now differs from the one in the archive, so a restore that went ahead in spite of
    // the password would be noticed by its old name.
    changeRow(QStringLiteral("после копии"));
    view.messages.clear();
    EXPECT_FALSE(core.Restore(archive(), QStringLiteral("wrong")));
    EXPECT_EQ(view.messages, QStringList{T::WrongPassword});
    expectLiveUntouched(QStringLiteral("после копии"));
    EXPECT_THAT(s(log()), HasSubstr(" :E: "));
    EXPECT_THAT(s(log()), HasSubstr(s(T::WrongPassword)));
}

TEST_F(BackupRestore, DamagedBackupKeepsTheLiveDatabaseConnectedAndLeavesNoNewFile) {
    // A backup cut off half way, packed as the program packs one.
    const QString gbk = m_dir.filePath(QStringLiteral("temp.gbk"));
    // Calls the engine's backup directly, without the core, so that the copy can be cut before it
    // is packed.
    ServerBackup(params, gbk, false, {});
    const QByteArray whole = readBytes(gbk);
    ASSERT_TRUE(writeBytes(gbk, whole.left(whole.size() / 2)));
    // The archive itself is sound and unpacks; only the engine, reading the copy, can find that
    // half of it is missing. Even so the log must not contain LogUnpacked after the failed
    // restore.
    BackupArchive::Pack(gbk, archive(), {});

    // Both ways use the same archive and the same live database. The second pass can start only
    // because the first left the connection and the files as they were.
    for (bool asOnServer : {false, true}) {
        SCOPED_TRACE(asOnServer ? "as on a server" : "local");
        core.asOnServer = asOnServer;
        view.messages.clear();
        EXPECT_FALSE(core.Restore(archive(), {}));
        // An ASSERT, since the next line reads the first message and must not run on an empty
        // list.
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_THAT(s(view.messages[0]), StartsWith(s(T::RestoreFailed + QStringLiteral("\n"))));
        expectLiveUntouched(QStringLiteral("до копии"));
        EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogUnpacked))));
    }
}

TEST_F(BackupRestore, AnotherAttachmentRefusesTheRestore) {
    ASSERT_TRUE(core.Backup(archive(), {}));
    view.messages.clear();
    {
        // Attached for the length of this block only; it has to be gone before the checks below.
        FbConnection other;
        other.open(params);
        EXPECT_FALSE(core.Restore(archive(), {}));
        EXPECT_EQ(view.messages, QStringList{T::OthersAttached});
    }
    expectLiveUntouched(QStringLiteral("до копии"));
    // The start of the restore is not logged either, so the refusal comes before the work begins.
    EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogRestoreFrom))));
}

TEST_F(BackupRestore, AnAccountThatCannotSeeOtherAttachmentsIsRefused) {
    // Not an archive at all. That the message is about the account and not about the ZIP shows
    // that the account is checked before the archive is read.
    ASSERT_TRUE(writeBytes(archive(), "any file"));
    connectAs(QStringLiteral("KASSIR"));
    EXPECT_FALSE(core.Restore(archive(), {}));
    EXPECT_EQ(view.messages,
              QStringList{Dict::UpdateBasa::OthersUnseen.arg(QStringLiteral("KASSIR"))});
    expectLiveUntouched(QStringLiteral("до копии"));
}

TEST_F(BackupRestore, ExistingArchiveAnsweredNoWritesNothing) {
    ASSERT_TRUE(writeBytes(archive(), "yesterday"));
    view.answerYes = false;
    // A password is given so that the question about an unprotected copy does not come up, and the
    // one about overwriting is the only one.
    EXPECT_FALSE(core.Backup(archive(), QStringLiteral("pw")));
    EXPECT_EQ(view.questions, QStringList{T::AskOverwrite});
    EXPECT_TRUE(view.messages.isEmpty());
    // No status at all: the answer is asked for before the first step, so no engine work is done
    // for a copy that is not wanted.
    EXPECT_TRUE(view.statuses.isEmpty());
    EXPECT_EQ(readBytes(archive()), QByteArray("yesterday"));
    // The folder is stored all the same, before anything else.
    EXPECT_EQ(ReadConstsStr(T::BackupPathKey, {}), archiveFolder() + QLatin1Char('/'));
    EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogBackupTo))));
}

TEST_F(BackupRestore, ExistingArchiveAnsweredYesSurvivesAPackingThatFails) {
    // Enough rows that the archive outgrows the room left on the "disk".
    fbExecuteImmediate(data.Trans(),
                       QStringLiteral("execute block as declare i integer = 2; begin "
                                      "while (i < 30000) do begin "
                                      "insert into T values (:i, uuid_to_char(gen_uuid())); "
                                      "i = i + 1; end end"));
    // The loop added IDs 2 to 29999, as 1 is taken: 29998 rows with a 36-character UUID each,
    // about 1 MB of text that hardly repeats and stays far above 64 KiB when packed. The commit
    // makes them visible to the backup.
    data.RefreshTransaction();
    ASSERT_TRUE(writeBytes(archive(), "yesterday"));
    // Empty until the packing begins. A limit set from the start would already stop the engine's
    // own copy, and the test would no longer reach the packing.
    std::optional<FileSizeLimit> full;
    view.onStatus = [&](const QString& status) {
        if (status == T::StatusPacking)
            full.emplace(64 * 1024);
    };
    EXPECT_FALSE(core.Backup(archive(), QStringLiteral("pw")));
    // Lifted before the checks, so that they and the later clean-up run without the limit.
    full.reset();
    EXPECT_EQ(view.questions, QStringList{T::AskOverwrite});
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_THAT(
        s(view.messages[0]),
        StartsWith(s(T::BackupFailed + QStringLiteral("\nBackupFileError") + T::WithMessage)));
    EXPECT_EQ(readBytes(archive()), QByteArray("yesterday"));
    // Exactly the old name: an archive begun under a temporary name must have been removed as
    // well.
    EXPECT_EQ(folderNames(archiveFolder()), QStringList{QStringLiteral("b.zip")});
    EXPECT_EQ(folderNames(tmpFolder()), QStringList());
    EXPECT_THAT(s(log()), HasSubstr(s(T::BackupFailed + QStringLiteral(" BackupFileError"))));
    EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogBackupDone))));
}

TEST_F(BackupRestore, OlderPkwareArchiveWithACyrillicPasswordRestores) {
    const QString gbk = m_dir.filePath(QStringLiteral("temp.gbk"));
    ServerBackup(params, gbk, false, {});
    // Six bytes, one for each letter in windows-1251. Restore gets the password as text, so it has
    // to find this older form of it by itself.
    ASSERT_TRUE(makePkwareArchive(archive(QStringLiteral("old.zip")), gbk,
                                  QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC"))); // "Пароль"
    changeRow(QStringLiteral("после копии"));
    ASSERT_TRUE(core.Restore(archive(QStringLiteral("old.zip")), QStringLiteral("Пароль")));
    EXPECT_EQ(rowName(params.path), QStringLiteral("до копии"));
}

TEST_F(BackupRestore, BadInputIsToldAndChangesNothing) {
    ASSERT_TRUE(writeBytes(archive(QStringLiteral("text.zip")), "no archive"));
    ASSERT_TRUE(writeBytes(archive(QStringLiteral("readme.txt")), "read me"));
    ASSERT_TRUE(makePkwareArchive(archive(QStringLiteral("other.zip")),
                                  archive(QStringLiteral("readme.txt")), {}, "readme.txt"));
    // The flag backup chooses between Backup and Restore, and message need only be part of the
    // text shown. In the second case the parent of the file is itself a plain file, so the folder
    // cannot exist.
    const struct {
        const char* name;
        bool backup;
        QString file;
        std::string message;
    } cases[] = {
        {"no name", true, QString(), s(T::NoFileName)},
        {"a file for a folder", true, archive(QStringLiteral("readme.txt/b.zip")),
         s(T::FolderMissing.arg(archive(QStringLiteral("readme.txt"))))},
        {"a folder for a file", true, archiveFolder(), s(T::NotAFile.arg(archiveFolder()))},
        {"missing archive", false, archive(QStringLiteral("none.zip")), s(T::FileMissing)},
        {"only a folder", false, archiveFolder() + QLatin1Char('/'), s(T::FileMissing)},
        {"no zip", false, archive(QStringLiteral("text.zip")), "не является архивом ZIP"},
        {"no backup inside", false, archive(QStringLiteral("other.zip")), "нет файла temp.gbk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.messages.clear();
        EXPECT_FALSE(c.backup ? core.Backup(c.file, QStringLiteral("pw"))
                              : core.Restore(c.file, {}));
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_THAT(s(view.messages[0]), HasSubstr(c.message));
        // Checked after each case, so the report names the input that did the harm and not just
        // the last one.
        expectLiveUntouched(QStringLiteral("до копии"));
    }
    EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogBackupTo))));
    // An empty name leaves the stored folder as it was.
    WriteConstsStr(T::BackupPathKey, archiveFolder());
    EXPECT_FALSE(core.Restore(QString(), {}));
    EXPECT_EQ(ReadConstsStr(T::BackupPathKey, {}), archiveFolder());
}

TEST_F(BackupRestore, AnUnprotectedCopyIsWrittenOnlyWhenTheUserAgrees) {
    view.answerYes = false;
    EXPECT_FALSE(core.Backup(archive(), QString()));
    EXPECT_EQ(view.questions, QStringList{T::AskNoPassword});
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_TRUE(view.statuses.isEmpty());
    EXPECT_EQ(folderNames(archiveFolder()), QStringList());
    EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogBackupTo))));
    // A password of blanks is a password.
    view.questions.clear();
    // The view still answers no, so this succeeds only because no question is asked: the blank is
    // not trimmed away to an empty password.
    EXPECT_TRUE(core.Backup(archive(), QStringLiteral(" ")));
    EXPECT_TRUE(view.questions.isEmpty());
}

TEST_F(BackupRestore, AMissingFolderIsMadeWhenTheUserAgrees) {
    ASSERT_TRUE(writeBytes(archive(QStringLiteral("file")), "a file"));
    // Two levels are missing, so making only the last one would not be enough.
    const QString missing = m_dir.filePath(QStringLiteral("Новая папка/копии"));
    // Lies under a plain file, so the folder cannot be made whatever the user answers.
    const QString blocked = archive(QStringLiteral("file/копии"));
    // The order counts: "refused" and "made" share one folder, and the first can show that nothing
    // was made only while the folder does not exist yet.
    const struct {
        const char* name;
        QString folder;
        bool answer;
        QStringList messages;
        bool done;
    } cases[] = {
        {"refused", missing, false, {}, false},
        {"cannot be made", blocked, true, {T::FolderNotCreated.arg(blocked)}, false},
        {"made", missing, true, {T::BackupDone}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.questions.clear();
        view.messages.clear();
        view.answerYes = c.answer;
        const QString file = c.folder + QStringLiteral("/b.zip");
        EXPECT_EQ(core.Backup(file, QStringLiteral("pw")), c.done);
        EXPECT_EQ(view.questions, QStringList{T::AskCreateFolder.arg(c.folder)});
        EXPECT_EQ(view.messages, c.messages);
        EXPECT_EQ(QFileInfo::exists(file), c.done);
        EXPECT_EQ(QFileInfo(c.folder).isDir(), c.done);
    }
}

TEST_F(BackupRestore, DefaultFolderIsTheDesktopTheSystemNamesOrOneOfTheProgramsOwn) {
    // A copy of the default locale. setDefault works for the whole process, so it is put back at
    // the end, as are the environment variables.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // A user of their own: no desktop folder yet.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // An empty stored folder makes DefaultFileName fall back on the default folder.
    WriteConstsStr(T::BackupPathKey, QString());

    const QString own = GetCompanyDir() + QStringLiteral("Backup/");
    // Removed first, so that its existence afterwards is the doing of DefaultBackupFolder and not
    // left from an earlier run.
    QDir(own).removeRecursively();
    EXPECT_EQ(DefaultBackupFolder(), own);
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_EQ(core.DefaultFileName(),
              own + QStringLiteral("SelvantBrindova_16.12.2026 13_05_07.zip"));
    // Backed up there at once: no folder to make, no failure.
    EXPECT_TRUE(core.Backup(core.DefaultFileName(), QStringLiteral("pw")));
    EXPECT_TRUE(view.questions.isEmpty());

    // A Russian session names its desktop folder itself.
    const QString desktop = home.filePath(QStringLiteral("Рабочий стол"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config"))));
    // The desktop's name is taken from this settings file, with $HOME standing for the home folder
    // set above. The folder itself is made as well before the default is asked for again.
    ASSERT_TRUE(writeBytes(home.filePath(QStringLiteral(".config/user-dirs.dirs")),
                           "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"));
    ASSERT_TRUE(QDir().mkpath(desktop));
    EXPECT_EQ(DefaultBackupFolder(), desktop + QLatin1Char('/'));
    // The backup made above stored its own folder; without emptying it that folder would be used
    // here and not the desktop.
    WriteConstsStr(T::BackupPathKey, QString());
    EXPECT_EQ(core.DefaultFileName(),
              desktop + QStringLiteral("/SelvantBrindova_16.12.2026 13_05_07.zip"));
    // A folder the user chose is kept.
    WriteConstsStr(T::BackupPathKey, archiveFolder());
    EXPECT_EQ(core.DefaultFileName(),
              archiveFolder() + QStringLiteral("/SelvantBrindova_16.12.2026 13_05_07.zip"));

    qputenv("HOME", oldHome);
    // Null means that the variable was not set before. Setting it to an empty value would not be
    // the same state, so it is removed.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    QLocale::setDefault(saved);
}

TEST(BackupNames, DefaultNameIsTheDateAndTimeWithoutColonsOrSlashes) {
    const QLocale saved;
    // The first two cases differ only in the closing slash of the folder, and both must give a
    // single one. In the third, 12/16/26 1:05:07 PM becomes 12_16_26 1_05_07 PM.
    const struct {
        QLocale locale;
        const char* folder;
        const char* name;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "/backups",
         "/backups/SelvantBrindova_16.12.2026 13_05_07.zip"},
        {QLocale(QLocale::Russian, QLocale::Russia), "/backups/",
         "/backups/SelvantBrindova_16.12.2026 13_05_07.zip"},
        // A short date with "/" and a time with a day period: the file name keeps no "/" or ":".
        {QLocale(QLocale::English, QLocale::UnitedStates), "/b",
         "/b/SelvantBrindova_12_16_26 1_05_07 PM.zip"},
    };
    for (const auto& c : cases) {
        // The function is given no locale; it takes the default one, so each case sets that before
        // the call.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(DefaultBackupFileName(QString::fromUtf8(c.folder), kNow),
                  QString::fromUtf8(c.name));
    }
    QLocale::setDefault(saved);
}

TEST(BackupStages, NameEachStageOnceAndEachTableOfTheData) {
    // The output of a backup followed by that of a restore, in the order in which it is fed. An
    // empty stage means that the memo gets no line: the stage was already told, as for "writing
    // tables" after "writing domains", or the line belongs to none. Data lines are the exception
    // and give a stage for each table.
    const struct {
        const char* line;
        std::optional<QString> stage;
    } lines[] = {
        {"gbak:readied database /db/b.fdb for backup", T::Stage::BackupPrepare},
        {"gbak:creating file /tmp/w/temp.gbk", std::nullopt},
        {"gbak:starting transaction", std::nullopt},
        {"gbak:writing domains", T::Stage::BackupStructure},
        {"gbak:    writing domain RDB$1", std::nullopt},
        {"gbak:writing tables", std::nullopt},
        {"gbak:    writing table SPR_SOTR", std::nullopt},
        {"gbak:        writing column NAME", std::nullopt},
        {"gbak:writing stored procedure SP_ROUND_KOP", std::nullopt},
        {"gbak:    writing data for table SPR_SOTR", T::Stage::BackupData.arg("SPR_SOTR")},
        {"gbak:        2 records written", std::nullopt},
        {"gbak:    writing index PK_SPR_SOTR", std::nullopt},
        {"gbak:    writing data for table DOC_EXP", T::Stage::BackupData.arg("DOC_EXP")},
        {"gbak:writing triggers", T::Stage::BackupRules},
        {"gbak:    writing trigger SPR_SOTR_BI", std::nullopt},
        {"gbak:writing table constraints", std::nullopt},
        {"gbak:    writing constraint PK_SPR_SOTR", std::nullopt},
        {"gbak:    writing privilege for user SYSDBA", std::nullopt},
        {"gbak:closing file, committing, and finishing. 1536 bytes written",
         T::Stage::BackupFinish},
        {"gbak:opened file /tmp/w/temp.gbk", T::Stage::RestoreOpen},
        {"gbak:transportable backup -- data in XDR format", std::nullopt},
        {"gbak:created database /db/b.fdb.restoring, page_size 8192 bytes",
         T::Stage::RestoreCreate},
        {"gbak:restoring domain RDB$1", T::Stage::RestoreStructure},
        {"gbak:committing metadata", std::nullopt},
        {"gbak:restoring table SPR_SOTR", std::nullopt},
        {"gbak:    restoring column NAME", std::nullopt},
        {"gbak:    restoring index PK_SPR_SOTR", std::nullopt},
        {"gbak:restoring data for table SPR_SOTR", T::Stage::RestoreData.arg("SPR_SOTR")},
        {"gbak:    2 records restored", std::nullopt},
        {"gbak:    restoring trigger SPR_SOTR_BI", T::Stage::RestoreRules},
        {"gbak:    restoring privilege for user SYSDBA", std::nullopt},
        {"gbak:creating indexes", T::Stage::RestoreIndexes},
        {"gbak:    activating and creating deferred index PK_SPR_SOTR", std::nullopt},
        {"gbak:fixing views dbkey length", T::Stage::RestoreFinish},
        {"gbak:finishing, closing, and going home", std::nullopt},
        {"gbak: ERROR:unavailable database", std::nullopt},
    };
    // One object for all lines, since it remembers which stages were told; a new one for each line
    // would tell the same stage again.
    ServerStages stages;
    for (const auto& l : lines)
        EXPECT_EQ(stages.take(QString::fromUtf8(l.line)), l.stage) << l.line;
}

TEST(BackupProgress, FollowsTheTablesTheEngineAnnounces) {
    // Four tables are announced, by "writing table" and "restoring table" alike, while columns and
    // record counts do not matter. Each data line then moves on by a quarter: 25, 50, 75. The
    // fourth would be 100 and the unannounced LATE 125, but both are held at 99, so these lines
    // alone do not report the work as finished.
    const struct {
        const char* line;
        std::optional<int> percent;
    } lines[] = {
        {"gbak:readied database /db/b.fdb for backup", std::nullopt},
        {"gbak:    writing table SPR_SOTR", std::nullopt},
        {"gbak:         writing column NAME", std::nullopt},
        {"gbak:    writing table DOC_EXP", std::nullopt},
        {"gbak:restoring table SPR_ZAL", std::nullopt},
        {"gbak:    restoring column ID", std::nullopt},
        {"gbak:    writing table SPR_TOV", std::nullopt},
        {"gbak:    writing data for table SPR_SOTR", 25},
        {"gbak:1 records written", std::nullopt},
        {"gbak:restoring data for table DOC_EXP", 50},
        {"gbak:    writing data for table SPR_ZAL", 75},
        {"gbak:    writing data for table SPR_TOV", 99},
        {"gbak:    writing data for table LATE", 99},
        {"gbak:closing file, committing, and finishing. 1536 bytes written", std::nullopt},
    };
    // Keeps the number of tables announced and begun between calls, so the announcements have to
    // be fed before the data lines.
    ServerPhaseProgress progress;
    for (const auto& l : lines)
        EXPECT_EQ(progress.take(QString::fromUtf8(l.line)), l.percent) << l.line;
}
