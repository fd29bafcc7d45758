/*
 * Shows the windows of an MDI area as a strip of tabs, with hover, closing, a window menu, tool
 * tips and access for screen readers. An event filter on the area's viewport reports windows that
 * come and go; each gets a button that is TabAppearing, TabShown, TabDisappearing and finally
 * TabGone, when the width timer frees it. Layout and animation steps are computed elsewhere from
 * the list anims() returns. fFadeCreateActive and fClosing make the strip ignore the mouse while
 * tabs move, and the width timer clears them once all is still. fActiveButton and fFadeButton
 * point into fButtons without owning.
 */
#include "shell/vrMDITab.h"

#include "shell/ErrorReport.h"
#include "shell/StringDictionary.h"
#include "shell/ULog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QChildEvent>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <exception>

// --- Accessibility: the strip as a list of page tabs ---------------------------------------

namespace {

// One tab as a page tab with its window's title: "press" shows its window, "close" closes it.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Keeps the strip and the window, not an index or a button: indexes shift and buttons are
    // freed when tabs leave, so each call looks the tab up again. Both are QPointers and become
    // null with their objects.
    TabAccessible(TvrMDITab* strip, QMdiSubWindow* form) : m_strip(strip), m_form(form) {}

    static QString closeAction() { return QStringLiteral("close"); }

    int index() const {
        // Testing m_form matters: once the window is gone, a null pointer must not match some
        // other tab that has lost its window too.
        for (int i = 0; m_strip && m_form && i < m_strip->ButtonsCount(); ++i)
            if (m_strip->Button(i)->Form() == m_form)
                return i;
        return -1;
    }
    TvrMDITabButton* button() const {
        const int i = index();
        return i < 0 ? nullptr : m_strip->Button(i);
    }

    // Becomes false when the tab has left the strip, or when its window or the strip itself has
    // gone.
    bool isValid() const override { return button() != nullptr; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_strip);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const TvrMDITabButton* b = button();
        return b && (t == QAccessible::Name || t == QAccessible::Description) ? b->Text()
                                                                              : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const TvrMDITabButton* b = button();
        if (!b)
            return {};
        // fRect is in the strip's coordinates, while accessibility clients expect the screen's.
        return QRect(m_strip->mapToGlobal(QPoint(b->fRect.left, b->fRect.top)),
                     QSize(b->fRect.width(), b->fRect.height()));
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State st;
        const TvrMDITabButton* b = button();
        st.selectable = true;
        st.selected = b && b == m_strip->ActiveButton();
        // A tab that is shrinking still counts as visible; it becomes invisible at TabGone or when
        // it is no longer found.
        st.invisible = !b || b->fAction == TabGone;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), closeAction()}; }
    QString localizedActionDescription(const QString& name) const override {
        if (name == pressAction())
            return QStringLiteral("Показать окно вкладки");
        if (name == closeAction())
            return QStringLiteral("Закрыть вкладку");
        return {};
    }
    // The tab may have gone since the client asked for its actions, so a missing button is
    // ignored, as is an unknown action name.
    void doAction(const QString& name) override {
        TvrMDITabButton* b = button();
        if (!b)
            return;
        if (name == pressAction())
            b->Show();
        else if (name == closeAction())
            b->Close();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TvrMDITab> m_strip;
    QPointer<QMdiSubWindow> m_form;
};

// The strip as a page tab list whose children are its tabs, left to right.
class TabStripAccessible : public QAccessibleWidget {
public:
    explicit TabStripAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTabList) {}
    // The tab interfaces are registered with Qt and are not children of this object, so they are
    // removed by id here; otherwise they would outlast the strip.
    ~TabStripAccessible() override {
        for (QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }
    TvrMDITab* strip() const { return static_cast<TvrMDITab*>(widget()); }
    int childCount() const override { return strip()->ButtonsCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= strip()->ButtonsCount())
            return nullptr;
        QMdiSubWindow* form = strip()->Button(index)->Form();
        // A tab that still shrinks after its window was destroyed is counted by childCount but has
        // no interface to give.
        if (!form)
            return nullptr;
        // Reuses the interface registered for this window, so that clients see the same object at
        // each call. If Qt no longer knows the id, a new one is made below and its id replaces the
        // old entry.
        auto it = m_tabs.constFind(form);
        if (it != m_tabs.constEnd()) {
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it))
                return known;
        }
        auto* tab = new TabAccessible(strip(), form);
        m_tabs.insert(form, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The cast holds because a page tab whose parent is this strip can only have been made by
        // child().
        if (child && child->role() == QAccessible::PageTab && child->parent() == this)
            return static_cast<const TabAccessible*>(child)->index();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The caller gives screen coordinates, while ButtonAtPos works in those of the strip.
        const QPoint at = strip()->mapFromGlobal(QPoint(x, y));
        TvrMDITabButton* b = strip()->ButtonAtPos(at.x(), at.y());
        for (int i = 0; b && i < strip()->ButtonsCount(); ++i)
            if (strip()->Button(i) == b)
                return child(i);
        return nullptr;
    }

