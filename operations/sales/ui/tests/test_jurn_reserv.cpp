#include "SalesTestDb.h"
#include "TabStripSteps.h"
#include "operations/sales/SalesTexts.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "operations/sales/ui/USelectDate.h"
#include "planner/DayPlanner.h"
#include "registry/SettingsStore.h"

#include <QAccessible>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class JurnReservTest : public SalesDbTest {
protected:
    JurnReservTest() {
        settings.timeStep = 30;
        settings.timeHourStart = 8;
        settings.timeAlarm = 10;
        settings.manageTimeAfter = 15;
        settings.expShowComment = true;
        settings.colors = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFFFFFF, 0x800080, 0x808080};
        session.User_Law = AllRights(true);
    }

    int addSaleWith(int hall, const QDateTime& b, const QDateTime& e, const QString& komment) {
        const int id = addSale(hall, b, e);
        exec("update doc_exp set komment = :K, syma = 1500 where id_doc = :ID",
             {{"K", komment}, {"ID", id}});
        return id;
    }

    // The window on a day, shown and refreshed as the user opens it.
    std::unique_ptr<TFrmJurnReserv> open(const QDate& day, QTime at = QTime(12, 0)) {
        clock.set(QDateTime(day, at));
        auto w = std::make_unique<TFrmJurnReserv>(conn(), session, &clock);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->readSettings = [this] { return settings; };
        w->resize(1200, 760);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    int itemOf(const TFrmJurnReserv& w, int tag) {
        for (int i = 0; i < w.Planner1->itemCount(); ++i)
            if (w.Planner1->item(i).tag == tag)
                return i;
        return -1;
    }

    SalesSettings settings;
    TUserSession session;
};

} // namespace

TEST_F(JurnReservTest, EveryActionHasItsCategoryCaptionAndState) {
    auto w = open(freshDay());
    struct Case {
        QAction* action;
        const char* name;
        const char* category;
        const char* caption;
        bool enabled;
        bool visible;
        const char* key;
    };
    const Case cases[] = {
        {w->AClose, "AClose", "", "AClose", true, true, "Esc"},
        {w->AAdd, "AAdd", "Продажи", "Добавить", false, true, ""},
        {w->ADel, "ADel", "Продажи", "Удалить", false, true, "Del"},
        {w->AMod, "AMod", "Продажи", "Изменить", false, true, ""},
        {w->ARefresh, "ARefresh", "Продажи", "Обновить", true, true, ""},
        {w->AHelp, "AHelp", "", "Помощь", false, true, "F1"},
        {w->APrev, "APrev", "", "Раньше", true, true, ""},
        {w->ANextDay, "ANextDay", "", "Позже", true, true, ""},
        {w->APlatAdd, "APlatAdd", "Платежи", "Оплата", false, true, ""},
        {w->APlatDel, "APlatDel", "Платежи", "Удалить", false, true, ""},
        {w->APlatMod, "APlatMod", "Платежи", "Изменить", false, true, ""},
        {w->ARsh, "ARsh", "Продажи", "Расчет", false, false, ""},
        {w->AStart, "AStart", "Продажи", "Старт", false, true, ""},
        {w->AStop, "AStop", "Продажи", "Стоп", false, true, ""},
        {w->AContinue, "AContinue", "Продажи", "Продлить", false, true, ""},
        {w->APay, "APay", "Продажи", "Оплатить", false, true, ""},
        {w->AService, "AService", "Продажи", "Сервис", false, true, ""},
        {w->ARefreshItems, "ARefreshItems", "", "ARefreshItems", true, true, ""},
        {w->AToday, "AToday", "Продажи", "Сегодня", true, true, ""},
        {w->ATimesAdd, "ATimesAdd", "Периоды", "Добавить", false, true, ""},
        {w->ATimesDel, "ATimesDel", "Периоды", "Удалить", false, true, ""},
        {w->ATimesMod, "ATimesMod", "Периоды", "Изменить", false, true, ""},
        {w->ACntAdd, "ACntAdd", "Состав", "Добавить", false, true, ""},
        {w->ACntDel, "ACntDel", "Состав", "Удалить", false, true, ""},
        {w->ACntMod, "ACntMod", "Состав", "Изменить", false, true, ""},
        {w->ASetDate, "ASetDate", "", "Дата", true, true, ""},
        {w->APlatReturn, "APlatReturn", "Платежи", "Возврат", false, true, ""},
        {w->AVisitClose, "AVisitClose", "", "Обновить", true, true, ""},
        {w->AStopAuto, "AStopAuto", "", "AStopAuto", false, true, ""},
        {w->AMonitor, "AMonitor", "Продажи", "Монитор", false, true, ""},
    };
    ASSERT_EQ(w->Actions().size(), qsizetype(std::size(cases)));
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.action->property("category").toString(), QString::fromUtf8(c.category))
            << c.name;
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(c.action->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(c.action->isVisible(), c.visible) << c.name;
        EXPECT_EQ(c.action->shortcut().toString(), QString::fromLatin1(c.key)) << c.name;
    }

    // The tool bar in its order, with the print button between the date and help.
    QStringList bar;
    for (QAction* a : w->ToolBar1->actions()) {
        if (auto* b = qobject_cast<QToolButton*>(w->ToolBar1->widgetForAction(a));
            b && b == w->BPrint)
            bar << QStringLiteral("Печать");
        else
            bar << a->objectName();
    }
    EXPECT_EQ(bar, (QStringList{"AAdd", "ADel", "AMod", "AStart", "AContinue", "AService", "AStop",
                                "APlatAdd", "ARsh", "ARefresh", "APrev", "ASetDate", "ANextDay",
                                "Печать", "AHelp", "AMonitor"}));
    EXPECT_EQ(w->cxPageControl1->tabText(0), QStringLiteral("Загрузка"));
    EXPECT_EQ(w->cxPageControl1->tabText(1), QStringLiteral("Список продаж"));
    EXPECT_EQ(w->cxPageControl2->tabText(0), QStringLiteral("Периоды"));
    EXPECT_EQ(w->cxPageControl2->tabText(1), QStringLiteral("Дополнительные товары / услуги"));
    EXPECT_EQ(w->cxPageControl2->tabText(2), QStringLiteral("Платежи"));
    EXPECT_EQ(w->BVisitClose->text(), QStringLiteral("Обновить"));
    EXPECT_FALSE(w->BPrint->isEnabled()); // no printing services given
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Продажи"));
}

