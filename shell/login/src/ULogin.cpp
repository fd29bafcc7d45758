/*
 * Logs a user of SPR_SOTR in and fills the session for the rest of the program. ConnectUser hands
 * a fresh TEnterPassModel to the caller's dialog, takes the id it returns, lets GetUserLaw load
 * the rights and names of that row, and SetSessionContext passes them on to the database. The
 * model reads the names once, in its constructor, but fetches PASS anew for each check.
 * ConnectUser takes the id as given, so the dialog must answer Ok only after passwordMatches
 * succeeded.
 */
#include "shell/ULogin.h"
#include "shell/UTQPassword.h"

#include "fb/FbQuery.h"

TEnterPassModel::TEnterPassModel(FbConnection& conn, const QString& lastUserName) : m_conn(conn) {
    FbQuery q(conn, QStringLiteral("select ID_SOTR, NAME from SPR_SOTR order by NAME"));
    q.exec();
    while (q.next()) {
        m_users.push_back({q.value(0).toInt(), q.value(1).toString()});
        // The loop runs on after a match, so of two rows with the same name the later one stays
        // preselected. The comparison is exact: letter case and blanks count.
        if (q.value(1).toString() == lastUserName)
            m_preselected = int(m_users.size()) - 1;
    }
    if (m_preselected < 0 && !m_users.empty())
        m_preselected = 0;
}

bool TEnterPassModel::changeDatabaseVisible(FbConnection& conn, bool allowed) {
    if (!allowed)
        return false;
    FbQuery q(conn, QStringLiteral("select first 1 CONST_VALUE from SPR_CONSTS "
                                   "where CONST_NAME = 'AUTHORIZED_DB_CHANGE_ONLY'"));
    // Only the text 1 hides the button once blanks are trimmed: " 1 " hides it, "0" or "01" leaves
    // it shown.
    return q.scalar().toString().trimmed() != u"1";
}

QString TEnterPassModel::storedPassword(int idSotr) const {
    FbQuery q(m_conn, QStringLiteral("select PASS from SPR_SOTR where ID_SOTR = :ID_SOTR"));
    q.setParam("ID_SOTR", idSotr);
    return q.scalar().toString();
}

bool TEnterPassModel::passwordMatches(int idSotr, const QString& typed) const {
    // The row is counted first because an id without a row must fail, while an existing user with
    // an empty PASS is matched by an empty typed password.
    FbQuery q(m_conn, QStringLiteral("select count(*) from SPR_SOTR where ID_SOTR = :ID_SOTR"));
    q.setParam("ID_SOTR", idSotr);
    if (q.scalar().toInt() == 0)
        return false;
    return PasswordMatches(typed, storedPassword(idSotr));
}

TEnterPassModel::ChangeResult TEnterPassModel::changePassword(int idSotr, const QString& oldTyped,
                                                              const QString& new1,
                                                              const QString& new2) {
    // The old password is checked first, so a wrong one is reported even when the two new ones
    // differ as well.
    if (!passwordMatches(idSotr, oldTyped))
        return ChangeResult::WrongOldPassword;
    if (new1 != new2)
        return ChangeResult::NewPasswordsDiffer;
    FbTransaction& trans = m_conn.defaultTransaction();
    FbQuery q(m_conn, QStringLiteral("update SPR_SOTR set PASS = :PASS where ID_SOTR = :ID_SOTR"));
    q.setParam("PASS", HashPassword(new1));
    q.setParam("ID_SOTR", idSotr);
    // A refused update changes nothing; a refused commit takes the update back, so that the
    // old password stays whatever the error.
    q.exec();
    try {
        trans.commitRetaining();
    } catch (...) {
        // Rolling back ends the transaction, so it is started again for the code that shares the
        // connection's default one. An error in this cleanup is swallowed so that the caller gets
        // the commit's own error.
        try {
            trans.rollback();
            trans.start();
        } catch (...) {
        }
        throw;
    }
    return ChangeResult::Changed;
}

