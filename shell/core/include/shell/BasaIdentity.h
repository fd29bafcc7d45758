#pragma once

#include <QString>

class FbConnection;

// The database's own identity (SYS_BASA.ID_BASA): a random UUID as 32 lower-case hexadecimal
// digits, made once for a database as basa.sql builds it. It is the same whatever address a
// workstation reaches the database at, and a restored backup keeps it, so that what a
// workstation keeps for a database (its journal of printed payments) is matched with that
// database and no other.
//
// Reads it on the connection. A database that has none yet (an older one being upgraded) gets it
// here, made as the script makes it and committed in a transaction of its own; when another
// workstation makes it at the same moment, that one's is read. Throws database errors.
QString BasaIdentity(FbConnection& conn);