TEST_F(JurnReservTest, LaterOperationsAttachToTheDisabledActionsAndRightsStillApply) {
    auto w = open(freshDay());
    int started = 0;
    w->SetOperation(w->AStart, [&] { ++started; });
    EXPECT_TRUE(w->AStart->isEnabled());
    w->AStart->trigger();
    EXPECT_EQ(started, 1);
    w->SetOperation(w->AStart, {});
    EXPECT_FALSE(w->AStart->isEnabled());
    w->SetOperation(w->ATimesAdd, [] {});
    EXPECT_FALSE(w->ATimesAdd->isEnabled()); // its button stays disabled

    // A return needs right 37.
    int returned = 0;
    w->SetOperation(w->APlatReturn, [&] { ++returned; });
    EXPECT_TRUE(w->APlatReturn->isEnabled());
    session.User_Law[Law::Refund] = false;
    w->SetUserLaw();
    EXPECT_FALSE(w->APlatReturn->isEnabled());
    w->APlatReturn->trigger();
    EXPECT_EQ(returned, 0);

    // An operation run from code runs whatever its action's state: "Расчет", kept off the tool
    // bar, which Qt therefore reports disabled, and an action the user may not trigger.
    int recalculated = 0;
    w->SetOperation(w->ARsh, [&] { ++recalculated; });
    EXPECT_FALSE(w->ARsh->isVisible());
    w->RunOperation(w->ARsh);
    EXPECT_EQ(recalculated, 1);
    w->ARsh->trigger();
    EXPECT_EQ(recalculated, 2);
    w->RunOperation(w->APlatReturn);
    EXPECT_EQ(returned, 1);
    w->RunOperation(w->ATimesAdd); // no operation: nothing
}

