// The main() of the program's test executables. Every run gets settings and application data
// of its own in a temporary folder, so no test reads or writes the user's real settings, log
// or databases; tests that need a clean folder per case still set their own. With
// BRINDOVA_TEST_WIDGETS one QApplication serves the whole run, offscreen unless the
// environment names another platform.
#include "registry/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef BRINDOVA_TEST_WIDGETS
#include <QApplication>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    SettingsStore::setFolder(home.filePath(QStringLiteral("config/Selvant")));
    qputenv("BRINDOVA_DATA_DIR", QFile::encodeName(home.filePath(QStringLiteral("data"))));
#ifdef BRINDOVA_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
