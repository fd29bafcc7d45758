#pragma once

#include <QApplication>

// One application object for the test program; windows are drawn offscreen.
inline void ensureApp() {
    static int argc = 1;
    static char name[] = "test_shell_main";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}
