// A workstation for the server tests: reads one command a line on standard input and answers
// one line on standard output, "ok <text>" or "error <text>" (line breaks written as "\n").
//
//   brindova_desk <program folder with basa.sql>
#include "Desk.h"

#include "base/NumericLocale.h"
#include "registry/SettingsStore.h"
#include "shell/ErrorReport.h"
#include "shell/ULog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <iostream>
#include <string>

namespace {

QString escaped(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.remove(QLatin1Char('\r'));
    return text;
}

void reply(const char* status, const QString& text) {
    std::cout << status << (text.isEmpty() ? "" : " ") << escaped(text).toStdString() << '\n'
              << std::flush;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    useLocaleFreeNumbers(); // as the program does
    if (argc < 2) {
        std::cerr << "usage: brindova_desk <program folder>\n";
        return 2;
    }
    // Each desk is a workstation of its own: its own settings, log and data folder, in the folder
    // BRINDOVA_DESK_HOME names when the workstation's program is started again over them, else
    // in a folder of this run.
    QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("BRINDOVA_DESK_HOME");
    if (kept.isEmpty() && !temporary.isValid())
        return 2;
    const QDir home(kept.isEmpty() ? temporary.path() : kept);
    SettingsStore::setFolder(home.filePath(QStringLiteral("config/Selvant")));
    qputenv("BRINDOVA_DATA_DIR", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    StartLog();

    auto desk = std::make_unique<Desk>(QString::fromLocal8Bit(argv[1]));
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromStdString(line).trimmed();
        if (text.isEmpty())
            continue;
        const QString name = text.section(QLatin1Char(' '), 0, 0);
        const QString rest = text.section(QLatin1Char(' '), 1);
        if (name == QLatin1String("quit")) {
            // The program's end: the data module commits and detaches.
            RunGuarded([&] { desk.reset(); });
            reply("ok", {});
            return 0;
        }
        const DeskCommand* command = FindDeskCommand(name);
        if (!command) {
            reply("error", QStringLiteral("unknown command ") + name);
            continue;
        }
        const QStringList args = rest.isEmpty() ? QStringList() : rest.split(QLatin1Char('|'));
        // A command is an action of the program's windows: guarded as theirs are (so that it
        // starts by connecting again after a loss), its error what the window's box would show
        // and the log hold.
        QString answer, failure;
        if (RunGuarded([&] { answer = (*command)(*desk, args); }, name,
                       [&failure](const QString& shown) { failure = shown; }))
            reply("ok", answer);
        else
            reply("error", failure);
    }
    return 0;
}
