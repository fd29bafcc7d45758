#include "planner/DayPlanner.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

const QDate kDay(2026, 12, 17);

QDateTime at(int dayOffset, int hour, int minute = 0) {
    return QDateTime(kDay.addDays(dayOffset), QTime(hour, minute));
}

// The journal's setting: three halls, 30-minute slots from 08:00 to 08:00 of the next day.
class DayPlannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        planner.setPositionCaptions({QStringLiteral("Номера"), QStringLiteral("Зал 1"),
                                     QStringLiteral("Большой зал"), QStringLiteral("VIP")});
        planner.setDay(kDay);
        planner.setDisplayUnit(30);
        planner.setDisplayStart(16);
        planner.setDisplayEnd(64);
        planner.setTitle(QStringLiteral("Загрузка комплекса на 17.12.2026"));
        planner.resize(900, 400);
        planner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&planner));
    }

    int add(QDateTime start, QDateTime end, int position, const QString& caption,
            const QString& hint = {}, int tag = 0) {
        PlannerItem it;
        it.start = start;
        it.end = end;
        it.position = position;
        it.caption = caption;
        it.hint = hint;
        it.tag = tag;
        return planner.addItem(it);
    }

    QPoint centerOf(int slot, int position) { return planner.cellRect(slot, position).center(); }

    QWidget* vp() { return planner.viewport(); }

    DayPlanner planner;
};

} // namespace

