/*
 * Turns a day's items into rectangles on a grid of time slots by positions, and turns pixels back
 * into slots, positions and items. The time axis maps between moments and slots counted from the
 * display start, as fractions where a moment falls inside a slot. The layout's constructor does
 * all the placing in two passes: horizontal extents come from the axis, then each position's items
 * are sorted and stacked in lanes, which sets the row's height. The lookups after it read the
 * sorted rows and the running row tops, so they depend on the order and sums built there. Caption
 * fitting stands apart and needs only font metrics.
 */
#include "planner/PlannerLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinutesPerDay = 24 * 60;
// The narrowest bar: a zero-length item still shows and can be clicked.
constexpr int kMinItemWidth = 4;

// Rounds down where C++ division rounds toward zero, so minutes before midnight fall on the
// previous day: -30 over 1440 gives -1, not 0.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

// Cuts between words only, at plain spaces; a no-break space keeps a number in one piece. The flag
// is true only when the first word alone is wider than the given width.
PlannerCaptionFit FitPlannerCaption(const QString& caption, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(caption) <= width)
        return {caption, false};
    const QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {QString(), false};
    const QString ellipsis(QChar(0x2026));
    QString shown;
    for (const QString& w : words) {
        const QString longer = shown.isEmpty() ? w : shown + QLatin1Char(' ') + w;
        // The ellipsis is measured with each candidate because it is appended to whatever is kept.
        if (fm.horizontalAdvance(longer + ellipsis) > width)
            break;
        shown = longer;
    }
    if (!shown.isEmpty())
        return {shown + ellipsis, false};
    // The first word alone, without the ellipsis; it overflows where not even it fits.
    return {words.first(), fm.horizontalAdvance(words.first()) > width};
}

// A unit of at least 1 keeps the division in slotOf() from dividing by zero.
PlannerTimeAxis::PlannerTimeAxis(QDate day, int unitMinutes, int displayStart, int displayEnd)
    : m_day(day), m_unit(std::max(1, unitMinutes)), m_start(displayStart), m_end(displayEnd) {}

// With 30-minute units and a display start of 16, slot 0 is 480 minutes, 08:00, and slot 32 is
// 1440 minutes, 00:00 of the next day.
QDateTime PlannerTimeAxis::slotStart(int displaySlot) const {
    const qint64 minutes = qint64(m_start + displaySlot) * m_unit;
    const qint64 days = floorDiv(minutes, kMinutesPerDay);
    const int rest = int(minutes - days * kMinutesPerDay);
    return QDateTime(m_day.addDays(days), QTime(rest / 60, rest % 60));
}

double PlannerTimeAxis::slotOf(const QDateTime& t) const {
    const double minutes =
        double(m_day.daysTo(t.date())) * kMinutesPerDay + t.time().msecsSinceStartOfDay() / 60000.0;
    return minutes / m_unit - m_start;
}

