/*
 * Arranges the flat rows of a dataset as a tree by matching a parent field against a key field.
 * build() derives the nodes, and a model index carries its dataset row as internal id, so
 * datasetRow() and indexOfRow() translate between the two. A reset rebuilds inside a model reset;
 * inserts, removals and changes of key or parent rebuild between beginRestructure() and
 * endRestructure(), which carry persistent indexes over to the new row numbers. A drop changes
 * nothing here: it emits dropRequested, and the tree follows once the dataset reports a change.
 */
#include "grid/DatasetTreeModel.h"

#include <QHash>
#include <QMimeData>
#include <algorithm>

namespace {

// What a dragged item carries: the model it came from and its key, so that a drop from
// another tree (or program) is refused.
constexpr const char* kMimeType = "application/x-brindova-tree-key";

// Two decimal numbers with a space between, the model's address and the key, so that splitting at
// the space gives exactly two parts.
QByteArray encodeDrag(const void* model, const FbValue& key) {
    return QByteArray::number(quintptr(model)) + ' ' + QByteArray::number(key.toInt64());
}

} // namespace

DatasetTreeModel::DatasetTreeModel(FbDataset& ds, QString keyField, QString parentField,
                                   std::vector<GridColumn> columns, QObject* parent)
    : QAbstractItemModel(parent), m_ds(ds), m_keyField(std::move(keyField)),
      m_parentField(std::move(parentField)), m_columns(std::move(columns)) {
    m_subscription = ds.addObserver({
        .aboutToReset = [this] { beginResetModel(); },
        .reset =
            [this] {
                build();
                endResetModel();
            },
        .rowChanged =
            [this](int r) {
                if (r < 0)
                    return;
                // A new key or parent can move whole branches, so the tree is rebuilt; row numbers
                // stay, hence the identity shift. Other changes repaint just this row.
                if (structureChanged(r)) {
                    beginRestructure();
                    endRestructure([](int x) { return x; });
                } else {
                    emit dataChanged(indexOfRow(r, 0), indexOfRow(r, columnCount() - 1));
                }
            },
        .aboutToInsert = [this](int) { beginRestructure(); },
        .rowInserted = [this](int r) { endRestructure([r](int x) { return x >= r ? x + 1 : x; }); },
        .aboutToRemove = [this](int) { beginRestructure(); },
        .rowRemoved =
            [this](int r) {
                // With row 2 removed, 2 becomes -1 (gone), 5 becomes 4 and 1 stays 1.
                endRestructure([r](int x) { return x == r ? -1 : x > r ? x - 1 : x; });
            },
        .currentChanged = [this](int r) { emit currentRowChanged(r); },
    });
    build();
}

// Works in passes: cache keys and parents, link rows to their parent's row, cut loops, then fill
// the child lists. It emits no signals, so once views are attached it must run inside a reset or a
// restructure.
void DatasetTreeModel::build() {
    m_fieldIndex.clear();
    for (const GridColumn& c : m_columns)
        m_fieldIndex.push_back(m_ds.fieldIndex(c.field));
    const int n = m_ds.rowCount();
    const int keyCol = m_ds.fieldIndex(m_keyField);
    const int parentCol = m_ds.fieldIndex(m_parentField);
    m_keys.assign(size_t(n), FbValue());
    m_parents.assign(size_t(n), FbValue());
    QHash<qint64, int> byKey;
    for (int r = 0; r < n; ++r) {
        m_keys[size_t(r)] = m_ds.value(r, keyCol);
        // On duplicate keys the first row wins and takes the children; a row without a key can
        // have none.
        if (!m_keys[size_t(r)].isNull() && !byKey.contains(m_keys[size_t(r)].toInt64()))
            byKey.insert(m_keys[size_t(r)].toInt64(), r);
    }
    std::vector<int> up(size_t(n), -1);
    for (int r = 0; r < n; ++r) {
        const FbValue p = m_ds.value(r, parentCol);
        m_parents[size_t(r)] = p;
        // A null or zero parent puts the row at the top, as does a parent that is not found or is
        // the row itself.
        if (p.isNull() || p.toInt64() == 0)
            continue;
        const auto it = byKey.constFind(p.toInt64());
        if (it != byKey.constEnd() && *it != r)
            up[size_t(r)] = *it;
    }
    // Rows on a loop of parents stand at the top; rows hanging below a loop stay where they are.
    enum : char { Unseen, OnPath, Settled };
    std::vector<char> state(size_t(n), Unseen);
    std::vector<int> path;
    // Walks up from each row until it meets the top or a row seen before. Meeting a row of the
    // same walk means a loop: with 0 under 1, 1 under 2 and 2 under 1, the path is 0, 1, 2 and the
    // walk returns to 1, so 1 and 2 go to the top while 0 stays under 1.
    for (int r = 0; r < n; ++r) {
        path.clear();
        int x = r;
        while (x >= 0 && state[size_t(x)] == Unseen) {
            state[size_t(x)] = OnPath;
            path.push_back(x);
            x = up[size_t(x)];
        }
        if (x >= 0 && state[size_t(x)] == OnPath)
            for (auto it = std::find(path.begin(), path.end(), x); it != path.end(); ++it)
                up[size_t(*it)] = -1;
        // Settled rows stop later walks, so no row is walked twice.
        for (int p : path)
            state[size_t(p)] = Settled;
    }
    // Sized in full beforehand: children may be added to a parent whose own row comes later, and
    // the references taken below must stay valid.
    m_nodes.assign(size_t(n), Node{});
    m_roots.clear();
    for (int r = 0; r < n; ++r) {
        Node& node = m_nodes[size_t(r)];
        node.parent = up[size_t(r)];
        std::vector<int>& siblings =
            node.parent < 0 ? m_roots : m_nodes[size_t(node.parent)].children;
        // Taken before the push, so it is the row's index among its siblings, which stand in
        // dataset order.
        node.position = int(siblings.size());
        siblings.push_back(r);
    }
}

