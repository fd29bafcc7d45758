/*
 * Holds the attachment to a Firebird database, the transactions that run on it and named
 * savepoints inside them. Work reaches the server through fbapi::callOn(), which reports a broken
 * connection to noteFailure(); from then on requireUsable() throws that same error until
 * reconnect() or close() clears it. Each successful open() or reconnect() raises m_generation, and
 * a transaction remembers the number it started under. A transaction whose number no longer
 * matches is let go and throws, so work begun on one attachment never continues on another.
 */
#include "fb/FbConnection.h"
#include "fb/FbNames.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"

#include "FbApi.h"
#include "fb/FbDataset.h"

#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Firebird;

namespace {

// Empty user, password and role are left out of the block rather than sent as empty strings. The
// last two parameters count only when forCreate is set.
FbRef<IXpbBuilder> makeDpb(const FbConnectParams& p, bool forCreate, int pageSize,
                           bool forcedWrites = true) {
    return fbapi::call([&](ThrowStatusWrapper* st) {
        FbRef<IXpbBuilder> dpb(fbapi::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
        // Declares the strings of the block and the database path to be UTF-8, which is why
        // callers convert the path with toUtf8().
        dpb->insertTag(st, isc_dpb_utf8_filename);
        if (!p.user.isEmpty())
            dpb->insertString(st, isc_dpb_user_name, p.user.toUtf8().constData());
        if (!p.password.isEmpty())
            dpb->insertString(st, isc_dpb_password, p.password.toUtf8().constData());
        if (!p.role.isEmpty())
            dpb->insertString(st, isc_dpb_sql_role_name, p.role.toUtf8().constData());
        dpb->insertString(st, isc_dpb_lc_ctype, "UTF8");
        if (forCreate) {
            dpb->insertInt(st, isc_dpb_sql_dialect, 3);
            dpb->insertString(st, isc_dpb_set_db_charset, "UTF8");
            // A page size of 0 or less leaves the choice to the engine. Likewise the forced writes
            // item is written only to switch them off.
            if (pageSize > 0)
                dpb->insertInt(st, isc_dpb_page_size, pageSize);
            if (!forcedWrites)
                dpb->insertInt(st, isc_dpb_force_write, 0);
        }
        return dpb;
    });
}

void detach(FbRef<IAttachment>&& att) {
    fbapi::finish(std::move(att), [](IAttachment* a, ThrowStatusWrapper* st) { a->detach(st); });
}

// Lets go of an attachment or a transaction whose connection is lost or replaced: the server has
// ended it already, so whatever the client says of it is of no interest.
void letGo(FbRef<IAttachment>&& att) {
    fbapi::finishQuietly(std::move(att),
                         [](IAttachment* a, ThrowStatusWrapper* st) { a->detach(st); });
}
void letGo(FbRef<ITransaction>&& tra) {
    fbapi::finishQuietly(std::move(tra),
                         [](ITransaction* t, ThrowStatusWrapper* st) { t->rollback(st); });
}

// Touches no state of a connection, so reconnect() can try it while the lost attachment is still
// held.
FbRef<IAttachment> attach(const FbConnectParams& params) {
    FbRef<IXpbBuilder> dpb = makeDpb(params, false, 0);
    QByteArray path = params.path.toUtf8();
    return FbRef<IAttachment>(fbapi::call([&](ThrowStatusWrapper* st) {
        return fbapi::provider()->attachDatabase(st, path.constData(), dpb->getBufferLength(st),
                                                 dpb->getBuffer(st));
    }));
}

// The error of work that belonged to an attachment which is gone.
FbError lostWork() {
    // The lost connection code stands first because classify() looks for it only there; the error
    // therefore counts as ConnectionLost.
    return FbError(QStringLiteral("Транзакция прервана: связь с базой данных была потеряна"),
                   std::vector<long>{isc_lost_db_connection}, -902);
}

// Whether a TCP connection to the host opens within the time. "host", "host/port" and
// "[address]/port"; without a port, the engine's service (3050).
bool tcpAnswers(const QString& hostAndPort, int timeoutMs) {
    QString host = hostAndPort, port = QStringLiteral("3050");
    const qsizetype slash = hostAndPort.lastIndexOf(u'/');
    // The slash must come after any closing bracket to separate a port. "db/3051" has its slash at
    // 2 and no bracket (-1), giving host "db" and port "3051"; without a slash the whole text is
    // the host.
    if (slash > 0 && slash > hostAndPort.lastIndexOf(u']')) {
        host = hostAndPort.left(slash);
        port = hostAndPort.mid(slash + 1);
    }
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), port.toUtf8().constData(), &hints, &found) != 0)
        return false;
    bool answers = false;
    // A name may resolve to several addresses, IPv4 and IPv6; they are tried in turn until one
    // answers, and timeoutMs applies to each attempt.
    for (addrinfo* a = found; a && !answers; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            answers = true;
        } else if (errno == EINPROGRESS) {
            // A socket becomes writable when the attempt ends, whether it succeeded or was
            // refused, so SO_ERROR has to be read to tell which. A poll() result of 0 means the
            // time ran out.
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            answers = ::poll(&p, 1, timeoutMs) == 1 &&
                      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answers;
}

} // namespace