TEST_F(JurnReservTest, ShowingLaysTheDayOutAndARefreshDrawsItsSales) {
    const QDate day = freshDay();
    const int hall = addHall("Лотос ui", 0, -100), sub = addHall("Лотос-1 ui", hall, -99);
    const int sauna = addHall("Сауна ui", 0, -98);
    const int lotus = addSaleWith(hall, QDateTime(day, QTime(10, 0)),
                                  QDateTime(day.addDays(1), QTime(12, 0)), "Иванов");
    const int evening =
        addSaleWith(sauna, QDateTime(day, QTime(18, 0)), QDateTime(day, QTime(21, 0)), "Петрова");
    const int deleted =
        addSale(sauna, QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(13, 0)), 1);
    auto w = open(day);

    EXPECT_EQ(w->CurrentDate(), day);
    EXPECT_EQ(w->Planner1->title(),
              QStringLiteral("Загрузка комплекса на ") + day.toString("dd.MM.yyyy"));
    EXPECT_TRUE(w->Planner1->isTimeIndicatorVisible());
    EXPECT_EQ(w->Planner1->titleColor(), QColor(Qt::red));
    EXPECT_EQ(w->Planner1->displayUnit(), 30);
    EXPECT_EQ(w->Planner1->displayStart(), 16);
    EXPECT_EQ(w->Planner1->displayEnd(), 64);
    EXPECT_EQ(w->Planner1->cornerCaption(), QStringLiteral("Номера"));
    EXPECT_EQ(w->Planner1->positionCaption(0), QStringLiteral("Лотос ui"));
    EXPECT_EQ(w->Planner1->positionCaption(1), QStringLiteral("Лотос-1 ui"));
    EXPECT_EQ(w->ArrZal().at(2), sauna);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 60000);

    // The long sale in its hall to D_B + 25 h, in the sub-hall to its end; the deleted one none.
    const int own = itemOf(*w, lotus);
    ASSERT_GE(own, 0);
    EXPECT_EQ(w->Planner1->item(own).position, 0);
    // The planner draws by the wall clock: the end's date and time are what it shows.
    const QDateTime ownEnd = w->Planner1->item(own).end;
    EXPECT_EQ(QDateTime(ownEnd.date(), ownEnd.time()), QDateTime(day.addDays(1), QTime(9, 0)));
    EXPECT_EQ(w->Planner1->item(own + 1).position, 1);
    EXPECT_EQ(w->Planner1->item(own + 1).end.time(), QTime(12, 0));
    EXPECT_EQ(w->Planner1->item(own).caption,
              MoneyText(Decimal{150000, 2}) + QStringLiteral(" Иванов"));
    EXPECT_EQ(w->Planner1->item(own).hint, QStringLiteral("Иванов"));
    EXPECT_EQ(itemOf(*w, deleted), -1);
    // The colour pass gives the current sale's item the focus, which shows the detail pages.
    ASSERT_TRUE(w->journal().LocateSale(evening));
    w->cxPageControl2->hide();
    w->ARefreshItems->trigger();
    EXPECT_EQ(w->Planner1->focusedItem(), itemOf(*w, evening));
    EXPECT_TRUE(w->cxPageControl2->isVisible());
    // Colours at noon: the planned 10:00 sale has begun (just start), the evening one is late.
    EXPECT_EQ(w->Planner1->item(own).color, fromWinColor(0x800080));
    EXPECT_EQ(w->Planner1->item(itemOf(*w, evening)).color, fromWinColor(0xFFFFFF));
    EXPECT_EQ(w->Planner1->item(itemOf(*w, evening)).gradientEnd, fromWinColor(0xFFFFFF));

    // The list shows the same sales, the deleted one in the deleted style.
    FbDataset& ds = w->QDocExp();
    ASSERT_TRUE(ds.locate("ID_DOC", deleted));
    const QModelIndex cell = w->TVDocs2->model()->index(ds.currentRow(), 0);
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    (void)sub;
}