// Compares with the values cached by the last build(); a row the cache does not cover counts as
// changed.
bool DatasetTreeModel::structureChanged(int row) const {
    if (size_t(row) >= m_keys.size())
        return true;
    return !(m_ds.value(row, m_ds.fieldIndex(m_keyField)) == m_keys[size_t(row)]) ||
           !(m_ds.value(row, m_ds.fieldIndex(m_parentField)) == m_parents[size_t(row)]);
}

// Must run while m_nodes still has the old numbering: the dataset row of each persistent index is
// noted here, since build() replaces the nodes they refer to.
void DatasetTreeModel::beginRestructure() {
    emit layoutAboutToBeChanged();
    m_movingFrom = persistentIndexList();
    m_movingRows.clear();
    for (const QModelIndex& i : m_movingFrom)
        m_movingRows.push_back(datasetRow(i));
}

// The shift maps an old dataset row to its new one, or to -1 if it is gone. After an insert at 2,
// old row 2 becomes 3 and 1 stays; a -1 yields an invalid index, which drops the persistent index.
void DatasetTreeModel::endRestructure(const std::function<int(int)>& shift) {
    build();
    QModelIndexList to;
    for (qsizetype i = 0; i < m_movingFrom.size(); ++i) {
        const int r = m_movingRows[size_t(i)] < 0 ? -1 : shift(m_movingRows[size_t(i)]);
        to << indexOfRow(r, m_movingFrom[i].column());
    }
    changePersistentIndexList(m_movingFrom, to);
    m_movingFrom.clear();
    m_movingRows.clear();
    emit layoutChanged();
}

const std::vector<int>& DatasetTreeModel::childrenOf(int datasetRow) const {
    return datasetRow < 0 ? m_roots : m_nodes[size_t(datasetRow)].children;
}

QModelIndex DatasetTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // A valid parent that datasetRow() does not recognise has to be refused here, because -1 would
    // otherwise select the top-level list below.
    if (row < 0 || column < 0 || column >= columnCount() || parent.column() > 0 ||
        (parent.isValid() && datasetRow(parent) < 0))
        return {};
    const std::vector<int>& list = childrenOf(datasetRow(parent));
    if (size_t(row) >= list.size())
        return {};
    return createIndex(row, column, quintptr(list[size_t(row)]));
}

QModelIndex DatasetTreeModel::parent(const QModelIndex& child) const {
    const int r = datasetRow(child);
    if (r < 0)
        return {};
    return indexOfRow(m_nodes[size_t(r)].parent);
}

int DatasetTreeModel::rowCount(const QModelIndex& parent) const {
    // Children hang under column 0 alone, as Qt's views expect of a tree.
    if (!hasDataset() || parent.column() > 0)
        return 0;
    return int(childrenOf(datasetRow(parent)).size());
}

int DatasetTreeModel::columnCount(const QModelIndex&) const {
    return int(m_columns.size());
}

