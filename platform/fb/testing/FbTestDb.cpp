/*
 * Sets up a throwaway Firebird database: the constructor fills m_params, creates the file and
 * opens the main connection. Scripts then run on that connection's default transaction, while
 * further attachments reuse the same stored parameters.
 */
#include "FbTestDb.h"

#include "fb/FbQuery.h"
#include "fb/FbScript.h"

FbTestDb::FbTestDb(const QString& fileName, bool forcedWrites) {
    m_params.path = m_dir.filePath(fileName);
    m_params.user = QStringLiteral("SYSDBA");
    m_params.password = QStringLiteral("masterkey");
    FbConnection::createDatabase(m_params, 8192, forcedWrites);
    m_conn = std::make_unique<FbConnection>();
    m_conn->open(m_params);
}

FbTestDb::~FbTestDb() {
    try {
        // An exception leaving a destructor would terminate the test run, so a failed close is
        // swallowed. m_conn is then destroyed before m_dir, which is declared earlier.
        m_conn->close(false);
    } catch (...) {
    }
}

std::unique_ptr<FbConnection> FbTestDb::attachAgain() const {
    auto c = std::make_unique<FbConnection>();
    c->open(m_params);
    return c;
}

void FbTestDb::cutOff(FbConnection& victim) const {
    // Must run on the victim itself, since current_connection yields the id of the attachment
    // executing the query.
    const qint64 id = FbQuery(victim, QStringLiteral("select current_connection from rdb$database"))
                          .scalar()
                          .toInt64();
    auto admin = attachAgain();
    FbQuery kill(*admin,
                 QStringLiteral("delete from mon$attachments where mon$attachment_id = :ID"));
    kill.setParam("ID", id);
    kill.exec();
    admin->defaultTransaction().commit();
}

void FbTestDb::runScript(const QString& text) {
    FbScript(*m_conn, m_conn->defaultTransaction()).execute(text);
}

void FbTestDb::runScriptFile(const QString& path) {
    FbScript(*m_conn, m_conn->defaultTransaction()).executeFile(path);
}

void FbTestDb::loadStructure() {
    runScriptFile(QStringLiteral(BRINDOVA_DB_DIR "/basa.sql"));
}