void GetUserLaw(FbConnection& conn, TUserSession& s) {
    FbQuery q(conn, QStringLiteral("select LAW, USER_LEVEL, NAME, FULL_NAME from SPR_SOTR "
                                   "where ID_SOTR = :ID_SOTR"));
    q.setParam("ID_SOTR", s.id_user);
    q.exec();
    // The caller sets id_user beforehand. Everything else is reset here, so that rights and names
    // of an earlier user cannot stay in the session.
    if (!q.next()) {
        s.User_Law = AllRights(false);
        s.user_level = 0;
        s.User_Name.clear();
        s.User_Full_Name.clear();
        return;
    }
    s.User_Law = LawFromText(q.value(0).toString());
    s.user_level = q.value(1).toInt();
    s.User_Name = q.value(2).toString();
    s.User_Full_Name = q.value(3).toString();
    q.close();
}

bool IsLastUsersEditor(FbConnection& conn, int idSotr) {
    FbQuery q(conn, QStringLiteral("select ID_SOTR, LAW from SPR_SOTR"));
    q.exec();
    bool holds = false;
    int others = 0;
    while (q.next()) {
        // A null or short LAW grants the missing positions, so such a user counts as an editor
        // too.
        if (!LawFromText(q.value(1).toString())[Law::UsersEdit])
            continue;
        if (q.value(0).toInt() == idSotr)
            holds = true;
        else
            ++others;
    }
    // With editors 3 and 5 the answer for 3 is false, as others is 1; with 3 alone it is true. An
    // id that holds no such right always gives false.
    return holds && others == 0;
}

void SetSessionContext(FbConnection& conn, const TUserSession& s, const QString& programVersion) {
    const std::pair<const char*, QString> values[] = {
        {"TQ_USER_NAME", s.User_Name},
        {"TQ_USER_FULL_NAME", s.User_Full_Name},
        {"TQ_USER_ID", QString::number(s.id_user)},
        {"TQ_PROG_VER", programVersion},
    };
    for (const auto& [key, value] : values) {
        // The key becomes part of the SQL text, which works because the keys are the fixed
        // literals above; the values vary and are bound as a parameter.
        FbQuery q(conn, QStringLiteral("select rdb$set_context('USER_SESSION', '%1', :VAL) "
                                       "from rdb$database")
                            .arg(QLatin1String(key)));
        q.setParam("VAL", value);
        q.scalar();
    }
}

int ConnectUser(FbConnection& conn, TUserSession& s, bool allowChangeDb,
                const TLoginEnvironment& env) {
    s.id_user = 0;
    s.User_Name.clear();
    s.user_level = 0;
    FbQuery first(conn, QStringLiteral("select count(*) from SPR_SOTR"));
    if (first.scalar().toInt() == 0) {
        s.User_Law = AllRights(true);
        if (env.log)
            env.log(QStringLiteral("Пользователи не заданы: вход без пароля со всеми правами"));
    } else {
        const bool showChangeDb = TEnterPassModel::changeDatabaseVisible(conn, allowChangeDb);
        // Closed matches none of the branches, so the dialog is shown again with the users and the
        // last name read anew.
        for (;;) {
            TEnterPassModel model(conn, env.readLastUser ? env.readLastUser() : QString());
            auto [result, id] = env.dialog(model, showChangeDb);
            if (result == TLoginEnvironment::DialogResult::Cancel)
                return cuCancelled;
            if (result == TLoginEnvironment::DialogResult::ChangeDatabase)
                return cuChangeDatabase;
            if (result == TLoginEnvironment::DialogResult::Ok) {
                s.id_user = id;
                GetUserLaw(conn, s);
                break;
            }
        }
    }
    // Both ways of logging in arrive here, a cancelled login or a change of database does not.
    // With an empty users table id_user is 0 and User_Name is empty in the calls below.
    if (env.saveBasaSettings)
        env.saveBasaSettings();
    if (env.loadConsts)
        env.loadConsts();
    if (env.openKassa)
        env.openKassa(s.User_Name);
    SetSessionContext(conn, s, env.programVersion);
    if (env.writeLastUser)
        env.writeLastUser(s.User_Name);
    return cuLoggedIn;
}
