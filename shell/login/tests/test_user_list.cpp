/*
 * Runs the users list through its add, copy, change and remove actions against a database and
 * compares what was stored. The first test fills the card from a script and checks the columns.
 * The others use UsersDesk, which puts CheckUsersChange into the list's afterApply and returns the
 * errors an action showed. In the last test two desks on separate attachments save at once: the
 * meanwhile and afterCheck hooks of one desk run the other's save just before or just after the
 * first one's check.
 */
#include "ScriptedList.h"
#include "fb/FbQuery.h"
#include "shell/UserList.h"

#include <gtest/gtest.h>

TEST(UserList, AddCopyChangeAndDeleteReachEveryColumn) {
    ScriptedList s(UserListDefinition());
    const QStringList columns{QStringLiteral("NAME"),     QStringLiteral("DOLJ"),
                              QStringLiteral("ID_CARD"),  QStringLiteral("PASS"),
                              QStringLiteral("LAW"),      QStringLiteral("USER_LEVEL"),
                              QStringLiteral("FULL_NAME")};
    s.card = [](FbDataset& d) {
        d.setField("NAME", QStringLiteral("Кассир"));
        d.setField("DOLJ", QStringLiteral("Старший кассир"));
        d.setField("ID_CARD", 0);
        d.setField("PASS", QStringLiteral("hash"));
        d.setField("LAW", QStringLiteral("0101"));
        d.setField("USER_LEVEL", 2);
        d.setField("FULL_NAME", QStringLiteral("Кассир К."));
    };
    ASSERT_TRUE(s.list().add());
    EXPECT_EQ(s.stored(columns, 1),
              QStringLiteral("Кассир|Старший кассир|0|hash|0101|2|Кассир К."));

    // Only the name is set, so the other six values in the new row must come from the row being
    // copied.
    s.card = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Кассир 2")); };
    ASSERT_TRUE(s.list().copy());
    EXPECT_EQ(s.stored(columns, 2),
              QStringLiteral("Кассир 2|Старший кассир|0|hash|0101|2|Кассир К."));

    // Goes back to the first row, since the change and the removal below both act on the current
    // row.
    s.list().dataset().locate("ID_SOTR", 1);
    s.card = [](FbDataset& d) {
        d.setField("ID_CARD", 77);
        d.setField("LAW", QStringLiteral("1111"));
        d.setField("USER_LEVEL", 5);
    };
    ASSERT_TRUE(s.list().change());
    EXPECT_EQ(s.stored(columns, 1),
              QStringLiteral("Кассир|Старший кассир|77|hash|1111|5|Кассир К."));
    // The refresh statement brought the row back as the database holds it.
    EXPECT_EQ(s.list().dataset().field("ID_CARD").toInt(), 77);

    ASSERT_TRUE(s.list().remove());
    // A row that no longer exists reads as an empty string; the one row left in the list is the
    // copy.
    EXPECT_EQ(s.stored(columns, 1), QString());
    EXPECT_EQ(s.list().dataset().rowCount(), 1);
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
}

namespace {

// One workstation's users list over its own attachment: the save's check in its afterApply, as
// the window puts it there; the card is filled by `card` and closed with OK the first time,
// with Cancel when it is shown again after a refusal.
struct UsersDesk {
    UsersDesk(FbConnection& conn, int loggedIn) : conn(conn), loggedIn(loggedIn) {
        TListController::Ui ui;
        // The callbacks capture this, so a desk must stay where it was built.
        ui.showCard = [this](TListController::CardMode) {
            // A second showing means the save was refused. Filling the card the same way would
            // only be refused again, so the action is cancelled.
            if (cards++ > 0)
                return false;
            if (card)
                card(list->dataset());
            return true;
        };
        ui.ask = [](const QString&) { return true; };
        ui.showError = [this](const QString& e) { errors << e; };
        list = std::make_unique<TListController>(conn, UserListDefinition(), ui);
        // Every right is granted here, so a refusal comes from the save and not from the list's
        // own rights.
        list->userHasRight = [](int) { return true; };
        list->afterApply = [this](TListController::Change c, const TListController::Row& r) {
            if (meanwhile)
                meanwhile(); // another workstation saves before this one's check...
            // The members are named through this because the constructor's parameters have the
            // same names and are not captured.
            CheckUsersChange(this->conn, c, r, this->loggedIn);
            if (afterCheck)
                afterCheck(); // ...or while this one holds its lock
        };
        list->open();
    }
    // Runs an action of the list with the card filled in; the errors it showed.
    QStringList run(bool (TListController::*action)(), std::function<void(FbDataset&)> fill) {
        card = std::move(fill);
        cards = 0;
        errors.clear();
        // Reads in what the other desk has committed. Callers choose the row with at() before run,
        // so the refresh has to keep the current row.
        list->refresh();
        (list.get()->*action)();
        return errors;
    }
    bool at(int idSotr) { return list->dataset().locate("ID_SOTR", idSotr); }

