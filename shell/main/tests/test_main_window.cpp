/*
 * Drives the main window offscreen through its life: first showing, ribbon, user rights, tabs,
 * styles, the shift line, restoring, closing and reconnecting. Operations and dialogs are supplied
 * as callbacks, so a test sees what an action would do without real windows. An action is enabled
 * when it has an operation and the user's rights allow it; as the first showing takes the rights
 * from the data module, tests that set them by hand do so after show(). Settings go to a temporary
 * folder and time stands still. The moc include at the end serves the Q_OBJECT classes defined
 * here.
 */
#include "FbTestDb.h"
#include "ShiftRows.h"
#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "registry/SettingsStore.h"
#include "ribbon/Ribbon.h"
#include "shell/ErrorReport.h"
#include "shell/UConsts.h"
#include "shell/UData.h"
#include "shell/UMain.h"
#include "shell/UMainIcons.h"
#include "shell/UTQOperDB.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A list window that records the order in which list windows close.
class TFrmListProbe : public TMyForm<QWidget> {
    Q_OBJECT
public:
    // The list is borrowed and may be null. made counts constructions over all instances, which
    // shows whether a window was really created; the fixture sets it back to 0.
    explicit TFrmListProbe(QStringList* closed = nullptr) : m_closed(closed) { ++made; }
    // The base class closes first, then the title is recorded and the hook runs, so the hook sees
    // the state after the base has finished.
    void FormClose() override {
        TMyForm<QWidget>::FormClose();
        if (m_closed)
            *m_closed << windowTitle();
        if (onClose)
            onClose();
    }
    std::function<void()> onClose;
    static inline int made = 0;

private:
    QStringList* m_closed;
};

// A Qt message handler is a plain function and cannot capture anything, so its results are
// collected in a global.
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // The offscreen platform cannot pass size hints on; that says nothing about the window.
    if (type >= QtWarningMsg && !msg.contains(QStringLiteral("propagateSizeHints")))
        g_warnings << msg;
}

class MainWindow : public ::testing::Test {
protected:
    // The settings folder is redirected before the window is constructed, so that the window works
    // with the temporary folder from its first access.
    void SetUp() override {
        oldSettings = SettingsStore::folder();
        SettingsStore::setFolder(settingsDir.path());
        TFrmListProbe::made = 0;
        w = std::make_unique<TFrmMain>();
        w->ShowMessage = [this](const QString& t) { messages << t; };
        w->setClock(&clock);
    }
    // The folder is put back after the window is gone, so anything written while it is destroyed
    // still goes to the temporary one.
    void TearDown() override {
        w.reset();
        SettingsStore::setFolder(oldSettings);
    }
    // Every action gets an operation, as when all windows exist.
    void giveEveryActionAnOperation() {
        // With an operation on each action, what remains disabled is due to rights alone.
        // Restoring and the settings have setters of their own, because their dialogs report back
        // whether they were accepted.
        for (const TMainActionDef& def : MainActions())
            w->SetOperation(QString::fromLatin1(def.name), [] {});
        w->SetRestoreDialog([] { return false; });
        w->SetSettingsDialog([] { return false; });
    }
    QTemporaryDir settingsDir;
    QString oldSettings;
    std::unique_ptr<TFrmMain> w;
    QStringList messages;
    // Declared before clock, which is initialised from it; members are initialised in the order of
    // declaration.
    QDateTime now{QDate(2026, 12, 17), QTime(12, 0)};
    FixedClock clock{now};
};

} // namespace

TEST_F(MainWindow, OpensOffscreenWithoutWarnings) {
    g_warnings.clear();
    // Installed around showing and closing and removed before the checks, so that other tests keep
    // the normal handler.
    const QtMessageHandler old = qInstallMessageHandler(collectWarnings);
    SetMainBasa(nullptr);
    w->show();
    QApplication::processEvents();
    w->close();
    QApplication::processEvents();
    qInstallMessageHandler(old);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
    // Without a database the shift cannot be read: said in the status bar, not thrown.
    EXPECT_FALSE(w->SBInfoPanel1->text().isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Селвант. Бриндова"));
}

TEST_F(MainWindow, FirstShowingRunsItsStepsOnceInOrder) {
    QStringList steps;
    w->ConnectControllers = [&](TFrmMain& m) {
        steps << QStringLiteral("controllers");
        m.ShowStatus(QStringLiteral("Подключение контроллеров"));
    };
    w->RegisterReportFunctions = [&](TFrmMain&) { steps << QStringLiteral("reports"); };
    QObject::connect(w.get(), &TFrmMain::StylesChanged,
                     [&](const GridStyle&) { steps << QStringLiteral("styles"); });
    // Shown, hidden and shown again: the steps belong to the first showing, so the list must hold
    // one set of them and not two.
    w->show();
    w->hide();
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("styles"), QStringLiteral("controllers"),
                                  QStringLiteral("reports")}));
}

