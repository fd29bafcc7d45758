#pragma once

#include <QGuiApplication>

// Text layout needs the font database, which lives in a QGuiApplication.
inline QGuiApplication& guiApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brindova_report_tests";
    static char* argv[] = {name, nullptr};
    // Left alive to the end: destroying it among other statics at exit is unsafe.
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}
