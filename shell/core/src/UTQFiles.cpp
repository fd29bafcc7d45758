#include "shell/UTQFiles.h"

#include "registry/SettingsStore.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QString kProgramKey;
const QString kInstallKey = QStringLiteral("InstallDefaults");

QString withSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

} // namespace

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
    if (SettingsStore::contains(kProgramKey, QStringLiteral("user")))
        s.user = SettingsStore::readString(kProgramKey, QStringLiteral("user"));
    else
        s.user = InstallDefaultUser();
    auto pass = SettingsStore::readProtected(kProgramKey, QStringLiteral("pass"));
    s.pass = pass ? *pass : InstallDefaultPass();
}

bool SaveBasaSettings() {
    const TBasaSettings& s = BasaSettings();
    bool ok = SettingsStore::writeString(kProgramKey, QStringLiteral("Path"), s.Path);
    ok = SettingsStore::writeString(kProgramKey, QStringLiteral("user"), s.user) && ok;
    ok = SettingsStore::writeProtected(kProgramKey, QStringLiteral("pass"), s.pass) && ok;
    return ok;
}

QString GetSpecialFolder(QStandardPaths::StandardLocation folder) {
    return QStandardPaths::writableLocation(folder);
}

QString GetAppDataDir() {
    QString dir = qEnvironmentVariable("BRINDOVA_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
