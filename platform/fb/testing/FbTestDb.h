#pragma once

#include "fb/FbConnection.h"

#include <QTemporaryDir>
#include <memory>

// A scratch embedded database in a temporary folder, for tests: created through the API,
// opened, and dropped with the folder when the object goes. Without forced writes unless asked:
// nothing is gained by waiting for each commit to reach the disk of a database thrown away;
// a benchmark of writes asks for them, as the program creates its databases with them.
class FbTestDb {
public:
    explicit FbTestDb(const QString& fileName = QStringLiteral("test.fdb"),
                      bool forcedWrites = false);
    ~FbTestDb();

    FbConnection& conn() { return *m_conn; }
    FbConnectParams params() const { return m_params; }
    QString dir() const { return m_dir.path(); }
    // A further attachment to the same database (a second workstation).
    std::unique_ptr<FbConnection> attachAgain() const;
    // Ends the attachment of a connection to this database from another one, as a server that
    // goes away ends it: the connection finds itself lost at its next statement.
    void cutOff(FbConnection& victim) const;
    // Runs a script (SET TERM etc.) on the default transaction.
    void runScript(const QString& text);
    void runScriptFile(const QString& path);
    // Builds the program's database structure from the project's db/basa.sql.
    void loadStructure();

private:
    QTemporaryDir m_dir;
    FbConnectParams m_params;
    std::unique_ptr<FbConnection> m_conn;
};
