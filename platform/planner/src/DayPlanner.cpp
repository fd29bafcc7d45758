/*
 * Draws one day as a scrollable grid of positions by time slots and turns mouse and key input into
 * a selected cell range, a selected item and a focused item. Changes that affect geometry end in
 * invalidateLayout(), which drops the cached PlannerLayout, refits the scroll bars and repaints;
 * layout() rebuilds the cache when it is next asked for. Painting, hit testing and scrolling work
 * from that one layout, shifted by the scroll offset, so what is drawn and what is clicked agree.
 * Range changes pass through setSelectionRange() and item marks through moveItemMark(), which
 * repaint, notify the accessible interface and emit the signals.
 */
#include "planner/DayPlanner.h"

#include "DayPlannerAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStaticText>
#include <QToolTip>
#include <cmath>

namespace {

const QColor kCellColor(255, 255, 255);
const QColor kOddRowColor(247, 248, 250);
const QColor kHourLineColor(196, 201, 209);
const QColor kSlotLineColor(229, 232, 237);
const QColor kRowLineColor(214, 218, 224);
const QColor kHeaderColor(240, 242, 245);
const QColor kHeaderLineColor(178, 184, 194);
const QColor kHeaderTextColor(40, 44, 52);
const QColor kMinuteTextColor(110, 116, 128);
const QColor kEmptyColor(226, 228, 232); // below the last row and right of the last column
// The alpha of 80 lets the row's own colour show through; paintCells lays this over the row fill
// and draws the grid lines afterwards, so they stay crisp.
const QColor kSelectionColor(51, 136, 238, 80);
const QColor kSelectionHeaderColor(51, 136, 238, 50);
const QColor kItemBorderColor(90, 96, 106);
const QColor kFocusBorderColor(0, 84, 190);
const QColor kIndicatorColor(220, 30, 30);

// Black or white, whichever reads better on the colour.
QColor textColorOn(const QColor& background) {
    // The weights add up to 1000, so the result stays within 0..255. A background of (220, 30, 30)
    // gives 86 and so white text; the default caption background (240, 240, 240) gives 240 and so
    // black text.
    const int luminance =
        (background.red() * 299 + background.green() * 587 + background.blue() * 114) / 1000;
    return luminance < 128 ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

} // namespace

QColor fromWinColor(int value) {
    // Going through an unsigned value keeps the shifts free of sign bits when the top byte is set.
    // For example 0x000080FF becomes red 255, green 128, blue 0.
    const auto v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

DayPlanner::DayPlanner(QWidget* parent) : QAbstractScrollArea(parent) {
    DayPlannerAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before painting, so the paint methods must fill the
    // exposed area themselves; that is why paintCells also fills the area beyond the last row and
    // column.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The list holds at least the corner caption, which makes positionCount() 0 here.
    m_captions = {QString()};
    // The user scrolling the time axis takes it away from the moment kept in view.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // updateScrollBars and applyScrollTarget raise the flag around their own changes.
        // ensureCellVisible does not, so a key press or a drag that scrolls the time axis also
        // lets go of the kept moment.
        if (!m_scrollingItself)
            m_scrollTarget = {};
    });
    // The layout is not valid yet, so this goes on to invalidateLayout() whatever the sizes turn
    // out to be.
    updateMetrics();
}

DayPlanner::~DayPlanner() = default;

// ---- properties

void DayPlanner::setPositionCaptions(const QStringList& captions) {
    // An empty list would leave no corner caption; one empty string stands in for it, with no
    // positions.
    m_captions = captions.isEmpty() ? QStringList{QString()} : captions;
    clampSelectionToDisplay();
    updateMetrics();
    // Needed besides updateMetrics(), which returns early when the sizes are the same: the number
    // of rows may have changed although the caption column is as wide as before.
    invalidateLayout();
}

// The selection is kept by its columns, so it now names the same times of the new day. Setting the
// same day again returns early and thereby keeps the moment scrollToTime holds.
void DayPlanner::setDay(const QDate& day) {
    if (day == m_day)
        return;
    m_day = day;
    // Cleared before invalidateLayout(), which runs applyScrollTarget() through updateScrollBars()
    // and would scroll to a moment of the old day.
    m_scrollTarget = {};
    invalidateLayout();
}

void DayPlanner::setDisplayUnit(int minutes) {
    // A unit of at least 1 also keeps the divisions by m_unit, as in applyScrollTarget(), from
    // dividing by zero.
    minutes = std::max(1, minutes);
    if (minutes == m_unit)
        return;
    // The number of columns does not depend on the unit, so a selection stays but its times move:
    // column 4 with a display start of 16 begins at 10:00 with a unit of 30 and at 20:00 with a
    // unit of 60.
    m_unit = minutes;
    invalidateLayout();
}

void DayPlanner::setDisplayStart(int slot) {
    if (slot == m_displayStart)
        return;
    m_displayStart = slot;
    // Runs after the new start is stored, since the column count comes from it. A selection that
    // still fits keeps its column numbers: column 0 is 08:00 with a start of 16 and 10:00 with a
    // start of 20, at a unit of 30.
    clampSelectionToDisplay();
    invalidateLayout();
}

void DayPlanner::setDisplayEnd(int slot) {
    if (slot == m_displayEnd)
        return;
    m_displayEnd = slot;
    clampSelectionToDisplay();
    invalidateLayout();
}

PlannerTimeAxis DayPlanner::timeAxis() const {
    // Built from the current fields on each call, so column counts and selection times are right
    // even while the cached layout is out of date.
    return PlannerTimeAxis(m_day, m_unit, m_displayStart, m_displayEnd);
}

void DayPlanner::setSlotWidth(int pixels) {
    m_slotWidth = std::max(8, pixels);
    updateMetrics();
}

void DayPlanner::setTitle(const QString& title) {
    m_title = title;
    // The title has no influence on the metrics, so repainting its band is enough and the layout
    // stays.
    viewport()->update(0, 0, viewport()->width(), m_metrics.titleHeight);
}

