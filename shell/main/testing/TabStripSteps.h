#pragma once

// For window tests: the ways a user brings back a window that is open as a tab, one after
// another, through the tab strip as the main window has it.

#include "shell/vrMDITab.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// A frame with the tab strip over an MDI area, as the main window has them.
class TabFrame {
public:
    explicit TabFrame(QSize size = QSize(1024, 700)) : frame(std::make_unique<QWidget>()) {
        auto* box = new QVBoxLayout(frame.get());
        box->setContentsMargins(0, 0, 0, 0);
        strip = new TvrMDITab(frame.get());
        area = new QMdiArea(frame.get());
        strip->setMdiArea(area);
        box->addWidget(strip);
        box->addWidget(area, 1);
        frame->resize(size);
        frame->show();
    }
    // Opens the window as a tab under the title, as the ribbon's actions do; its tab.
    TvrMDITabButton* open(QWidget* window, const QString& title) {
        strip->OpenForm(
            window->metaObject()->className(), [window] { return window; }, title);
        settle();
        for (int i = 0; i < strip->ButtonsCount(); ++i)
            if (strip->Button(i)->Text() == title)
                return strip->Button(i);
        return nullptr;
    }
    // Lets the strip see new windows and runs its width animation to the end.
    void settle() {
        QApplication::processEvents();
        for (int i = 0; i < 100 && strip->Animating(); ++i)
            strip->WidthTick();
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> frame;
    TvrMDITab* strip = nullptr;
    QMdiArea* area = nullptr;
};

struct TabStep {
    const char* what;
    std::function<void()> run;
};

// The steps on the tab `tab`, `other` being another open tab: clicking the tab again, going to
// the other tab and back, minimising and clicking the tab, the window menu's "Восстановить",
// minimising the framed window and clicking its tab, and "Развернуть". Each step ends with the
// window shown.
inline std::vector<TabStep> TabStripSteps(TvrMDITab& strip, TvrMDITabButton* tab,
                                          TvrMDITabButton* other) {
    auto menuCommand = [&strip, tab](const char* text) {
        std::unique_ptr<QMenu> menu(strip.WindowMenu(tab));
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text))
                a->trigger();
        QApplication::processEvents();
    };
    return {
        {"the tab clicked again", [tab] { tab->Show(); }},
        {"another tab, then this one",
         [tab, other] {
             other->Show();
             QApplication::processEvents();
             tab->Show();
         }},
        {"minimised, then its tab clicked",
         [tab] {
             tab->Minimize();
             QApplication::processEvents();
             tab->Show();
         }},
        {"\"Восстановить\"", [menuCommand] { menuCommand("Восстановить"); }},
        {"minimised framed, then its tab clicked",
         [menuCommand, tab] {
             menuCommand("Свернуть");
             tab->Show();
         }},
        {"\"Развернуть\"", [menuCommand] { menuCommand("Развернуть"); }},
    };
}
