#include "TabStripSteps.h"
#include "shell/UMyForm.h"
#include "shell/vrMDITab.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

class TFrmProbe : public QLabel {
    Q_OBJECT
public:
    TFrmProbe() { ++made; }
    static inline int made = 0;
};

class TFrmOther : public QLabel {
    Q_OBJECT
};

// A window whose user answers "no" when it is asked to close.
class TFrmStubborn : public QLabel {
    Q_OBJECT
protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// A list window that closes itself with its own close action and stores its layout on close.
class TFrmSelfClosing : public TMyForm<QWidget> {
    Q_OBJECT
public:
    TFrmSelfClosing() { ++made; }
    void FormClose() override { ++closed; }
    static inline int made = 0;
    static inline int closed = 0;
};

// A list window that counts how often its show handler runs.
class TFrmShowCount : public TMyForm<QWidget> {
    Q_OBJECT
public:
    void FormShow() override {
        TMyForm<QWidget>::FormShow();
        ++shown;
    }
    static inline int shown = 0;
};

// A frame with the strip over an MDI area, as the main window has them.
class TabStrip : public ::testing::Test, public TabFrame {
protected:
    TabStrip() : TabFrame(QSize(800, 500)) {}
    void SetUp() override {
        strip->setOpenErrorHandler([this](const QString& t) { errors << t; });
        TFrmProbe::made = 0;
    }
    // Puts the mouse on a point of the strip; it goes through an empty spot first, as a mouse
    // left where an earlier test put it sends no move.
    void hoverAt(const QPoint& p) {
        QTest::mouseMove(strip, QPoint(strip->width() - 3, 3));
        QTest::mouseMove(strip, p);
        QApplication::processEvents();
    }
    QStringList errors;
};

} // namespace

