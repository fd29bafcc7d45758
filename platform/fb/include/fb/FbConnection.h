#pragma once

#include "fb/FbDatabasePath.h"
#include "fb/FbError.h"
#include "fb/FbRef.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

class FbDataset;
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
//
// When an operation finds the connection to the server broken (or the database shut down), the
// connection counts as lost: the attachment is gone on the server's side, and with it whatever
// its transactions had not committed. From then on every operation on it fails at once with
// that error, so nothing done after the break can be committed as if the rest had been, until
// reconnect() attaches again. Reconnecting is the caller's choice of moment: between two units
// of work, never inside one.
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
    // Ends an active default transaction (commit or rollback) and detaches. A lost attachment is
    // only let go.
    void close(bool commit = true);
    // Attached (a lost attachment counts until it is closed or attached again).
    bool isOpen() const;
    const FbConnectParams& params() const { return m_params; }

    // True once an operation found the connection lost, until reconnect() or close().
    bool isLost() const { return m_lost != nullptr; }
    // The error that found it lost (while isLost()).
    const FbError& lostError() const { return *m_lost; }
    // Marks the connection lost when the error says the connection broke. The layer's own
    // operations call it with each of their errors.
    void noteFailure(const FbError& e);
    // Attaches again, after a loss, with the parameters of the last open(), and starts the
    // default transaction again when it was active at the loss. Throws, and stays lost, when the
    // attach fails. Nothing of the lost attachment is repeated: its prepared statements are
    // prepared anew when next run, and a transaction of it fails once where it is next used.
    void reconnect();
    // Whether something accepts connections at the server's address and port within the time;
    // always true for a local database. A quick look before an attach, which may wait a long
    // time for a host that is not there.
    bool serverAnswers(int timeoutMs) const;
    // Counts the attachments this object has made: whatever belongs to an earlier one belongs
    // to an attachment that is gone.
    quint64 generation() const { return m_generation; }
    // Throws the lost error when lost, and an error when not attached.
    void requireUsable() const;

    // Reads the rows of every open dataset of this connection anew (each keeps its current
    // position), as after a reconnection: the rows shown come from the database again, and
    // changes that were never committed are gone. A dataset being edited is left as it is.
    // Throws the first failure once every dataset has been tried.
    void rereadDatasets();

    FbTransaction& defaultTransaction() { return *m_trans; }

    // Names of the users of the attachments to this database, one entry per user attachment
    // (the engine's own system attachments are not counted).
    QStringList attachedUsers();

    Firebird::IAttachment* handle() const { return m_att.get(); }

private:
    friend class FbDataset;
    // The datasets registered with the connection, shared with them weakly: a dataset that
    // outlives its connection finds nothing to leave.
    struct Datasets {
        std::vector<FbDataset*> items;
    };

    FbConnectParams m_params;
    FbRef<Firebird::IAttachment> m_att;
    std::unique_ptr<FbTransaction> m_trans;
    std::unique_ptr<FbError> m_lost;
    bool m_restartTransaction = false;
    quint64 m_generation = 0;
    std::shared_ptr<Datasets> m_datasets;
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

    // Starts the transaction; on a lost connection throws its error.
    void start();
    // Starts the transaction when it is not active yet.
    void ensureActive() {
        if (!isActive())
            start();
    }
    bool isActive() const { return m_tra != nullptr; }
    // Commits; a transaction whose attachment was lost fails with the loss (its work is gone)
    // and is no longer active afterwards.
    void commit();
    // Rolls back; the rollback of a transaction whose attachment was lost is what the server
    // did already, and succeeds.
    void rollback();
    void commitRetaining();

    FbConnection& connection() const { return m_conn; }
    // The running transaction (started when it is not active); throws as commit() does for a
    // transaction of a lost attachment.
    Firebird::ITransaction* handle();

private:
    // A transaction of a lost or replaced attachment: let go, and its loss thrown.
    void requireCurrent();

    FbConnection& m_conn;
    Mode m_mode;
    Firebird::ITransaction* m_tra = nullptr;
    quint64 m_generation = 0; // of the attachment the transaction was started on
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