TEST(FromWinColor, ReadsBlueGreenRedFromTheHighByteDown) {
    const struct {
        int value;
        QColor color;
    } cases[] = {
        {0x000000FF, QColor(255, 0, 0)},        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},        {0x00F0F0F0, QColor(240, 240, 240)},
        {0x12345678, QColor(0x78, 0x56, 0x34)}, {0, QColor(0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromWinColor(c.value), c.color) << std::hex << c.value;
}

TEST_F(DayPlannerTest, PositionsComeFromTheCaptionsAfterTheCorner) {
    EXPECT_EQ(planner.positionCount(), 3);
    EXPECT_EQ(planner.cornerCaption(), QStringLiteral("Номера"));
    EXPECT_EQ(planner.positionCaption(1), QStringLiteral("Большой зал"));
    EXPECT_EQ(planner.positionCaption(3), QString());
    EXPECT_EQ(planner.displaySlotCount(), 48);

    planner.setPositionCaptions({QStringLiteral("Номера")});
    EXPECT_EQ(planner.positionCount(), 0);
    planner.setPositionCaptions({});
    EXPECT_EQ(planner.positionCount(), 0);
}

TEST_F(DayPlannerTest, SelectedSlotsCountFromTheDisplayStart) {
    struct Case {
        int unit, start, end;
        PlannerSelection set;
        QDateTime from, to;
    };
    const Case cases[] = {
        {30, 16, 64, {4, 7, 2}, at(0, 10), at(0, 12)},
        {30, 16, 64, {0, 47, 0}, at(0, 8), at(1, 8)},
        {45, 8, 32, {0, 1, 1}, at(0, 6), at(0, 7, 30)},
        {45, 8, 32, {23, 23, 1}, at(0, 23, 15), at(1, 0)},
    };
    for (const Case& c : cases) {
        planner.setDisplayUnit(c.unit);
        planner.setDisplayStart(c.start);
        planner.setDisplayEnd(c.end);
        planner.setSelection(c.set);
        const PlannerSelection s = planner.selection();
        ASSERT_TRUE(s.valid());
        EXPECT_EQ(s, c.set);
        // The span as the journal computes it from the selection.
        const QDateTime day(kDay, QTime(0, 0));
        EXPECT_EQ(day.addSecs(qint64(s.firstSlot + planner.displayStart()) * c.unit * 60), c.from);
        EXPECT_EQ(day.addSecs(qint64(s.lastSlot + 1 + planner.displayStart()) * c.unit * 60), c.to);
        EXPECT_EQ(planner.selectionStart(), c.from);
        EXPECT_EQ(planner.selectionEnd(), c.to);
    }
}

TEST_F(DayPlannerTest, SetSelectionOrdersCutsOrClears) {
    const struct {
        PlannerSelection in, out;
    } cases[] = {
        {{5, 3, 0}, {3, 5, 0}}, {{-3, 2, 1}, {0, 2, 1}}, {{40, 60, 2}, {40, 47, 2}},
        {{50, 60, 0}, {}},      {{1, 2, 3}, {}},         {{1, 2, -1}, {}},
        {{-1, -1, -1}, {}},     {{7, 7, 2}, {7, 7, 2}},
    };
    QSignalSpy changed(&planner, &DayPlanner::selectionChanged);
    for (const auto& c : cases) {
        planner.setSelection({1, 1, 0}); // a different start each time
        changed.clear();
        planner.setSelection(c.in);
        EXPECT_EQ(planner.selection(), c.out) << c.in.firstSlot << ".." << c.in.lastSlot;
        EXPECT_EQ(planner.selection().valid(), c.out.valid());
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_FALSE(PlannerSelection{}.valid());
    EXPECT_EQ(PlannerSelection{}.slotCount(), 0);

    // A selection that no longer fits the display or the positions goes.
    planner.setSelection({40, 45, 2});
    planner.setDisplayEnd(50);
    EXPECT_FALSE(planner.selection().valid());
    planner.setSelection({1, 2, 2});
    planner.setPositionCaptions({QStringLiteral("Номера"), QStringLiteral("Зал 1")});
    EXPECT_FALSE(planner.selection().valid());
}

TEST_F(DayPlannerTest, DraggingAcrossCellsSelectsARangeOfTheFirstRow) {
    struct Case {
        const char* what;
        int slot, position;  // pressed
        QList<QPoint> moves; // (slot, position) passed over, in cells
        PlannerSelection expected;
    };
    const Case cases[] = {
        {"a click", 5, 1, {}, {5, 5, 1}},
        {"to the right", 2, 1, {{3, 1}, {5, 1}}, {2, 5, 1}},
        {"to the left", 6, 0, {{4, 0}, {3, 0}}, {3, 6, 0}},
        {"back over the start", 4, 2, {{8, 2}, {2, 2}}, {2, 4, 2}},
        {"wandering into other rows", 3, 1, {{5, 0}, {7, 2}}, {3, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        planner.clearSelection();
        QSignalSpy changed(&planner, &DayPlanner::selectionChanged);
        QTest::mousePress(vp(), Qt::LeftButton, {}, centerOf(c.slot, c.position));
        for (const QPoint& m : c.moves)
            QTest::mouseMove(vp(), centerOf(m.x(), m.y()));
        QTest::mouseRelease(vp(), Qt::LeftButton, {},
                            c.moves.isEmpty() ? centerOf(c.slot, c.position)
                                              : centerOf(c.moves.last().x(), c.moves.last().y()));
        EXPECT_EQ(planner.selection(), c.expected);
        EXPECT_GE(changed.count(), 1);
    }
    // Past the caption column the range reaches the first slot; the press was a free cell.
    planner.clearSelection();
    QTest::mousePress(vp(), Qt::LeftButton, {}, centerOf(3, 0));
    QTest::mouseMove(vp(), QPoint(5, centerOf(3, 0).y()));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, QPoint(5, centerOf(3, 0).y()));
    EXPECT_EQ(planner.selection(), (PlannerSelection{0, 3, 0}));
    // Moving without a button selects nothing.
    QTest::mouseMove(vp(), centerOf(9, 0));
    EXPECT_EQ(planner.selection(), (PlannerSelection{0, 3, 0}));
}

TEST_F(DayPlannerTest, ClickingAnItemSelectsAndFocusesIt) {
    const int a = add(at(0, 9), at(0, 11), 0, QStringLiteral("1500"));
    const int b = add(at(0, 12), at(0, 13), 2, QStringLiteral("0 Иванов"));
    planner.setSelection({20, 21, 1});
    QSignalSpy selected(&planner, &DayPlanner::itemSelected);
    QSignalSpy unselected(&planner, &DayPlanner::itemUnselected);
    QSignalSpy focused(&planner, &DayPlanner::itemFocused);
    QSignalSpy unfocused(&planner, &DayPlanner::itemUnfocused);

    QTest::mouseClick(vp(), Qt::LeftButton, {}, planner.itemRect(a).center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), a);
    ASSERT_EQ(focused.count(), 1);
    EXPECT_EQ(focused[0][0].toInt(), a);
    EXPECT_EQ(planner.selectedItem(), a);
    EXPECT_EQ(planner.focusedItem(), a);
    EXPECT_EQ(planner.selection(), (PlannerSelection{20, 21, 1})); // cells stay as they were

    QTest::mouseClick(vp(), Qt::LeftButton, {}, planner.itemRect(a).center()); // again: nothing
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(focused.count(), 1);

    QTest::mouseClick(vp(), Qt::LeftButton, {}, planner.itemRect(b).topLeft() + QPoint(3, 3));
    ASSERT_EQ(unselected.count(), 1);
    EXPECT_EQ(unselected[0][0].toInt(), a);
    ASSERT_EQ(unfocused.count(), 1);
    EXPECT_EQ(unfocused[0][0].toInt(), a);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected[1][0].toInt(), b);

    // A free cell leaves the item.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, centerOf(0, 1));
    EXPECT_EQ(unselected.count(), 2);
    EXPECT_EQ(unfocused.count(), 2);
    EXPECT_EQ(planner.selectedItem(), -1);
    EXPECT_EQ(planner.focusedItem(), -1);

    // The program focuses an item without selecting it.
    planner.setFocusedItem(a);
    EXPECT_EQ(focused.count(), 3);
    EXPECT_EQ(focused.last()[0].toInt(), a);
    EXPECT_EQ(planner.selectedItem(), -1);
    planner.setFocusedItem(b);
    EXPECT_EQ(unfocused.last()[0].toInt(), a);
    EXPECT_EQ(focused.last()[0].toInt(), b);

    // Clearing the items forgets them without signals.
    planner.clearItems();
    EXPECT_EQ(planner.focusedItem(), -1);
    EXPECT_EQ(unfocused.count(), 3);
}

TEST_F(DayPlannerTest, SelectingAnItemLetsTheProgramRepaintItsCaption) {
    const int a = add(at(0, 9), at(0, 11), 0, QStringLiteral("1500"));
    // The journal paints the caption background when an item is selected or unselected.
    QObject::connect(&planner, &DayPlanner::itemSelected, &planner,
                     [&](int i) { planner.setItemCaptionBackground(i, fromWinColor(255)); });
    QTest::mouseClick(vp(), Qt::LeftButton, {}, planner.itemRect(a).center());
    EXPECT_EQ(planner.item(a).captionBackground, QColor(255, 0, 0));
    EXPECT_EQ(planner.item(a).tag, 0);
}

TEST_F(DayPlannerTest, AnItemShowsItsHintAsTooltip) {
    const int a =
        add(at(0, 9), at(0, 11), 0, QStringLiteral("1500"), QStringLiteral("Иванов, 4 чел."));
    const QPoint pos = planner.itemRect(a).center();
    QHelpEvent over(QEvent::ToolTip, pos, vp()->mapToGlobal(pos));
    QApplication::sendEvent(vp(), &over);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Иванов, 4 чел."));

    const QPoint free = centerOf(20, 2);
    QHelpEvent away(QEvent::ToolTip, free, vp()->mapToGlobal(free));
    QApplication::sendEvent(vp(), &away);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)); // fades out
}