TEST_F(TabStrip, TheSameTitleTwiceGivesOneWindowAndOneTab) {
    EXPECT_TRUE(strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи")));
    settle();
    EXPECT_TRUE(strip->OpenForm<TFrmOther>(QStringLiteral("Кассы")));
    settle();
    ASSERT_EQ(area->activeSubWindow()->windowTitle(), QStringLiteral("Кассы"));

    EXPECT_FALSE(strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи")));
    EXPECT_FALSE(strip->OpenFormFailed());
    settle();
    EXPECT_EQ(TFrmProbe::made, 1);
    EXPECT_EQ(area->subWindowList().size(), 2);
    EXPECT_EQ(strip->ButtonsCount(), 2);
    // The existing window comes to the front and its tab becomes the active one.
    EXPECT_EQ(area->activeSubWindow()->windowTitle(), QStringLiteral("Продажи"));
    ASSERT_NE(strip->ActiveButton(), nullptr);
    EXPECT_EQ(strip->ActiveButton()->Text(), QStringLiteral("Продажи"));
    EXPECT_TRUE(area->activeSubWindow()->isMaximized());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TabStrip, WithoutATitleAWindowIsFoundByItsClass) {
    EXPECT_TRUE(strip->OpenForm<TFrmProbe>(QString()));
    EXPECT_FALSE(strip->OpenForm<TFrmProbe>(QString()));
    EXPECT_TRUE(strip->OpenForm<TFrmOther>(QString()));
    settle();
    EXPECT_EQ(TFrmProbe::made, 1);
    EXPECT_EQ(strip->ButtonsCount(), 2);
}

TEST_F(TabStrip, AWindowThatCannotBeMadeIsReportedNotTakenForOpen) {
    struct Case {
        TvrMDITab::FormFactory create;
        QString why;
    } cases[] = {
        {[]() -> QWidget* { throw std::runtime_error("нет таблицы SPR_TOV"); },
         QStringLiteral("нет таблицы SPR_TOV")},
        {[]() -> QWidget* { return nullptr; }, QStringLiteral("окно не создано")},
    };
    for (const Case& c : cases) {
        errors.clear();
        EXPECT_FALSE(strip->OpenForm("TFrmSprTov", c.create, QStringLiteral("Товары / услуги")));
        EXPECT_TRUE(strip->OpenFormFailed());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("Товары / услуги")));
        EXPECT_TRUE(errors[0].contains(c.why)) << errors[0].toStdString();
    }
    settle();
    EXPECT_EQ(strip->ButtonsCount(), 0);
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(TabStrip, TabsFollowWindowsWhoeverMakesThemAndTheirTitles) {
    auto* w = new QLabel;
    w->setWindowTitle(QStringLiteral("Оборудование"));
    QMdiSubWindow* sub = area->addSubWindow(w);
    sub->show();
    settle();
    ASSERT_EQ(strip->ButtonsCount(), 1);
    EXPECT_EQ(strip->Button(0)->Text(), QStringLiteral("Оборудование"));
    EXPECT_EQ(strip->Button(0)->fAction, TabShown);
    EXPECT_TRUE(strip->Button(0)->HasIcon()); // the standard icon for a window without one

    w->setWindowTitle(QStringLiteral("Оборудование (2)"));
    QApplication::processEvents();
    EXPECT_EQ(strip->Button(0)->Text(), QStringLiteral("Оборудование (2)"));

    delete sub;
    // The tab shrinks out and still counts until it is removed.
    ASSERT_EQ(strip->ButtonsCount(), 1);
    EXPECT_EQ(strip->Button(0)->fAction, TabDisappearing);
    settle();
    EXPECT_EQ(strip->ButtonsCount(), 0);
    EXPECT_EQ(strip->ActiveButton(), nullptr);
    EXPECT_FALSE(strip->Animating());
}

TEST_F(TabStrip, ANewTabGrowsInOnTheWidthTimer) {
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    QApplication::processEvents();
    ASSERT_EQ(strip->ButtonsCount(), 1);
    EXPECT_EQ(strip->Button(0)->fAction, TabAppearing);
    EXPECT_TRUE(strip->Animating());
    // The timer really runs: the tab is shown within a second of 15 ms steps.
    for (int i = 0; i < 100 && strip->Button(0)->fAction != TabShown; ++i)
        QTest::qWait(15);
    EXPECT_EQ(strip->Button(0)->fAction, TabShown);
    EXPECT_EQ(strip->Button(0)->fRect.width(), 160);
}

TEST_F(TabStrip, CloseBoxClosesTheWindowAndItsTabGoes) {
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    strip->OpenForm<TFrmOther>(QStringLiteral("Кассы"));
    settle();
    ASSERT_EQ(strip->ButtonsCount(), 2);
    const TabRect close0 = strip->Button(0)->fCloseRect;
    const TabRect tab1 = strip->Button(1)->fRect;

    // Hover the first tab, then click its close box.
    hoverAt(QPoint(close0.left + 3, close0.top + 3));
    ASSERT_EQ(strip->FadeButton(), strip->Button(0));
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(close0.left + 3, close0.top + 3));
    EXPECT_TRUE(strip->Closing());
    settle();
    ASSERT_EQ(strip->ButtonsCount(), 1);
    EXPECT_EQ(strip->Button(0)->Text(), QStringLiteral("Кассы"));
    EXPECT_FALSE(strip->Closing());

    // A click on the body of a tab shows its window.
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    settle();
    ASSERT_EQ(area->activeSubWindow()->windowTitle(), QStringLiteral("Продажи"));
    hoverAt(QPoint(tab1.left + 10, 10));
    const TabRect first = strip->Button(0)->fRect;
    hoverAt(QPoint(first.left + 10, 10));
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(first.left + 10, 10));
    QApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow()->windowTitle(), QStringLiteral("Кассы"));
    EXPECT_EQ(area->subWindowList().size(), 2);
}

TEST_F(TabStrip, AWindowThatRefusesToCloseKeepsItsTabAndTheStripListening) {
    strip->OpenForm<TFrmStubborn>(QStringLiteral("Продажи"));
    settle();
    const TabRect c = strip->Button(0)->fCloseRect;
    hoverAt(QPoint(c.left + 3, c.top + 3));
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(c.left + 3, c.top + 3));
    settle();
    EXPECT_EQ(strip->ButtonsCount(), 1);
    EXPECT_EQ(area->subWindowList().size(), 1);
    EXPECT_FALSE(strip->Closing());
    // The mouse still works: the tab is hovered again.
    hoverAt(QPoint(20, 10));
    EXPECT_EQ(strip->FadeButton(), strip->Button(0));
}