    FbConnection& conn;
    int loggedIn;
    std::unique_ptr<TListController> list;
    std::function<void(FbDataset&)> card;
    std::function<void()> meanwhile, afterCheck;
    int cards = 0;
    QStringList errors;
};

void name(FbDataset& d, const char* text) {
    d.setField("NAME", QString::fromUtf8(text));
}

} // namespace

TEST(UserList, TheSaveRefusesATakenNameTheLastEditorsRightAndTheLoggedInUsersDeletion) {
    FbTestDb db;
    db.loadStructure();
    // A null LAW grants everything, while '10' denies the right at position 1. That leaves Админ
    // as the only user who may edit users.
    for (const char* sql : {"insert into SPR_SOTR (ID_SOTR, NAME, LAW) values (1, 'Админ', null)",
                            "insert into SPR_SOTR (ID_SOTR, NAME, LAW) values (2, 'Кассир', '10')"})
        FbQuery(db.conn(), QString::fromUtf8(sql)).exec();
    db.conn().defaultTransaction().commitRetaining();
    UsersDesk desk(db.conn(), 2);
    auto names = [&db] {
        return CommittedRows(db, QStringLiteral("select NAME from SPR_SOTR order by ID_SOTR"));
    };
    const QString taken = QString::fromUtf8(UserListTexts::kNameTaken);
    using L = TListController;

    EXPECT_EQ(desk.run(&L::add, [](FbDataset& d) { name(d, "  кассир "); }),
              QStringList{taken.arg("кассир")});
    ASSERT_TRUE(desk.at(1));
    // With no fill the copy keeps its source's name, so it collides with the very row it came
    // from.
    EXPECT_EQ(desk.run(&L::copy, nullptr), QStringList{taken.arg("Админ")});
    ASSERT_TRUE(desk.at(2));
    EXPECT_EQ(desk.run(&L::change, [](FbDataset& d) { name(d, "АДМИН"); }),
              QStringList{taken.arg("АДМИН")});
    ASSERT_TRUE(desk.at(1));
    // Thirty-nine zeros deny rights 0 to 38. A shorter text would leave the later rights granted,
    // because missing positions grant.
    EXPECT_EQ(desk.run(&L::change, [](FbDataset& d) { d.setField("LAW", QString(39, u'0')); }),
              QStringList{UserListTexts::kLastEditorRight});
    ASSERT_TRUE(desk.at(1));
    EXPECT_EQ(desk.run(&L::remove, nullptr), QStringList{UserListTexts::kLastEditorDelete});
    ASSERT_TRUE(desk.at(2));
    EXPECT_EQ(desk.run(&L::remove, nullptr), QStringList{UserListTexts::kOwnDelete});
    EXPECT_EQ(names(), (QStringList{"Админ", "Кассир"}));
    // The dash makes a null visible as text: the refused change of LAW must have left the column
    // null.
    EXPECT_EQ(CommittedRows(db, QStringLiteral("select coalesce(LAW, '-') from SPR_SOTR "
                                               "where ID_SOTR = 1")),
              QStringList{"-"});

    // What no other user has goes through: a copy under its own name, a change of one's name.
    ASSERT_TRUE(desk.at(2));
    EXPECT_EQ(desk.run(&L::copy, [](FbDataset& d) { name(d, "Кассир 2"); }), QStringList{});
    ASSERT_TRUE(desk.at(2));
    // Only the case of the letters changes, so the name matches the user's own row, which must not
    // count as taken.
    EXPECT_EQ(desk.run(&L::change, [](FbDataset& d) { name(d, "кассир"); }), QStringList{});
    EXPECT_EQ(names(), (QStringList{"Админ", "кассир", "Кассир 2"}));
}

