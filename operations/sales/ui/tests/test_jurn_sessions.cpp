// Session control as the journal window runs it: the actions, the period card of an extension,
// and the warning and automatic stops of the window's own passes. The hall power is a fake.
#include "FakePower.h"
#include "SalesTestDb.h"
#include "operations/sales/ui/JurnReservSales.h"
#include "operations/sales/ui/JurnReservSessions.h"
#include "operations/sales/ui/UEDocExpTimes.h"
#include "operations/sales/ui/UJurnReserv.h"
#include "planner/DayPlanner.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the real journal window against the test database with a clock the test moves by hand.
// Whatever the window would show, ask, switch or wait for is recorded in told, statuses and power,
// so a test acts through the window's actions and then compares those lists with the stored sale.
// settings, questionsInBoxes and power.elsewhere are set before openWindow, because opening the
// window can already make a pass.
class JurnSessionsTest : public SalesDbTest {
protected:
    JurnSessionsTest() {
        session.User_Law = AllRights(true);
        settings.timeStep = 30;
        settings.timeHourStart = 8;
        settings.timeAlarm = 10;
    }

    // The clock is set before the window is built and handed over by pointer, so a later clock.set
    // in a test moves the time of the open window too. The caller owns the window; as a local of
    // the test it is destroyed before the fixture members its callbacks refer to.
    std::unique_ptr<TFrmJurnReserv> openWindow(const QDate& day, QTime at) {
        clock.set(QDateTime(day, at));
        auto w = std::make_unique<TFrmJurnReserv>(conn(), session, &clock);
        // The unique_ptr deletes the window; with Qt deleting it on close as well, it would be
        // freed twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // Returns the fixture's settings as they stand at the moment of each call, not as they
        // were when the window opened.
        w->readSettings = [this] { return settings; };
        SaleServices sales;
        sales.smenaIsCorrect = [] { return true; };
        sales.message = [this](const QString& t) { told << t; };
        AttachSaleOperations(*w, sales);
        SessionServices services;
        services.message = [this](const QString& t) { told << t; };
        services.error = [this](const QString& t) { told << QStringLiteral("error: ") + t; };
        // The flag is read once, here. With ask set, a question is logged in told and answered Yes
        // without a box; left unset, the window puts the question in a message box of its own,
        // which the test has to answer.
        if (!questionsInBoxes)
            services.ask = [this](const QString& t) {
                told << t;
                return true;
            };
        // A wait goes into the same list as the switching, so its place between "off" and "on" can
        // be checked and no test really sleeps.
        services.sleep = [this](int ms) { power.calls << QStringLiteral("sleep %1").arg(ms); };
        services.status = [this](const QString& t) { statuses << t; };
        AttachSessionControl(*w, power, services);
        w->resize(1200, 760);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Links the hall to a controller of its own. The address given here, not the hall's id, is the
    // number that the power log shows, as in "on 3".
    int hallAt(const QString& name, int address) {
        const int hall = addHall(name, 0, -500);
        const int equip = freshId();
        exec("insert into SPR_EQUIP (ID_EQUIP, NAME, ADDRESS) values (:E, 'Контроллер', :A)",
             {{"E", equip}, {"A", address}});
        exec("update SPR_ZAL set ID_EQUIP = :E where ID_ZAL = :Z", {{"E", equip}, {"Z", hall}});
        return hall;
    }
    int saleIn(int hall, const QDateTime& b, const QDateTime& e) {
        const int id = addSale(hall, b, e);
        addPeriod(id, 1, b, e);
        exec("update DOC_EXP set KOMMENT = 'Петров' where ID_DOC = :D", {{"D", id}});
        return id;
    }
    // The open-visits panel's rows of the sale.
    int panelRows(const TFrmJurnReserv& w, int id) {
        // Counts the rows instead of stopping at the first match, so a visit listed twice fails a
        // check for 1.
        int n = 0;
        for (int r = 0; r < w.dxMemData1->rowCount(); ++r)
            n += w.dxMemData1->value(r, "ID_DOC").toInt() == id ? 1 : 0;
        return n;
    }
    // The column name is put into the SQL text because a parameter can stand only for a value. The
    // names passed are literals in the tests.
    FbValue column(int id, const char* name) {
        return scalar(QStringLiteral("select %1 from DOC_EXP where ID_DOC = :D")
                          .arg(QString::fromLatin1(name)),
                      {{"D", id}});
    }

    SalesSettings settings;
    TUserSession session;
    bool questionsInBoxes = false; // the window's own Yes/No boxes, answered by the test
    FakePower power;
    // Messages, errors and the questions answered through ask share this list in the order they
    // came; errors carry the prefix "error: ".
    QStringList told;
    // Kept apart from told, so a test can require that no message appeared while the status line
    // did change.
    QStringList statuses;
};

} // namespace

