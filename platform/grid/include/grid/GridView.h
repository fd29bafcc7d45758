#pragma once

#include "grid/DatasetModel.h"

#include <QColor>
#include <QFont>
#include <QTableView>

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

    // Incremental search: typed text finds the first row, from the current one on, whose value
    // in the current column begins with it (case aside); a letter that finds nothing is not
    // taken. Backspace takes the last letter back, Esc or moving elsewhere ends the search.
    // Off: typing jumps as in any item view.
    void setIncrementalSearch(bool on);
    bool incrementalSearch() const { return m_incremental; }
    QString incrementalSearchText() const { return m_searchText; }

signals:
    void rowActivated(int row); // double click or Enter

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyboardSearch(const QString& search) override;
    void showEvent(QShowEvent* e) override;

private:
    void fitColumns();
    // The width the rows' texts ask of a column (pictures and check boxes their own).
    int fitWidth(int column, int firstRow, int lastRow) const;
    int lastVisibleColumn() const;
    bool searchFrom(int fromRow, const QString& text);
    void endSearch();

    GridTableModel* m_gridModel = nullptr;
    DatasetModel* m_model = nullptr;
    bool m_syncing = false;
    bool m_widthsGiven = false; // by a stored layout or the user
    bool m_fitting = false;
    bool m_fitPending = false; // rows came while the grid was hidden
    bool m_incremental = false;
    QString m_searchText;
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