private:
    mutable QHash<const QObject*, QAccessible::Id> m_tabs;
};

// Qt asks the installed factories for each class name up an object's inheritance chain. Returning
// nullptr for the others leaves them to the remaining factories.
QAccessibleInterface* tabStripAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TvrMDITab") && object && object->isWidgetType())
        return new TabStripAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TvrMDITabControl::TvrMDITabControl(QWidget* parent) : QWidget(parent) {
    // Qt then does not erase the background first, so Paint must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TvrMDITabControl::paintEvent(QPaintEvent*) {
    UpdateTabs();
    QPainter p(this);
    Paint(p);
}

void TvrMDITabControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    UpdateTabs();
    update();
}

// ---------------------------------------------------------------------------------------------

TvrMDITabButton::TvrMDITabButton(TvrMDITab* owner, QMdiSubWindow* form)
    : fOwner(owner), fForm(form), fHandle(form), fText(form->windowTitle()) {
    // A starting size for the layout; UpdateButtonIcon sets it again together with the icon.
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    fIconWidth = icon;
    fIconHeight = icon;
}

// Asks the window to close and leaves the tab in place. Only when the window leaves the area does
// RemoveChild start the shrinking, and WidthTick frees the button at the end.
void TvrMDITabButton::Close() {
    fOwner->fFadeButton = nullptr;
    // Set before close(), because the window may ask a question and run events meanwhile; the
    // strip must ignore the mouse during that time. After a successful close WidthTick resets it.
    fOwner->fClosing = true;
    // A window that refuses to close (its user said no) leaves no animation behind to settle
    // the strip, which would otherwise ignore the mouse from then on.
    if (!fForm || !fForm->close())
        fOwner->fClosing = false;
}

namespace {

// A window inside its tab has no frame: the tab stands for its title bar. Put back as a normal
// sub-window it gets its frame, so that it can be moved and sized.
void setTabFrame(QMdiSubWindow* f, bool inTab) {
    const Qt::WindowFlags flags = f->windowFlags();
    // Changes the frame bit alone and keeps the other flags. If the window already has the wanted
    // state, its flags are not set again.
    const Qt::WindowFlags wanted =
        inTab ? flags | Qt::FramelessWindowHint : flags & ~Qt::FramelessWindowHint;
    if (wanted != flags)
        f->setWindowFlags(wanted);
}

} // namespace

// The frame goes first, so the window is maximized in the form it has inside its tab.
// RestoreWindow does the reverse before showing it at normal size.
void TvrMDITab::MaximizeWindow(QMdiSubWindow* f) {
    setTabFrame(f, true);
    f->showMaximized();
}

void TvrMDITab::RestoreWindow(QMdiSubWindow* f) {
    setTabFrame(f, false);
    f->showNormal();
}

void TvrMDITabButton::Maximize() {
    if (fForm)
        TvrMDITab::MaximizeWindow(fForm);
}

void TvrMDITabButton::Minimize() {
    if (fForm)
        fForm->showMinimized();
}

void TvrMDITabButton::Restore() {
    if (fForm)
        TvrMDITab::RestoreWindow(fForm);
}

// Brings the window up from any state. Activating it makes the area emit subWindowActivated,
// through which ActivateButton marks this tab, so the mark is not set here.
void TvrMDITabButton::Show() {
    if (!fForm)
        return;
    // A minimised window comes back as it was before: in its tab, or framed beside it.
    if (fForm->isMinimized()) {
        // Minimizing leaves the flag as it was, so the missing frame tells that the window was in
        // its tab before.
        if (fForm->windowFlags() & Qt::FramelessWindowHint)
            fForm->showMaximized();
        else
            fForm->showNormal();
    }
    if (QMdiArea* area = fForm->mdiArea())
        area->setActiveSubWindow(fForm);
    fForm->show();
    fForm->raise();
}

// ---------------------------------------------------------------------------------------------

