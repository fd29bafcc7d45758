#pragma once

#include "planner/PlannerItem.h"
#include "planner/PlannerLayout.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStaticText>
#include <QStringList>
#include <algorithm>
#include <utility>

class QAction;
class QPainter;

// The day planner: positions (halls) as rows down the left, the time axis of one day along the
// top, and read-only items as bars in their position's row. The user selects items by clicking
// them and selects a range of cells in one position by dragging across a row or with the arrow
// keys (the first press takes the first cell in view; Shift+Left/Right, Shift+Home/End extend);
// Enter runs the cell action on the range.
// Overlapping items of one row are stacked as lanes; items are clipped to the display.
//
// The time axis: the display unit is in minutes; slot s covers [day + s*unit, day + (s+1)*unit).
// The display shows slots displayStart .. displayEnd - 1 (displayEnd is where the display stops,
// not a slot shown): a unit of 30 with 16 .. 64 runs from 08:00 to 08:00 of the next day.
//
// Selected cells are counted from the display start: firstSlot 0 is the first column shown.
// The selected span is therefore
//     start = day + (firstSlot + displayStart) * unit minutes
//     end   = day + (lastSlot + 1 + displayStart) * unit minutes
// and selectionStart()/selectionEnd() give exactly these.
//
// The widget never reads the clock: the program sets the time indicator's moment.
// Its accessible interface is a table: positions are rows named by their captions, items are
// cells named by their captions with their hints as descriptions, the other cells are named by
// their position, time and "свободно"; cells are selected and the cell action run through it
// (see DayPlannerAccessible).
class DayPlanner : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DayPlanner(QWidget* parent = nullptr);
    ~DayPlanner() override;

    // Positions. Caption 0 is the corner caption above the positions' column; captions 1..n
    // name positions 0..n-1, so n captions make n - 1 positions. The selection is cleared
    // when its position goes.
    void setPositionCaptions(const QStringList& captions);
    QStringList positionCaptions() const { return m_captions; }
    QString cornerCaption() const { return m_captions.value(0); }
    QString positionCaption(int position) const { return m_captions.value(position + 1); }
    int positionCount() const { return std::max(0, int(m_captions.size()) - 1); }

    // The time axis (see above). A unit below 1 counts as 1. Changing the axis clears a
    // selection that no longer fits the display.
    void setDay(const QDate& day);
    QDate day() const { return m_day; }
    void setDisplayUnit(int minutes);
    int displayUnit() const { return m_unit; }
    void setDisplayStart(int slot);
    int displayStart() const { return m_displayStart; }
    void setDisplayEnd(int slot);
    int displayEnd() const { return m_displayEnd; }
    // Columns shown: displayEnd - displayStart, at least 0.
    int displaySlotCount() const { return timeAxis().slotCount(); }
    PlannerTimeAxis timeAxis() const;
    // Width of one column in pixels (at least 8); the default fits "00" under a half hour.
    void setSlotWidth(int pixels);
    int slotWidth() const { return m_slotWidth; }

    // The title over the planner and its colour.
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setTitleColor(const QColor& color);
    QColor titleColor() const { return m_titleColor; }

    // The time indicator: a line at the given moment across the cells, while visible and
    // within the display.
    void setTimeIndicatorVisible(bool visible);
    bool isTimeIndicatorVisible() const { return m_indicatorVisible; }
    void setTimeIndicatorTime(const QDateTime& moment);
    QDateTime timeIndicatorTime() const { return m_indicatorTime; }

    // Items. Between beginUpdate() and the matching endUpdate() changes are only gathered;
    // the planner lays out and repaints once at the end. Indices are in order of addition;
    // clearItems() forgets the selected and the focused item without signals.
    void beginUpdate();
    void endUpdate();
    void clearItems();
    int addItem(const PlannerItem& item); // returns its index
    int itemCount() const { return int(m_items.size()); }
    const PlannerItem& item(int index) const { return m_items.at(index); }
    void setItemColors(int index, const QColor& color, const QColor& gradientEnd);
    void setItemCaptionBackground(int index, const QColor& color);

    // The item the user last clicked, and the item that has the focus; -1 when none.
    int selectedItem() const { return m_selectedItem; }
    int focusedItem() const { return m_focusedItem; }
    // Selects the item as a click on it does (-1 unselects), without moving the focus.
    void setSelectedItem(int index);
    // Gives the item the focus (-1 takes it away): itemUnfocused for the previous one, then
    // itemFocused.
    void setFocusedItem(int index);

    // The selected cell range of one position; settable. An invalid selection clears it; a
    // range is put in order and cut to the display, and cleared when nothing of it is left.
    PlannerSelection selection() const { return m_selection; }
    void setSelection(const PlannerSelection& selection);
    void clearSelection() { setSelection({}); }
    QDateTime selectionStart() const; // invalid without a selection
    QDateTime selectionEnd() const;
    // The cell the keys move, (slot, position): the moving end of the range; (-1, -1) without
    // a selection.
    std::pair<int, int> cursorCell() const;

    // What the selected cells are for (the program's "add"): Enter runs it while cells are
    // selected, and assistive technology finds it, by its text, among the actions of the cells
    // and of the planner. Run on a cell outside the selection, it takes that cell alone. The
    // planner does not own it; none by default.
    void setCellAction(QAction* action);
    QAction* cellAction() const { return m_cellAction; }

    // Geometry for the program and its tests, in viewport coordinates as scrolled now.
    const PlannerLayout& layout() const;
    QRect cellRect(int slot, int position) const;
    QRect itemRect(int index) const; // empty when the item is not shown
    // What an item shows of its caption (FitPlannerCaption at the item's width), and how far
    // it runs on beyond the item: 0 when it fits the item; the pixels it takes of the free cells
    // right of it when only its first word shows and that word is wider than the item; -1 when
    // there is no room for that either, and the caption is cut.
    QString shownCaption(int index) const;
    int captionRunOn(int index) const;
    PlannerHit hitTest(QPoint viewportPos) const;
    // Scrolls so that the cell, or the item's start, is in view.
    void ensureCellVisible(int slot, int position);
    void ensureItemVisible(int index);
    // Scrolls the time axis to the moment: in view, with up to an hour before it at the left
    // (never more than a quarter of the view). Until the user scrolls the time axis or another
    // day is set, the moment stays there as the planner's size changes, so that a planner not
    // laid out yet (a window being opened) gets it once it is.
    void scrollToTime(const QDateTime& moment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Bumped whenever items, positions or the axis change (so views of the items, such as the
    // accessible interface, know to rebuild).
    quint64 generation() const { return m_generation; }

signals:
    void itemSelected(int index);
    void itemUnselected(int index);
    void itemFocused(int index);
    void itemUnfocused(int index);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Items, positions or axis changed: the layout is rebuilt when next needed.
    void invalidateLayout();
    // Sizes that follow the font changed.
    void updateMetrics();
    void updateScrollBars();
    // Scrolls to the moment scrollToTime keeps, while there is one and the view has a width.
    void applyScrollTarget();
    QPoint scrollOffset() const;
    QRect toViewport(const QRect& content) const;
    void repaintItem(int index);
    void setSelectionRange(int anchor, int cursor, int position);
    // The first cell shown whole at the top left of the cells, where the keys start a range.
    std::pair<int, int> firstCellInView() const;
    void clampSelectionToDisplay();
    void activateItem(int index);
    // Moves the selection or the focus from one item to another: the old item is told first.
    void moveItemMark(int& mark, int index, void (DayPlanner::*lost)(int),
                      void (DayPlanner::*got)(int), QAccessible::Event event);

    void paintCells(QPainter& p, const QRect& exposed);
    void paintItems(QPainter& p, const QRect& exposed);
    void paintCaptions(QPainter& p, const QRect& exposed);
    void paintHeader(QPainter& p, const QRect& exposed);
    void paintTimeScale(QPainter& p, const QRect& exposed);
    void paintTitle(QPainter& p, const QRect& exposed);
    const QStaticText& elidedCaption(int index, int width) const;

    friend class DayPlannerAccessible;

    QStringList m_captions;
    QDate m_day;
    int m_unit = 30;
    int m_displayStart = 0;
    int m_displayEnd = 48;
    int m_slotWidth = 36;
    QString m_title;
    QColor m_titleColor = QColor(0, 0, 0);
    bool m_indicatorVisible = false;
    QDateTime m_indicatorTime;

    QList<PlannerItem> m_items;
    int m_selectedItem = -1;
    int m_focusedItem = -1;
    PlannerSelection m_selection;
    int m_anchorSlot = -1; // the fixed end of a range the user extends
    int m_cursorSlot = -1; // the moving end
    bool m_dragging = false;
    // The user moved the cell range after the last item took the focus: assistive technology
    // then follows the range's moving end rather than the focused item.
    bool m_cursorFocus = false;
    QPointer<QAction> m_cellAction;

    QDateTime m_scrollTarget;       // the moment scrollToTime keeps in view
    bool m_scrollingItself = false; // the planner, not the user, moves the scroll bars

    int m_updateDepth = 0;
    bool m_updatePending = false;
    quint64 m_generation = 0;

    PlannerMetrics m_metrics;
    int m_captionBarHeight = 18; // the caption strip at the top of an item
    mutable PlannerLayout m_layout;
    mutable bool m_layoutValid = false;
    // Captions as drawn at their bar's width, kept with the layout.
    mutable QList<QStaticText> m_elided;
    mutable QList<int> m_elidedWidth;
    mutable QList<bool> m_elidedOverflow; // only the first word, and it is wider than the item
};