void DayPlanner::setTitleColor(const QColor& color) {
    m_titleColor = color;
    viewport()->update(0, 0, viewport()->width(), m_metrics.titleHeight);
}

void DayPlanner::setTimeIndicatorVisible(bool visible) {
    if (visible == m_indicatorVisible)
        return;
    m_indicatorVisible = visible;
    viewport()->update();
}

void DayPlanner::setTimeIndicatorTime(const QDateTime& moment) {
    if (moment == m_indicatorTime)
        return;
    m_indicatorTime = moment;
    if (m_indicatorVisible)
        viewport()->update();
}

// ---- items

void DayPlanner::beginUpdate() {
    // Calls may be nested; only the endUpdate() that brings the depth back to 0 does the gathered
    // work.
    ++m_updateDepth;
}

void DayPlanner::endUpdate() {
    // The test for 0 comes first so that an endUpdate() without a beginUpdate() does not take the
    // depth below 0, which would upset the pairs that follow.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    // Set by invalidateLayout() and by repaintItem(), so a batch that only changed colours also
    // ends in one full rebuild.
    if (m_updatePending) {
        m_updatePending = false;
        invalidateLayout();
    }
}

void DayPlanner::clearItems() {
    m_items.clear();
    // The marks are reset directly rather than through moveItemMark(), because the indices they
    // hold name no item any more.
    m_selectedItem = -1;
    m_focusedItem = -1;
    invalidateLayout();
}

int DayPlanner::addItem(const PlannerItem& item) {
    m_items.append(item);
    // Outside an update this rebuilds the whole layout for each item added, because
    // updateScrollBars() asks for it at once; longer lists belong between beginUpdate() and
    // endUpdate().
    invalidateLayout();
    return int(m_items.size()) - 1;
}

void DayPlanner::setItemColors(int index, const QColor& color, const QColor& gradientEnd) {
    if (index < 0 || index >= m_items.size())
        return;
    m_items[index].color = color;
    m_items[index].gradientEnd = gradientEnd;
    // Colours do not move anything, so the item's area is repainted and the layout kept.
    repaintItem(index);
}

void DayPlanner::setItemCaptionBackground(int index, const QColor& color) {
    if (index < 0 || index >= m_items.size())
        return;
    m_items[index].captionBackground = color;
    repaintItem(index);
}

void DayPlanner::repaintItem(int index) {
    // Within an update the layout may be out of date, and itemRect() would rebuild it after each
    // change; endUpdate() repaints everything instead.
    if (m_updateDepth > 0) {
        m_updatePending = true;
        return;
    }
    const QRect r = itemRect(index);
    if (!r.isEmpty())
        viewport()->update(r.adjusted(-2, -2, 2, 2));
}

void DayPlanner::setSelectedItem(int index) {
    moveItemMark(m_selectedItem, index, &DayPlanner::itemUnselected, &DayPlanner::itemSelected,
                 QAccessible::Selection);
}

void DayPlanner::setFocusedItem(int index) {
    moveItemMark(m_focusedItem, index, &DayPlanner::itemUnfocused, &DayPlanner::itemFocused,
                 QAccessible::Focus);
}

void DayPlanner::moveItemMark(int& mark, int index, void (DayPlanner::*lost)(int),
                              void (DayPlanner::*got)(int), QAccessible::Event event) {
    // An index out of range counts as none, so the mark is either -1 or an existing item when it
    // is set.
    if (index < -1 || index >= m_items.size())
        index = -1;
    if (index == mark)
        return;
    // The mark is changed before any signal goes out, so a handler that asks selectedItem() or
    // focusedItem() already gets the new value.
    const int old = mark;
    mark = index;
    if (old >= 0) {
        repaintItem(old);
        emit(this->*lost)(old);
    }
    // A handler may have changed the items; the new one is announced only while it exists.
    if (index >= 0 && index == mark && index < m_items.size()) {
        // The same code serves both marks; the address tells whether this is the focus. An item
        // taking the focus ends the time in which assistive technology follows the range's moving
        // end.
        if (&mark == &m_focusedItem)
            m_cursorFocus = false;
        repaintItem(index);
        DayPlannerAccessible::notifyItem(this, index, event);
        emit(this->*got)(index);
    }
}

void DayPlanner::activateItem(int index) {
    setSelectedItem(index);
    // Handlers of the selection signals may have cleared items. Without the test, setFocusedItem()
    // would take the vanished index as -1 and remove the focus.
    if (index < m_items.size())
        setFocusedItem(index);
}

// ---- selection

void DayPlanner::setSelection(const PlannerSelection& s) {
    const int columns = displaySlotCount();
    // Puts the ends in order and cuts them to the display. With 48 columns, 60..40 becomes 40..47,
    // while 50..60 gives first 50 and last 47 and is cleared. With no columns last is -1, so the
    // selection is cleared as well.
    const int first = std::max(0, std::min(s.firstSlot, s.lastSlot));
    const int last = std::min(columns - 1, std::max(s.firstSlot, s.lastSlot));
    if (s.position < 0 || s.position >= positionCount() || first > last) {
        setSelectionRange(-1, -1, -1);
        return;
    }
    // The left end becomes the anchor and the right end the cursor, so Shift with an arrow key
    // then moves the right end.
    setSelectionRange(first, last, s.position);
}

void DayPlanner::setSelectionRange(int anchor, int cursor, int position) {
    // Stored before the comparison below, because the same range can come with its ends exchanged:
    // 2 to 5 and 5 to 2 both select 2..5, but the keys go on from a different end.
    m_anchorSlot = anchor;
    m_cursorSlot = cursor;
    PlannerSelection s;
    // The anchor may lie right of the cursor, as when dragging to the left; the public range is
    // kept in order all the same.
    if (position >= 0 && anchor >= 0 && cursor >= 0)
        s = {std::min(anchor, cursor), std::max(anchor, cursor), position};
    if (s == m_selection)
        return;
    const PlannerSelection old = m_selection;
    m_selection = s;
    // The rows of the old and the new range, the header over them and their captions.
    const QRect header(0, m_metrics.headerTop(), viewport()->width(),
                       m_metrics.hourHeight + m_metrics.minuteHeight);
    viewport()->update(header);
    for (const PlannerSelection& r : {old, s}) {
        // When a position has been removed, the old range may name a row the rebuilt layout no
        // longer has, and its edges could not be looked up.
        if (!r.valid() || r.position >= layout().positionCount())
            continue;
        const QRect row = cellRect(0, r.position);
        viewport()->update(QRect(0, row.top(), viewport()->width(), row.height()));
    }
    DayPlannerAccessible::notifySelection(this);
    emit selectionChanged();
}

