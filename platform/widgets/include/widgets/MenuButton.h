#pragma once

#include <QToolButton>
#include <QWidgetAction>

class QMenu;
class QString;

// A caption (a label's, a button's) as it is read: without the marks of its mnemonic ("&&"
// stands for one "&", a single "&" marks the mnemonic).
QString WithoutMnemonic(const QString& text);

// A tool-bar button that opens its menu at once, as "Печать" opens its report templates and
// "Экспорт" its formats. The keyboard reaches it with Tab and opens the menu with Space, Enter
// or Down. To assistive technology it is a menu button named by its text whose one child is its
// menu, so that the items can be read before the menu opens; its "showMenu" and "press" actions
// open the menu (Qt's own tool button does nothing for them when it opens at once, and does not
// show a menu it takes from an action). The menu carries the button's text as its name.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    MenuButton(const QString& text, QMenu* menu, QWidget* parent = nullptr);

    // Opens the menu under the button and returns at once; the button stays down while the
    // menu is open.
    void popUpMenu();
};

// An action that stands on a tool bar as a MenuButton over the menu, enabled and shown as the
// action is; in a menu it is a plain item.
class MenuButtonAction : public QWidgetAction {
    Q_OBJECT
public:
    MenuButtonAction(const QString& text, QMenu* menu, QObject* parent);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QMenu* m_menu;
};
