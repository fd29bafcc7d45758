/*
 * Pins down how open visits become panel rows, warnings and automatic stops. The first three tests
 * feed hand-made times to the pure functions VisitRest and BuildVisitPass, so no clock or database
 * is involved. The last test fills a database and checks which visits ReadOpenVisits returns, in
 * what order and with which controller. Its OpenVisit records are the same type that
 * BuildVisitPass takes, so the two halves together cover the path from the tables to the panel.
 */
#include "OperTestDb.h"
#include "operations/sales/VisitPanel.h"

#include <gtest/gtest.h>
#include <set>

namespace {
const QDateTime kEnd(QDate(2025, 6, 10), QTime(11, 0));
}

// The sign comes from which side of the end the time lies on, not from the minute count, so 30 s
// past the end reads "-00:00" while the exact end reads "00:00". Days appear only from 24 hours:
// 1439 minutes give "23:59", 1440 give "1 00:00".
TEST(VisitPanel, RestReadsWholeMinutesLeftOrOverdue) {
    struct Case {
        qint64 nowFromEndMs; // now - end
        const char* rest;
    };
    const Case cases[] = {
        {-45 * 60000, "00:45"},
        {-(45 * 60000 + 59999), "00:45"}, // truncated, not rounded
        {65 * 60000, "-01:05"},
        {-(2 * 1440 + 180) * 60000LL, "2 03:00"},
        {(1440 + 123) * 60000LL, "-1 02:03"},
        {30000, "-00:00"},
        {0, "00:00"},
        {-(24 * 60) * 60000LL, "1 00:00"},
        {-(23 * 60 + 59) * 60000LL, "23:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisitRest(kEnd, kEnd.addMSecs(c.nowFromEndMs)), QString::fromUtf8(c.rest))
            << c.rest;
}

TEST(VisitPanel, RowsCarryTheVisitAndItsStatusByTheWarningTimeOrOverdue) {
    const QDateTime beg = kEnd.addSecs(-7200);
    const std::vector<OpenVisit> visits{
        {1, 10, "Лотос", beg, kEnd, 1, 5},
        {2, 11, "Без начала", {}, kEnd, 0, 0}, // skipped
        {3, 12, "Сауна", beg, kEnd.addSecs(5 * 60), 0, 0},
        {4, 13, "Массаж", beg, kEnd.addSecs(-4 * 60 - 59), 0, 0},
        {5, 14, "Баня", beg, kEnd.addSecs(4 * 60 + 59), 0, 0},
        {6, 15, "Бассейн", beg, kEnd.addSecs(-65 * 60), 0, 0},
        {7, 16, "Хаммам", beg, kEnd.addSecs(-30), 0, 0},
    };
    // TIME_ALARM 5: a visit is ending while fewer than 5 whole minutes are left, and overdue, with
    // a negative time left, as soon as its end has passed however long ago.
    const VisitPass p = BuildVisitPass(visits, kEnd, kEnd, 5, 15);
    // Seven visits go in and six rows come out in input order, so from the second row on the row
    // index is one behind the visit's.
    ASSERT_EQ(p.rows.size(), 6u);
    EXPECT_EQ(p.rows[0], (VisitPanelRow{10, VisitEnding, "Лотос", {}, "00:00", 1, beg}));
    // Exactly 5 whole minutes left is not fewer than 5, so this visit still runs; one second less,
    // as in the row with "00:04", makes it ending.
    EXPECT_EQ(p.rows[1], (VisitPanelRow{12, VisitRunning, "Сауна", {}, "00:05", 3, beg}));
    EXPECT_EQ(p.rows[2], (VisitPanelRow{13, VisitOverdue, "Массаж", {}, "-00:04", 4, beg}));
    EXPECT_EQ(p.rows[3], (VisitPanelRow{14, VisitEnding, "Баня", {}, "00:04", 5, beg}));
    EXPECT_EQ(p.rows[4], (VisitPanelRow{15, VisitOverdue, "Бассейн", {}, "-01:05", 6, beg}));
    EXPECT_EQ(p.rows[5], (VisitPanelRow{16, VisitOverdue, "Хаммам", {}, "-00:00", 7, beg}));
    EXPECT_EQ(VisitStatusName(VisitRunning), QStringLiteral("Идет"));
    EXPECT_EQ(VisitStatusName(VisitEnding), QStringLiteral("Заканчивается"));
    EXPECT_EQ(VisitStatusName(VisitOverdue), QStringLiteral("Просрочен"));
}

TEST(VisitPanel, WarningAndStopListsAtTheirBandEdges) {
    struct Case {
        const char* what;
        // The two times differ in one case only: T0 is 90 s before the end, now is 30 s before it.
        // The whole minutes are 1 from T0 but 0 from now, and the missing warning shows that T0
        // decides.
        qint64 t0FromEndSec;  // T0 - end
        qint64 nowFromEndSec; // now - end
        int idEquip;
        int manageTimeAfter;
        bool warned;
        bool stopped;
    };
    // A warning needs zero whole minutes to or from the end and a controller of the hall's own. A
    // stop needs none, and covers the whole minutes from the grace to the grace plus 60, both
    // included: with grace 15, 900 s is minute 15 and 4559 s is minute 75, but 4560 s is minute 76
    // and too late. With grace 0, truncation makes 59 s before the end minute 0, so the visit is
    // stopped early.
    const Case cases[] = {
        {"59 s before the end, own controller", -59, -59, 3, 15, true, false},
        {"60 s before the end", -60, -60, 3, 15, false, false},
        {"59 s after the end", 59, 59, 3, 15, true, false},
        {"60 s after the end", 60, 60, 3, 15, false, false},
        {"s 0 but no controller of its own", 0, 0, 0, 15, false, false},
        {"s from T0, sign from now", -90, -30, 3, 15, false, false},
        {"overdue 14:59", 899, 899, 3, 15, false, false},
        {"overdue 15:00", 900, 900, 3, 15, false, true},
        {"overdue 75:59", 4559, 4559, 3, 15, false, true},
        {"overdue 76:00", 4560, 4560, 3, 15, false, false},
        {"grace 0: a minute before the end", -59, -59, 0, 0, false, true},
        {"grace 0: 60 minutes after", 3659, 3659, 0, 0, false, true},
        {"grace 0: 61 minutes after", 3660, 3660, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // Document 77, hall 10, controller 3 and address 42 all differ, so a list filled from the
        // wrong field fails.
        const std::vector<OpenVisit> visits{
            {77, 10, "Лотос", kEnd.addSecs(-3600), kEnd, c.idEquip, 42}};
        const VisitPass p = BuildVisitPass(visits, kEnd.addSecs(c.t0FromEndSec),
                                           kEnd.addSecs(c.nowFromEndSec), 5, c.manageTimeAfter);
        EXPECT_EQ(p.warnAddresses, c.warned ? std::vector<int>{42} : std::vector<int>{}) << c.what;
        EXPECT_EQ(p.warnIds, c.warned ? std::vector<int>{77} : std::vector<int>{}) << c.what;
        EXPECT_EQ(p.stopIds, c.stopped ? std::vector<int>{77} : std::vector<int>{}) << c.what;
    }
}

class VisitPanelDb : public OperDbTest {};

TEST_F(VisitPanelDb, EveryOpenVisitOfTheDatabaseIsReadByHallName) {
    const int equip = freshId(), withCtl = freshId(), without = freshId(), sub = freshId();
    exec("insert into SPR_EQUIP (ID_EQUIP, NAME, ADDRESS) values (:E, 'К', 9)", {{"E", equip}});
    exec("insert into SPR_ZAL (ID_ZAL, NAME, ID_EQUIP) values (:Z, :N, :E)",
         {{"Z", withCtl}, {"N", QStringLiteral("ЯЯ open %1 Б").arg(withCtl)}, {"E", equip}});
    // The name carries the other hall's number on purpose: the two names then differ only in the
    // last letter, which alone decides their order.
    exec("insert into SPR_ZAL (ID_ZAL, NAME, ID_EQUIP) values (:Z, :N, 0)",
         {{"Z", without}, {"N", QStringLiteral("ЯЯ open %1 А").arg(withCtl)}});
    // This sub-hall shares its parent's controller but gets no visit; a query that joined halls
    // through either link would repeat rows and break the count below.
    exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) values (:Z, :U, 'sub', :E)",
         {{"Z", sub}, {"U", withCtl}, {"E", equip}});
    const QDateTime b = dt(2020, 1, 5, 10, 0), e = dt(2020, 1, 5, 12, 0);
    const int a = addSale(withCtl, b, e), c = addSale(without, b, e);
    // The planned visit never gets an actual start, the closed one also gets an actual end, and
    // the deleted one is started but flagged, so each fails a different condition for being open.
    const int planned = addSale(withCtl, b, e), closed = addSale(withCtl, b, e),
              deleted = addSale(withCtl, b, e, 1), noSpan = addSale(without);
    exec("update doc_exp set datetime_beg_fact = :B where id_doc in (:A, :C, :X, :D, :N)",
         {{"B", b}, {"A", a}, {"C", c}, {"X", closed}, {"D", deleted}, {"N", noSpan}});
    exec("update doc_exp set datetime_end_fact = :E where id_doc = :X", {{"E", e}, {"X", closed}});

    // ReadOpenVisits is given no hall or date, so visits of other halls in the database are
    // filtered out here.
    std::vector<OpenVisit> ours;
    for (const OpenVisit& v : ReadOpenVisits(conn()))
        if (v.idZal == withCtl || v.idZal == without)
            ours.push_back(v);
    ASSERT_EQ(ours.size(), 3u); // not the planned, the closed or the deleted one
    // "... А" before "... Б"
    EXPECT_EQ(std::set<int>({ours[0].idDoc, ours[1].idDoc}), std::set<int>({c, noSpan}));
    EXPECT_EQ(ours[0].idEquip, 0);
    EXPECT_EQ(ours[0].address, 0);
    // The actual start was set for this visit too, so an invalid begin shows that the field does
    // not come from DATETIME_BEG_FACT.
    EXPECT_FALSE((ours[0].idDoc == noSpan ? ours[0] : ours[1]).begin.isValid());
    EXPECT_EQ(ours[2].idDoc, a);
    EXPECT_EQ(ours[2].idEquip, equip);
    EXPECT_EQ(ours[2].address, 9);
    EXPECT_EQ(ours[2].begin, b);
    EXPECT_EQ(ours[2].end, e);
    (void)planned;
}