int DatasetTreeModel::datasetRow(const QModelIndex& index) const {
    // Indexes of another model, or with a row beyond the current nodes, give -1, which callers
    // take as "no row".
    if (!index.isValid() || index.model() != this || index.internalId() >= m_nodes.size())
        return -1;
    return int(index.internalId());
}

QModelIndex DatasetTreeModel::indexOfRow(int datasetRow, int column) const {
    if (datasetRow < 0 || size_t(datasetRow) >= m_nodes.size() || column < 0 ||
        column >= columnCount())
        return {};
    return createIndex(m_nodes[size_t(datasetRow)].position, column, quintptr(datasetRow));
}

FbValue DatasetTreeModel::cellValue(const QModelIndex& index) const {
    const int r = datasetRow(index);
    if (r < 0 || !hasDataset() || size_t(index.column()) >= m_fieldIndex.size())
        return {};
    return m_ds.value(r, m_fieldIndex[size_t(index.column())]);
}

QString DatasetTreeModel::cellText(const QModelIndex& index) const {
    return data(index, Qt::DisplayRole).toString();
}

QVariant DatasetTreeModel::data(const QModelIndex& index, int role) const {
    if (datasetRow(index) < 0)
        return {};
    return GridColumnData(m_columns[size_t(index.column())], cellValue(index), role);
}

QVariant DatasetTreeModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && section >= 0 && size_t(section) < m_columns.size())
        if (QVariant v = GridColumnHeader(m_columns[size_t(section)], role); v.isValid())
            return v;
    return QAbstractItemModel::headerData(section, o, role);
}

Qt::ItemFlags DatasetTreeModel::flags(const QModelIndex& index) const {
    if (datasetRow(index) < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_dragEnabled)
        f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return f;
}

std::vector<int> DatasetTreeModel::rowsInTreeOrder() const {
    std::vector<int> out;
    if (!hasDataset())
        return out;
    // Both lists are pushed in reverse so that the first sibling is popped first. With roots 0 and
    // 3, and 1 and 2 under 0, the stack goes from 3, 0 to 3, 2, 1 and the result is 0, 1, 2, 3.
    std::vector<int> stack(m_roots.rbegin(), m_roots.rend());
    while (!stack.empty()) {
        const int r = stack.back();
        stack.pop_back();
        out.push_back(r);
        const std::vector<int>& ch = m_nodes[size_t(r)].children;
        stack.insert(stack.end(), ch.rbegin(), ch.rend());
    }
    return out;
}

// The walk starts at the target itself, so a row can go neither onto itself nor below one of its
// own descendants.
bool DatasetTreeModel::canMoveUnder(int draggedRow, int targetRow) const {
    if (draggedRow < 0 || targetRow < 0 || size_t(draggedRow) >= m_nodes.size() ||
        size_t(targetRow) >= m_nodes.size())
        return false;
    // Loops were broken when the tree was built, so the walk up ends.
    for (int x = targetRow; x >= 0; x = m_nodes[size_t(x)].parent)
        if (x == draggedRow)
            return false;
    return true;
}

QStringList DatasetTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kMimeType)};
}

QMimeData* DatasetTreeModel::mimeData(const QModelIndexList& indexes) const {
    // The first index stands for the whole drag; further ones are ignored.
    const int r = indexes.isEmpty() ? -1 : datasetRow(indexes.first());
    if (r < 0)
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), encodeDrag(this, m_keys[size_t(r)]));
    return data;
}

bool DatasetTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                       const QModelIndex& parent) const {
    // Onto an item only: a drop between items or onto the empty view is no move.
    if (!m_dragEnabled || !data || row != -1 || datasetRow(parent) < 0)
        return false;
    const QList<QByteArray> parts = data->data(QString::fromLatin1(kMimeType)).split(' ');
    if (parts.size() != 2 || parts[0] != QByteArray::number(quintptr(this)))
        return false;
    const qint64 key = parts[1].toLongLong();
    // The key is looked up again because row numbers may have shifted since the drag began.
    for (size_t r = 0; r < m_keys.size(); ++r)
        if (!m_keys[r].isNull() && m_keys[r].toInt64() == key)
            return canMoveUnder(int(r), datasetRow(parent));
    return false;
}

// Returns false even after the request is emitted, since no row has moved here; true would tell
// the view that the drop was carried out.
bool DatasetTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                    int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const qint64 key = data->data(QString::fromLatin1(kMimeType)).split(' ').value(1).toLongLong();
    emit dropRequested(QVariant(key), m_keys[size_t(datasetRow(parent))].toVariant());
    return false;
}
