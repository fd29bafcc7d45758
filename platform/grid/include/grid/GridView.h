#pragma once

#include "grid/DatasetModel.h"
#include "grid/GridSearch.h"

#include <QColor>
#include <QFont>
#include <QTableView>

class QMenu;
class UserColumnWidths;
class QSortFilterProxyModel;

// Colours and font of every list, kept per workstation.
struct GridStyle {
    QColor even; // rows 0, 2, ...
    QColor odd;  // rows 1, 3, ...
    QColor selection;
    QFont font;
    bool valid() const { return even.isValid() || odd.isValid() || selection.isValid(); }
};

// A read-only grid over a GridTableModel: a DatasetModel's current row follows the dataset's
// and back. The window that holds it stores its column layout, by the model's column names.
//
// The menu of a column header sorts the rows by the column's values; the dataset keeps its own
// order and its current row. While sorted, the view's row numbers (its model()) differ from the
// grid model's: sourceRow() and viewRow() translate. A grid without rows says so in its view.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    // A list over a dataset: the grid's current row and the dataset's follow each other.
    void setDatasetModel(DatasetModel* model);
    DatasetModel* datasetModel() const { return m_model; }
    // A grid over rows the program keeps (no current row to follow).
    void setGridModel(GridTableModel* model);
    GridTableModel* gridModel() const { return m_gridModel; }

    void applyStyle(const GridStyle& style);

    // The grid model's row shown in a row of the view, and back (-1 for none).
    int sourceRow(int viewRow) const;
    int viewRow(int sourceRow) const;
    // Sorts the rows by a column's values (nulls first when ascending); the current row stays
    // the one shown. A column of -1 gives the rows their own order again.
    void sortRows(int column, Qt::SortOrder order = Qt::AscendingOrder);
    // The sorting column, -1 when the rows are in their own order.
    int sortedColumn() const;
    // The menu of a column header (sort, no sorting, best fit), made for that column.
    QMenu* createHeaderMenu(int column, QWidget* parent = nullptr);
    // A column as wide as its caption and the texts of the rows in view (all rows when few).
    void bestFit(int column);
    // The window's own least width for a column (to fit a sample text): fitting to the rows
    // widens it further, and it is no width given by the user or a stored layout.
    void setDesignWidth(int column, int width);
    // The column that fills what the others leave of the grid's width: the column of names
    // when the grid has one, else the last column shown. It never goes below its own width
    // (its names fitted, or the width the user or a stored layout gave it; for the last column
    // its caption's), so a small grid shrinks it before it scrolls.
    int stretchTarget() const;
    // The width a stored layout keeps for a column: the filling column's own width, not the
    // width it fills.
    int storedColumnWidth(int column) const;
    // Whether the user set the column's width (dragging its edge, the header menu's best fit):
    // the rows never widen it. Other widths, stored ones included, are least widths. A stored
    // layout keeps and brings back which widths are the user's.
    bool userWidth(int column) const;
    void setUserWidth(int column, bool user);

    // Incremental search: typed text finds the first row, from the current one on, whose value
    // in the current column begins with it (case aside); a letter that finds nothing is not
    // taken. Backspace takes the last letter back, Esc or moving elsewhere ends the search.
    // Off: typing jumps as in any item view.
    void setIncrementalSearch(bool on);
    bool incrementalSearch() const { return m_incremental; }
    QString incrementalSearchText() const { return m_search.text(); }

signals:
    void rowActivated(int row); // double click or Enter

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyboardSearch(const QString& search) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitColumns();
    // Fits once the events under way are done (rows added or changed one by one).
    void scheduleFit();
    // Gives the filling column what the other columns leave of the grid's width.
    void stretchColumn();
    int stretchBase(int column) const;
    // The width the texts of the rows in view (or the first ones) ask of a column (pictures
    // and check boxes their own).
    int fitWidth(int column) const;
    int lastVisibleColumn() const;
    bool searchFrom(int fromRow, const QString& text);

    GridTableModel* m_gridModel = nullptr;
    QSortFilterProxyModel* m_sortModel = nullptr;
    DatasetModel* m_model = nullptr;
    bool m_syncing = false;
    UserColumnWidths* m_userWidths = nullptr; // owned by the header
    bool m_fitQueued = false;
    bool m_fitting = false;
    bool m_fitPending = false;    // rows came while the grid was hidden
    int m_stretchColumn = -1;     // the column of names that stretches, -1: the last one does
    int m_stretchBase = 0;        // the filling column's own width (fitted, stored or the user's)
    int m_stretchBaseColumn = -1; // the column m_stretchBase belongs to
    bool m_incremental = false;
    GridSearch m_search;
    QList<QMetaObject::Connection> m_modelConnections;
};

// The footer under a grid's rows, laid out right below the grid: one cell per column with a
// footer, as wide and as far scrolled as the column, with the column's footer text in the
// column's alignment. It follows the model the grid has when the bar is made.
class GridFooterBar : public QWidget {
    Q_OBJECT
public:
    explicit GridFooterBar(GridView* grid, QWidget* parent = nullptr);
    // The text drawn under a column (the model's footer).
    QString text(int column) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    GridView* m_grid;
};
