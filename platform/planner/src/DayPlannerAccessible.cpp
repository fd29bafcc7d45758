/*
 * Presents a day planner widget to assistive technology as a table whose rows are positions and
 * whose columns are time slots. A factory builds the table object when Qt asks for it, and that
 * object makes cells on demand, registers them with Qt and keeps their ids for reuse. The
 * planner's generation number ties it together: cells made under an older number become invalid,
 * and the table drops its cells and child list at the next call that syncs. The notify functions
 * send changes out, while actions and selection requests come back in through the planner's own
 * setters.
 */
#include "DayPlannerAccessible.h"

#include "planner/DayPlanner.h"

#include <QAction>
#include <QPointer>
#include <QWindow>

namespace {

// What item cells and free cells share: their place in the planner's table and their life,
// which ends when the planner's items, positions or axis change.
class PlannerCell : public QAccessibleInterface,
                    public QAccessibleTableCellInterface,
                    public QAccessibleActionInterface {
public:
    // The generation is stamped once, at construction. A cell is never refreshed; after a change
    // the table makes a new one.
    explicit PlannerCell(DayPlanner* planner)
        : m_planner(planner), m_generation(planner->generation()) {}

    // Two things end a cell's life: the planner is destroyed, which clears the QPointer, or its
    // generation moves on. Row, column and item numbers may then mean something else, so methods
    // check this before using them on the planner.
    bool isValid() const override { return m_planner && m_planner->generation() == m_generation; }
    // A cell has no QObject behind it, so an event about it has to be built from the interface, or
    // from the planner plus a child index.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_planner ? m_planner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_planner ? QAccessible::queryAccessibleInterface(m_planner.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QRect rect() const override {
        if (!isValid())
            return {};
        // Subclasses answer in viewport coordinates, while accessibility clients expect screen
        // coordinates. An empty rectangle is returned as a null one rather than mapped to a
        // meaningless point on the screen.
        const QRect r = viewportRect();
        return r.isEmpty() ? QRect()
                           : QRect(m_planner->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    // The result travels as void*, so each cast must name the exact base first: with several
    // bases, their subobjects sit at different addresses, and a bare this would point at the wrong
    // one.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    virtual QRect viewportRect() const = 0;

    QPointer<DayPlanner> m_planner;
    quint64 m_generation;
};

// An item, as a cell over the slots it covers.
class ItemCell final : public PlannerCell {
public:
    ItemCell(DayPlanner* planner, int item) : PlannerCell(planner), m_item(item) {}

    int item() const { return m_item; }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_planner->item(m_item).caption;
        if (t == QAccessible::Description)
            return m_planner->item(m_item).hint;
        return {};
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = s.focusable = s.readOnly = true;
        s.selected = m_planner->selectedItem() == m_item;
        s.focused = m_planner->focusedItem() == m_item;
        return s;
    }
    bool isSelected() const override { return isValid() && m_planner->selectedItem() == m_item; }
    int columnIndex() const override { return placement().firstSlot; }
    int rowIndex() const override { return isValid() ? m_planner->item(m_item).position : -1; }
    int columnExtent() const override {
        const PlannerPlacement& p = placement();
        // Both slots are inclusive: an item on slots 4 to 6 spans 6 - 4 + 1 = 3 columns. An item
        // that is not visible spans none.
        return p.visible ? p.lastSlot - p.firstSlot + 1 : 0;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        // Pressing selects the item and moves the focus to it; the focus action leaves the
        // selection alone.
        if (name == pressAction()) {
            m_planner->setSelectedItem(m_item);
            m_planner->setFocusedItem(m_item);
        } else if (name == setFocusAction()) {
            m_planner->setFocusedItem(m_item);
        }
    }

protected:
    QRect viewportRect() const override { return m_planner->itemRect(m_item); }

private:
    const PlannerPlacement& placement() const {
        // Static because the function returns a reference: a local fallback would be gone before
        // the caller could read it.
        static const PlannerPlacement none;
        return isValid() ? m_planner->layout().placement(m_item) : none;
    }

    int m_item;
};

// One slot of a position: where no item covers it, the cell cellAt() gives; the selected range
// is made of these whatever covers them.
class FreeCell final : public PlannerCell {
public:
    FreeCell(DayPlanner* planner, int row, int column)
        : PlannerCell(planner), m_row(row), m_column(column) {}

