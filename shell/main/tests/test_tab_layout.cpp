#include "shell/vrMDITabLayout.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

std::vector<TabAnim*> ptrs(std::vector<TabAnim>& tabs) {
    std::vector<TabAnim*> out;
    for (TabAnim& t : tabs)
        out.push_back(&t);
    return out;
}

std::vector<TabAnim> shownTabs(int n) {
    std::vector<TabAnim> tabs(n);
    for (TabAnim& t : tabs) {
        t.fAction = TabShown;
        t.fAlpha = 255;
    }
    return tabs;
}

std::vector<int> widths(const std::vector<TabAnim>& tabs) {
    std::vector<int> out;
    for (const TabAnim& t : tabs)
        out.push_back(t.fRect.width());
    return out;
}

} // namespace

TEST(TabLayout, WidthsOfShownTabsForStripWidths) {
    struct Case {
        int width;
        std::vector<int> expected;
    } cases[] = {
        {800, {160}},
        {800, {160, 160, 160}},                          // 265 would fit: capped at 160
        {800, {114, 113, 113, 113, 113, 113, 114}},      // 113 each, 2 spare to both ends
        {805, {114, 114, 114, 114, 114, 114, 114}},      // no spare pixels
        {810, {115, 115, 115, 114, 114, 115, 115}},      // 5 spare: from the ends inwards
        {1000, {142, 142, 142, 141, 142, 142, 142}},     // 6 spare
        {1140, {160, 160, 160, 160, 160, 160, 160}},     // 161 each: capped
        {962, {160, 159, 159, 159, 159, 160}},           // 2 spare
        {970, {160, 160, 160, 160, 160, 160}},           // more spare than room below 160
        {900, {112, 112, 111, 111, 111, 111, 112, 112}}, // even count
        {503, {100, 100, 99, 99, 100}},
        {302, {100, 99, 100}},
        {304, {101, 100, 100}},
        {1000, std::vector<int>(10, 99)},
        {40, std::vector<int>(4, 9)},
    };
    for (const Case& c : cases) {
        auto tabs = shownTabs(static_cast<int>(c.expected.size()));
        CalcTabLayout(ptrs(tabs), c.width, 29, kTabDefaultAnimateSpeed);
        EXPECT_EQ(widths(tabs), c.expected) << c.width << " px, " << c.expected.size() << " tabs";
        // Left to right, one pixel between tabs, never past the strip.
        int x = 0;
        for (const TabAnim& t : tabs) {
            EXPECT_EQ(t.fRect.left, x);
            x = t.fRect.right + 1;
        }
        EXPECT_LE(tabs.back().fRect.right, c.width);
    }
}

// Tabs whose titles want more than the usual width get it while the strip has room; with less,
// those wanting less than an equal share keep their width and the rest share what is left.
TEST(TabLayout, WidthsFollowWhatTheTitlesWantWithinTheRoom) {
    struct Case {
        int width;
        std::vector<int> want;
        std::vector<int> expected;
    } cases[] = {
        {1000, {200, 230, 0}, {200, 230, 160}},  // room for all
        {1000, {100, 0, 120}, {160, 160, 160}},  // never narrower than usual
        {600, {180, 300, 0}, {180, 257, 160}},   // the widest takes what is left
        {500, {300, 300, 0}, {169, 168, 160}},   // two share it; the spare pixel to the first
        {400, {300, 300, 300}, {133, 132, 132}}, // all squeezed alike
        {200, {300, 0, 0, 0}, {49, 49, 49, 49}}, // a strip too narrow for any
    };
    for (const Case& c : cases) {
        auto tabs = shownTabs(static_cast<int>(c.want.size()));
        for (size_t i = 0; i < tabs.size(); ++i)
            tabs[i].fWant = c.want[i];
        CalcTabLayout(ptrs(tabs), c.width, 29, kTabDefaultAnimateSpeed);
        EXPECT_EQ(widths(tabs), c.expected) << c.width << " px";
        EXPECT_LE(tabs.back().fRect.right, c.width);
    }
}

