/*
 * Gives a button that opens a menu two ways in: Qt opens the menu on a press, and an accessible
 * interface reads it and opens it through popUpMenu(). The first button constructed installs the
 * factory that supplies this interface. On a tool bar, MenuButtonAction makes the button in
 * createWidget(). The menu is passed along as a plain pointer and is not owned here, so it may be
 * null and the code checks for that.
 */
#include "widgets/MenuButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QToolBar>

namespace {

class MenuButtonAccessible final : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(MenuButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    MenuButton* button() const { return static_cast<MenuButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // A name set explicitly on the widget wins; the button's text is only the fallback.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return WithoutMnemonic(button()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.pressed = button()->isDown();
        return s;
    }
    int childCount() const override { return button()->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        // The interface is asked for by the menu object, which exists while the menu is still
        // closed, so its items can be read early.
        return index == 0 && button()->menu()
                   ? QAccessible::queryAccessibleInterface(button()->menu())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && button()->menu() && child->object() == button()->menu() ? 0 : -1;
    }
    QStringList actionNames() const override {
        QStringList names;
        // The actions are offered only while they can work. doAction() checks again, because a
        // caller may hold an older list.
        if (widget()->isEnabled() && button()->menu())
            names << showMenuAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            if (widget()->isEnabled())
                button()->popUpMenu();
            // Both names end here even when the button is disabled, so the base class does not
            // handle them as well.
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* menuButtonFactory(const QString& className, QObject* object) {
    // Qt asks with the class names up the inheritance chain, and null lets it go on looking
    // elsewhere.
    if (className == QLatin1String("MenuButton") && object && object->isWidgetType())
        return new MenuButtonAccessible(static_cast<MenuButton*>(object));
    return nullptr;
}

} // namespace

QString WithoutMnemonic(const QString& text) {
    QString caption;
    caption.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and copies what follows it: "A&&B" becomes "A&B" and "&Open" becomes
        // "Open". A single "&" at the very end has nothing to mark and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        caption += text[i];
    }
    return caption;
}

MenuButton::MenuButton(const QString& text, QMenu* menu, QWidget* parent) : QToolButton(parent) {
    // A static local is initialised once, so the factory is installed once however many buttons
    // are made.
    static const bool installed = [] {
        QAccessible::installFactory(menuButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setText(text);
    setMenu(menu);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (menu) {
        if (menu->accessibleName().isEmpty())
            menu->setAccessibleName(WithoutMnemonic(text));
        // popUpMenu() puts the button down and returns while the menu is open, so the hiding of
        // the menu has to bring it up again.
        connect(menu, &QMenu::aboutToHide, this, [this] { setDown(false); });
        // An item chosen through assistive technology leaves the menu open where a click or a
        // key would close it: it closes before the item's own work (a report's preview) starts.
        connect(menu, &QMenu::triggered, menu, &QMenu::hide);
    }
}

void MenuButton::popUpMenu() {
    if (!menu() || !isEnabled())
        return;
    setDown(true);
    // popup() does not wait as exec() would. The point is the button's lower left corner in screen
    // coordinates.
    menu()->popup(mapToGlobal(QPoint(0, height())));
}

MenuButtonAction::MenuButtonAction(const QString& text, QMenu* menu, QObject* parent)
    : QWidgetAction(parent), m_menu(menu) {
    setText(text);
}

QWidget* MenuButtonAction::createWidget(QWidget* parent) {
    auto* bar = qobject_cast<QToolBar*>(parent);
    if (!bar)
        return nullptr;
    auto* button = new MenuButton(text(), m_menu, parent);
    // Replaces the text-only style set by the constructor with the one the bar uses.
    button->setToolButtonStyle(bar->toolButtonStyle());
    button->setEnabled(isEnabled());
    return button;
}
