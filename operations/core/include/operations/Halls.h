#pragma once

#include "operations/ReferenceUse.h"
#include "shell/TListController.h"
#include "shell/UTQUserLaw.h"

#include <QString>

class PowerSwitch;

// The halls reference book (SPR_ZAL), a tree by ID_UPPER, without its window: the list's
// statements, the defaults of a new hall, the check before a delete, and a hall's power switched
// by hand with its user action row.

// Every hall in its order (IDX, then name, as the planner's rows) with its controller's name
// (EQUIP_NAME) and bus address (ADDRESS; null for a hall without one) joined; the seven columns of
// SPR_ZAL written and changed by the old ID_ZAL, deleted by it, and a row re-read by ID_ZAL with
// the same join.
TListController::Definition HallListDefinition();

// A new hall under the parent (0 at the top): after every hall in order (the largest IDX plus
// one), shown in the planner.
void SetNewHallDefaults(FbDataset& hall, int idUpper);
// What keeps a hall from being deleted: its sub-halls, the sales in it (marked deleted ones and
// open visits too) and the tariff lines of it.
const std::vector<ReferenceUse>& HallUses();

// "Наверх" on a hall that stands at the top already: what the user is told (the hall's name).
inline constexpr const char* kHallAtTop = "%1: кабинет уже на верхнем уровне";

// User action codes of a hall's power switched by hand.
inline constexpr int kHallLogPowerOn = 2106;
inline constexpr int kHallLogPowerOff = 2107;

// Texts of switching a hall's power by hand.
inline constexpr const char* kPowerOnReasonLabel = "Укажите причину включения питания";
inline constexpr const char* kPowerOnDefaultReason = "Включение питания без причины";
inline constexpr const char* kPowerOnDone = "Питание включено";
inline constexpr const char* kPowerOnFailed = "Ошибка включения питания";
inline constexpr const char* kPowerOffDone = "Питание выключено";
inline constexpr const char* kPowerOffFailed = "Ошибка выключения питания";
// The longest reason the user action row keeps (its comment column).
inline constexpr int kPowerReasonMaxLength = 1000;

enum class HallPowerResult {
    Switched,
    Failed,  // the controller did not take it
    NoRight, // the user lacks right 14 (on) or 15 (off): nothing switched
};
// What the user is told of a switch on (on) or off.
const char* HallPowerMessage(bool on, HallPowerResult result);

// Switches on the power of the controller at the bus address (0: a hall without one) and, when
// the controller took it, writes the user action 2106 of the hall with the reason and commits.
// Only the hall's own controller is switched, never its sub-halls'. A reason beyond the longest
// kept is cut to it. Nothing is switched or written without right 14, nor when the switch failed.
HallPowerResult HallPowerOn(FbConnection& conn, PowerSwitch& power, const TUserLaw& law, int idZal,
                            int address, const QString& reason);
// The same for switching off, with right 15: the user action 2107 with an empty comment.
HallPowerResult HallPowerOff(FbConnection& conn, PowerSwitch& power, const TUserLaw& law, int idZal,
                             int address);

enum class HallMoveResult { Moved, Unchanged, NoRight };
// A hall of the list moved under another (dropped onto it): its new parent posted, applied and
// committed like a card's change. Only with the right to move halls between groups (38):
// NoRight, with nothing written, without it. Unchanged, with nothing written, when either hall
// is not in the list, the target is the hall itself or one of its sub-halls as the database has
// them (a loop of parents would hide them all), or the hall stands there already.
HallMoveResult MoveHall(TListController& halls, const TUserLaw& law, int idZal, int idUpper);
