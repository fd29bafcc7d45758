/*
 * Presents an FbDataset as a flat table that keeps no rows of its own: cells are read from the
 * dataset on request through cached field positions, and the observer turns the dataset's
 * notifications into the matching Qt model signals.
 */
#include "grid/DatasetModel.h"

DatasetModel::DatasetModel(FbDataset& ds, std::vector<GridColumn> columns, QObject* parent)
    : GridTableModel(std::move(columns), parent), m_ds(ds) {
    mapFields();
    m_subscription = ds.addObserver({
        .aboutToReset = [this] { beginResetModel(); },
        .reset =
            [this] {
                // Looked up before the reset ends, because views may read cells as soon as
                // endResetModel signals them.
                mapFields();
                endResetModel();
            },
        .rowChanged =
            [this](int r) {
                // A negative row names no cell to announce.
                if (r >= 0)
                    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
            },
        .aboutToInsert = [this](int r) { beginInsertRows({}, r, r); },
        .rowInserted = [this](int) { endInsertRows(); },
        .aboutToRemove = [this](int r) { beginRemoveRows({}, r, r); },
        .rowRemoved = [this](int) { endRemoveRows(); },
        .currentChanged = [this](int r) { emit currentRowChanged(r); },
    });
}

void DatasetModel::mapFields() {
    m_fieldIndex.clear();
    for (const GridColumn& c : columns())
        m_fieldIndex.push_back(m_ds.fieldIndex(c.field));
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() || !hasDataset() ? 0 : m_ds.rowCount();
}

FbValue DatasetModel::cellValue(int row, int column) const {
    if (!hasDataset() || column < 0 || size_t(column) >= m_fieldIndex.size())
        return {};
    return m_ds.value(row, m_fieldIndex[size_t(column)]);
}