PlannerLayout::PlannerLayout(const PlannerMetrics& metrics, const PlannerTimeAxis& axis,
                             int positionCount, const QList<PlannerItem>& items)
    : m_metrics(metrics), m_axis(axis) {
    positionCount = std::max(0, positionCount);
    const int columns = axis.slotCount();
    const int width = contentWidth();
    const int sw = m_metrics.slotWidth;
    m_placements.resize(items.size());
    m_rows.resize(positionCount);

    for (int i = 0; i < items.size(); ++i) {
        const PlannerItem& it = items[i];
        if (it.position < 0 || it.position >= positionCount || !it.start.isValid() ||
            !it.end.isValid() || columns == 0)
            continue;
        const double s = axis.slotOf(it.start);
        // An end before the start is treated as a zero-length item.
        const double e = std::max(s, axis.slotOf(it.end));
        // The second clause admits a zero-length item exactly at the display start, where e > 0
        // fails.
        const bool meets = (s < columns && e > 0) || (s == e && s >= 0 && s < columns);
        if (!meets)
            continue;
        PlannerPlacement& pl = m_placements[i];
        pl.visible = true;
        pl.clippedAtStart = s < 0;
        pl.clippedAtEnd = e > columns;
        const double cs = std::max(s, 0.0);
        const double ce = std::min(e, double(columns));
        // Both edges are rounded from the same scale, so an item that ends when another starts
        // shares its pixel edge and doesn't overlap it.
        int x1 = int(std::lround(cs * sw));
        int x2 = int(std::lround(ce * sw));
        if (x2 - x1 < kMinItemWidth) {
            // At the right edge the bar grows leftwards instead: with a width of 1728 and x1 at
            // 1727, it covers 1724 to 1728.
            x2 = std::min(width, x1 + kMinItemWidth);
            x1 = std::max(0, x2 - kMinItemWidth);
        }
        pl.rect = QRect(x1, 0, x2 - x1, 0);
        pl.firstSlot = std::min(columns - 1, int(std::floor(cs)));
        // An end on a slot boundary doesn't take the next slot: 2.0 to 6.0 covers slots 2 to 5.
        // The max keeps a zero-length item in its own slot.
        pl.lastSlot = std::max(pl.firstSlot, int(std::ceil(ce)) - 1);
        m_rows[it.position].append(i);
    }

    // Lanes: a group is a run of items, by left edge, each overlapping the run so far; its items
    // take the first lane free at their left edge, and the group's lane count divides the row.
    m_rowTops.resize(positionCount + 1);
    m_rowTops[0] = 0;
    for (int p = 0; p < positionCount; ++p) {
        QList<int>& row = m_rows[p];
        // Lane assignment and the early exit in itemAt() both rely on the order by left edge; the
        // index breaks ties so that equal items keep a fixed order.
        std::sort(row.begin(), row.end(), [&](int a, int b) {
            const QRect& ra = m_placements[a].rect;
            const QRect& rb = m_placements[b].rect;
            if (ra.left() != rb.left())
                return ra.left() < rb.left();
            if (ra.right() != rb.right())
                return ra.right() < rb.right();
            return a < b;
        });
        int maxLanes = 1;
        int groupBegin = 0;
        int groupEnd = 0; // right edge (exclusive) of the group so far
        QList<int> laneEnds;
        auto closeGroup = [&](int end) {
            for (int k = groupBegin; k < end; ++k)
                m_placements[row[k]].laneCount = int(laneEnds.size());
            maxLanes = std::max(maxLanes, int(laneEnds.size()));
        };
        for (int k = 0; k < row.size(); ++k) {
            PlannerPlacement& pl = m_placements[row[k]];
            const int left = pl.rect.left();
            const int right = left + pl.rect.width();
            // Right edges are exclusive, so an item that only touches the group starts a new one.
            if (k > 0 && left >= groupEnd) {
                closeGroup(k);
                groupBegin = k;
                laneEnds.clear();
            }
            int lane = 0;
            // For spans 0–72, 36–108 and 72–144 the lanes are 0, 1 and 0: the third reuses the
            // lane that ends at 72, and the group has two lanes.
            while (lane < laneEnds.size() && laneEnds[lane] > left)
                ++lane;
            if (lane == laneEnds.size())
                laneEnds.append(right);
            else
                laneEnds[lane] = right;
            pl.lane = lane;
            groupEnd = (k == groupBegin) ? right : std::max(groupEnd, right);
        }
        if (!row.isEmpty())
            closeGroup(int(row.size()));
        // The row grows to suit its most crowded group; groups with fewer lanes get taller bars.
        const int height =
            std::max(m_metrics.rowHeight, maxLanes * std::max(1, m_metrics.laneHeight));
        m_rowTops[p + 1] = m_rowTops[p] + height;
        for (int i : row) {
            PlannerPlacement& pl = m_placements[i];
            const int top = m_rowTops[p] + height * pl.lane / pl.laneCount;
            // The same formula gives the next lane's top, so rounding leaves no gaps: height 40 in
            // three lanes splits at 13 and 26.
            const int bottom = m_rowTops[p] + height * (pl.lane + 1) / pl.laneCount;
            // setTop() keeps the bottom edge and so changes the height, hence the height is set
            // after it.
            pl.rect.setTop(top);
            pl.rect.setHeight(bottom - top);
        }
    }
}