TEST_F(MainWindow, TheRibbonCaptionIsTheWindowTitle) {
    w->Ribbon1->setCaption(QStringLiteral("Селвант. Бриндова 1.0.0.1 [/srv/basa.fdb]"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Селвант. Бриндова 1.0.0.1 [/srv/basa.fdb]"));
}

TEST_F(MainWindow, RibbonHasItsFourPagesAndEveryActionInOrder) {
    ASSERT_EQ(w->Ribbon1->pageCount(), 4);
    const QStringList pages = {QStringLiteral("Справочники"), QStringLiteral("Журналы"),
                               QStringLiteral("Администрирование"), QStringLiteral("Помощь")};
    // The lists hold the object names of the actions and are in the order of pages, so index p is
    // used for both. Each page has one group, captioned like the page itself.
    const QList<QStringList> buttons = {{"ASprUsers", "ASprTov", "ASprEquipments", "ASprKabs",
                                         "ASprPrice", "ASprPred", "AStat", "ASprSmens", "ASprKassa",
                                         "ASprReports"},
                                        {"AJurnReserv", "AJurnKassa", "ARegKassa"},
                                        {"AAdmChangeUser", "AAdmChangeDB", "AAdmBackupDB",
                                         "AAdmRestoreDB", "AAdmMonitor", "AAdmProgProperty"},
                                        {"AHelp", "AAbout"}};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(w->Ribbon1->pageCaption(p), pages[p]);
        ASSERT_EQ(w->Ribbon1->groups(p).size(), 1);
        EXPECT_EQ(w->Ribbon1->groups(p)[0]->caption(), pages[p]);
        QStringList names;
        for (RibbonButton* b : w->Ribbon1->groups(p)[0]->buttons()) {
            names << b->defaultAction()->objectName();
            EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        }
        EXPECT_EQ(names, buttons[p]);
    }
    struct Caption {
        const char* action;
        const char* caption;
    } captions[] = {
        {"ASprUsers", "Пользователи"},
        {"ASprTov", "Товары, услуги"},
        {"ASprEquipments", "Оборудование"},
        {"ASprKabs", "Кабинеты"},
        {"ASprPrice", "Прайс листы"},
        {"ASprPred", "Контрагенты"},
        {"AStat", "Статьи"},
        {"ASprSmens", "Смены"},
        {"ASprKassa", "Кассы"},
        {"ASprReports", "Отчеты"},
        {"AJurnReserv", "Продажи"},
        {"AJurnKassa", "Касса"},
        {"ARegKassa", "Регистр касса"},
        {"AAdmChangeUser", "Сменить пользователя"},
        {"AAdmChangeDB", "Сменить базу"},
        {"AAdmBackupDB", "Резервное копирование"},
        {"AAdmRestoreDB", "Восстановление из копии"},
        {"AAdmMonitor", "Действия пользователей"},
        {"AAdmProgProperty", "Настройки программы"},
        {"AHelp", "Помощь"},
        {"AAbout", "О программе"},
    };
    for (const Caption& c : captions)
        EXPECT_EQ(w->Action(QString::fromLatin1(c.action))->text(), QString::fromUtf8(c.caption))
            << c.action;
    EXPECT_EQ(w->Action(QStringLiteral("AHelp"))->shortcut(), QKeySequence(Qt::Key_F1));
    // This action exists without a button on the ribbon.
    EXPECT_EQ(w->Ribbon1->buttonFor(w->Action(QStringLiteral("AStyleRefresh"))), nullptr);
}

TEST_F(MainWindow, ActionsWithoutTheirWindowsStayVisibleAndDisabled) {
    // All rights are given, so an action that is disabled here lacks its operation. AStyleRefresh
    // is the exception, as the window supplies that operation itself.
    w->SetUserLaw(AllRights(true));
    for (const TMainActionDef& def : MainActions()) {
        const QString name = QString::fromLatin1(def.name);
        QAction* a = w->Action(name);
        ASSERT_NE(a, nullptr) << def.name;
        EXPECT_TRUE(a->isVisible()) << def.name;
        EXPECT_EQ(a->isEnabled(), name == QLatin1String("AStyleRefresh")) << def.name;
    }
    // A window that comes later enables its action.
    w->SetTabForm<TFrmListProbe>(QStringLiteral("AJurnReserv"));
    EXPECT_TRUE(w->Action(QStringLiteral("AJurnReserv"))->isEnabled());
}

TEST_F(MainWindow, EachRightDisablesExactlyItsActions) {
    // Needed first: without operations the actions would be disabled whatever the rights, and the
    // lists below would prove nothing.
    giveEveryActionAnOperation();
    struct Case {
        int law;
        QStringList disabled;
    } cases[] = {
        {Law::UsersView, {"ASprUsers"}},
        {Law::GoodsView, {"ASprTov"}},
        {Law::EquipView, {"ASprEquipments"}},
        {Law::HallsView, {"ASprKabs"}},
        {Law::KassaView, {"ASprKassa"}},
        {Law::PriceView, {"ASprPrice"}},
        {Law::ReportsView, {"ASprReports"}},
        {Law::Sales, {"AJurnReserv"}},
        {Law::Cash, {"AJurnKassa"}},
        {Law::Backup, {"AAdmBackupDB"}},
        {Law::Restore, {"AAdmRestoreDB"}},
        {Law::Settings, {"AAdmProgProperty"}},
        {Law::CashRegister, {"ARegKassa"}},
        {Law::ShiftsView, {"ASprSmens"}},
        {Law::UsersEdit, {}},
        {Law::SalesDelete, {}},
        {Law::HallsMoveServices, {}},
    };
    for (const Case& c : cases) {
        TUserLaw law = AllRights(true);
        law[c.law] = false;
        w->SetUserLaw(law);
        QStringList disabled;
        for (const TMainActionDef& def : MainActions())
            if (!w->Action(QString::fromLatin1(def.name))->isEnabled())
                disabled << QString::fromLatin1(def.name);
        EXPECT_EQ(disabled, c.disabled) << "right " << c.law;
    }
    // No rights at all: only what no right governs stays enabled.
    w->SetUserLaw(AllRights(false));
    // A negative law in the definition marks an action that needs no right.
    for (const TMainActionDef& def : MainActions())
        EXPECT_EQ(w->Action(QString::fromLatin1(def.name))->isEnabled(), def.law < 0) << def.name;
}

TEST_F(MainWindow, RightsComeFromTheDataModuleWhenShown) {
    TFrmData data;
    // Set before the window is created and shown, because the rights are read from the data module
    // at that point and SetUserLaw() is not called here.
    FrmData = &data;
    data.User_Law = AllRights(true);
    data.User_Law[Law::Sales] = false;
    auto main = std::make_unique<TFrmMain>();
    main->ShowMessage = [](const QString&) {};
    main->SetTabForm<TFrmListProbe>(QStringLiteral("AJurnReserv"));
    main->SetTabForm<TFrmListProbe>(QStringLiteral("AJurnKassa"));
    main->show();
    QApplication::processEvents();
    EXPECT_FALSE(main->Action(QStringLiteral("AJurnReserv"))->isEnabled());
    EXPECT_TRUE(main->Action(QStringLiteral("AJurnKassa"))->isEnabled());
    // A disabled action opens nothing, whoever triggers it.
    main->Action(QStringLiteral("AJurnReserv"))->trigger();
    QApplication::processEvents();
    // No probe was made by registering either: the window is created when its action runs.
    EXPECT_EQ(TFrmListProbe::made, 0);
    // The window goes before the data module, which is a local variable, and before the global
    // pointer to it is cleared.
    main.reset();
    FrmData = nullptr;
}

TEST_F(MainWindow, AnOperationsErrorIsShownAndGoesNoFurther) {
    w->SetUserLaw(AllRights(true));
    struct Case {
        std::function<void()> operation;
        QString shown;
    } cases[] = {
        {[] { throw FbError(QStringLiteral("lock conflict on no wait transaction")); },
         QStringLiteral("lock conflict on no wait transaction")},
        {[] { throw std::runtime_error("нет связи"); }, QStringLiteral("нет связи")},
        {[] { throw 1; }, QString::fromUtf8(kUnknownErrorText)},
    };
    for (const Case& c : cases) {
        messages.clear();
        w->SetOperation(QStringLiteral("AAbout"), c.operation);
        // An exception that escaped the action would leave trigger() and fail the test here.
        w->Action(QStringLiteral("AAbout"))->trigger();
        EXPECT_EQ(messages, QStringList{c.shown});
    }
}

TEST_F(MainWindow, TheSameWindowTwiceGivesOneTab) {
    w->SetTabForm<TFrmListProbe>(QStringLiteral("AJurnReserv"));
    w->show(); // the rights come from the data module here: none without one
    w->SetUserLaw(AllRights(true));
    w->Action(QStringLiteral("AJurnReserv"))->trigger();
    w->Action(QStringLiteral("AJurnReserv"))->trigger();
    QApplication::processEvents();
    // The second trigger must return to the open window instead of building another one.
    EXPECT_EQ(TFrmListProbe::made, 1);
    ASSERT_EQ(w->MdiArea->subWindowList().size(), 1);
    // The probe sets no title of its own, so this one was given by the main window.
    EXPECT_EQ(w->MdiArea->subWindowList()[0]->windowTitle(), QStringLiteral("Продажи"));
    EXPECT_TRUE(w->MdiArea->subWindowList()[0]->isMaximized());
    EXPECT_EQ(w->vrMDITab1->ButtonsCount(), 1);
}

TEST_F(MainWindow, ShowStatusTextIsVisible) {
    // No placeholder: the status panel is empty until there is a status to show.
    EXPECT_TRUE(w->SBInfoPanel1->text().isEmpty());
    w->show();
    w->ShowStatus(QStringLiteral("17.12.2026 12:00:00 : Адрес 3 [Проход состоялся]"));
    EXPECT_EQ(w->SBInfoPanel1->text(),
              QStringLiteral("17.12.2026 12:00:00 : Адрес 3 [Проход состоялся]"));
    // isVisible() is true only for a widget whose window is shown, hence the show() above.
    EXPECT_TRUE(w->SBInfoPanel1->isVisible());
    // The width is measured against a shortened text in the panel's own font, so the test fails if
    // the panel is squeezed to almost nothing but does not demand room for the whole line.
    EXPECT_GT(w->SBInfoPanel1->width(), w->SBInfoPanel1->fontMetrics().horizontalAdvance(
                                            QStringLiteral("17.12.2026 12:00:00 : Адрес 3")));
}

TEST_F(MainWindow, TheStatusBarHasTheShiftTheStatusAndTheUserEachInAPanelOfItsOwn) {
    w->show();
    w->ShowUser(QStringLiteral("Кассир"), QStringLiteral("Иванова Мария Петровна"));
    w->ShowStatus(QStringLiteral("Подключение контроллеров"));
    QApplication::processEvents();
    EXPECT_EQ(w->SBInfoUser->text(), QStringLiteral("Пользователь: Кассир"));
    EXPECT_EQ(w->SBInfoUser->toolTip(), QStringLiteral("Иванова Мария Петровна"));
    EXPECT_EQ(w->SBInfoPanel1->text(), QStringLiteral("Подключение контроллеров"));
    // Left to right: the shift, the status lines, the user at the right end.
    EXPECT_LT(w->SBInfoPanel0->x(), w->SBInfoPanel1->x());
    EXPECT_LT(w->SBInfoPanel1->x(), w->SBInfoUser->x());
    EXPECT_GE(w->SBInfoPanel0->width(), TSmenaPanel::kWidth);
    EXPECT_GE(w->SBInfoUser->width(), w->SBInfoUser->sizeHint().width());
}

TEST_F(MainWindow, TheShiftLineIsReadableAsALabel) {
    w->show();
    w->SBInfoPanel0->setSmena(
        CurrentSmena{6, QStringLiteral("Петров"), QDateTime(QDate(2026, 12, 17), QTime(8, 30))});
    // The panel paints its text itself, so assistive tools would have nothing to read without this
    // interface. The name has to equal the text that is drawn.
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(w->SBInfoPanel0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->role(), QAccessible::StaticText);
    EXPECT_EQ(panel->text(QAccessible::Name), w->SBInfoPanel0->shownText());
    // Just the beginning is compared, since the date after it depends on the locale.
    EXPECT_TRUE(panel->text(QAccessible::Name).startsWith(QStringLiteral("Смена № 6 [")));
}

TEST_F(MainWindow, OpenWindowsFollowTheUsersRightsWhenTheyChange) {
    int applied = 0;
    class TFrmRightsProbe : public TMyForm<QWidget> {
    public:
        explicit TFrmRightsProbe(int* applied) : m_applied(applied) {}
        void SetUserLaw() override { ++*m_applied; }
        int* m_applied;
    };
    // The overload with a factory is used because the probe needs a constructor argument.
    w->SetTabForm(QStringLiteral("ASprKassa"),
                  [&applied]() -> QWidget* { return new TFrmRightsProbe(&applied); });
    w->SetUserLaw(AllRights(true));
    w->Action(QStringLiteral("ASprKassa"))->trigger();
    QApplication::processEvents();
    // Taken after opening, since opening may apply the rights too; what counts is the one further
    // call when they change.
    const int before = applied;
    w->SetUserLaw(AllRights(true));
    EXPECT_EQ(applied, before + 1);
}

TEST(MainIcons, EveryActionHasAnIconOfItsOwnFromTheThemeOrItsOwnTile) {
    const QStringList names = MainIconNames();
    for (const TMainActionDef& def : MainActions()) {
        if (def.page != TMainPage::None) {
            EXPECT_TRUE(names.contains(QString::fromLatin1(def.name))) << def.name;
        }
    }
    // Sets drop duplicates, so equal sizes at the end mean that no two names share a theme icon or
    // a tile.
    QSet<QString> themed;
    QSet<QByteArray> tiles;
    for (const QString& n : names) {
        themed << MainIconThemeName(n);
        // The tile is drawn at a fixed 32 by 32 and its raw pixels are compared, so two tiles that
        // merely look the same are found as well.
        const QImage img = MainIconTile(n).pixmap(32, 32).toImage();
        tiles << QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
    }
    EXPECT_EQ(themed.size(), names.size());
    EXPECT_EQ(tiles.size(), names.size());
    // With the theme installed (the set-up script installs it) the theme's icons are used.
    if (QFile::exists(QStringLiteral("/usr/share/icons/breeze/index.theme"))) {
        // Runs only where the theme is installed. A name on the icon shows that it came from the
        // theme and not from the drawn tile.
        for (const QString& n : names) {
            const QIcon icon = MainIcon(n);
            EXPECT_EQ(icon.name(), MainIconThemeName(n)) << n.toStdString();
            EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << n.toStdString();
        }
    }
}

TEST_F(MainWindow, RibbonButtonsShowTheirIconsAndHelpWithoutATopicIsDisabled) {
    giveEveryActionAnOperation();
    // A null operation takes the action's function away again; having all rights must not enable
    // it.
    w->SetOperation(QStringLiteral("AHelp"), nullptr);
    w->SetUserLaw(AllRights(true));
    for (const TMainActionDef& def : MainActions()) {
        if (def.page != TMainPage::None) {
            EXPECT_EQ(w->Action(QString::fromLatin1(def.name))->icon().cacheKey(),
                      MainIcon(QString::fromLatin1(def.name)).cacheKey())
                << def.name;
        }
    }
    EXPECT_FALSE(w->Action(QStringLiteral("AHelp"))->isEnabled());
}

TEST_F(MainWindow, StyleRefreshTakesWhatIsStoredAndSkipsWhatIsMissing) {
    const QString key = QStringLiteral("Forms/default");
    // Nothing stored: the design style stays, the one the settings dialog offers by default.
    w->AStyleRefreshExecute();
    EXPECT_EQ(w->TableStyle().even, QColor(0xFF, 0xFB, 0xF0));
    EXPECT_EQ(w->TableStyle().odd, QColor(Qt::white));
    EXPECT_EQ(w->TableStyle().selection, QColor(0x14, 0x6C, 0x9C));

    // The stored number has red in its lowest byte. 0x0000FF becomes QColor(255, 0, 0), and
    // 0xFF8000 becomes red 0, green 0x80, blue 0xFF. The key table_color_event feeds the field
    // even.
    SettingsStore::writeInt(key, QStringLiteral("table_color_event"), 0x0000FF); // red, BGR
    SettingsStore::writeInt(key, QStringLiteral("table_color_select"), 0xFF8000);
    SettingsStore::writeString(key, QStringLiteral("table_font_name"), QStringLiteral("Arial"));
    GridStyle emitted;
    // The signal must carry the new style itself, because open lists take it from there.
    QObject::connect(w.get(), &TFrmMain::StylesChanged,
                     [&emitted](const GridStyle& s) { emitted = s; });
    w->AStyleRefreshExecute();
    EXPECT_EQ(w->TableStyle().even, QColor(255, 0, 0));
    EXPECT_EQ(w->TableStyle().odd, QColor(Qt::white)); // missing: skipped, no error
    EXPECT_EQ(w->TableStyle().selection, QColor(0, 0x80, 0xFF));
    EXPECT_EQ(w->TableStyle().font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(emitted.even, QColor(255, 0, 0));

    // A broken value and an empty font name leave what was there; a size applies.
    SettingsStore::writeString(key, QStringLiteral("table_color_event"), QStringLiteral("x"));
    SettingsStore::writeString(key, QStringLiteral("table_font_name"), QString());
    SettingsStore::writeInt(key, QStringLiteral("table_font_size"), 14);
    w->AStyleRefreshExecute();
    // The red of the previous refresh stays, not the design colour: an unreadable value leaves
    // what is in force and does not reset it.
    EXPECT_EQ(w->TableStyle().even, QColor(255, 0, 0));
    EXPECT_EQ(w->TableStyle().font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(w->TableStyle().font.pointSize(), 14);
}

TEST_F(MainWindow, RestoreIsRefusedWithOtherUsersOrOpenTabs) {
    int dialogs = 0;
    bool restoreOk = false;
    int terminated = 0;
    // The list includes this program's own connection, so two entries mean somebody else is
    // working and one means the user is alone.
    QStringList attached = {QStringLiteral("SYSDBA"), QStringLiteral("SYSDBA")};
    w->AttachedUsers = [&] { return attached; };
    w->SetRestoreDialog([&] {
        ++dialogs;
        return restoreOk;
    });
    // Replaced by a counter, so the window outlives the restore and its state can be examined
    // afterwards.
    w->Terminate = [&] { ++terminated; };
    int kassaClosed = 0;
    w->KKMCloseKassa = [&] { ++kassaClosed; };
    w->SetTabForm<TFrmListProbe>(QStringLiteral("ASprKassa"));
    w->show();
    w->SetUserLaw(AllRights(true));
    QAction* restore = w->Action(QStringLiteral("AAdmRestoreDB"));
    ASSERT_TRUE(restore->isEnabled());

    restore->trigger();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Восстановление из резервной копии невозможно "
                                                   "т.к. другие пользователи работают в базе")});
    attached = {QStringLiteral("SYSDBA")};
    messages.clear();
    w->Action(QStringLiteral("ASprKassa"))->trigger();
    QApplication::processEvents();
    restore->trigger();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Перед началом операции закройте все вкладки")});
    // Neither refusal may reach the dialog; both checks come before it.
    EXPECT_EQ(dialogs, 0);

    // A tab still shrinking out counts as open until the strip removes it.
    w->MdiArea->subWindowList()[0]->close();
    QApplication::processEvents();
    ASSERT_EQ(w->vrMDITab1->ButtonsCount(), 1);
    messages.clear();
    restore->trigger();
    EXPECT_EQ(messages.size(), 1);
    // The strip's animation is stepped by hand and needs no timer. The limit of 100 steps keeps a
    // strip that does not shrink from looping for ever.
    for (int i = 0; i < 100 && w->vrMDITab1->ButtonsCount() > 0; ++i)
        w->vrMDITab1->WidthTick();
    ASSERT_EQ(w->vrMDITab1->ButtonsCount(), 0);

    // Cancelled: nothing more happens.
    messages.clear();
    restore->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(messages.isEmpty());

    // Run from code the operation asks the right itself, whatever its button shows.
    restore->setVisible(false);
    w->AAdmRestoreDBExecute();
    EXPECT_EQ(dialogs, 2);
    restore->setVisible(true);
    TUserLaw noRestore = AllRights(true);
    noRestore[Law::Restore] = false;
    w->SetUserLaw(noRestore);
    // Enables the button against the rights. The count stays at 2, so the refusal comes from the
    // operation's own check and not from the state of the button.
    restore->setEnabled(true);
    w->AAdmRestoreDBExecute();
    EXPECT_EQ(dialogs, 2);
    w->SetUserLaw(AllRights(true));

    // Restored: the program ends at once, without the close steps; the window maximised meanwhile
    // comes back maximised at the next start.
    w->showMaximized();
    QApplication::processEvents();
    restoreOk = true;
    restore->trigger();
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(terminated, 1);
    {
        // Opened afresh to read what is on disk, in a block of its own so that it is closed before
        // the window goes on.
        QSettings s(SettingsStore::filePath(), QSettings::IniFormat);
        EXPECT_EQ(s.value(QStringLiteral("Forms/tfrmmain/state")).toInt(), 1);
    }
    // Closing after a successful restore must skip the usual steps, so the hook for the register
    // is not called.
    w->close();
    EXPECT_EQ(kassaClosed, 0);
    TFrmMain next;
    next.show();
    EXPECT_TRUE(next.isMaximized());
    next.close();
}

