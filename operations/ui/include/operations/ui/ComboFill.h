#pragma once

#include "operations/OperDB.h"

class QComboBox;

// Replaces a combo box's items by the lookup items: the text shown, the integer key as the
// item's data. The current item is cleared (index -1), as after the editors' own fill.
void FillCombo(QComboBox& combo, const ComboItems& items);
// The key of the current item; fallback when no item is current.
int ComboKey(const QComboBox& combo, int fallback = 0);
// Makes the item with the key current; false (and no current item) when there is none.
bool SelectComboKey(QComboBox& combo, int key);