TEST(TabLayout, RectanglesAndCloseBoxes) {
    auto tabs = shownTabs(2);
    CalcTabLayout(ptrs(tabs), 800, 29, kTabDefaultAnimateSpeed);
    EXPECT_EQ(tabs[0].fRect, (TabRect{0, 1, 160, 23}));
    EXPECT_EQ(tabs[1].fRect, (TabRect{161, 1, 321, 23}));
    // A square of the tab's height inside its right end: (right - h + 4, top + 4, right - 4,
    // bottom - 4).
    EXPECT_EQ(tabs[0].fCloseRect, (TabRect{142, 5, 156, 19}));
    EXPECT_EQ(tabs[1].fCloseRect, (TabRect{303, 5, 317, 19}));

    CalcTabLayout(ptrs(tabs), 800, 29, kTabDefaultAnimateSpeed, /*bottomAligned=*/true);
    EXPECT_EQ(tabs[0].fRect, (TabRect{0, 6, 160, 28}));
}

TEST(TabLayout, NoTabsChangeNothing) {
    std::vector<TabAnim*> none;
    CalcTabLayout(none, 800, 29, kTabDefaultAnimateSpeed);
    EXPECT_FALSE(TabWidthAnimating(none));
    EXPECT_EQ(TabAtPos(none, 5, 5), -1);
}

TEST(TabLayout, ATabGrowsInSeventeenStepsOfFifteen) {
    std::vector<TabAnim> tabs(1);
    std::vector<int> seen;
    std::vector<int> alphas;
    for (int step = 0; step < 17; ++step) {
        alphas.push_back(tabs[0].fAlpha);
        CalcTabLayout(ptrs(tabs), 800, 29, 15);
        seen.push_back(tabs[0].fRect.width());
    }
    // Width from the opacity before each step: round(160 * 15k / 255); the last step shows the
    // tab fully as its width is capped.
    const std::vector<int> expected = {0,  9,  19,  28,  38,  47,  56,  66, 75,
                                       85, 94, 104, 113, 122, 132, 141, 160};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(alphas.back(), 240);
    EXPECT_EQ(tabs[0].fAlpha, 255);
    EXPECT_EQ(tabs[0].fAction, TabShown);
    EXPECT_FALSE(TabWidthAnimating(ptrs(tabs)));
}