void DayPlanner::clampSelectionToDisplay() {
    // A range that no longer fits is cleared whole, not trimmed: with 48 columns left, 40..50 goes
    // entirely, whereas setSelection() would cut it to 40..47.
    if (m_selection.valid() &&
        (m_selection.position >= positionCount() || m_selection.lastSlot >= displaySlotCount()))
        setSelectionRange(-1, -1, -1);
}

std::pair<int, int> DayPlanner::cursorCell() const {
    if (!m_selection.valid())
        return {-1, -1};
    const int slot = m_selection.contains(m_cursorSlot, m_selection.position)
                         ? m_cursorSlot
                         : m_selection.lastSlot;
    return {slot, m_selection.position};
}

void DayPlanner::setCellAction(QAction* action) {
    // Held in a QPointer, which turns null when the action is deleted; the test in keyPressEvent
    // then suffices.
    m_cellAction = action;
}

QDateTime DayPlanner::selectionStart() const {
    return m_selection.valid() ? timeAxis().slotStart(m_selection.firstSlot) : QDateTime();
}

QDateTime DayPlanner::selectionEnd() const {
    // lastSlot is inclusive, so the end is the start of the slot after it: last slot 3 with a
    // display start of 16 and a unit of 30 ends at (3 + 1 + 16) * 30 = 600 minutes, that is 10:00.
    return m_selection.valid() ? timeAxis().slotStart(m_selection.lastSlot + 1) : QDateTime();
}

// ---- geometry

void DayPlanner::updateMetrics() {
    // The fonts made here must match those of the paint methods: bold for hours and the corner,
    // 1.2 times bold for the title, 0.85 times for the minutes. A factor changed in one place only
    // makes text and band height disagree.
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);
    QFont titleFont = bold;
    titleFont.setPointSizeF(font().pointSizeF() * 1.2);
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.85);
    const QFontMetrics boldFm(bold);

    PlannerMetrics m;
    m.titleHeight = QFontMetrics(titleFont).height() + 12;
    m.hourHeight = boldFm.height() + 6;
    m.minuteHeight = QFontMetrics(small).height() + 4;
    // Measured in bold because the caption of the selected row is drawn bold; the column then does
    // not change its width as the selection moves.
    int widest = boldFm.horizontalAdvance(cornerCaption());
    for (int p = 0; p < positionCount(); ++p)
        widest = std::max(widest, boldFm.horizontalAdvance(positionCaption(p))); // bold selected
    // The 24 pixels cover the margins of 10 and 8 that paintCaptions leaves, with a little to
    // spare. A widest caption of 150 gives 174; one of 300 stops at 280 and is elided.
    m.captionWidth = std::clamp(widest + 24, 120, 280);
    m.slotWidth = m_slotWidth;
    m.rowHeight = 2 * fm.height() + 4;
    m.laneHeight = fm.height() + 6;
    // Not part of PlannerMetrics, so the comparison below does not see it; it follows the same
    // font height as rowHeight, which changes along with it.
    m_captionBarHeight = fm.height() + 3;
    // Equal sizes alone are not enough to return: changeEvent() marks the layout invalid first so
    // that the prepared captions are rebuilt even when the new font measures the same.
    if (m == m_metrics && m_layoutValid)
        return;
    m_metrics = m;
    invalidateLayout();
}

void DayPlanner::invalidateLayout() {
    // Done even within an update, so that a caller asking for the layout in the middle of one gets
    // the items added so far; only the scroll bars, the repaint and the notice wait.
    m_layoutValid = false;
    ++m_generation;
    if (m_updateDepth > 0) {
        m_updatePending = true;
        return;
    }
    // This calls layout(), so outside an update the layout is valid again when invalidateLayout()
    // returns.
    updateScrollBars();
    viewport()->update();
    DayPlannerAccessible::notifyReset(this);
}

const PlannerLayout& DayPlanner::layout() const {
    if (!m_layoutValid) {
        m_layout = PlannerLayout(m_metrics, timeAxis(), positionCount(), m_items);
        // The caption caches are replaced together with the layout so that their sizes match the
        // items. A width of -1 equals no width asked for, so elidedCaption() fits each caption on
        // first use.
        m_elided = QList<QStaticText>(m_items.size());
        m_elidedWidth = QList<int>(m_items.size(), -1);
        m_elidedOverflow = QList<bool>(m_items.size(), false);
        m_layoutValid = true;
    }
    // The reference is to the cached member itself, so what it shows changes with the next
    // rebuild.
    return m_layout;
}

void DayPlanner::updateScrollBars() {
    // New ranges may move the bars; that is no scrolling of the user's.
    const QScopedValueRollback<bool> itself(m_scrollingItself, true);
    const PlannerLayout& l = layout();
    // The room for cells is the viewport less the caption column and the header; it is held at 0
    // when the widget is smaller than those.
    int w = std::max(0, viewport()->width() - m_metrics.captionWidth);
    int h = std::max(0, viewport()->height() - m_metrics.gridTop());
    // Shown scroll bars take room from the viewport; when everything would fit without them,
    // no range may keep them.
    const QSize room = maximumViewportSize();
    // Otherwise two bars could keep each other. With a caption column of 120 and cells 372 wide, a
    // room of 500 fits them; a vertical bar of 15 would leave 365 and give the horizontal bar a
    // range of 7, though neither bar is needed once both are gone.
    if (l.contentWidth() <= room.width() - m_metrics.captionWidth &&
        l.contentHeight() <= room.height() - m_metrics.gridTop()) {
        w = l.contentWidth();
        h = l.contentHeight();
    }
    horizontalScrollBar()->setRange(0, std::max(0, l.contentWidth() - w));
    // At least 1, so that paging still moves when there is no room for cells.
    horizontalScrollBar()->setPageStep(std::max(1, w));
    horizontalScrollBar()->setSingleStep(m_metrics.slotWidth);
    verticalScrollBar()->setRange(0, std::max(0, l.contentHeight() - h));
    verticalScrollBar()->setPageStep(std::max(1, h));
    verticalScrollBar()->setSingleStep(m_metrics.rowHeight);
    // Comes last because it cuts the wanted position to the ranges just set. It is also how a
    // moment given before the widget had its size is reached once resizeEvent() runs.
    applyScrollTarget();
}