TEST_F(JurnSessionsTest, StartAndStopFromTheToolBarSwitchTheHallAndShowTheVisitInThePanel) {
    const QDate day = freshDay();
    const int hall = hallAt(QStringLiteral("Аа старт"), 3);
    const int id = saleIn(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(12, 0)));
    auto w = openWindow(day, QTime(10, 0));
    for (QAction* a : {w->AStart, w->AStop, w->AContinue, w->AService, w->AStopAuto})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // The session actions work on the journal's current sale, so it has to be located before the
    // trigger.
    ASSERT_TRUE(w->journal().LocateSale(id));
    w->AStart->trigger();
    EXPECT_EQ(told, QStringList{"Открыть визит?"});
    EXPECT_EQ(power.take(), QStringList{"on 3"});
    EXPECT_EQ(column(id, "DATETIME_BEG_FACT").toDateTime(), QDateTime(day, QTime(10, 0)));
    EXPECT_EQ(panelRows(*w, id), 1);
    // The start must leave the same sale current: the stop below is triggered without locating it
    // again.
    EXPECT_EQ(w->journal().CurrentIdDoc(), id);

    // told only grows, so without this the next comparison would find the opening question as
    // well.
    told.clear();
    clock.set(QDateTime(day, QTime(11, 0)));
    w->AStop->trigger();
    EXPECT_EQ(told, QStringList{"Закрыть визит?"});
    EXPECT_EQ(power.take(), QStringList{"off 3"});
    EXPECT_EQ(column(id, "DATETIME_END_FACT").toDateTime(), QDateTime(day, QTime(11, 0)));
    EXPECT_EQ(panelRows(*w, id), 0);
}

