// The desk's commands over the landed parts of the program: connection, login, users and
// rights, statements in the shared transaction, settings, and reference lists.
#include "Desk.h"

#include "fb/FbQuery.h"
#include "operations/sales/Payments.h"
#include "shell/StringDictionary.h"
#include "shell/UConsts.h"
#include "shell/ULog.h"
#include "shell/UTQFiles.h"
#include "shell/UserList.h"

#include <QFile>

namespace {

QString yesNo(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// "connect <path>|<user>|<password>": the data module's OpenDataBase with these settings;
// replies its result (0 connected, 2 not connected, 3 older, 4 newer).
QString connect(Desk& desk, const QStringList& args) {
    BasaSettings() = {DeskArg(args, 0), DeskArg(args, 1), DeskArg(args, 2)};
    return QString::number(desk.data.OpenDataBase());
}

// "login <name>|<password>": ConnectUser; the login dialog picks the user by name and types the
// password. A wrong password is shown and the dialog cancelled (replies 1). Once logged in, the
// printed payments the workstation's journal keeps are written.
QString login(Desk& desk, const QStringList& args) {
    const QString name = DeskArg(args, 0);
    const QString password = args.value(1);
    using Result = TLoginEnvironment::DialogResult;
    desk.data.loginDialog = [&desk, name, password](TEnterPassModel& model,
                                                    bool) -> std::pair<Result, int> {
        for (const TEnterPassModel::User& u : model.users()) {
            if (u.name != name)
                continue;
            if (model.passwordMatches(u.id, password))
                return {Result::Ok, u.id};
            desk.shown << QString::fromUtf8(TEnterPassModel::kWrongPassword);
            return {Result::Cancel, 0};
        }
        desk.shown << QStringLiteral("no user ") + name;
        return {Result::Cancel, 0};
    };
    const int result = desk.data.ConnectUser(true);
    // As the program does once the user is in: the payments printed while their rows could not
    // be stored are written now.
    if (result == 0)
        desk.ReplayPrintedPayments();
    return QString::number(result);
}

// "password <user>|<old>|<new>": the login dialog's change of password for that user.
QString password(Desk& desk, const QStringList& args) {
    TEnterPassModel model(desk.data.Basa, QString());
    for (const TEnterPassModel::User& u : model.users()) {
        if (u.name != DeskArg(args, 0))
            continue;
        const QString fresh = DeskArg(args, 2);
        switch (model.changePassword(u.id, DeskArg(args, 1), fresh, fresh)) {
        case TEnterPassModel::ChangeResult::Changed:
            return QString::fromUtf8(TEnterPassModel::kPasswordChanged);
        case TEnterPassModel::ChangeResult::WrongOldPassword:
            return Dict::WrongOldPassword;
        case TEnterPassModel::ChangeResult::NewPasswordsDiffer:
            return Dict::NewPasswordsDiffer;
        }
    }
    throw std::runtime_error("no such user");
}

// "attached": the attached users as the data module counts them: "<count> <names sorted>".
QString attached(Desk& desk, const QStringList&) {
    QStringList users = desk.data.AttachedUsers();
    users.sort();
    return QString::number(users.size()) + QLatin1Char(' ') + users.join(QLatin1Char(','));
}

QString sqlOf(const QStringList& args) {
    return args.join(QLatin1Char('|')); // "||" belongs to the statement
}

// "exec <statement>": runs in the shared transaction, not committed; replies the rows changed.
QString exec(Desk& desk, const QStringList& args) {
    FbQuery q(desk.data.Basa, desk.data.Trans(), sqlOf(args));
    q.exec();
    return QString::number(q.rowsAffected());
}

// "value <select>": the first column of the first row, as text.
QString value(Desk& desk, const QStringList& args) {
    FbQuery q(desk.data.Basa, desk.data.Trans(), sqlOf(args));
    return q.scalar().toString();
}

// "list <name>": opens a reference list (registered below) through the list pattern. Its
// cards take the fields of the next "list-change"; its questions are answered yes.
QString openList(Desk& desk, const QStringList& args) {
    const QString name = DeskArg(args, 0);
    TListController::Ui ui;
    // OK once per "list-change": a card that fails to post opens again and is then cancelled.
    ui.showCard = [&desk](TListController::CardMode) { return desk.cardsToAccept-- > 0; };
    ui.ask = [&desk](const QString& question) {
        desk.shown << question;
        return true;
    };
    ui.showError = [&desk](const QString& text) { desk.shown << text; };
    auto list = std::make_unique<TListController>(desk.data.Basa, DeskListDefinition(name), ui);
    TListController* raw = list.get();
    // The edits are the logged-in user's, with his rights.
    raw->userHasRight = [&desk](int right) {
        return right >= 0 && right < kLawCount && desk.data.User_Law[right];
    };
    // The card writes the fields the test gave.
    raw->beforePost = [&desk](FbDataset& ds) {
        for (const auto& [field, text] : desk.cardFields)
            ds.setField(field, text);
    };
    desk.lists[name] = std::move(list);
    raw->open();
    return QString::number(raw->dataset().rowCount());
}

// "list-change <name>|<key>|<FIELD>=<value>|...": changes the row with that key through its
// card; replies 1 when the list changed.
QString listChange(Desk& desk, const QStringList& args) {
    TListController& list = desk.list(DeskArg(args, 0));
    if (!list.dataset().locate(list.definition().keyField, DeskArg(args, 1).toInt()))
        throw std::runtime_error("no such row");
    desk.cardFields.clear();
    desk.cardsToAccept = 1;
    for (const QString& pair : args.mid(2))
        desk.cardFields.emplace_back(pair.section(QLatin1Char('='), 0, 0),
                                     pair.section(QLatin1Char('='), 1));
    return yesNo(list.change());
}

// "list-refresh <name>": the list's "Обновить".
QString listRefresh(Desk& desk, const QStringList& args) {
    desk.list(DeskArg(args, 0)).refresh();
    return {};
}

// "list-rows <name>|<FIELD>": "<key>=<value>" of every row the list shows, in its order, then
// " (not current)" when the rows could not be read anew.
QString listRows(Desk& desk, const QStringList& args) {
    TListController& list = desk.list(DeskArg(args, 0));
    FbDataset& ds = list.dataset();
    const int key = ds.fieldIndex(list.definition().keyField);
    const int column = ds.fieldIndex(DeskArg(args, 1));
    QStringList rows;
    for (int r = 0; r < ds.rowCount(); ++r)
        rows << ds.value(r, key).toString() + QLatin1Char('=') + ds.value(r, column).toString();
    QString text = rows.join(QLatin1Char(','));
    if (ds.hasPendingUpdates())
        text += QStringLiteral(" (pending)");
    if (!ds.rowsCurrent())
        text += QStringLiteral(" (not current)");
    return text;
}

[[maybe_unused]] const bool kRegistered = RegisterDeskCommands({
    {"connect", connect},
    {"answer",
     [](Desk& desk, const QStringList& args) {
         desk.answerYes = DeskArg(args, 0) == QLatin1String("yes");
         return QString();
     }},
    {"login", login},
    {"user",
     [](Desk& desk, const QStringList&) {
         return QString::number(desk.data.id_user) + QLatin1Char('|') + desk.data.User_Name;
     }},
    // "law <id>": 1 when the logged-in user has the right.
    {"law",
     [](Desk& desk, const QStringList& args) {
         return yesNo(desk.data.User_Law.at(size_t(DeskArg(args, 0).toInt())));
     }},
    {"password", password},
    // "upgrade": the structure upgrade of the data module (its Retry/Cancel question answered as
    // "answer" says); 1 when the database was upgraded and stamped.
    {"upgrade",
     [](Desk& desk, const QStringList&) { return yesNo(desk.data.TryUpdBDVerToProgVer()); }},
    {"attached", attached},
    {"exec", exec},
    {"value", value},
    // "commit": commit keeping the transaction open, as after every change of the program.
    {"commit",
     [](Desk& desk, const QStringList&) {
         desk.data.RefreshTransaction();
         return QString();
     }},
    // "setconst <name>|<integer>": writes a shared setting in the shared transaction.
    {"setconst",
     [](Desk& desk, const QStringList& args) {
         SetConst(DeskArg(args, 0), DeskArg(args, 1).toInt(), QLatin1Char('I'), &desk.data.Basa);
         return QString();
     }},
    {"getconst",
     [](Desk& desk, const QStringList& args) {
         return GetConst(DeskArg(args, 0), QLatin1Char('I'), &desk.data.Basa).toString();
     }},
    {"list", openList},
    {"list-change", listChange},
    {"list-refresh", listRefresh},
    {"list-rows", listRows},
    // "shown": the boxes shown since the last "shown", one a line.
    {"shown",
     [](Desk& desk, const QStringList&) {
         const QString text = desk.shown.join(QLatin1Char('\n'));
         desk.shown.clear();
         return text;
     }},
    // "log": the program log of this desk so far.
    {"log",
     [](Desk&, const QStringList&) {
         QFile f(LogFileName());
         if (!f.open(QIODevice::ReadOnly))
             throw std::runtime_error("no log");
         return QString::fromUtf8(f.readAll());
     }},
});

[[maybe_unused]] const bool kListsRegistered = RegisterDeskLists({
    {"users", UserListDefinition},
});

} // namespace
