#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

// One bar of the day planner. Items are read only for the user: the planner never moves,
// resizes or edits them; only the program changes them.
struct PlannerItem {
    QDateTime start;
    QDateTime end; // exclusive; an item that ends where another begins does not overlap it
    int position = 0;
    QString caption;                                  // the text on the item
    QString hint;                                     // its tooltip
    QColor color = QColor(255, 255, 255);             // the body's colour at the top...
    QColor gradientEnd = QColor(255, 255, 255);       // ...and at the bottom (equal: a plain body)
    QColor captionBackground = QColor(240, 240, 240); // the caption bar behind the text
    int tag = 0;                                      // the program's own number
};

// The cell range selected in one position. Slots count from the display start: slot 0 is the
// first column shown, whatever the display start is.
struct PlannerSelection {
    int firstSlot = -1;
    int lastSlot = -1; // inclusive
    int position = -1;

    // A selection holds at least one cell.
    bool valid() const { return position >= 0 && firstSlot >= 0 && lastSlot >= firstSlot; }
    int slotCount() const { return valid() ? lastSlot - firstSlot + 1 : 0; }
    bool contains(int slot, int pos) const {
        return valid() && pos == position && slot >= firstSlot && slot <= lastSlot;
    }
    bool operator==(const PlannerSelection&) const = default;
};

// A colour as Windows stores it in settings, 0x00BBGGRR (red in the lowest byte); the top byte
// is ignored.
QColor fromWinColor(int value);
