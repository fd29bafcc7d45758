#pragma once

#include "fb/FbDataset.h"
#include "grid/GridTableModel.h"

#include <vector>

// Read-only table model over a dataset.
// Several models (a list, a day planner) may show one dataset; each hears every change. A model
// unhooks itself when it goes; a dataset that goes first leaves the model empty, not dangling.
class DatasetModel : public GridTableModel {
    Q_OBJECT
public:
    DatasetModel(FbDataset& dataset, std::vector<GridColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    FbValue cellValue(int row, int column) const override;

    // False once the dataset is gone; dataset() must not be used then.
    bool hasDataset() const { return m_subscription.isActive(); }
    FbDataset& dataset() const { return m_ds; }

signals:
    void currentRowChanged(int row);

private:
    void mapFields();

    FbDataset& m_ds;
    std::vector<int> m_fieldIndex;
    FbDataset::Subscription m_subscription; // last: unhooked before the rest goes
};