TvrMDITab::TvrMDITab(QWidget* parent) : TvrMDITabControl(parent) {
    // Screen readers and test tools find, switch and close the tabs.
    static const bool accessible = [] {
        // The static makes this run once per program, however many strips are made; a factory
        // installed twice would be asked twice.
        QAccessible::installFactory(tabStripAccessible);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("vrMDITab1"));
    // The layout counts on this height: tabs are height() - 7 = 22 pixels high in CalcButtons, and
    // Paint places the lower band from the bottom edge.
    setFixedHeight(29);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a button is held, and there would be no hover.
    // Clicks need it as well, since mousePressEvent acts on the hovered tab.
    setMouseTracking(true);
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);
    fColor = palette().color(QPalette::Button);
    fColorSelectionTab = palette().color(QPalette::Button);
    // The default way to tell the user about a window that did not open. It is a member, so it can
    // be replaced or emptied; reportOpenError checks it before the call.
    m_openError = [this](const QString& text) {
        QMessageBox::critical(window(), Dict::ProgramName, text);
    };
}

TvrMDITab::~TvrMDITab() {
    if (m_area)
        m_area->viewport()->removeEventFilter(this);
    for (auto& b : fButtons)
        if (b->fForm)
            b->fForm->removeEventFilter(this);
}

// Moves the strip to another area, or just detaches it when area is null. The old filter and
// connections go first, or windows of the old area would still reach this strip.
void TvrMDITab::setMdiArea(QMdiArea* area) {
    if (m_area) {
        m_area->viewport()->removeEventFilter(this);
        disconnect(m_area, nullptr, this, nullptr);
    }
    m_area = area;
    if (!area)
        return;
    area->viewport()->installEventFilter(this);
    connect(area, &QMdiArea::subWindowActivated, this, &TvrMDITab::ActivateButton);
    // Takes in the windows the area already holds, for which no ChildAdded will come any more.
    AddNewChild();
}

// The pointers are borrowed and hold only until fButtons changes. The order is that of fButtons,
// which lets ButtonAtPos use the index from TabAtPos directly.
std::vector<TabAnim*> TvrMDITab::anims() const {
    std::vector<TabAnim*> out;
    out.reserve(fButtons.size());
    for (const auto& b : fButtons)
        out.push_back(b.get());
    return out;
}

TvrMDITabButton* TvrMDITab::buttonOf(const QObject* handle) const {
    // Only tabs whose window lives: a new window may be made at the address of one that is
    // gone while that one's tab still shrinks out.
    for (const auto& b : fButtons)
        if (b->fHandle == handle && (b->fAction == TabAppearing || b->fAction == TabShown))
            return b.get();
    return nullptr;
}

// Watches three kinds of object: the area's viewport for windows that come and go, the tabs'
// windows for title, icon and close, and the forms inside them for closing themselves. Only a
// form's own close can be swallowed here; everything else goes on to the base class.
bool TvrMDITab::eventFilter(QObject* watched, QEvent* e) {
    if (m_area && watched == m_area->viewport()) {
        if (e->type() == QEvent::ChildAdded) {
            // The window is still being constructed; look at it once it is complete.
            QTimer::singleShot(0, this, &TvrMDITab::AddNewChild);
        } else if (e->type() == QEvent::ChildRemoved) {
            // The child may already be partly destroyed, so it serves only as an address to
            // compare and is not used as a window.
            RemoveChild(static_cast<QChildEvent*>(e)->child());
        }
    } else if (TvrMDITabButton* b = buttonOf(watched)) {
        if (e->type() == QEvent::Close) {
            // Marked for the close of its form inside this close only.
            m_closingWindows.insert(watched);
            // Queued, so the mark is taken away after the present close has ended, even if the
            // close was refused before it reached the form. The pointer is a key here and is not
            // dereferenced.
            QMetaObject::invokeMethod(
                this, [this, watched] { m_closingWindows.remove(watched); }, Qt::QueuedConnection);
        } else if (e->type() == QEvent::WindowTitleChange)
            UpdateButtonText(b);
        else if (e->type() == QEvent::WindowIconChange)
            UpdateButtonIcon(b);
    } else if (e->type() == QEvent::Close && closeOwnTab(watched, e)) {
        return true;
    }
    return TvrMDITabControl::eventFilter(watched, e);
}

// Returns true when the close of a form was turned into a close of its tab. The window's close
// then comes back through eventFilter: it marks the window, the window closes its form, and this
// second close finds the mark and passes.
bool TvrMDITab::closeOwnTab(QObject* form, QEvent* e) {
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parent());
    // Leaves alone objects that are not the main widget of a window with a living tab.
    if (!sub || sub->widget() != form || !buttonOf(sub))
        return false;
    // The tab's window closing its form: the form closes the ordinary way.
    if (m_closingWindows.remove(sub))
        return false;
    // The form closing itself (its own close action): the whole tab closes instead, exactly as
    // its close box would close it, once this close has unwound.
    e->ignore();
    // The window is the context object, so the queued call is dropped if the window is destroyed
    // before its turn.
    QMetaObject::invokeMethod(
        sub, [sub] { sub->close(); }, Qt::QueuedConnection);
    return true;
}

