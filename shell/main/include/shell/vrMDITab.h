#pragma once

#include "shell/vrMDITabLayout.h"

#include <QBasicTimer>
#include <QColor>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QPainter;

// The base of the tab strip: a control that paints itself completely on every paint, after
// bringing its tabs up to date.
class TvrMDITabControl : public QWidget {
    Q_OBJECT
public:
    explicit TvrMDITabControl(QWidget* parent = nullptr);

protected:
    virtual void Paint(QPainter& p) = 0;
    // Runs before every paint and on every resize; the base repaints.
    virtual void UpdateTabs() { update(); }

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

class TvrMDITab;

// One tab: the animation state and the window it stands for.
class TvrMDITabButton : public TabAnim {
public:
    TvrMDITabButton(TvrMDITab* owner, QMdiSubWindow* form);

    // Asks the tab's window to close; the tab leaves when the window is gone.
    void Close();
    void Maximize();
    void Minimize();
    void Restore();
    // Brings the tab's window to the front.
    void Show();

    QMdiSubWindow* Form() const { return fForm; }
    const QObject* Handle() const { return fHandle; }
    QString Text() const { return fText; }
    bool HasIcon() const { return !fIcon.isNull(); }

private:
    friend class TvrMDITab;
    TvrMDITab* fOwner;
    QPointer<QMdiSubWindow> fForm;
    const QObject* fHandle; // identity only: compared after the window is gone
    QIcon fIcon;
    int fIconWidth = 16;
    int fIconHeight = 16;
    QString fText;
    bool fCloseActive = false;
};

// The strip of tabs over an MDI area: one tab for every window of the area, in the order the
// windows were created. It follows the area by itself, so a window gets its tab whoever creates
// it and loses it whoever destroys it. Tabs grow in and shrink out, the tab under the mouse
// brightens; a click shows a window, its close box closes it, a right click opens its window
// menu.
class TvrMDITab : public TvrMDITabControl {
    Q_OBJECT
public:
    using FormFactory = std::function<QWidget*()>;

    explicit TvrMDITab(QWidget* parent = nullptr);
    ~TvrMDITab() override;

    void setMdiArea(QMdiArea* area);
    QMdiArea* mdiArea() const { return m_area; }

    // Opens a window as a tab. The first window of the area whose title equals the title (when
    // one is given) or that is of the class (when not) is brought to the front and the result
    // is false. Otherwise create() makes the window, which gets the title, becomes a window of
    // the area (freed when closed), is shown maximized, and the result is true. A window that
    // cannot be made is logged as an error and reported through the open-error handler; the
    // result is false then too, and OpenFormFailed() tells the two apart.
    bool OpenForm(const char* formClass, const FormFactory& create, const QString& title);
    template <class T> bool OpenForm(const QString& title) {
        return OpenForm(
            T::staticMetaObject.className(), [] { return new T; }, title);
    }
    bool OpenFormFailed() const { return m_openFailed; }
    // Shows the text of a failed open; a message box unless set otherwise.
    void setOpenErrorHandler(std::function<void(const QString&)> handler) {
        m_openError = std::move(handler);
    }

    // The tab under the point (left and top edges inside), or none.
    TvrMDITabButton* ButtonAtPos(int x, int y, bool* isClose = nullptr) const;
    // Tabs still shrinking out count until they are removed.
    int ButtonsCount() const { return static_cast<int>(fButtons.size()); }
    TvrMDITabButton* Button(int index) const { return fButtons.at(index).get(); }
    TvrMDITabButton* ActiveButton() const { return fActiveButton; }
    TvrMDITabButton* FadeButton() const { return fFadeButton; }
    bool Closing() const { return fClosing; }
    bool Animating() const { return m_widthTimer.isActive() || m_fadeTimer.isActive(); }

    quint8 AnimateSpeed() const { return fAnimateSpeed; }
    void setAnimateSpeed(quint8 speed) { fAnimateSpeed = speed; }
    QColor CloseButtonColor() const { return fCloseButtonColor; }
    void setCloseButtonColor(const QColor& c) { fCloseButtonColor = c; }
    QColor ColorSelectionTab() const { return fColorSelectionTab; }
    void setColorSelectionTab(const QColor& c) { fColorSelectionTab = c; }
    QColor Color() const { return fColor; }
    void setColor(const QColor& c) { fColor = c; }

    // The window menu of a tab (restore, minimize, maximize, close, close all), which a right
    // click on the tab opens; the caller owns it.
    QMenu* WindowMenu(TvrMDITabButton* b);
    // Asks every tab's window to close, the first one first.
    void CloseAll();
    // Where a tab's title is drawn, and whether it is cut there (its tool tip then shows it).
    TabRect TextRect(const TvrMDITabButton& b) const;
    bool TextCut(const TvrMDITabButton& b) const;
    // The tool tip at a point of the strip: the whole title of a tab whose title is cut.
    QString ToolTipAt(const QPoint& pos) const;

    // A tab's window put back into its tab (frameless, filling the area), or restored beside
    // it as a normal sub-window with a frame that can be moved and sized.
    static void MaximizeWindow(QMdiSubWindow* f);
    static void RestoreWindow(QMdiSubWindow* f);

    // The width timer's work, callable without waiting for it (tests step the animation).
    void WidthTick();
    void FadeTick();

protected:
    void Paint(QPainter& p) override;
    void UpdateTabs() override { CalcButtons(); }

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    friend class TvrMDITabButton;

    std::vector<TabAnim*> anims() const;
    TvrMDITabButton* buttonOf(const QObject* handle) const;
    void AddNewChild();
    void RemoveChild(const QObject* handle);
    void UpdateButtonIcon(TvrMDITabButton* b);
    void UpdateButtonText(TvrMDITabButton* b);
    void ActivateButton(QMdiSubWindow* sub);
    void ChooseActiveButton();
    void CalcButtons();
    void PaintButton(QPainter& p, const TvrMDITabButton& b, const QPoint& origin);
    void setHover(TvrMDITabButton* b, bool onClose);
    void startFade();
    void reportOpenError(const QString& formClass, const QString& title, const QString& why);
    // A tab's form asked to close: true when the close was turned into its tab's close.
    bool closeOwnTab(QObject* form, QEvent* e);

    QPointer<QMdiArea> m_area;
    std::vector<std::unique_ptr<TvrMDITabButton>> fButtons;
    TvrMDITabButton* fActiveButton = nullptr;
    TvrMDITabButton* fFadeButton = nullptr;
    bool fClosing = false;
    bool fFadeCreateActive = false;
    quint8 fAnimateSpeed = kTabDefaultAnimateSpeed;
    QColor fCloseButtonColor{225, 75, 75};
    QColor fColorSelectionTab;
    QColor fColor;
    QBasicTimer m_widthTimer; // timer 1
    QBasicTimer m_fadeTimer;  // timer 2
    bool m_openFailed = false;
    // Tab windows inside their own close: the close of their form is theirs.
    QSet<const QObject*> m_closingWindows;
    std::function<void(const QString&)> m_openError;
};
