#include "grid/GridView.h"

#include <QHeaderView>
#include <QKeyEvent>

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
}

void GridView::setDatasetModel(DatasetModel* model) {
    m_model = model;
    setModel(model);
    // Until a stored layout says otherwise every caption shows whole, and the columns take the
    // width of the first rows that arrive.
    horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    m_widthsGiven = false;
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting)
            m_widthsGiven = true;
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_widthsGiven || m_model->rowCount() == 0)
            return;
        m_fitting = true;
        for (int c = 0; c < m_model->columnCount(); ++c)
            setColumnWidth(c, std::min(std::max(columnWidth(c), sizeHintForColumn(c)), 400));
        m_fitting = false;
        m_widthsGiven = true;
    });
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

void GridView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit rowActivated(currentIndex().row());
        return;
    }
    QTableView::keyPressEvent(e);
}
