#pragma once

#include "shell/TListController.h"

// The controllers reference book (SPR_EQUIP) without its window: the list's statements and the
// rules of its rows.

// Every controller by name: its four columns written and changed by the old ID_EQUIP, deleted
// by it, re-read by ID_EQUIP.
TListController::Definition EquipListDefinition();

// The rules of the controllers list: a new controller has bus address 0 and factory number 0;
// a deleted controller's halls become halls without one (ID_EQUIP 0) in the same unit as the
// delete. New controllers take max + 1 keys, so a key left in the halls would pass them to the
// next controller added.
void AttachEquipRules(TListController& list, FbConnection& conn);
