/*
 * Drives the hall list, the hall power switch and the controller list against a test database and
 * compares what ends up stored with literal rows. In the list tests a card callback fills the
 * record where a user would type, then add, changeFields or remove runs and the row is read back
 * by key. The power test swaps in a fake device that records each call and can fail at a chosen
 * address. Rows written by direct SQL are committed explicitly wherever a second connection has to
 * see them.
 */
#include "FakePower.h"
#include "ScriptedList.h"
#include "fb/FbQuery.h"
#include "operations/Equipment.h"
#include "operations/Halls.h"

#include <gtest/gtest.h>

namespace {

// The user action rows another workstation sees: "code:hall:part:comment".
QStringList loggedActions(const FbTestDb& db) {
    // In SQL a null operand makes the whole concatenation null, so an absent comment is turned
    // into an empty string to keep the codes readable.
    return CommittedRows(db, QStringLiteral("select VID || ':' || ID_OBJ_ZAG || ':' || "
                                            "ID_OBJ_CNT || ':' || coalesce(KOMMENT, '') "
                                            "from LOG_USER_MONITOR order by ID_REG"));
}

// Leaves the transaction open: a caller that needs the change visible elsewhere must commit it.
void exec(FbConnection& conn, const QString& sql) {
    FbQuery(conn, sql).exec();
}

} // namespace

TEST(HallsList, HallsGoBesideOrUnderOthersWithTheirControllerJoinedAndMoveByTheirParent) {
    ScriptedList s(HallListDefinition());
    FbConnection& conn = s.db().conn();
    TListController& list = s.list();
    // Key 4 and address 3 differ, so the checks below can tell the controller's key from its bus
    // address.
    exec(conn, QStringLiteral("insert into SPR_EQUIP (ID_EQUIP, NAME, ADDRESS, SN) "
                              "values (4, 'Контроллер сауны', 3, 10003)"));
    int parent = 0;
    // The hook holds parent by reference, so assigning parent later changes where the next new
    // hall goes without setting the hook again.
    list.onNewRecord = [&parent](FbDataset& d) { SetNewHallDefaults(d, parent); };
    const QStringList columns{"ID_UPPER", "NAME", "ID_EQUIP", "TIME_SERVICE", "IDX", "IS_ACT"};

    // The first hall of an empty list stands at the top.
    s.card = [](FbDataset& d) {
        d.setField("NAME", QStringLiteral("Сауна"));
        d.setField("ID_EQUIP", 4);
        d.setField("TIME_SERVICE", 45);
    };
    ASSERT_TRUE(list.add());
    // The values follow the order of columns. The card sets neither the parent 0 nor the trailing
    // order number 1 and active flag 1.
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("0|Сауна|4|45|1|1"));
    // The row re-read after the post names its controller and the controller's bus address.
    EXPECT_EQ(list.dataset().field("EQUIP_NAME").toString(), QStringLiteral("Контроллер сауны"));
    EXPECT_EQ(list.dataset().field("ADDRESS").toInt(), 3);

    parent = 1;
    s.card = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Парная")); };
    ASSERT_TRUE(list.add());
    // What the card left empty stays empty: no controller, no cleaning time; it comes after the
    // first hall in order.
    EXPECT_EQ(s.stored(columns, 2), QStringLiteral("1|Парная|||2|1"));
    // A hall without a controller has to stay in the list with a null name; an inner join would
    // lose the row.
    EXPECT_TRUE(list.dataset().field("EQUIP_NAME").isNull());
    EXPECT_EQ(ReferenceUseText(conn, HallUses(), 1),
              QStringLiteral("Кабинет содержит вложенные кабинеты: 1"));
    EXPECT_EQ(ReferenceUseText(conn, HallUses(), 2), QString());

    // "Наверх" and a drop post the new parent alone.
    ASSERT_TRUE(list.changeFields({{QStringLiteral("ID_UPPER"), 0}}));
    // The hall added last is still the current row. Compared with its earlier state just the
    // parent went from 1 to 0; its order number stays 2.
    EXPECT_EQ(s.stored(columns, 2), QStringLiteral("0|Парная|||2|1"));
    EXPECT_EQ(ReferenceUseText(conn, HallUses(), 1), QString());
    ASSERT_TRUE(list.remove());
    EXPECT_EQ(s.stored(columns, 2), QString());
    EXPECT_TRUE(s.errors.isEmpty());
}

