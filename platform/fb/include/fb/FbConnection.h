#pragma once

#include "fb/FbDatabasePath.h"
#include "fb/FbError.h"
#include "fb/FbRef.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

class FbTransaction;

// Where and as whom to connect. A path without a host opens the file with the embedded engine;
// "host:path" or "host/port:path" goes to a Firebird server.
struct FbConnectParams {
    QString path;
    QString user;
    QString password;
    QString role;

    // The host and file of path.
    FbDatabaseLocation location() const { return FbSplitDatabasePath(path); }
};

// One attachment to a database. Owns a default transaction (read committed, record versions,
// no wait) through which the program's queries run unless they are given another one.
class FbConnection {
public:
    FbConnection();
    ~FbConnection();
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    // Creates a new database through the client API (SQL dialect 3, UTF8 default character set)
    // and detaches from it. Nothing here is built as SQL text, so quotes in the path, the user
    // or the password cannot change what runs. Without forced writes the engine leaves
    // writing to the system's cache: for scratch databases that nobody keeps.
    static void createDatabase(const FbConnectParams& params, int pageSize = 8192,
                               bool forcedWrites = true);
    // Drops the database the connection is attached to (tests and scratch databases).
    void dropDatabase();

    void open(const FbConnectParams& params);
    // Ends an active default transaction (commit or rollback) and detaches.
    void close(bool commit = true);
    bool isOpen() const;
    const FbConnectParams& params() const { return m_params; }

    FbTransaction& defaultTransaction() { return *m_trans; }

    // Names of the users of the attachments to this database, one entry per user attachment
    // (the engine's own system attachments are not counted).
    QStringList attachedUsers();

    Firebird::IAttachment* handle() const { return m_att.get(); }

private:
    FbConnectParams m_params;
    FbRef<Firebird::IAttachment> m_att;
    std::unique_ptr<FbTransaction> m_trans;
};

// A transaction on one connection. "Commit and continue" is a commit followed at once by a new
// transaction with the same parameters, so a long-lived program transaction never holds back
// the engine's garbage collection.
class FbTransaction {
public:
    enum class Mode { ReadCommitted, Snapshot, ReadOnlyReadCommitted };

    explicit FbTransaction(FbConnection& conn, Mode mode = Mode::ReadCommitted);
    ~FbTransaction(); // an active transaction is committed
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void start();
    // Starts the transaction when it is not active yet.
    void ensureActive() {
        if (!isActive())
            start();
    }
    bool isActive() const { return m_tra != nullptr; }
    void commit();
    void rollback();
    void commitRetaining();

    FbConnection& connection() const { return m_conn; }
    Firebird::ITransaction* handle();

private:
    FbConnection& m_conn;
    Mode m_mode;
    Firebird::ITransaction* m_tra = nullptr;
};

// A savepoint of a transaction that is rolled back to unless released: whatever ran in the
// transaction since it was set is taken back when the scope ends without release(), whichever
// way it ends (an error thrown, an early return). Errors of that rollback are not thrown, so
// the error that ended the scope is the one the caller sees.
//
//   FbSavepoint savepoint(trans, "BATCH");
//   ... statements that must stay in the transaction all together or not at all ...
//   savepoint.release();
class FbSavepoint {
public:
    // Sets the savepoint (starting the transaction when it is not active). The name must be a
    // plain identifier; a savepoint of the same name set before in the transaction is replaced.
    FbSavepoint(FbTransaction& trans, const QString& name);
    ~FbSavepoint();
    FbSavepoint(const FbSavepoint&) = delete;
    FbSavepoint& operator=(const FbSavepoint&) = delete;

    // Keeps what ran since the savepoint. Once called, the scope no longer rolls back, even
    // when releasing fails.
    void release();

private:
    FbTransaction& m_trans;
    QString m_name;
    bool m_active = true;
};
