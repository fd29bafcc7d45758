#pragma once

#include "shell/TListController.h"

#include <QDateTime>
#include <QString>
#include <vector>

// The shifts list (SPR_SMENA) without its window. A new shift takes the next value of
// GEN_ID_SMENA, so it becomes the current shift; the database stamps its start and the user who
// opened it, which the refresh after the insert brings into the list.
TListController::Definition ShiftListDefinition();

// A shift as a choice of shifts shows it.
struct ShiftInfo {
    int id = 0;
    QDateTime begin;
    QString sotrName;
};
// Every shift, the newest first.
std::vector<ShiftInfo> ReadShifts(FbConnection& conn);