TEST_F(DayPlannerTest, KeysMoveAndShiftKeysExtendTheRange) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        PlannerSelection after;
    };
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const QList<Step> steps = {
        {Qt::Key_Right, none, {0, 0, 0}}, // no selection yet: the first cell
        {Qt::Key_Right, none, {1, 1, 0}},  {Qt::Key_Down, none, {1, 1, 1}},
        {Qt::Key_Right, shift, {1, 2, 1}}, {Qt::Key_Right, shift, {1, 3, 1}},
        {Qt::Key_Left, shift, {1, 2, 1}},  {Qt::Key_Left, shift, {1, 1, 1}},
        {Qt::Key_Left, shift, {0, 1, 1}}, // past the anchor: the range turns round
        {Qt::Key_Left, shift, {0, 1, 1}}, // at the first slot
        {Qt::Key_Down, shift, {0, 1, 2}}, // the range moves, staying in one row
        {Qt::Key_Down, shift, {0, 1, 2}}, // at the last position
        {Qt::Key_End, shift, {1, 47, 2}}, // the anchor was slot 1
        {Qt::Key_Home, none, {0, 0, 2}},   {Qt::Key_Up, none, {0, 0, 1}},
        {Qt::Key_End, none, {47, 47, 1}},  {Qt::Key_Right, none, {47, 47, 1}},
    };
    planner.setFocus();
    for (const Step& s : steps) {
        QTest::keyClick(&planner, s.key, s.mods);
        EXPECT_EQ(planner.selection(), s.after)
            << QKeySequence(s.key | s.mods).toString().toStdString() << " -> "
            << planner.selection().firstSlot << ".." << planner.selection().lastSlot << " @"
            << planner.selection().position;
    }
    // A range set by the program extends from its right end.
    planner.setSelection({10, 12, 0});
    QTest::keyClick(&planner, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(planner.selection(), (PlannerSelection{10, 13, 0}));
    // The last cell of the display is scrolled into view.
    QTest::keyClick(&planner, Qt::Key_End);
    EXPECT_TRUE(vp()->rect().contains(planner.cellRect(47, 0)));
}