void DayPlanner::scrollToTime(const QDateTime& moment) {
    // An invalid moment lets go of the one kept and leaves the view where it is.
    m_scrollTarget = moment;
    applyScrollTarget();
}

void DayPlanner::applyScrollTarget() {
    // Without any width for cells the moment is kept and tried again at the next
    // updateScrollBars().
    const int view = viewport()->width() - m_metrics.captionWidth;
    if (!m_scrollTarget.isValid() || view <= 0)
        return;
    const QScopedValueRollback<bool> itself(m_scrollingItself, true);
    // The width of one hour in pixels: 36 pixels at a unit of 30 give 72. In a view of 600 the
    // moment then stands 72 pixels from the left; in one of 200 the quarter is less, and it stands
    // at 50.
    const int hour = int(std::lround(60.0 * m_metrics.slotWidth / m_unit));
    const int lead = std::min(hour, view / 4);
    QScrollBar* hb = horizontalScrollBar();
    hb->setValue(std::clamp(layout().xOf(m_scrollTarget) - lead, hb->minimum(), hb->maximum()));
}

QPoint DayPlanner::scrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QRect DayPlanner::toViewport(const QRect& content) const {
    const QPoint s = scrollOffset();
    // With a caption column of 140 and the time axis scrolled by 72, content x 100 appears at
    // viewport x 168.
    return content.translated(m_metrics.captionWidth - s.x(), m_metrics.gridTop() - s.y());
}

QRect DayPlanner::cellRect(int slot, int position) const {
    return toViewport(layout().cellRect(slot, position));
}

QRect DayPlanner::itemRect(int index) const {
    if (index < 0 || index >= layout().itemCount() || !layout().placement(index).visible)
        return {};
    return toViewport(layout().placement(index).rect);
}

PlannerHit DayPlanner::hitTest(QPoint viewportPos) const {
    return layout().hitTest(viewportPos, scrollOffset());
}

void DayPlanner::ensureCellVisible(int slot, int position) {
    const PlannerLayout& l = layout();
    if (position < 0 || position >= l.positionCount() || slot < 0 || slot >= l.slotCount())
        return;
    const QRect c = l.cellRect(slot, position);
    const int w = viewport()->width() - m_metrics.captionWidth;
    const int h = viewport()->height() - m_metrics.gridTop();
    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    // Scrolls no further than needed: a cell hidden at the left is put at the left edge, one
    // hidden at the right at the right edge. A cell from 720 to 756 in a view of 600 scrolled to 0
    // moves the bar to 156.
    if (c.left() < hb->value())
        hb->setValue(c.left());
    else if (c.left() + c.width() > hb->value() + w)
        hb->setValue(c.left() + c.width() - w);
    if (c.top() < vb->value())
        vb->setValue(c.top());
    else if (c.top() + c.height() > vb->value() + h)
        vb->setValue(c.top() + c.height() - h);
}

void DayPlanner::ensureItemVisible(int index) {
    if (index < 0 || index >= layout().itemCount() || !layout().placement(index).visible)
        return;
    // firstSlot is already clipped to the display, so an item that began earlier is shown from the
    // first column on.
    ensureCellVisible(layout().placement(index).firstSlot, m_items[index].position);
}

QSize DayPlanner::sizeHint() const {
    const PlannerLayout& l = layout();
    const int f = 2 * frameWidth();
    // Asks for the whole content up to 32 columns and 15 rows; beyond that the scroll bars serve.
    return {m_metrics.captionWidth + std::min(l.contentWidth(), 32 * m_metrics.slotWidth) + f +
                verticalScrollBar()->sizeHint().width(),
            m_metrics.gridTop() + std::min(l.contentHeight(), 15 * m_metrics.rowHeight) + f};
}

QSize DayPlanner::minimumSizeHint() const {
    return {m_metrics.captionWidth + 4 * m_metrics.slotWidth,
            m_metrics.gridTop() + 2 * m_metrics.rowHeight};
}

// ---- events

void DayPlanner::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The layout does not depend on the widget's size, so only the ranges are worked out again,
    // and a moment kept by scrollToTime is put back in its place.
    updateScrollBars();
}

void DayPlanner::scrollContentsBy(int, int) {
    // The whole viewport is repainted instead of shifting its pixels, because the title stays put,
    // the header moves only sideways and the caption column only up and down.
    viewport()->update();
}

void DayPlanner::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        m_layoutValid = false; // the captions' glyphs are prepared for the old font
        updateMetrics();
    }
}

bool DayPlanner::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const PlannerHit hit = hitTest(he->pos());
        const QString hint = hit.item >= 0 ? m_items[hit.item].hint : QString();
        if (hint.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            // Given the item's rectangle, Qt hides the tip once the pointer leaves the item, so a
            // neighbour can show its own.
            QToolTip::showText(he->globalPos(), hint, viewport(), itemRect(hit.item));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void DayPlanner::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const PlannerHit hit = hitTest(e->position().toPoint());
    if (hit.area != PlannerHit::Cell)
        return;
    // A click on an item leaves the cell range as it is and starts no drag.
    if (hit.item >= 0) {
        activateItem(hit.item);
        return;
    }
    // A click on a free cell leaves the items and starts a range there.
    setFocusedItem(-1);
    setSelectedItem(-1);
    // Anchor and cursor start on the same cell; the anchor then stays while mouseMoveEvent moves
    // the cursor.
    setSelectionRange(hit.slot, hit.slot, hit.position);
    m_cursorFocus = true;
    m_dragging = true;
}

