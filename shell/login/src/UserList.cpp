/*
 * Defines the list of users and the checks that guard its changes. UserNameTaken answers for a
 * name without locking anything, while CheckUsersChange repeats that test under row locks and also
 * makes sure that an editor of users remains. Both compare names through sameName.
 */
#include "shell/UserList.h"

#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "shell/UTQUserLaw.h"

namespace {

bool sameName(const QString& a, const QString& b) {
    // " Anna" and "anna" are the same name; blanks inside a name still count.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

TListController::Definition UserListDefinition() {
    TListController::Definition d = TableListDefinition(
        QStringLiteral("SPR_SOTR"), {QStringLiteral("ID_SOTR")},
        {"ID_SOTR", "NAME", "DOLJ", "ID_CARD", "PASS", "LAW", "USER_LEVEL", "FULL_NAME"},
        QStringLiteral("select * from SPR_SOTR order by NAME"));
    d.keyTable = QStringLiteral("KEYS_SOTR");
    // The same right that CheckUsersChange counts, so the list stays editable by someone.
    d.editRight = Law::UsersEdit;
    d.noEditRightText = QString::fromUtf8(kNoUsersEdit);
    return d;
}

bool UserNameTaken(FbConnection& conn, const QString& name, int idSotr) {
    FbQuery q(conn, QStringLiteral("select ID_SOTR, NAME from SPR_SOTR"));
    q.exec();
    while (q.next())
        if (q.value(0).toInt() != idSotr && sameName(q.value(1).toString(), name))
            return true;
    return false;
}

void CheckUsersChange(FbConnection& conn, TListController::Change change,
                      const TListController::Row& row, int loggedInId) {
    using C = TListController::Change;
    const int id = row.value(QStringLiteral("ID_SOTR")).toInt();
    // Needs no table data, so it is decided before any row is locked; a loggedInId of 0 switches
    // it off.
    if (change == C::Delete && loggedInId > 0 && id == loggedInId)
        throw FbError(QString::fromUtf8(UserListTexts::kOwnDelete));
    const QString name = row.value(QStringLiteral("NAME")).toString();
    bool nameTaken = false;
    int editors = 0;
    try {
        // The change is already written in this transaction, so the rows show the state to be
        // committed. Rows are locked as they are fetched, hence the loop only notes a taken name
        // and runs to the end instead of throwing early.
        FbQuery q(conn, QStringLiteral("select ID_SOTR, NAME, LAW from SPR_SOTR with lock"));
        q.exec();
        while (q.next()) {
            if (change != C::Delete && q.value(0).toInt() != id &&
                sameName(q.value(1).toString(), name))
                nameTaken = true;
            if (LawFromText(q.value(2).toString())[Law::UsersEdit])
                ++editors;
        }
    } catch (const FbError& e) {
        if (e.isLockConflict())
            throw FbError(QString::fromUtf8(UserListTexts::kChangedElsewhere));
        throw;
    }
    if (nameTaken)
        throw FbError(QString::fromUtf8(UserListTexts::kNameTaken).arg(name.trimmed()));
    // A deleted row is no longer counted, and a changed one counts with its new LAW.
    if (editors == 0)
        throw FbError(QString::fromUtf8(change == C::Delete ? UserListTexts::kLastEditorDelete
                                                            : UserListTexts::kLastEditorRight));
}