// Looks through all windows of the area and makes tabs for those that have none. Repeated calls
// are harmless, which matters because each ChildAdded queues one, whatever the child was.
void TvrMDITab::AddNewChild() {
    if (!m_area)
        return;
    bool added = false;
    for (QMdiSubWindow* sub : m_area->subWindowList(QMdiArea::CreationOrder)) {
        if (buttonOf(sub))
            continue;
        auto b = std::make_unique<TvrMDITabButton>(this, sub);
        sub->installEventFilter(this);
        if (QWidget* form = sub->widget())
            form->installEventFilter(this);
        // Taken before the move, after which b is empty.
        TvrMDITabButton* raw = b.get();
        fButtons.push_back(std::move(b));
        // The window's icon as it stands now, as a set-icon at creation would give it.
        UpdateButtonIcon(raw);
        // The area may have activated the window before its tab existed, when ActivateButton could
        // not find it, so this is made up for here.
        if (m_area->activeSubWindow() == sub)
            fActiveButton = raw;
        added = true;
    }
    if (added && !m_widthTimer.isActive())
        m_widthTimer.start(kTabAnimateInterval, this);
}

// Starts the tab's way out and leaves the button in fButtons. From here buttonOf no longer finds
// it, so a second removal or a late event of the same window does nothing.
void TvrMDITab::RemoveChild(const QObject* handle) {
    TvrMDITabButton* b = buttonOf(handle);
    if (!b)
        return;
    b->fAction = TabDisappearing;
    m_closingWindows.remove(handle);
    // A window taken out of the area may live on, and its later events must not reach this strip.
    // For a destroyed one the pointer is null and there is nothing to remove.
    if (b->fForm) {
        b->fForm->removeEventFilter(this);
        if (QWidget* form = b->fForm->widget())
            form->removeEventFilter(this);
    }
    if (!m_widthTimer.isActive())
        m_widthTimer.start(kTabAnimateInterval, this);
}

void TvrMDITab::UpdateButtonIcon(TvrMDITabButton* b) {
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    b->fIconWidth = icon;
    b->fIconHeight = icon;
    // A window without an icon does not wipe the one the tab already has; the standard icon is
    // used only when there is none at all.
    if (b->fForm && !b->fForm->windowIcon().isNull())
        b->fIcon = b->fForm->windowIcon();
    if (b->fIcon.isNull())
        b->fIcon = style()->standardIcon(QStyle::SP_TitleBarMenuButton);
    update();
}

void TvrMDITab::UpdateButtonText(TvrMDITabButton* b) {
    if (b->fForm)
        b->fText = b->fForm->windowTitle();
    update();
}

void TvrMDITab::ActivateButton(QMdiSubWindow* sub) {
    // No window active (the program lost the focus): the last active tab stays marked.
    if (!sub)
        return;
    if (TvrMDITabButton* b = buttonOf(sub)) {
        fActiveButton = b;
        update();
    }
}

// Called after a button was freed, when fActiveButton may point to it, so the pointer is reset
// before anything else. With an area, the shown tab of its active window is taken, or none if that
// window has no shown tab. Without an area the last tab is taken.
void TvrMDITab::ChooseActiveButton() {
    fActiveButton = nullptr;
    if (fButtons.empty())
        return;
    QMdiSubWindow* active = m_area ? m_area->activeSubWindow() : nullptr;
    if (!m_area) {
        fActiveButton = fButtons.back().get();
        return;
    }
    for (const auto& b : fButtons)
        if (b->fAction == TabShown && b->fForm && b->fForm == active) {
            fActiveButton = b.get();
            return;
        }
}

void TvrMDITab::CalcButtons() {
    // What each title needs whole, beside its icon and with room for the close box that the
    // active and the hovered tab show (the text rectangle of TextRect, and two pixels more).
    const QFontMetrics fm(font());
    // At the fixed height of 29 this is 22. A title 100 pixels wide beside a 16 pixel icon then
    // wants 3 + 19 + 100 + 18 + 2 = 142 pixels.
    const int tabHeight = height() - 7;
    for (const auto& b : fButtons)
        b->fWant = 3 + (b->fIcon.isNull() ? 0 : b->fIconWidth + 3) +
                   fm.horizontalAdvance(b->fText) + (tabHeight - 4) + 2;
    CalcTabLayout(anims(), width(), height(), fAnimateSpeed);
}

