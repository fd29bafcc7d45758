#include "widgets/MenuButton.h"

#include <QAccessible>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

// "Печать" as a screen reader finds it: a menu button named by its text, its templates readable
// as the items of its menu before it opens, the menu opened by its action and a template chosen
// through its item; disabled, it offers nothing. (Qt's own tool button, opening at once, offers
// no way to open it and no menu to read.)
TEST(MenuButton, ShowsItsMenuAndItsItemsToAssistiveTechnology) {
    QToolBar bar;
    QMenu menu(&bar);
    QStringList chosen;
    for (const char* name : {"Чек продажи", "Акт"})
        QObject::connect(menu.addAction(QString::fromUtf8(name)), &QAction::triggered,
                         [&chosen, name] { chosen << QString::fromUtf8(name); });
    MenuButtonAction print(QStringLiteral("Печать"), &menu, &bar);
    bar.addAction(&print);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    auto* button = qobject_cast<MenuButton*>(bar.widgetForAction(&print));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu(), &menu);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Печать"));
    EXPECT_TRUE(iface->state().hasPopup);
    ASSERT_EQ(iface->childCount(), 1);
    QAccessibleInterface* list = iface->child(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PopupMenu);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Печать"));
    EXPECT_EQ(iface->indexOfChild(list), 0);
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Чек продажи"));
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("Акт"));

    // Disabled with its action: nothing to open.
    print.setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(menu.isVisible());
    print.setEnabled(true);
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));

    // Opened through its action, the call returns with the menu up and the button down.
    iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(button->isDown());
    EXPECT_TRUE(iface->state().pressed);
    // A template chosen through its item: the menu closes, the button comes up.
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Акт")});
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(button->isDown());
    // "press" opens it too.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // In a menu the action is a plain item, not a button.
    QMenu other;
    other.addAction(&print);
    EXPECT_EQ(print.requestWidget(&other), nullptr);
}
