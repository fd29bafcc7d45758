#pragma once

#include <QApplication>

// The application object of the test program: the one the test main made, or one made here
// when the tests run under a plain main. Windows are drawn offscreen.
inline void ensureApp() {
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_shell_main";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}
