// The main() of the server tests: runs them against the server the CTest fixture started, or
// exits with CTest's skip code and the reason when there is none.
#include "ServerDesks.h"

#include "registry/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <iostream>

namespace {
// CTest reports a test that exits with this code as skipped (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QString whyNot;
    const std::optional<TestServer> server = TestServer::fromEnvironment(&whyNot);
    if (!server) {
        std::cout << "Skipped: no Firebird server for the tests: " << whyNot.toStdString()
                  << std::endl;
        return kSkipped;
    }
    setTestServer(*server);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    // Temporary folders of the run, the desks' own homes among them (a desk killed on purpose
    // cannot remove its own), go inside it, and so go with it.
    qputenv("BRINDOVA_SHARED_TMPDIR", QFile::encodeName(QDir::tempPath()));
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    SettingsStore::setFolder(home.filePath(QStringLiteral("config/Selvant")));
    qputenv("BRINDOVA_DATA_DIR", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    return RUN_ALL_TESTS();
}
