#pragma once

#include "fb/FbDataset.h"
#include "grid/GridTableModel.h"

#include <QAbstractItemModel>
#include <vector>

// A read-only tree over a dataset whose rows name their parent by key (ID_UPPER -> ID_TOV):
// each row hangs under the row whose key its parent field holds. A row whose parent is 0, null
// or not among the rows, and a row on a loop of parents (A under B under A), stands at the top,
// so no row is lost and none is walked round for ever. Children keep the dataset's order.
//
// The tree follows every change of the dataset: values in place, and a new, removed or
// re-parented row by a layout change that keeps the views' expanded items and current item.
// Columns are shown as the grids show them (GridColumn). An item can be dragged onto another;
// the model itself changes nothing but asks the window through dropRequested, and refuses a
// drop onto the item itself or one of its descendants.
class DatasetTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    DatasetTreeModel(FbDataset& dataset, QString keyField, QString parentField,
                     std::vector<GridColumn> columns, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Drag and drop: an item onto another item, never between items.
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Emits dropRequested for an acceptable drop and returns false: the rows change only
    // through the dataset.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    // Off: items can be neither dragged nor dropped onto.
    void setDragEnabled(bool on) { m_dragEnabled = on; }
    bool dragEnabled() const { return m_dragEnabled; }
    // True when the row with the key dragged may go under the target row: not onto itself,
    // not onto one of its descendants.
    bool canMoveUnder(int draggedRow, int targetRow) const;

    const std::vector<GridColumn>& columns() const { return m_columns; }
    FbDataset& dataset() const { return m_ds; }
    // False once the dataset is gone; dataset() must not be used then.
    bool hasDataset() const { return m_subscription.isActive(); }
    // The dataset row of an item (-1 for none), and the item of a dataset row.
    int datasetRow(const QModelIndex& index) const;
    QModelIndex indexOfRow(int datasetRow, int column = 0) const;
    // The value of an item's column and the text it shows.
    FbValue cellValue(const QModelIndex& index) const;
    QString cellText(const QModelIndex& index) const;
    // The dataset rows in the order the tree shows them when every item is expanded.
    std::vector<int> rowsInTreeOrder() const;

signals:
    // An item was dropped onto another: the window moves it (or says why not).
    void dropRequested(const QVariant& draggedKey, const QVariant& targetKey);
    // The dataset's current row moved (-1: none).
    void currentRowChanged(int datasetRow);

private:
    struct Node {
        int parent = -1;  // dataset row of the parent item; -1 at the top
        int position = 0; // among the parent's children
        std::vector<int> children;
    };
    void build();
    // A change of rows or parents: the views keep their items through a layout change; shift
    // says where an old dataset row went (-1: gone).
    void beginRestructure();
    void endRestructure(const std::function<int(int)>& shift);
    bool structureChanged(int row) const;
    const std::vector<int>& childrenOf(int datasetRow) const;

    FbDataset& m_ds;
    QString m_keyField, m_parentField;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fieldIndex;
    std::vector<Node> m_nodes; // by dataset row
    std::vector<int> m_roots;
    // The key and parent of each row when the tree was built, to tell a re-parented row from a
    // change of its other values.
    std::vector<FbValue> m_keys, m_parents;
    QModelIndexList m_movingFrom;
    std::vector<int> m_movingRows;
    bool m_dragEnabled = true;
    FbDataset::Subscription m_subscription; // last: unhooked before the rest goes
};
