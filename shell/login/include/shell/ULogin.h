#pragma once

#include "shell/UTQUserLaw.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class FbConnection;

// The logged-in user, as the data module keeps him. No right is granted before a login.
struct TUserSession {
    int id_user = 0;
    int user_level = 0;
    QString User_Name;
    QString User_Full_Name;
    TUserLaw User_Law = AllRights(false);
};

// The login dialog's logic without its window: the users to choose from, the preselected one,
// the password check and the change of password.
class TEnterPassModel {
public:
    struct User {
        int id = 0;
        QString name;
    };
    enum class ChangeResult { Changed, WrongOldPassword, NewPasswordsDiffer };

    TEnterPassModel(FbConnection& conn, const QString& lastUserName);

    const std::vector<User>& users() const { return m_users; }
    // Index of the remembered user (the last one of that name), else 0; -1 for no users.
    int preselected() const { return m_preselected; }
    // The change-database button shows when the caller allows it and the shared setting
    // AUTHORIZED_DB_CHANGE_ONLY is not 1.
    static bool changeDatabaseVisible(FbConnection& conn, bool allowed);

    bool passwordMatches(int idSotr, const QString& typed) const;
    // Checks the old password and the repeat, then stores the new one hashed and commits.
    ChangeResult changePassword(int idSotr, const QString& oldTyped, const QString& new1,
                                const QString& new2);

    static constexpr const char* kWrongPassword = "Неправильно введен пароль";
    static constexpr const char* kPasswordChanged = "Пароль успешно изменен";

private:
    QString storedPassword(int idSotr) const;
    FbConnection& m_conn;
    std::vector<User> m_users;
    int m_preselected = -1;
};

// What ConnectUser needs from the rest of the program. The dialog is shown modally and says
// how it was closed; on Ok it gives the chosen user's id (it only closes with Ok once the
// password matched).
struct TLoginEnvironment {
    enum class DialogResult { Ok, Cancel, ChangeDatabase, Closed };
    std::function<std::pair<DialogResult, int>(TEnterPassModel& model, bool showChangeDb)> dialog;
    std::function<QString()> readLastUser;
    std::function<void(const QString&)> writeLastUser;
    std::function<void()> saveBasaSettings;
    std::function<void()> loadConsts;
    std::function<void(const QString& userName)> openKassa;
    std::function<void(const QString&)> log;
    QString programVersion;
};

enum ConnectUserResult { cuLoggedIn = 0, cuCancelled = 1, cuChangeDatabase = 2 };

// Logs a user of SPR_SOTR in. An empty users table (a new database) logs in without a dialog
// with every right granted, so that the first administrator can be created.
int ConnectUser(FbConnection& conn, TUserSession& session, bool allowChangeDb,
                const TLoginEnvironment& env);
// Loads rights, level and names of session.id_user. A user row that no longer exists grants
// nothing.
void GetUserLaw(FbConnection& conn, TUserSession& session);
// True when the user is the only one whose rights let him edit the users: without him, or
// without that right of his, nobody could change a user or a right again.
bool IsLastUsersEditor(FbConnection& conn, int idSotr);
// Sets TQ_USER_NAME, TQ_USER_FULL_NAME, TQ_USER_ID and TQ_PROG_VER in the USER_SESSION context.
void SetSessionContext(FbConnection& conn, const TUserSession& session,
                       const QString& programVersion);