// One step of the width animation: frees the tabs that are gone, then either moves the others on
// or, when nothing changes any more, stops the timer and gives the mouse back to the strip.
void TvrMDITab::WidthTick() {
    fFadeCreateActive = true;
    bool removed = false;
    // Runs backwards, because an erase shifts the buttons behind it and a forward loop would skip
    // one.
    for (int i = static_cast<int>(fButtons.size()) - 1; i >= 0; --i) {
        if (fButtons[i]->fAction != TabGone)
            continue;
        // The hover pointer has to go before erase frees the button. The active one is renewed by
        // ChooseActiveButton right after it.
        if (fFadeButton == fButtons[i].get())
            fFadeButton = nullptr;
        fButtons.erase(fButtons.begin() + i);
        ChooseActiveButton();
        removed = true;
    }
    if (!TabWidthAnimating(anims())) {
        m_widthTimer.stop();
        fFadeCreateActive = false;
        // This is where a close that succeeded ends: the flag set in TvrMDITabButton::Close is
        // held until no tab changes its width.
        fClosing = false;
        if (removed)
            update();
        return;
    }
    CalcButtons();
    update();
}

void TvrMDITab::FadeTick() {
    // The hover waits while tabs move or a window closes. The timer keeps running, so the fading
    // goes on by itself afterwards.
    if (fFadeCreateActive || fClosing)
        return;
    if (!StepTabHover(anims())) {
        m_fadeTimer.stop();
        fFadeCreateActive = false;
        return;
    }
    update();
}

void TvrMDITab::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_widthTimer.timerId())
        WidthTick();
    else if (e->timerId() == m_fadeTimer.timerId())
        FadeTick();
    else
        TvrMDITabControl::timerEvent(e);
}

// Gives nullptr when no tab is at the point. isClose, if passed, receives whether the point is on
// the close box.
TvrMDITabButton* TvrMDITab::ButtonAtPos(int x, int y, bool* isClose) const {
    const int i = TabAtPos(anims(), x, y, isClose);
    return i < 0 ? nullptr : fButtons[i].get();
}

// --- Mouse ---------------------------------------------------------------------------------

void TvrMDITab::startFade() {
    // A running timer is left alone: restarting it at each mouse move would keep putting off the
    // next step.
    if (!m_fadeTimer.isActive())
        m_fadeTimer.start(kTabAnimateInterval, this);
}

// Moves the hover to b, or to none when b is null. The old tab is set to dim and the new one to
// brighten, so both fade at the same time under one timer.
void TvrMDITab::setHover(TvrMDITabButton* b, bool onClose) {
    // On the same tab no fade is started; a repaint is needed only when the mouse crosses the edge
    // of the close box.
    if (b == fFadeButton) {
        if (b && b->fCloseActive != onClose) {
            b->fCloseActive = onClose;
            update();
        }
        return;
    }
    if (fFadeButton) {
        fFadeButton->fFadeAction = TabDimming;
        fFadeButton->fCloseActive = false;
    }
    fFadeButton = b;
    if (b) {
        b->fFadeAction = TabBrightening;
        b->fCloseActive = onClose;
    }
    startFade();
}

void TvrMDITab::mouseMoveEvent(QMouseEvent* e) {
    if (fFadeCreateActive || fClosing)
        return;
    bool onClose = false;
    const QPoint pos = e->position().toPoint();
    TvrMDITabButton* b = ButtonAtPos(pos.x(), pos.y(), &onClose);
    setHover(b, onClose);
}

// Qt sends no further moves once the mouse has left, so the last hovered tab is dimmed here.
void TvrMDITab::leaveEvent(QEvent*) {
    if (fFadeCreateActive || fClosing)
        return;
    if (fFadeButton) {
        fFadeButton->fFadeAction = TabDimming;
        fFadeButton->fCloseActive = false;
    }
    fFadeButton = nullptr;
    startFade();
}

void TvrMDITab::mousePressEvent(QMouseEvent* e) {
    // Acts on the tab hovered last, so without a hovered tab a press does nothing.
    if (fFadeCreateActive || fClosing || !fFadeButton)
        return;
    TvrMDITabButton* b = fFadeButton;
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        // Tested at the press itself, not from fCloseActive, so the decision follows the place of
        // the click.
        if (b->fCloseRect.contains(pos.x(), pos.y()))
            b->Close();
        else
            b->Show();
    } else if (e->button() == Qt::RightButton) {
        // The open menu takes over the mouse, so the tab starts to dim now. fFadeButton stays set
        // until the next move or leave.
        b->fFadeAction = TabDimming;
        startFade();
        // The menu has the strip as its parent, and without the unique_ptr each right click would
        // leave one behind until the strip is destroyed.
        std::unique_ptr<QMenu> menu(WindowMenu(b));
        if (menu) {
            // The menu opens above the cursor, its bottom edge at the cursor.
            const QPoint at = e->globalPosition().toPoint();
            // With the cursor at y = 500 and a menu 120 pixels high, the top edge is put at 380. b
            // must not be used after exec, since the timers may have freed it.
            menu->exec(at - QPoint(0, menu->sizeHint().height()));
        }
    }
}

