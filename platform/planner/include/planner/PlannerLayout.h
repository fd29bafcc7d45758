#pragma once

#include "planner/PlannerItem.h"

#include <QDate>
#include <QFontMetrics>
#include <QList>
#include <QPoint>
#include <QRect>

// The day planner's geometry without a window: the time axis, the rows and the items' bars are
// plain calculations, so they can be checked as tables and the widget only paints them.

// The time axis of one day. Slot s (absolute) covers [day + s*unit, day + (s+1)*unit); the
// display shows the slots from displayStart up to but not including displayEnd, numbered from 0
// (display slot d is absolute slot displayStart + d). Times are wall-clock times counted from
// midnight of the day, as the program counts them, whatever the time zone does.
class PlannerTimeAxis {
public:
    PlannerTimeAxis() = default;
    PlannerTimeAxis(QDate day, int unitMinutes, int displayStart, int displayEnd);

    QDate day() const { return m_day; }
    int unitMinutes() const { return m_unit; }
    int displayStart() const { return m_start; }
    int displayEnd() const { return m_end; }
    // The number of columns shown (0 when the end is not after the start).
    int slotCount() const { return m_end > m_start ? m_end - m_start : 0; }

    // The start of display slot s; s = slotCount() gives the end of the display.
    QDateTime slotStart(int displaySlot) const;
    QDateTime displayStartTime() const { return slotStart(0); }
    QDateTime displayEndTime() const { return slotStart(slotCount()); }
    // Where t falls, in display slots (fractional; below 0 before the display, above
    // slotCount() after it).
    double slotOf(const QDateTime& t) const;

private:
    QDate m_day;
    int m_unit = 30;
    int m_start = 0;
    int m_end = 0;
};

// Sizes in pixels of the planner's parts: the title band across the top, the hour and minute
// header rows under it, the caption column of the positions on the left, and the cells.
struct PlannerMetrics {
    int titleHeight = 28;
    int hourHeight = 20;
    int minuteHeight = 16;
    int captionWidth = 140;
    int slotWidth = 36;
    int rowHeight = 34;  // of a row without overlapping items
    int laneHeight = 21; // the least height of one of several overlapping items

    int headerTop() const { return titleHeight; }
    // The top of the cells (below title and header), in the viewport.
    int gridTop() const { return titleHeight + hourHeight + minuteHeight; }
    bool operator==(const PlannerMetrics&) const = default;
};

// Where an item is drawn. Rectangles are in content coordinates: (0, 0) is the top left corner
// of the first cell; the caption column and the header are not part of them.
struct PlannerPlacement {
    bool visible = false;        // shown at all: its position exists and it meets the display
    QRect rect;                  // the bar, clipped to the display
    int firstSlot = -1;          // display slots it covers, clipped
    int lastSlot = -1;           // inclusive
    int lane = 0;                // 0 = top
    int laneCount = 1;           // lanes of the group of items it overlaps with
    bool clippedAtStart = false; // it begins before the display
    bool clippedAtEnd = false;   // it runs past the display end
};

// What an item shows of its caption in a width: the caption whole when it fits, else as many
// of its leading words as fit, followed by "…", so that a leading figure (a sum, whose digits a
// non-breaking space keeps together) is never cut. When not even the first word fits, that word
// alone, with overflow set: the planner lets it run on over free cells, or cuts it there.
struct PlannerCaptionFit {
    QString text;
    bool overflow = false;
};
PlannerCaptionFit FitPlannerCaption(const QString& caption, const QFontMetrics& fm, int width);

// A full hour on the time axis and where its line is.
struct PlannerHourMark {
    int x = 0; // content coordinate
    QTime time;
    bool operator==(const PlannerHourMark&) const = default;
};

// What lies under a point of the viewport.
struct PlannerHit {
    enum Area { None, Title, Corner, TimeHeader, PositionCaption, Cell };
    Area area = None;
    int slot = -1;     // display slot (TimeHeader, Cell)
    int position = -1; // (PositionCaption, Cell)
    int item = -1;     // the item under the point (Cell), or -1
    bool operator==(const PlannerHit&) const = default;
};

class PlannerLayout {
public:
    PlannerLayout() = default;
    // Places the items on the axis. Overlapping items of one position (a.start < b.end and
    // b.start < a.end, within the display) share the row as lanes stacked top to bottom; a row
    // grows when its lanes would be lower than the lane height. An item shorter than a few
    // pixels is drawn that wide, so that it can still be seen and clicked.
    PlannerLayout(const PlannerMetrics& metrics, const PlannerTimeAxis& axis, int positionCount,
                  const QList<PlannerItem>& items);

    const PlannerMetrics& metrics() const { return m_metrics; }
    const PlannerTimeAxis& axis() const { return m_axis; }
    int positionCount() const { return int(m_rowTops.size()) - 1; }
    int slotCount() const { return m_axis.slotCount(); }
    int itemCount() const { return int(m_placements.size()); }

    // The size of the cells' area.
    int contentWidth() const { return slotCount() * m_metrics.slotWidth; }
    int contentHeight() const { return m_rowTops.isEmpty() ? 0 : m_rowTops.last(); }
    int rowTop(int position) const { return m_rowTops.at(position); }
    int rowHeight(int position) const {
        return m_rowTops.at(position + 1) - m_rowTops.at(position);
    }
    QRect cellRect(int slot, int position) const;
    // The x of a moment (unclipped).
    int xOf(const QDateTime& t) const;

    const PlannerPlacement& placement(int item) const { return m_placements.at(item); }
    // The visible items of a position, by their left edge.
    const QList<int>& itemsOf(int position) const { return m_rows.at(position); }
    QList<PlannerHourMark> hourMarks() const;

    // Content coordinates to a position or a slot, -1 outside.
    int positionAt(int y) const;
    int slotAt(int x) const;
    // As slotAt, but a point left of the cells gives slot 0 and one right of them the last.
    int slotNearest(int x) const;
    // The visible item whose bar holds the content point, or -1.
    int itemAt(QPoint content) const;
    // A point of the viewport scrolled by `scroll` (the content point shown at the cells'
    // top left corner).
    PlannerHit hitTest(QPoint viewport, QPoint scroll) const;

private:
    PlannerMetrics m_metrics;
    PlannerTimeAxis m_axis;
    QList<int> m_rowTops{0}; // positionCount + 1 edges
    QList<PlannerPlacement> m_placements;
    QList<QList<int>> m_rows;
};
