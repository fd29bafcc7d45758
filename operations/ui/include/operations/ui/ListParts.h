#pragma once

#include "grid/GridTableModel.h"

#include <functional>

class GridView;
class QDialog;
class QFormLayout;

// Pieces the operations' lists and cards are made of.

// Columns by how each shows its value. Fields are upper case, as the database names them.
GridColumn TextColumn(const char* field, const char* caption);
// A number, right-aligned.
GridColumn NumberColumn(const char* field, const char* caption);
// Money with two decimals in the user's locale, right-aligned.
GridColumn MoneyColumn(const char* field, const char* caption);
// "dd.mm.yyyy".
GridColumn DateColumn(const char* field, const char* caption);
// Date and time as the user's locale writes them.
GridColumn MomentColumn(const char* field, const char* caption);
// A code shown by its caption.
GridColumn CaptionColumn(const char* field, const char* caption,
                         std::function<QString(int)> captionOf);
// A check box, ticked for 1.
GridColumn CheckColumn(const char* field, const char* caption);

// Widths that hold what the columns typically show, for a journal that often opens empty: one
// sample text per column (empty for a column left as it is). A stored layout replaces them.
void SetSampleWidths(GridView& grid, const QStringList& samples);

// The OK and "Отмена" buttons of a card as the last row of its form.
void AddCardButtons(QDialog& card, QFormLayout& form);