// Enter runs the cell action on the range the keys made; without a range it does nothing. In a
// view scrolled to later hours the keys start at the first cell in view, not at the display's
// first hour.
TEST_F(DayPlannerTest, EnterRunsTheCellActionOnTheRangeTheKeysStartInView) {
    QAction adding(QStringLiteral("&Добавить"));
    std::vector<PlannerSelection> ran;
    QObject::connect(&adding, &QAction::triggered, [&] { ran.push_back(planner.selection()); });
    planner.setCellAction(&adding);
    planner.setFocus();
    QTest::keyClick(&planner, Qt::Key_Return);
    EXPECT_TRUE(ran.empty());

    planner.scrollToTime(at(0, 20)); // the hour before it at the left: 19:00 is slot 22
    const int left = planner.horizontalScrollBar()->value();
    QTest::keyClick(&planner, Qt::Key_Right);
    const PlannerSelection first = planner.selection();
    ASSERT_TRUE(first.valid());
    EXPECT_EQ(first.position, 0);
    EXPECT_GE(planner.cellRect(first.firstSlot, 0).left(), planner.layout().metrics().captionWidth);
    EXPECT_LT(planner.cellRect(first.firstSlot, 0).left(),
              planner.layout().metrics().captionWidth + planner.slotWidth());
    EXPECT_EQ(planner.horizontalScrollBar()->value(), left); // no jump back to 08:00
    EXPECT_EQ(planner.timeAxis().slotStart(first.firstSlot), at(0, 19));

    QTest::keyClick(&planner, Qt::Key_Down);
    QTest::keyClick(&planner, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&planner, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&planner, Qt::Key_Enter, Qt::KeypadModifier);
    const PlannerSelection range{first.firstSlot, first.firstSlot + 2, 1};
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], range);
    EXPECT_EQ(planner.selectionStart(), at(0, 19));
    EXPECT_EQ(planner.selectionEnd(), at(0, 20, 30));

    // A disabled action is not run; Enter without one goes on to the window.
    adding.setEnabled(false);
    QTest::keyClick(&planner, Qt::Key_Return);
    EXPECT_EQ(ran.size(), 1u);
    planner.setCellAction(nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&planner, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// The first and the last moment the cells show now, from the left and the right edge of the
// view.
std::pair<std::string, std::string> shownTimes(const DayPlanner& p) {
    const PlannerMetrics& m = p.layout().metrics();
    const int left = p.horizontalScrollBar()->value();
    const int right = left + p.viewport()->width() - m.captionWidth;
    auto timeAt = [&](int x) {
        return p.timeAxis().displayStartTime().addSecs(qint64(x) * p.displayUnit() * 60 /
                                                       m.slotWidth);
    };
    return {timeAt(left).toString(QStringLiteral("dd HH:mm")).toStdString(),
            timeAt(right).toString(QStringLiteral("dd HH:mm")).toStdString()};
}

TEST_F(DayPlannerTest, ScrollingToAMomentShowsItWithTheHourBefore) {
    planner.scrollToTime(at(0, 21, 45));
    auto [from, to] = shownTimes(planner);
    EXPECT_EQ(from, "17 20:45");
    EXPECT_GT(to, "17 21:45");
    // Near the display's end the view stops at its end; at its start it starts there.
    planner.scrollToTime(at(1, 7, 30));
    EXPECT_EQ(shownTimes(planner).second, "18 08:00");
    planner.scrollToTime(at(0, 8, 10));
    EXPECT_EQ(shownTimes(planner).first, "17 08:00");

    // A planner shown narrow at first (a window being opened) brings the moment into view when
    // it gets its size, and keeps it there as the size changes.
    planner.resize(200, 400);
    planner.scrollToTime(at(0, 21, 45));
    planner.resize(600, 400);
    QApplication::processEvents();
    std::tie(from, to) = shownTimes(planner);
    EXPECT_EQ(from, "17 20:45");
    EXPECT_GT(to, "17 21:45");

    // Once the user scrolls, the view is his: a later size keeps his place.
    planner.horizontalScrollBar()->setValue(0);
    planner.resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(planner.horizontalScrollBar()->value(), 0);
    // Another day forgets the moment too.
    planner.scrollToTime(at(0, 21, 45));
    const int kept = planner.horizontalScrollBar()->value();
    planner.setDay(kDay.addDays(1));
    planner.resize(650, 400);
    QApplication::processEvents();
    EXPECT_EQ(planner.horizontalScrollBar()->value(), kept);
}

TEST_F(DayPlannerTest, ItemsPastTheDisplayEndAreCutAtIt) {
    const int i = add(at(1, 7), at(1, 9), 1, QStringLiteral("x")); // to D_B + 25 hours
    planner.ensureItemVisible(i);
    const QRect r = planner.itemRect(i);
    EXPECT_EQ(r.left(), planner.cellRect(46, 1).left());
    EXPECT_EQ(r.right(), planner.cellRect(47, 1).right());
    EXPECT_TRUE(planner.layout().placement(i).clippedAtEnd);
    EXPECT_EQ(planner.hitTest(planner.cellRect(47, 1).center()).item, i);
}

TEST_F(DayPlannerTest, UpdatesAreGatheredUntilTheLastEnd) {
    const quint64 g = planner.generation();
    planner.beginUpdate();
    planner.beginUpdate();
    for (int k = 0; k < 10; ++k)
        add(at(0, 8 + k), at(0, 9 + k), k % 3, QString::number(k));
    planner.endUpdate();
    planner.setItemColors(3, QColor(1, 2, 3), QColor(4, 5, 6));
    planner.endUpdate();
    planner.endUpdate(); // unmatched: ignored
    EXPECT_GT(planner.generation(), g);
    EXPECT_EQ(planner.itemCount(), 10);
    EXPECT_EQ(planner.item(3).color, QColor(1, 2, 3));
    EXPECT_EQ(planner.item(3).gradientEnd, QColor(4, 5, 6));
    EXPECT_EQ(planner.hitTest(planner.itemRect(4).center()).item, 4);
}

TEST_F(DayPlannerTest, PaintsItemsInTheirColoursAndTheTimeIndicator) {
    PlannerItem it;
    it.start = at(0, 9);
    it.end = at(0, 11);
    it.position = 0;
    it.color = it.gradientEnd = fromWinColor(0x0000FF00);
    it.captionBackground = fromWinColor(0x00FF0000);
    const int i = planner.addItem(it);
    planner.setTimeIndicatorTime(at(0, 12));
    planner.setTimeIndicatorVisible(true);
    planner.setTitleColor(QColor(255, 0, 0));

    const QImage img = vp()->grab().toImage();
    const QRect r = planner.itemRect(i);
    EXPECT_EQ(img.pixelColor(r.center().x(), r.bottom() - 3), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(r.right() - 3, r.top() + 3), QColor(0, 0, 255));
    const int x = planner.cellRect(8, 0).left(); // 12:00
    EXPECT_EQ(img.pixelColor(x, planner.cellRect(8, 2).center().y()), QColor(220, 30, 30));
    planner.setTimeIndicatorVisible(false);
    const QImage off = vp()->grab().toImage();
    EXPECT_NE(off.pixelColor(x, planner.cellRect(8, 2).center().y()), QColor(220, 30, 30));
}

TEST_F(DayPlannerTest, AccessibleTableNamesHallsAndSales) {
    const int a = add(at(0, 9), at(0, 11), 0, QStringLiteral("1500 Иванов"),
                      QStringLiteral("День рождения"), 101);
    add(at(0, 10), at(0, 12), 0, QStringLiteral("0"), QStringLiteral("Корпоратив"), 102);
    add(at(1, 9), at(1, 10), 1, QStringLiteral("not shown")); // after the display
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&planner);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Table);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Загрузка комплекса на 17.12.2026"));
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 48);
    EXPECT_EQ(table->rowDescription(1), QStringLiteral("Большой зал"));
    EXPECT_EQ(table->columnDescription(3), QStringLiteral("09:30"));

    // The sales are the children, found by name.
    ASSERT_EQ(iface->childCount(), 2);
    QAccessibleInterface* sale = nullptr;
    for (int k = 0; k < iface->childCount(); ++k)
        if (iface->child(k)->text(QAccessible::Name) == QStringLiteral("1500 Иванов"))
            sale = iface->child(k);
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->role(), QAccessible::Cell);
    EXPECT_EQ(sale->text(QAccessible::Description), QStringLiteral("День рождения"));
    EXPECT_EQ(sale->parent(), iface);
    EXPECT_EQ(iface->indexOfChild(sale), 0);
    QAccessibleTableCellInterface* cell = sale->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowIndex(), 0);
    EXPECT_EQ(cell->columnIndex(), 2);
    EXPECT_EQ(cell->columnExtent(), 4);
    EXPECT_EQ(table->cellAt(0, 3), sale);
    EXPECT_EQ(sale->rect().size(), planner.itemRect(a).size());
    EXPECT_EQ(iface->childAt(sale->rect().center().x(), sale->rect().center().y()), sale);

    // "Press" acts as a click on the sale.
    QSignalSpy selected(&planner, &DayPlanner::itemSelected);
    QSignalSpy focused(&planner, &DayPlanner::itemFocused);
    sale->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), a);
    EXPECT_EQ(focused.count(), 1);
    EXPECT_TRUE(sale->state().selected);
    EXPECT_TRUE(sale->state().focused);
    EXPECT_EQ(iface->focusChild(), sale);
}