    // "Сауна, 13:00–13:30, свободно", or the caption of the item over the slot.
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name)
            return {};
        const PlannerTimeAxis axis = m_planner->timeAxis();
        const int item = itemOver();
        // The end time is the start of the next slot, so the last column asks the axis for one
        // slot past its own index. Passing all four strings to one arg() call replaces them in a
        // single pass, so a caption that happens to contain "%1" is left as it is.
        return QStringLiteral("%1, %2–%3, %4")
            .arg(m_planner->positionCaption(m_row),
                 axis.slotStart(m_column).toString(QStringLiteral("HH:mm")),
                 axis.slotStart(m_column + 1).toString(QStringLiteral("HH:mm")),
                 item >= 0 ? m_planner->item(item).caption : QStringLiteral("свободно"));
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = s.multiSelectable = s.extSelectable = s.focusable = true;
        s.selected = isSelected();
        // The cursor pair is slot first, then position, the reverse of the row and column order
        // used by the table methods.
        s.focused = m_planner->hasFocus() &&
                    m_planner->cursorCell() == std::pair<int, int>(m_column, m_row);
        return s;
    }
    bool isSelected() const override {
        return isValid() && m_planner->selection().contains(m_column, m_row);
    }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    QStringList actionNames() const override {
        QStringList names{pressAction(), toggleAction()};
        if (const QString cell = DayPlannerAccessible::cellActionName(m_planner); !cell.isEmpty())
            names << cell;
        return names;
    }
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        if (name == pressAction()) {
            m_planner->setSelection({m_column, m_column, m_row});
        } else if (name == toggleAction()) {
            toggle();
        } else if (name == DayPlannerAccessible::cellActionName(m_planner)) {
            // A cell inside the selected range keeps that range, so the action is triggered with
            // all of it selected. From a cell outside, the selection first becomes this one slot.
            if (!isSelected())
                m_planner->setSelection({m_column, m_column, m_row});
            m_planner->cellAction()->trigger();
        }
    }

protected:
    QRect viewportRect() const override { return m_planner->cellRect(m_column, m_row); }

private:
    // The item drawn over the slot, or -1.
    int itemOver() const {
        const PlannerLayout& l = m_planner->layout();
        for (int i : l.itemsOf(m_row)) {
            const PlannerPlacement& p = l.placement(i);
            if (p.firstSlot <= m_column && m_column <= p.lastSlot)
                return i;
        }
        return -1;
    }

    // Adds the cell to its position's range (a range elsewhere gives way to the cell), or takes
    // it off: an end cell shrinks the range, an inner one cuts the range before it.
    void toggle() {
        // With slots 4 to 7 selected: toggling 9 gives 4 to 9, taking in 8 as well, since a
        // selection is one unbroken range; toggling 4 gives 5 to 7; toggling 7 gives 4 to 6;
        // toggling 6 gives 4 to 5, so 7 is dropped too.
        const PlannerSelection s = m_planner->selection();
        const int c = m_column;
        if (!s.contains(c, m_row)) {
            if (s.valid() && s.position == m_row)
                m_planner->setSelection({std::min(s.firstSlot, c), std::max(s.lastSlot, c), m_row});
            else
                m_planner->setSelection({c, c, m_row});
        } else if (s.slotCount() == 1) {
            m_planner->clearSelection();
        } else if (c == s.firstSlot) {
            m_planner->setSelection({c + 1, s.lastSlot, m_row});
        } else {
            m_planner->setSelection({s.firstSlot, c - 1, m_row});
        }
    }

    int m_row;
    int m_column;
};

