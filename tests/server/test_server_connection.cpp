// The server's path as users meet it: connections refused for a reason they can act on, and a
// server that goes away under a workstation.
#include "ServerDesks.h"

#include <QFile>
#include <QRegularExpression>
#include <gmock/gmock.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

std::string s(const QString& text) {
    return text.toStdString();
}

// A port of this machine where nothing listens.
int closedPort() {
    // The port the system gives a socket bound to port 0, free again once the socket closes.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

const QRegularExpression kLatin(QStringLiteral("[A-Za-z]"));

// Stops the case's own server whichever way the case ends.
struct OwnServer {
    QTemporaryDir dir;
    std::optional<TestServer> server = TestServer::start(dir.path());
    ~OwnServer() { TestServer::stop(dir.path()); }
};

} // namespace

TEST_F(OnServer, RefusedConnectionsSayWhyInRussianAndLogTheServersText) {
    const QString secret = QStringLiteral("Wrong-Secret-42");
    struct Case {
        const char* name;
        QString settings;
        const char* message;
    } cases[] = {
        {"wrong password", db() + QStringLiteral("|SYSDBA|") + secret,
         "Сервер базы данных не принял имя пользователя или пароль"},
        {"refused port",
         QStringLiteral("localhost/%1:%2|SYSDBA|").arg(closedPort()).arg(folder()) + secret,
         "Сервер базы данных не отвечает по указанному адресу"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskProcess desk(c.name);
        EXPECT_EQ(desk(QStringLiteral("connect ") + c.settings), "2");
        const QStringList shown = desk.shown().split(QLatin1Char('\n'));
        ASSERT_GE(shown.size(), 2);
        const QString caption = shown[0].section(QStringLiteral(" | "), 0, 0);
        const QString text =
            shown[0].section(QStringLiteral(" | "), 1) + QLatin1Char('\n') + shown[1];
        EXPECT_EQ(caption,
                  QStringLiteral("Ошибка подключения к базе ") + QString::fromUtf8(c.message));
        EXPECT_FALSE(caption.contains(kLatin)) << s(caption);
        // The box and the log hold the server's own text beneath the message.
        const QString serverText = shown[1];
        EXPECT_THAT(s(serverText), Not(testing::IsEmpty()));
        EXPECT_THAT(s(text), StartsWith(c.message));
        const QString log = desk(QStringLiteral("log"));
        EXPECT_THAT(s(log), HasSubstr(s(caption)));
        EXPECT_THAT(s(log), HasSubstr(s(serverText)));
        EXPECT_THAT(s(log), Not(HasSubstr(s(secret))));
    }
}

TEST(LostServer, EveryActionSaysSoListsKeepTheirRowsAndNothingReconnects) {
    OwnServer own;
    ASSERT_TRUE(own.server) << "the case's own server did not start";
    const TestServer& srv = *own.server;
    const QString file = own.dir.filePath(QStringLiteral("brinbase.fdb"));
    const QString connect = QStringLiteral("connect ") + srv.sysdba(file);
    ASSERT_TRUE(CopyTestDatabase(file));
    DeskProcess a("A");
    EXPECT_EQ(a(connect), "0");
    EXPECT_EQ(a("login Админ|1"), "0");
    EXPECT_EQ(a("list users"), "2");
    EXPECT_EQ(a("list-change users|1|FULL_NAME=До обрыва"), "1");

    TestServer::stop(own.dir.path());
    const char* lost = "Нет связи с сервером базы данных\n";
    for (const char* action : {"value select count(*) from SPR_SOTR", "list-refresh users",
                               "list-change users|1|FULL_NAME=После обрыва", "commit", "attached",
                               "getconst TIME_STEP"}) {
        SCOPED_TRACE(action);
        const QString box = a.fails(QString::fromUtf8(action));
        EXPECT_THAT(s(box), StartsWith(lost));
        EXPECT_GT(box.size(), int(strlen(lost))); // the server's text follows
    }
    // The list still shows what it read, and says that it is not current.
    EXPECT_EQ(a("list-rows users|FULL_NAME"), "1=До обрыва,2=Кассир смены (not current)");
    EXPECT_THAT(s(a("log")), HasSubstr("Нет связи с сервером базы данных"));

    // A desk that starts meanwhile is told that nobody answers.
    {
        DeskProcess late("late");
        EXPECT_EQ(late(connect), "2");
        EXPECT_THAT(s(late.shown()),
                    StartsWith("Ошибка подключения к базе Сервер базы данных не отвечает"));
    }

    // The server comes back where it was; the desk does not reconnect by itself.
    ASSERT_TRUE(TestServer::start(own.dir.path(), srv.port));
    EXPECT_THAT(s(a.fails("value select 1 from RDB$DATABASE")), StartsWith(lost));
    EXPECT_EQ(a("list-rows users|FULL_NAME"), "1=До обрыва,2=Кассир смены (not current)");

    // What A committed before the server went away is there.
    DeskProcess b("B");
    EXPECT_EQ(b(connect), "0");
    EXPECT_EQ(b("value select FULL_NAME from SPR_SOTR where ID_SOTR = 1"), "До обрыва");
}
