// The server's path as users meet it: connections refused for a reason they can act on, and a
// server that goes away under a workstation.
#include "ServerDesks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gmock/gmock.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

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

// A database file the workstation may only read: said so, with what to do, and never offered to
// be created anew at its place.
TEST(ReadOnlyDatabase, IsSaidSoAndNotOfferedToBeCreatedAnew) {
    // Where the other account can reach it.
    QTemporaryDir dir(QDir(SharedTempFolder()).filePath(QStringLiteral("read-only-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("brinbase.fdb"));
    ASSERT_TRUE(CopyTestDatabase(file));
    ASSERT_TRUE(
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const qint64 size = QFileInfo(file).size();
    // The superuser writes any file: the desk then runs as an account that may not.
    std::optional<DeskAccount> account;
    if (::geteuid() == 0) {
        const QString lock = dir.filePath(QStringLiteral("lock"));
        ASSERT_TRUE(QDir().mkpath(lock));
        for (const QString& f : {dir.path(), lock})
            QFile::setPermissions(f, QFile::Permissions(0x7777));
        account = DeskAccount{65534, 65534, lock};
    }
    DeskProcess desk("read-only", {}, account);
    desk("answer yes"); // an offer to create the database would be taken
    EXPECT_EQ(desk(QStringLiteral("connect %1|SYSDBA|x").arg(file)), "2");
    const QStringList shown = desk.shown().split(u'\n');
    ASSERT_EQ(shown.size(), 3) << s(shown.join(u'\n'));
    EXPECT_EQ(shown[0], QStringLiteral("Ошибка подключения к базе База данных доступна только для "
                                       "чтения | База данных доступна только для чтения"));
    EXPECT_THAT(s(shown[1]), HasSubstr("Разрешите запись"));
    EXPECT_THAT(s(shown[2]), HasSubstr("read-write")); // the engine's text beneath
    EXPECT_EQ(QFileInfo(file).size(), size);
}

// A server killed in the middle of the work and started again where it was: every action says
// the connection is gone meanwhile, the work in flight is not saved, and once the server is
// back the same workstation (the same connection of the same data module) goes on by itself.
TEST(LostServer, TheWorkstationGoesOnByItselfOnceTheServerIsBackAndNothingInFlightIsKept) {
    OwnServer own;
    ASSERT_TRUE(own.server) << "the case's own server did not start";
    const TestServer& srv = *own.server;
    const QString file = own.dir.filePath(QStringLiteral("brinbase.fdb"));
    const QString connect = QStringLiteral("connect ") + srv.sysdba(file);
    ASSERT_TRUE(CopyTestDatabase(file));
    DeskProcess a("A");
    EXPECT_EQ(a(connect), "0");
    EXPECT_EQ(a("login Админ|1"), "0");
    // A hall with a sale to book, a sale owing 1500 at a desk with an ATOL register.
    const char* day = "2035-06-01";
    a("exec insert into SPR_ZAL (ID_ZAL, NAME) values (7001, 'Сауна')");
    a("exec insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL) values (7101, '2033-02-01', 7001)");
    a("exec insert into SPR_KASSA (ID_KASSA, NAME, IS_KKM) values (1, 'Касса А', 100)");
    const int sale = AddSaleOwing1500(a, day);
    const QString sales = QStringLiteral("sales %1|%2").arg(QString::fromLatin1(day)).arg(sale);
    EXPECT_EQ(a("kkm 1"), "1");
    EXPECT_EQ(a(sales), "1500.00");
    EXPECT_EQ(a("list users"), "2");
    EXPECT_EQ(a("list-change users|1|FULL_NAME=До обрыва"), "1");
    // Work in flight when the server goes: written, not yet committed.
    EXPECT_EQ(a("exec update SPR_SOTR set FULL_NAME = 'В полёте' where ID_SOTR = 2"), "1");

    ASSERT_TRUE(TestServer::kill(own.dir.path()));
    const char* lost = "Нет связи с сервером базы данных\n";
    for (const char* action :
         {"value select count(*) from SPR_SOTR", "list-refresh users",
          "list-change users|1|FULL_NAME=После обрыва", "commit", "attached", "getconst TIME_STEP",
          "period-save 7001|7101|2033-02-01T10:00|2033-02-01T12:00"}) {
        SCOPED_TRACE(action);
        const QString box = a.fails(QString::fromUtf8(action));
        EXPECT_THAT(s(box), StartsWith(lost));
        EXPECT_THAT(s(box), HasSubstr("не сохранены")); // the work in flight is reported lost
        EXPECT_GT(box.size(), int(strlen(lost)));       // the server's text follows
    }
    // The list still shows what it read, and says that it is not current.
    EXPECT_EQ(a("list-rows users|FULL_NAME"), "1=До обрыва,2=Кассир смены (not current)");
    EXPECT_THAT(s(a("log")), HasSubstr("Нет связи с сервером базы данных"));
    EXPECT_THAT(s(a.shown()), Not(HasSubstr("восстановлена")));

    // A desk that starts meanwhile is told that nobody answers.
    {
        DeskProcess late("late");
        EXPECT_EQ(late(connect), "2");
        EXPECT_THAT(s(late.shown()),
                    StartsWith("Ошибка подключения к базе Сервер базы данных не отвечает"));
    }

    // The server comes back where it was: the next action connects again, says so once, and
    // the open lists are read anew.
    ASSERT_TRUE(TestServer::start(own.dir.path(), srv.port));
    EXPECT_EQ(a("value select count(*) from SPR_SOTR where FULL_NAME = 'В полёте'"), "0")
        << "nothing of the work in flight was kept";
    EXPECT_EQ(a.shown(), "Связь с сервером базы данных восстановлена");
    EXPECT_EQ(a("list-rows users|FULL_NAME"), "1=До обрыва,2=Кассир смены");
    EXPECT_EQ(a("period-save 7001|7101|2033-02-01T10:00|2033-02-01T12:00"), "saved");
    EXPECT_EQ(a(sales), "1500.00");
    EXPECT_EQ(a("pay-add"), "1500.00");
    EXPECT_EQ(a("pay-ok"), "stored 1");
    EXPECT_EQ(a("receipts"), "Оплата за услуги 1500.00 x 1 = 1500.00");
    EXPECT_EQ(a("list-change users|2|FULL_NAME=После обрыва"), "1");
    EXPECT_EQ(a.shown(), "") << "told once";
    EXPECT_THAT(s(a("log")), HasSubstr("Связь с сервером базы данных восстановлена"));

    // What A committed before the server went away and after it came back is there, the rest
    // is not; the session context of A's user came back with the connection.
    DeskProcess b("B");
    EXPECT_EQ(b(connect), "0");
    EXPECT_EQ(b("value select list(FULL_NAME, ',') from (select FULL_NAME from SPR_SOTR "
                "order by ID_SOTR)"),
              "До обрыва,После обрыва");
    EXPECT_EQ(b("value select count(*) from DOC_EXP_TIMES where ID_DOC = 7101"), "1");
    EXPECT_EQ(b(QStringLiteral("value select SYMA_PLAT || '/' || SYMA_DOLG from DOC_EXP where "
                               "ID_DOC = %1")
                    .arg(sale)),
              "1500.00/0.00");
    EXPECT_EQ(a("value select rdb$get_context('USER_SESSION', 'TQ_USER_NAME') from rdb$database"),
              "Админ");
}
