/*
 * Checks the list of shifts and its link with the main window: opening a shift, refusing to, the
 * age limit on sales, and printing for the current shift. One database serves the whole suite,
 * while each test gets its own list and main window on it. A new shift travels from the list's
 * command to the database, which fills it in, and then through a callback to the main window,
 * which reads it again. Age is judged by a clock the test sets, while the start of a shift is
 * stamped by the database.
 */
#include "FbTestDb.h"
#include "UiTestSupport.h"
#include "fb/FbKeys.h"
#include "fb/FbQuery.h"
#include "operations/ui/USprSmens.h"
#include "shell/UMain.h"
#include "shell/UTQConvert.h"
#include "shell/UTQOperDB.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class SmensTest : public ::testing::Test {
protected:
    // Built once for all tests here, so shifts opened by one test remain for the next. Tests must
    // compare with values they read themselves and not assume an empty table.
    static void SetUpTestSuite() {
        db = new FbTestDb();
        db->loadStructure();
        TUserSession cashier;
        cashier.id_user = 2;
        cashier.User_Name = QStringLiteral("Кассир");
        // The session user set here is the employee the database writes into new shifts.
        SetSessionContext(db->conn(), cashier, QStringLiteral("1.0.0.0"));
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    void SetUp() override {
        // Must precede the creation of the main window, which works on this global connection.
        SetMainBasa(&db->conn());
        session.User_Law = AllRights(true);
        main = std::make_unique<TFrmMain>();
        // The main window keeps a pointer to the clock, so moving the clock later changes its
        // judgement at once; the clock is declared before it and outlives it.
        main->setClock(&clock);
        list = std::make_unique<TFrmSprSmens>(db->conn(), session);
        list->setAttribute(Qt::WA_DeleteOnClose, false);
        // Counts the notices and has the main window read the current shift again; without that
        // call it would go on showing the previous one.
        list->onNewSmena = [this] {
            ++newSmenaCalls;
            main->GetCurrentSmena();
        };
    }
    // Both windows go before the global connection is cleared, and the list goes first because its
    // callback uses the main window.
    void TearDown() override {
        list.reset();
        main.reset();
        SetMainBasa(nullptr);
    }
    static int generator() { return fbGetGenValue(db->conn(), QStringLiteral("GEN_ID_SMENA")); }
    static int rows() {
        // Counts committed shifts only, as another workstation would.
        auto other = db->attachAgain();
        return FbQuery(*other, QStringLiteral("select count(*) from SPR_SMENA")).scalar().toInt();
    }
    // "Новая" with Yes; the new shift's start as the database stamped it.
    QDateTime openNew() {
        // The answer is arranged before the trigger, because the question is modal and blocks
        // until it is answered. Afterwards the list stands on the new shift, so its field can be
        // read directly.
        answer(QMessageBox::Yes);
        list->AAdd->trigger();
        return list->dataset().field(QStringLiteral("DATETIME_BEG")).toDateTime();
    }

    static FbTestDb* db;
    TUserSession session;
    FixedClock clock{QDateTime::currentDateTime()};
    std::unique_ptr<TFrmMain> main;
    std::unique_ptr<TFrmSprSmens> list;
    int newSmenaCalls = 0;
};
FbTestDb* SmensTest::db = nullptr;

} // namespace

