/*
 * Checks how a database name is split into host and file, and how backups and restores run through
 * Firebird's service manager. The service tests back up a small committed table, restore it under
 * another name and read the rows back over a new connection, once through files and once through
 * callbacks that carry the bytes. The last test makes the engine and the callbacks fail and then
 * runs one more backup, to show that the service is still usable.
 */
#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "fb/FbService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(DatabasePath, SplitsHostAndFileOnlyWhereTheNameHasAHost) {
    struct Case {
        const char* name;
        const char* host;
        const char* file;
    };
    // The first colon ends the host unless a single letter stands before it, which is a drive:
    // C:\Selvant has no host, while srv:C:\Data splits after srv. Colons inside the brackets of
    // [::1] do not count. With nothing before the colon the whole name stays a file.
    const Case cases[] = {
        {"/var/lib/brinbase.fdb", "", "/var/lib/brinbase.fdb"},
        {"brinbase.fdb", "", "brinbase.fdb"},
        {"C:\\Selvant\\brinbase.gdb", "", "C:\\Selvant\\brinbase.gdb"},
        {"c:/Selvant/brinbase.gdb", "", "c:/Selvant/brinbase.gdb"},
        {"kassa-srv:/var/lib/firebird/brinbase.fdb", "kassa-srv", "/var/lib/firebird/brinbase.fdb"},
        {"kassa-srv/3051:brinbase", "kassa-srv/3051", "brinbase"},
        // A server on Windows: the drive letter belongs to the server's path.
        {"srv:C:\\Data\\brinbase.gdb", "srv", "C:\\Data\\brinbase.gdb"},
        {"192.168.0.5:D:/base/b.fdb", "192.168.0.5", "D:/base/b.fdb"},
        {"[::1]/3051:/db/b.fdb", "[::1]/3051", "/db/b.fdb"},
        // A path that starts with "/" has no host, whatever ":" it holds later.
        {"/home/a:b/brinbase.fdb", "", "/home/a:b/brinbase.fdb"},
        {":brinbase.fdb", "", ":brinbase.fdb"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const FbDatabaseLocation l = FbSplitDatabasePath(QString::fromUtf8(c.name));
        EXPECT_EQ(l.host, QString::fromUtf8(c.host)) << c.name;
        EXPECT_EQ(l.file, QString::fromUtf8(c.file)) << c.name;
        // The first character of the expected host is the terminator just when that host is empty,
        // so a location is local exactly when no host was split off.
        EXPECT_EQ(l.isLocal(), *c.host == 0) << c.name;
    }
    // The service manager is addressed on the same host and port as the database, with the file
    // replaced by service_mgr; a local file leaves only the bare name.
    EXPECT_EQ(FbSplitDatabasePath(QStringLiteral("srv/3051:b")).serviceManager(),
              QStringLiteral("srv/3051:service_mgr"));
    EXPECT_EQ(FbSplitDatabasePath(QStringLiteral("/b.fdb")).serviceManager(),
              QStringLiteral("service_mgr"));
    FbConnectParams p;
    p.path = QStringLiteral("srv:/data/b.fdb");
    // Puts the host of the connection before another file, so that a path on the same server can
    // be named in full.
    EXPECT_EQ(p.location().databaseName(QStringLiteral("/data/c.fdb")),
              QStringLiteral("srv:/data/c.fdb"));
}

namespace {

// The embedded engine's service manager on a small database in a folder with a Cyrillic name.
class Service : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Копии")));
        db = std::make_unique<FbTestDb>();
        db->runScript(QStringLiteral("create table T (ID integer not null primary key, "
                                     "NAME varchar(40));\n"
                                     "insert into T values (1, 'один');\n"
                                     "insert into T values (2, 'два');\n"));
        // The service reads the database through an attachment of its own and sees committed rows
        // only; without this the backup would have no rows of T.
        db->conn().defaultTransaction().commit();
    }
    // Backups and restored databases lie in the Cyrillic folder, so each path given to the service
    // also tests its encoding.
    QString file(const QString& name) const {
        return QDir(m_dir.path()).filePath(QStringLiteral("Копии/") + name);
    }
    // The rows of T in a database, "1=один,2=два".
    static QString rows(const QString& path) {
        FbConnectParams p;
        p.path = path;
        p.user = QStringLiteral("SYSDBA");
        FbConnection c;
        c.open(p);
        FbQuery q(c, QStringLiteral("select ID || '=' || NAME from T order by ID"));
        q.exec();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        // The query ends before its connection, and the connection before the return, so no
        // attachment stays open on a file that a later Replace writes over.
        q.close();
        c.close();
        return out.join(QLatin1Char(','));
    }

    // The bytes as a streamed restore reads them, counted into sent.
    static FbService::DataSource feeding(QByteArray bytes, qsizetype* sent) {
        // The bytes are held by the callback itself, but sent belongs to the caller and must
        // outlive the restore.
        return [bytes, sent](char* data, std::size_t size) {
            // Gives what is left when less than a full buffer remains: ten bytes asked for in
            // fours come as 4, 4, 2 and then 0, which marks the end.
            const std::size_t n = std::min(size, std::size_t(bytes.size() - *sent));
            memcpy(data, bytes.constData() + *sent, n);
            *sent += qsizetype(n);
            return n;
        };
    }

    QTemporaryDir m_dir;
    std::unique_ptr<FbTestDb> db;
};

} // namespace

