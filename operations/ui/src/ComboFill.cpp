/*
 * Fills combo boxes with pairs of text and integer key, then reads or selects an entry by that
 * key, with index -1 standing for no choice.
 */
#include "operations/ui/ComboFill.h"

#include <QComboBox>
#include <QSignalBlocker>

void FillCombo(QComboBox& combo, const ComboItems& items) {
    combo.clear();
    for (const ComboItem& i : items)
        combo.addItem(i.text, i.key);
    combo.setCurrentIndex(-1);
}

int ComboKey(const QComboBox& combo, int fallback) {
    if (combo.currentIndex() < 0)
        return fallback;
    return combo.currentData().toInt();
}

bool SelectComboKey(QComboBox& combo, int key) {
    const int index = combo.findData(key);
    combo.setCurrentIndex(index);
    return index >= 0;
}