TEST(TabLayout, GrowthStepsForOtherSpeedsStopAt255) {
    struct Case {
        quint8 speed;
        int steps;
    } cases[] = {{15, 17}, {1, 255}, {16, 16}, {100, 3}, {255, 1}};
    for (const Case& c : cases) {
        std::vector<TabAnim> tabs(1);
        int steps = 0;
        while (tabs[0].fAction == TabAppearing && steps < 1000) {
            CalcTabLayout(ptrs(tabs), 800, 29, c.speed);
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << int(c.speed);
        EXPECT_EQ(tabs[0].fAlpha, 255);
    }
}

TEST(TabLayout, SpaceLeftByAGrowingTabGoesToShownTabs) {
    // 300 px for two tabs: 149 each. While the second grows, the first takes what it leaves,
    // up to 160.
    std::vector<TabAnim> tabs(2);
    tabs[0].fAction = TabShown;
    tabs[0].fAlpha = 255;
    CalcTabLayout(ptrs(tabs), 300, 29, 15);
    EXPECT_EQ(widths(tabs), (std::vector<int>{160, 0}));
    CalcTabLayout(ptrs(tabs), 300, 29, 15);
    EXPECT_EQ(widths(tabs), (std::vector<int>{160, 9})); // round(149 * 15 / 255)
    for (int i = 0; i < 15; ++i)
        CalcTabLayout(ptrs(tabs), 300, 29, 15);
    EXPECT_EQ(tabs[1].fAction, TabShown);
    // The step that completes an uncapped tab draws it from its last opacity,
    // round(149 * 240 / 255) = 140, and its 9 missing pixels go to both shown tabs in turn.
    EXPECT_EQ(widths(tabs), (std::vector<int>{154, 144}));
    CalcTabLayout(ptrs(tabs), 300, 29, 15);
    EXPECT_EQ(widths(tabs), (std::vector<int>{149, 149}));
}

TEST(TabLayout, ATabShrinksOutThenIsGoneAndKeepsThePreviousWidth) {
    auto tabs = shownTabs(3);
    tabs[1].fAction = TabDisappearing;
    std::vector<int> middle;
    int steps = 0;
    while (tabs[1].fAction == TabDisappearing) {
        CalcTabLayout(ptrs(tabs), 800, 29, 15);
        middle.push_back(tabs[1].fRect.width());
        ++steps;
    }
    EXPECT_EQ(steps, 17);
    EXPECT_EQ(middle.front(), 160); // from full opacity
    EXPECT_EQ(middle.back(), 9);    // round(160 * 15 / 255)
    EXPECT_EQ(tabs[1].fAction, TabGone);
    EXPECT_EQ(tabs[1].fAlpha, 0);
    EXPECT_TRUE(TabWidthAnimating(ptrs(tabs)));

    CalcTabLayout(ptrs(tabs), 800, 29, 15);
    EXPECT_EQ(tabs[1].fRect.width(), 160); // a gone tab keeps the width of the tab before it
    EXPECT_EQ(tabs[2].fRect.left, 322);
}

TEST(TabLayout, AWindowDestroyedWhileItsTabGrowsShrinksFromItsCurrentWidth) {
    std::vector<TabAnim> tabs(1);
    for (int i = 0; i < 6; ++i)
        CalcTabLayout(ptrs(tabs), 800, 29, 15);
    ASSERT_EQ(tabs[0].fAlpha, 90);
    tabs[0].fAction = TabDisappearing;
    CalcTabLayout(ptrs(tabs), 800, 29, 15);
    EXPECT_EQ(tabs[0].fRect.width(), 56); // round(160 * 90 / 255)
    EXPECT_EQ(tabs[0].fAlpha, 75);
}

TEST(TabLayout, ScaledWidthRoundsToNearest) {
    struct Case {
        int width, alpha, expected;
    } cases[] = {{160, 0, 0},    {160, 15, 9}, {160, 255, 160}, {149, 15, 9},
                 {113, 128, 57}, {1, 127, 0},  {1, 128, 1},     {-1, 255, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(TabScaledWidth(c.width, c.alpha), c.expected) << c.width << " " << c.alpha;
}

TEST(TabHover, FadesInTwentyFiveStepsAndStops) {
    struct Case {
        quint8 action;
        quint8 from;
        quint8 to;
        int fadingTicks; // ticks that report fading (and repaint) before the timer stops
    } cases[] = {
        {TabBrightening, 0, 25, 25}, {TabBrightening, 10, 25, 15}, {TabBrightening, 25, 25, 1},
        {TabDimming, 25, 0, 25},     {TabDimming, 3, 0, 3},        {TabStill, 12, 12, 0},
    };
    for (const Case& c : cases) {
        std::vector<TabAnim> tabs(1);
        tabs[0].fFadeAction = c.action;
        tabs[0].fFadeAlpha = c.from;
        int ticks = 0;
        while (StepTabHover(ptrs(tabs)) && ticks < 100)
            ++ticks;
        EXPECT_EQ(ticks, c.fadingTicks) << int(c.action) << " from " << int(c.from);
        EXPECT_EQ(tabs[0].fFadeAlpha, c.to);
        EXPECT_EQ(tabs[0].fFadeAction, TabStill);
    }
}

TEST(TabHover, HitTestEdgesAndCloseBox) {
    auto tabs = shownTabs(2);
    CalcTabLayout(ptrs(tabs), 800, 29, 15);
    struct Case {
        int x, y, tab;
        bool close;
    } cases[] = {
        {0, 1, 0, false},    {159, 22, 0, false}, {160, 5, -1, false},  {161, 5, 1, false},
        {0, 0, -1, false},   {10, 23, -1, false}, {142, 5, 0, true},    {155, 18, 0, true},
        {156, 10, 0, false}, {310, 10, 1, true},  {900, 10, -1, false},
    };
    for (const Case& c : cases) {
        bool close = !c.close;
        EXPECT_EQ(TabAtPos(ptrs(tabs), c.x, c.y, &close), c.tab) << c.x << "," << c.y;
        EXPECT_EQ(close, c.close) << c.x << "," << c.y;
    }
}

TEST(TabPaint, ShiftColorSaturates) {
    EXPECT_EQ(ShiftColor(QColor(10, 128, 250), 10), QColor(20, 138, 255));
    EXPECT_EQ(ShiftColor(QColor(10, 128, 250), -20), QColor(0, 108, 230));
    EXPECT_EQ(ShiftColor(QColor(225, 75, 75), -70), QColor(155, 5, 5));
    EXPECT_EQ(ShiftColor(QColor(0, 0, 0), -5), QColor(0, 0, 0));
}