// Qt passes the class name from the meta-object, and the static_cast relies on that name match.
// Returning null lets Qt go on to other factories. The interface returned here is owned by Qt's
// accessibility cache.
QAccessibleInterface* plannerFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("DayPlanner") && object && object->isWidgetType())
        return new DayPlannerAccessible(static_cast<DayPlanner*>(object));
    return nullptr;
}

DayPlannerAccessible* accessibleOf(DayPlanner* planner) {
    // Gives null when Qt has no interface for the planner or has one of another type, so callers
    // must test the result.
    return dynamic_cast<DayPlannerAccessible*>(QAccessible::queryAccessibleInterface(planner));
}

} // namespace

DayPlannerAccessible::DayPlannerAccessible(DayPlanner* planner)
    : QAccessibleWidget(planner, QAccessible::Table) {}

DayPlannerAccessible::~DayPlannerAccessible() {
    // Registration put the cells in Qt's cache under an id. With no QObject of their own, they are
    // not removed when some object dies, so the table has to delete them itself.
    for (QAccessible::Id id : std::as_const(m_itemIds))
        QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : std::as_const(m_freeIds))
        QAccessible::deleteAccessibleInterface(id);
}

void DayPlannerAccessible::install() {
    // The static initializer runs once however often install() is called, so the factory is not
    // registered twice.
    static const bool installed = [] {
        QAccessible::installFactory(plannerFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void DayPlannerAccessible::notifyItem(DayPlanner* planner, int item, QAccessible::Event event) {
    if (!QAccessible::isActive())
        return;
    if (DayPlannerAccessible* a = accessibleOf(planner)) {
        QAccessibleEvent ev(planner, event);
        // The event names the planner and a child index, which Qt resolves through child(). For an
        // item with no visible placement the index is -1, and the event then concerns the planner
        // itself.
        ev.setChild(a->childOfItem(item));
        QAccessible::updateAccessibility(&ev);
    }
}

void DayPlannerAccessible::notifySelection(DayPlanner* planner) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent ev(planner, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&ev);
}

void DayPlannerAccessible::notifyReset(DayPlanner* planner) {
    if (!QAccessible::isActive())
        return;
    // Only announces the reset. The old cells are deleted later, by the first call that reaches
    // sync().
    QAccessibleTableModelChangeEvent ev(planner, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&ev);
}

void DayPlannerAccessible::notifyCursor(DayPlanner* planner) {
    if (!QAccessible::isActive())
        return;
    // The cursor comes as slot, then position, and freeCell() takes row, then column, hence the
    // swapped arguments below. A negative slot means there is no cursor cell to announce.
    const auto [slot, position] = planner->cursorCell();
    DayPlannerAccessible* a = accessibleOf(planner);
    if (!a || slot < 0)
        return;
    if (QAccessibleInterface* cell = a->freeCell(position, slot)) {
        QAccessibleEvent ev(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&ev);
    }
}

// An empty result tells callers there is no action to offer, either because none is set or because
// it is disabled.
QString DayPlannerAccessible::cellActionName(const DayPlanner* planner) {
    const QAction* action = planner ? planner->cellAction() : nullptr;
    if (!action || !action->isEnabled())
        return {};
    // The caption as read, without the mnemonic's marks ("&&" stands for one "&").
    QString name;
    const QString text = action->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and keeps what follows: "&Book" becomes "Book" and "A && B" becomes "A &
        // B". A lone "&" at the very end has nothing after it and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        name += text[i];
    }
    return name;
}

DayPlanner* DayPlannerAccessible::planner() const {
    return static_cast<DayPlanner*>(widget());
}

// Brings the cell caches and child list up to the planner's current generation, and returns at
// once if they already match. Otherwise it deletes the cells, so a cell pointer must not be held
// across a change of the planner.
void DayPlannerAccessible::sync() const {
    const DayPlanner* p = planner();
    if (m_generation == p->generation())
        return;
    for (QAccessible::Id id : std::as_const(m_itemIds))
        QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : std::as_const(m_freeIds))
        QAccessible::deleteAccessibleInterface(id);
    m_itemIds.clear();
    // Free cell keys are computed from the column count, so they would point to other slots once
    // the axis changes.
    m_freeIds.clear();
    m_children.clear();
    m_childOf.clear();
    const PlannerLayout& l = p->layout();
    for (int i = 0; i < l.itemCount(); ++i) {
        // Only visible items become children, so child indexes and item numbers can differ. With
        // items 0, 1 and 2 and item 1 hidden, m_children is {0, 2} and m_childOf maps 0 to 0 and 2
        // to 1.
        if (l.placement(i).visible) {
            m_childOf.insert(i, int(m_children.size()));
            m_children.append(i);
        }
    }
    m_generation = p->generation();
}

void* DayPlannerAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString DayPlannerAccessible::text(QAccessible::Text t) const {
    QString s = QAccessibleWidget::text(t);
    // The planner's title serves as the name only when the widget has been given none.
    if (t == QAccessible::Name && s.isEmpty())
        s = planner()->title();
    return s;
}

// Counts item cells only. Free cells name the planner as their parent but are not in its child
// list; they are reached through cellAt(), the selection or the focus.
int DayPlannerAccessible::childCount() const {
    sync();
    return int(m_children.size());
}

QAccessibleInterface* DayPlannerAccessible::child(int index) const {
    sync();
    if (index < 0 || index >= m_children.size())
        return nullptr;
    return itemCell(m_children[index]);
}

int DayPlannerAccessible::indexOfChild(const QAccessibleInterface* child) const {
    sync();
    if (const auto* cell = dynamic_cast<const ItemCell*>(child); cell && cell->isValid())
        return m_childOf.value(cell->item(), -1);
    return -1;
}

QAccessibleInterface* DayPlannerAccessible::childAt(int x, int y) const {
    DayPlanner* p = planner();
    const PlannerHit hit = p->hitTest(p->viewport()->mapFromGlobal(QPoint(x, y)));
    // A point over a free slot gives null, in keeping with the child list, which holds only items.
    return hit.item >= 0 ? itemCell(hit.item) : nullptr;
}

QAccessibleInterface* DayPlannerAccessible::focusChild() const {
    const DayPlanner* p = planner();
    // The cursor cell takes precedence over the focused item while the cursor has the focus. It is
    // a free cell even under an item, and its text then carries that item's caption.
    if (p->m_cursorFocus) {
        const auto [slot, position] = p->cursorCell();
        if (slot >= 0)
            return freeCell(position, slot);
    }
    const int item = p->focusedItem();
    return item >= 0 ? itemCell(item) : nullptr;
}

QStringList DayPlannerAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    // Offered here only with a range selected, because the planner as a whole has no slot to fall
    // back on. A free cell can offer it without one, since it selects itself first.
    if (const QString cell = cellActionName(planner());
        !cell.isEmpty() && planner()->selection().valid())
        names << cell;
    return names;
}

