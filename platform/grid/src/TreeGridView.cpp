/*
 * Shows a dataset's rows as a tree, keeps the current item and the dataset's current row together,
 * fits the columns and finds rows by typed text. A new current item moves the dataset in
 * setTreeModel's handler, and a move of the dataset comes back through follow; m_syncing keeps one
 * from setting off the other. fitColumns sizes columns to their texts, then stretchColumn gives
 * the last visible one the room left over. m_fitting marks widths set by these two, so that the
 * sectionResized handler records only widths that come from elsewhere.
 */
#include "grid/TreeGridView.h"

#include "UserColumnWidths.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace {
// Columns are fitted to their texts, never wider than this.
constexpr int kMaxFitWidth = 400;
} // namespace

TreeGridView::TreeGridView(QWidget* parent) : QTreeView(parent), m_search(this) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setUniformRowHeights(true);
    header()->setSectionsMovable(true);
    // The last column fills what the others leave (see stretchColumn).
    header()->setStretchLastSection(false);
    // Onto an item only: the drop indicator never offers a place between items.
    setDragDropOverwriteMode(true);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setItemsMovable(true);
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (m_model)
            emit rowActivated(m_model->datasetRow(i));
    });
    // A width the user sets stays; one a stored layout brings back is a least width.
    m_userWidths = new UserColumnWidths(header());
    connect(header(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Hiding a column (its size going to 0) sets no width either.
        if (m_fitting || size == 0 || header()->isSectionHidden(logical))
            return;
        // With the left button down on the header the width is the user's and fitColumns skips the
        // column; otherwise it is a least width that longer texts may still widen.
        if (m_userWidths->resizing())
            m_userWidths->set(logical, true);
        else
            m_leastWidths.insert(logical);
        // The last visible column is usually wider than it asks to be, so its own width is kept
        // apart: a size of 900 is remembered as 400.
        if (logical == stretchTarget()) {
            // A width it filled, stored by an older layout, is no width of its own.
            m_stretchBase = std::min(size, kMaxFitWidth);
            m_stretchBaseColumn = logical;
        }
        // Queued, so that the header finishes this resize before another one starts.
        QMetaObject::invokeMethod(
            this, [this] { stretchColumn(); }, Qt::QueuedConnection);
    });
    // A move can put another column last, and that one has to fill the room from then on.
    connect(header(), &QHeaderView::sectionMoved, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { stretchColumn(); }, Qt::QueuedConnection);
    });
}

// Works before a model is there too: m_movable keeps the choice and setTreeModel passes it on.
void TreeGridView::setItemsMovable(bool on) {
    m_movable = on;
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    if (m_model)
        m_model->setDragEnabled(on);
}

// The model must not be null. setModel comes first, as it brings the selection model connected to
// below. Rows already in the model send no signal, hence the expanding, fitting and following at
// the end.
void TreeGridView::setTreeModel(DatasetTreeModel* model) {
    m_model = model;
    setModel(model);
    model->setDragEnabled(m_movable);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                if (m_syncing || !m_model->hasDataset())
                    return;
                const int r = m_model->datasetRow(cur);
                FbDataset& ds = m_model->dataset();
                // A row being edited keeps the dataset where it is.
                if (r < 0 || r == ds.currentRow() || ds.state() != FbDataset::State::Browse)
                    return;
                m_syncing = true;
                ds.setCurrentRow(r);
                m_syncing = false;
            });
    connect(model, &DatasetTreeModel::currentRowChanged, this, [this](int r) { follow(r); });
    // Connected after setModel, so the view's own reset, which forgets open items and the current
    // one, has run before they are set up again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        expandAll();
        fitColumns();
        if (m_model->hasDataset())
            follow(m_model->dataset().currentRow());
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_model->hasDataset())
            follow(m_model->dataset().currentRow());
    });
    expandAll();
    fitColumns();
    if (model->hasDataset())
        follow(model->dataset().currentRow());
}

// Compares at column 0, so a current cell elsewhere in the same row counts as there already and
// keeps its column. A row without an item changes nothing.
void TreeGridView::follow(int datasetRow) {
    if (m_syncing || !m_model)
        return;
    const QModelIndex item = m_model->indexOfRow(datasetRow);
    if (!item.isValid() || item == currentIndex().siblingAtColumn(0))
        return;
    // The column stays; the first time it is the tree's own column, where a search looks.
    const int column =
        currentIndex().isValid() ? currentIndex().column() : std::max(0, treePosition());
    m_syncing = true;
    setCurrentIndex(item.siblingAtColumn(column));
    scrollTo(item); // opens the item's parents
    m_syncing = false;
}

