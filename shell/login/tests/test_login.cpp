/*
 * Checks the login code from its pure functions up to a complete login. The password and rights
 * tests need no database. The LoginDb tests share one database built for the suite and run
 * ConnectUser, GetUserLaw and TEnterPassModel on its connection. ConnectUser gets a
 * TLoginEnvironment whose dialog is a lambda, so the test decides how the dialog closes and which
 * user it returns. TearDown empties both tables between tests.
 */
#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "shell/ULogin.h"
#include "shell/UTQPassword.h"
#include "shell/UTQUserLaw.h"

#include <gtest/gtest.h>
#include <set>

TEST(Password, VerifiesHashesAndLegacyClearText) {
    const QString hash = HashPassword(QStringLiteral("Секрет-1"));
    QString tampered = hash;
    // An A becomes B and anything else becomes A, so the copy differs from the hash in one place
    // whatever salt this run produced.
    tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == u'A' ? u'B' : u'A';
    struct Case {
        QString typed, stored;
        bool match;
    } cases[] = {
        {QStringLiteral("Секрет-1"), hash, true},
        {QStringLiteral("секрет-1"), hash, false},
        {QString(), hash, false},
        {QStringLiteral("Секрет-1"), tampered, false},
        {QStringLiteral("old"), QStringLiteral("old"), true}, // stored in clear earlier
        {QStringLiteral("old "), QStringLiteral("old"), false},
        {QString(), QString(), true}, // empty clear password
        {QStringLiteral("x"), QString(), false},
        {hash, hash, false}, // the hash is not a password
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordMatches(c.typed, c.stored), c.match)
            << c.typed.toStdString() << " vs " << c.stored.toStdString();
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_NE(HashPassword(QStringLiteral("Секрет-1")), hash); // salted
}

TEST(UserLaw, CatalogueHoldsThreeGroupsAndRights0To38InTreeOrder) {
    const auto& cat = UserLawCatalogue();
    // Three groups and the 39 rights 0 to 38 make 42 entries. The assertion stops the test on a
    // wrong size, since the fixed indexes below could then read past the end.
    ASSERT_EQ(cat.size(), 42u);
    EXPECT_EQ(cat[0].name, QStringLiteral("Справочники"));
    EXPECT_TRUE(cat[2].is_group);
    EXPECT_EQ(cat[3].id, 0);
    EXPECT_EQ(cat[11].id, 14);
    EXPECT_EQ(cat[13].id, 38);
    std::set<int> ids;
    for (const auto& item : cat)
        if (!item.is_group) {
            ids.insert(item.id);
            EXPECT_LT(item.id_upper, 0);
        }
    // The set drops duplicates, so this counts different ids. With none below zero and 38 as the
    // largest, 39 of them leave no gap.
    EXPECT_EQ(ids.size(), 39u);
    EXPECT_EQ(*ids.rbegin(), 38);
    auto it = std::find_if(cat.begin(), cat.end(), [](auto& i) { return i.id == 25; });
    EXPECT_EQ(it->name, QStringLiteral("Регистр \"Касса\""));
}

