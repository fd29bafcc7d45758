#include "fb/FbConnection.h"
#include "fb/FbNames.h"
#include "fb/FbQuery.h"
#include "fb/FbScript.h"

#include "FbApi.h"

#include <ibase.h>

using namespace Firebird;

namespace {

FbRef<IXpbBuilder> makeDpb(const FbConnectParams& p, bool forCreate, int pageSize,
                           bool forcedWrites = true) {
    return fbapi::call([&](ThrowStatusWrapper* st) {
        FbRef<IXpbBuilder> dpb(fbapi::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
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

} // namespace

FbConnection::FbConnection() : m_trans(std::make_unique<FbTransaction>(*this)) {}

FbConnection::~FbConnection() {
    try {
        close(true);
    } catch (...) {
    }
}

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

void FbConnection::open(const FbConnectParams& params) {
    close(true);
    m_params = params;
    FbRef<IXpbBuilder> dpb = makeDpb(params, false, 0);
    QByteArray path = params.path.toUtf8();
    m_att.reset(fbapi::call([&](ThrowStatusWrapper* st) {
        return fbapi::provider()->attachDatabase(st, path.constData(), dpb->getBufferLength(st),
                                                 dpb->getBuffer(st));
    }));
}

void FbConnection::close(bool commit) {
    if (!m_att)
        return;
    if (m_trans->isActive()) {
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
    // A failed detach leaves the attachment gone on the server side; the client object is
    // released all the same.
    detach(std::move(m_att));
}

void FbConnection::dropDatabase() {
    if (!m_att)
        throw FbError(QStringLiteral("Нет подключения к базе данных"));
    if (m_trans->isActive())
        m_trans->rollback();
    // The connection forgets the attachment whether or not the drop succeeds.
    IAttachment* att = m_att.disown();
    fbapi::call([&](ThrowStatusWrapper* st) { att->dropDatabase(st); });
}

bool FbConnection::isOpen() const {
    return bool(m_att);
}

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
    if (!m_conn.isOpen())
        throw FbError(QStringLiteral("Нет подключения к базе данных"));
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
    m_tra = fbapi::call([&](ThrowStatusWrapper* st) {
        return m_conn.handle()->startTransaction(st, unsigned(tpb.size()), tpb.data());
    });
}

ITransaction* FbTransaction::handle() {
    ensureActive();
    return m_tra;
}

void FbTransaction::commit() {
    if (!m_tra)
        return;
    fbapi::call([&](ThrowStatusWrapper* st) { m_tra->commit(st); });
    m_tra = nullptr;
}

void FbTransaction::rollback() {
    if (!m_tra)
        return;
    fbapi::finish(FbRef<ITransaction>(std::exchange(m_tra, nullptr)),
                  [](ITransaction* t, ThrowStatusWrapper* st) { t->rollback(st); });
}

void FbTransaction::commitRetaining() {
    commit();
    start();
}

// --- FbSavepoint ---------------------------------------------------------------------------

FbSavepoint::FbSavepoint(FbTransaction& trans, const QString& name) : m_trans(trans), m_name(name) {
    fbRequireIdentifier(name);
    fbExecuteImmediate(m_trans, QStringLiteral("SAVEPOINT ") + m_name);
}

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
    m_active = false;
    fbExecuteImmediate(m_trans, QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}
