#include "grid/GridView.h"

#include "UserColumnWidths.h"
#include "grid/GridTexts.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Values of one kind compare as that kind: numbers exactly, moments in time, texts as the
// locale orders them; nulls come first, and values of different kinds compare by their text.
int compareValues(const FbValue& a, const FbValue& b) {
    using K = FbValue::Kind;
    const auto group = [](K k) {
        switch (k) {
        case K::Null:
            return 0;
        case K::Int:
        case K::Double:
        case K::Decimal:
        case K::Bool:
            return 1;
        case K::Date:
        case K::Timestamp:
            return 2;
        case K::Time:
            return 3;
        case K::Text:
            break;
        }
        return 4;
    };
    const int ga = group(a.kind()), gb = group(b.kind());
    if (ga == 0 || gb == 0)
        return ga == gb ? 0 : (ga == 0 ? -1 : 1);
    const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (ga == gb ? ga : 4) {
    case 1:
        return order(a.toExactDecimal(), b.toExactDecimal());
    case 2:
        return order(a.toDateTime(), b.toDateTime());
    case 3:
        return order(a.toTime(), b.toTime());
    default:
        return QString::localeAwareCompare(a.toString(), b.toString());
    }
}

// The view's order of a grid model's rows: their own, or sorted by a column's values.
class GridSortModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& l, const QModelIndex& r) const override {
        const auto* m = static_cast<const GridTableModel*>(sourceModel());
        return compareValues(m->cellValue(l.row(), l.column()), m->cellValue(r.row(), r.column())) <
               0;
    }
};

// Columns are fitted to the rows in view (or the first ones), never wider than this.
constexpr int kFitRows = 50;
constexpr int kMaxFitWidth = 400;

} // namespace

GridView::GridView(QWidget* parent) : QTableView(parent), m_search(this) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    // The grid stretches its filling column itself (see stretchColumn).
    horizontalHeader()->setStretchLastSection(false);
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { emit rowActivated(i.row()); });
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& at) {
                const int column = horizontalHeader()->logicalIndexAt(at);
                if (column < 0 || !m_gridModel)
                    return;
                QMenu* menu = createHeaderMenu(column, this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(horizontalHeader()->mapToGlobal(at));
            });
    // A width the user sets stays: no fitting overrides it. A width a stored layout brings
    // back is a least width the rows may still widen. The filling column's width so given is
    // its own width, below which it does not shrink.
    m_userWidths = new UserColumnWidths(horizontalHeader());
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                const QHeaderView* h = horizontalHeader();
                // Hiding a column (its size going to 0) sets no width either.
                if (m_fitting || size == 0 || h->isSectionHidden(logical))
                    return;
                if (m_userWidths->resizing())
                    m_userWidths->set(logical, true);
                else
                    scheduleFit(); // a least width: the rows may ask for more
                if (logical == stretchTarget()) {
                    // A width it filled, stored by an older layout, is no width of its own.
                    m_stretchBase = std::min(size, kMaxFitWidth);
                    m_stretchBaseColumn = logical;
                }
                QMetaObject::invokeMethod(
                    this, [this] { stretchColumn(); }, Qt::QueuedConnection);
            });
    // Columns hidden, shown or moved: another column may fill now.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { stretchColumn(); }, Qt::QueuedConnection);
    });
}

void GridView::setGridModel(GridTableModel* model) {
    for (const QMetaObject::Connection& c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    m_gridModel = model;
    // A new grid model starts in its own order.
    QSortFilterProxyModel* old = m_sortModel;
    m_sortModel = new GridSortModel(this);
    m_sortModel->setSourceModel(model);
    setModel(m_sortModel);
    delete old;
    horizontalHeader()->setSortIndicatorShown(false);
    // Until a stored layout or the user says otherwise every caption shows whole, and the
    // columns grow to the widest value of the rows that arrive (a detail list refilled for each
    // document keeps what it grew to).
    m_fitting = true;
    horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    m_fitting = false;
    m_userWidths->clear();
    // A column of names stretches in place of the last one, which then keeps its own width
    // and never pushes the grid into a horizontal scroll bar.
    m_stretchColumn = -1;
    for (size_t c = 0; c < model->columns().size(); ++c)
        if (model->columns()[c].stretch) {
            m_stretchColumn = int(c);
            break;
        }
    m_stretchBaseColumn = -1;
    stretchColumn();
    // Rows are as high as the largest font a column asks for.
    int rowHeight = fontMetrics().height() + 8;
    for (const GridColumn& c : model->columns())
        if (c.fontPixelSize > 0) {
            QFont f = font();
            f.setPixelSize(c.fontPixelSize);
            rowHeight = std::max(rowHeight, QFontMetrics(f).height() + 8);
        }
    verticalHeader()->setDefaultSectionSize(rowHeight);
    m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this,
                                  [this] { fitColumns(); });
    // A row added or changed in place (a line posted in a card) may be wider too.
    m_modelConnections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                  [this] { scheduleFit(); });
    m_modelConnections << connect(model, &QAbstractItemModel::dataChanged, this,
                                  [this] { scheduleFit(); });
}