FbConnection::FbConnection()
    : m_trans(std::make_unique<FbTransaction>(*this)), m_datasets(std::make_shared<Datasets>()) {}

FbConnection::~FbConnection() {
    try {
        close(true);
    } catch (...) {
    }
}

// Leaves this connection's own attachment alone: the new database is detached at once, and open()
// is needed to work with it.
void FbConnection::createDatabase(const FbConnectParams& params, int pageSize, bool forcedWrites) {
    FbRef<IXpbBuilder> dpb = makeDpb(params, true, pageSize, forcedWrites);
    QByteArray path = params.path.toUtf8();
    FbRef<IAttachment> att(fbapi::call([&](ThrowStatusWrapper* st) {
        return fbapi::provider()->createDatabase(st, path.constData(), dpb->getBufferLength(st),
                                                 dpb->getBuffer(st));
    }));
    dpb.reset();
    detach(std::move(att));
}

// Ends the previous connection first, committing its active transaction. If attaching then fails,
// the connection stays closed and m_generation is unchanged.
void FbConnection::open(const FbConnectParams& params) {
    close(true);
    m_params = params;
    m_att = attach(params);
    ++m_generation;
}

// Keeps only the first loss, as later errors are its consequences. Whether the main transaction
// was active is noted here because reconnect() has to roll it back before it can start a new one.
void FbConnection::noteFailure(const FbError& e) {
    if (m_lost || !m_att || !e.isConnectionLost())
        return;
    m_lost = std::make_unique<FbError>(e);
    m_restartTransaction = m_trans->isActive();
}

// The loss is tested first: a lost connection still holds its m_att, so the second test alone
// would let it pass.
void FbConnection::requireUsable() const {
    if (m_lost)
        throw *m_lost;
    if (!m_att)
        throw FbError(QStringLiteral("Нет подключения к базе данных"));
}

void FbConnection::reconnect() {
    if (!m_lost)
        return;
    FbRef<IAttachment> fresh = attach(m_params); // the lost one stays until this succeeds
    // Must run while m_lost is still set: rollback() then only lets the transaction go instead of
    // calling a server that is no longer there. The transaction also has to go before its
    // attachment.
    m_trans->rollback();                         // what the server did already
    letGo(std::move(m_att));
    m_att = std::move(fresh);
    m_lost.reset();
    ++m_generation;
    // The flag is cleared before start(), so a failing start is not repeated by a later reconnect.
    // The new transaction is empty; the lost work is not replayed.
    if (std::exchange(m_restartTransaction, false))
        m_trans->start();
}

