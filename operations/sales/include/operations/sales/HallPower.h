#pragma once

#include <optional>
#include <vector>

class FbConnection;

// Which halls may lose their power when a visit ends. A started visit switches on its hall and
// those of the hall's sub-halls that have a controller; so while a visit is open it powers
// these halls and their controllers. The start records what it switched on with the visit
// (DOC_EXP_POWER), so that its end switches off those very controllers even when a hall was moved
// in the tree or given another controller meanwhile, and after a restart as well; a visit started
// before the record was kept powers what the halls tree gives now. When a visit ends (stopped by
// hand or automatically, or warned by a short break at its planned end), a controller it powers
// is switched off only when no other open visit still powers it: not one of the hall itself, not
// one of its parent hall (whose start switched it on as a sub-hall), and not one that powers
// another hall fed by the same controller (an SPR_EQUIP row shared by two halls is one power
// output).

// One hall of the halls tree as power follows it.
struct PowerHall {
    int idZal = 0;
    int idUpper = 0; // the parent hall; 0 at the top
    int idEquip = 0; // its controller's SPR_EQUIP row; 0 when it has none
    int address = 0; // that controller's bus address; 0 without one (no hardware)
};

// The halls tree: every hall, in the order the database gives them (sub-halls are switched in
// this order).
using PowerHalls = std::vector<PowerHall>;

// A hall and the bus address of its controller (0: a hall without one).
struct SubHallController {
    int idZal = 0;
    int address = 0;
    int idEquip = 0; // the controller's SPR_EQUIP row; 0 without one
};

// What a visit powers: the halls its start switched on with their controllers as they were
// then, sub-halls first and its own hall last.
using VisitPower = std::vector<SubHallController>;

// One open visit (started, not stopped, not deleted) and its hall.
struct OpenVisitHall {
    int idDoc = 0;
    int idZal = 0;
};

// One open visit and what it powers.
struct OpenVisitPower {
    int idDoc = 0;
    VisitPower halls;
};

// A hall that keeps its power when the visit ends, and the open visit that keeps it.
struct KeptHall {
    int idZal = 0;
    int address = 0;
    int keptBy = 0; // the sale of the visit that still powers it
};

// What the end of a visit switches off: its hall's sub-halls with a controller first (in the
// tree's order), then the hall itself, each only when no other open visit powers it.
struct PowerRelease {
    std::vector<SubHallController> subHalls;
    std::optional<SubHallController> hall;
    std::vector<KeptHall> kept; // in the same order, those left on
    // The addresses switched off, sub-halls first, then the hall.
    std::vector<int> addresses() const;
};

// The halls a visit of the hall powers as the tree stands: its sub-halls with a controller, then
// the hall.
VisitPower HallsPoweredBy(const PowerHalls& halls, int idZal);

// The open visit among the others that still powers the hall's controller (the same SPR_EQUIP
// row; for a hall without a controller, the same hall), 0 when none does.
int PowerKeptBy(const SubHallController& hall, const std::vector<OpenVisitPower>& others);

// The decision itself: what the end of a visit that powers `mine` switches off, given what the
// other open visits (without the one that ends) power.
PowerRelease ReleasePowered(const VisitPower& mine, const std::vector<OpenVisitPower>& others);
// The same with every visit powering what the halls tree gives for its hall.
PowerRelease ReleaseOnVisitEnd(const PowerHalls& halls, const std::vector<OpenVisitHall>& others,
                               int idZal);

// The halls tree as the database holds it now.
PowerHalls ReadPowerHalls(FbConnection& conn);
// What the start of the sale's visit recorded it switched on; empty when nothing was recorded
// (not started, or started before the record was kept).
VisitPower ReadVisitPower(FbConnection& conn, int idDoc);
// Records what the start of the sale's visit switched on, in that order, in place of any earlier
// record; in the caller's transaction.
void WriteVisitPower(FbConnection& conn, int idDoc, const VisitPower& powered);
// The open visits as the database holds them now, but the sale's own, each with what it powers:
// its record, or without one what the halls tree gives.
std::vector<OpenVisitPower> ReadOtherOpenVisitPower(FbConnection& conn, int idDoc,
                                                    const PowerHalls& halls);

// The decision over the database as it is now, for the visit of the sale in the hall: what it
// recorded it switched on (or, without a record, what the halls tree gives for the hall) and
// what every other open visit powers.
PowerRelease VisitPowerRelease(FbConnection& conn, int idDoc, int idZal);
// The same in the sale's hall as stored; a sale that is missing powers nothing.
PowerRelease VisitPowerRelease(FbConnection& conn, int idDoc);