TEST_F(DayPlannerTest, AccessibleTableReadsAndSetsTheCellRange) {
    add(at(0, 9), at(0, 10), 2, QStringLiteral("busy"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&planner);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);

    planner.setSelection({4, 6, 1});
    EXPECT_EQ(table->selectedCellCount(), 3);
    const QList<QAccessibleInterface*> cells = table->selectedCells();
    ASSERT_EQ(cells.size(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(cells[k]->tableCellInterface()->rowIndex(), 1);
        EXPECT_EQ(cells[k]->tableCellInterface()->columnIndex(), 4 + k);
        EXPECT_TRUE(cells[k]->state().selected);
    }
    EXPECT_EQ(cells[0]->text(QAccessible::Name),
              QStringLiteral("Большой зал, 10:00–10:30, свободно"));

    // Free cells: press selects the cell alone, toggle adds to or takes off the range.
    const struct {
        int row, column;
        QString action;
        PlannerSelection after;
    } steps[] = {
        {0, 10, QAccessibleActionInterface::pressAction(), {10, 10, 0}},
        {0, 14, QAccessibleActionInterface::toggleAction(), {10, 14, 0}},
        {0, 10, QAccessibleActionInterface::toggleAction(), {11, 14, 0}},
        {0, 14, QAccessibleActionInterface::toggleAction(), {11, 13, 0}},
        {0, 12, QAccessibleActionInterface::toggleAction(), {11, 11, 0}},
        {1, 3, QAccessibleActionInterface::toggleAction(), {3, 3, 1}},
        {1, 3, QAccessibleActionInterface::toggleAction(), {}},
    };
    for (const auto& s : steps) {
        QAccessibleInterface* c = table->cellAt(s.row, s.column);
        ASSERT_NE(c, nullptr);
        c->actionInterface()->doAction(s.action);
        EXPECT_EQ(planner.selection(), s.after) << s.row << "," << s.column;
        EXPECT_EQ(table->selectedCellCount(), s.after.slotCount());
    }
    EXPECT_TRUE(table->selectRow(2));
    EXPECT_EQ(planner.selection(), (PlannerSelection{0, 47, 2}));
    EXPECT_TRUE(table->isRowSelected(2));
    EXPECT_EQ(table->selectedRows(), QList<int>{2});
    EXPECT_FALSE(table->selectColumn(3));
    EXPECT_TRUE(table->unselectRow(2));
    EXPECT_FALSE(planner.selection().valid());

    // Cells of an earlier set of items go invalid when the items change.
    QAccessibleInterface* old = table->cellAt(0, 0);
    ASSERT_TRUE(old->isValid());
    planner.clearItems();
    EXPECT_FALSE(old->isValid());
}

// A screen reader's way through the day: free cells named by hall and time, the cell under a sale
// named by the sale, the range read and set through the table, and "Добавить" run on a cell or
// on the range, where the keys put the focus.
TEST_F(DayPlannerTest, AccessibleCellsCarryTheirHallTimeAndTheCellAction) {
    add(at(0, 13), at(0, 14), 0, QStringLiteral("1500 Иванов"), {}, 7);
    QAction adding(QStringLiteral("Добавить"));
    std::vector<PlannerSelection> ran;
    QObject::connect(&adding, &QAction::triggered, [&] { ran.push_back(planner.selection()); });
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&planner);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);

    // 13:00 is slot 10, 12:30 slot 9.
    QAccessibleInterface* free = table->cellAt(0, 9);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->text(QAccessible::Name), QStringLiteral("Зал 1, 12:30–13:00, свободно"));
    EXPECT_EQ(table->cellAt(0, 10)->text(QAccessible::Name), QStringLiteral("1500 Иванов"));
    EXPECT_EQ(table->cellAt(2, 47)->text(QAccessible::Name),
              QStringLiteral("VIP, 07:30–08:00, свободно"));
    // No action to add yet, and none while it is disabled.
    EXPECT_FALSE(free->actionInterface()->actionNames().contains(QStringLiteral("Добавить")));
    planner.setCellAction(&adding);
    adding.setEnabled(false);
    EXPECT_FALSE(free->actionInterface()->actionNames().contains(QStringLiteral("Добавить")));
    adding.setEnabled(true);
    EXPECT_TRUE(free->actionInterface()->actionNames().contains(QStringLiteral("Добавить")));
    EXPECT_FALSE(iface->actionInterface()->actionNames().contains(QStringLiteral("Добавить")));

    // A range made through the table; "Добавить" on a cell of it adds the whole range.
    table->cellAt(1, 4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    table->cellAt(1, 6)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(planner.selection(), (PlannerSelection{4, 6, 1}));
    EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QStringLiteral("Добавить")));
    table->cellAt(1, 5)->actionInterface()->doAction(QStringLiteral("Добавить"));
    // On a cell outside the range it adds that cell alone; on the planner, the range.
    free->actionInterface()->doAction(QStringLiteral("Добавить"));
    iface->actionInterface()->doAction(QStringLiteral("Добавить"));
    const std::vector<PlannerSelection> expected{{4, 6, 1}, {9, 9, 0}, {9, 9, 0}};
    EXPECT_EQ(ran, expected);

    // The keys move the focus to the cell at the range's moving end; an item given the focus
    // takes it back.
    planner.setFocus();
    QTest::keyClick(&planner, Qt::Key_Right, Qt::ShiftModifier);
    QAccessibleInterface* focus = iface->focusChild();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->text(QAccessible::Name), QStringLiteral("Зал 1, 13:00–13:30, 1500 Иванов"));
    EXPECT_TRUE(focus->state().focused);
    EXPECT_TRUE(focus->state().selected);
    EXPECT_EQ(table->selectedCellCount(), 2);
    planner.setFocusedItem(0);
    ASSERT_NE(iface->focusChild(), nullptr);
    EXPECT_EQ(iface->focusChild()->text(QAccessible::Name), QStringLiteral("1500 Иванов"));
}

