#pragma once

#include <QColor>
#include <QRect>
#include <QtGlobal>
#include <vector>

// The tab strip's geometry and animation state, without a window: each step of the layout and
// of the hover fade is a plain function over the tabs, so they can be checked as tables.

// A rectangle as the strip computes it: right and bottom edges lie outside.
struct TabRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    // Left and top edges inside, right and bottom edges outside.
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect toQRect() const { return QRect(left, top, width(), height()); }
    bool operator==(const TabRect&) const = default;
};

// Width state of a tab.
enum TabAction : quint8 { TabAppearing = 0, TabShown = 1, TabDisappearing = 2, TabGone = 3 };
// Hover state of a tab.
enum TabFadeAction : quint8 { TabBrightening = 0, TabStill = 1, TabDimming = 2 };

struct TabAnim {
    quint8 fAction = TabAppearing;
    quint8 fAlpha = 0; // width progress, also the opacity while growing or shrinking
    quint8 fFadeAction = TabStill;
    quint8 fFadeAlpha = 0; // hover brightness, 0..kTabFadeMax
    TabRect fRect;
    TabRect fCloseRect;
    // The width the tab's title, icon and close box need; the tab is never made narrower than
    // kTabMaxWidth for a shorter title (0: that width).
    int fWant = 0;
};

inline constexpr int kTabMaxWidth = 160;
inline constexpr int kTabFadeMax = 25;
inline constexpr int kTabAnimateInterval = 15; // ms, both animations
inline constexpr quint8 kTabDefaultAnimateSpeed = 15;

// One layout run over the tabs in display order for a strip of width x height; it also moves
// every growing or shrinking tab one animation step on. bottomAligned puts the tabs at the
// strip's lower edge. Each tab takes the width its title wants (at least kTabMaxWidth) while the
// strip has room for all; with less, the tabs that want less than an equal share of the room
// keep their width and the others share the rest equally, so a title is cut only when the strip
// has no room for it.
void CalcTabLayout(const std::vector<TabAnim*>& tabs, int width, int height, quint8 animateSpeed,
                   bool bottomAligned = false);

// True while a tab grows in, shrinks out or waits to be removed.
bool TabWidthAnimating(const std::vector<TabAnim*>& tabs);

// One hover step: brightening tabs go up by one to kTabFadeMax, dimming ones down to 0, each
// becoming still at its end. Returns whether any tab was fading before the step (then the
// strip repaints; otherwise its hover timer stops).
bool StepTabHover(const std::vector<TabAnim*>& tabs);

// The first tab whose rectangle holds the point, or -1; isClose tells whether the point also
// lies in its close box.
int TabAtPos(const std::vector<TabAnim*>& tabs, int x, int y, bool* isClose = nullptr);

// Each of red, green and blue moved by s, saturating at 0 and 255.
QColor ShiftColor(const QColor& c, int s);

// tabWidth x alpha / 255 to the nearest integer, halves to even.
int TabScaledWidth(int tabWidth, int alpha);