TEST_F(TabStrip, AFormClosingItselfClosesItsTabAsTheCloseBoxDoes) {
    TFrmSelfClosing::made = 0;
    TFrmSelfClosing::closed = 0;
    auto open = [this] {
        return strip->OpenForm(
            "TFrmSelfClosing", [] { return new TFrmSelfClosing; }, QStringLiteral("Кассы"));
    };
    ASSERT_TRUE(open());
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    settle();
    ASSERT_EQ(strip->ButtonsCount(), 2);
    QPointer<QMdiSubWindow> sub = area->subWindowList(QMdiArea::CreationOrder)[0];
    QPointer<QWidget> form = sub->widget();

    form->close();
    settle();
    EXPECT_TRUE(sub.isNull());
    EXPECT_TRUE(form.isNull());
    ASSERT_EQ(strip->ButtonsCount(), 1);
    EXPECT_EQ(strip->Button(0)->Text(), QStringLiteral("Продажи"));
    EXPECT_EQ(TFrmSelfClosing::closed, 1); // its layout stored once

    // The action opens a fresh window, not a blank one left behind.
    EXPECT_TRUE(open());
    settle();
    EXPECT_EQ(TFrmSelfClosing::made, 2);
    EXPECT_EQ(strip->ButtonsCount(), 2);

    // Closed from its tab it closes once as well.
    strip->Button(1)->Close();
    settle();
    EXPECT_EQ(TFrmSelfClosing::closed, 2);
    EXPECT_EQ(strip->ButtonsCount(), 1);
}

TEST_F(TabStrip, RestoredWindowsGetAFrameAndMinimisedOnesComeBackOnTheirTab) {
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    settle();
    QMdiSubWindow* sub = area->subWindowList()[0];
    EXPECT_TRUE(sub->windowFlags() & Qt::FramelessWindowHint);
    std::unique_ptr<QMenu> menu(strip->WindowMenu(strip->Button(0)));
    menu->actions()[0]->trigger(); // "Восстановить"
    QApplication::processEvents();
    EXPECT_TRUE(sub->isVisible());
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_FALSE(sub->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_GT(sub->height(), sub->widget()->height()); // a title bar above the form

    menu.reset(strip->WindowMenu(strip->Button(0)));
    menu->actions()[2]->trigger(); // "Развернуть"
    QApplication::processEvents();
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_TRUE(sub->windowFlags() & Qt::FramelessWindowHint);

    for (bool framed : {false, true}) {
        if (framed)
            TvrMDITab::RestoreWindow(sub);
        sub->showMinimized();
        QApplication::processEvents();
        strip->Button(0)->Show(); // what a click on the tab does
        QApplication::processEvents();
        EXPECT_FALSE(sub->isMinimized()) << framed;
        EXPECT_EQ(sub->isMaximized(), !framed);
        EXPECT_TRUE(sub->isVisible());
    }
}

// A window is opened once: clicking its tab again, switching away and back, minimising it and
// bringing it back, and the window menu's commands show the same window without running its show
// handler again (which would read its lists anew and lose the user's row and period).
TEST_F(TabStrip, TheShowHandlerRunsOncePerOpeningWhateverTheTabStripDoes) {
    TFrmShowCount::shown = 0;
    strip->OpenForm<TFrmShowCount>(QStringLiteral("Продажи"));
    strip->OpenForm<TFrmProbe>(QStringLiteral("Кассы"));
    settle();
    ASSERT_EQ(TFrmShowCount::shown, 1);
    QMdiSubWindow* sub = strip->Button(0)->Form();
    std::vector<TabStep> steps = TabStripSteps(*strip, strip->Button(0), strip->Button(1));
    steps.push_back({"the same title opened again",
                     [this] { strip->OpenForm<TFrmShowCount>(QStringLiteral("Продажи")); }});
    for (const TabStep& step : steps) {
        step.run();
        QApplication::processEvents();
        EXPECT_TRUE(sub->widget()->isVisible()) << step.what;
        EXPECT_EQ(TFrmShowCount::shown, 1) << step.what;
    }
    // Closed and opened anew, it is a new opening.
    sub->close();
    settle();
    strip->OpenForm<TFrmShowCount>(QStringLiteral("Продажи"));
    settle();
    EXPECT_EQ(TFrmShowCount::shown, 2);
}

TEST_F(TabStrip, TabsAreFoundSwitchedAndClosedThroughTheAccessibilityInterface) {
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    strip->OpenForm<TFrmOther>(QStringLiteral("Кассы"));
    settle();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_EQ(list->childCount(), 2);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* tab = list->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(list->indexOfChild(tab), i);
        EXPECT_EQ(tab->parent(), list);
        names << tab->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Продажи"), QStringLiteral("Кассы")}));
    EXPECT_TRUE(list->child(1)->state().selected); // the active tab
    EXPECT_FALSE(list->child(0)->state().selected);

    QAccessibleActionInterface* sales = list->child(0)->actionInterface();
    ASSERT_NE(sales, nullptr);
    sales->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow()->windowTitle(), QStringLiteral("Продажи"));
    EXPECT_TRUE(list->child(0)->state().selected);

    ASSERT_TRUE(sales->actionNames().contains(QStringLiteral("close")));
    sales->doAction(QStringLiteral("close"));
    settle();
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Кассы"));
}