// Closing: the window goes from the screen at once, its layout taken first; then the tabs close
// in order and the fiscal register after them, and every layout reaches the settings file in one
// write after the last tab (each write waits for the disk).
TEST_F(MainWindow, ClosingClosesEveryTabInOrderThenTheFiscalRegister) {
    QStringList order;
    QStringList fileAtTabClose;
    bool shownWhileClosing = false;
    // Reads the file as it stands at the moment of the call, or gives an empty text if it does not
    // exist yet.
    const auto settingsFile = [] {
        QFile f(SettingsStore::filePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    for (const char* a : {"AJurnReserv", "ASprKassa", "ASprTov"})
        w->SetTabForm(QString::fromLatin1(a), [&] {
            auto* probe = new TFrmListProbe(&order);
            probe->onClose = [&] {
                // Once true it stays true, so a single tab that closes while the window is still
                // visible is enough to fail the test.
                shownWhileClosing = shownWhileClosing || w->isVisible();
                fileAtTabClose << settingsFile();
            };
            // The probe is handed over as a raw pointer; the test keeps no hold on it.
            return probe;
        });
    w->KKMCloseKassa = [&] {
        order << QStringLiteral("KKMCloseKassa");
        shownWhileClosing = shownWhileClosing || w->isVisible();
    };
    w->show();
    w->showMaximized();
    w->SetUserLaw(AllRights(true));
    for (const char* a : {"AJurnReserv", "ASprKassa", "ASprTov"})
        w->Action(QString::fromLatin1(a))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(w->vrMDITab1->ButtonsCount(), 3);
    w->close();
    // Tabs close in the order they were opened, and the hook for the register comes after the last
    // of them.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("Продажи"), QStringLiteral("Кассы"),
                           QStringLiteral("Товары / услуги"), QStringLiteral("KKMCloseKassa")}));
    EXPECT_FALSE(shownWhileClosing);
    // The contents were captured at each tab's closing. The main window's section must be missing
    // from them, though its layout has already been taken, because writing waits for the end.
    for (const QString& file : fileAtTabClose)
        EXPECT_FALSE(file.contains(QStringLiteral("tfrmmain"))) << file.toStdString();
    QSettings s(SettingsStore::filePath(), QSettings::IniFormat);
    // The keys use the class name in lower case; the three probes share one class and so one
    // section.
    EXPECT_TRUE(s.contains(QStringLiteral("Forms/tfrmmain/width")));
    EXPECT_TRUE(s.contains(QStringLiteral("Forms/tfrmlistprobe/width")));
    // The window's state was taken while it was shown: it opens maximised again.
    EXPECT_EQ(s.value(QStringLiteral("Forms/tfrmmain/state")).toInt(), 1);
}