TEST_F(DayPlannerTest, ASumWiderThanItsItemRunsOnOverFreeCellsAndIsNeverHalfShown) {
    // Half-hour items: a slot of 36 pixels holds less than the sum.
    const QString sum = QStringLiteral("2\u00A0037,5");
    const int alone = add(at(0, 9), at(0, 9, 30), 0, sum + QStringLiteral(" Смирнов"));
    // The next half hour is taken in the second row: no room beside that one.
    const int first = add(at(0, 9), at(0, 9, 30), 1, sum + QStringLiteral(" Иванов"));
    add(at(0, 9, 30), at(0, 11), 1, QStringLiteral("800 Орлова"));
    EXPECT_EQ(planner.shownCaption(alone), sum);
    EXPECT_GT(planner.captionRunOn(alone), 0);
    EXPECT_EQ(planner.captionRunOn(first), -1);

    // The run-on part is drawn on the free cells right of the item.
    const QImage img = vp()->grab().toImage();
    const QRect r = planner.itemRect(alone);
    bool drawn = false;
    for (int x = r.right() + 2; x < r.right() + planner.captionRunOn(alone) + 4; ++x)
        for (int y = r.top() + 2; y < r.top() + 16; ++y)
            drawn = drawn || img.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(drawn);

    // An item wide enough shows the sum and as many whole words as fit.
    const int wide = add(at(0, 14), at(0, 16), 0, sum + QStringLiteral(" Кузнецов, день рождения"));
    EXPECT_TRUE(planner.shownCaption(wide).startsWith(sum + QLatin1Char(' ')));
    EXPECT_EQ(planner.captionRunOn(wide), 0);
}
