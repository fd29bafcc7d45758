#pragma once

#include "fb/FbConnection.h"
#include "fb/FbDatabasePath.h"

#include <QString>
#include <cstddef>
#include <functional>

// The service manager of a database's engine: the embedded engine's for a local database, the
// server's for "host:path". Each action attaches with the connection's user and password, runs
// to its end on the calling thread and detaches; a failure is thrown as FbError. The password
// goes to the client library only, never into a line or an error text of this class.
//
// Database and backup file names are paths as that engine sees them (the server's own file
// system for a server). A server cannot reach this machine's files: the streamed variants move
// the backup's bytes through the client instead.
class FbService {
public:
    // A line of the engine's verbose output, as it comes.
    using LineSink = std::function<void(const QString& line)>;
    // The next piece of a streamed backup.
    using DataSink = std::function<void(const char* data, std::size_t size)>;
    // Fills up to size bytes of a streamed restore; returns how many, 0 at the end.
    using DataSource = std::function<std::size_t(char* data, std::size_t size)>;

    enum class Restore {
        Create, // the database must not exist yet
        Replace // an existing database of that name is replaced
    };

    // The service manager of the database the parameters name; nothing is attached yet.
    explicit FbService(FbConnectParams params);

    const FbDatabaseLocation& location() const { return m_location; }

    // A backup (limbo transactions ignored, non-transportable) into a file of the engine's
    // machine, with the verbose lines.
    void backupToFile(const QString& database, const QString& backupFile,
                      const LineSink& lines) const;
    // The same backup streamed to this client. The engine writes no verbose lines then.
    void backupToStream(const QString& database, const DataSink& data) const;
    // A restore with the default page buffers from a file of the engine's machine, with the
    // verbose lines. A file cut short is not told from a whole one: the engine (3.0) asks for
    // its next volume on its own console and ends without an error. Prefer the stream, which
    // fails at its end.
    void restoreFromFile(const QString& backupFile, const QString& database, Restore mode,
                         const LineSink& lines) const;
    // The same restore with the backup's bytes streamed from this client.
    void restoreFromStream(const DataSource& data, const QString& database, Restore mode,
                           const LineSink& lines) const;

private:
    FbConnectParams m_params;
    FbDatabaseLocation m_location;
};