TEST_F(MainWindow, RegMonitorHandsTheJournalCodesAndIds) {
    TRegMonitorFilter got;
    int calls = 0;
    // With no journal connected the call must simply return. The hook is set after it, so calls
    // still counts from zero.
    w->RegMonitorShow({2001, 2002}, QStringLiteral("x"), 0, 5); // no journal yet: nothing
    w->RegMonitorJournal = [&](const TRegMonitorFilter& f) {
        got = f;
        ++calls;
    };
    // Tells the last two arguments apart: 0 must arrive as rowId and 17 as headerId.
    w->RegMonitorShow({2001, 2002, 2003}, QStringLiteral("Изменение карточки товара/услуги Чай"), 0,
                      17);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(got.codes, (QList<int>{2001, 2002, 2003}));
    EXPECT_EQ(got.caption, QStringLiteral("Изменение карточки товара/услуги Чай"));
    EXPECT_EQ(got.rowId, 0);
    EXPECT_EQ(got.headerId, 17);
}

// --- The current shift, against a database built from basa.sql -------------------------------

class CurrentShift : public MainWindow {
protected:
    // Building the database is done once for the suite; ClearShifts() in SetUp gives each test an
    // empty shift table instead.
    static void SetUpTestSuite() { db = new ShiftTestDb(); }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    // The window is built before the connection is set. That works because the shift is read when
    // it is asked for or at the first showing, not in the constructor.
    void SetUp() override {
        MainWindow::SetUp();
        SetMainBasa(&db->conn());
        ClearShifts(db->conn());
    }
    // The base class destroys the window while the connection is still there; then the global
    // pointer is cleared.
    void TearDown() override {
        MainWindow::TearDown();
        SetMainBasa(nullptr);
    }
    static void exec(const QString& sql) {
        FbQuery q(db->conn(), sql);
        q.exec();
    }
    // The current shift: the generator at its id and its row.
    static void openShift(int id, const QDateTime& start, const QString& sotr) {
        PlaceShift(db->conn(), id, start, sotr);
    }
    static inline ShiftTestDb* db = nullptr;
};

