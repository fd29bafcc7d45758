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
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                if (m_syncing || !cur.isValid())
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

QString GridView::saveLayout() const {
    if (!m_model)
        return {};
    QStringList parts;
    const QHeaderView* h = horizontalHeader();
    for (int c = 0; c < int(m_model->columns().size()); ++c)
        parts << QStringLiteral("%1=%2,%3,%4")
                     .arg(m_model->columns()[size_t(c)].field)
                     .arg(h->sectionSize(c))
                     .arg(h->visualIndex(c))
                     .arg(h->isSectionHidden(c) ? 1 : 0);
    return parts.join(u';');
}

void GridView::restoreLayout(const QString& text) {
    if (!m_model || text.isEmpty())
        return;
    QHeaderView* h = horizontalHeader();
    struct Item {
        int logical, visual;
    };
    std::vector<Item> order;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString field = part.left(eq);
        const QStringList v = part.mid(eq + 1).split(u',');
        int logical = -1;
        for (int c = 0; c < int(m_model->columns().size()); ++c)
            if (m_model->columns()[size_t(c)].field.compare(field, Qt::CaseInsensitive) == 0)
                logical = c;
        if (logical < 0 || v.size() != 3)
            continue;
        bool okW = false, okV = false, okH = false;
        int width = v[0].toInt(&okW), visual = v[1].toInt(&okV), hidden = v[2].toInt(&okH);
        if (okW && width > 0 && width < 5000)
            h->resizeSection(logical, width);
        if (okH)
            h->setSectionHidden(logical, hidden == 1);
        if (okV && visual >= 0 && visual < h->count())
            order.push_back({logical, visual});
    }
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.visual < b.visual; });
    for (const Item& it : order)
        h->moveSection(h->visualIndex(it.logical), it.visual);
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