QRect PlannerLayout::cellRect(int slot, int position) const {
    return QRect(slot * m_metrics.slotWidth, rowTop(position), m_metrics.slotWidth,
                 rowHeight(position));
}

int PlannerLayout::xOf(const QDateTime& t) const {
    return int(std::lround(m_axis.slotOf(t) * m_metrics.slotWidth));
}

QList<PlannerHourMark> PlannerLayout::hourMarks() const {
    QList<PlannerHourMark> marks;
    const qint64 unit = m_axis.unitMinutes();
    const qint64 first = qint64(m_axis.displayStart()) * unit;
    const qint64 last = qint64(m_axis.displayStart() + slotCount()) * unit;
    // Starts at the first full hour at or after the display start: 45 minutes rounds up to 60. The
    // display's end gets no mark.
    for (qint64 m = floorDiv(first + 59, 60) * 60; m < last; m += 60) {
        const int x = int(std::lround(double(m - first) / double(unit) * m_metrics.slotWidth));
        // Wraps to 0–23 on either side of midnight: minute 1500 gives 1, minute -60 gives 23.
        const qint64 hourOfDay = floorDiv(m, 60) - floorDiv(m, kMinutesPerDay) * 24;
        marks.append({x, QTime(int(hourOfDay), 0)});
    }
    return marks;
}

int PlannerLayout::positionAt(int y) const {
    if (y < 0 || y >= contentHeight())
        return -1;
    // Finds the first top below y and steps back one; with tops 0, 40, 100, y = 40 belongs to row
    // 1.
    const auto it = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), y);
    return int(it - m_rowTops.begin()) - 1;
}

int PlannerLayout::slotAt(int x) const {
    if (x < 0 || x >= contentWidth())
        return -1;
    return x / m_metrics.slotWidth;
}

// Unlike slotAt(), pulls an x outside the grid to the first or last slot; -1 means there are no
// slots.
int PlannerLayout::slotNearest(int x) const {
    if (slotCount() == 0)
        return -1;
    return std::clamp(x < 0 ? 0 : x / m_metrics.slotWidth, 0, slotCount() - 1);
}

int PlannerLayout::itemAt(QPoint content) const {
    const int p = positionAt(content.y());
    if (p < 0)
        return -1;
    for (int i : m_rows[p]) {
        const QRect& r = m_placements[i].rect;
        // Items further on start at least as far right, so none can contain the point.
        if (r.left() > content.x())
            break;
        if (r.contains(content))
            return i;
    }
    return -1;
}

PlannerHit PlannerLayout::hitTest(QPoint viewport, QPoint scroll) const {
    PlannerHit hit;
    const int x = viewport.x();
    const int y = viewport.y();
    if (x < 0 || y < 0)
        return hit;
    if (y < m_metrics.titleHeight) {
        hit.area = PlannerHit::Title;
        return hit;
    }
    // Content coordinates: the captions and header stay put while the grid scrolls under them.
    const int cx = x - m_metrics.captionWidth + scroll.x();
    const int cy = y - m_metrics.gridTop() + scroll.y();
    if (y < m_metrics.gridTop()) {
        if (x < m_metrics.captionWidth) {
            hit.area = PlannerHit::Corner;
        } else if ((hit.slot = slotAt(cx)) >= 0) {
            hit.area = PlannerHit::TimeHeader;
        }
        return hit;
    }
    hit.position = positionAt(cy);
    // A fresh hit drops the -1 or partial fields already filled in.
    if (hit.position < 0)
        return PlannerHit{};
    // Checked before the slot, since in a scrolled view cx can be a valid grid x even under the
    // captions.
    if (x < m_metrics.captionWidth) {
        hit.area = PlannerHit::PositionCaption;
        return hit;
    }
    hit.slot = slotAt(cx);
    if (hit.slot < 0)
        return PlannerHit{};
    hit.area = PlannerHit::Cell;
    hit.item = itemAt(QPoint(cx, cy));
    return hit;
}
