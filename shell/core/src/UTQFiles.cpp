/*
 * Keeps the database connection settings in memory, loads and saves them through SettingsStore,
 * and builds the folder paths the program uses. LoadBasaSettings fills the one TBasaSettings
 * object, which callers can change, SaveBasaSettings writes back and BasaConnectParams copies
 * from. Loading and saving both replace a damaged key file and leave a notice for the user, which
 * waits until TakeBasaSettingsNotice collects it.
 */
#include "shell/UTQFiles.h"

#include "registry/SettingsStore.h"

#include <QDir>
#include <QStandardPaths>

#include <utility>

namespace {

const QString kProgramKey;
const QString kInstallKey = QStringLiteral("InstallDefaults");

QString withSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

BasaSettingsNotice& pendingNotice() {
    static BasaSettingsNotice notice;
    return notice;
}

// A damaged key file of the protected settings stops every save of the password: it is moved
// aside and a new key made, and the user is told. passwordLost: the stored password was sealed
// with the damaged key and must be typed again.
void renewDamagedKey(bool passwordLost) {
    // Makes the call harmless when the key is in order, so load and save can make it each time.
    if (SettingsStore::keyState() != SettingsStore::KeyState::Damaged)
        return;
    const QString aside = SettingsStore::renewDamagedKey();
    QString text;
    // An empty path means that the key could not be replaced, and the user is told that instead.
    if (!aside.isEmpty()) {
        text = QStringLiteral("Файл ключа защищённых настроек был повреждён и перенесён в %1 "
                              "(ничего не удалено); создан новый ключ.")
                   .arg(aside);
    } else {
        text = QStringLiteral("Файл ключа защищённых настроек %1 повреждён, и заменить его не "
                              "удалось: пароль сервера базы данных не будет сохранён. Проверьте "
                              "права на папку %2.")
                   .arg(SettingsStore::keyFilePath(), SettingsStore::folder());
    }
    if (passwordLost)
        text += QStringLiteral(" Сохранённый пароль сервера базы данных прочитать нельзя: введите "
                               "его снова в настройках подключения.");
    BasaSettingsNotice& notice = pendingNotice();
    // Notices pile up until they are taken: a new text goes on its own line, and passwordLost
    // stays set once it was.
    notice.text = notice.text.isEmpty() ? text : notice.text + u'\n' + text;
    notice.passwordLost = notice.passwordLost || passwordLost;
}

} // namespace

BasaSettingsNotice TakeBasaSettingsNotice() {
    // Taking the notice clears it, so each one is handed out once.
    return std::exchange(pendingNotice(), BasaSettingsNotice{});
}

TBasaSettings& BasaSettings() {
    static TBasaSettings s;
    return s;
}

FbConnectParams BasaConnectParams() {
    const TBasaSettings& s = BasaSettings();
    FbConnectParams p;
    p.path = s.Path;
    p.user = s.user;
    p.password = s.pass;
    return p;
}

QString InstallDefaultUser() {
    return SettingsStore::readString(kInstallKey, QStringLiteral("user"), QStringLiteral("sysdba"));
}

QString InstallDefaultPass() {
    return SettingsStore::readProtected(kInstallKey, QStringLiteral("pass"))
        .value_or(QStringLiteral("quillborn"));
}

QString SettingsFolderProblem() {
    return SettingsStore::writeProblem();
}

void LoadBasaSettings() {
    TBasaSettings& s = BasaSettings();
    s.Path = SettingsStore::readString(kProgramKey, QStringLiteral("Path"),
                                       GetCompanyDir() + QStringLiteral("brinbase.gdb"));
    // A stored user name wins even when it is empty; only a missing one gives way to the
    // installation's.
    if (SettingsStore::contains(kProgramKey, QStringLiteral("user")))
        s.user = SettingsStore::readString(kProgramKey, QStringLiteral("user"));
    else
        s.user = InstallDefaultUser();
    // This, the key state and the password must be read before renewDamagedKey, which puts a new
    // key in place of the damaged one.
    const bool sealed = SettingsStore::isProtected(kProgramKey, QStringLiteral("pass"));
    const bool keyDamaged = SettingsStore::keyState() == SettingsStore::KeyState::Damaged;
    auto pass = SettingsStore::readProtected(kProgramKey, QStringLiteral("pass"));
    if (sealed && keyDamaged) {
        // Neither the stored password nor the installation default: the user types it.
        renewDamagedKey(true);
        s.pass.clear();
        return;
    }
    // No sealed password is at stake here, so a damaged key is renewed without asking for the
    // password again.
    s.pass = pass ? *pass : InstallDefaultPass();
    renewDamagedKey(false);
}

bool SaveBasaSettings() {
    // Done first so that the password below is sealed with a working key. Nothing is reported
    // lost, since the password is written from memory.
    renewDamagedKey(false);
    const TBasaSettings& s = BasaSettings();
    bool ok = SettingsStore::writeString(kProgramKey, QStringLiteral("Path"), s.Path);
    // The write stands before "&& ok", so it happens even after an earlier one failed; the result
    // is true only if all three succeeded.
    ok = SettingsStore::writeString(kProgramKey, QStringLiteral("user"), s.user) && ok;
    ok = SettingsStore::writeProtected(kProgramKey, QStringLiteral("pass"), s.pass) && ok;
    return ok;
}

QString GetSpecialFolder(QStandardPaths::StandardLocation folder) {
    return QStandardPaths::writableLocation(folder);
}

QString GetAppDataDir() {
    // A set and non-empty variable replaces the platform's data folder.
    QString dir = qEnvironmentVariable("BRINDOVA_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Callers append "/Selvant", so trailing slashes go: "/data//" becomes "/data". A lone "/"
    // stays.
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

QString GetCompanyDir() {
    return GetAppDataDir() + QStringLiteral("/Selvant/");
}

QString GetDesktopDir() {
    return withSlash(GetSpecialFolder(QStandardPaths::DesktopLocation));
}

QString GetTempDir() {
    return withSlash(QDir::tempPath());
}
