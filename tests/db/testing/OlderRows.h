#pragma once

#include "fb/FbConnection.h"
#include "fb/FbValue.h"

#include <QString>

// Deletes reference rows (table, "ID_ZAL = :ID" with the key) as a version before the tables of
// keys did, whatever names them: the rows go and their keys stay in the reference book's table of
// keys, as the upgrade keeps the keys that stored rows name. Committed, with whatever the
// connection's transaction held.
void DeleteAsOlderVersion(FbConnection& conn, const QString& table, const QString& where,
                          const FbValue& id = {});
