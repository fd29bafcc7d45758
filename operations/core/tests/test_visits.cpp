// Free-time test and the actual start and end of a visit.
#include "OperTestDb.h"

namespace {

class FreeTime : public OperDbTest {};

TEST_F(FreeTime, OverlapByTheirOwnSpans) {
    const int zal = freshId();
    // 11:00-12:00 and an overnight stay begun the evening before, with an extension after it.
    const int day = addSale(zal, dt(2026, 12, 15, 11, 0), dt(2026, 12, 15, 12, 0));
    addPeriod(day, 1, dt(2026, 12, 15, 11, 0), dt(2026, 12, 15, 12, 0));
    const int night = addSale(zal, dt(2026, 12, 14, 22, 0), dt(2026, 12, 15, 3, 0));
    addPeriod(night, 1, dt(2026, 12, 14, 22, 0), dt(2026, 12, 15, 2, 0));
    addPeriod(night, 2, dt(2026, 12, 15, 2, 0), dt(2026, 12, 15, 3, 0), 2);
    // A deleted sale and a sale in another hall never block.
    const int gone = addSale(zal, dt(2026, 12, 15, 14, 0), dt(2026, 12, 15, 16, 0), 1);
    addPeriod(gone, 1, dt(2026, 12, 15, 14, 0), dt(2026, 12, 15, 16, 0));
    const int elsewhere = addSale(freshId(), dt(2026, 12, 15, 17, 0), dt(2026, 12, 15, 18, 0));
    addPeriod(elsewhere, 1, dt(2026, 12, 15, 17, 0), dt(2026, 12, 15, 18, 0));

    struct Case {
        const char* what;
        int idDoc, idStr;
        QDateTime b, e;
        bool free;
    } cases[] = {
        {"touching after", 0, 0, dt(2026, 12, 15, 12, 0), dt(2026, 12, 15, 13, 0), true},
        {"touching before", 0, 0, dt(2026, 12, 15, 10, 0), dt(2026, 12, 15, 11, 0), true},
        {"one minute into it", 0, 0, dt(2026, 12, 15, 11, 59), dt(2026, 12, 15, 13, 0), false},
        {"covering it", 0, 0, dt(2026, 12, 15, 10, 0), dt(2026, 12, 15, 13, 0), false},
        {"inside it", 0, 0, dt(2026, 12, 15, 11, 10), dt(2026, 12, 15, 11, 20), false},
        {"reversed ends", 0, 0, dt(2026, 12, 15, 13, 0), dt(2026, 12, 15, 11, 30), false},
        {"no length", 0, 0, dt(2026, 12, 15, 11, 30), dt(2026, 12, 15, 11, 30), true},
        {"itself left out", day, 1, dt(2026, 12, 15, 11, 0), dt(2026, 12, 15, 12, 0), true},
        {"moved within itself", day, 1, dt(2026, 12, 15, 11, 30), dt(2026, 12, 15, 12, 30), true},
        {"same sale, other line", day, 2, dt(2026, 12, 15, 11, 30), dt(2026, 12, 15, 12, 30),
         false},
        {"overnight stay seen next day", 0, 0, dt(2026, 12, 15, 1, 0), dt(2026, 12, 15, 1, 30),
         false},
        {"extension seen", 0, 0, dt(2026, 12, 15, 2, 30), dt(2026, 12, 15, 4, 0), false},
        {"after the extension", 0, 0, dt(2026, 12, 15, 3, 0), dt(2026, 12, 15, 4, 0), true},
        {"extension's own main time", night, 2, dt(2026, 12, 15, 1, 59), dt(2026, 12, 15, 3, 0),
         false},
        {"deleted sale", 0, 0, dt(2026, 12, 15, 14, 0), dt(2026, 12, 15, 16, 0), true},
        {"other hall", 0, 0, dt(2026, 12, 15, 17, 0), dt(2026, 12, 15, 18, 0), true},
        {"span across days", 0, 0, dt(2026, 12, 13, 12, 0), dt(2026, 12, 16, 12, 0), false},
    };
    // Spans that only touch do not overlap: 12:00 to 13:00 is free after 11:00 to 12:00, but a
    // start at 11:59 is not. Reversed ends are taken in order, so 13:00 to 11:30 hits the same
    // period, while a span of no length is free even in the middle of one.
    for (const Case& c : cases)
        EXPECT_EQ(IsTimeFree(ctx, c.idDoc, c.idStr, zal, c.b, c.e), c.free) << c.what;
}

// Periods are looked up near the asked span by their times, long ones by their length: none may
// be missed at the edges of the two lookups.
TEST_F(FreeTime, SeesStoredPeriodsOfAnyLengthAndWithReversedEnds) {
    const int zal = freshId();
    // No planned span is passed for this sale, so the answers have to come from the periods.
    const int sale = addSale(zal);
    addPeriod(sale, 1, dt(2027, 1, 10, 12, 0), dt(2027, 1, 13, 12, 0));      // three days
    addPeriod(sale, 2, dt(2027, 1, 20, 12, 0), dt(2027, 1, 21, 11, 59, 59)); // just under a day
    addPeriod(sale, 3, dt(2027, 1, 30, 11, 0), dt(2027, 1, 31, 10, 0));      // 23 hours
    // Although its end lies before its start, it takes up 12:00 to 14:00: 12:30 to 13:00 is
    // refused, and 11:00 to 12:00 only touches it.
    addPeriod(sale, 4, dt(2027, 2, 5, 14, 0), dt(2027, 2, 5, 12, 0));        // stored reversed
    addPeriod(sale, 5, dt(2027, 2, 10, 12, 0), dt(2027, 2, 11, 12, 0));      // exactly a day
    // The asked spans lie late in the long stays, far from their start, where a lookup by nearby
    // start times alone could miss them. Period 2 is one second short of a day and period 5 is
    // exactly a day, so a slip at the limit between the two lookups would show.
    struct Case {
        const char* what;
        QDateTime b, e;
        bool free;
    } cases[] = {
        {"middle of a three-day stay", dt(2027, 1, 12, 8, 0), dt(2027, 1, 12, 9, 0), false},
        {"last second of a three-day stay", dt(2027, 1, 13, 11, 59, 59), dt(2027, 1, 13, 13, 0),
         false},
        {"after a three-day stay", dt(2027, 1, 13, 12, 0), dt(2027, 1, 13, 13, 0), true},
        {"end of a stay just under a day", dt(2027, 1, 21, 11, 0), dt(2027, 1, 21, 11, 30), false},
        {"end of a 23-hour stay", dt(2027, 1, 31, 9, 0), dt(2027, 1, 31, 9, 30), false},
        {"inside a reversed period", dt(2027, 2, 5, 12, 30), dt(2027, 2, 5, 13, 0), false},
        {"before a reversed period", dt(2027, 2, 5, 11, 0), dt(2027, 2, 5, 12, 0), true},
        {"end of a day-long stay", dt(2027, 2, 11, 11, 0), dt(2027, 2, 11, 12, 0), false},
        {"after a day-long stay", dt(2027, 2, 11, 12, 0), dt(2027, 2, 11, 13, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTimeFree(ctx, 0, 0, zal, c.b, c.e), c.free) << c.what;
}

// The test's statement is prepared once for its context and serves it after commits, and after
// its connection was closed and opened again.
TEST_F(FreeTime, PreparedStatementFollowsItsConnection) {
    const int zal = freshId();
    const int sale = addSale(zal);
    addPeriod(sale, 1, dt(2027, 3, 1, 10, 0), dt(2027, 3, 1, 11, 0));
    // The second connection can see the sale and its period only once they are committed.
    conn().defaultTransaction().commitRetaining();
    auto other = sharedOperDb().attachAgain();
    OperContext otherCtx{*other, {}, &clock};
    // Round 0 uses the statement for the first time, round 1 after a commit, and round 2 after the
    // connection was closed and opened again. Asking for a taken and a free span in each round
    // shows that new parameters reach the reused statement.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(IsTimeFree(otherCtx, 0, 0, zal, dt(2027, 3, 1, 10, 30), dt(2027, 3, 1, 12, 0)))
            << round;
        EXPECT_TRUE(IsTimeFree(otherCtx, 0, 0, zal, dt(2027, 3, 1, 11, 0), dt(2027, 3, 1, 12, 0)))
            << round;
        other->defaultTransaction().commitRetaining();
        if (round == 1) {
            other->close();
            other->open(sharedOperDb().params());
        }
    }
}

TEST_F(FreeTime, SeesOnlyCommittedPeriodsOfOtherWorkstations) {
    const int zal = freshId();
    ensureRow("SPR_ZAL", "ID_ZAL", zal);
    conn().defaultTransaction().commitRetaining(); // the other workstation's sale names it
    auto other = sharedOperDb().attachAgain();
    FbQuery q(*other, QStringLiteral("insert into DOC_EXP (ID_DOC, ID_ZAL) values (:ID, :Z)"));
    const int id = freshId();
    q.setParam("ID", id);
    q.setParam("Z", zal);
    q.exec();
    FbQuery t(*other, QStringLiteral("insert into DOC_EXP_TIMES (ID_DOC, ID_STR, TIME_BEG, "
                                     "TIME_END) values (:ID, 1, :B, :E)"));
    t.setParam("ID", id);
    t.setParam("B", dt(2026, 12, 16, 10, 0));
    t.setParam("E", dt(2026, 12, 16, 11, 0));
    t.exec();
    EXPECT_TRUE(IsTimeFree(ctx, 0, 0, zal, dt(2026, 12, 16, 10, 0), dt(2026, 12, 16, 11, 0)));
    other->defaultTransaction().commit();
    // The same question on the same connection now gets the other answer, so ctx must not hold on
    // to a view of the data fixed at its first read.
    EXPECT_FALSE(IsTimeFree(ctx, 0, 0, zal, dt(2026, 12, 16, 10, 0), dt(2026, 12, 16, 11, 0)));
}

// However many halls there are, the periods are found by the hall asked about and their times
// (each period carries its sale's hall), never by their times in every hall.
TEST_F(FreeTime, FindsPeriodsThroughTheHallNotThroughEveryHall) {
    FbQuery q(conn(), IsTimeFreeSql());
    const QString plan = q.plan();
    // The index names are part of the expectation, so renaming one in the database structure
    // breaks this test.
    EXPECT_TRUE(plan.contains(QStringLiteral("IDX_DOC_EXP_TIMES_ZAL_BEG"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("IDX_DOC_EXP_TIMES_ZAL_END"))) << plan.toStdString();
    // Firebird writes NATURAL in a plan for a table it reads row by row without an index.
    EXPECT_FALSE(plan.contains(QStringLiteral("NATURAL"))) << plan.toStdString();
}

// A sale moved to another hall takes its periods along; a period stored before its sale gets the
// sale's hall when the sale comes.
TEST_F(FreeTime, PeriodsFollowTheirSalesHall) {
    const int from = freshId(), to = freshId();
    ensureRow("SPR_ZAL", "ID_ZAL", from);
    ensureRow("SPR_ZAL", "ID_ZAL", to);
    const int sale = addSale(from);
    addPeriod(sale, 1, dt(2027, 4, 1, 10, 0), dt(2027, 4, 1, 11, 0));
    // Only the sale is updated; the period has to follow without a statement of its own, which
    // frees the old hall and takes the new one.
    exec("update DOC_EXP set ID_ZAL = :Z where ID_DOC = :D", {{"Z", to}, {"D", sale}});
    EXPECT_TRUE(IsTimeFree(ctx, 0, 0, from, dt(2027, 4, 1, 10, 0), dt(2027, 4, 1, 11, 0)));
    EXPECT_FALSE(IsTimeFree(ctx, 0, 0, to, dt(2027, 4, 1, 10, 30), dt(2027, 4, 1, 12, 0)));

    const int early = freshId();
    // No sale with this id exists yet, so the period has no hall to take over until the insert
    // below.
    addPeriod(early, 1, dt(2027, 4, 2, 10, 0), dt(2027, 4, 2, 11, 0));
    exec("insert into DOC_EXP (ID_DOC, ID_ZAL) values (:D, :Z)", {{"D", early}, {"Z", from}});
    EXPECT_FALSE(IsTimeFree(ctx, 0, 0, from, dt(2027, 4, 2, 10, 30), dt(2027, 4, 2, 12, 0)));
    // The column is read as well, because a period without a hall of its own still counts for its
    // sale's hall, and the answer above would then be the same.
    EXPECT_EQ(scalar("select ID_ZAL from DOC_EXP_TIMES where ID_DOC = :D", {{"D", early}}).toInt(),
              from);
}

// A database upgraded from a version whose periods did not carry their hall: those periods have
// none, and they still count, by their own times, for their sale's hall.
TEST(FreeTimeOfAnOlderDatabase, PeriodsStoredWithoutTheirHallStillCount) {
    FbTestDb db(QStringLiteral("free_time_older.fdb"));
    db.loadStructure();
    db.runScript(QStringLiteral("ALTER TRIGGER DOC_EXP_TIMES_BIU_ZAL INACTIVE;\n"
                                "ALTER TRIGGER DOC_EXP_AIU INACTIVE;\n"
                                "INSERT INTO SPR_ZAL (ID_ZAL, NAME) VALUES (7, 'Зал');\n"
                                "INSERT INTO DOC_EXP (ID_DOC, ID_ZAL) VALUES (1, 7);\n"
                                "INSERT INTO DOC_EXP (ID_DOC, ID_ZAL, IS_DEL) VALUES (2, 7, 1);\n"
                                "INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, TIME_BEG, TIME_END) "
                                "VALUES (1, 1, '2027-05-01 10:00', '2027-05-01 12:00');\n"
                                "INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, TIME_BEG, TIME_END) "
                                "VALUES (1, 2, '2027-05-02 12:00', '2027-05-02 10:00');\n"
                                "INSERT INTO DOC_EXP_TIMES (ID_DOC, ID_STR, TIME_BEG, TIME_END) "
                                "VALUES (2, 1, '2027-05-04 10:00', '2027-05-04 12:00');\n"
                                "ALTER TRIGGER DOC_EXP_TIMES_BIU_ZAL ACTIVE;\n"
                                "ALTER TRIGGER DOC_EXP_AIU ACTIVE;\n"));
    db.conn().defaultTransaction().commitRetaining();
    // count() of a column skips nulls, so 0 means that no period got a hall; otherwise the cases
    // below would not test periods without one.
    ASSERT_EQ(FbQuery(db.conn(), QStringLiteral("select count(ID_ZAL) from DOC_EXP_TIMES"))
                  .scalar()
                  .toInt(),
              0);
    OperContext older{db.conn(), {}, nullptr};
    // Hall 8 has no sales and is free at a time when hall 7 is taken. The deleted sale's period on
    // 4 May does not block, while the reversed one covers 10:00 to 12:00 on 2 May.
    struct Case {
        const char* what;
        int zal;
        QDateTime b, e;
        bool free;
    } cases[] = {
        {"overlapping it", 7, dt(2027, 5, 1, 11, 0), dt(2027, 5, 1, 13, 0), false},
        {"after it", 7, dt(2027, 5, 1, 12, 0), dt(2027, 5, 1, 13, 0), true},
        {"in another hall", 8, dt(2027, 5, 1, 11, 0), dt(2027, 5, 1, 13, 0), true},
        {"inside a period stored reversed", 7, dt(2027, 5, 2, 10, 30), dt(2027, 5, 2, 11, 0),
         false},
        {"a deleted sale's", 7, dt(2027, 5, 4, 10, 0), dt(2027, 5, 4, 12, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTimeFree(older, 0, 0, c.zal, c.b, c.e), c.free) << c.what;
}

class Visits : public OperDbTest {
protected:
    // A null column comes back as an invalid QDateTime, which is what the window test compares
    // with when a start was refused.
    QDateTime begFact(int id) {
        return scalar(QStringLiteral("select DATETIME_BEG_FACT from DOC_EXP where ID_DOC = :ID"),
                      {{"ID", id}})
            .toDateTime();
    }
    QDateTime endFact(int id) {
        return scalar(QStringLiteral("select DATETIME_END_FACT from DOC_EXP where ID_DOC = :ID"),
                      {{"ID", id}})
            .toDateTime();
    }
};

TEST_F(Visits, StartWindowEdges) {
    // Minutes allowed around the planned span. With 10:00 to 12:00 the window runs from 9:50,
    // which is included, to 12:15, which is not.
    ctx.settings.manageTimeBefore = 10;
    ctx.settings.manageTimeAfter = 15;
    struct Case {
        const char* what;
        QDateTime moment;
        bool started;
    } cases[] = {
        {"before - 1 s", dt(2026, 12, 17, 9, 49, 59), false},
        {"exactly before", dt(2026, 12, 17, 9, 50), true},
        {"planned start", dt(2026, 12, 17, 10, 0), true},
        {"planned end", dt(2026, 12, 17, 12, 0), true},
        {"after - 1 s", dt(2026, 12, 17, 12, 14, 59), true},
        {"exactly after", dt(2026, 12, 17, 12, 15), false},
        {"later", dt(2026, 12, 17, 13, 0), false},
    };
    for (const Case& c : cases) {
        // Each case needs a sale of its own, since a start that was stored once cannot be stored
        // again.
        const int id = addSale(freshId(), dt(2026, 12, 17, 10, 0), dt(2026, 12, 17, 12, 0));
        EXPECT_EQ(SetVisitBegFact(ctx, id, c.moment), c.started) << c.what;
        EXPECT_EQ(begFact(id), c.started ? c.moment : QDateTime()) << c.what;
    }
    // Without settings the window is the planned span itself.
    ctx.settings = {};
    const int id = addSale(freshId(), dt(2026, 12, 17, 10, 0), dt(2026, 12, 17, 12, 0));
    // The planned end stays outside the window, so 12:00 itself is refused. The refused tries
    // store nothing, and the same sale can still be started at 10:00.
    EXPECT_FALSE(SetVisitBegFact(ctx, id, dt(2026, 12, 17, 9, 59, 59)));
    EXPECT_FALSE(SetVisitBegFact(ctx, id, dt(2026, 12, 17, 12, 0)));
    clock.set(dt(2026, 12, 17, 10, 0)); // the clock gives the moment when none is passed
    EXPECT_TRUE(SetVisitBegFact(ctx, id));
    EXPECT_EQ(begFact(id), dt(2026, 12, 17, 10, 0));
}

TEST_F(Visits, StartAndStopOnlyOnce) {
    const int id = addSale(freshId(), dt(2026, 12, 17, 10, 0), dt(2026, 12, 17, 12, 0));
    EXPECT_FALSE(SetVisitEndFact(ctx, id, dt(2026, 12, 17, 10, 5))) << "not started yet";
    EXPECT_TRUE(SetVisitBegFact(ctx, id, dt(2026, 12, 17, 10, 1)));
    EXPECT_FALSE(SetVisitBegFact(ctx, id, dt(2026, 12, 17, 10, 2))) << "started already";
    EXPECT_EQ(begFact(id), dt(2026, 12, 17, 10, 1));
    // No window for the end: a stop long after the planned end is stored.
    EXPECT_TRUE(SetVisitEndFact(ctx, id, dt(2026, 12, 18, 1, 0)));
    EXPECT_FALSE(SetVisitEndFact(ctx, id, dt(2026, 12, 18, 2, 0))) << "stopped already";
    EXPECT_EQ(endFact(id), dt(2026, 12, 18, 1, 0));
    // The moment lies in the window, but the first start stays stored even after the visit has
    // ended, so a new one is refused.
    EXPECT_FALSE(SetVisitBegFact(ctx, id, dt(2026, 12, 17, 10, 3)));

    const int missing = freshId();
    EXPECT_FALSE(SetVisitBegFact(ctx, missing, dt(2026, 12, 17, 10, 0)));
    EXPECT_FALSE(SetVisitEndFact(ctx, missing, dt(2026, 12, 17, 10, 0)));
    // Without planned times there is no window that the moment could lie in.
    const int noPeriods = addSale(freshId());
    EXPECT_FALSE(SetVisitBegFact(ctx, noPeriods, dt(2026, 12, 17, 10, 0)));
}

TEST_F(Visits, SecondWorkstationCannotStartOrStopAgain) {
    const int id = addSale(freshId(), dt(2026, 12, 17, 10, 0), dt(2026, 12, 17, 12, 0));
    // Committed so that the second connection can find the sale and update it.
    conn().defaultTransaction().commitRetaining();
    auto other = sharedOperDb().attachAgain();
    OperContext otherCtx{*other, {}, &clock};

    // The other workstation is starting it right now (not committed yet).
    FbQuery busy(*other, QStringLiteral("update DOC_EXP set DATETIME_BEG_FACT = :M "
                                        "where ID_DOC = :ID"));
    busy.setParam("M", dt(2026, 12, 17, 10, 0));
    busy.setParam("ID", id);
    busy.exec();
    // The other connection's open update locks the row. The call has to answer false without
    // throwing, and it cannot wait for the commit, which comes only after it in this same thread.
    EXPECT_FALSE(SetVisitBegFact(ctx, id, dt(2026, 12, 17, 10, 0, 30)));
    other->defaultTransaction().commit();
    EXPECT_FALSE(SetVisitBegFact(ctx, id, dt(2026, 12, 17, 10, 1)));
    EXPECT_EQ(begFact(id), dt(2026, 12, 17, 10, 0));

    // Both stop it; the first one wins, the second is told so.
    EXPECT_TRUE(SetVisitEndFact(otherCtx, id, dt(2026, 12, 17, 11, 0)));
    EXPECT_FALSE(SetVisitEndFact(ctx, id, dt(2026, 12, 17, 11, 1)));
    // Read through the first connection, so the stop made in otherCtx must have been committed by
    // the call itself.
    EXPECT_EQ(endFact(id), dt(2026, 12, 17, 11, 0));
}

} // namespace
