/*
 * Gives the tests a real Firebird server and desk programs that work on it as separate processes.
 * A bash script starts and stops the server and leaves its port and password as files in a folder,
 * from which a TestServer is read; setTestServer keeps one for the whole process and must come
 * before a test database is made. Each DeskProcess trades line for line with its child: a command
 * on its input, then a reply made of a status word and a text. Cases start from copies of a
 * template database made once.
 */
#include "ServerDesks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

TestServer g_server;

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Reads the server the script left in dir; nothing when it is not running.
std::optional<TestServer> serverIn(const QString& dir, QString* whyNot) {
    TestServer s;
    s.dir = dir;
    s.port = readText(QDir(dir).filePath(QStringLiteral("port"))).toInt();
    s.password = readText(QDir(dir).filePath(QStringLiteral("password")));
    // A missing port file reads as an empty text and so as port 0; that or an empty password means
    // there is no running server.
    if (s.port > 0 && !s.password.isEmpty())
        return s;
    if (whyNot) {
        const QString reason = readText(QDir(dir).filePath(QStringLiteral("unavailable")));
        *whyNot = reason.isEmpty() ? QStringLiteral("no server in ") + dir : reason;
    }
    return std::nullopt;
}

// A port of 0 leaves FB_SERVER_PORT as the environment has it. Success takes a normal exit with
// code 0 within a minute.
bool runScript(const QStringList& args, int port) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (port > 0)
        env.insert(QStringLiteral("FB_SERVER_PORT"), QString::number(port));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral(BRINDOVA_FBSERVER_SCRIPT)} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Works in one pass from left to right: two backslashes followed by n give a backslash and an n,
// not a line break, which separate replacements could get wrong. A single backslash at the very
// end is kept.
QString unescaped(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            ++i;
            out += text[i] == QLatin1Char('n') ? QChar(u'\n') : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::optional<TestServer> TestServer::fromEnvironment(QString* whyNot) {
    const QString dir = qEnvironmentVariable("BRINDOVA_FB_SERVER_DIR");
    if (dir.isEmpty()) {
        if (whyNot)
            *whyNot = QStringLiteral("BRINDOVA_FB_SERVER_DIR is not set (run through CTest, "
                                     "whose fixture starts the server)");
        return std::nullopt;
    }
    return serverIn(dir, whyNot);
}

std::optional<TestServer> TestServer::start(const QString& dir, int port) {
    if (!runScript({QStringLiteral("start"), dir}, port))
        return std::nullopt;
    return serverIn(dir, nullptr);
}

void TestServer::stop(const QString& dir) {
    runScript({QStringLiteral("stop"), dir}, 0);
}

bool TestServer::kill(const QString& dir) {
    const pid_t pid = readText(QDir(dir).filePath(QStringLiteral("pid"))).toInt();
    // Only the server started from dir, as the script tells it: a recycled pid is left alone.
    const auto ours = [&] {
        // /proc gives the process's environment as entries parted by NUL, and one of them must be
        // exactly FIREBIRD= with the root folder under dir. A missing pid file gives 0, which kill
        // would take as the caller's own process group.
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        return pid > 0 && environ.open(QIODevice::ReadOnly) &&
               environ.readAll().split('\0').contains(QFile::encodeName(
                   QStringLiteral("FIREBIRD=") +
                   QDir(QDir(dir).absolutePath()).filePath(QStringLiteral("root"))));
    };
    if (!ours() || ::kill(pid, SIGKILL) != 0)
        return false;
    QElapsedTimer t;
    t.start();
    // The signal does not end the process at once, so this polls every 20 ms, for up to 10
    // seconds, until the pid no longer shows the server's environment.
    while (ours() && t.elapsed() < 10000)
        QThread::msleep(20);
    const bool gone = !ours();
    stop(dir); // its files of a running server go
    return gone;
}

QString TestServer::path(const QString& file, const char* host) const {
    return QStringLiteral("%1/%2:%3").arg(QLatin1String(host)).arg(port).arg(file);
}

QString TestServer::sysdba(const QString& file, const char* host) const {
    return path(file, host) + QStringLiteral("|SYSDBA|") + password;
}

QString SharedTempFolder() {
    const QString shared = qEnvironmentVariable("BRINDOVA_SHARED_TMPDIR");
    return shared.isEmpty() ? QDir::tempPath() : shared;
}

const TestServer& testServer() {
    return g_server;
}

void setTestServer(const TestServer& server) {
    g_server = server;
}

// --- DeskProcess ---------------------------------------------------------------------------

DeskProcess::DeskProcess(const char* name, const QString& home,
                         const std::optional<DeskAccount>& account)
    : m_name(QString::fromUtf8(name)), m_process(std::make_unique<QProcess>()) {
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // One inherited from the test's own environment would otherwise pass to a desk that was given
    // no home.
    env.remove(QStringLiteral("BRINDOVA_DESK_HOME"));
    if (!home.isEmpty())
        env.insert(QStringLiteral("BRINDOVA_DESK_HOME"), home);
    if (account) {
        // The run's temporary folder is the test's own user's only.
        env.remove(QStringLiteral("TMPDIR"));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), account->lockFolder);
        const DeskAccount as = *account;
        // Runs in the child between fork and exec. The user id goes last, since after giving it up
        // the process may no longer change its groups. A failed step ends the child with _exit, so
        // the desk does not run under the wrong account.
        m_process->setChildProcessModifier([as] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)
                ::_exit(126);
        });
    }
    m_process->setProcessEnvironment(env);
    m_process->start(QStringLiteral(BRINDOVA_DESK_PROGRAM),
                     QStringList{QStringLiteral(BRINDOVA_DB_DIR)});
    if (!m_process->waitForStarted(10000))
        ADD_FAILURE() << "desk " << name << " did not start";
}