TEST_F(JurnSessionsTest, ExtensionOpensThePeriodCardWithItsStartFixedAndMovesThePlannedEnd) {
    const QDate day = freshDay();
    const int hall = hallAt(QStringLiteral("Аа продление"), 4);
    const int price = freshId();
    addPriceList(price, day, day, "Прайс");
    // Decimal{50000, 2} is 500.00 for an hour. The extension from 12:00 to 13:00 is one hour, and
    // the first period was stored without a price, so the sale's sum below is 500.00 too.
    addTariff(AnyTimeTariff(price, 1, "Час", Decimal{50000, 2}));
    const int id = saleIn(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(12, 0)));
    auto w = openWindow(day, QTime(10, 30));
    ASSERT_TRUE(w->journal().LocateSale(id));
    bool shown = false;
    // Queued before the trigger because the card is modal: the trigger returns only after the card
    // closes, and the timer fires inside the card's event loop. A failed ASSERT_NE leaves just
    // this lambda, so shown tells the test body whether the card was really reached.
    QTimer::singleShot(0, [&] {
        auto* card = qobject_cast<TFrmEDocExpTimes*>(QApplication::activeModalWidget());
        ASSERT_NE(card, nullptr);
        shown = true;
        EXPECT_FALSE(card->CalBeg->isEnabled());
        EXPECT_EQ(card->id_zal, hall);
        EXPECT_EQ(card->CmbVid->currentText(), QStringLiteral("Продление"));
        // The extension begins at the planned end, 12:00, and not at the clock's 10:30; the card
        // proposes 13:00 as its end.
        EXPECT_EQ(card->CalBeg->dateTime(), QDateTime(day, QTime(12, 0)));
        EXPECT_EQ(card->CalEnd->dateTime(), QDateTime(day, QTime(13, 0)));
        card->BOk->click();
    });
    w->AContinue->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(told, QStringList{});
    EXPECT_EQ(column(id, "DATETIME_END").toDateTime(), QDateTime(day, QTime(13, 0)));
    EXPECT_EQ(column(id, "SYMA").toExactDecimal(), (Decimal{50000, 2}));
    EXPECT_EQ(w->journal().CurrentIdDoc(), id);
    EXPECT_EQ(w->QDocExpTimes().rowCount(), 2);

    // The window shows the new end and sum at once: the planner's item, the list's row and the
    // strip over the periods.
    const std::string end = (day.toString("dd.MM.yyyy") + QStringLiteral(" 13:00")).toStdString();
    int item = -1;
    for (int i = 0; i < w->Planner1->itemCount(); ++i)
        if (w->Planner1->item(i).tag == id)
            item = i;
    ASSERT_GE(item, 0);
    EXPECT_EQ(w->Planner1->item(item).end, QDateTime(day, QTime(13, 0)));
    const int row = w->QDocExp().currentRow();
    // A missing caption comes back as text, so the failed comparison names the column instead of
    // reading an invalid index.
    auto cell = [&](const char* caption) {
        const QAbstractItemModel* m = w->TVDocs2->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(caption))
                return m->index(row, c).data().toString().toStdString();
        return std::string("no column ") + caption;
    };
    // Checked first, as it proves that the row read for the end and the sum is the row of this
    // sale.
    EXPECT_EQ(cell("№"), std::to_string(id));
    EXPECT_EQ(cell("Окончание"), end);
    EXPECT_EQ(cell("Сумма"), (Decimal{50000, 2}.toLocaleString(QLocale(), 2).toStdString()));
    EXPECT_EQ(w->EDateTimeEnd->text().toStdString(), end);
}

// "Продлить" on a sale made on the list page (no hall, no period): refused before the period card
// opens, which would start the period at the editor's earliest moment, 01.01.2000 00:00.
TEST_F(JurnSessionsTest, ExtendingASaleWithoutAPlannedEndIsRefusedBeforeTheCard) {
    const QDate day = freshDay();
    const int id = addSale(0);
    // The sale has no period to place it on a day, so its document date is set to the day the
    // window shows.
    exec("update DOC_EXP set DOCDATE = :D where ID_DOC = :S", {{"D", day}, {"S", id}});
    auto w = openWindow(day, QTime(10, 30));
    w->cxPageControl1->setCurrentIndex(1); // the list page, where such a sale shows
    ASSERT_TRUE(w->journal().LocateSale(id));
    bool cardShown = false;
    // If the card does open, it is rejected here; otherwise the test would hang in the modal loop
    // instead of failing.
    QTimer::singleShot(0, [&] {
        if (auto* card = qobject_cast<TFrmEDocExpTimes*>(QApplication::activeModalWidget())) {
            cardShown = true;
            card->reject();
        }
    });
    w->AContinue->trigger();
    // With no card there is no modal loop to run the timer. It has to fire here, while cardShown,
    // which it holds by reference, still exists.
    QApplication::processEvents();
    EXPECT_FALSE(cardShown);
    EXPECT_EQ(told, QStringList{"Продажа без запланированного времени не может быть продлена. "
                                "Сначала забронируйте период"});
    EXPECT_EQ(scalar("select count(*) from DOC_EXP_TIMES where ID_DOC = :D", {{"D", id}}).toInt(),
              0);
    EXPECT_EQ(w->QDocExpTimes().rowCount(), 0);
    EXPECT_TRUE(column(id, "DATETIME_END").isNull());
}