// Builds the commands for one tab's window. The caller deletes the menu; a tab that has lost its
// window gives nullptr.
QMenu* TvrMDITab::WindowMenu(TvrMDITabButton* b) {
    if (!b || !b->fForm)
        return nullptr;
    // The timers run while the menu is open and may remove the tab; the commands hold on to
    // the window only.
    QPointer<QMdiSubWindow> form = b->fForm;
    auto* menu = new QMenu(this);
    const Qt::WindowStates state = form->windowState();
    // Adds an item whose command runs only if the window still exists when it is chosen. The
    // lambda copies the guarded pointer, not the tab.
    auto add = [&](const QString& text, bool enabled, auto command) {
        QAction* a = menu->addAction(text);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [form, command] {
            if (form)
                command(form.data());
        });
        return a;
    };
    // Available from both states, so a minimized window can be restored to a framed one directly.
    // The states are those at the moment the menu is built.
    add(QStringLiteral("Восстановить"), (state & (Qt::WindowMaximized | Qt::WindowMinimized)) != 0,
        [](QMdiSubWindow* f) { RestoreWindow(f); });
    add(QStringLiteral("Свернуть"), !(state & Qt::WindowMinimized),
        [](QMdiSubWindow* f) { f->showMinimized(); });
    add(QStringLiteral("Развернуть"), !(state & Qt::WindowMaximized),
        [](QMdiSubWindow* f) { MaximizeWindow(f); });
    menu->addSeparator();
    add(QStringLiteral("Закрыть"), true, [](QMdiSubWindow* f) { f->close(); });
    QAction* all = menu->addAction(QStringLiteral("Закрыть все"));
    connect(all, &QAction::triggered, this, &TvrMDITab::CloseAll);
    return menu;
}

void TvrMDITab::CloseAll() {
    // A window may ask something while it closes, and tabs leave the strip only on its timer:
    // take the windows first, then close them in tab order. One that refuses stays open.
    std::vector<QPointer<QMdiSubWindow>> windows;
    for (const auto& b : fButtons)
        if (b->fAction == TabAppearing || b->fAction == TabShown)
            windows.emplace_back(b->fForm);
    // Closing one window may destroy another in the list, so each pointer is tested just before
    // its turn.
    for (const QPointer<QMdiSubWindow>& w : windows)
        if (w)
            w->close();
}

// The space for the title. For a tab from 10 to 150 with a 16 pixel icon and a close box 14 wide,
// the left edge goes from 12 to 31 and the right edge from 149 to 131 when the tab is active or
// hovered. PaintButton and TextCut both use it, so the tool tip agrees with what is drawn.
TabRect TvrMDITab::TextRect(const TvrMDITabButton& b) const {
    const TabRect& r = b.fRect;
    TabRect text{r.left + 2, r.top + 1, r.right - 1, r.bottom - 1};
    // The active and the hovered tab show their close box at the right.
    if (&b == fActiveButton || &b == fFadeButton)
        text.right -= b.fCloseRect.width() + 4;
    if (!b.fIcon.isNull())
        text.left += b.fIconWidth + 3;
    return text;
}

bool TvrMDITab::TextCut(const TvrMDITabButton& b) const {
    // A title exactly as wide as its space is not cut. The answer can change with the hover,
    // because the close box takes room.
    return fontMetrics().horizontalAdvance(b.fText) > TextRect(b).width();
}

QString TvrMDITab::ToolTipAt(const QPoint& pos) const {
    const TvrMDITabButton* b = ButtonAtPos(pos.x(), pos.y());
    return b && TextCut(*b) ? b->Text() : QString();
}

bool TvrMDITab::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // A title cut in its tab shows whole over it.
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // Handled even without a tip: the old one is hidden and the event goes no further.
        return true;
    }
    return TvrMDITabControl::event(e);
}

// --- Opening a window as a tab -----------------------------------------------------------------

void TvrMDITab::reportOpenError(const QString& formClass, const QString& title,
                                const QString& why) {
    // Tells a failure apart from a window that was already open, since OpenForm returns false for
    // both.
    m_openFailed = true;
    // The user sees the title if there is one and otherwise the class name; the log gets the class
    // in either case.
    const QString name = title.isEmpty() ? formClass : title;
    WriteLogKind(QLatin1Char('E'),
                 QStringLiteral("Не удалось открыть окно %1 (%2): %3").arg(name, formClass, why));
    if (m_openError)
        m_openError(QStringLiteral("Не удалось открыть окно \"%1\".\n%2").arg(name, why));
}

