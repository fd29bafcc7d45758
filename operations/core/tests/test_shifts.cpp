/*
 * Checks that adding a shift through a list takes the next generator value and shows the employee
 * and start time filled in by the database, and that two connections to one database agree on the
 * current shift. The employee comes from the session context, which belongs to a connection, so
 * logIn must run on each connection before a shift is added there.
 */
#include "ScriptedList.h"
#include "fb/FbKeys.h"
#include "operations/Shifts.h"
#include "shell/CurrentSmena.h"
#include "shell/ULogin.h"

#include <gtest/gtest.h>

namespace {

void logIn(FbConnection& conn, int id, const QString& name) {
    TUserSession session;
    session.id_user = id;
    session.User_Name = name;
    SetSessionContext(conn, session, QStringLiteral("1.0.0.0"));
}

} // namespace

TEST(ShiftList, NewShiftTakesTheGeneratorsNextValueAndShowsWhatTheDatabaseFilledIn) {
    ScriptedList s(ShiftListDefinition());
    logIn(s.db().conn(), 4, QStringLiteral("Кассир Петрова"));
    // The start is set outside the test, so five seconds either way allow for rounding and for the
    // time between the readings.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    // Reading the generator does not advance it; the later check for was + 1 therefore shows that
    // one add uses up exactly one value.
    const int was = fbGetGenValue(s.db().conn(), QStringLiteral("GEN_ID_SMENA"));

    ASSERT_TRUE(s.list().add()); // no card: the row is posted as inserted
    const int id = was + 1;
    EXPECT_EQ(fbGetGenValue(s.db().conn(), QStringLiteral("GEN_ID_SMENA")), id);
    FbDataset& d = s.list().dataset();
    EXPECT_EQ(d.field(QStringLiteral("ID_SMENA")).toInt(), id);
    EXPECT_EQ(d.field(QStringLiteral("SOTR_NAME")).toString(), QStringLiteral("Кассир Петрова"));
    EXPECT_EQ(d.field(QStringLiteral("ID_SOTR")).toInt(), 4);
    const QDateTime start = d.field(QStringLiteral("DATETIME_BEG")).toDateTime();
    EXPECT_GE(start, before);
    EXPECT_LE(start, QDateTime::currentDateTime().addSecs(5));
    // Committed: another workstation sees the same row.
    EXPECT_EQ(s.stored({QStringLiteral("ID_SOTR"), QStringLiteral("SOTR_NAME")}, id),
              QStringLiteral("4|Кассир Петрова"));
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
}

TEST(ShiftList, TwoWorkstationsGetConsecutiveShiftsAndTheLaterIsCurrentForBoth) {
    ScriptedList first(ShiftListDefinition());
    logIn(first.db().conn(), 1, QStringLiteral("Первая"));
    auto otherConn = first.db().attachAgain();
    logIn(*otherConn, 2, QStringLiteral("Вторая"));
    TListController::Ui ui;
    ui.showCard = [](TListController::CardMode) { return true; };
    TListController second(*otherConn, ShiftListDefinition(), ui);
    second.userHasRight = [](int) { return true; };
    second.open();

    ASSERT_TRUE(first.list().add());
    ASSERT_TRUE(second.add());
    const int a = first.list().dataset().field(QStringLiteral("ID_SMENA")).toInt();
    const int b = second.dataset().field(QStringLiteral("ID_SMENA")).toInt();
    EXPECT_EQ(b, a + 1);
    for (FbConnection* c : {&first.db().conn(), otherConn.get()}) {
        const CurrentSmena current = ReadCurrentSmena(c);
        EXPECT_EQ(current.id, b);
        EXPECT_EQ(current.sotr, QStringLiteral("Вторая"));
    }
    first.list().refresh();
    EXPECT_EQ(first.list().dataset().rowCount(), 2);
    // The refresh brings in the other workstation's row, but the list stays on the row it was on.
    EXPECT_EQ(first.list().dataset().field(QStringLiteral("ID_SMENA")).toInt(), a);
}
