#pragma once

#include <QtGlobal>

// What the connection loop asks of the data module and of the user. The program answers with
// the real data module and dialogs; tests answer with scripted results.
class ConnectionLoopSteps {
public:
    virtual ~ConnectionLoopSteps() = default;

    // 0 connected with equal versions, 2 not connected, 3 database older, 4 database newer.
    virtual int OpenDataBase() = 0;
    // The database's structure version as the last OpenDataBase read it.
    virtual qint64 BaseVersion() const = 0;
    // True when the database now has the program's structure version.
    virtual bool TryUpdBDVerToProgVer() = 0;
    // The old-version question: 0 close the program, 1 choose another database, 3 upgrade
    // (older database only), -1 nothing chosen.
    virtual int AskOldVersionAction(bool baseOlder) = 0;
    // Rolls back an active shared transaction and closes an open connection.
    virtual void RollbackAndClose() = 0;
    // 0 logged in, 1 cancelled, 2 the user asked to change the database.
    virtual int ConnectUser(bool allowChangeBase) = 0;
    // The connection settings dialog: true on OK (the edited settings are in memory).
    virtual bool ShowSetupUser() = 0;
};

struct ConnectionLoopResult {
    bool connected = false;
    bool loggedIn = false;
    bool quit = false;
};

// Connects, checks the structure version, offers the upgrade, logs a user in and lets the user
// correct the connection settings, until a user is logged in or the user gives up (quit).
ConnectionLoopResult RunConnectionLoop(ConnectionLoopSteps& steps);