DeskProcess::~DeskProcess() {
    quit();
}

// Asks first and forces only after 20 seconds. A process that has ended is left alone, so a test
// may call this before the destructor does.
void DeskProcess::quit() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    send(QStringLiteral("quit"));
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(20000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

void DeskProcess::kill() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
}

bool DeskProcess::write(const QString& command) {
    if (m_process->state() != QProcess::Running)
        return false;
    m_process->write((command + QLatin1Char('\n')).toUtf8());
    m_process->waitForBytesWritten(5000);
    return true;
}

// Splits the reply at its first blank: 'ok 0' gives true and '0', while another first word gives
// false with the rest as the text. The command serves only the messages and the trace.
std::pair<bool, QString> DeskProcess::read(const QString& command) {
    QElapsedTimer timer;
    timer.start();
    // A command waits on the server at most for its network timeouts.
    while (!m_process->canReadLine()) {
        if (!m_process->waitForReadyRead(60000))
            return {false, m_name + QStringLiteral(" gave no reply to ") + command};
    }
    const QString line = QString::fromUtf8(m_process->readLine()).chopped(1);
    if (qEnvironmentVariableIsSet("BRINDOVA_DESK_TRACE"))
        qInfo("%s [%lld ms] %s -> %s", qPrintable(m_name), timer.elapsed(), qPrintable(command),
              qPrintable(line));
    const QString status = line.section(QLatin1Char(' '), 0, 0);
    return {status == QLatin1String("ok"), unescaped(line.section(QLatin1Char(' '), 1))};
}

std::pair<bool, QString> DeskProcess::send(const QString& command) {
    if (!write(command))
        return {false, m_name + QStringLiteral(" is not running")};
    return read(command);
}

// Sends without waiting, so another desk can act while this one is still busy. reply() must follow
// before the next command, or that command would read this one's reply.
void DeskProcess::post(const QString& command) {
    m_posted = command;
    m_postedRunning = write(command);
}

QString DeskProcess::reply() {
    return reply(m_postedRunning ? read(m_posted)
                                 : std::pair{false, m_name + QStringLiteral(" is not running")});
}

// Names m_posted in the failure, which is why post and operator() store the command first. The
// test goes on with an empty text.
QString DeskProcess::reply(const std::pair<bool, QString>& result) {
    const auto& [ok, text] = result;
    if (!ok) {
        ADD_FAILURE() << m_name.toStdString() << ": " << m_posted.toStdString()
                      << " failed: " << text.toStdString();
        return {};
    }
    return text;
}

QString DeskProcess::operator()(const QString& command) {
    m_posted = command;
    return reply(send(command));
}

// A desk that is not running or not answering also comes back as a failure, so the returned text
// is what tells the expected error from those.
QString DeskProcess::fails(const QString& command) {
    auto [ok, text] = send(command);
    if (ok)
        ADD_FAILURE() << m_name.toStdString() << ": " << command.toStdString()
                      << " succeeded: " << text.toStdString();
    return text;
}

// --- OnServer --------------------------------------------------------------------------------

namespace {

// The database every case starts from, made once per run by a desk through the data module:
// building the structure on the server costs seconds, a copy of the file costs nothing.
QString templateDatabase() {
    static QTemporaryDir dir;
    static QString file;
    if (!file.isEmpty())
        return file;
    const QString path = dir.filePath(QStringLiteral("template.fdb"));
    DeskProcess maker("maker");
    maker(QStringLiteral("answer yes"));
    if (maker(QStringLiteral("connect ") + testServer().sysdba(path)) != QLatin1String("0"))
        return {};
    maker(QStringLiteral("exec insert into SPR_SOTR (ID_SOTR, NAME, PASS, LAW, USER_LEVEL, "
                         "FULL_NAME) values (1, 'Админ', '1', '', 1, 'Администратор')"));
    maker(QStringLiteral("exec insert into SPR_SOTR (ID_SOTR, NAME, PASS, LAW, USER_LEVEL, "
                         "FULL_NAME) values (2, 'Кассир', '2', '1111111111' || rpad('', 90, "
                         "'0'), 0, 'Кассир смены')"));
    maker(QStringLiteral("commit"));
    maker.quit(); // detached: the server has closed the file
    // Set last, so that only a finished database is remembered; after a failed connect the next
    // case tries again.
    file = path;
    return file;
}

} // namespace

// Nothing is entered as paid, so the whole 1500 is owed: one line of 1500 * 1, the same as SYMA.
// The commit makes the sale visible to other desks.
int AddSaleOwing1500(DeskProcess& desk, const char* day) {
    const int id = desk("value select gen_id(GEN_ID_DOC, 1) from rdb$database").toInt();
    desk(QStringLiteral("exec insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, IS_DEL, SYMA) "
                        "values (%1, '%2', 0, 0, 1500)")
             .arg(id)
             .arg(QString::fromLatin1(day)));
    desk(QStringLiteral("exec insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT) "
                        "values (%1, 1, 0, 1500, 1)")
             .arg(id));
    desk("commit");
    return id;
}

// QFile::copy does not overwrite, so an existing file at the target makes this fail.
bool CopyTestDatabase(const QString& to) {
    const QString from = templateDatabase();
    return !from.isEmpty() && QFile::copy(from, to);
}

void OnServer::logIn(DeskProcess& desk, const QString& user) const {
    EXPECT_EQ(desk(connectSysdba()), QStringLiteral("0"));
    EXPECT_EQ(desk(QStringLiteral("login ") + user), QStringLiteral("0"));
}

// Each case gets its own copy, so what it stores cannot reach the next one.
void OnServer::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("brinbase.fdb"));
    ASSERT_TRUE(CopyTestDatabase(m_file)) << "the cases' database could not be made";
}
