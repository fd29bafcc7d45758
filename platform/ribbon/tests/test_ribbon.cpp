/*
 * Drives the ribbon through its public calls: pages come first, groups are put on a page by its
 * index, and buttons are made from actions that the test itself holds. What was put in is then
 * compared with what the ribbon reports: order, captions, button state, the number of signals and
 * the width the layout gave. Line wrapping is also tested alone, as a function that needs no
 * ribbon. Widgets and fonts need a QApplication to exist before these tests run.
 */
#include "ribbon/Ribbon.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

class RibbonTest : public ::testing::Test {};

} // namespace

TEST_F(RibbonTest, PagesGroupsAndButtonsKeepTheirOrder) {
    Ribbon ribbon;
    QAction a1(QStringLiteral("Пользователи")), a2(QStringLiteral("Товары, услуги")),
        a3(QStringLiteral("Продажи"));
    const int p0 = ribbon.addPage(QStringLiteral("Справочники"));
    const int p1 = ribbon.addPage(QStringLiteral("Журналы"));
    RibbonGroup* g0 = ribbon.addGroup(p0, QStringLiteral("Справочники"));
    RibbonGroup* g1 = ribbon.addGroup(p1, QStringLiteral("Журналы"));
    g0->addLargeButton(&a1);
    g0->addLargeButton(&a2);
    g1->addLargeButton(&a3);

    // The size checks are ASSERTs because the indexing after them would read past the end of a
    // list that is too short.
    ASSERT_EQ(ribbon.pageCount(), 2);
    EXPECT_EQ(ribbon.pageCaption(0), QStringLiteral("Справочники"));
    EXPECT_EQ(ribbon.pageCaption(1), QStringLiteral("Журналы"));
    ASSERT_EQ(ribbon.groups(0).size(), 1);
    EXPECT_EQ(ribbon.groups(0)[0]->caption(), QStringLiteral("Справочники"));
    ASSERT_EQ(g0->buttons().size(), 2);
    EXPECT_EQ(g0->buttons()[0]->defaultAction(), &a1);
    EXPECT_EQ(g0->buttons()[1]->defaultAction(), &a2);
    EXPECT_EQ(ribbon.buttonFor(&a3), g1->buttons()[0]);
    // Only pages 0 and 1 exist: an unknown page gives an empty list and a null group.
    EXPECT_EQ(ribbon.groups(7).size(), 0);
    EXPECT_EQ(ribbon.addGroup(7, QStringLiteral("x")), nullptr);

    for (RibbonButton* b : g0->buttons()) {
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(b->iconSize(), QSize(32, 32));
    }
    ribbon.setCurrentPage(1);
    EXPECT_EQ(ribbon.currentPage(), 1);
}

TEST_F(RibbonTest, ButtonFollowsItsActionAndKeepsTheActionCaption) {
    Ribbon ribbon;
    QAction restore(QStringLiteral("Восстановление из копии"));
    RibbonGroup* g = ribbon.addGroup(ribbon.addPage(QStringLiteral("Администрирование")),
                                     QStringLiteral("Администрирование"));
    RibbonButton* b = g->addLargeButton(&restore);

    EXPECT_TRUE(b->text().contains(QLatin1Char('\n'))) << b->text().toStdString();
    // Turning the break back into a space gives the action's own text, so wrapping replaced a
    // space and neither added nor lost a character.
    EXPECT_EQ(QString(b->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')), restore.text());

    // Any change of an action, even of its enabled state, makes a tool button take its text again,
    // which could undo the wrapping.
    restore.setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(restore.text(), QStringLiteral("Восстановление из копии"));
    EXPECT_TRUE(b->text().contains(QLatin1Char('\n'))); // still wrapped after the change
    restore.setEnabled(true);
    EXPECT_TRUE(b->isEnabled());

    restore.setText(QStringLiteral("Касса"));
    EXPECT_EQ(b->text(), QStringLiteral("Касса"));
}

TEST_F(RibbonTest, WrapCaptionBalancesTwoLinesAndLeavesShortTextAlone) {
    const QFontMetrics fm(QApplication::font());
    // The limits 1 and 1000 keep the results independent of the font. With "aa bb cc dd" the
    // possible breaks give lines of 2 and 8, 5 and 5, or 8 and 2 characters, and the even one is
    // expected. The long caption splits into 14 and 8 rather than 17 and 5. Lines may stay wider
    // than the limit: there are never more than two here.
    struct Case {
        QString text;
        int max;
        QString expected;
    } cases[] = {
        {QStringLiteral("Касса"), 1000, QStringLiteral("Касса")},
        {QStringLiteral("Касса"), 1, QStringLiteral("Касса")}, // one word cannot wrap
        {QStringLiteral("aaaa bbbb"), 1, QStringLiteral("aaaa\nbbbb")},
        {QStringLiteral("aa bb cc dd"), 1, QStringLiteral("aa bb\ncc dd")},
        {QStringLiteral("Восстановление из копии"), 1, QStringLiteral("Восстановление\nиз копии")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RibbonButton::wrapCaption(c.text, fm, c.max), c.expected) << c.text.toStdString();
}

TEST_F(RibbonTest, CaptionChangeIsSignalledOnce) {
    Ribbon ribbon;
    QSignalSpy spy(&ribbon, &Ribbon::captionChanged);
    ribbon.setCaption(QStringLiteral("Селвант. Бриндова 1.0.0.1 [/tmp/a.fdb]"));
    // The same text again must stay silent, so the spy, connected before the first call, counts
    // one signal for two calls.
    ribbon.setCaption(QStringLiteral("Селвант. Бриндова 1.0.0.1 [/tmp/a.fdb]"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(ribbon.caption(), QStringLiteral("Селвант. Бриндова 1.0.0.1 [/tmp/a.fdb]"));
}

TEST_F(RibbonTest, CaptionsFitTheirButtons) {
    Ribbon ribbon;
    QAction a(QStringLiteral("Действия пользователей")), b(QStringLiteral("Резервное копирование"));
    RibbonGroup* g = ribbon.addGroup(ribbon.addPage(QStringLiteral("А")), QStringLiteral("А"));
    g->addLargeButton(&a);
    g->addLargeButton(&b);
    // The buttons get their real widths only when the ribbon is laid out, so it is sized, shown
    // and its events are processed before anything is measured.
    ribbon.resize(800, ribbon.sizeHint().height());
    ribbon.show();
    QApplication::processEvents();
    for (RibbonButton* btn : g->buttons()) {
        const QFontMetrics fm(btn->font());
        // Lines are measured one by one, since they stand under each other and only the longest
        // has to fit.
        for (const QString& line : btn->text().split(QLatin1Char('\n')))
            EXPECT_LE(fm.horizontalAdvance(line), btn->width()) << line.toStdString();
    }
}
