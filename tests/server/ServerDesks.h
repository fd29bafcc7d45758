#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

// The private Firebird server of the test run (scripts/fbserver.sh, started by the CTest
// fixture), as the tests reach it.
struct TestServer {
    QString dir;
    int port = 0;
    QString password; // SYSDBA's

    // The server whose folder the environment names (BRINDOVA_FB_SERVER_DIR); nothing, with the
    // reason, when it did not start.
    static std::optional<TestServer> fromEnvironment(QString* whyNot);
    // Starts (or, with a port, starts again) a server of its own in dir through the script.
    static std::optional<TestServer> start(const QString& dir, int port = 0);
    static void stop(const QString& dir);
    // Ends the server in dir at once (SIGKILL, as a crash or a power cut ends it); true when it
    // was running and is gone.
    static bool kill(const QString& dir);

    // "<host>/<port>:<file>", the path a workstation is given; another host of this machine
    // (127.0.0.1) reaches the same database at another address.
    QString path(const QString& file, const char* host = "localhost") const;
    // "<path>|SYSDBA|<password>", the arguments of a desk's "connect".
    QString sysdba(const QString& file, const char* host = "localhost") const;
};

// A server of the case's own in a folder of its own, stopped whichever way the case ends.
struct OwnServer {
    QTemporaryDir dir;
    std::optional<TestServer> server = TestServer::start(dir.path());
    ~OwnServer() { TestServer::stop(dir.path()); }
};

// The text for gtest's messages and matchers.
inline std::string s(const QString& text) {
    return text.toStdString();
}

// The server of this run; set by the test main before any test runs.
const TestServer& testServer();
void setTestServer(const TestServer& server);
// The machine's temporary folder, open to every account (the run's own is its user's only).
QString SharedTempFolder();

// Who a desk runs as when not as the tests' own user: another account of this machine, with
// the embedded engine's lock files in a folder that account may write.
struct DeskAccount {
    unsigned uid = 0;
    unsigned gid = 0;
    QString lockFolder;
};

// One workstation: a desk process (tests/server/desk) driven line by line. Each call sends a
// command and waits for its reply.
class DeskProcess {
public:
    // home: the workstation's folders (settings, log, data), kept across its program's starts;
    // without one the desk has folders of its own, gone when it ends. account: another system
    // user the desk's program runs as.
    explicit DeskProcess(const char* name, const QString& home = {},
                         const std::optional<DeskAccount>& account = {});
    ~DeskProcess(); // the program ends: commits and detaches
    DeskProcess(const DeskProcess&) = delete;
    DeskProcess& operator=(const DeskProcess&) = delete;

    // The reply of a command that must succeed (a failed one fails the test and gives "").
    QString operator()(const QString& command);
    // The box text of a command that must fail (one that succeeds fails the test).
    QString fails(const QString& command);
    // Sends a command without waiting for its reply, which the next reply() reads: desks so
    // started work at the same time.
    void post(const QString& command);
    // The reply of the command posted (one that failed fails the test and gives "").
    QString reply();
    // The boxes the desk showed since the last call, one a line.
    QString shown() { return (*this)(QStringLiteral("shown")); }
    // Ends the desk now (its program closes).
    void quit();
    // Ends the desk at once, as a crash or a power cut ends the program: nothing is closed.
    void kill();

private:
    std::pair<bool, QString> send(const QString& command);
    bool write(const QString& command);
    std::pair<bool, QString> read(const QString& command);
    // The text of a command's result, or a failure of the test and "".
    QString reply(const std::pair<bool, QString>& result);
    QString m_name;
    QString m_posted;
    bool m_postedRunning = false;
    std::unique_ptr<QProcess> m_process;
};

// A sale of the day (as 2035-06-01) owing 1500 for one goods line, written and committed by the
// desk; its id.
int AddSaleOwing1500(DeskProcess& desk, const char* day);

// Puts a fresh copy of the cases' database at the file: the program's structure, built by a desk
// through the data module (the creation question answered yes), and two users: "Админ"
// (password "1", every right) and "Кассир" (password "2", rights 0..9 only).
bool CopyTestDatabase(const QString& to);

// A case with a fresh copy of that database on the run's server.
class OnServer : public ::testing::Test {
protected:
    void SetUp() override;
    const TestServer& server() const { return testServer(); }
    // The database's path on the server, and a desk's "connect" for it as SYSDBA.
    QString db() const { return server().path(m_file); }
    QString connectSysdba() const { return QStringLiteral("connect ") + server().sysdba(m_file); }
    // Connects the desk to the case's database as SYSDBA and logs the user in ("name|password"),
    // as a workstation starts.
    void logIn(DeskProcess& desk, const QString& user = QStringLiteral("Админ|1")) const;
    // The case's own folder (the server reaches it: it runs as the same user on this machine).
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_file;
};