TEST_F(CurrentShift, PassesUpToTwentyFourHoursAndIsDrawnRedAfter) {
    struct Case {
        // The limit is inclusive: 24 * 60 = 1440 minutes still passes and 1441 does not. With -5
        // the start lies five minutes ahead of the clock, which must not count as overdue.
        int minutesAgo;
        bool correct;
    } cases[] = {
        {0, true},       {60, true},           {23 * 60 + 59, true},
        {24 * 60, true}, {24 * 60 + 1, false}, {3 * 24 * 60, false},
        {-5, true}, // a clock behind the server's
    };
    int id = 1;
    for (const Case& c : cases) {
        // Each case takes the next id, so the result cannot be left over from the case before it.
        openShift(id, now.addSecs(-60 * c.minutesAgo), QStringLiteral("Иванова"));
        EXPECT_EQ(w->SmenaIsCorrect(), c.correct) << c.minutesAgo << " min";
        EXPECT_EQ(w->Smena_Id, id);
        EXPECT_EQ(w->Smena_Sotr, QStringLiteral("Иванова"));
        EXPECT_EQ(w->Smena_DateTime, now.addSecs(-60 * c.minutesAgo));
        // The panel is drawn red exactly when the check fails, yet the text is shown in both
        // cases: an overdue shift is still displayed.
        EXPECT_EQ(w->SBInfoPanel0->shownRed(), !c.correct) << c.minutesAgo << " min";
        EXPECT_FALSE(w->SBInfoPanel0->shownText().isEmpty());
        ++id;
    }
}