// Shows an open window again or makes a new one. It returns true only for a new one; exceptions
// from the search or the creation are reported and do not reach the caller. The tab is not made
// here: adding the window raises ChildAdded, which queues AddNewChild.
bool TvrMDITab::OpenForm(const char* formClass, const FormFactory& create, const QString& title) {
    m_openFailed = false;
    const QString cls = QString::fromLatin1(formClass);
    if (!m_area) {
        reportOpenError(cls, title, QStringLiteral("нет области окон"));
        return false;
    }
    try {
        for (QMdiSubWindow* sub : m_area->subWindowList(QMdiArea::CreationOrder)) {
            QWidget* w = sub->widget();
            // With a title the window is found by that title, so one class may be open several
            // times under different titles. Without one the class decides, and inherits also
            // accepts derived classes.
            const bool match =
                title.isEmpty() ? (w && w->inherits(formClass)) : sub->windowTitle() == title;
            if (match) {
                m_area->setActiveSubWindow(sub);
                sub->show();
                sub->raise();
                return false;
            }
        }
        // An empty factory is treated like one that returns null: both end in the report below.
        QWidget* w = create ? create() : nullptr;
        if (!w) {
            reportOpenError(cls, title, QStringLiteral("окно не создано"));
            return false;
        }
        // Set before the form enters the area, so that its window takes the title over and the
        // next call with this title finds it.
        if (!title.isEmpty())
            w->setWindowTitle(title);
        // Closing then deletes the form; otherwise it would only be hidden and stay in memory.
        w->setAttribute(Qt::WA_DeleteOnClose);
        // The tab stands for the window's title bar: a maximized window fills the area without
        // one.
        QMdiSubWindow* sub = m_area->addSubWindow(w, Qt::FramelessWindowHint);
        sub->showMaximized();
        return true;
    } catch (const std::exception& e) {
        reportOpenError(cls, title, ErrorText(e));
    } catch (...) {
        reportOpenError(cls, title, QStringLiteral("неизвестная ошибка"));
    }
    return false;
}

// --- Painting ----------------------------------------------------------------------------------

namespace {

// Each diagonal is three lines side by side, which gives a thick cross without smoothing. In a box
// from 0 to 14 the first runs from (4,3) to (11,10), beside (4,4) to (10,10) and (3,4) to (10,11).
void crossLines(QPainter& p, const TabRect& c) {
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    const QLine lines[] = {
        {L + 4, T + 3, R - 3, B - 4}, {L + 4, T + 4, R - 4, B - 4}, {L + 3, T + 4, R - 4, B - 3},
        {L + 3, B - 5, R - 4, T + 2}, {L + 4, B - 5, R - 4, T + 3}, {L + 4, B - 4, R - 3, T + 3},
    };
    p.drawLines(lines, 6);
}

// A rounded rectangle with the given corner size, filled and outlined, right and bottom edges
// outside as the strip's rectangles have them.
void roundRect(QPainter& p, const QRect& r, int corner, const QColor& fill, const QColor& line) {
    p.setPen(line);
    p.setBrush(fill);
    // The inset of half a pixel puts the one pixel outline on pixel centres, so its straight edges
    // stay sharp with antialiasing on.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), corner / 2.0, corner / 2.0);
}

} // namespace