void DayPlanner::mouseMoveEvent(QMouseEvent* e) {
    // The button state is checked as well as the flag, and a handler may have cleared the range
    // during the drag, which leaves no row to extend.
    if (!m_dragging || !(e->buttons() & Qt::LeftButton) || !m_selection.valid()) {
        QAbstractScrollArea::mouseMoveEvent(e);
        return;
    }
    // The range stays in the row it began in, wherever the pointer goes.
    const int x = e->position().toPoint().x() - m_metrics.captionWidth + scrollOffset().x();
    // slotNearest gives the first or last column for a pointer beyond the cells, so dragging over
    // the captions selects up to column 0 rather than losing the range.
    const int slot = layout().slotNearest(x);
    setSelectionRange(m_anchorSlot, slot, m_selection.position);
    // Scrolls along when the pointer is past the edge, one step for each mouse move received.
    ensureCellVisible(slot, m_selection.position);
}

void DayPlanner::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    m_dragging = false;
}

std::pair<int, int> DayPlanner::firstCellInView() const {
    const PlannerLayout& l = layout();
    const QPoint s = scrollOffset();
    int slot = std::max(0, l.slotAt(s.x()));
    // A column partly hidden at the left is passed over unless it is the last one. With columns of
    // 36 and a scroll of 80, slot 2 starts at 72, so slot 3 is taken; rows go the same way. The
    // caller must make sure that there is at least one position, since row 0 is asked for.
    if (slot + 1 < l.slotCount() && l.cellRect(slot, 0).left() < s.x())
        ++slot;
    int position = std::max(0, l.positionAt(s.y()));
    if (position + 1 < l.positionCount() && l.rowTop(position) < s.y())
        ++position;
    return {slot, position};
}

void DayPlanner::keyPressEvent(QKeyEvent* e) {
    const int columns = displaySlotCount();
    const int positions = positionCount();
    const int key = e->key();
    // Without a range or an action, Enter falls through to the base class like any other key not
    // used here.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_selection.valid() && m_cellAction) {
        e->accept();
        m_cellAction->trigger();
        return;
    }
    const bool move = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                      key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End;
    // With an empty grid the keys are passed on; the limits below, such as columns - 1, need at
    // least one column and one position.
    if (!move || columns == 0 || positions == 0) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
    m_cursorFocus = true;
    if (!m_selection.valid()) {
        // The range starts where the user looks: the view may be scrolled to the present.
        const auto [slot, position] = firstCellInView();
        setSelectionRange(slot, slot, position);
        ensureCellVisible(slot, position);
        DayPlannerAccessible::notifyCursor(this);
        return;
    }
    int anchor = m_anchorSlot;
    int cursor = m_cursorSlot;
    if (!m_selection.contains(anchor, m_selection.position) ||
        !m_selection.contains(cursor, m_selection.position)) {
        anchor = m_selection.firstSlot; // set by the program: extend from its right end
        cursor = m_selection.lastSlot;
    }
    int position = m_selection.position;
    // The keys move the cursor end and stop at the edges. From anchor 3 and cursor 6, Left gives
    // cursor 5: with Shift the range becomes 3..5, without it cell 5 alone is selected.
    switch (key) {
    case Qt::Key_Left:
        cursor = std::max(0, cursor - 1);
        break;
    case Qt::Key_Right:
        cursor = std::min(columns - 1, cursor + 1);
        break;
    case Qt::Key_Home:
        cursor = 0;
        break;
    case Qt::Key_End:
        cursor = columns - 1;
        break;
    case Qt::Key_Up:
        position = std::max(0, position - 1);
        break;
    case Qt::Key_Down:
        position = std::min(positions - 1, position + 1);
        break;
    }
    // Shift extends along the row; across rows it carries the range, which stays in one row.
    if (!(e->modifiers() & Qt::ShiftModifier))
        anchor = cursor;
    setSelectionRange(anchor, cursor, position);
    // The moving end is brought into view, not the whole range, which may be wider than the view.
    ensureCellVisible(cursor, position);
    DayPlannerAccessible::notifyCursor(this);
}

// ---- painting

void DayPlanner::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const QRect exposed = e->rect();
    const int w = viewport()->width();
    const int h = viewport()->height();
    const PlannerMetrics& m = m_metrics;
    // The paint methods read m_layout directly, so it has to be brought up to date before any of
    // them runs.
    layout();

    const QRect cells(m.captionWidth, m.gridTop(), w - m.captionWidth, h - m.gridTop());
    const QRect captions(0, m.gridTop(), m.captionWidth, h - m.gridTop());
    const QRect header(0, m.headerTop(), w, m.hourHeight + m.minuteHeight);
    const QRect title(0, 0, w, m.titleHeight);
    // Each part is painted under its own clip, so scrolled cells and bars cannot spill over the
    // captions or the header.
    if (const QRect r = exposed & cells; !r.isEmpty()) {
        p.setClipRect(r);
        paintCells(p, r);
        paintItems(p, r);
    }
    if (const QRect r = exposed & captions; !r.isEmpty()) {
        p.setClipRect(r);
        paintCaptions(p, r);
    }
    if (const QRect r = exposed & header; !r.isEmpty()) {
        p.setClipRect(r);
        paintHeader(p, r);
    }
    if (const QRect r = exposed & title; !r.isEmpty()) {
        p.setClipRect(r);
        paintTitle(p, r);
    }
}