bool FbConnection::serverAnswers(int timeoutMs) const {
    const FbDatabaseLocation where = m_params.location();
    return where.isLocal() || tcpAnswers(where.host, timeoutMs);
}

void FbConnection::rereadDatasets() {
    std::exception_ptr first;
    // A copy, since reopening may add or remove datasets and would upset iteration over the shared
    // list. Each pointer is looked up in the current list before it is used.
    const std::vector<FbDataset*> all = m_datasets->items;
    for (FbDataset* ds : all) {
        // One dataset's reading may end another (a window that closes on an error).
        const auto& now = m_datasets->items;
        if (std::find(now.begin(), now.end(), ds) == now.end())
            continue;
        if (ds->state() != FbDataset::State::Browse)
            continue;
        // One failure does not keep the others from being reread; the first error is thrown once
        // all have been tried.
        try {
            ds->reopen();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// A commit that fails is followed by a rollback and its error is dropped, so closing goes on. The
// commit may itself set m_lost through noteFailure(), hence the separate test below rather than an
// else.
void FbConnection::close(bool commit) {
    if (!m_att)
        return;
    if (!m_lost && m_trans->isActive()) {
        try {
            if (commit)
                m_trans->commit();
            else
                m_trans->rollback();
        } catch (...) {
            try {
                m_trans->rollback();
            } catch (...) {
            }
        }
    }
    if (m_lost) {
        // Lost before, or found lost by the commit above. Nothing of it is left on the server to
        // end: it is only let go.
        m_trans->rollback();
        letGo(std::move(m_att));
        m_lost.reset();
        m_restartTransaction = false;
        return;
    }
    // A failed detach leaves the attachment gone on the server side; the client object is
    // released all the same. One that finds the connection broken has nothing to report.
    try {
        detach(std::move(m_att));
    } catch (const FbError& e) {
        if (!e.isConnectionLost())
            throw;
    }
}

// Uncommitted work of the main transaction is rolled back, not committed, since the database goes
// away with it.
void FbConnection::dropDatabase() {
    requireUsable();
    if (m_trans->isActive())
        m_trans->rollback();
    // The connection forgets the attachment whether or not the drop succeeds.
    IAttachment* att = m_att.disown();
    fbapi::call([&](ThrowStatusWrapper* st) { att->dropDatabase(st); });
}

// Stays true for a lost connection, whose attachment is kept until reconnect() or close();
// requireUsable() is the stricter test.
bool FbConnection::isOpen() const {
    return bool(m_att);
}

// Uses a transaction of its own because Firebird's monitoring tables show one fixed picture for a
// whole transaction; the main one could give an old list. A user with several attachments appears
// once for each.
QStringList FbConnection::attachedUsers() {
    FbTransaction tr(*this, FbTransaction::Mode::ReadOnlyReadCommitted);
    FbQuery q(*this, tr,
              QStringLiteral("select trim(MON$USER) from MON$ATTACHMENTS "
                             "where coalesce(MON$SYSTEM_FLAG, 0) = 0"));
    q.exec();
    QStringList users;
    while (q.next())
        users << q.value(0).toString();
    q.close();
    tr.commit();
    return users;
}

// --- FbTransaction -------------------------------------------------------------------------

FbTransaction::FbTransaction(FbConnection& conn, Mode mode) : m_conn(conn), m_mode(mode) {}

// A transaction still active is committed, also when an exception leaves the scope; call
// rollback() beforehand to discard its work.
FbTransaction::~FbTransaction() {
    if (m_tra && m_conn.isOpen()) {
        try {
            commit();
        } catch (...) {
            try {
                rollback();
            } catch (...) {
            }
        }
    }
}

void FbTransaction::start() {
    if (m_tra)
        throw FbError(QStringLiteral("Транзакция уже активна"));
    m_conn.requireUsable();
    // All modes use nowait: a conflicting lock raises an error at once, classified as
    // LockConflict, instead of blocking. With rec_version a read takes the last committed version
    // of a row that another transaction is changing.
    std::vector<unsigned char> tpb{isc_tpb_version3};
    switch (m_mode) {
    case Mode::ReadCommitted:
        tpb.insert(tpb.end(),
                   {isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait});
        break;
    case Mode::ReadOnlyReadCommitted:
        tpb.insert(tpb.end(),
                   {isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait});
        break;
    case Mode::Snapshot:
        tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_concurrency, isc_tpb_nowait});
        break;
    }
    m_tra = fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) {
        return m_conn.handle()->startTransaction(st, unsigned(tpb.size()), tpb.data());
    });
    m_generation = m_conn.generation();
}

