#pragma once

#include "grid/GridTableModel.h"

#include <QString>
#include <functional>

class GridView;
class QAction;
class QDialog;
class QFormLayout;
class QMenu;
class QVariant;
class QWidget;
class TCardForm;
class TListForm;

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

// "Печать" of a list window: the menu of the report templates of one type, which the printing
// services fill when the window is shown, and the current row's key handed to the reports when
// the menu opens and when a template is chosen. On the tool bar the action is a button that
// opens the menu at once and shows it to assistive technology (MenuButton). Disabled while the
// window has no printing services.
class ListPrint {
public:
    // handKey gets the key field's value of the list's current row, 0 without one.
    ListPrint(TListForm& list, QString keyField, std::function<void(int key)> handKey);

    QAction* action() const { return m_action; }
    QMenu* menu() const { return m_menu; }
    // Refills the menu through prepare (the window's printing services; none leaves the action
    // disabled); a failure goes to show.
    void fill(int formTip, const std::function<void(int formTip, QMenu* menu)>& prepare,
              const std::function<void(const QString&)>& show);

private:
    TListForm& m_list;
    QAction* m_action = nullptr;
    QMenu* m_menu = nullptr;
};

// Trees by ID_UPPER (goods, halls): the item with the dragged key goes under the target item,
// its new parent posted like a card's change. Nothing is written when either is gone, when the
// target is the item itself or one of its sub-items (a loop of parents would hide them all), or
// when the item stands there already. True when the list changed.
bool MoveUnderTarget(TListForm& list, const QString& keyField, const QVariant& draggedKey,
                     const QVariant& targetKey);

// Adds the editor as a row of the card's form under the caption and binds it to the field.
void AddCardRow(TCardForm& card, QFormLayout& form, const char* caption, QWidget* editor,
                const char* field);
// The OK and "Отмена" buttons of a card as the last row of its form.
void AddCardButtons(QDialog& card, QFormLayout& form);