void DayPlanner::paintCells(QPainter& p, const QRect& exposed) {
    const PlannerLayout& l = m_layout;
    const PlannerMetrics& m = m_metrics;
    const QRect all = toViewport(QRect(0, 0, l.contentWidth(), l.contentHeight()));
    // Each pixel is filled once: the rows where there are cells, the rest as empty.
    if (exposed.right() > all.right())
        p.fillRect(QRect(QPoint(all.right() + 1, exposed.top()), exposed.bottomRight()),
                   kEmptyColor);
    if (exposed.bottom() > all.bottom())
        p.fillRect(QRect(QPoint(exposed.left(), all.bottom() + 1), exposed.bottomRight()),
                   kEmptyColor);
    const QRect grid = exposed & all;
    if (grid.isEmpty())
        return;
    // The grid part is not empty and lies within the cells, so the four lookups below find a row
    // or column and do not return -1.
    const QRect content = grid.translated(all.topLeft() * -1);
    const int p0 = l.positionAt(content.top());
    const int p1 = l.positionAt(content.bottom());
    const int s0 = l.slotAt(content.left());
    const int s1 = l.slotAt(content.right());

    for (int pos = p0; pos <= p1; ++pos) {
        const QRect row(grid.left(), all.top() + l.rowTop(pos), grid.width(), l.rowHeight(pos));
        p.fillRect(row, pos % 2 ? kOddRowColor : kCellColor);
    }
    if (m_selection.valid() && m_selection.position >= p0 && m_selection.position <= p1) {
        const QRect first = cellRect(m_selection.firstSlot, m_selection.position);
        const QRect last = cellRect(m_selection.lastSlot, m_selection.position);
        p.fillRect(first.united(last), kSelectionColor);
    }
    for (int s = s0; s <= s1; ++s) {
        const int x = all.left() + s * m.slotWidth;
        // The remainder is taken on minutes since midnight, not on the column: with a display
        // start of 16 and a unit of 30, column 1 is minute 510 and gets the light line, column 2
        // is minute 540 and gets the hour line. The 64-bit product avoids overflow with large
        // units.
        const bool hour = (qint64(m_displayStart + s) * m_unit) % 60 == 0;
        // Grid lines as one-pixel fills: a tall line drawn as a line is rasterized row by row.
        p.fillRect(QRect(x, grid.top(), 1, grid.height()), hour ? kHourLineColor : kSlotLineColor);
    }
    for (int pos = p0; pos <= p1; ++pos) {
        const int y = all.top() + l.rowTop(pos) + l.rowHeight(pos) - 1;
        p.fillRect(QRect(grid.left(), y, grid.width(), 1), kRowLineColor);
    }
    if (hasFocus() && m_selection.valid() && m_cursorSlot >= 0) {
        p.setPen(QPen(kFocusBorderColor, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so it is
        // shrunk to stay inside the cell.
        p.drawRect(cellRect(m_cursorSlot, m_selection.position).adjusted(0, 0, -1, -1));
    }
}

const QStaticText& DayPlanner::elidedCaption(int index, int width) const {
    // One width is remembered per item. Fitting and preparing the text costs far more than drawing
    // it, and repainting while scrolling asks for the same width again.
    if (m_elidedWidth[index] != width) {
        QStaticText& t = m_elided[index];
        const PlannerCaptionFit fit =
            FitPlannerCaption(m_items[index].caption, fontMetrics(), width);
        t.setText(fit.text);
        m_elidedOverflow[index] = fit.overflow;
        // Without this QStaticText guesses the format, and a caption that looks like markup would
        // be drawn as rich text.
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), font());
        m_elidedWidth[index] = width;
    }
    return m_elided[index];
}

QString DayPlanner::shownCaption(int index) const {
    // Must come before elidedCaption(), because layout() also gives the caption caches their size.
    // The index has to name an existing item.
    const PlannerLayout& l = layout();
    // The same width that paintItems uses: its bar is inset by 1 on each side and the text by 4
    // more, 10 in all. If the two differed, they would keep overwriting each other's cached fit.
    // An item that is not shown has an empty rectangle and so gives an empty text.
    const int textWidth = l.placement(index).rect.width() - 10;
    return textWidth > 4 ? elidedCaption(index, textWidth).text() : QString();
}

int DayPlanner::captionRunOn(int index) const {
    const PlannerLayout& l = layout();
    const PlannerPlacement& pl = l.placement(index);
    const int textWidth = pl.rect.width() - 10;
    // Nothing is drawn in so little room or for an empty caption, so nothing can run on.
    if (textWidth <= 4 || m_items[index].caption.isEmpty())
        return 0;
    const QStaticText& t = elidedCaption(index, textWidth);
    // The flag is only current after the elidedCaption() call above has fitted the caption at this
    // width.
    if (!m_elidedOverflow[index])
        return 0;
    // The free cells right of the item, level with its caption, up to the next item there.
    const int barBottom = pl.rect.top() + std::min(m_captionBarHeight, pl.rect.height());
    // QRect::right() is the last pixel inside, hence the 1: a bar at 100 of width 40 has its right
    // at 139, and with cells 372 wide there are 232 pixels after it.
    int free = l.contentWidth() - pl.rect.right() - 1;
    for (int j : l.itemsOf(m_items[index].position)) {
        const QRect o = l.placement(j).rect;
        // Only items that begin right of this one and reach the height of its caption strip block
        // the text; one in a lower lane leaves it free.
        if (j != index && l.placement(j).visible && o.left() > pl.rect.right() &&
            o.top() < barBottom && o.bottom() >= pl.rect.top())
            free = std::min(free, o.left() - pl.rect.right() - 1);
    }
    // Counted from the end of the text's room, not from the bar's edge. A word of 52 in a room of
    // 30 runs 22 beyond and needs 26 free pixels, because 4 are kept clear before the next item.
    const int beyond = int(std::ceil(t.size().width())) - textWidth;
    return beyond + 4 <= free ? beyond : -1;
}