TEST_F(JurnReservTest, ClickingAnItemMakesItsSaleCurrentAndADragSelectsCells) {
    const QDate day = freshDay();
    const int hall = addHall("Клик ui", 0, -200);
    const QDateTime b(day, QTime(10, 0)), e(day, QTime(12, 0));
    const int first = addSaleWith(hall, b, e, "первый");
    const int second =
        addSaleWith(hall, QDateTime(day, QTime(14, 0)), QDateTime(day, QTime(15, 0)), "второй");
    addPeriod(second, 1, QDateTime(day, QTime(14, 0)), QDateTime(day, QTime(15, 0)), 1,
              Decimal{80000, 2}, Decimal{1000, 3}, 1);
    addPayment(second, 1, 1, Decimal{50000, 2});
    addPayment(second, 2, -1, Decimal{10000, 2});
    auto w = open(day);
    ASSERT_TRUE(w->journal().LocateSale(first));

    const int item = itemOf(*w, second);
    ASSERT_GE(item, 0);
    w->Planner1->ensureItemVisible(item);
    QTest::mouseClick(w->Planner1->viewport(), Qt::LeftButton, {},
                      w->Planner1->itemRect(item).center());
    EXPECT_EQ(w->journal().CurrentIdDoc(), second);
    EXPECT_EQ(w->Planner1->item(item).captionBackground, QColor(255, 0, 0));
    EXPECT_TRUE(w->cxPageControl2->isVisible());
    EXPECT_EQ(w->QDocExpTimes().rowCount(), 1);
    EXPECT_EQ(w->EZalName->text(), QStringLiteral("Клик ui"));
    EXPECT_EQ(w->EDateTimeBeg->text(), day.toString("dd.MM.yyyy") + QStringLiteral(" 14:00"));
    // The payments' footer is the net paid sum: the return taken away.
    const auto* plat = w->TVPLat->gridModel();
    EXPECT_EQ(plat->footerText(3), (Decimal{40000, 2}.toLocaleString(QLocale(), 2)));

    // Another item unselects the first: its caption goes back to the button face.
    const int other = itemOf(*w, first);
    w->Planner1->ensureItemVisible(other);
    QTest::mouseClick(w->Planner1->viewport(), Qt::LeftButton, {},
                      w->Planner1->itemRect(other).center());
    EXPECT_EQ(w->journal().CurrentIdDoc(), first);
    EXPECT_NE(w->Planner1->item(item).captionBackground, QColor(255, 0, 0));

    // A drag across free cells of a row selects them.
    const int row = w->Planner1->item(item).position;
    w->Planner1->ensureCellVisible(30, row);
    QWidget* vp = w->Planner1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, w->Planner1->cellRect(30, row).center());
    QTest::mouseMove(vp, w->Planner1->cellRect(32, row).center());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, w->Planner1->cellRect(32, row).center());
    EXPECT_EQ(w->Planner1->selection(), (PlannerSelection{30, 32, row}));
    // Display slot 30 counts from the display start at 08:00: 23:00.
    EXPECT_EQ(w->Planner1->selectionStart(), QDateTime(day, QTime(23, 0)));

    // With the planner page shown and no item focused, the detail pages hide.
    EXPECT_FALSE(w->cxPageControl2->isVisible());
    w->cxPageControl1->setCurrentIndex(1);
    EXPECT_TRUE(w->cxPageControl2->isVisible());
}

TEST_F(JurnReservTest, DaysMoveBackForwardToTodayAndToAChosenDate) {
    const QDate day = freshDay();
    auto w = open(day);
    struct Step {
        QAction* action;
        QDate expected;
    };
    const Step steps[] = {{w->APrev, day.addDays(-1)},
                          {w->APrev, day.addDays(-2)},
                          {w->ANextDay, day.addDays(-1)},
                          {w->AToday, day}};
    for (const Step& s : steps) {
        s.action->trigger();
        EXPECT_EQ(w->CurrentDate(), s.expected) << s.action->objectName().toStdString();
        EXPECT_EQ(w->Planner1->title(),
                  QStringLiteral("Загрузка комплекса на ") + s.expected.toString("dd.MM.yyyy"));
        EXPECT_EQ(w->Planner1->day(), s.expected);
        // Only today's planner shows the time indicator, with a red title.
        EXPECT_EQ(w->Planner1->isTimeIndicatorVisible(), s.expected == day);
    }
    EXPECT_EQ(w->Planner1->titleColor(), QColor(Qt::red));
    w->APrev->trigger();
    EXPECT_EQ(w->Planner1->titleColor(), QColor(Qt::black));

    // The date picker: OK takes the date, Cancel leaves the day.
    const QDate chosen = day.addDays(5);
    QTimer::singleShot(0, [chosen] {
        auto* dlg = qobject_cast<TFrmSelectDate*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Выбор даты"));
        dlg->CalDate->setDate(chosen);
        dlg->accept();
    });
    w->ASetDate->trigger();
    EXPECT_EQ(w->CurrentDate(), chosen);
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TFrmSelectDate*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->CalDate->setDate(QDate(2000, 1, 1));
        dlg->reject();
    });
    w->ASetDate->trigger();
    EXPECT_EQ(w->CurrentDate(), chosen);
}

