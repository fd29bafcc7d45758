/*
 * Works out where each tab of a strip sits and steps its animation, keeping all state in the
 * TabAnim objects the caller passes in. CalcTabLayout does both at once: it shares out the width,
 * advances the alpha of tabs that are opening or closing, then sets the tab and close rectangles.
 * TabWidthAnimating tells whether another layout pass is due, while StepTabHover runs the separate
 * hover fade. TabAtPos reads the rectangles of the last layout, so it must come after one.
 */
#include "shell/vrMDITabLayout.h"

#include <algorithm>
#include <cmath>

int TabScaledWidth(int tabWidth, int alpha) {
    // nearbyint honours the default rounding mode, to nearest with halves to even.
    return static_cast<int>(std::nearbyint(static_cast<double>(tabWidth) * alpha / 255.0));
}

namespace {

// kTabMaxWidth acts as a lower bound here: a tab asks for at least that much, and more if its
// fWant is larger.
int wantOf(const TabAnim* t) {
    return std::max(kTabMaxWidth, t->fWant);
}

} // namespace

void CalcTabLayout(const std::vector<TabAnim*>& tabs, int width, int height, quint8 animateSpeed,
                   bool bottomAligned) {
    const int n = static_cast<int>(tabs.size());
    if (n == 0)
        return;
    // The share of the room (one pixel after each tab) that the widest titles get: the tabs that
    // want less keep what they want, taken from the least wanting up.
    std::vector<int> wants;
    wants.reserve(tabs.size());
    for (const TabAnim* t : tabs)
        wants.push_back(wantOf(t));
    std::sort(wants.begin(), wants.end());
    int room = width - n;
    int left = n;
    // With wants 100, 200, 200 and width 304, room is 301. The 100 fits a third of it, leaving 201
    // for two tabs, so share is 100 and spare 1. Settling a small want never lowers the average,
    // so min(want, share) below still gives settled tabs their full want.
    for (int want : wants) {
        if (left == 0 || want > static_cast<int>(std::floor(static_cast<double>(room) / left)))
            break;
        room -= want;
        --left;
    }
    const int share = left > 0 ? static_cast<int>(std::floor(static_cast<double>(room) / left)) : 0;
    int spare = left > 0 ? room - left * share : 0;

    bool anyShown = false;
    int b = 0;
    for (TabAnim* t : tabs) {
        const int want = wantOf(t);
        const int tabWidth = left > 0 ? std::min(want, share) : want;
        switch (t->fAction) {
        case TabAppearing:
            b = TabScaledWidth(tabWidth, t->fAlpha);
            // The width above uses the alpha from before this step. The sum is an int, so 250 + 20
            // is capped at 255 instead of wrapping.
            t->fAlpha = static_cast<quint8>(std::min(255, t->fAlpha + animateSpeed));
            spare += tabWidth - b;
            if (t->fAlpha == 255) {
                t->fAction = TabShown;
                if (tabWidth == want)
                    b = tabWidth;
            }
            break;
        case TabShown:
            b = tabWidth;
            anyShown = true;
            break;
        case TabDisappearing:
            b = TabScaledWidth(tabWidth, t->fAlpha);
            t->fAlpha = static_cast<quint8>(std::max(0, t->fAlpha - animateSpeed));
            spare += tabWidth - b;
            if (t->fAlpha == 0)
                t->fAction = TabGone;
            break;
        default: // gone: keeps the width of the tab before it
            break;
        }
        t->fRect = bottomAligned ? TabRect{0, 6, b, height - 1} : TabRect{0, 1, b, height - 6};
    }

    // Spare pixels go to shown tabs from both ends towards the middle, round after round.
    if (anyShown) {
        // Rounding up includes the middle tab of an odd count, which is then visited from both
        // sides in a round.
        const int half = (n + 1) / 2;
        int j = 0;
        auto visit = [&](TabAnim* t) {
            if (t->fAction != TabShown)
                return;
            if (t->fRect.width() < wantOf(t))
                ++t->fRect.right;
            // Counted down even when the tab already has its want; otherwise the loop would never
            // end once all shown tabs are full.
            --spare;
        };
        while (spare > 0) {
            visit(tabs[j]);
            if (spare <= 0)
                break;
            visit(tabs[n - 1 - j]);
            if (++j >= half)
                j = 0;
        }
    }

    int x = 0;
    for (TabAnim* t : tabs) {
        t->fRect.left += x;
        t->fRect.right += x;
        x += t->fRect.width() + 1;
        const TabRect& r = t->fRect;
        const int h = r.height();
        // Inset by 4 on each side: for h = 25 it runs from 21 to 4 pixels left of the tab's right
        // edge.
        t->fCloseRect = TabRect{r.right - h + 4, r.top + 4, r.right - 4, r.bottom - 4};
    }
}

bool TabWidthAnimating(const std::vector<TabAnim*>& tabs) {
    return std::any_of(tabs.begin(), tabs.end(), [](const TabAnim* t) {
        return t->fAction == TabAppearing || t->fAction == TabDisappearing || t->fAction == TabGone;
    });
}

bool StepTabHover(const std::vector<TabAnim*>& tabs) {
    bool fading = false;
    for (TabAnim* t : tabs) {
        if (t->fFadeAction == TabBrightening) {
            fading = true;
            if (t->fFadeAlpha < kTabFadeMax)
                ++t->fFadeAlpha;
            if (t->fFadeAlpha >= kTabFadeMax)
                t->fFadeAction = TabStill;
        } else if (t->fFadeAction == TabDimming) {
            fading = true;
            if (t->fFadeAlpha > 0)
                --t->fFadeAlpha;
            if (t->fFadeAlpha == 0)
                t->fFadeAction = TabStill;
        }
    }
    // Still true on the step that completes a fade; the next call returns false.
    return fading;
}

int TabAtPos(const std::vector<TabAnim*>& tabs, int x, int y, bool* isClose) {
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        if (tabs[i]->fRect.contains(x, y)) {
            if (isClose)
                *isClose = tabs[i]->fCloseRect.contains(x, y);
            return i;
        }
    }
    if (isClose)
        *isClose = false;
    return -1;
}

// A negative s darkens. The result is opaque, as the alpha of c is not carried over.
QColor ShiftColor(const QColor& c, int s) {
    auto clamp = [s](int v) { return std::clamp(v + s, 0, 255); };
    return QColor(clamp(c.red()), clamp(c.green()), clamp(c.blue()));
}