TEST_F(JurnSessionsTest, TheWindowsPassesWarnAndStopAnOverdueVisitOfADayNotShown) {
    // At 11:20:30 the first visit is 20.5 minutes past its 11:00 end, beyond the 15 allowed, and
    // is stopped. The second ends at 11:21, has 30 seconds left and is only warned.
    settings.manageTimeAfter = 15;
    settings.manageTimeAlarm = 2;
    const QDate day = freshDay();
    const QDateTime now(day, QTime(11, 20, 30));
    const int overdue = saleIn(hallAt(QStringLiteral("Аа просрочен"), 9),
                               QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)));
    const int ending = saleIn(hallAt(QStringLiteral("Бб последняя минута"), 7),
                              QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 21)));
    // The actual start is written straight to the table, so both visits are open without a Start
    // that would add its own question and "on" to the logs.
    for (int id : {overdue, ending})
        exec("update DOC_EXP set DATETIME_BEG_FACT = :T where ID_DOC = :D",
             {{"T", QDateTime(day, QTime(10, 0))}, {"D", id}});
    // Opening with the clock a day back keeps both visits from being due yet, so every power call
    // checked below comes from the refresh at the later time.
    auto w = openWindow(day.addDays(-1), QTime(8, 0));
    // The journal shows the day before, where neither visit is listed.
    clock.set(now);
    w->ARefresh->trigger();
    ASSERT_FALSE(w->journal().LocateSale(overdue));
    // The stored end is the moment of the stop, 11:20:30, not the planned 11:00.
    EXPECT_EQ(column(overdue, "DATETIME_END_FACT").toDateTime(), now);
    EXPECT_TRUE(column(ending, "DATETIME_END_FACT").isNull());
    // A refresh makes one pass, which warns the hall in its last minute; the stop's own refresh
    // makes one more.
    const QStringList warning{"off 7", "sleep 2000", "on 7"};
    EXPECT_EQ(power.take(), warning + QStringList{"off 9"} + warning);
    // Unlike a stop from the toolbar, an automatic one asks nothing.
    EXPECT_EQ(told, QStringList{});
}

// A workstation that does not serve the hall's controller: its passes neither switch nor ask
// nor tell anything in a box; the panel shows the visit overdue and the status line says who
// stops it.
TEST_F(JurnSessionsTest, AnOverdueVisitOfAnotherWorkstationsControllerIsShownWithoutABox) {
    settings.manageTimeAfter = 15;
    settings.manageTimeAlarm = 2;
    const QDate day = freshDay();
    const int hall = hallAt(QStringLiteral("Аа чужой контроллер"), 11);
    const int id = saleIn(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(11, 0)));
    exec("update DOC_EXP set DATETIME_BEG_FACT = :T where ID_DOC = :D",
         {{"T", QDateTime(day, QTime(10, 0))}, {"D", id}});
    // Set before the window opens, since the opening itself falls in the visit's last minute.
    power.elsewhere = {11};
    auto w = openWindow(day, QTime(10, 59, 30)); // its last minute: no warning from here
    clock.set(QDateTime(day, QTime(11, 20)));
    w->ARefresh->trigger();
    w->AVisitClose->trigger();
    // The list is read without being emptied beforehand, so it covers the opening, the refresh and
    // the pass together.
    EXPECT_EQ(power.calls, QStringList{});
    EXPECT_EQ(told, QStringList{});
    EXPECT_TRUE(column(id, "DATETIME_END_FACT").isNull());
    int row = -1;
    for (int r = 0; r < w->dxMemData1->rowCount(); ++r)
        if (w->dxMemData1->value(r, "ID_DOC").toInt() == id)
            row = r;
    ASSERT_GE(row, 0);
    // Planned end less clock: 11:00 - 11:20 gives minus twenty minutes.
    EXPECT_EQ(w->dxMemData1->value(row, "Rest").toString(), QStringLiteral("-00:20"));
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), QStringLiteral("Просрочен визит № %1 («Аа чужой контроллер»): его "
                                              "остановит рабочее место, к которому подключен "
                                              "контроллер зала")
                                   .arg(id));
}