int GridView::lastVisibleColumn() const {
    const QHeaderView* h = horizontalHeader();
    for (int v = h->count() - 1; v >= 0; --v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            return h->logicalIndex(v);
    return -1;
}

int GridView::fitWidth(int column) const {
    const GridColumn& c = m_gridModel->columns()[size_t(column)];
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    if (c.checkBox)
        return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 2 * margin;
    if (c.picture && !c.format)
        return iconSize().width() + 2 * margin;
    // A picture beside its text takes its own width and a gap before the text.
    const int picture = c.picture ? iconSize().width() + 4 : 0;
    QFont f = font();
    if (c.fontPixelSize > 0)
        f.setPixelSize(c.fontPixelSize);
    const QFontMetrics fm(f);
    // The rows in view, or the first ones.
    const int first = std::max(0, rowAt(0));
    const int last = std::min(m_gridModel->rowCount() - 1, first + kFitRows - 1);
    int width = 0;
    for (int r = first; r <= last; ++r)
        width = std::max(width, fm.horizontalAdvance(m_gridModel->cellText(sourceRow(r), column)));
    return picture + width + 2 * margin;
}

int GridView::stretchTarget() const {
    if (m_gridModel && m_stretchColumn >= 0 && m_stretchColumn < m_gridModel->columnCount() &&
        !isColumnHidden(m_stretchColumn))
        return m_stretchColumn;
    return lastVisibleColumn();
}

int GridView::stretchBase(int column) const {
    if (column == m_stretchBaseColumn)
        return m_stretchBase;
    // Until fitted or given a width, a column's own width is its caption's.
    return horizontalHeader()->sectionSizeHint(column);
}

int GridView::storedColumnWidth(int column) const {
    // The filling column is stored with its own width, not the width the grid gave it: on a
    // smaller screen it would otherwise never shrink again.
    return column == stretchTarget() ? stretchBase(column) : columnWidth(column);
}

void GridView::fitColumns() {
    if (!m_gridModel || m_gridModel->rowCount() == 0)
        return;
    // A hidden grid (a page not shown) is fitted when it shows.
    if (!isVisible()) {
        m_fitPending = true;
        return;
    }
    m_fitPending = false;
    const int target = stretchTarget();
    // The column of names is never narrower than its names (up to a limit); the last column
    // fills what is left and in a small grid shrinks to its caption.
    if (target >= 0 && target == m_stretchColumn) {
        const int names = std::min(fitWidth(target), kMaxFitWidth);
        if (names > stretchBase(target)) {
            m_stretchBase = names;
            m_stretchBaseColumn = target;
        }
    }
    m_fitting = true;
    // A footer's figure shows whole too.
    const QFontMetrics fm(font());
    std::vector<std::pair<int, int>> capped; // columns held at the limit, and what they ask
    int used = 0;
    for (int c = 0; c < m_gridModel->columnCount(); ++c) {
        if (isColumnHidden(c) || c == target)
            continue;
        if (m_userWidths->contains(c)) {
            used += columnWidth(c);
            continue;
        }
        const QString footer = m_gridModel->footerText(c);
        const int footerWidth = footer.isEmpty() ? 0 : fm.horizontalAdvance(footer) + 16;
        // The caption shows whole as well.
        const int wanted =
            std::max({fitWidth(c), footerWidth, horizontalHeader()->sectionSizeHint(c)});
        if (wanted > columnWidth(c))
            setColumnWidth(c, std::min(wanted, std::max(kMaxFitWidth, columnWidth(c))));
        if (wanted > columnWidth(c))
            capped.emplace_back(c, wanted);
        used += columnWidth(c);
    }
    // What the grid has to spare goes to the columns held at the limit, up to what they ask.
    int spare = viewport()->width() - used - (target >= 0 ? stretchBase(target) : 0);
    for (const auto& [c, wanted] : capped) {
        if (spare <= 0)
            break;
        const int more = std::min(spare, wanted - columnWidth(c));
        setColumnWidth(c, columnWidth(c) + more);
        spare -= more;
    }
    m_fitting = false;
    stretchColumn();
}

void GridView::scheduleFit() {
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitQueued = false;
            fitColumns();
        },
        Qt::QueuedConnection);
}

