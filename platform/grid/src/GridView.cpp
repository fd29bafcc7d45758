#include "grid/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Draws the cells as usual and, while an incremental search runs, marks the letters typed so
// far at the start of the current cell.
class SearchDelegate : public QStyledItemDelegate {
public:
    explicit SearchDelegate(GridView* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, option, index);
        const QString typed = m_grid->incrementalSearchText();
        if (typed.isEmpty() || index != m_grid->currentIndex())
            return;
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        textRect.adjust(margin, 0, -margin, 0);
        const QFontMetrics fm(opt.font);
        const QString marked = opt.text.left(typed.size());
        int x = textRect.left();
        if (opt.displayAlignment & Qt::AlignRight)
            x = textRect.right() + 1 - fm.horizontalAdvance(opt.text);
        else if (opt.displayAlignment & Qt::AlignHCenter)
            x = textRect.center().x() - fm.horizontalAdvance(opt.text) / 2;
        const QRect r(x, textRect.top(), fm.horizontalAdvance(marked), textRect.height());
        p->save();
        p->fillRect(r, opt.palette.color(QPalette::HighlightedText));
        p->setPen(opt.palette.color(QPalette::Highlight));
        p->setFont(opt.font);
        p->drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter), marked);
        p->restore();
    }

private:
    GridView* m_grid;
};

} // namespace

namespace {
// Columns are fitted to the rows in view (or the first ones), never wider than this.
constexpr int kFitRows = 50;
constexpr int kMaxFitWidth = 400;
} // namespace

GridView::GridView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { emit rowActivated(i.row()); });
    // A width set by a stored layout or the user stays; the last column stretching with the
    // grid is neither.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical) {
        const QHeaderView* h = horizontalHeader();
        if (m_fitting || (h->stretchLastSection() && logical == lastVisibleColumn()))
            return;
        m_widthsGiven = true;
    });
}

void GridView::setGridModel(GridTableModel* model) {
    for (const QMetaObject::Connection& c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    m_gridModel = model;
    setModel(model);
    // Until a stored layout or the user says otherwise every caption shows whole, and the
    // columns grow to the widest value of the rows that arrive (a detail list refilled for each
    // document keeps what it grew to).
    m_fitting = true;
    horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    m_fitting = false;
    m_widthsGiven = false;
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
}

int GridView::lastVisibleColumn() const {
    const QHeaderView* h = horizontalHeader();
    for (int v = h->count() - 1; v >= 0; --v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            return h->logicalIndex(v);
    return -1;
}

int GridView::fitWidth(int column, int firstRow, int lastRow) const {
    const GridColumn& c = m_gridModel->columns()[size_t(column)];
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    if (c.checkBox)
        return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 2 * margin;
    if (c.picture)
        return iconSize().width() + 2 * margin;
    QFont f = font();
    if (c.fontPixelSize > 0)
        f.setPixelSize(c.fontPixelSize);
    const QFontMetrics fm(f);
    int width = 0;
    for (int r = firstRow; r <= lastRow; ++r)
        width = std::max(width, fm.horizontalAdvance(m_gridModel->cellText(r, column)));
    return width + 2 * margin;
}

void GridView::fitColumns() {
    if (m_widthsGiven || !m_gridModel || m_gridModel->rowCount() == 0)
        return;
    // A hidden grid (a page not shown) is fitted when it shows.
    if (!isVisible()) {
        m_fitPending = true;
        return;
    }
    m_fitPending = false;
    m_fitting = true;
    // The rows in view, or the first ones; a footer's figure shows whole too.
    const int first = std::max(0, rowAt(0));
    const int last = std::min(m_gridModel->rowCount() - 1, first + kFitRows - 1);
    const QFontMetrics fm(font());
    for (int c = 0; c < m_gridModel->columnCount(); ++c) {
        // The last column stretches over what is left anyway.
        if (isColumnHidden(c) || columnWidth(c) >= kMaxFitWidth ||
            (horizontalHeader()->stretchLastSection() && c == lastVisibleColumn()))
            continue;
        const QString footer = m_gridModel->footerText(c);
        const int footerWidth = footer.isEmpty() ? 0 : fm.horizontalAdvance(footer) + 16;
        const int wanted = std::max(fitWidth(c, first, last), footerWidth);
        if (wanted > columnWidth(c))
            setColumnWidth(c, std::min(wanted, kMaxFitWidth));
    }
    m_fitting = false;
}

void GridView::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    if (m_fitPending)
        fitColumns();
}

void GridView::setDatasetModel(DatasetModel* model) {
    m_model = model;
    setGridModel(model);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                if (m_syncing || !cur.isValid() || !m_model->hasDataset())
                    return;
                m_syncing = true;
                m_model->dataset().setCurrentRow(cur.row());
                m_syncing = false;
            });
    auto follow = [this](int row) {
        if (m_syncing || row < 0)
            return;
        m_syncing = true;
        selectRow(row);
        m_syncing = false;
    };
    connect(model, &DatasetModel::currentRowChanged, this, follow);
    connect(model, &QAbstractItemModel::modelReset, this,
            [this, follow] { follow(m_model->dataset().currentRow()); });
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
        setItemDelegate(new SearchDelegate(this));
    m_incremental = on;
    endSearch();
}

void GridView::endSearch() {
    if (m_searchText.isEmpty())
        return;
    m_searchText.clear();
    viewport()->update();
}

bool GridView::searchFrom(int fromRow, const QString& text) {
    if (!m_gridModel || text.isEmpty())
        return false;
    const int rows = m_gridModel->rowCount();
    const int column = std::max(0, currentIndex().column());
    for (int k = 0; k < rows; ++k) {
        const int r = (std::max(0, fromRow) + k) % rows;
        if (m_gridModel->cellText(r, column).startsWith(text, Qt::CaseInsensitive)) {
            setCurrentIndex(m_gridModel->index(r, column));
            return true;
        }
    }
    return false;
}

bool GridView::event(QEvent* e) {
    // While a search runs, Esc and Backspace belong to it, not to the window's shortcuts (Esc
    // closes a list window).
    if (e->type() == QEvent::ShortcutOverride && m_incremental && !m_searchText.isEmpty()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Backspace) {
            e->accept();
            return true;
        }
    }
    return QTableView::event(e);
}

void GridView::keyboardSearch(const QString& search) {
    if (!m_incremental)
        QTableView::keyboardSearch(search);
}

void GridView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        endSearch();
        emit rowActivated(currentIndex().row());
        return;
    }
    if (m_incremental) {
        if (e->key() == Qt::Key_Escape && !m_searchText.isEmpty()) {
            endSearch();
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Backspace && !m_searchText.isEmpty()) {
            m_searchText.chop(1);
            if (!m_searchText.isEmpty())
                searchFrom(0, m_searchText);
            viewport()->update();
            e->accept();
            return;
        }
        const QString typed = e->text();
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                               !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (printable) {
            const QString wanted = m_searchText + typed;
            if (searchFrom(currentIndex().row(), wanted))
                m_searchText = wanted;
            viewport()->update();
            e->accept();
            return;
        }
        endSearch();
    }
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