// The journal as a tab: however its tab is brought back (clicked again, minimised,
// "Восстановить", "Развернуть"), it keeps the day, the pages, the current sale and where the
// planner was scrolled; "Изменить" and "Удалить" then act on the sale the user chose.
TEST_F(JurnReservTest, BroughtBackThroughItsTabItKeepsItsDayPagesSaleAndScroll) {
    const QDate day = freshDay();
    const int hall = addHall("Вкладка ui", 0, -300);
    std::vector<int> sales;
    for (int h : {9, 11, 13})
        sales.push_back(addSaleWith(hall, QDateTime(day, QTime(h, 0)),
                                    QDateTime(day, QTime(h + 1, 0)), QStringLiteral("вкладка")));
    clock.set(QDateTime(day.addDays(1), QTime(12, 0)));
    auto* w = new TFrmJurnReserv(conn(), session, &clock);
    w->readSettings = [this] { return settings; };
    TabFrame tabs;
    TvrMDITabButton* tab = tabs.open(w, QStringLiteral("Продажи"));
    TvrMDITabButton* other = tabs.open(new QLabel, QStringLiteral("Кассы"));
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(other, nullptr);
    tab->Show();
    QApplication::processEvents();

    // The user goes to the day before, scrolls the planner, picks the second sale in the list
    // and looks at its payments.
    w->APrev->trigger();
    ASSERT_EQ(w->CurrentDate(), day);
    w->Planner1->horizontalScrollBar()->setValue(200);
    w->cxPageControl1->setCurrentIndex(1);
    ASSERT_TRUE(w->journal().LocateSale(sales[1]));
    w->cxPageControl2->setCurrentIndex(2);
    const int row = w->QDocExp().currentRow();
    ASSERT_GT(row, 0);

    for (const TabStep& step : TabStripSteps(*tabs.strip, tab, other)) {
        step.run();
        QApplication::processEvents();
        EXPECT_EQ(w->CurrentDate().toString(Qt::ISODate).toStdString(),
                  day.toString(Qt::ISODate).toStdString())
            << step.what;
        EXPECT_EQ(w->Planner1->title().toStdString(),
                  "Загрузка комплекса на " + day.toString("dd.MM.yyyy").toStdString())
            << step.what;
        EXPECT_EQ(w->cxPageControl1->currentIndex(), 1) << step.what;
        EXPECT_EQ(w->cxPageControl2->currentIndex(), 2) << step.what;
        EXPECT_EQ(w->journal().CurrentIdDoc(), sales[1]) << step.what;
        EXPECT_EQ(w->TVDocs2->currentIndex().row(), row) << step.what;
        EXPECT_EQ(w->Planner1->horizontalScrollBar()->value(), 200) << step.what;
    }
}