TEST(UserLaw, MissingPositionsGrantAndWritingGivesHundredCharacters) {
    // The character at position n decides right n: 1 grants, 0 and the x here deny, and a position
    // past the end grants. So "1" grants right 50, and "01" grants right 1 by its second
    // character.
    struct Case {
        QString law;
        int right;
        bool granted;
    } cases[] = {
        {QString(), 0, true},
        {QString(), 99, true},
        {QStringLiteral("1"), 0, true},
        {QStringLiteral("1"), 50, true},
        {QStringLiteral("0"), 0, false},
        {QStringLiteral("01"), 1, true},
        {QStringLiteral("0x"), 1, false},
        {QString(100, u'0'), 99, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LawFromText(c.law)[size_t(c.right)], c.granted)
            << c.law.toStdString() << " right " << c.right;
    TUserLaw l = AllRights(true);
    l[3] = false;
    QString text = LawToText(l);
    EXPECT_EQ(text.size(), 100);
    EXPECT_EQ(text[3], u'0');
    EXPECT_EQ(LawFromText(text), l);
}

namespace {

class LoginDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new FbTestDb();
        db->runScript(QStringLiteral(
            "create table SPR_SOTR (ID_SOTR integer not null primary key, NAME varchar(100), "
            "DOLJ varchar(100), ID_CARD integer, PASS varchar(255), LAW varchar(100), "
            "USER_LEVEL integer, FULL_NAME varchar(250));\n"
            "create table SPR_CONSTS (CONST_NAME varchar(100) not null primary key, "
            "CONST_VALUE varchar(250), D_VALUE timestamp, F_VALUE double precision, "
            "S_VALUE varchar(250));"));
    }
    static void TearDownTestSuite() { delete db; }
    void TearDown() override {
        // The deletions are committed, so the next test starts without users or constants. A user
        // left behind would bring up the dialog in the empty-table test.
        FbQuery(db->conn(), QStringLiteral("delete from SPR_SOTR")).exec();
        FbQuery(db->conn(), QStringLiteral("delete from SPR_CONSTS")).exec();
        db->conn().defaultTransaction().commitRetaining();
    }
    // The law is passed as an FbValue so that a test can store null as well as text. USER_LEVEL is
    // fixed at 3, the level the session check expects.
    static void addUser(int id, const QString& name, const QString& pass, const FbValue& law) {
        FbQuery q(db->conn(), QStringLiteral("insert into SPR_SOTR (ID_SOTR, NAME, PASS, LAW, "
                                             "USER_LEVEL, FULL_NAME) values (:ID, :NAME, :PASS, "
                                             ":LAW, 3, :FULL)"));
        q.setParam("ID", id);
        q.setParam("NAME", name);
        q.setParam("PASS", pass);
        q.setParam("LAW", law);
        q.setParam("FULL", name + QStringLiteral(" полное"));
        q.exec();
        db->conn().defaultTransaction().commitRetaining();
    }
    static FbTestDb* db;
};
FbTestDb* LoginDb::db = nullptr;

using DR = TLoginEnvironment::DialogResult;

} // namespace

TEST_F(LoginDb, EmptyUsersTableGrantsEverythingWithoutDialogAndLogsIt) {
    TUserSession s;
    QStringList log;
    TLoginEnvironment env;
    // A call to the dialog fails the test by itself; the Cancel it returns then ends the login
    // instead of asking again.
    env.dialog = [](TEnterPassModel&, bool) -> std::pair<DR, int> {
        ADD_FAILURE() << "no dialog expected";
        return {DR::Cancel, 0};
    };
    env.log = [&](const QString& l) { log << l; };
    EXPECT_EQ(ConnectUser(db->conn(), s, true, env), cuLoggedIn);
    EXPECT_EQ(s.User_Law, AllRights(true));
    EXPECT_EQ(s.id_user, 0);
    EXPECT_EQ(log.size(), 1);
}