bool GridView::userWidth(int column) const {
    return m_userWidths->contains(column);
}

void GridView::setUserWidth(int column, bool user) {
    m_userWidths->set(column, user);
}

void GridView::setDesignWidth(int column, int width) {
    if (column < 0 || column >= horizontalHeader()->count() || width <= columnWidth(column))
        return;
    // The window's own width for the column: a least width, not a width the user chose.
    m_fitting = true;
    setColumnWidth(column, width);
    m_fitting = false;
    if (column == m_stretchColumn) {
        m_stretchBase = std::max(stretchBase(column), width);
        m_stretchBaseColumn = column;
    }
    stretchColumn();
}

void GridView::stretchColumn() {
    const int target = stretchTarget();
    if (target < 0 || !m_gridModel)
        return;
    int others = 0;
    for (int c = 0; c < m_gridModel->columnCount(); ++c)
        if (c != target && !isColumnHidden(c))
            others += columnWidth(c);
    const int width = std::max(stretchBase(target), viewport()->width() - others);
    if (width == columnWidth(target))
        return;
    m_fitting = true;
    setColumnWidth(target, width);
    m_fitting = false;
}

void GridView::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    stretchColumn();
}

void GridView::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    if (m_fitPending)
        fitColumns();
}

void GridView::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    if (!model() || model()->rowCount() > 0)
        return;
    const QString text = gridText(GridText::NoData);
    if (text.isEmpty())
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect().adjusted(4, 6, -4, 0), int(Qt::AlignHCenter | Qt::AlignTop),
               text);
}

// --- Sorting and the header menu -------------------------------------------------------------

int GridView::sourceRow(int viewRow) const {
    if (!m_sortModel || viewRow < 0 || viewRow >= m_sortModel->rowCount())
        return -1;
    return m_sortModel->mapToSource(m_sortModel->index(viewRow, 0)).row();
}

int GridView::viewRow(int sourceRow) const {
    if (!m_gridModel || sourceRow < 0 || sourceRow >= m_gridModel->rowCount())
        return -1;
    return m_sortModel->mapFromSource(m_gridModel->index(sourceRow, 0)).row();
}

int GridView::sortedColumn() const {
    return m_sortModel ? m_sortModel->sortColumn() : -1;
}

void GridView::sortRows(int column, Qt::SortOrder order) {
    if (!m_sortModel)
        return;
    // The proxy keeps the current index on its row, so the dataset's current row stays.
    m_sortModel->sort(column, order);
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(column, order);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

QMenu* GridView::createHeaderMenu(int column, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const bool sorted = sortedColumn() == column;
    const Qt::SortOrder order = m_sortModel ? m_sortModel->sortOrder() : Qt::AscendingOrder;
    const auto sortItem = [&](GridText text, Qt::SortOrder o) {
        QAction* a =
            menu->addAction(gridText(text), this, [this, column, o] { sortRows(column, o); });
        a->setCheckable(true);
        a->setChecked(sorted && order == o);
    };
    sortItem(GridText::SortAscending, Qt::AscendingOrder);
    sortItem(GridText::SortDescending, Qt::DescendingOrder);
    menu->addAction(gridText(GridText::SortNone), this, [this] { sortRows(-1); })
        ->setEnabled(sortedColumn() >= 0);
    menu->addSeparator();
    menu->addAction(gridText(GridText::BestFit), this, [this, column] { bestFit(column); });
    menu->addAction(gridText(GridText::BestFitAllColumns), this, [this] {
        for (int c = 0; c < horizontalHeader()->count(); ++c)
            if (!isColumnHidden(c))
                bestFit(c);
    });
    return menu;
}

void GridView::bestFit(int column) {
    if (!m_gridModel || column < 0 || column >= m_gridModel->columnCount())
        return;
    int width = horizontalHeader()->sectionSizeHint(column);
    if (m_gridModel->rowCount() > 0)
        width = std::max(width, fitWidth(column));
    // Chosen from the header's menu: the user's width.
    m_userWidths->set(column, true);
    setColumnWidth(column, width);
}

void GridView::setDatasetModel(DatasetModel* model) {
    m_model = model;
    setGridModel(model);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                if (m_syncing || !cur.isValid() || !m_model->hasDataset())
                    return;
                m_syncing = true;
                m_model->dataset().setCurrentRow(sourceRow(cur.row()));
                m_syncing = false;
            });
    auto follow = [this](int row) {
        const int shown = viewRow(row);
        if (m_syncing || shown < 0)
            return;
        m_syncing = true;
        selectRow(shown);
        m_syncing = false;
    };
    connect(model, &DatasetModel::currentRowChanged, this, follow);
    connect(model, &QAbstractItemModel::modelReset, this,
            [this, follow] { follow(m_model->dataset().currentRow()); });
    // A row selected without moving the current row (through the accessibility interface,
    // a screen reader or a test tool) becomes the current row: "Изменить" and "Удалить" act on
    // the row the user chose.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (m_syncing || selected.isEmpty())
                    return;
                const int row = selected.indexes().constFirst().row();
                const QModelIndex cur = currentIndex();
                if (cur.isValid() && cur.row() == row)
                    return;
                const QModelIndex to = this->model()->index(row, cur.isValid() ? cur.column() : 0);
                selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
            });
}