// As a cashier met it: at 21:45 the journal opened in a 1024x700 main window showed
// 08:00-19:30. Opened, with "Сегодня" and on coming back to today, the planner shows the present
// moment with the hour before it; "Обновить" and other days leave it where the user put it.
TEST_F(JurnReservTest, ThePlannerOpensAndComesBackToTodayAtThePresentTime) {
    const QDate day = freshDay();
    addHall("Сейчас ui", 0, -300);
    clock.set(QDateTime(day, QTime(21, 45)));
    auto* w = new TFrmJurnReserv(conn(), session, &clock);
    w->readSettings = [this] { return settings; };
    TabFrame tabs;
    ASSERT_NE(tabs.open(w, QStringLiteral("Продажи")), nullptr);
    QScrollBar* bar = w->Planner1->horizontalScrollBar();
    // The first and last moments the planner's cells show.
    auto shown = [w, bar] {
        const PlannerMetrics& m = w->Planner1->layout().metrics();
        const QDateTime start = w->Planner1->timeAxis().displayStartTime();
        auto at = [&](int x) {
            return start.addSecs(qint64(x) * w->Planner1->displayUnit() * 60 / m.slotWidth);
        };
        const int left = bar->value();
        return std::make_pair(at(left),
                              at(left + w->Planner1->viewport()->width() - m.captionWidth));
    };
    // In view: the hour before the present moment and at least the hour after it.
    auto showsNow = [&](const char* what) {
        const auto [from, to] = shown();
        const std::string seen =
            (from.toString("dd.MM HH:mm") + QStringLiteral(" - ") + to.toString("dd.MM HH:mm"))
                .toStdString();
        EXPECT_LE(from, QDateTime(day, QTime(20, 45))) << what << ": " << seen;
        EXPECT_GE(to, QDateTime(day, QTime(22, 45))) << what << ": " << seen;
    };
    showsNow("opened");

    w->APrev->trigger();
    bar->setValue(0);
    w->ANextDay->trigger();
    showsNow("back to today");
    bar->setValue(0);
    w->AToday->trigger();
    showsNow("\"Сегодня\"");
    bar->setValue(100);
    w->ARefresh->trigger();
    EXPECT_EQ(bar->value(), 100);
    w->ANextDay->trigger();
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(JurnReservTest, ThePrintMenuIsFilledOnShowAndStoresTheCurrentSaleOnPopUp) {
    const QDate day = freshDay();
    const int hall = addHall("Печать ui");
    const int sale =
        addSaleWith(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)), "чек");
    clock.set(QDateTime(day, QTime(9, 0)));
    TFrmJurnReserv w(conn(), session, &clock);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.readSettings = [this] { return settings; };
    std::vector<int> kinds;
    std::vector<int> stored;
    std::vector<int> printedFor;
    w.preparePrintList = [&](int kind, QMenu* menu) {
        kinds.push_back(kind);
        EXPECT_EQ(menu, w.PMShared);
        QAction* a = menu->addAction(QStringLiteral("Чек продажи"));
        QObject::connect(a, &QAction::triggered,
                         [&] { printedFor.push_back(stored.empty() ? -1 : stored.back()); });
    };
    w.setPrintDocument = [&](int id) { stored.push_back(id); };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(kinds, std::vector<int>{1});
    EXPECT_EQ(w.PMShared->actions().size(), 1);
    ASSERT_TRUE(w.journal().LocateSale(sale));
    emit w.PMShared->aboutToShow();
    EXPECT_EQ(stored, std::vector<int>{sale});
    EXPECT_EQ(w.BPrint->menu(), w.PMShared);
    EXPECT_EQ(w.BPrint->popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(w.BPrint->isEnabled());

    // A screen reader finds "Печать" with its templates, and one chosen there without the menu
    // popping up prints the current sale.
    stored.clear();
    QAccessibleInterface* print = QAccessible::queryAccessibleInterface(w.BPrint);
    EXPECT_EQ(print->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(print->text(QAccessible::Name), QStringLiteral("Печать"));
    ASSERT_EQ(print->childCount(), 1);
    ASSERT_EQ(print->child(0)->childCount(), 1);
    QAccessibleInterface* item = print->child(0)->child(0);
    EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Чек продажи"));
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(printedFor, std::vector<int>{sale});
}

// Every open visit of the club, whatever the day shown: its time left, and its status in words
// beside a picture: ending within the warning time, overdue (the time left negative, the whole
// row marked) or simply running.
TEST_F(JurnReservTest, ThePanelShowsEveryOpenVisitWithItsRestAndStatus) {
    const QDate day = freshDay();
    struct Visit {
        const char* hall;
        QTime end;
        const char* rest;
        const char* status;
        bool picture;
        bool marked;
        int id = 0;
    } visits[] = {
        {"Панель ui заканчивается", QTime(12, 5), "00:05", "Заканчивается", true, false},
        {"Панель ui идет", QTime(14, 0), "02:00", "Идет", false, false},
        {"Панель ui просрочен", QTime(10, 55), "-01:05", "Просрочен", true, true},
    };
    for (Visit& v : visits) {
        v.id = addSale(addHall(QString::fromUtf8(v.hall)), QDateTime(day, QTime(10, 0)),
                       QDateTime(day, v.end));
        exec("update doc_exp set datetime_beg_fact = :B where id_doc = :ID",
             {{"B", QDateTime(day, QTime(10, 0))}, {"ID", v.id}});
    }
    auto w = open(day.addDays(-2), QTime(12, 0)); // another day is shown
    clock.set(QDateTime(day, QTime(12, 0)));
    w->AVisitClose->trigger();
    const QAbstractItemModel* shown = w->TVVisits->model();
    QList<qint64> pictures;
    for (const Visit& v : visits) {
        int row = -1;
        for (int r = 0; r < w->dxMemData1->rowCount(); ++r)
            if (w->dxMemData1->value(r, "ID_DOC").toInt() == v.id)
                row = r;
        ASSERT_GE(row, 0) << v.hall;
        EXPECT_EQ(shown->index(row, 0).data().toString().toStdString(), v.status) << v.hall;
        EXPECT_EQ(shown->index(row, 1).data().toString().toStdString(), v.hall);
        EXPECT_EQ(shown->index(row, 2).data().toString().toStdString(), v.rest) << v.hall;
        EXPECT_EQ(shown->index(row, 2).data(Qt::FontRole).value<QFont>().pixelSize(), 21);
        const QIcon icon = shown->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << v.hall;
        // The running visit's place stays empty.
        const QImage drawn = icon.pixmap(24, 24).toImage();
        bool painted = false;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                painted |= qAlpha(drawn.pixel(x, y)) != 0;
        EXPECT_EQ(painted, v.picture) << v.hall;
        pictures << icon.cacheKey();
        for (int c = 0; c < shown->columnCount(); ++c) {
            EXPECT_EQ(shown->index(row, c).data(Qt::ForegroundRole).isValid(), v.marked) << v.hall;
            EXPECT_EQ(shown->index(row, c).data(Qt::BackgroundRole).isValid(), v.marked) << v.hall;
        }
    }
    // Ending and overdue have pictures of their own.
    EXPECT_NE(pictures[0], pictures[2]);
    for (const Visit& v : visits)
        exec("update doc_exp set datetime_end_fact = :E where id_doc = :ID",
             {{"E", QDateTime(day, QTime(12, 0))}, {"ID", v.id}});
}

TEST_F(JurnReservTest, ABadPlannerStepIsTakenAsThirtyAndTheDayIsNotEmpty) {
    settings.timeStep = 90;
    auto w = open(freshDay());
    EXPECT_EQ(w->Planner1->displayUnit(), 30);
    EXPECT_EQ(w->Planner1->displaySlotCount(), 48);
    settings.timeStep = 45;
    // Opened anew, the window reads the settings again.
    w->close();
    w->show();
    EXPECT_EQ(w->Planner1->displayUnit(), 45);
    EXPECT_EQ(w->Planner1->displayStart(), 8);
}

// Not a check: the window as a user sees it, for a look by eye (BRINDOVA_SHOT_DIR).
TEST_F(JurnReservTest, Picture) {
    const QString dir = qEnvironmentVariable("BRINDOVA_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "BRINDOVA_SHOT_DIR not set";
    const QDate day = freshDay();
    const int hall = addHall("Массажный кабинет");
    const int visit = addSale(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(20, 0)));
    exec("update doc_exp set datetime_beg_fact = :B where id_doc = :ID",
         {{"B", QDateTime(day, QTime(10, 0))}, {"ID", visit}});
    auto w = open(day);
    w->grab().save(QDir(dir).filePath(QStringLiteral("jurn_reserv.png")));
    exec("update doc_exp set datetime_end_fact = :E where id_doc = :ID",
         {{"E", QDateTime(day, QTime(12, 0))}, {"ID", visit}});
}

// As a cashier met it: a click on a free cell hid the detail pane, the tab was closed and
// "Продажи" opened again: the stored layout held the pane at a width of 0, and the periods,
// goods and payments never came back, not on a sale, not after a restart.
TEST_F(JurnReservTest, TheDetailPaneComesBackAfterTheTabClosedWhileItWasHidden) {
    const QDate day = freshDay();
    const int hall = addHall("Панель ui", 0, -400);
    const int sale = addSaleWith(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)),
                                 QStringLiteral("панель"));
    addPeriod(sale, 1, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)), 1,
              Decimal{150000, 2}, Decimal{1000, 3}, 1);
    clock.set(QDateTime(day, QTime(12, 0)));
    const QString key = QStringLiteral("Forms/tfrmjurnreserv/spl2");
    // An older installation stored the pane so.
    SettingsStore::remove(QStringLiteral("Forms"), QStringLiteral("tfrmjurnreserv"));
    SettingsStore::writeString(key, QStringLiteral("name"), QStringLiteral("cxSplitter2"));
    SettingsStore::writeInt(key, QStringLiteral("width"), 0);

    TabFrame tabs(QSize(1366, 700));
    auto openTab = [&] {
        auto* w = new TFrmJurnReserv(conn(), session, &clock);
        w->readSettings = [this] { return settings; };
        EXPECT_NE(tabs.open(w, QStringLiteral("Продажи")), nullptr);
        return w;
    };
    // The sale's item, clicked.
    auto clickSale = [this](TFrmJurnReserv* w, int id) {
        const int item = itemOf(*w, id);
        ASSERT_GE(item, 0);
        w->Planner1->ensureItemVisible(item);
        QTest::mouseClick(w->Planner1->viewport(), Qt::LeftButton, {},
                          w->Planner1->itemRect(item).center());
        QApplication::processEvents();
    };
    TFrmJurnReserv* w = openTab();
    auto* pane = w->findChild<QSplitter*>(QStringLiteral("cxSplitter2"));
    ASSERT_NE(pane, nullptr);
    clickSale(w, sale);
    EXPECT_TRUE(w->cxPageControl2->isVisible());
    EXPECT_GE(w->cxPageControl2->width(), 200) << "a stored width of 0 is no layout";

    // The user makes the pane 800 wide, then clicks a free cell: the pane hides.
    pane->setSizes({800, pane->width() - 800 - pane->handleWidth()});
    QApplication::processEvents();
    ASSERT_EQ(w->cxPageControl2->width(), 800);
    const int row = w->Planner1->item(itemOf(*w, sale)).position;
    w->Planner1->ensureCellVisible(40, row);
    QTest::mouseClick(w->Planner1->viewport(), Qt::LeftButton, {},
                      w->Planner1->cellRect(40, row).center());
    QApplication::processEvents();
    ASSERT_FALSE(w->cxPageControl2->isVisible());
    tabs.strip->Button(0)->Close();
    tabs.settle();
    EXPECT_EQ(SettingsStore::readInt(key, QStringLiteral("width")), 800);

    // Opened again: the sale's pane about the user's width (the tab is laid out at its design
    // size first and then fills the main window), with its period.
    w = openTab();
    clickSale(w, sale);
    EXPECT_TRUE(w->cxPageControl2->isVisible());
    EXPECT_GE(w->cxPageControl2->width(), 700);
    EXPECT_EQ(w->QDocExpTimes().rowCount(), 1);
    EXPECT_EQ(w->EZalName->text(), QStringLiteral("Панель ui"));
}