TEST_F(TabStrip, WindowMenuCommandsFollowTheWindowsState) {
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    settle();
    QMdiSubWindow* sub = area->subWindowList()[0];
    auto entries = [&] {
        std::unique_ptr<QMenu> menu(strip->WindowMenu(strip->Button(0)));
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" -"));
        return out;
    };
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Восстановить"), QStringLiteral("Свернуть"),
                                      QStringLiteral("Развернуть -"), QStringLiteral("Закрыть"),
                                      QStringLiteral("Закрыть все")}));
    std::unique_ptr<QMenu> menu(strip->WindowMenu(strip->Button(0)));
    menu->actions()[0]->trigger();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(entries()[0], QStringLiteral("Восстановить -"));
    menu.reset(strip->WindowMenu(strip->Button(0)));
    menu->actions()[2]->trigger();
    EXPECT_TRUE(sub->isMaximized());
    menu.reset(strip->WindowMenu(strip->Button(0)));
    menu->actions()[4]->trigger(); // "Закрыть"
    settle();
    EXPECT_EQ(strip->ButtonsCount(), 0);
    // A menu kept after its window went does nothing.
    menu->actions()[2]->trigger();
    EXPECT_EQ(strip->WindowMenu(nullptr), nullptr);
}

TEST_F(TabStrip, HoverBrightensAndLeavingDims) {
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    settle();
    TvrMDITabButton* b = strip->Button(0);
    hoverAt(QPoint(20, 10));
    EXPECT_EQ(strip->FadeButton(), b);
    EXPECT_EQ(b->fFadeAction, TabBrightening);
    for (int i = 0; i < 30; ++i)
        strip->FadeTick();
    EXPECT_EQ(b->fFadeAlpha, kTabFadeMax);
    EXPECT_EQ(b->fFadeAction, TabStill);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip, &leave);
    EXPECT_EQ(strip->FadeButton(), nullptr);
    EXPECT_EQ(b->fFadeAction, TabDimming);
    for (int i = 0; i < 30; ++i)
        strip->FadeTick();
    EXPECT_EQ(b->fFadeAlpha, 0);
}