// "Стоп" of a visit whose sale still owes names the debt in the window's question, whose default
// is No: Enter leaves the visit open and its hall powered. A paid sale's stop asks as before.
TEST_F(JurnSessionsTest, StopOfAVisitThatStillOwesNamesTheDebtAndEnterKeepsItOpen) {
    // Keeps the current default locale so that the last line can put it back; the expected amounts
    // need Russian formatting, and the default is shared by the whole process.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QDate day = freshDay();
    const int owing = saleIn(hallAt(QStringLiteral("Аа долг"), 5), QDateTime(day, QTime(10, 0)),
                             QDateTime(day, QTime(12, 0)));
    // Goods of 5237.50 in quantity 1.000 less a payment of 3000.00 leave a debt of 2237.50. The
    // second sale is 1000.00 less 1000.00, so it owes nothing.
    addGoods(owing, 1, Decimal{523750, 2}, Decimal{1000, 3});
    addPayment(owing, 1, 1, Decimal{300000, 2});
    const int paid = saleIn(hallAt(QStringLiteral("Бб оплачено"), 6), QDateTime(day, QTime(10, 0)),
                            QDateTime(day, QTime(12, 0)));
    addGoods(paid, 1, Decimal{100000, 2}, Decimal{1000, 3});
    addPayment(paid, 1, 1, Decimal{100000, 2});
    for (int id : {owing, paid}) {
        // Runs after the goods and payments are in, because the stored sums, the debt among them,
        // are worked out from those rows.
        RecalcDocSums(ctx, id);
        exec("update DOC_EXP set DATETIME_BEG_FACT = :T where ID_DOC = :D",
             {{"T", QDateTime(day, QTime(10, 0))}, {"D", id}});
    }
    conn().defaultTransaction().commitRetaining();
    // Has to precede openWindow, which decides there whether questions go to ask or to real boxes.
    questionsInBoxes = true;
    auto w = openWindow(day, QTime(11, 0));
    w->cxPageControl1->setCurrentIndex(1); // "Список продаж"

    // Presses "Стоп" with the sale current; the question's text, answered by Enter or a button.
    const auto stop = [&](int id, QMessageBox::StandardButton answer) {
        EXPECT_TRUE(w->journal().LocateSale(id));
        QString asked;
        // Ticks until the box is visible, then stops itself before answering, so one box gets one
        // answer. If no box comes up, the click returns, asked stays empty and the caller's
        // comparison fails.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            asked = box->text();
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            // NoButton stands for Enter, sent to the widget that has the focus, so the box's
            // default button gives the answer.
            if (answer == QMessageBox::NoButton)
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            else
                QTest::mouseClick(box->button(answer), Qt::LeftButton);
        });
        // Started before the click, because the click does not return while the box is open.
        poll.start();
        QTest::mouseClick(w->ToolBar1->widgetForAction(w->AStop), Qt::LeftButton);
        // The Russian locale may group thousands with a no-break space; a plain one lets the text
        // match the literals.
        return asked.replace(QChar(0x00A0), QLatin1Char(' '));
    };
    // Reads the debt as the grid shows it. viewRow turns the dataset's row into the grid's row, as
    // the two orders need not agree.
    const auto debtShown = [&](int id) {
        EXPECT_TRUE(w->journal().LocateSale(id));
        const QAbstractItemModel* m = w->TVDocs2->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Долг"))
                return m->index(w->TVDocs2->viewRow(w->QDocExp().currentRow()), c)
                    .data()
                    .toString()
                    .replace(QChar(0x00A0), QLatin1Char(' '));
        return QStringLiteral("no column");
    };

    EXPECT_EQ(debtShown(owing), QStringLiteral("2 237,50"));
    EXPECT_EQ(stop(owing, QMessageBox::NoButton),
              QStringLiteral("Продажа не оплачена: долг 2 237,50. Закрыть визит?"));
    EXPECT_EQ(power.take(), QStringList{});
    EXPECT_TRUE(column(owing, "DATETIME_END_FACT").isNull());
    EXPECT_EQ(panelRows(*w, owing), 1);

    EXPECT_EQ(stop(owing, QMessageBox::Yes),
              QStringLiteral("Продажа не оплачена: долг 2 237,50. Закрыть визит?"));
    EXPECT_EQ(power.take(), QStringList{"off 5"});
    EXPECT_EQ(column(owing, "DATETIME_END_FACT").toDateTime(), QDateTime(day, QTime(11, 0)));
    EXPECT_EQ(panelRows(*w, owing), 0);

    EXPECT_EQ(debtShown(paid), QStringLiteral("0,00"));
    EXPECT_EQ(stop(paid, QMessageBox::Yes), QStringLiteral("Закрыть визит?"));
    EXPECT_EQ(power.take(), QStringList{"off 6"});
    // The questions appeared in boxes, so nothing may have gone through the message callbacks
    // either.
    EXPECT_EQ(told, QStringList{});
    QLocale::setDefault(before);
}