// Expects m_tra to be set. A connection still lost throws its original error; one already replaced
// throws lostWork().
void FbTransaction::requireCurrent() {
    if (m_generation == m_conn.generation() && !m_conn.isLost())
        return;
    // Its attachment is gone, and its work with it: never carried on in a new transaction.
    letGo(FbRef<ITransaction>(std::exchange(m_tra, nullptr)));
    if (m_conn.isLost())
        throw m_conn.lostError();
    throw lostWork();
}

// A stale transaction throws once. That empties m_tra, so the next call skips the check and goes
// straight to ensureActive().
ITransaction* FbTransaction::handle() {
    if (m_tra)
        requireCurrent();
    ensureActive();
    return m_tra;
}

// Does nothing without a transaction. After an error other than a lost connection m_tra stays set,
// so the caller can still roll back, as close() and the destructor do.
void FbTransaction::commit() {
    if (!m_tra)
        return;
    requireCurrent();
    try {
        fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) { m_tra->commit(st); });
    } catch (const FbError& e) {
        // Not committed, and never to be: the server has rolled it back with the attachment.
        if (e.isConnectionLost())
            letGo(FbRef<ITransaction>(std::exchange(m_tra, nullptr)));
        throw;
    }
    m_tra = nullptr;
}

void FbTransaction::rollback() {
    if (!m_tra)
        return;
    // Emptied before the server is asked, so the transaction is over for this object even if the
    // rollback fails.
    FbRef<ITransaction> tra(std::exchange(m_tra, nullptr));
    if (m_generation != m_conn.generation() || m_conn.isLost()) {
        letGo(std::move(tra));
        return;
    }
    try {
        fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) {
            // A successful rollback releases the object itself, so tra must give it up only after
            // that; disowning earlier would leak it on failure.
            tra->rollback(st);
            tra.disown();
        });
    } catch (const FbError& e) {
        // tra is released here all the same; a lost connection rolled it back.
        if (!e.isConnectionLost())
            throw;
    }
}

// A full commit and a new transaction, not the engine's commit retaining: in Snapshot mode the
// view of the data moves forward. If the commit throws, nothing is started.
void FbTransaction::commitRetaining() {
    commit();
    start();
}

// --- FbSavepoint ---------------------------------------------------------------------------

FbSavepoint::FbSavepoint(FbTransaction& trans, const QString& name) : m_trans(trans), m_name(name) {
    // The name becomes part of the SQL text, so it is checked first. If the constructor throws,
    // the destructor does not run and no rollback is attempted.
    fbRequireIdentifier(name);
    fbExecuteImmediate(m_trans, QStringLiteral("SAVEPOINT ") + m_name);
}

// Without release(), the work done since the constructor is undone; leaving early through an
// exception therefore needs no extra code.
FbSavepoint::~FbSavepoint() {
    if (!m_active)
        return;
    try {
        fbExecuteImmediate(m_trans, QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    } catch (...) {
    }
}

void FbSavepoint::release() {
    if (!m_active)
        return;
    // Cleared first, so that a failing RELEASE is not followed by a rollback from the destructor.
    m_active = false;
    fbExecuteImmediate(m_trans, QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}
