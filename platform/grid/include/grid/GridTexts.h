#pragma once

#include <QString>

// The texts a grid shows of its own: its empty view and the menu of its column headers. They
// start in English; the program hands in its own wording once at start-up, before any grid is
// made, and a grid reads them whenever it shows them.
enum class GridText {
    NoData,            // the view of a grid without rows
    SortAscending,     // header menu: sort by the column, smallest first
    SortDescending,    // header menu: sort by the column, largest first
    SortNone,          // header menu: the rows in their own order again
    BestFit,           // header menu: the column as wide as its texts
    BestFitAllColumns, // header menu: every column as wide as its texts
};

QString gridText(GridText id);
void setGridText(GridText id, const QString& text);