TEST_F(Service, BackupAndRestoreThroughFilesTellTheirTablesLineByLine) {
    const FbService service(db->params());
    QStringList lines;
    service.backupToFile(db->params().path, file(QStringLiteral("b.gbk")),
                         [&](const QString& l) { lines << l; });
    EXPECT_THAT(lines, Contains(QStringLiteral("gbak:    writing data for table T")));
    EXPECT_GT(QFileInfo(file(QStringLiteral("b.gbk"))).size(), 0);

    // From here on only the restore's lines are collected, so the checks below say nothing about
    // the backup's.
    lines.clear();
    service.restoreFromFile(file(QStringLiteral("b.gbk")), file(QStringLiteral("new.fdb")),
                            FbService::Restore::Create, [&](const QString& l) { lines << l; });
    EXPECT_THAT(lines, Contains(QStringLiteral("gbak:restoring data for table T")));
    EXPECT_EQ(rows(file(QStringLiteral("new.fdb"))), QStringLiteral("1=один,2=два"));
    for (const QString& l : lines)
        EXPECT_THAT(l.toStdString(), Not(HasSubstr("masterkey")));

    // Create never writes over a database; replace does.
    EXPECT_THROW(service.restoreFromFile(file(QStringLiteral("b.gbk")),
                                         file(QStringLiteral("new.fdb")),
                                         FbService::Restore::Create, {}),
                 FbError);
    service.restoreFromFile(file(QStringLiteral("b.gbk")), file(QStringLiteral("new.fdb")),
                            FbService::Restore::Replace, {});
    EXPECT_EQ(rows(file(QStringLiteral("new.fdb"))), QStringLiteral("1=один,2=два"));
}

TEST_F(Service, BackupStreamedThroughTheClientRestoresStreamed) {
    const FbService service(db->params());
    QByteArray backup;
    int pieces = 0;
    // The pieces are joined in the order they arrive, as the restore below needs the same stream
    // from start to end.
    service.backupToStream(db->params().path, [&](const char* data, std::size_t size) {
        backup.append(data, qsizetype(size));
        ++pieces;
    });
    ASSERT_GT(backup.size(), 0);

    qsizetype sent = 0;
    QStringList lines;
    service.restoreFromStream(feeding(backup, &sent), file(QStringLiteral("streamed.fdb")),
                              FbService::Restore::Create, [&](const QString& l) { lines << l; });
    // The restore must have read the stream to its last byte, not just enough to build the table.
    EXPECT_EQ(sent, backup.size());
    EXPECT_THAT(lines, Contains(QStringLiteral("gbak:restoring data for table T")));
    EXPECT_EQ(rows(file(QStringLiteral("streamed.fdb"))), QStringLiteral("1=один,2=два"));

    // A backup cut short fails at the end of the stream.
    sent = 0;
    // The count has to start from 0 again. Left at the full size it would exceed the half backup,
    // and the remainder worked out in feeding() would turn into a huge unsigned number.
    EXPECT_THROW(service.restoreFromStream(feeding(backup.left(backup.size() / 2), &sent),
                                           file(QStringLiteral("half.fdb")),
                                           FbService::Restore::Create, {}),
                 FbError);
}

TEST_F(Service, FailuresOfTheEngineAndOfTheClientAreThrown) {
    const FbService service(db->params());
    // A damaged backup: the engine's error, and no database left behind.
    QFile damaged(file(QStringLiteral("damaged.gbk")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(5000, 'x'));
    // Closed first, so that the engine finds all 5000 bytes in the file and not in a buffer.
    damaged.close();
    EXPECT_THROW(service.restoreFromFile(damaged.fileName(), file(QStringLiteral("d.fdb")),
                                         FbService::Restore::Create, {}),
                 FbError);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("d.fdb"))));
    EXPECT_THROW(service.backupToFile(file(QStringLiteral("missing.fdb")),
                                      file(QStringLiteral("m.gbk")), {}),
                 FbError);

    // The client's own failure (a full disk, say) comes out as it was thrown, once the engine has
    // ended its action.
    EXPECT_THROW(service.backupToStream(
                     db->params().path,
                     [](const char*, std::size_t) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    // The same rule for the other direction: the source fails before giving a single byte, and its
    // own exception has to come out of the restore.
    EXPECT_THROW(service.restoreFromStream(
                     [](char*, std::size_t) -> std::size_t { throw std::runtime_error("gone"); },
                     file(QStringLiteral("s.fdb")), FbService::Restore::Create, {}),
                 std::runtime_error);
    // The service manager still serves the next action.
    service.backupToFile(db->params().path, file(QStringLiteral("after.gbk")), {});
}