// As a cashier met it: a visit started early, and one running past its end, were drawn in the
// colour of "Ошибка определения статуса сеанса". Each takes the colour of its state.
TEST_F(JurnSessionsTest, AVisitStartedEarlyOrRunningPastItsEndTakesTheColourOfItsState) {
    // The start at 9:40 is 20 minutes before the planned 10:00, inside the 30 set here.
    settings.manageTimeBefore = 30;
    settings.manageTimeAfter = 15; // stopped automatically only a quarter past its end
    const int error = 0xFF00FF, start = 0x00C000, overdue = 0x0060FF;
    // The list goes by position: the error colour is first, the start colour second and the
    // overdue colour eighth. All eight differ, so a visit drawn in the colour of another state
    // cannot pass.
    settings.colors = {error, start, 0x00FFFF, 0xFF0000, 0xFFFFFF, 0x800080, 0x808080, overdue};
    const QDate day = freshDay();
    const int hall = hallAt(QStringLiteral("Аа раньше срока"), 5);
    const int id = saleIn(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(12, 0)));
    auto w = openWindow(day, QTime(9, 40));
    ASSERT_TRUE(w->journal().LocateSale(id));
    w->AStart->trigger();
    ASSERT_EQ(column(id, "DATETIME_BEG_FACT").toDateTime(), QDateTime(day, QTime(9, 40)));
    // Without an item for the sale this returns an invalid colour, so a missing item fails the
    // comparison too.
    auto colour = [&] {
        for (int i = 0; i < w->Planner1->itemCount(); ++i)
            if (w->Planner1->item(i).tag == id)
                return w->Planner1->item(i).color;
        return QColor();
    };
    EXPECT_EQ(colour(), fromWinColor(start)) << "started 20 minutes early: its main time runs";

    // 12:05 is 5 minutes past the planned end and short of the 15 that bring an automatic stop, so
    // the visit is overdue yet open and keeps its row in the panel.
    clock.set(QDateTime(day, QTime(12, 5)));
    w->ARefreshItems->trigger();
    EXPECT_EQ(colour(), fromWinColor(overdue)) << "five minutes past its end, not stopped";
    int row = -1;
    for (int r = 0; r < w->dxMemData1->rowCount(); ++r)
        if (w->dxMemData1->value(r, "ID_DOC").toInt() == id)
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(VisitStatusName(w->dxMemData1->value(row, "id_status").toInt()),
              QStringLiteral("Просрочен"));
}

// Not a check: the journal after a start, as a user sees it (BRINDOVA_SHOT_DIR).
TEST_F(JurnSessionsTest, Picture) {
    const QString dir = qEnvironmentVariable("BRINDOVA_SHOT_DIR");
    // Skipped unless the variable names a folder, so an ordinary run writes no picture.
    if (dir.isEmpty())
        GTEST_SKIP() << "BRINDOVA_SHOT_DIR not set";
    settings.colors = {0x0000FF, 0x00C000, 0x00FFFF, 0xFF8000, 0xC0C0C0, 0x80FF80, 0x808080};
    const QDate day = freshDay();
    const int hall = hallAt(QStringLiteral("Аа Зал «Лотос»"), 3);
    const int id = saleIn(hall, QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(12, 0)));
    auto w = openWindow(day, QTime(10, 15));
    ASSERT_TRUE(w->journal().LocateSale(id));
    w->AStart->trigger();
    // Lets the events queued by the start be handled before the window is grabbed.
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(QStringLiteral("journal_after_start.png")));
}