TEST_F(TabStrip, PaintsTabsTextAndTheActiveTabsCloseBox) {
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    strip->OpenForm<TFrmOther>(QStringLiteral("Кассы"));
    settle();
    const QImage img = strip->grab().toImage();
    ASSERT_EQ(img.width(), strip->width());
    const QColor bg = img.pixelColor(img.width() - 5, 2);
    // Each tab has its outline, the active one also its own body colour, and the active tab's
    // close box has its cross in the outline colour.
    for (int i = 0; i < 2; ++i) {
        const TabRect r = strip->Button(i)->fRect;
        EXPECT_NE(img.pixelColor(r.left + r.width() / 2, r.top), bg) << i;
    }
    const TabRect a = strip->ActiveButton()->fRect;
    EXPECT_NE(img.pixelColor(a.left + a.width() / 2, a.top + 3), bg);
    const TabRect c = strip->ActiveButton()->fCloseRect;
    const QColor crossCentre = img.pixelColor((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    const QColor boxCorner = img.pixelColor(c.left + 2, c.top + 2);
    EXPECT_NE(crossCentre, boxCorner);
}

TEST_F(TabStrip, CloseAllInTheTabMenuClosesEveryTabButOneThatRefuses) {
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    strip->OpenForm<TFrmStubborn>(QStringLiteral("Кассы"));
    strip->OpenForm<TFrmOther>(QStringLiteral("Смены"));
    settle();
    ASSERT_EQ(strip->ButtonsCount(), 3);
    // From any tab's menu, the last entry.
    std::unique_ptr<QMenu> menu(strip->WindowMenu(strip->Button(2)));
    QAction* all = menu->actions().last();
    EXPECT_EQ(all->text(), QStringLiteral("Закрыть все"));
    all->trigger();
    settle();
    ASSERT_EQ(strip->ButtonsCount(), 1);
    EXPECT_EQ(strip->Button(0)->Text(), QStringLiteral("Кассы"));
    // The strip still listens after the refusal.
    EXPECT_FALSE(strip->Closing());
}

TEST_F(TabStrip, ATitleCutInItsTabEndsInAnEllipsisAndShowsWholeAsItsToolTip) {
    const QString longTitle = QStringLiteral("Статьи доходов и расходов");
    strip->OpenForm<TFrmProbe>(QStringLiteral("Кассы"));
    strip->OpenForm<TFrmOther>(longTitle);
    settle();
    frame->resize(340, 500); // two tabs of about 170 pixels, narrowed to fit
    settle();
    const TvrMDITabButton* cut = strip->Button(1);
    const TvrMDITabButton* whole = strip->Button(0);
    ASSERT_TRUE(strip->TextCut(*cut));
    ASSERT_FALSE(strip->TextCut(*whole));
    const TabRect r = cut->fRect;
    EXPECT_EQ(strip->ToolTipAt(QPoint(r.left + 30, r.top + 5)), longTitle);
    EXPECT_TRUE(strip->ToolTipAt(QPoint(whole->fRect.left + 30, whole->fRect.top + 5)).isEmpty());
    // The tool tip event shows it.
    QHelpEvent help(QEvent::ToolTip, QPoint(r.left + 30, r.top + 5),
                    strip->mapToGlobal(QPoint(r.left + 30, r.top + 5)));
    QApplication::sendEvent(strip, &help);
    EXPECT_EQ(QToolTip::text(), longTitle);
    QToolTip::hideText();
}

// Titles take the room the strip has before any is cut: three long titles in a strip that
// holds them all show whole, on the active tab (with its close box) too; only a strip too
// narrow for them cuts the longest, and the short ones keep their width.
TEST_F(TabStrip, TitlesShowWholeWhileTheStripHasRoomForThem) {
    const QStringList titles{QStringLiteral("Кассовые документы"),
                             QStringLiteral("Статьи доходов и расходов"),
                             QStringLiteral("Пользователи")};
    strip->OpenForm<TFrmProbe>(titles[0]);
    strip->OpenForm<TFrmOther>(titles[1]);
    strip->OpenForm<TFrmStubborn>(titles[2]);
    settle();
    for (int active = 0; active < 3; ++active) {
        strip->Button(active)->Show();
        settle();
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(strip->TextCut(*strip->Button(i))) << titles[i].toStdString();
    }
    // The short title keeps the tab's usual width.
    EXPECT_EQ(strip->Button(2)->fRect.width(), kTabMaxWidth);
    EXPECT_GT(strip->Button(1)->fRect.width(), kTabMaxWidth);
    EXPECT_LE(strip->Button(2)->fRect.right, strip->width());

    // Room for the short titles, not for the longest.
    frame->resize(520, 500);
    settle();
    EXPECT_TRUE(strip->TextCut(*strip->Button(1)));
    EXPECT_FALSE(strip->TextCut(*strip->Button(0)));
    EXPECT_EQ(strip->Button(2)->fRect.width(), kTabMaxWidth);
    EXPECT_LE(strip->Button(2)->fRect.right, strip->width());
}

TEST_F(TabStrip, WithoutTabsTheStripIsThePlainWindowColourWithNoBand) {
    const QImage empty = strip->grab().toImage();
    const QColor plain = strip->Color();
    for (int y = 0; y < empty.height(); ++y)
        EXPECT_EQ(empty.pixelColor(empty.width() / 2, y), plain) << y;
    // With a tab the band under the tabs is back.
    strip->OpenForm<TFrmProbe>(QStringLiteral("Продажи"));
    settle();
    const QImage one = strip->grab().toImage();
    EXPECT_NE(one.pixelColor(one.width() - 5, one.height() - 8), plain);
}

#include "test_tab_strip.moc"
