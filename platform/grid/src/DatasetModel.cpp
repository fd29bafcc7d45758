#include "grid/DatasetModel.h"

DatasetModel::DatasetModel(FbDataset& ds, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_ds(ds), m_columns(std::move(columns)) {
    mapFields();
    m_subscription = ds.addObserver({
        .aboutToReset = [this] { beginResetModel(); },
        .reset =
            [this] {
                mapFields();
                endResetModel();
            },
        .rowChanged =
            [this](int r) {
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
    for (const GridColumn& c : m_columns)
        m_fieldIndex.push_back(m_ds.fieldIndex(c.field));
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !hasDataset() ? 0 : m_ds.rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString DatasetModel::defaultText(const FbValue& v) {
    switch (v.kind()) {
    case FbValue::Kind::Decimal:
        return v.toExactDecimal().toString();
    case FbValue::Kind::Timestamp:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    default:
        return v.toString();
    }
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.column()) >= m_columns.size() || !hasDataset())
        return {};
    const GridColumn& c = m_columns[size_t(index.column())];
    if (role == Qt::TextAlignmentRole)
        return int(c.alignment);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    FbValue v = m_ds.value(index.row(), m_fieldIndex[size_t(index.column())]);
    return c.format ? c.format(v) : defaultText(v);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && size_t(section) < m_columns.size()) {
        if (role == Qt::DisplayRole)
            return m_columns[size_t(section)].caption;
        if (role == GridColumnNameRole)
            return m_columns[size_t(section)].field;
    }
    return QAbstractTableModel::headerData(section, o, role);
}
