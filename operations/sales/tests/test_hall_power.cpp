// What the end of a visit switches off, over the halls tree and the other open visits: a hall
// keeps its power while another open visit powers it (its own, its parent hall's, or one on the
// same controller), in both directions between a hall and its sub-halls.
#include "operations/sales/HallPower.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The tree of the cases:
//   1 Лотос (controller row 10, address 1)
//     2 Лотос-1 (20, address 2)
//       5 Лотос-1а (50, address 5)
//     3 Лотос-2 (30, address 3)
//     4 Лотос-3 (no controller)
//   6 Бар (row 10 as well: the same power output as Лотос)
//   7 Сауна (no controller)
//     8 Парная (80, address 8)
//   9 Купель (row 90 at address 0: a row without hardware)
const PowerHalls kHalls{{1, 0, 10, 1}, {2, 1, 20, 2}, {3, 1, 30, 3}, {4, 1, 0, 0}, {5, 2, 50, 5},
                        {6, 0, 10, 1}, {7, 0, 0, 0},  {8, 7, 80, 8}, {9, 0, 90, 0}};

// "off 2 3 1 | keep 2<101": the halls switched off (sub-halls first), and each hall kept with
// the sale of the visit that keeps it.
std::string described(const PowerRelease& r) {
    QStringList off{QStringLiteral("off")}, kept;
    for (const SubHallController& s : r.subHalls)
        off << QString::number(s.idZal);
    if (r.hall)
        off << QString::number(r.hall->idZal);
    for (const KeptHall& k : r.kept)
        kept << QStringLiteral("%1<%2").arg(k.idZal).arg(k.keptBy);
    QString text = off.join(QLatin1Char(' '));
    if (!kept.isEmpty())
        text += QStringLiteral(" | keep ") + kept.join(QLatin1Char(' '));
    return text.toStdString();
}

} // namespace

TEST(HallPower, AVisitsEndSwitchesOffOnlyWhatNoOtherOpenVisitPowers) {
    const struct Case {
        const char* what;
        int hall; // of the visit that ends
        std::vector<OpenVisitHall> others;
        const char* release;
    } cases[] = {
        {"a hall alone: its sub-halls with a controller, then the hall", 1, {}, "off 2 3 1"},
        {"the parent's end leaves a sub-hall with its own visit",
         1,
         {{102, 2}},
         "off 3 1 | keep 2<102"},
        {"the sub-hall's end under its parent's running visit",
         2,
         {{101, 1}},
         "off 5 | keep 2<101"},
        {"the sub-hall's end leaves its own sub-hall's visit", 2, {{105, 5}}, "off 2 | keep 5<105"},
        // The grandparent's start never switched the grandchild on.
        {"a grandparent's visit does not power the grandchild", 5, {{101, 1}}, "off 5"},
        {"the parent's visit powers the sub-hall", 5, {{102, 2}}, "off | keep 5<102"},
        {"a sibling's visit powers no sibling", 2, {{103, 3}}, "off 5 2"},
        {"a second open visit of the same hall keeps all",
         1,
         {{111, 1}},
         "off | keep 2<111 3<111 1<111"},
        {"another hall on the same controller keeps it", 1, {{106, 6}}, "off 2 3 | keep 1<106"},
        {"and the other way round", 6, {{101, 1}}, "off | keep 6<101"},
        {"a hall without a controller: its sub-halls and the hall (no hardware)", 7, {}, "off 8 7"},
        {"a sub-hall under a hall without a controller", 8, {{107, 7}}, "off | keep 8<107"},
        {"visits elsewhere change nothing", 1, {{107, 7}, {109, 9}}, "off 2 3 1"},
        // A sale without a hall has no sub-halls: the top-level halls are not its.
        {"a sale without a hall", 0, {{101, 1}}, "off 0"},
        {"a hall no longer in the tree", 99, {{101, 1}}, "off 99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(described(ReleaseOnVisitEnd(kHalls, c.others, c.hall)), c.release) << c.what;
}

TEST(HallPower, AddressesAreThoseOfTheHallsSwitchedOffSubHallsFirst) {
    EXPECT_EQ(ReleaseOnVisitEnd(kHalls, {}, 1).addresses(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(ReleaseOnVisitEnd(kHalls, {{101, 1}}, 2).addresses(), (std::vector<int>{5}));
    // A hall whose controller row has no address switches without hardware.
    EXPECT_EQ(ReleaseOnVisitEnd(kHalls, {}, 9).addresses(), (std::vector<int>{0}));
    EXPECT_EQ(ReleaseOnVisitEnd(kHalls, {}, 7).addresses(), (std::vector<int>{8, 0}));
}

// With the record of each visit: what its start switched on, whatever the tree says now. A
// controller stays on while another open visit switched that very controller on.
TEST(HallPower, AVisitsEndSwitchesOffWhatItsStartSwitchedOn) {
    // The pool (row 10, address 1) and its cabin (row 20, address 2) as the pool's start found
    // them.
    const VisitPower pool{{2, 2, 20}, {1, 1, 10}};
    const struct Case {
        const char* what;
        VisitPower mine;
        std::vector<OpenVisitPower> others;
        const char* release;
        std::vector<int> addresses;
    } cases[] = {
        {"alone: all it switched on", pool, {}, "off 2 1", {2, 1}},
        {"the cabin's own visit on the same controller keeps it",
         pool,
         {{102, {{2, 2, 20}}}},
         "off 1 | keep 2<102",
         {1}},
        // The cabin was given another controller before its own visit started.
        {"the cabin's visit on another controller keeps nothing of the pool's",
         pool,
         {{102, {{2, 7, 70}}}},
         "off 2 1",
         {2, 1}},
        // The cabin was moved under the bath, whose visit switched it on as well.
        {"another hall's visit that switched the same controller on keeps it",
         pool,
         {{106, {{2, 2, 20}, {6, 6, 60}}}},
         "off 1 | keep 2<106",
         {1}},
        {"a hall without a controller is kept only by a visit that powers the same hall",
         {{7, 0, 0}},
         {{108, {{8, 0, 0}}}},
         "off 7",
         {0}},
    };
    for (const Case& c : cases) {
        const PowerRelease r = ReleasePowered(c.mine, c.others);
        EXPECT_EQ(described(r), c.release) << c.what;
        EXPECT_EQ(r.addresses(), c.addresses) << c.what;
    }
}
