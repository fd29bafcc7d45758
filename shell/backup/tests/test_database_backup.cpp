#include "BackupTestSupport.h"
#include "base/Clock.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"
#include "shell/BackupArchive.h"
#include "shell/BackupTexts.h"
#include "shell/DatabaseBackup.h"
#include "shell/UConsts.h"
#include "shell/UData.h"
#include "shell/ULog.h"
#include "shell/UTQFiles.h"
#include "shell/UpdateBasaTexts.h"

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

std::string s(const QString& text) {
    return text.toStdString();
}

// The window as a test plays it: every question answered alike, everything shown written down.
class ScriptedView : public DatabaseBackupView {
public:
    bool answerYes = true;
    QStringList questions, messages, statuses, lines;
    QList<int> progress;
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
    void AddLine(const QString& line) override { lines << line; }
    void SetProgress(int percent) override { progress << percent; }
    // The statuses without the counts of bytes moved.
    QStringList steps() const {
        QStringList out;
        for (const QString& st : statuses)
            if (!st.endsWith(QStringLiteral(" МБ)")))
                out << st;
        return out;
    }
};

const QDateTime kNow(QDate(2026, 12, 16), QTime(13, 5, 7));

// The data module on a small database of its own, alone on it, with the log, the settings and
// the temporary folder of the test.
class BackupRestore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("База")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Архивы")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("tmp")));
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmpFolder()));
        StartLog();
        params = {liveFolder() + QStringLiteral("/brinbase.fdb"),
                  QStringLiteral("SYSDBA"),
                  QStringLiteral("masterkey"),
                  {}};
        makeDatabase(params, QStringLiteral("create table T (ID integer not null primary key, "
                                            "NAME varchar(40));\n"
                                            "insert into T values (1, 'до копии');\n"));
        connectAs(params.user);
    }
    void TearDown() override {
        data.CloseDataBase(true);
        qputenv("TMPDIR", m_oldTmp);
    }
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
        data.RefreshTransaction();
    }
    QString log() const { return QString::fromUtf8(readBytes(LogFileName())); }
    // Nothing of the live database was touched, and it is still the program's.
    void expectLiveUntouched(const QString& row) {
        EXPECT_TRUE(data.Basa.isOpen());
        EXPECT_EQ(folderNames(liveFolder()), QStringList{QStringLiteral("brinbase.fdb")});
        EXPECT_EQ(rowName(params.path), row);
        EXPECT_EQ(folderNames(tmpFolder()), QStringList());
    }

    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
    FbConnectParams params;
    FixedClock clock{kNow};
    ScriptedView view;
    TFrmData data{QString()};
    DatabaseBackup core{data, view, &clock};
};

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
    view.onStatus = [&](const QString& status) {
        if (status != T::StatusPacking && status != T::StatusRestore)
            return;
        for (const QFileInfo& f :
             QDir(tmpFolder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            struct stat st {};
            ::stat(QFile::encodeName(f.filePath()).constData(), &st);
            workFolders << f.fileName() + QLatin1Char(' ') + QString::number(st.st_mode & 07777, 8);
        }
    };

    ASSERT_TRUE(core.Backup(archive(), password));
    EXPECT_EQ(view.messages, QStringList{T::BackupDone});
    EXPECT_EQ(view.steps(), (QStringList{T::StatusBackup, T::StatusPacking}));
    EXPECT_EQ(view.progress.back(), 100);
    if (!c.asOnServer) {
        EXPECT_THAT(view.lines, Contains(QStringLiteral("gbak:    writing data for table T")));
    }
    EXPECT_THAT(archiveEntries(archive()),
                ElementsAre(ArchiveEntry{QStringLiteral("temp.gbk"),
                                         password.isEmpty() ? ZIP_EM_NONE : ZIP_EM_AES_256,
                                         ZIP_CM_DEFLATE}));
    EXPECT_EQ(ReadConstsStr(T::BackupPathKey, {}), archiveFolder() + QLatin1Char('/'));

    changeRow(QStringLiteral("после копии"));
    view.messages.clear();
    view.statuses.clear();
    ASSERT_TRUE(core.Restore(archive(), password));
    EXPECT_EQ(view.questions, QStringList{T::AskRestore});
    EXPECT_EQ(view.messages, QStringList{T::RestoreDone});
    EXPECT_EQ(view.steps(), (QStringList{T::StatusUnpacking, T::StatusRestore, QString()}));
    EXPECT_THAT(view.lines, Contains(QStringLiteral("gbak:restoring data for table T")));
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
        const QString before = QStringLiteral("brinbase.fdb.before-restore-2026-12-16_13-05-07");
        EXPECT_EQ(folderNames(liveFolder()), (QStringList{QStringLiteral("brinbase.fdb"), before}));
        EXPECT_EQ(rowName(liveFolder() + QLatin1Char('/') + before), QStringLiteral("после копии"));
    }

    const QString text = log();
    for (const QString& line : {T::LogBackupTo + archive(), T::LogBackupDone,
                                T::LogRestoreFrom + archive(), T::LogUnpacked, T::LogRestored})
        EXPECT_THAT(s(text), HasSubstr(s(line)));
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
    ServerBackup(params, gbk, false, {});
    const QByteArray whole = readBytes(gbk);
    ASSERT_TRUE(writeBytes(gbk, whole.left(whole.size() / 2)));
    BackupArchive::Pack(gbk, archive(), {});

    for (bool asOnServer : {false, true}) {
        SCOPED_TRACE(asOnServer ? "as on a server" : "local");
        core.asOnServer = asOnServer;
        view.messages.clear();
        EXPECT_FALSE(core.Restore(archive(), {}));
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
        FbConnection other;
        other.open(params);
        EXPECT_FALSE(core.Restore(archive(), {}));
        EXPECT_EQ(view.messages, QStringList{T::OthersAttached});
    }
    expectLiveUntouched(QStringLiteral("до копии"));
    EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogRestoreFrom))));
}