void DayPlanner::paintItems(QPainter& p, const QRect& exposed) {
    const PlannerLayout& l = m_layout;
    const QPoint origin = toViewport(QRect()).topLeft();
    const QRect content = exposed.translated(-origin);
    // This is -1 when the exposed part begins below the last row; the loop then draws no items,
    // but the time indicator is still considered.
    const int p0 = l.positionAt(std::max(0, content.top()));
    const int p1 = content.bottom() >= l.contentHeight() ? l.positionCount() - 1
                                                         : l.positionAt(content.bottom());
    const QFontMetrics fm = fontMetrics();
    for (int pos = std::max(0, p0); p0 >= 0 && pos <= p1; ++pos) {
        for (int i : l.itemsOf(pos)) {
            const PlannerPlacement& pl = l.placement(i);
            // The items of a row come in order of their left edge, so none after this one can
            // reach the exposed part either.
            if (pl.rect.left() > content.right())
                break;
            // A caption whose first word runs on over the free cells beyond the item.
            const int runOn = captionRunOn(i);
            // The run-on is included because the exposed part may hold only the free cells beyond
            // the bar, where the end of the caption must be redrawn.
            if (!pl.rect.adjusted(0, 0, std::max(0, runOn) + 4, 0).intersects(content))
                continue;
            const PlannerItem& it = m_items[i];
            // The inset of one pixel on each side keeps a gap between bars that touch; the minimum
            // below keeps a very narrow bar visible in spite of it.
            QRect r = pl.rect.translated(origin).adjusted(1, 1, -1, -1);
            if (r.width() < 2)
                r.setWidth(2);
            if (it.color == it.gradientEnd) {
                p.fillRect(r, it.color);
            } else {
                QLinearGradient g(r.topLeft(), r.bottomLeft());
                g.setColorAt(0, it.color);
                g.setColorAt(1, it.gradientEnd);
                p.fillRect(r, g);
            }
            const QRect bar(r.left(), r.top(), r.width(), std::min(m_captionBarHeight, r.height()));
            p.fillRect(bar, it.captionBackground);
            const bool focused = i == m_focusedItem;
            p.setBrush(Qt::NoBrush);
            if (focused) {
                p.setPen(QPen(kFocusBorderColor, 2));
                // A pen of 2 lies on both sides of its line, so the frame is moved inwards to keep
                // it within the bar.
                p.drawRect(r.adjusted(1, 1, -1, -1));
            } else {
                p.setPen(kItemBorderColor);
                p.drawRect(r.adjusted(0, 0, -1, -1));
                p.drawLine(bar.left(), bar.bottom(), bar.right(), bar.bottom());
            }
            const int textWidth = r.width() - 8;
            if (textWidth > 4 && !it.caption.isEmpty()) {
                // Centres the line in the caption strip: a strip of 19 and a font height of 16
                // give an offset of 2. drawStaticText starts at this top, while drawText wants the
                // baseline, hence the ascent added there.
                const int top = bar.top() + (bar.height() - fm.height() + 1) / 2;
                const QPoint at(bar.left() + 4, top);
                p.setPen(textColorOn(it.captionBackground));
                if (runOn == 0) {
                    p.drawStaticText(at, elidedCaption(i, textWidth));
                } else if (runOn < 0) {
                    // No room beside the item either: cut as it must be.
                    p.drawText(at.x(), top + fm.ascent(),
                               fm.elidedText(it.caption, Qt::ElideRight, textWidth));
                } else {
                    // Over the item in the caption's colour, beyond it on the cells.
                    const QStaticText& t = elidedCaption(i, textWidth);
                    // The word is drawn twice at the same place under two clips, since white text
                    // that reads well on a dark caption would vanish on the white cells. Restoring
                    // brings back the clip of the exposed part for the items that follow.
                    p.save();
                    p.setClipRect(bar);
                    p.drawStaticText(at, t);
                    p.setClipRect(QRect(bar.right() + 1, bar.top(), runOn + 8, bar.height()));
                    p.setPen(textColorOn(kCellColor));
                    p.drawStaticText(at, t);
                    p.restore();
                }
            }
        }
    }
    // Drawn after the items so that the line crosses over them. xOf() does not clip, so moments
    // outside the display are dropped by the range check.
    if (m_indicatorVisible && m_indicatorTime.isValid()) {
        const int x = l.xOf(m_indicatorTime);
        if (x >= 0 && x <= l.contentWidth()) {
            const int vx = origin.x() + x;
            const int bottom = std::min(exposed.bottom(), origin.y() + l.contentHeight() - 1);
            p.fillRect(QRect(vx - 1, exposed.top(), 2, bottom - exposed.top() + 1),
                       kIndicatorColor);
        }
    }
}

void DayPlanner::paintCaptions(QPainter& p, const QRect& exposed) {
    const PlannerLayout& l = m_layout;
    const PlannerMetrics& m = m_metrics;
    p.fillRect(exposed, kHeaderColor);
    const int top = m.gridTop() - scrollOffset().y();
    const int p0 = l.positionAt(std::max(0, exposed.top() - top));
    const int p1 = l.positionAt(exposed.bottom() - top);
    // -1 means that the exposed part ends below the last row, so rows are drawn up to the last
    // one.
    const int last = p1 < 0 ? l.positionCount() - 1 : p1;
    QFont bold = font();
    bold.setBold(true);
    for (int pos = std::max(0, p0); p0 >= 0 && pos <= last; ++pos) {
        const QRect row(0, top + l.rowTop(pos), m.captionWidth, l.rowHeight(pos));
        const bool selected = m_selection.valid() && m_selection.position == pos;
        if (selected)
            p.fillRect(row, kSelectionHeaderColor);
        p.setPen(kHeaderLineColor);
        p.drawLine(row.left(), row.bottom(), row.right(), row.bottom());
        p.setFont(selected ? bold : font());
        p.setPen(kHeaderTextColor);
        const QRect text = row.adjusted(10, 0, -8, 0);
        p.drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(p.font()).elidedText(positionCaption(pos), Qt::ElideRight, text.width()));
    }
    p.setFont(font());
    // Drawn over the whole exposed height, so the column's edge also continues below the last row.
    p.fillRect(QRect(m.captionWidth - 1, exposed.top(), 1, exposed.height()), kHeaderLineColor);
}

