#pragma once

#include "fb/FbConnection.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Whether this program's attachment is the only one to its database, for the operations that
// need the database to themselves (the structure upgrade, the restore).
struct SoleAttachmentCheck {
    enum class Result {
        Sole,           // nobody else is attached
        OthersAttached, // other attachments are seen (under any account)
        OthersUnseen    // the account sees only its own attachments: others cannot be counted
    };
    Result result = Result::Sole;
    int attachments = 0; // the attachments the account sees, its own included
    QString user;        // the server account of this attachment
};

// Counts the attachments in MON$ATTACHMENTS. The engine shows an account that is neither
// SYSDBA, the database's owner nor acting in the role RDB$ADMIN only the attachments under its
// own name, so desks under other accounts would go uncounted: such an account gets
// OthersUnseen unless it already sees others. Desks sharing one account are counted.
SoleAttachmentCheck CheckSoleAttachment(FbConnection& conn);

// One attachment to the database as "О программе" lists it.
struct ConnectedUser {
    QDateTime since;  // when it attached
    QString computer; // the client's host (this computer for an attachment without a network)
    QString user;     // the program's user logged in there, else the server account
};
// The attachments of people (not the engine's own) that the account sees, oldest first: all of
// them for the accounts CheckSoleAttachment names, else its own.
QList<ConnectedUser> ConnectedUsers(FbConnection& conn);
