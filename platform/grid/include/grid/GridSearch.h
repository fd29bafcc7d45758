#pragma once

#include <QString>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;
class QEvent;
class QKeyEvent;

// Incremental search as the grids and trees do it: typed letters find the first item, from the
// current one on, whose text in the current column begins with them (case aside); a letter that
// finds nothing is not taken. Backspace takes the last letter back and searches again from the
// first item, Esc or any other key ends the search.
class GridSearch {
public:
    explicit GridSearch(QAbstractItemView* view) : m_view(view) {}

    // Makes the first item whose text begins with text current, from the current item on or
    // from the first one; false when none does.
    using Find = std::function<bool(const QString& text, bool fromFirst)>;

    const QString& text() const { return m_text; }
    // While a search runs, Esc and Backspace belong to it, not to the window's shortcuts (Esc
    // closes a list window): true when the event is such a key.
    bool takesShortcut(QEvent* e) const;
    // Handles a key of the search; true when it was one. Any other key ends the search.
    bool keyPress(QKeyEvent* e, const Find& find);
    void end();

private:
    QAbstractItemView* m_view;
    QString m_text;
};

// Draws the cells as usual and, while a search runs, marks the letters typed so far at the
// start of the current cell.
class GridSearchDelegate : public QStyledItemDelegate {
public:
    GridSearchDelegate(QAbstractItemView* view, const GridSearch& search);
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QAbstractItemView* m_view;
    const GridSearch& m_search;
};
