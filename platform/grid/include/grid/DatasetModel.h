#pragma once

#include "fb/FbDataset.h"

#include <QAbstractTableModel>
#include <functional>
#include <vector>

// The header role under which a column gives its stable name (the field), by which stored
// layouts find it again whatever its caption or position.
inline constexpr int GridColumnNameRole = Qt::UserRole + 0x4c41;

// One column of a list: the dataset field it shows, its caption and how its value is shown.
struct GridColumn {
    QString field;
    QString caption;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Optional text of a value (money with two decimals, a date, a lookup name).
    std::function<QString(const FbValue&)> format;
};

// Read-only table model over a dataset: lists never edit in place, they open cards.
// Several models (a list, a day planner) may show one dataset; each hears every change. A model
// unhooks itself when it goes; a dataset that goes first leaves the model empty, not dangling.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetModel(FbDataset& dataset, std::vector<GridColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    const std::vector<GridColumn>& columns() const { return m_columns; }
    // False once the dataset is gone; dataset() must not be used then.
    bool hasDataset() const { return m_subscription.isActive(); }
    FbDataset& dataset() const { return m_ds; }

    // Text shown for a value when a column has no format of its own.
    static QString defaultText(const FbValue& v);

signals:
    void currentRowChanged(int row);

private:
    void mapFields();

    FbDataset& m_ds;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fieldIndex;
    FbDataset::Subscription m_subscription; // last: unhooked before the rest goes
};
