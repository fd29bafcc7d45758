/*
 * Checks the planner's geometry without drawing anything: date-times become fractional slots on a
 * time axis, slots become pixel rectangles in rows and lanes, and viewport points are resolved
 * back to slots, positions and items. The layout tests pass a set of metrics, an axis, a row count
 * and items to a PlannerLayout and then only query it. Most of them share one 48-column axis and
 * one set of small metrics, so the expected pixels can be worked out by hand. The last test is
 * separate and fits caption text to a width with font metrics. No state is carried between tests,
 * so their order does not matter.
 */
#include "planner/PlannerLayout.h"

#include <gtest/gtest.h>

namespace {

const QDate kDay(2026, 12, 17);

// The offset counts days from kDay and may be negative. QTime accepts hours 0 to 23 only, so the
// midnight that ends the day is written at(1, 0), not at(0, 24).
QDateTime at(int dayOffset, int hour, int minute = 0) {
    return QDateTime(kDay.addDays(dayOffset), QTime(hour, minute));
}

// The three header heights add up to 45, which is where the rows start in viewport coordinates;
// the hit test's points depend on that sum and on captionWidth. With 30-minute columns, a
// slotWidth of 20 makes an hour 40 pixels wide.
PlannerMetrics smallMetrics() {
    PlannerMetrics m;
    m.titleHeight = 20;
    m.hourHeight = 15;
    m.minuteHeight = 10;
    m.captionWidth = 100;
    m.slotWidth = 20;
    m.rowHeight = 30;
    m.laneHeight = 20;
    return m;
}

// The journal's day with TIME_STEP 30 and TIME_HOUR_START 8: 08:00 to 08:00 of the next day.
PlannerTimeAxis journalAxis() {
    // Start and end are counted in units from midnight: 16 * 30 min is 08:00, and 64 * 30 min is
    // 32 hours, or 08:00 the next day. That leaves 48 columns.
    return PlannerTimeAxis(kDay, 30, 16, 64);
}

// Start and end are stored as given, without ordering them, so that a case can pass an item that
// ends before it starts.
PlannerItem span(QDateTime start, QDateTime end, int position = 0) {
    PlannerItem it;
    it.start = start;
    it.end = end;
    it.position = position;
    return it;
}

} // namespace

