#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QList>

class DayPlanner;

// The planner as assistive technology and UI-test tools see it: a table whose rows are the
// positions (described by their captions) and whose columns are the display slots (described
// by their start times). Its children are the shown items, each a cell named by the item's
// caption, described by its hint, spanning the slots it covers; "press" selects and focuses it
// as a click does, "setFocus" focuses it. cellAt() gives the item over a cell or, where there
// is none, a free cell named by its position and time, "Сауна, 13:00–13:30, свободно". The
// selected cell range is read through selectedCells(); it is set by selectRow(), by "press" on
// a free cell (that cell alone) and by "toggle" on free cells (adds the cell to the range of its
// position, or takes an end cell off it). The planner's cell action ("Добавить" in the journal)
// is an action of every free cell and, while cells are selected, of the planner itself. While
// the user moves the range, the focus is the cell at its moving end.
class DayPlannerAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit DayPlannerAccessible(DayPlanner* planner);
    ~DayPlannerAccessible() override;

    // Registers the factory once per program.
    static void install();
    // Tells assistive technology that an item was selected or took the focus.
    static void notifyItem(DayPlanner* planner, int item, QAccessible::Event event);
    static void notifySelection(DayPlanner* planner);
    static void notifyReset(DayPlanner* planner);
    // Tells assistive technology that the cell at the range's moving end took the focus.
    static void notifyCursor(DayPlanner* planner);
    // The name under which assistive technology finds the planner's cell action; empty while
    // there is none or it is disabled.
    static QString cellActionName(const DayPlanner* planner);

    DayPlanner* planner() const;

    void* interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; } // a range never spans positions
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // The child index of an item, or -1 when it is not shown.
    int childOfItem(int item) const;
    QAccessibleInterface* itemCell(int item) const;
    QAccessibleInterface* freeCell(int row, int column) const;

private:
    // Drops the cached cells when the planner's items, positions or axis changed.
    void sync() const;

    mutable quint64 m_generation = ~quint64(0);
    mutable QList<int> m_children; // child index -> item
    mutable QHash<int, int> m_childOf;
    mutable QHash<int, QAccessible::Id> m_itemIds;
    mutable QHash<qint64, QAccessible::Id> m_freeIds;
};