TEST_F(CurrentShift, NoShiftRowFailsAndDrawsNothing) {
    EXPECT_FALSE(w->SmenaIsCorrect()); // generator at 0, no rows
    EXPECT_EQ(w->Smena_Id, 0);
    EXPECT_TRUE(w->SBInfoPanel0->shownText().isEmpty());

    exec(QStringLiteral("set generator GEN_ID_SMENA to 7")); // a shift number without its row
    EXPECT_FALSE(w->SmenaIsCorrect());
    // The number comes from the generator and is kept even though the row is missing. The date and
    // the name must be empty, so nothing from an earlier shift is shown.
    EXPECT_EQ(w->Smena_Id, 7);
    EXPECT_FALSE(w->Smena_DateTime.isValid());
    EXPECT_TRUE(w->Smena_Sotr.isEmpty());
    EXPECT_TRUE(w->SBInfoPanel0->shownText().isEmpty());
}

TEST_F(CurrentShift, ShiftLineFormatLeavesOutMidnight) {
    // A default-constructed QLocale is the current default. It is kept and put back at the end
    // because the setting holds for the whole process, and the expected date format is the Russian
    // one.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    openShift(5, QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15)), QStringLiteral("Петров"));
    w->GetCurrentSmena();
    EXPECT_EQ(w->SBInfoPanel0->shownText(),
              QStringLiteral("Смена № 5 [17.12.2026 09:30:15] Петров"));
    EXPECT_EQ(w->SBInfoPanel0->text, w->SBInfoPanel0->shownText());
    exec(QStringLiteral("delete from SPR_SMENA"));
    // A start at exactly 00:00 is shown as the date alone, [17.12.2026], where 09:30:15 above is
    // written out.
    openShift(6, QDateTime(QDate(2026, 12, 17), QTime(0, 0)), QStringLiteral("Петров"));
    w->GetCurrentSmena();
    EXPECT_EQ(w->SBInfoPanel0->shownText(), QStringLiteral("Смена № 6 [17.12.2026] Петров"));
    QLocale::setDefault(old);
}

