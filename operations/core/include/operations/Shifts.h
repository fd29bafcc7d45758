#pragma once

#include "shell/TListController.h"

// The shifts list (SPR_SMENA) without its window. A new shift takes the next value of
// GEN_ID_SMENA, so it becomes the current shift; the database stamps its start and the user who
// opened it, which the refresh after the insert brings into the list.
TListController::Definition ShiftListDefinition();