TEST(PlannerTimeAxis, SlotsMapToTimesOfTheDay) {
    struct Case {
        int unit, start, end;
        int columns;
        QDateTime first, last, displayEnd;
    };
    // The end index is exclusive, so the last column starts one unit before displayEnd: with unit
    // 45 and end 32 the display ends at 24:00 and the last column starts at 23:15. An end at or
    // before the start gives no columns and a display end equal to its start.
    const Case cases[] = {
        {30, 16, 64, 48, at(0, 8), at(1, 7, 30), at(1, 8)},
        {45, 8, 32, 24, at(0, 6), at(0, 23, 15), at(1, 0)}, // k = 60 div 45 = 1
        {60, 0, 24, 24, at(0, 0), at(0, 23), at(1, 0)},
        {15, 40, 136, 96, at(0, 10), at(1, 9, 45), at(1, 10)},
        {30, 16, 16, 0, at(0, 8), at(0, 8), at(0, 8)},
        {30, 20, 10, 0, at(0, 10), at(0, 10), at(0, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.start << ".." << c.end);
        const PlannerTimeAxis axis(kDay, c.unit, c.start, c.end);
        EXPECT_EQ(axis.slotCount(), c.columns);
        EXPECT_EQ(axis.displayStartTime(), c.first);
        // An empty axis has no last column, so max() asks for slot 0 instead of -1, and the
        // expected value is the display start.
        EXPECT_EQ(axis.slotStart(std::max(0, c.columns - 1)), c.last);
        EXPECT_EQ(axis.displayEndTime(), c.displayEnd);
    }
}

TEST(PlannerTimeAxis, TimesMapToFractionalSlots) {
    // The slot is the distance from 08:00 divided by 30 minutes and is not clamped: 09:15 is 75 /
    // 30 = 2.5, while times outside the display give negative values or values of 48 and above.
    const PlannerTimeAxis axis = journalAxis();
    const struct {
        QDateTime t;
        double slot;
    } cases[] = {
        {at(0, 8), 0.0},     {at(0, 9, 15), 2.5}, {at(0, 7), -2.0},
        {at(1, 8), 48.0},    {at(1, 9), 50.0},    {at(0, 23, 10), 30.0 + 1.0 / 3.0},
        {at(-1, 23), -18.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(axis.slotOf(c.t), c.slot) << c.t.toString().toStdString();
}

TEST(PlannerLayout, ItemsArePlacedOnTheAxisAndClippedToTheDisplay) {
    struct Case {
        const char* what;
        QDateTime start, end;
        int position;
        bool visible;
        int x, width, firstSlot, lastSlot;
        bool clippedAtStart, clippedAtEnd;
    };
    // Both edges are rounded separately: 08:10 to 08:20 runs from 6.67 to 13.33 pixels, giving x 7
    // and width 13 - 7 = 6. Zero or negative lengths still get 4 pixels at their start. lastSlot
    // is inclusive, so an item ending exactly on a column border does not claim the next column:
    // 08:00 to 09:00 covers slots 0 and 1.
    const Case cases[] = {
        {"first hour", at(0, 8), at(0, 9), 0, true, 0, 40, 0, 1, false, false},
        {"across midnight", at(0, 23), at(1, 1), 1, true, 600, 80, 30, 33, false, false},
        {"began before the display", at(0, 7), at(0, 8, 30), 0, true, 0, 20, 0, 0, true, false},
        {"cut at D_B + 25 h", at(1, 7), at(1, 9), 0, true, 920, 40, 46, 47, false, true},
        {"ends exactly at the display end", at(1, 7), at(1, 8), 0, true, 920, 40, 46, 47, false,
         false},
        {"wholly after", at(1, 8), at(1, 9), 0, false, 0, 0, -1, -1, false, false},
        {"wholly before", at(0, 6), at(0, 7), 0, false, 0, 0, -1, -1, false, false},
        {"ends where the display begins", at(0, 7), at(0, 8), 0, false, 0, 0, -1, -1, false, false},
        {"no such position", at(0, 9), at(0, 10), 2, false, 0, 0, -1, -1, false, false},
        {"zero length", at(0, 10), at(0, 10), 0, true, 80, 4, 4, 4, false, false},
        {"inside one slot", at(0, 8, 10), at(0, 8, 20), 0, true, 7, 6, 0, 0, false, false},
        {"over parts of three columns", at(0, 8, 15), at(0, 9, 15), 1, true, 10, 40, 0, 2, false,
         false},
        {"end before start", at(0, 12), at(0, 11), 0, true, 160, 4, 8, 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two rows exist, so position 2 is the first one outside the layout.
        const PlannerLayout l(smallMetrics(), journalAxis(), 2, {span(c.start, c.end, c.position)});
        const PlannerPlacement& p = l.placement(0);
        EXPECT_EQ(p.visible, c.visible);
        // An item that is not visible must also be absent from its row's list; its rectangle and
        // slots are not compared.
        if (!c.visible) {
            EXPECT_TRUE(l.itemsOf(0).isEmpty());
            continue;
        }
        EXPECT_EQ(p.rect.x(), c.x);
        EXPECT_EQ(p.rect.width(), c.width);
        // A lone item has one lane and so fills the full height of its row.
        EXPECT_EQ(p.rect.top(), l.rowTop(c.position));
        EXPECT_EQ(p.rect.height(), l.rowHeight(c.position));
        EXPECT_EQ(p.firstSlot, c.firstSlot);
        EXPECT_EQ(p.lastSlot, c.lastSlot);
        EXPECT_EQ(p.clippedAtStart, c.clippedAtStart);
        EXPECT_EQ(p.clippedAtEnd, c.clippedAtEnd);
        EXPECT_LE(p.rect.x() + p.rect.width(), l.contentWidth());
    }
}

TEST(PlannerLayout, OverlappingItemsOfARowAreStackedInLanes) {
    struct Span {
        int from, to; // hours of the day
    };
    struct Case {
        const char* what;
        QList<Span> spans;
        QList<int> lanes, laneCounts;
        int rowHeight;
    };
    // rowHeight 30, laneHeight 20: two lanes make the row 40 high, three 60.
    const Case cases[] = {
        {"apart", {{9, 10}, {11, 12}}, {0, 0}, {1, 1}, 30},
        {"touching ends do not overlap", {{9, 10}, {10, 11}}, {0, 0}, {1, 1}, 30},
        {"two overlap", {{9, 11}, {10, 12}}, {0, 1}, {2, 2}, 40},
        {"a chain reuses the freed lane",
         {{10, 12}, {11, 13}, {12, 14}, {15, 16}},
         {0, 1, 0, 0},
         {2, 2, 2, 1},
         40},
        {"three at once", {{9, 12}, {10, 12}, {11, 12}}, {0, 1, 2}, {3, 3, 3}, 60},
        {"given out of order", {{12, 14}, {9, 13}}, {1, 0}, {2, 2}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<PlannerItem> items;
        for (const Span& s : c.spans)
            items.append(span(at(0, s.from), at(0, s.to), 1));
        items.append(span(at(0, 9), at(0, 12), 0)); // another row is not concerned
        const PlannerLayout l(smallMetrics(), journalAxis(), 2, items);
        EXPECT_EQ(l.rowHeight(0), 30);
        EXPECT_EQ(l.rowHeight(1), c.rowHeight);
        EXPECT_EQ(l.rowTop(1), 30);
        EXPECT_EQ(l.contentHeight(), 30 + c.rowHeight);
        for (int i = 0; i < c.spans.size(); ++i) {
            const PlannerPlacement& p = l.placement(i);
            EXPECT_EQ(p.lane, c.lanes[i]) << i;
            EXPECT_EQ(p.laneCount, c.laneCounts[i]) << i;
            // The height is divided by the lane count of the item's own overlapping group, not the
            // row's maximum. In the chain, the first three items are 20 high and the 15-16 item
            // takes all 40.
            const int h = c.rowHeight / p.laneCount;
            EXPECT_EQ(p.rect.top(), 30 + p.lane * h) << i;
            EXPECT_EQ(p.rect.height(), h) << i;
        }
        // The item of row 0 was appended last, so its index equals the number of spans.
        EXPECT_EQ(l.placement(int(c.spans.size())).laneCount, 1);
    }
}

TEST(PlannerLayout, HourMarksFollowTheUnit) {
    const PlannerLayout half(smallMetrics(), journalAxis(), 1, {});
    const QList<PlannerHourMark> h = half.hourMarks();
    // A fatal assertion, because the lines below index up to 23. The display end at 08:00 gets no
    // mark of its own, hence 24 and not 25.
    ASSERT_EQ(h.size(), 24);
    EXPECT_EQ(h[0], (PlannerHourMark{0, QTime(8, 0)}));
    EXPECT_EQ(h[1], (PlannerHourMark{40, QTime(9, 0)}));
    EXPECT_EQ(h[16], (PlannerHourMark{640, QTime(0, 0)}));
    EXPECT_EQ(h[23], (PlannerHourMark{920, QTime(7, 0)}));

    // 45-minute columns from 06:00: hours fall inside columns.
    const PlannerLayout odd(smallMetrics(), PlannerTimeAxis(kDay, 45, 9, 32), 1, {});
    // The axis starts at 9 * 45 min = 06:45. 07:00 is a third of a column in, 6.67 pixels, rounded
    // to 7; 08:00 is 75 / 45 * 20 = 33.3, rounded to 33.
    const QList<PlannerHourMark> o = odd.hourMarks();
    ASSERT_EQ(o.size(), 17); // 07:00 .. 23:00; the display begins at 06:45
    EXPECT_EQ(o[0], (PlannerHourMark{7, QTime(7, 0)}));
    EXPECT_EQ(o[1], (PlannerHourMark{33, QTime(8, 0)}));
    EXPECT_EQ(o.last().time, QTime(23, 0));
}

TEST(PlannerLayout, PointsHitTheirParts) {
    // Cells start at (100, 45) in the viewport; rows are 30 high; item 0 covers 09:00-10:00
    // (columns 2 and 3) of position 1.
    const PlannerLayout l(smallMetrics(), journalAxis(), 2, {span(at(0, 9), at(0, 10), 1)});
    using H = PlannerHit;
    // Scroll is added after the caption and header are subtracted: x 105 scrolled by 20 is content
    // x 25, slot 1. Right and bottom edges are exclusive: item 0 spans content x 40 to 80, so
    // viewport x 179 hits it and 180 does not, and y 105 is already below the second row.
    const struct {
        QPoint point, scroll;
        PlannerHit hit;
    } cases[] = {
        {{5, 5}, {}, {H::Title, -1, -1, -1}},
        {{50, 30}, {}, {H::Corner, -1, -1, -1}},
        {{100, 30}, {}, {H::TimeHeader, 0, -1, -1}},
        {{139, 40}, {}, {H::TimeHeader, 1, -1, -1}},
        {{50, 45}, {}, {H::PositionCaption, -1, 0, -1}},
        {{50, 75}, {}, {H::PositionCaption, -1, 1, -1}},
        {{50, 105}, {}, {H::None, -1, -1, -1}},
        {{105, 50}, {}, {H::Cell, 0, 0, -1}},
        {{145, 80}, {}, {H::Cell, 2, 1, 0}},
        {{179, 104}, {}, {H::Cell, 3, 1, 0}},
        {{180, 80}, {}, {H::Cell, 4, 1, -1}},
        {{145, 50}, {}, {H::Cell, 2, 0, -1}},
        {{105, 50}, {20, 30}, {H::Cell, 1, 1, -1}},
        {{105, 50}, {40, 30}, {H::Cell, 2, 1, 0}},
        {{100 + 48 * 20 + 5, 50}, {}, {H::None, -1, -1, -1}},
        {{-1, 50}, {}, {H::None, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y() << " scrolled "
                                        << c.scroll.x() << "," << c.scroll.y());
        const PlannerHit h = l.hitTest(c.point, c.scroll);
        EXPECT_EQ(h.area, c.hit.area);
        EXPECT_EQ(h.slot, c.hit.slot);
        EXPECT_EQ(h.position, c.hit.position);
        EXPECT_EQ(h.item, c.hit.item);
    }
    // Takes a content x, without the caption width, and clamps to the existing columns 0 to 47,
    // where hitTest would report None.
    EXPECT_EQ(l.slotNearest(-50), 0);
    EXPECT_EQ(l.slotNearest(5000), 47);
    EXPECT_EQ(l.slotNearest(65), 3);
}

TEST(PlannerCaption, ALeadingSumIsNeverCutLaterWordsGiveWayFirst) {
    // The widths below are measured with this same font, so the expectations hold whichever
    // default font is in use. QFont needs a QGuiApplication to exist.
    const QFontMetrics fm{QFont()};
    // A sum as the locale writes it: its digits held together by a non-breaking space.
    const QString sum = QStringLiteral("2\u00A0037,5");
    const QString caption = sum + QStringLiteral(" Смирнов, 3 чел.");
    const QString ellipsis(QChar(0x2026));
    const int sumWidth = fm.horizontalAdvance(sum);
    // Widths shrink from the full caption down to one pixel less than the sum. Whole words are
    // dropped from the end and an ellipsis marks the cut; when even sum plus ellipsis does not
    // fit, the ellipsis goes too, and overflow is set only once the bare sum is too wide.
    const struct {
        int width;
        QString text;
        bool overflow;
    } cases[] = {
        {fm.horizontalAdvance(caption), caption, false},
        {fm.horizontalAdvance(sum + QStringLiteral(" Смирнов,") + ellipsis),
         sum + QStringLiteral(" Смирнов,") + ellipsis, false},
        {fm.horizontalAdvance(sum + ellipsis), sum + ellipsis, false},
        {sumWidth, sum, false},    // the sum alone, not "2 03…"
        {sumWidth - 1, sum, true}, // wider than the item: it runs on, or is cut by the planner
    };
    for (const auto& c : cases) {
        const PlannerCaptionFit fit = FitPlannerCaption(caption, fm, c.width);
        EXPECT_EQ(fit.text, c.text) << c.width;
        EXPECT_EQ(fit.overflow, c.overflow) << c.width;
    }
}