TEST_F(CurrentShift, SettingsDialogOkReloadsTheSettingsAndTheStyle) {
    // The settings live in the database here: loading them needs the connection.
    bool ok = false;
    int dialogs = 0;
    int styles = 0;
    w->SetSettingsDialog([&] {
        ++dialogs;
        return ok;
    });
    QObject::connect(w.get(), &TFrmMain::StylesChanged, [&](const GridStyle&) { ++styles; });
    w->show();
    w->SetUserLaw(AllRights(true));
    // Set back to 0 because the first showing has already announced a style.
    styles = 0;
    QAction* a = w->Action(QStringLiteral("AAdmProgProperty"));
    ASSERT_TRUE(a->isEnabled());
    // The dialog answers false here, so neither the style nor the settings may be reloaded.
    a->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(styles, 0);
    ok = true;
    // Written between the two dialogs, so TIME_STEP can become 15 only through the reload that
    // follows the accepted one.
    exec(QStringLiteral("update or insert into SPR_CONSTS (CONST_NAME, CONST_VALUE) "
                        "values ('TIME_STEP', '15') matching (CONST_NAME)"));
    a->trigger();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(styles, 1);
    EXPECT_EQ(TIME_STEP, 15);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CurrentShift, ReadAtTheFirstShowing) {
    // Placed before show(), as the shift is read while the window is being shown and nothing asks
    // for it later in this test.
    openShift(3, now.addSecs(-3600), QStringLiteral("Сидоров"));
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->Smena_Id, 3);
    EXPECT_EQ(w->SBInfoPanel0->shownText().startsWith(QStringLiteral("Смена № 3 [")), true);
}