// Goes by position on screen, from the right, since columns can be moved, but returns the logical
// index; -1 if no column is visible.
int TreeGridView::stretchTarget() const {
    const QHeaderView* h = header();
    for (int v = h->count() - 1; v >= 0; --v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            return h->logicalIndex(v);
    return -1;
}

// For the filling column this is the width to store, not the one on screen: filling 800 with an
// own width of 60, it gives 60. Without a remembered width the header's size hint serves.
int TreeGridView::storedColumnWidth(int column) const {
    if (column != stretchTarget())
        return columnWidth(column);
    return column == m_stretchBaseColumn ? m_stretchBase : header()->sectionSizeHint(column);
}

// With a viewport of 700 and 500 taken by the others the target gets 200; if its own width is 250
// it gets 250 and the tree scrolls.
void TreeGridView::stretchColumn() {
    const int target = stretchTarget();
    if (target < 0)
        return;
    int others = 0;
    for (int c = 0; c < header()->count(); ++c)
        if (c != target && !header()->isSectionHidden(c))
            others += columnWidth(c);
    // Never below its own width (its caption's, or what the user or a stored layout gave):
    // in a small window it shrinks to that rather than scrolling.
    const int width = std::max(storedColumnWidth(target), viewport()->width() - others);
    if (width == columnWidth(target))
        return;
    // Without the flag the filled width would be recorded as the column's own, and it could not
    // shrink again.
    m_fitting = true;
    setColumnWidth(target, width);
    m_fitting = false;
}

void TreeGridView::resizeEvent(QResizeEvent* e) {
    QTreeView::resizeEvent(e);
    stretchColumn();
}

bool TreeGridView::userWidth(int column) const {
    return m_userWidths->contains(column);
}

void TreeGridView::setUserWidth(int column, bool user) {
    m_userWidths->set(column, user);
}

void TreeGridView::fitColumns() {
    if (!m_model) {
        stretchColumn();
        return;
    }
    // Every item counts, open or not, with the indentation of its level in the tree's column.
    const std::vector<int> rows = m_model->rowsInTreeOrder();
    std::vector<int> depth(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i)
        for (QModelIndex p = m_model->indexOfRow(rows[i]).parent(); p.isValid(); p = p.parent())
            ++depth[i];
    const QFontMetrics fm(font());
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    m_fitting = true;
    // Stops before the model's last column, whose texts are not measured.
    for (int c = 0; c + 1 < m_model->columnCount(); ++c) {
        if (m_userWidths->contains(c))
            continue;
        const GridColumn& column = m_model->columns()[size_t(c)];
        // A stored width is kept unless the texts ask for more.
        int width = m_leastWidths.contains(c) ? columnWidth(c) : header()->sectionSizeHint(c);
        for (size_t i = 0; i < rows.size(); ++i) {
            int w = column.checkBox
                        ? style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + margin
                        : fm.horizontalAdvance(m_model->cellText(m_model->indexOfRow(rows[i], c))) +
                              2 * margin;
            // Branches are drawn in this column alone: an item two levels down, under decorated
            // roots, needs three indentations. A tree position of -1 counts as column 0.
            if (c == std::max(0, treePosition()))
                w += indentation() * (depth[i] + (rootIsDecorated() ? 1 : 0));
            width = std::max(width, w);
        }
        // Texts asking for 520 give a column now 300 wide 400, but one already at 450 keeps 450.
        setColumnWidth(c, std::min(width, std::max(kMaxFitWidth, columnWidth(c))));
    }
    m_fitting = false;
    stretchColumn();
}

// --- Incremental search ----------------------------------------------------------------------

void TreeGridView::setIncrementalSearch(bool on) {
    if (on && !m_incremental)
        setItemDelegate(new GridSearchDelegate(this, m_search));
    m_incremental = on;
    m_search.end();
}

// Tries the starting row first, so a longer text can stay on the row it has found, then goes
// round: from the fourth of five rows the order is 3, 4, 0, 1, 2. Items under closed parents are
// searched too, and scrollTo opens the way to them.
bool TreeGridView::searchFrom(bool fromFirst, const QString& text) {
    if (!m_model || text.isEmpty())
        return false;
    const std::vector<int> rows = m_model->rowsInTreeOrder();
    if (rows.empty())
        return false;
    const int column = std::max(0, currentIndex().column());
    size_t start = 0;
    if (!fromFirst) {
        const int current = m_model->datasetRow(currentIndex());
        const auto at = std::find(rows.begin(), rows.end(), current);
        start = at == rows.end() ? 0 : size_t(at - rows.begin());
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        const QModelIndex item = m_model->indexOfRow(rows[(start + k) % rows.size()], column);
        if (m_model->cellText(item).startsWith(text, Qt::CaseInsensitive)) {
            setCurrentIndex(item);
            scrollTo(item);
            return true;
        }
    }
    return false;
}

// Qt offers a key as a shortcut override before it triggers shortcuts; accepting it here makes it
// arrive in keyPressEvent instead.
bool TreeGridView::event(QEvent* e) {
    if (m_incremental && m_search.takesShortcut(e)) {
        e->accept();
        return true;
    }
    return QTreeView::event(e);
}

// The base class has a type-ahead of its own, which would move the current item beside the
// incremental search.
void TreeGridView::keyboardSearch(const QString& search) {
    if (!m_incremental)
        QTreeView::keyboardSearch(search);
}

// Enter is taken before the search sees it: it ends the search and activates the row. Keys the
// search declines go on to the base class.
void TreeGridView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        m_search.end();
        if (m_model)
            emit rowActivated(m_model->datasetRow(currentIndex()));
        return;
    }
    if (m_incremental && m_search.keyPress(e, [this](const QString& text, bool fromFirst) {
            return searchFrom(fromFirst, text);
        }))
        return;
    QTreeView::keyPressEvent(e);
}