void DayPlannerAccessible::doAction(const QString& actionName) {
    DayPlanner* p = planner();
    // The empty check matters because cellActionName() is also empty when no action is available,
    // and the two would compare equal.
    if (!actionName.isEmpty() && actionName == cellActionName(p)) {
        if (p->selection().valid())
            p->cellAction()->trigger();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

int DayPlannerAccessible::childOfItem(int item) const {
    sync();
    return m_childOf.value(item, -1);
}

QAccessibleInterface* DayPlannerAccessible::itemCell(int item) const {
    sync();
    if (!m_childOf.contains(item))
        return nullptr;
    // The cell is created on first request and then found by its id, so clients get the same
    // object for an item until the generation changes.
    auto it = m_itemIds.find(item);
    if (it == m_itemIds.end())
        it = m_itemIds.insert(
            item, QAccessible::registerAccessibleInterface(new ItemCell(planner(), item)));
    return QAccessible::accessibleInterface(*it);
}

QAccessibleInterface* DayPlannerAccessible::freeCell(int row, int column) const {
    sync();
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    // The key is unique because the column is below the column count: with 20 columns, row 2,
    // column 5 gives 45. The row is widened before multiplying so the product cannot overflow int.
    const qint64 key = qint64(row) * columnCount() + column;
    auto it = m_freeIds.find(key);
    if (it == m_freeIds.end())
        it = m_freeIds.insert(
            key, QAccessible::registerAccessibleInterface(new FreeCell(planner(), row, column)));
    return QAccessible::accessibleInterface(*it);
}

QAccessibleInterface* DayPlannerAccessible::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    const PlannerLayout& l = planner()->layout();
    // An item covering several slots answers for each of them with the same cell: if it lies on
    // slots 4 to 6, columns 4, 5 and 6 all return it. Only uncovered slots fall through to a free
    // cell.
    for (int i : l.itemsOf(row)) {
        const PlannerPlacement& p = l.placement(i);
        if (p.firstSlot <= column && column <= p.lastSlot)
            return itemCell(i);
    }
    return freeCell(row, column);
}

int DayPlannerAccessible::rowCount() const {
    return planner()->positionCount();
}

int DayPlannerAccessible::columnCount() const {
    return planner()->displaySlotCount();
}

QString DayPlannerAccessible::rowDescription(int row) const {
    return planner()->positionCaption(row);
}

QString DayPlannerAccessible::columnDescription(int column) const {
    if (column < 0 || column >= columnCount())
        return {};
    return planner()->timeAxis().slotStart(column).toString(QStringLiteral("HH:mm"));
}

int DayPlannerAccessible::selectedCellCount() const {
    return planner()->selection().slotCount();
}

QList<QAccessibleInterface*> DayPlannerAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    const PlannerSelection s = planner()->selection();
    // Returns free cells even where items cover the slots, because the selection is a range of
    // slots, separate from the selected item. An invalid selection stops the loop before its first
    // pass and gives an empty list.
    for (int c = s.firstSlot; s.valid() && c <= s.lastSlot; ++c)
        cells.append(freeCell(s.position, c));
    return cells;
}

QList<int> DayPlannerAccessible::selectedColumns() const {
    QList<int> columns;
    for (int c = 0; c < columnCount(); ++c)
        if (isColumnSelected(c))
            columns.append(c);
    return columns;
}

QList<int> DayPlannerAccessible::selectedRows() const {
    QList<int> rows;
    const PlannerSelection s = planner()->selection();
    if (s.valid() && isRowSelected(s.position))
        rows.append(s.position);
    return rows;
}

bool DayPlannerAccessible::isColumnSelected(int column) const {
    // A selection lies within one position, so it can fill a whole column only when the table has
    // a single row.
    return rowCount() == 1 && planner()->selection().contains(column, 0);
}

bool DayPlannerAccessible::isRowSelected(int row) const {
    const PlannerSelection s = planner()->selection();
    // The range must cover the full width: with 20 columns, slots 0 to 19.
    return s.valid() && s.position == row && s.firstSlot == 0 && s.lastSlot == columnCount() - 1;
}

bool DayPlannerAccessible::selectRow(int row) {
    // Without columns the range would run from 0 to -1, so the request is refused. Otherwise the
    // new range replaces whatever was selected before.
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return false;
    planner()->setSelection({0, columnCount() - 1, row});
    return true;
}

bool DayPlannerAccessible::unselectRow(int row) {
    // There is just one range, so clearing it is enough. It need not fill the row: a partial range
    // on this row is cleared as well.
    if (planner()->selection().position != row)
        return false;
    planner()->clearSelection();
    return true;
}