TEST(UserList, TwoWorkstationsSavingUsersAtOnceNeverBothPass) {
    FbTestDb db;
    db.loadStructure();
    for (const char* sql : {"insert into SPR_SOTR (ID_SOTR, NAME, LAW) values (1, 'Админ', null)",
                            "insert into SPR_SOTR (ID_SOTR, NAME, LAW) values (2, 'Зам', null)",
                            "insert into SPR_SOTR (ID_SOTR, NAME, LAW) values (3, 'Кассир', '10')"})
        FbQuery(db.conn(), QString::fromUtf8(sql)).exec();
    db.conn().defaultTransaction().commitRetaining();
    // The second desk needs its own attachment, otherwise both would work on one connection and
    // could not conflict.
    auto otherConn = db.attachAgain();
    UsersDesk a(db.conn(), 1), b(*otherConn, 2);
    using L = TListController;
    auto count = [&db](const char* where) {
        return CommittedRows(db, QStringLiteral("select count(*) from SPR_SOTR where %1")
                                     .arg(QString::fromUtf8(where)))
            .value(0)
            .toInt();
    };
    // The explicit LAW keeps the new users from becoming editors; a null one would add to the
    // editors counted at the end.
    auto newCashier = [](const char* text) {
        return [text](FbDataset& d) {
            name(d, text);
            d.setField("LAW", QStringLiteral("10"));
        };
    };

    // The other workstation gives the same name to a user first: this one finds it and gives
    // way.
    QStringList bErrors;
    // This runs inside the first desk's save, before its check. The check must therefore see a
    // name committed after that save began.
    a.meanwhile = [&] {
        ASSERT_TRUE(b.at(3));
        bErrors = b.run(&L::change, [](FbDataset& d) { name(d, "Повар"); });
    };
    EXPECT_EQ(a.run(&L::add, newCashier("Повар")),
              QStringList{QString::fromUtf8(UserListTexts::kNameTaken).arg("Повар")});
    EXPECT_TRUE(bErrors.isEmpty()) << bErrors.join(u'\n').toStdString();
    EXPECT_EQ(count("NAME = 'Повар'"), 1);

    // The other saves the same name while this one holds the users: it is refused.
    a.meanwhile = nullptr;
    // Both desks run on one thread, so the second save cannot wait for the first to finish: it has
    // to come back with an error while the lock is held.
    a.afterCheck = [&] {
        ASSERT_TRUE(b.at(3));
        bErrors = b.run(&L::change, [](FbDataset& d) { name(d, "Бармен"); });
    };
    EXPECT_EQ(a.run(&L::add, newCashier("Бармен")), QStringList{});
    EXPECT_EQ(bErrors.size(), 1);
    EXPECT_EQ(count("NAME = 'Бармен'"), 1);

    // Both editors give up the right to edit users at once: one of them keeps it.
    a.afterCheck = nullptr;
    a.meanwhile = [&] {
        ASSERT_TRUE(b.at(2));
        bErrors = b.run(&L::change, [](FbDataset& d) { d.setField("LAW", QString(39, u'0')); });
    };
    ASSERT_TRUE(a.at(1));
    const QStringList aErrors =
        a.run(&L::change, [](FbDataset& d) { d.setField("LAW", QString(39, u'0')); });
    // The first desk has already applied its own change when the second tries, so the second is
    // refused and Зам keeps the right. The added cashiers have LAW 10, which leaves his as the one
    // null.
    EXPECT_EQ(aErrors, QStringList{});
    EXPECT_EQ(bErrors, QStringList{UserListTexts::kChangedElsewhere});
    EXPECT_EQ(count("LAW is null"), 1);
}