// Every case passes hall 7 with all rights, so the outcome depends on the address and on whether
// the fake device answers.
TEST(HallPower, AHallsOwnControllerIsSwitchedAndEachSwitchLoggedOnlyWhenItTook) {
    FbTestDb db;
    db.loadStructure();
    struct Case {
        const char* name;
        bool on;
        // 0 stands for a hall without a controller; the device call is still expected, as "on 0".
        int address;
        bool switchAnswers;
        QString reason;
        QString call;
        QString logged; // empty: no row
    };
    const QString unexplained = QString::fromUtf8(kPowerOnDefaultReason);
    // The longest reason has 1001 letters and 1000 are stored. The letter takes two bytes in
    // UTF-8, so the limit counts characters.
    const Case cases[] = {
        {"on, no controller, reason kept", true, 0, true, unexplained, "on 0",
         "2106:7:0:" + unexplained},
        {"on, reason typed", true, 3, true, "Уборка", "on 3", "2106:7:0:Уборка"},
        {"on, switch fails", true, 3, false, unexplained, "on 3", ""},
        {"on, reason beyond the comment", true, 0, true, QString(1001, u'я'), "on 0",
         "2106:7:0:" + QString(1000, u'я')},
        {"off", false, 3, true, "", "off 3", "2107:7:0:"},
        {"off, switch fails", false, 9, false, "", "off 9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a committed delete the row logged by one case would show up in the next.
        exec(db.conn(), QStringLiteral("delete from LOG_USER_MONITOR"));
        db.conn().defaultTransaction().commitRetaining();
        FakePower power;
        if (!c.switchAnswers)
            power.failing = {c.address};
        const bool done = (c.on ? HallPowerOn(db.conn(), power, AllRights(), 7, c.address, c.reason)
                                : HallPowerOff(db.conn(), power, AllRights(), 7, c.address)) ==
                          HallPowerResult::Switched;
        EXPECT_EQ(done, c.switchAnswers);
        // One call is expected even when the switch fails, so a retry would break this check.
        EXPECT_EQ(power.calls, QStringList{c.call});
        // Committed: another workstation sees the row at once.
        EXPECT_EQ(loggedActions(db), c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
    }
}

TEST(EquipList, ADeletedControllersHallsKeepNoKeyThatTheNextControllerWouldTake) {
    ScriptedList s(EquipListDefinition());
    FbConnection& conn = s.db().conn();
    TListController& list = s.list();
    AttachEquipRules(list, conn);
    const QStringList columns{"NAME", "ADDRESS", "SN"};

    // Address and number beyond the bits the controllers use are stored as entered.
    s.card = [](FbDataset& d) {
        // These run before the card sets anything, so they see the values a new record starts
        // with.
        EXPECT_EQ(d.field("ADDRESS").toInt(), 0);
        EXPECT_EQ(d.field("SN").toInt(), 0);
        d.setField("NAME", QStringLiteral("Контроллер сауны"));
        // 300 does not fit in 8 bits nor 70000 in 16, so narrowing on the way to the table would
        // show as 44 or 4464.
        d.setField("ADDRESS", 300);
        d.setField("SN", 70000);
    };
    ASSERT_TRUE(list.add());
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("Контроллер сауны|300|70000"));

    // Halls 1 and 2 name the controller about to be deleted. Hall 3 names key 5 and must keep it,
    // which shows that the clearing goes by key.
    exec(conn, QStringLiteral("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values "
                              "(1, 0, 'Сауна', 1)"));
    exec(conn, QStringLiteral("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values "
                              "(2, 1, 'Парная', 1)"));
    exec(conn, QStringLiteral("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values "
                              "(3, 0, 'Массаж', 5)"));
    conn.defaultTransaction().commitRetaining();
    ASSERT_TRUE(list.dataset().locate("ID_EQUIP", 1));
    ASSERT_TRUE(list.remove());
    EXPECT_EQ(s.stored(columns, 1), QString());
    EXPECT_EQ(CommittedRows(s.db(), QStringLiteral("select ID_ZAL || ':' || ID_EQUIP from SPR_ZAL "
                                                   "order by ID_ZAL")),
              (QStringList{"1:0", "2:0", "3:5"}));

    // The next controller takes the freed key and feeds no hall.
    s.card = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Новый")); };
    ASSERT_TRUE(list.add());
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("Новый|0|0"));
    EXPECT_EQ(CommittedRows(s.db(), QStringLiteral("select count(*) from SPR_ZAL "
                                                   "where ID_EQUIP = 1")),
              QStringList{"0"});

    // Halls another workstation holds: the controller stays with them, the delete is undone.
    exec(conn, QStringLiteral("update SPR_ZAL set ID_EQUIP = 1 where ID_ZAL = 1"));
    // The new key must be committed before the second connection updates the same hall, or the two
    // transactions would conflict there.
    conn.defaultTransaction().commitRetaining();
    auto other = s.db().attachAgain();
    // Setting the name to itself changes no value but makes the open transaction hold the row, so
    // the delete cannot clear the hall's key.
    exec(*other, QStringLiteral("update SPR_ZAL set NAME = NAME where ID_ZAL = 1"));
    ASSERT_TRUE(list.dataset().locate("ID_EQUIP", 1));
    EXPECT_FALSE(list.remove());
    other->defaultTransaction().rollback();
    EXPECT_EQ(s.errors.size(), 1);
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("Новый|0|0"));
    EXPECT_EQ(
        CommittedRows(s.db(), QStringLiteral("select ID_EQUIP from SPR_ZAL where ID_ZAL = 1")),
        QStringList{"1"});
}