void GridView::applyStyle(const GridStyle& s) {
    QPalette p = palette();
    if (s.even.isValid())
        p.setColor(QPalette::Base, s.even);
    if (s.odd.isValid())
        p.setColor(QPalette::AlternateBase, s.odd);
    if (s.selection.isValid())
        p.setColor(QPalette::Highlight, s.selection);
    setPalette(p);
    if (!s.font.family().isEmpty())
        setFont(s.font);
}

// --- Incremental search ----------------------------------------------------------------------

void GridView::setIncrementalSearch(bool on) {
    if (on && !m_incremental)
        setItemDelegate(new GridSearchDelegate(this, m_search));
    m_incremental = on;
    m_search.end();
}

bool GridView::searchFrom(int fromRow, const QString& text) {
    if (!m_gridModel || text.isEmpty())
        return false;
    const int rows = m_gridModel->rowCount();
    const int column = std::max(0, currentIndex().column());
    for (int k = 0; k < rows; ++k) {
        const int r = (std::max(0, fromRow) + k) % rows;
        if (m_gridModel->cellText(sourceRow(r), column).startsWith(text, Qt::CaseInsensitive)) {
            setCurrentIndex(model()->index(r, column));
            return true;
        }
    }
    return false;
}

bool GridView::event(QEvent* e) {
    if (m_incremental && m_search.takesShortcut(e)) {
        e->accept();
        return true;
    }
    return QTableView::event(e);
}

void GridView::keyboardSearch(const QString& search) {
    if (!m_incremental)
        QTableView::keyboardSearch(search);
}

void GridView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        m_search.end();
        emit rowActivated(currentIndex().row());
        return;
    }
    if (m_incremental && m_search.keyPress(e, [this](const QString& text, bool fromFirst) {
            return searchFrom(fromFirst ? 0 : currentIndex().row(), text);
        }))
        return;
    QTableView::keyPressEvent(e);
}

// --- Footer ----------------------------------------------------------------------------------

GridFooterBar::GridFooterBar(GridView* grid, QWidget* parent) : QWidget(parent), m_grid(grid) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto repaint = [this] { update(); };
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, repaint);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    if (QAbstractItemModel* m = grid->gridModel()) {
        connect(m, &QAbstractItemModel::modelReset, this, repaint);
        connect(m, &QAbstractItemModel::rowsInserted, this, repaint);
        connect(m, &QAbstractItemModel::rowsRemoved, this, repaint);
        connect(m, &QAbstractItemModel::dataChanged, this, repaint);
    }
}

QString GridFooterBar::text(int column) const {
    return m_grid->gridModel() ? m_grid->gridModel()->footerText(column) : QString();
}

QSize GridFooterBar::sizeHint() const {
    return {100, QFontMetrics(m_grid->font()).height() + 8};
}

void GridFooterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    const GridTableModel* model = m_grid->gridModel();
    if (!model)
        return;
    const QHeaderView* h = m_grid->horizontalHeader();
    // The figures in the grid's own font.
    p.setFont(m_grid->font());
    const QFontMetrics fm(m_grid->font());
    // Columns start where the grid's cells start, wherever the bar sits beside it.
    const int origin =
        m_grid->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        const QString t = text(c);
        if (t.isEmpty())
            continue;
        const QRect cell(origin + h->sectionViewportPosition(c), 1, h->sectionSize(c),
                         height() - 1);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(cell.adjusted(1, 1, -2, -2));
        p.setPen(palette().color(QPalette::ButtonText));
        const Qt::Alignment horizontal =
            model->columns()[size_t(c)].alignment & Qt::AlignHorizontal_Mask;
        p.drawText(cell.adjusted(4, 0, -4, 0), int(horizontal | Qt::AlignVCenter),
                   fm.elidedText(t, Qt::ElideRight, cell.width() - 8));
    }
}
