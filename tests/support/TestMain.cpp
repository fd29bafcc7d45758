// The main() of the program's test executables. Every run gets settings and application data
// of its own in a temporary folder, so no test reads or writes the user's real settings, log
// or databases; tests that need a clean folder per case still set their own. With
// BRINDOVA_TEST_WIDGETS one QApplication serves the whole run, offscreen unless the
// environment names another platform. The embedded database engine, where a test started it, is
// shut down before the process ends. The C library's locale is set as the program sets it: from
// the environment (which QApplication does), numbers then back to "C", so that a run under
// LANG=ru_RU.UTF-8 meets what a Russian desk meets.
#include "base/NumericLocale.h"
#include "registry/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ibase.h>

#ifdef BRINDOVA_TEST_WIDGETS
#include <QApplication>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    // Temporary folders of the run (the shared scratch databases, which live to the end, and
    // those of the programs a test starts) go inside it, and so go with it.
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    SettingsStore::setFolder(home.filePath(QStringLiteral("config/Selvant")));
    qputenv("BRINDOVA_DATA_DIR", QFile::encodeName(home.filePath(QStringLiteral("data"))));
#ifdef BRINDOVA_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    std::setlocale(LC_ALL, "");
#endif
    useLocaleFreeNumbers();
    const int result = RUN_ALL_TESTS();
    // The embedded engine's threads end here, while the process is whole: left to the client's
    // own exit handler they would still be ending when the leak check at exit stops every thread.
    // The database layer opens the client at run time with global symbols, so the client is found
    // by name only where a test has loaded it.
    using Shutdown = decltype(&fb_shutdown);
    if (const auto shutdown = reinterpret_cast<Shutdown>(dlsym(RTLD_DEFAULT, "fb_shutdown")))
        shutdown(0, fb_shutrsn_app_stopped);
    return result;
}
