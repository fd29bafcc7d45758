/*
 * Checks constants that live in two places: workstation values in the settings store and shared
 * values in the table SPR_CONSTS. The fixture creates the table in its own test database and
 * registers that connection as the main one. Its helpers read and write rows with plain SQL, so a
 * test sees what is really stored and not what the functions under test report. LoadConsts copies
 * both stores into global variables, which outlive a test, so they are checked only after a
 * LoadConsts call in the same test.
 */
#include "FbTestDb.h"
#include "SettingsScope.h"
#include "shell/UConsts.h"
#include "shell/UTQOperDB.h"

#include "fb/FbError.h"
#include "fb/FbQuery.h"

#include <QLocale>

namespace {

class Consts : public SettingsScope {
protected:
    void SetUp() override {
        SettingsScope::SetUp();
        db.runScript(QStringLiteral(R"(
            create table SPR_CONSTS (
                CONST_NAME varchar(50) not null primary key,
                CONST_VALUE varchar(250),
                D_VALUE timestamp,
                F_VALUE double precision,
                S_VALUE varchar(250));
            commit;
        )"));
        // Calls that name no connection use this one, so it is registered only once the table
        // exists.
        SetMainBasa(&db.conn());
    }
    void TearDown() override {
        // Both are cleared while db still exists, since members are destroyed after TearDown. The
        // hook may also hold references to locals of the finished test body.
        SetMainBasa(nullptr);
        SetFiscalKassaHook({});
        SettingsScope::TearDown();
    }
    // A plain insert: putting the same name twice in one test violates the primary key, and the
    // name is stored exactly as given.
    void put(const QString& name, const FbValue& value) {
        FbQuery q(db.conn(), "insert into SPR_CONSTS (CONST_NAME, CONST_VALUE) values (:N, :V)");
        q.setParam("N", name);
        q.setParam("V", value);
        q.exec();
    }
    // Compares the name as written, so callers pass the upper-case form that SetConst stores.
    QString stored(const QString& name) {
        FbQuery q(db.conn(), "select CONST_VALUE from SPR_CONSTS where CONST_NAME = :N");
        q.setParam("N", name);
        return q.scalar().toString();
    }
    int rows() { return FbQuery(db.conn(), "select count(*) from SPR_CONSTS").scalar().toInt(); }

    FbTestDb db;
};

} // namespace

TEST_F(Consts, WorkstationValuesRoundTrip) {
    EXPECT_EQ(ReadConstsInt("IdKassa", 3), 3);
    EXPECT_EQ(ReadConstsStr("ConvertPort", "none"), "none");
    EXPECT_EQ(ReadRegStr("", "Last_User", ""), "");
    WriteConstsInt("IdKassa", 2);
    WriteConstsStr("ConverControls", "3;7;");
    WriteRegStr("", "Last_User", "Сидорова");
    WriteRegStr("Forms\\default", "table_font_name", "DejaVu Sans");
    EXPECT_EQ(ReadConstsInt("IdKassa", 0), 2);
    EXPECT_EQ(ReadConstsStr("ConverControls", ""), "3;7;");
    EXPECT_EQ(ReadRegStr("", "Last_User", ""), "Сидорова");
    // Written with a backslash in the section name and read with a slash: both spellings reach the
    // same entry.
    EXPECT_EQ(ReadRegStr("Forms/default", "table_font_name", ""), "DejaVu Sans");
    // The Consts functions keep their values as text in the section "Consts", so the integer 2
    // reads back as "2" here.
    EXPECT_EQ(ReadRegStr("Consts", "IdKassa", ""), "2");
    EXPECT_EQ(ReadConstsStr("Last_User", "-"), "-"); // another key
}

TEST_F(Consts, GetConstByKind) {
    put("TIME_STEP", "15");
    put("BAD_INT", "12a");
    // CONST_VALUE is '?', so the results expected for kinds F, S and D can only come from F_VALUE,
    // S_VALUE and D_VALUE.
    FbQuery(db.conn(), "insert into SPR_CONSTS values ('TYPED', '?', '2024-03-05 10:00:00', "
                       "12.5, 'Текст')")
        .exec();
    // A row whose values are all null is not the same as no row: for kind D it gives today at
    // midnight, while a missing name gives 0.
    FbQuery(db.conn(), "insert into SPR_CONSTS (CONST_NAME) values ('EMPTY')").exec();

    struct Case {
        const char* name;
        char kind;
        QVariant expected;
    } cases[] = {
        {"TIME_STEP", 'I', 15},
        {"time_step", 'I', 15}, // names are upper-cased
        {"BAD_INT", 'I', 0},
        {"MISSING", 'I', 0},
        {"MISSING", 'F', 0},
        {"MISSING", 'D', 0},
        {"MISSING", 'S', QString()},
        {"TYPED", 'F', 12.5},
        {"TYPED", 'S', QStringLiteral("Текст")},
        {"TYPED", 'D', QDateTime(QDate(2024, 3, 5), QTime(10, 0))},
        {"EMPTY", 'D', QDateTime(QDate::currentDate(), QTime(0, 0))}, // today
        {"EMPTY", 'F', 0.0},
        {"EMPTY", 'S', QString()},
        {"EMPTY", 'I', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetConst(c.name, QChar(c.kind)), c.expected) << c.name << " " << c.kind;
    // The row exists, so it is the unknown kind alone that throws.
    EXPECT_THROW(GetConst("TIME_STEP", u'X'), FbError);
}

TEST_F(Consts, SetConstWritesTheCanonicalTextOfItsKind) {
    QLocale old;
    // With a comma as the regional separator, "12,5" and "12.5" must both be understood, and both
    // must be stored as "12.5".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    struct Case {
        const char* name;
        QVariant value;
        char kind;
        const char* stored;
    } cases[] = {
        {"I_TEXT", QStringLiteral("15"), 'I', "15"},
        {"I_INT", 30, 'I', "30"},
        {"I_BAD", QStringLiteral("abc"), 'I', "0"},
        {"I_NULL", QVariant(), 'I', "0"},
        {"F_COMMA", QStringLiteral("12,5"), 'F', "12.5"},
        {"F_POINT", QStringLiteral("12.5"), 'F', "12.5"},
        {"F_DOUBLE", 0.25, 'F', "0.25"},
        {"F_BAD", QStringLiteral("x"), 'F', "0"},
        {"D_TEXT", QStringLiteral("05.03.24"), 'D', "05.03.2024"},
        {"D_DATE", QDate(2024, 3, 5), 'D', "05.03.2024"},
        {"D_STAMP", QDateTime(QDate(2023, 12, 31), QTime(8, 0)), 'D', "31.12.2023"},
        {"D_LONG", QStringLiteral("05.03.2024"), 'D', ""},
        {"S_TEXT", QStringLiteral("Текст 'с' кавычками"), 'S', "Текст 'с' кавычками"},
    };
    // The names go in lower case and are looked up in upper case below, which works only because
    // SetConst converts them.
    for (const Case& c : cases)
        SetConst(QString::fromLatin1(c.name).toLower(), c.value, QChar(c.kind));
    QLocale::setDefault(old);
    for (const Case& c : cases)
        EXPECT_EQ(stored(c.name), QString::fromUtf8(c.stored)) << c.name;
    // One row per case also shows that D_LONG, whose four-digit year is not accepted, still gets a
    // row, with an empty text.
    EXPECT_EQ(rows(), int(std::size(cases)));
    // Kind letters are case-sensitive: a lower-case i is refused.
    EXPECT_THROW(SetConst("X", 1, u'i'), FbError);
}

TEST_F(Consts, SetConstUpdatesTheRowAndWaitsForTheNextCommit) {
    SetConst("TIME_STEP", 30, u'I');
    SetConst("time_step", 15, u'I');
    // Both spellings lead to the same upper-case name, so the second call updates the row instead
    // of adding one.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(GetConst("TIME_STEP", u'I').toInt(), 15);

    auto other = db.attachAgain();
    EXPECT_EQ(GetConst("TIME_STEP", u'I', other.get()).toInt(), 0); // not committed yet
    // Commits what the main connection has written: the second connection reads 0 before this step
    // and 15 after it.
    RefreshBasa();
    other->defaultTransaction().commitRetaining();
    EXPECT_EQ(GetConst("TIME_STEP", u'I', other.get()).toInt(), 15);

    // Written through another connection when one is given.
    SetConst("TIME_ALARM", 10, u'I', other.get());
    EXPECT_EQ(GetConst("TIME_ALARM", u'I', other.get()).toInt(), 10);
    // The value was written but not committed on the other connection, so the main one finds no
    // row and gets 0.
    EXPECT_EQ(GetConst("TIME_ALARM", u'I').toInt(), 0);
}

TEST_F(Consts, ConverControlsList) {
    struct Case {
        const char* text;
        QList<int> ids;
    } cases[] = {
        {"3;7;", {3, 7}}, {"0;5;", {5}}, {"", {}},     {"3;7", {3, 7}},       {";;4;;", {4}},
        {"x;2;-1;", {2}}, {" 8 ;", {8}}, {"12", {12}}, {"7;3;7;", {7, 3, 7}},
    };
    // Only positive numbers are kept, in their order and with duplicates: "x;2;-1;" gives 2, and
    // "7;3;7;" gives all three. Spaces around a number and a missing last semicolon do no harm.
    for (const Case& c : cases)
        EXPECT_EQ(ParseConverControls(QString::fromLatin1(c.text)), c.ids) << c.text;
}

TEST_F(Consts, LoadConstsReadsBothStoresWithTheirDefaults) {
    QList<int> handed;
    SetFiscalKassaHook([&](int id) { handed.append(id); });

    // Settings and table are both empty here, so this first load shows the defaults.
    LoadConsts();
    EXPECT_FALSE(ConvertExist);
    EXPECT_EQ(ConvertPort, "");
    EXPECT_EQ(ConvertSpeed, 19200);
    EXPECT_EQ(IdKassa, 0);
    EXPECT_TRUE(ConverControlIds.isEmpty());
    EXPECT_EQ(TIME_STEP, 30);
    EXPECT_EQ(TIME_ALARM, 0);
    // Colours hold red in the lowest byte: 255 is red, and 0xFF0000 is blue.
    EXPECT_EQ(COLOR_ERROR, 0xFF00FF);
    EXPECT_EQ(COLOR_START, 0x00FF00);
    EXPECT_EQ(COLOR_CONTINUE, 0x00FFFF);
    EXPECT_EQ(COLOR_SERVICE, 0xFF0000);
    EXPECT_EQ(COLOR_LATE, 0xFFFFFF);
    EXPECT_EQ(COLOR_JUST_START, 0x800080);
    EXPECT_EQ(COLOR_END, 0x808080);
    EXPECT_FALSE(EXP_SHOW_COMMENT);
    EXPECT_EQ(handed, QList<int>{0});

    WriteConstsInt("ConvertExist", 1);
    WriteConstsStr("ConvertPort", "/dev/ttyUSB0");
    WriteConstsInt("ConvertSpeed", 57600);
    WriteConstsInt("IdKassa", 4);
    WriteConstsStr("ConverControls", "0;5;9");
    put("TIME_ALARM", "10");
    put("TIME_STEP", "15");
    put("TIME_HOUR_START", "8");
    put("COLOR_ERROR", "0");   // black cannot be chosen: the default
    put("COLOR_START", "255"); // red
    put("COLOR_END", "junk");  // not a number: the default
    put("MANAGE_TIME_ALARM", "3");
    put("MANAGE_TIME_BEFORE", "5");
    put("MANAGE_TIME_AFTER", "20");
    put("EXP_SHOW_COMMENT", "2"); // only 1 is on
    LoadConsts();
    EXPECT_TRUE(ConvertExist);
    EXPECT_EQ(ConvertPort, "/dev/ttyUSB0");
    EXPECT_EQ(ConvertSpeed, 57600);
    EXPECT_EQ(IdKassa, 4);
    EXPECT_EQ(ConverControlIds, (QList<int>{5, 9}));
    EXPECT_EQ(TIME_ALARM, 10);
    EXPECT_EQ(TIME_STEP, 15);
    EXPECT_EQ(TIME_HOUR_START, 8);
    EXPECT_EQ(COLOR_ERROR, 0xFF00FF);
    EXPECT_EQ(COLOR_START, 255);
    EXPECT_EQ(COLOR_END, 0x808080);
    EXPECT_EQ(MANAGE_TIME_ALARM, 3);
    EXPECT_EQ(MANAGE_TIME_BEFORE, 5);
    EXPECT_EQ(MANAGE_TIME_AFTER, 20);
    EXPECT_FALSE(EXP_SHOW_COMMENT);
    // The hook runs once per load, even for the default 0, and gets the IdKassa just read.
    EXPECT_EQ(handed, (QList<int>{0, 4}));

    WriteConstsInt("ConvertExist", 2); // only 1 means attached
    FbQuery(db.conn(), "update SPR_CONSTS set CONST_VALUE = '1' where CONST_NAME = "
                       "'EXP_SHOW_COMMENT'")
        .exec();
    // A stored 0 counts as not set for TIME_STEP, so the default of 30 comes back below.
    FbQuery(db.conn(), "update SPR_CONSTS set CONST_VALUE = '0' where CONST_NAME = 'TIME_STEP'")
        .exec();
    LoadConsts(&db.conn());
    EXPECT_FALSE(ConvertExist);
    EXPECT_TRUE(EXP_SHOW_COMMENT);
    EXPECT_EQ(TIME_STEP, 30);
}

TEST_F(Consts, LoadConstsWithoutADatabaseFailsAfterTheWorkstationPart) {
    WriteConstsInt("IdKassa", 6);
    // A value that no load in this test can hand over, so the check for 6 proves that the hook
    // ran.
    int handed = -1;
    SetFiscalKassaHook([&](int id) { handed = id; });
    SetMainBasa(nullptr);
    // The settings are read and the hook is called before the database is needed, so IdKassa is
    // already 6 when the call throws.
    EXPECT_THROW(LoadConsts(), FbError);
    EXPECT_EQ(IdKassa, 6);
    EXPECT_EQ(handed, 6);
}