TEST_F(BackupRestore, AnAccountThatCannotSeeOtherAttachmentsIsRefused) {
    ASSERT_TRUE(writeBytes(archive(), "any file"));
    connectAs(QStringLiteral("KASSIR"));
    EXPECT_FALSE(core.Restore(archive(), {}));
    EXPECT_EQ(view.messages,
              QStringList{UpdateBasaText::OthersUnseen.arg(QStringLiteral("KASSIR"))});
    expectLiveUntouched(QStringLiteral("до копии"));
}

TEST_F(BackupRestore, ExistingArchiveAnsweredNoWritesNothing) {
    ASSERT_TRUE(writeBytes(archive(), "yesterday"));
    view.answerYes = false;
    EXPECT_FALSE(core.Backup(archive(), {}));
    EXPECT_EQ(view.questions, QStringList{T::AskOverwrite});
    EXPECT_TRUE(view.messages.isEmpty());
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
    data.RefreshTransaction();
    ASSERT_TRUE(writeBytes(archive(), "yesterday"));
    std::optional<FileSizeLimit> full;
    view.onStatus = [&](const QString& status) {
        if (status == T::StatusPacking)
            full.emplace(64 * 1024);
    };
    EXPECT_FALSE(core.Backup(archive(), QStringLiteral("pw")));
    full.reset();
    EXPECT_EQ(view.questions, QStringList{T::AskOverwrite});
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_THAT(
        s(view.messages[0]),
        StartsWith(s(T::BackupFailed + QStringLiteral("\nBackupFileError") + T::WithMessage)));
    EXPECT_EQ(readBytes(archive()), QByteArray("yesterday"));
    EXPECT_EQ(folderNames(archiveFolder()), QStringList{QStringLiteral("b.zip")});
    EXPECT_EQ(folderNames(tmpFolder()), QStringList());
    EXPECT_THAT(s(log()), HasSubstr(s(T::BackupFailed + QStringLiteral(" BackupFileError"))));
    EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogBackupDone))));
}

TEST_F(BackupRestore, OlderPkwareArchiveWithACyrillicPasswordRestores) {
    const QString gbk = m_dir.filePath(QStringLiteral("temp.gbk"));
    ServerBackup(params, gbk, false, {});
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
    const QString missingFolder = m_dir.filePath(QStringLiteral("нет такой папки"));
    const struct {
        const char* name;
        bool backup;
        QString file;
        std::string message;
    } cases[] = {
        {"no name", true, QString(), s(T::NoFileName)},
        {"missing folder", true, missingFolder + QStringLiteral("/b.zip"),
         s(T::FolderMissing.arg(missingFolder))},
        {"a folder for a file", true, archiveFolder(), s(T::NotAFile.arg(archiveFolder()))},
        {"missing archive", false, archive(QStringLiteral("none.zip")), s(T::FileMissing)},
        {"only a folder", false, archiveFolder() + QLatin1Char('/'), s(T::FileMissing)},
        {"no zip", false, archive(QStringLiteral("text.zip")), "не является архивом ZIP"},
        {"no backup inside", false, archive(QStringLiteral("other.zip")), "нет файла temp.gbk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.messages.clear();
        EXPECT_FALSE(c.backup ? core.Backup(c.file, {}) : core.Restore(c.file, {}));
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_THAT(s(view.messages[0]), HasSubstr(c.message));
        expectLiveUntouched(QStringLiteral("до копии"));
    }
    EXPECT_THAT(s(log()), Not(HasSubstr(s(T::LogBackupTo))));
    // An empty name leaves the stored folder as it was.
    WriteConstsStr(T::BackupPathKey, archiveFolder());
    EXPECT_FALSE(core.Restore(QString(), {}));
    EXPECT_EQ(ReadConstsStr(T::BackupPathKey, {}), archiveFolder());
}

TEST_F(BackupRestore, DefaultNameTakesTheStoredFolderOrTheDesktop) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    WriteConstsStr(T::BackupPathKey, QString());
    EXPECT_EQ(core.DefaultFileName(),
              GetDesktopDir() + QStringLiteral("SelvantBrindova_16.12.2026 13_05_07.zip"));
    WriteConstsStr(T::BackupPathKey, archiveFolder());
    EXPECT_EQ(core.DefaultFileName(),
              archiveFolder() + QStringLiteral("/SelvantBrindova_16.12.2026 13_05_07.zip"));
    QLocale::setDefault(saved);
}

TEST(BackupNames, DefaultNameIsTheDateAndTimeWithoutColonsOrSlashes) {
    const QLocale saved;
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
        QLocale::setDefault(c.locale);
        EXPECT_EQ(DefaultBackupFileName(QString::fromUtf8(c.folder), kNow),
                  QString::fromUtf8(c.name));
    }
    QLocale::setDefault(saved);
}

TEST(BackupProgress, FollowsTheTablesTheEngineAnnounces) {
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
    ServerPhaseProgress progress;
    for (const auto& l : lines)
        EXPECT_EQ(progress.take(QString::fromUtf8(l.line)), l.percent) << l.line;
}
