#pragma once

#include "fb/FbConnection.h"

#include <QStandardPaths>
#include <QString>

// The database connection settings of this workstation, held in memory from start-up; all
// empty before LoadBasaSettings. The password is a secret: nothing logs or shows it.
struct TBasaSettings {
    QString Path; // database path, or server:path
    QString user; // server user name
    QString pass; // server password
};
TBasaSettings& BasaSettings();
// The settings as connection parameters for the data module.
FbConnectParams BasaConnectParams();

// Reads Path, user and pass of the program key. Missing values take their defaults: Path the
// company folder + "brinbase.gdb", user and pass the installation defaults. pass is read in its
// protected form or, as older installations stored it, in clear.
void LoadBasaSettings();
// Writes the three values; pass always in the protected form. False when the settings could
// not be written (the password is then not stored at all rather than stored in clear).
bool SaveBasaSettings();

// What LoadBasaSettings or SaveBasaSettings found that the user must be told: a damaged key file
// of the protected settings, moved aside (nothing deleted) with a new key made in its place, so
// that the password can be stored again. passwordLost: the stored server password was sealed
// with the damaged key and is not known; it must be typed again before connecting. Taken once.
struct BasaSettingsNotice {
    QString text;
    bool passwordLost = false;
};
BasaSettingsNotice TakeBasaSettingsNotice();

// Why the settings cannot be stored (their folder cannot be made, or nothing can be written
// into it or into the settings file), empty when they can. The check leaves nothing behind.
QString SettingsFolderProblem();

// Installation defaults of the server user and password: the values "user" and "pass" of the
// settings group "InstallDefaults" (pass protected or in clear), or, when not set there, the
// server's delivered "sysdba" / "quillborn".
QString InstallDefaultUser();
QString InstallDefaultPass();

// A standard folder of the user's desktop session, as Qt knows it; empty when it does not.
QString GetSpecialFolder(QStandardPaths::StandardLocation folder);
// The user's application-data folder ($BRINDOVA_DATA_DIR when set, for tests and portable
// set-ups; otherwise the generic data location, ~/.local/share), without a trailing "/".
QString GetAppDataDir();
// The application-data folder + "/Selvant/".
QString GetCompanyDir();
// The user's desktop folder + "/".
QString GetDesktopDir();
// The temporary folder + "/".
QString GetTempDir();