TEST_F(SmensTest, OnlyNewHelpAndCloseWithItsColumnsAndRight) {
    list->show();
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Смены"));
    QStringList texts;
    for (QAction* a : list->toolBar()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Новая", "Печать", "Помощь", "Закрыть"}));
    EXPECT_EQ(list->AHelp->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(list->ACancel->shortcut(), QKeySequence(Qt::Key_Escape));
    for (QAction* a : {list->AMod, list->ACopy, list->ADel, list->ARefresh})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString(); // a double click changes nothing
    const QStringList captions{"Код", "Дата / время", "Сотрудник"};
    for (int c = 0; c < int(captions.size()); ++c)
        EXPECT_EQ(list->grid()->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
    EXPECT_TRUE(list->AAdd->isEnabled());
    EXPECT_FALSE(list->APrint->isEnabled()); // no print menu is built yet

    // The right is withdrawn and a second window is opened with it, to compare with the one that
    // has every right.
    session.User_Law[Law::ShiftsEdit] = false;
    auto viewer = std::make_unique<TFrmSprSmens>(db->conn(), session);
    viewer->setAttribute(Qt::WA_DeleteOnClose, false);
    viewer->show();
    EXPECT_FALSE(viewer->AAdd->isEnabled());
    EXPECT_FALSE(viewer->AMod->isEnabled());
}

TEST_F(SmensTest, NoMovesNothingNotEvenTheGenerator) {
    list->show();
    // Opens a shift first, so that there is a current row whose position could be disturbed.
    openNew();
    const int gen = generator(), count = rows(), current = list->dataset().currentRow();
    QString question;
    answer(QMessageBox::No, &question);
    list->AAdd->trigger();
    EXPECT_EQ(question, QStringLiteral("Открыть новую смену?"));
    // A generator does not roll back with its transaction, so the question has to come before any
    // number is taken.
    EXPECT_EQ(generator(), gen);
    EXPECT_EQ(rows(), count);
    EXPECT_EQ(list->dataset().rowCount(), count);
    EXPECT_EQ(list->dataset().currentRow(), current);
    // The one call comes from the shift opened at the start; the refusal must add none.
    EXPECT_EQ(newSmenaCalls, 1);
}

TEST_F(SmensTest, NewShiftAfterATwoDayOldOneIsCurrentFilledByTheDatabaseAndAccepted) {
    list->show();
    const QDateTime previousStart = openNew();
    const int previous = generator();
    // Two days later by the program's clock: the shift is too old for sales.
    clock.set(previousStart.addDays(2));
    EXPECT_FALSE(main->SmenaIsCorrect());
    EXPECT_TRUE(main->SBInfoPanel0->shownRed());

    const QDateTime start = openNew();
    // One shift takes exactly one number: if the previous was 5, this one is 6.
    const int id = previous + 1;
    EXPECT_EQ(generator(), id);
    EXPECT_EQ(list->dataset().field(QStringLiteral("ID_SMENA")).toInt(), id);
    EXPECT_EQ(list->dataset().field(QStringLiteral("SOTR_NAME")).toString(),
              QStringLiteral("Кассир"));
    EXPECT_EQ(list->dataset().field(QStringLiteral("ID_SOTR")).toInt(), 2);
    // The database stamps real time and knows nothing of the test clock, so the new start may be
    // only moments after the previous one, not two days.
    EXPECT_GE(start, previousStart);
    EXPECT_EQ(list->grid()->model()->index(list->dataset().currentRow(), 1).data().toString(),
              DateTimeToStrShort(start));
    // The main window heard of it and shows it.
    EXPECT_EQ(newSmenaCalls, 2);
    EXPECT_EQ(main->Smena_Id, id);
    EXPECT_EQ(main->Smena_DateTime, start);
    EXPECT_TRUE(main->SBInfoPanel0->text.startsWith(QStringLiteral("Смена № %1 ").arg(id)));

    // The clock moves on from the new shift's start: sales are accepted for a day.
    clock.set(start.addSecs(3600));
    EXPECT_TRUE(main->SmenaIsCorrect());
    EXPECT_FALSE(main->SBInfoPanel0->shownRed());
    // One hour after the start passes, one day and one second does not, so the limit lies between
    // them and is not renewed by checking.
    clock.set(start.addDays(1).addSecs(1));
    EXPECT_FALSE(main->SmenaIsCorrect());
}

TEST_F(SmensTest, OpeningThePrintMenuHandsTheCurrentShiftToTheReports) {
    QList<int> tips;
    int printed = -1;
    list->preparePrintList = [&](int tip, QMenu* menu) {
        tips << tip;
        menu->addAction(QStringLiteral("Отчет за смену"));
    };
    list->setPrintSmena = [&](int idSmena) { printed = idSmena; };
    list->show();
    openNew();
    const int id = list->dataset().field(QStringLiteral("ID_SMENA")).toInt();
    // The list asks for templates of kind 4 only, and does so once, even though a shift was opened
    // after the window was shown.
    EXPECT_EQ(tips, QList<int>{4});
    EXPECT_TRUE(list->APrint->isEnabled());
    // Emits the menu's signal directly, since a real popup would need someone to close it. The
    // shift must be handed over at this moment, before a template can be chosen.
    emit list->PrintMenu->aboutToShow();
    EXPECT_EQ(printed, id);
}

// Through assistive technology: "Печать" is a menu button whose templates are read as its
// menu's items; one chosen there, without the menu popping up, prints for the current shift.
TEST_F(SmensTest, APrintTemplateChosenThroughAScreenReaderPrintsTheCurrentShift) {
    int handed = -1;
    QList<int> printedFor;
    list->preparePrintList = [&](int, QMenu* menu) {
        QAction* a = menu->addAction(QStringLiteral("Отчет за смену"));
        // Reads handed when the template is triggered. If the shift were handed over too late, or
        // only when the menu pops up, this would record -1.
        QObject::connect(a, &QAction::triggered, [&] { printedFor << handed; });
    };
    list->setPrintSmena = [&](int idSmena) { handed = idSmena; };
    list->show();
    openNew();
    const int id = list->dataset().field(QStringLiteral("ID_SMENA")).toInt();

    QAccessibleInterface* print =
        QAccessible::queryAccessibleInterface(list->toolBar()->widgetForAction(list->APrint));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(print->text(QAccessible::Name), QStringLiteral("Печать"));
    // A screen reader must be offered the action of showing a menu, not just an ordinary press.
    EXPECT_TRUE(print->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    ASSERT_EQ(print->childCount(), 1);
    QAccessibleInterface* menu = print->child(0);
    ASSERT_EQ(menu->childCount(), 1);
    EXPECT_EQ(menu->child(0)->text(QAccessible::Name), QStringLiteral("Отчет за смену"));
    // Presses the item without showing the menu, so aboutToShow cannot be relied on to hand over
    // the shift.
    menu->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(printedFor, QList<int>{id});
}
