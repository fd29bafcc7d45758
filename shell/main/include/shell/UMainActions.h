#pragma once

#include "shell/UTQUserLaw.h"

#include <QString>
#include <span>

// The main window's actions as data: where each sits on the ribbon, which right governs it and,
// for the reference books and journals, which window it opens as a tab under which title.

// Ribbon pages, each with one group of the same caption, in ribbon order.
enum class TMainPage : int { None = -1, Spr = 0, Jurn = 1, Adm = 2, Help = 3 };
inline constexpr int kMainPageCount = 4;
QString MainPageCaption(TMainPage page);

struct TMainActionDef {
    const char* name;      // the action's object name, "ASprUsers"
    const char* caption;   // its text on the ribbon
    TMainPage page;        // None: not on the ribbon
    int law;               // index into the user's rights; -1 when no right governs it
    const char* formClass; // the window opened as a tab, or nullptr
    const char* tabTitle;  // that tab's title
    const char* shortcut;  // key sequence, or nullptr
};

// Every action of the main window, in ribbon order within each page.
std::span<const TMainActionDef> MainActions();
const TMainActionDef* FindMainAction(const QString& name);

// Whether an action is enabled for a user: it must have an operation (a window that exists or
// a handler), and the right that governs it, when one does.
bool MainActionEnabled(const TMainActionDef& action, const TUserLaw& law, bool hasOperation);