TEST_F(LoginDb, DialogOutcomesAndSessionContext) {
    // Анна has an empty clear password and is denied right 0; Борис has a hashed password and a
    // null LAW. Taking the wrong row would show in the rights too.
    addUser(1, QStringLiteral("Анна"), QString(), QStringLiteral("0"));
    addUser(2, QStringLiteral("Борис"), HashPassword(QStringLiteral("b")), FbValue());
    // One result is used for each showing of the dialog. Closed makes ConnectUser show it again,
    // so Closed, Closed, Ok takes three showings, while the other results end the login at once.
    struct Case {
        std::vector<DR> results;
        int expected;
        int shown;
    } cases[] = {
        {{DR::Ok}, cuLoggedIn, 1},
        {{DR::Cancel}, cuCancelled, 1},
        {{DR::ChangeDatabase}, cuChangeDatabase, 1},
        {{DR::Closed, DR::Closed, DR::Ok}, cuLoggedIn, 3},
    };
    for (const Case& c : cases) {
        TUserSession s;
        int shown = 0;
        QString written;
        TLoginEnvironment env;
        env.readLastUser = [] { return QStringLiteral("Борис"); };
        env.writeLastUser = [&](const QString& n) { written = n; };
        env.programVersion = QStringLiteral("1.0.0.1");
        env.dialog = [&](TEnterPassModel& m, bool showChangeDb) -> std::pair<DR, int> {
            EXPECT_TRUE(showChangeDb);
            // The preselected value is an index into users(), whereas passwordMatches below takes
            // the ID_SOTR.
            EXPECT_EQ(m.users()[size_t(m.preselected())].name, QStringLiteral("Борис"));
            EXPECT_TRUE(m.passwordMatches(2, QStringLiteral("b")));
            EXPECT_FALSE(m.passwordMatches(2, QString()));
            EXPECT_TRUE(m.passwordMatches(1, QString()));
            return {c.results[size_t(shown++)], 2};
        };
        EXPECT_EQ(ConnectUser(db->conn(), s, true, env), c.expected);
        EXPECT_EQ(shown, c.shown);
        if (c.expected == cuLoggedIn) {
            EXPECT_EQ(s.id_user, 2);
            EXPECT_EQ(s.User_Name, QStringLiteral("Борис"));
            EXPECT_EQ(s.user_level, 3);
            EXPECT_EQ(s.User_Law, AllRights(true)); // null LAW grants all
            EXPECT_EQ(written, QStringLiteral("Борис"));
            // USER_SESSION variables belong to one attachment, so they must be read through the
            // connection that logged in. They come back as text, hence the id is compared with
            // "2".
            FbQuery ctx(db->conn(),
                        QStringLiteral("select rdb$get_context('USER_SESSION', 'TQ_USER_NAME'), "
                                       "rdb$get_context('USER_SESSION', 'TQ_USER_ID'), "
                                       "rdb$get_context('USER_SESSION', 'TQ_PROG_VER') "
                                       "from rdb$database"));
            ctx.exec();
            ASSERT_TRUE(ctx.next());
            EXPECT_EQ(ctx.value(0).toString(), QStringLiteral("Борис"));
            EXPECT_EQ(ctx.value(1).toString(), QStringLiteral("2"));
            EXPECT_EQ(ctx.value(2).toString(), QStringLiteral("1.0.0.1"));
        }
    }
}

TEST_F(LoginDb, RightsOfAVanishedUserAreNone) {
    addUser(1, QStringLiteral("Анна"), QString(), QStringLiteral("1"));
    TUserSession s;
    s.id_user = 1;
    GetUserLaw(db->conn(), s);
    EXPECT_TRUE(s.User_Law[0]);
    EXPECT_TRUE(s.User_Law[60]);
    // No row has this id. The rights read for user 1 must be replaced by none at all, whereas an
    // existing row with a null LAW grants everything.
    s.id_user = 77;
    GetUserLaw(db->conn(), s);
    EXPECT_EQ(s.User_Law, AllRights(false));
}

TEST_F(LoginDb, PasswordChangeAndChangeDatabaseSetting) {
    addUser(1, QStringLiteral("Анна"), QStringLiteral("clear"), QString());
    TEnterPassModel m(db->conn(), QStringLiteral("нет такого"));
    EXPECT_EQ(m.preselected(), 0);
    using CR = TEnterPassModel::ChangeResult;
    // The two new passwords agree here, so only the old one can be the ground for refusal. The
    // next call is the reverse: right old password, different new ones.
    EXPECT_EQ(m.changePassword(1, QStringLiteral("bad"), QStringLiteral("n"), QStringLiteral("n")),
              CR::WrongOldPassword);
    EXPECT_EQ(
        m.changePassword(1, QStringLiteral("clear"), QStringLiteral("n"), QStringLiteral("m")),
        CR::NewPasswordsDiffer);
    EXPECT_EQ(
        m.changePassword(1, QStringLiteral("clear"), QStringLiteral("new"), QStringLiteral("new")),
        CR::Changed);
    // A second attachment sees only committed data, so the new password found there shows that the
    // change did not stay in the first connection's transaction.
    auto other = db->attachAgain(); // committed at once
    QString stored = FbQuery(*other, QStringLiteral("select PASS from SPR_SOTR where ID_SOTR = 1"))
                         .scalar()
                         .toString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("new"), stored));

    EXPECT_TRUE(TEnterPassModel::changeDatabaseVisible(db->conn(), true));
    EXPECT_FALSE(TEnterPassModel::changeDatabaseVisible(db->conn(), false));
    // With this constant set to 1 the choice is hidden even for the argument that showed it above.
    FbQuery(db->conn(), QStringLiteral("insert into SPR_CONSTS (CONST_NAME, CONST_VALUE) values "
                                       "('AUTHORIZED_DB_CHANGE_ONLY', '1')"))
        .exec();
    EXPECT_FALSE(TEnterPassModel::changeDatabaseVisible(db->conn(), true));
}
