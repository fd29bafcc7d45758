#pragma once

#include "grid/DatasetTreeModel.h"
#include "grid/GridSearch.h"

#include <QSet>
#include <QTreeView>

class UserColumnWidths;

// A read-only tree list over a DatasetTreeModel: its current item and the dataset's current row
// follow each other (the item's parents open to show it), every item is open when the rows
// arrive, and an item dragged onto another is handed to the model's dropRequested. The window
// that holds it stores its column layout, by the model's column names.
class TreeGridView : public QTreeView {
    Q_OBJECT
public:
    explicit TreeGridView(QWidget* parent = nullptr);

    void setTreeModel(DatasetTreeModel* model);
    DatasetTreeModel* treeModel() const { return m_model; }

    // Dragging an item onto another (off: no drag starts and no drop is taken).
    void setItemsMovable(bool on);
    bool itemsMovable() const { return m_movable; }

    // Incremental search over every item, open or not, in the order the tree shows them; see
    // GridSearch.
    void setIncrementalSearch(bool on);
    QString incrementalSearchText() const { return m_search.text(); }

    // The last column shown fills what the others leave; never below its own width (its
    // caption's, or the width the user or a stored layout gave it), so a small window shrinks
    // it before the tree scrolls. A stored layout keeps that own width.
    int stretchTarget() const;
    int storedColumnWidth(int column) const;
    // Whether the user set the column's width (dragging its edge): fitting never changes it.
    // Other widths are fitted to the items, a stored one being the least. A stored layout
    // keeps and brings back which widths are the user's.
    bool userWidth(int column) const;
    void setUserWidth(int column, bool user);

signals:
    void rowActivated(int datasetRow); // double click or Enter

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyboardSearch(const QString& search) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void stretchColumn();
    bool searchFrom(bool fromFirst, const QString& text);
    void follow(int datasetRow);
    void fitColumns();

    DatasetTreeModel* m_model = nullptr;
    bool m_syncing = false;
    bool m_movable = true;
    bool m_incremental = false;
    UserColumnWidths* m_userWidths = nullptr; // owned by the header
    QSet<int> m_leastWidths;                  // columns whose width a stored layout brought back
    bool m_fitting = false;
    int m_stretchBase = 0;
    int m_stretchBaseColumn = -1;
    GridSearch m_search;
};
