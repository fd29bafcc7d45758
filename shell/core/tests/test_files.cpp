#include "SettingsScope.h"
#include "shell/UTQFiles.h"

#include <QDir>

namespace {
class BasaSettingsTest : public SettingsScope {
protected:
    void SetUp() override {
        SettingsScope::SetUp();
        BasaSettings() = {};
    }
};
} // namespace

TEST_F(BasaSettingsTest, MissingValuesTakeTheDefaults) {
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().Path, tmp.filePath("data") + "/Selvant/brinbase.gdb");
    EXPECT_EQ(BasaSettings().user, "sysdba");
    EXPECT_EQ(BasaSettings().pass, "quillborn");
    // Loading writes nothing, so the defaults are never stored in clear.
    EXPECT_FALSE(QFile::exists(SettingsStore::filePath()));
}

TEST_F(BasaSettingsTest, InstallationDefaultsComeFromTheirSettings) {
    SettingsStore::writeString("InstallDefaults", "user", "BRINADMIN");
    SettingsStore::writeProtected("InstallDefaults", "pass", "site secret");
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().user, "BRINADMIN");
    EXPECT_EQ(BasaSettings().pass, "site secret");
    // An installation that wrote its default in clear is read as well.
    SettingsStore::writeString("InstallDefaults", "pass", "clear default");
    EXPECT_EQ(InstallDefaultPass(), "clear default");
}

TEST_F(BasaSettingsTest, SaveThenLoadRoundTripsAndProtectsThePassword) {
    BasaSettings() = {"server/3051:/srv/база.fdb", "Кассир", "p'a\"ss;w=rd"};
    ASSERT_TRUE(SaveBasaSettings());
    BasaSettings() = {};
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().Path, "server/3051:/srv/база.fdb");
    EXPECT_EQ(BasaSettings().user, "Кассир");
    EXPECT_EQ(BasaSettings().pass, "p'a\"ss;w=rd");
    EXPECT_TRUE(SettingsStore::isProtected({}, "pass"));
    EXPECT_FALSE(iniText().contains("ss;w=rd"));

    FbConnectParams p = BasaConnectParams();
    EXPECT_EQ(p.path, BasaSettings().Path);
    EXPECT_EQ(p.user, BasaSettings().user);
    EXPECT_EQ(p.password, BasaSettings().pass);
}

TEST_F(BasaSettingsTest, ClearPasswordOfAnOlderInstallationIsUsedAndRewrittenProtected) {
    writeIni("[General]\nPath=/data/old.gdb\nuser=SYSDBA\npass=oldclear\nLast_User=Иванов\n");
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().pass, "oldclear");
    EXPECT_EQ(BasaSettings().Path, "/data/old.gdb");
    // After the next successful login the settings are saved.
    ASSERT_TRUE(SaveBasaSettings());
    EXPECT_FALSE(iniText().contains("oldclear"));
    EXPECT_TRUE(SettingsStore::isProtected({}, "pass"));
    EXPECT_EQ(SettingsStore::readString({}, "Last_User"), "Иванов");
    BasaSettings() = {};
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().pass, "oldclear");
}

TEST_F(BasaSettingsTest, PasswordThatCannotBeDecryptedFallsBackToTheDefault) {
    BasaSettings() = {"/x.fdb", "u", "secret"};
    ASSERT_TRUE(SaveBasaSettings());
    ASSERT_TRUE(QFile::remove(SettingsStore::keyFilePath()));
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().pass, "quillborn");
    EXPECT_EQ(BasaSettings().user, "u");
}

namespace {
void damageKey() {
    QFile f(SettingsStore::keyFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a key");
}
} // namespace

// A damaged key file no longer stops the password from being saved: it is moved aside (kept),
// a new key is made, and the user is told, and asked for the password when the stored one was
// sealed with the damaged key.
TEST_F(BasaSettingsTest, ADamagedKeyFileIsMovedAsideAndTheUserToldAndAskedForThePassword) {
    BasaSettings() = {"/x.fdb", "u", "secret"};
    ASSERT_TRUE(SaveBasaSettings());
    EXPECT_TRUE(TakeBasaSettingsNotice().text.isEmpty());
    damageKey();

    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().pass, QString()) << "neither the lost password nor the default";
    EXPECT_EQ(BasaSettings().user, "u");
    BasaSettingsNotice notice = TakeBasaSettingsNotice();
    EXPECT_TRUE(notice.passwordLost);
    const QStringList aside =
        QDir(SettingsStore::folder()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(notice.text.contains(aside[0])) << notice.text.toStdString();
    EXPECT_TRUE(notice.text.contains(QStringLiteral("введите его снова")));
    EXPECT_TRUE(TakeBasaSettingsNotice().text.isEmpty()) << "told once";

    // Typed again, it is saved with the new key.
    BasaSettings().pass = "typed again";
    ASSERT_TRUE(SaveBasaSettings());
    BasaSettings() = {};
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().pass, "typed again");

    // Damaged between the start and the save: the password in memory is stored with a new key.
    damageKey();
    ASSERT_TRUE(SaveBasaSettings());
    notice = TakeBasaSettingsNotice();
    EXPECT_FALSE(notice.passwordLost);
    EXPECT_TRUE(notice.text.contains(QStringLiteral("создан новый ключ")));
    BasaSettings() = {};
    LoadBasaSettings();
    EXPECT_EQ(BasaSettings().pass, "typed again");
    EXPECT_EQ(QDir(SettingsStore::folder())
                  .entryList({QStringLiteral("*.damaged-*")}, QDir::Files)
                  .size(),
              2);
}

TEST_F(BasaSettingsTest, FolderHelpers) {
    EXPECT_EQ(GetAppDataDir(), tmp.filePath("data"));
    EXPECT_EQ(GetCompanyDir(), tmp.filePath("data") + "/Selvant/");
    EXPECT_TRUE(GetDesktopDir().endsWith(u'/'));
    EXPECT_EQ(GetDesktopDir(), GetSpecialFolder(QStandardPaths::DesktopLocation) + u'/');
    EXPECT_TRUE(GetTempDir().endsWith(u'/'));
    EXPECT_TRUE(QDir(GetTempDir()).exists());
    qunsetenv("BRINDOVA_DATA_DIR");
    EXPECT_FALSE(GetAppDataDir().isEmpty());
    EXPECT_FALSE(GetAppDataDir().endsWith(u'/'));
}

TEST_F(BasaSettingsTest, ASettingsFolderThatCannotBeWrittenIsNamed) {
    EXPECT_EQ(SettingsFolderProblem(), QString());
    EXPECT_EQ(QDir(SettingsStore::folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A file stands where the folder should be made.
    QFile blocker(tmp.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore::setFolder(tmp.filePath("blocker/Selvant"));
    const QString problem = SettingsFolderProblem();
    EXPECT_TRUE(problem.startsWith("Не удалось создать папку настроек")) << problem.toStdString();
    EXPECT_TRUE(problem.contains(tmp.filePath("blocker/Selvant")));
}