namespace {

// A list window over the data module's connection: its rows, and its own "Обновить".
class TFrmRowsProbe : public TMyForm<QWidget> {
    Q_OBJECT
public:
    // The list is opened at once, so building the probe needs a working connection. Its «Обновить»
    // action only counts, so rows that are read anew after a reconnection were not read by this
    // action.
    explicit TFrmRowsProbe(FbConnection& conn) : rows(conn) {
        rows.setSelectSql(QStringLiteral("select ID from T order by ID"));
        rows.open();
        auto* refresh = new QAction(QStringLiteral("Обновить"), this);
        connect(refresh, &QAction::triggered, this, [this] { ++refreshed; });
        addAction(refresh);
    }
    FbDataset rows;
    int refreshed = 0;
};

} // namespace

// While nothing runs the window makes a lost connection again by itself, every few seconds and
// quietly; then it says so once and its open lists are read anew.
TEST_F(MainWindow, AnIdleWindowConnectsAgainByItselfTellsOnceAndRereadsItsLists) {
    FbTestDb db;
    db.runScript(QStringLiteral("create table T (ID integer); insert into T values (1);"));
    // Committed so that the data module, which has an attachment of its own, can see the table and
    // its first row.
    db.conn().defaultTransaction().commitRetaining();
    TFrmData data;
    FrmData = &data;
    // A separate attachment to the same database: it can be cut off while db stays usable for the
    // administrator's side of the test.
    data.Basa.open(db.params());
    data.Trans().ensureActive();
    auto main = std::make_unique<TFrmMain>();
    main->ShowMessage = [this](const QString& t) { messages << t; };
    // What the outage left undone runs once, before the lists are read anew.
    TFrmRowsProbe* probe = nullptr;
    QList<int> doneAfterReconnect;
    // Records how often the list had been refreshed at that moment; a recorded 0 proves that the
    // leftover work runs before the lists are refreshed.
    main->AfterReconnect = [&] { doneAfterReconnect << probe->refreshed; };
    EXPECT_TRUE(main->ReconnectTimer->isActive());
    EXPECT_EQ(main->ReconnectTimer->interval(), TFrmMain::kReconnectRetryMs);
    main->SetTabForm(QStringLiteral("ASprKassa"),
                     [&]() -> QWidget* { return probe = new TFrmRowsProbe(data.Basa); });
    // Set in the data module before show(), since the window takes its rights from there.
    data.User_Law = AllRights(true);
    main->show();
    main->Action(QStringLiteral("ASprKassa"))->trigger();
    QApplication::processEvents();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->rows.rowCount(), 1);

    // The server goes; the next read finds the connection lost.
    const qint64 id = FbQuery(data.Basa, QStringLiteral("select current_connection from "
                                                        "rdb$database"))
                          .scalar()
                          .toInt64();
    {
        auto admin = db.attachAgain();
        // In Firebird, deleting a row of mon$attachments ends that connection, which gives a real
        // loss and not a simulated one.
        FbQuery kill(*admin, QStringLiteral("delete from mon$attachments where "
                                            "mon$attachment_id = :ID"));
        kill.setParam("ID", id);
        kill.exec();
        // Added while the data module is cut off. A later count of 2 shows that the list was read
        // again and not merely kept.
        FbQuery(*admin, QStringLiteral("insert into T values (2)")).exec();
        admin->defaultTransaction().commit();
    }
    // Found lost inside an action: not made again while that action runs...
    RunGuarded([&] {
        EXPECT_THROW(probe->rows.open(), FbError);
        ASSERT_TRUE(data.ConnectionLost());
        main->RetryConnection();
        EXPECT_TRUE(data.ConnectionLost());
    });
    EXPECT_TRUE(data.ConnectionLost());
    // ... nor under a modal dialog.
    {
        // The dialog is really shown, without exec(), so that the window sees a modal dialog while
        // the test goes on. The block ends it before the attempt that should succeed.
        QDialog modal;
        modal.setModal(true);
        modal.show();
        QApplication::processEvents();
        main->RetryConnection();
        EXPECT_TRUE(data.ConnectionLost());
    }
    QApplication::processEvents();
    // The loss and the attempts held back must stay silent; the user hears of it once, after the
    // connection is back.
    EXPECT_TRUE(messages.isEmpty());

    // Called directly instead of waiting for the timer, which keeps the test fast and the number
    // of attempts known.
    main->RetryConnection();
    EXPECT_FALSE(data.ConnectionLost());
    // The message and the refreshed list are checked after pending events have been handled, so
    // work queued by the reconnection has had its turn.
    QApplication::processEvents();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(TFrmData::kReconnected)});
    EXPECT_EQ(probe->rows.rowCount(), 2);
    EXPECT_TRUE(probe->rows.rowsCurrent());
    EXPECT_EQ(probe->refreshed, 1);
    EXPECT_EQ(doneAfterReconnect, QList<int>{0});
    // With the connection in order a further attempt must change nothing: no second message, no
    // refresh and no repeat of the leftover work.
    main->RetryConnection();
    QApplication::processEvents();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(probe->refreshed, 1);
    EXPECT_EQ(doneAfterReconnect.size(), 1);
    // The window goes first, as its probe holds a dataset on data.Basa, which is destroyed at the
    // end of this function.
    main.reset();
    FrmData = nullptr;
}

#include "test_main_window.moc"