// As a cashier met it: at 04:20 with the day starting at 08:00 the journal opened on the
// calendar date, whose planner runs 08:00 to 08:00 of the next day and does not hold the present
// moment. It opens, and "Сегодня" comes back, on the day that holds it, drawn as the present day
// (its time line, the red title) and scrolled to the night's visit.
TEST_F(JurnReservTest, AtNightTheJournalOpensOnTheDayThatHoldsThePresentMoment) {
    const QDate date = freshDay();
    const QDate business = date.addDays(-1);
    const int hall = addHall("Ночь ui", 0, -500);
    const int night = addSaleWith(hall, QDateTime(date, QTime(3, 0)), QDateTime(date, QTime(6, 0)),
                                  QStringLiteral("ночной"));
    auto w = open(date, QTime(4, 20));
    auto showsBusinessDay = [&](const char* what) {
        EXPECT_EQ(w->CurrentDate(), business) << what;
        EXPECT_EQ(w->Planner1->title(),
                  QStringLiteral("Загрузка комплекса на ") + business.toString("dd.MM.yyyy"))
            << what;
        EXPECT_TRUE(w->Planner1->isTimeIndicatorVisible()) << what;
        EXPECT_EQ(w->Planner1->titleColor(), QColor(Qt::red)) << what;
        const int item = itemOf(*w, night);
        ASSERT_GE(item, 0) << what;
        // The night's visit is in view.
        EXPECT_TRUE(w->Planner1->viewport()->rect().intersects(w->Planner1->itemRect(item)))
            << what;
    };
    showsBusinessDay("opened");
    w->APrev->trigger();
    EXPECT_EQ(w->Planner1->titleColor(), QColor(Qt::black));
    w->AToday->trigger();
    showsBusinessDay("\"Сегодня\"");

    // From the day's start hour on, the calendar date is the journal's day again.
    clock.set(QDateTime(date, QTime(8, 0)));
    w->AToday->trigger();
    EXPECT_EQ(w->CurrentDate(), date);
    EXPECT_EQ(itemOf(*w, night), -1);
}