// Draws one tab, shifted by origin so that the same code serves the strip and a separate pixmap.
// The outer save and restore keep pen, font and shift from reaching the next tab.
void TvrMDITab::PaintButton(QPainter& p, const TvrMDITabButton& b, const QPoint& origin) {
    p.save();
    p.translate(origin);
    const bool active = &b == fActiveButton;
    const bool hovered = &b == fFadeButton;
    const int h = b.fFadeAlpha;
    // The shading of the halves is reversed for the active tab. Without hover its upper half is
    // shifted by -20 and its lower by 0, while other tabs have 0 above and -20 below. The hover
    // value h is added to both halves.
    const QColor upper = active ? ShiftColor(fColorSelectionTab, h - 20) : ShiftColor(fColor, h);
    const QColor lower = active ? ShiftColor(fColorSelectionTab, h) : ShiftColor(fColor, h - 20);
    const QColor outline = ShiftColor(upper, -70);
    const TabRect& r = b.fRect;
    // The active tab reaches 3 pixels further down, towards the band that Paint fills under it.
    const int extra = active ? 3 : 0;

    p.setRenderHint(QPainter::Antialiasing, true);
    roundRect(p, QRect(r.left, r.top, r.width(), r.height() + extra), 5, upper, outline);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int mid = r.top + r.height() / 2;
    p.fillRect(QRect(QPoint(r.left + 2, mid), QPoint(r.right - 3, r.bottom - 3 + (active ? 5 : 0))),
               lower);

    // A growing or shrinking tab shows no close box, nor does one too narrow to hold it.
    const bool showClose =
        (active || hovered) && b.fAction == TabShown && b.fCloseRect.width() < r.width() - 4;
    const TabRect text = TextRect(b);
    if (!b.fIcon.isNull()) {
        // The icon is left out where it would not fit the tab or, on an active or hovered one,
        // would run into the close box.
        const bool fits = b.fIconWidth < r.width() - 2 && b.fIconHeight < r.height() - 2 &&
                          (!(active || hovered) || b.fCloseRect.left >= r.left + b.fIconWidth + 2);
        if (fits)
            b.fIcon.paint(&p, r.left + 3, r.top + (r.height() - b.fIconHeight) / 2, b.fIconWidth,
                          b.fIconHeight);
    }
    if (text.width() > 2) {
        p.save();
        p.setClipRect(text.toQRect());
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // A title longer than its tab ends in an ellipsis; the tab's tool tip shows it whole.
        p.drawText(text.toQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(b.fText, Qt::ElideRight, text.width()));
        p.restore();
    }

    if (showClose) {
        const TabRect& c = b.fCloseRect;
        p.setRenderHint(QPainter::Antialiasing, true);
        // Besides the box, each branch leaves the pen set for the cross drawn after it: white on
        // the highlighted box, the outline colour on the plain one.
        if (b.fCloseActive) {
            roundRect(p, c.toQRect(), 4, ShiftColor(fCloseButtonColor, h - 20),
                      ShiftColor(fCloseButtonColor, -50));
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::white);
        } else {
            roundRect(p, c.toQRect(), 4, upper, outline);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(outline);
        }
        crossLines(p, c);
    }
    p.restore();
}

// Draws from back to front: background, band, tabs, and last the frame that joins the active tab
// to the band. Later steps cover parts of earlier ones, so the order matters.
void TvrMDITab::Paint(QPainter& p) {
    const int W = width();
    const int H = height();
    // Covers the whole widget, which WA_OpaquePaintEvent requires.
    p.fillRect(rect(), fColor);
    // Without tabs the strip is the window's own colour: no band under the ribbon.
    if (fButtons.empty())
        return;
    p.fillRect(QRect(QPoint(2, H / 2), QPoint(W - 3, H + 4)), ShiftColor(fColor, -20));

    for (const auto& bp : fButtons) {
        const TvrMDITabButton& b = *bp;
        const TabRect& r = b.fRect;
        // At the start of growing or the end of shrinking a tab may have no area, and a pixmap of
        // that size could not be painted on.
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        if (b.fAction == TabShown) {
            PaintButton(p, b, QPoint());
        } else if (b.fAction == TabAppearing || b.fAction == TabDisappearing) {
            // Growing and shrinking tabs fade: drawn aside, then blended with their progress.
            QPixmap pm(r.width(), r.height() + 3);
            pm.fill(Qt::transparent);
            QPainter pp(&pm);
            PaintButton(pp, b, QPoint(-r.left, -r.top));
            pp.end();
            p.save();
            // fAlpha runs up to 255, so 128 draws the tab at about half strength.
            p.setOpacity(b.fAlpha / 255.0);
            p.drawPixmap(r.left, r.top, pm);
            p.restore();
        }
        // A gone tab has no opacity left and waits only to be removed.
    }

    if (fActiveButton && fActiveButton->fAction == TabShown) {
        const TabRect& r = fActiveButton->fRect;
        const int h = fActiveButton->fFadeAlpha;
        const QColor lower = ShiftColor(fColorSelectionTab, h);
        p.setPen(ShiftColor(fColor, -20));
        // The line at H - 6, which is 23 at the fixed height, leaves a gap between the edges of
        // the active tab, so tab and band look like one piece. The two upright lines close the
        // band at its sides.
        p.drawLine(0, H - 6, r.left, H - 6);
        p.drawLine(r.right - 1, H - 6, W - 2, H - 6);
        p.drawLine(0, H - 6, 0, H - 1);
        p.drawLine(W - 2, H - 6, W - 2, H - 1);
        // Fills the band with the colour of the active tab's lower half, hover included, so the
        // two brighten together. At height 29 these are the rows from 24 to 27.
        p.fillRect(QRect(QPoint(2, H - 5), QPoint(W - 3, H - 2)), lower);
    }
}
