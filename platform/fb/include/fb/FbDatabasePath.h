#pragma once

#include <QString>

// Where a database name of the connection settings points: a file this machine opens with the
// embedded engine, or a file (or alias) on a Firebird server.
struct FbDatabaseLocation {
    QString host; // "host" or "host/port"; empty for a local database
    QString file; // the path or alias as the engine that opens it reads it

    bool isLocal() const { return host.isEmpty(); }
    // The service manager of the same engine: "service_mgr" or "host:service_mgr".
    QString serviceManager() const;
    // A database name of the same engine for another file: "host:file" or the file.
    QString databaseName(const QString& otherFile) const;
};

// Splits a database name into host and file. A name that starts with "/" or with a drive letter
// and ":" is local; otherwise the text before the first ":" is the host ("[addr]" or
// "[addr]/port" kept whole for an IPv6 address). A name without ":" is local.
FbDatabaseLocation FbSplitDatabasePath(const QString& name);