void DayPlanner::paintHeader(QPainter& p, const QRect& exposed) {
    const PlannerMetrics& m = m_metrics;
    const int top = m.headerTop();
    const int bottom = m.gridTop() - 1;
    p.fillRect(exposed, kHeaderColor);
    const QRect scale(m.captionWidth, top, std::max(0, viewport()->width() - m.captionWidth),
                      m.hourHeight + m.minuteHeight);
    // The scale gets a clip of its own, because scrolled labels and ticks would otherwise run into
    // the corner; the wider clip is then put back for the corner and the bottom line.
    if (const QRect r = exposed & scale; !r.isEmpty()) {
        p.setClipRect(r);
        paintTimeScale(p, r);
        p.setClipRect(exposed);
    }
    p.setPen(kHeaderLineColor);
    p.drawLine(exposed.left(), bottom, exposed.right(), bottom);

    // The corner: the positions' column caption.
    const QRect corner(0, top, m.captionWidth, m.hourHeight + m.minuteHeight);
    if (corner.intersects(exposed)) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(kHeaderLineColor);
        p.drawLine(corner.right(), corner.top(), corner.right(), corner.bottom());
        p.setPen(kHeaderTextColor);
        const QRect text = corner.adjusted(10, 0, -8, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(bold).elidedText(cornerCaption(), Qt::ElideRight, text.width()));
        p.setFont(font());
    }
}

void DayPlanner::paintTimeScale(QPainter& p, const QRect& exposed) {
    const PlannerLayout& l = m_layout;
    const PlannerMetrics& m = m_metrics;
    const int top = m.headerTop();
    const int minuteTop = top + m.hourHeight;
    const int bottom = m.gridTop() - 1;
    // The viewport x of the first column, which becomes negative when scrolled: a caption column
    // of 140 and a scroll of 200 give -60.
    const int left = m.captionWidth - scrollOffset().x();
    if (l.slotCount() == 0)
        return;

    QFont bold = font();
    bold.setBold(true);
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.85);
    const QFontMetrics boldFm(bold);
    const QFontMetrics smallFm(small);

    if (m_selection.valid()) {
        const int x1 = left + m_selection.firstSlot * m.slotWidth;
        const int x2 = left + (m_selection.lastSlot + 1) * m.slotWidth;
        p.fillRect(QRect(x1, minuteTop, x2 - x1, m.minuteHeight), kSelectionHeaderColor);
    }
    // Minutes of each slot under the hours, when they fit.
    p.setFont(small);
    const bool minutes = smallFm.horizontalAdvance(QStringLiteral("00")) + 4 <= m.slotWidth;
    // slotNearest is used rather than slotAt, which gives -1 beyond the cells, so an exposed part
    // reaching past the last column still draws the columns it covers.
    const int s0 = l.slotNearest(exposed.left() - left);
    const int s1 = l.slotNearest(exposed.right() - left);
    for (int s = s0; s <= s1; ++s) {
        const int x = left + s * m.slotWidth;
        const QTime t = l.axis().slotStart(s).time();
        p.setPen(t.minute() == 0 ? kHeaderLineColor : kSlotLineColor.darker(115));
        // Full hours get a tick over the whole minute row, other slots one over its lower half.
        p.drawLine(x, minuteTop + (t.minute() == 0 ? 0 : m.minuteHeight / 2), x, bottom);
        if (minutes) {
            p.setPen(kMinuteTextColor);
            p.drawText(QRect(x, minuteTop, m.slotWidth, m.minuteHeight), Qt::AlignCenter,
                       t.toString(QStringLiteral("mm")));
        }
    }
    p.setPen(kHeaderLineColor);
    p.drawLine(exposed.left(), minuteTop, exposed.right(), minuteTop);

    // Hours: a line at each full hour with its label beside it, thinned out when they crowd.
    p.setFont(bold);
    const int labelWidth = boldFm.horizontalAdvance(QStringLiteral("00:00")) + 10;
    const int hourWidth = std::max(1, 60 * m.slotWidth / std::max(1, m_unit));
    // Hours per label, rounded up. Columns of 8 at a unit of 30 make an hour 16 wide, so a label
    // of 50 needs every 4th hour. The remainder is taken on the clock hour, so labels stand at 00,
    // 04, 08 wherever the display starts.
    const int every = std::max(1, (labelWidth + hourWidth - 1) / hourWidth);
    for (const PlannerHourMark& mark : l.hourMarks()) {
        const int x = left + mark.x;
        // The label stands right of its line, so a mark is still drawn when its line is left of
        // the exposed part but its label may reach in.
        if (x > exposed.right() || x + labelWidth < exposed.left())
            continue;
        p.setPen(kHeaderLineColor);
        p.drawLine(x, top, x, bottom);
        if (mark.time.hour() % every != 0)
            continue;
        p.setPen(kHeaderTextColor);
        p.drawText(QRect(x + 4, top, labelWidth, m.hourHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   mark.time.toString(QStringLiteral("HH:mm")));
    }
    p.setFont(font());

    if (m_indicatorVisible && m_indicatorTime.isValid()) {
        const int x = l.xOf(m_indicatorTime);
        if (x >= 0 && x <= l.contentWidth()) {
            const int vx = left + x;
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kIndicatorColor);
            // A triangle whose tip meets the bottom of the header where the line in the cells
            // begins; it uses the same position as paintItems, so both move together.
            const QPoint tri[] = {{vx - 5, bottom - 6}, {vx + 5, bottom - 6}, {vx, bottom}};
            p.drawPolygon(tri, 3);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setBrush(Qt::NoBrush);
        }
    }
}

void DayPlanner::paintTitle(QPainter& p, const QRect& exposed) {
    const QRect r(0, 0, viewport()->width(), m_metrics.titleHeight);
    // The gradient spans the whole band, not just the exposed part, so a partial repaint matches
    // the shades already there.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(252, 252, 253));
    g.setColorAt(1, QColor(232, 235, 240));
    p.fillRect(exposed, g);
    p.setPen(kHeaderLineColor);
    p.drawLine(exposed.left(), r.bottom(), exposed.right(), r.bottom());
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(font().pointSizeF() * 1.2);
    p.setFont(f);
    p.setPen(m_titleColor);
    p.drawText(r.adjusted(10, 0, -10, 0), Qt::AlignCenter,
               QFontMetrics(f).elidedText(m_title, Qt::ElideRight, r.width() - 20));
    p.setFont(font());
}
