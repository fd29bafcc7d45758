#pragma once

#include "fb/FbConnection.h"
#include "fb/FbDataset.h"
#include "fb/FbQuery.h"

#include <QString>
#include <memory>

// The database functions through which every window reads, draws new keys and makes its
// changes permanent. Unless another connection is given they work on the program's one
// connection, in its default (shared) transaction. Database errors are thrown as FbError.

// Registers the program's connection (the data module does, once it owns one); nullptr
// unregisters it.
void SetMainBasa(FbConnection* conn);
// The program's connection; throws FbError when none is registered.
FbConnection& MainBasa();
bool HasMainBasa();

// A new query on the connection and its default transaction. With a text it becomes the query's
// SQL and, with open, the query is run (a select opens its cursor).
std::unique_ptr<FbQuery> CreateQuery(const QString& sql = {}, bool open = false,
                                     FbConnection* conn = nullptr);

// New keys: the functions of fb/FbKeys.h on the given connection or the program's one.

// The current value of a generator (the current shift is GetGenValue("GEN_ID_SMENA")).
// The name must be a plain identifier; a value beyond 32 bits is an error, not a wrong key.
int GetGenValue(const QString& generator, FbConnection* conn = nullptr);
// Increments the generator by one and returns the new value.
int GetNextId(const QString& generator, FbConnection* conn = nullptr);

// Narrows GetMaxIdNext to the rows whose column holds the value (the lines of one document or
// price list). The value is always passed as a parameter.
struct IdFilter {
    QString column;
    qint64 value = 0;
    bool isEmpty() const { return column.isEmpty(); }
};
// The table's maximum of the key column plus one, over the rows the filter leaves; 1 for an
// empty table or when no row matches. Table and column names must be plain identifiers.
//   GetMaxIdNext("SPR_ZAL", {}, "ID_ZAL");
//   GetMaxIdNext("DOC_EXP_CNT", {"ID_DOC", idDoc}, "ID_CNT");
int GetMaxIdNext(const QString& table, const IdFilter& filter, const QString& column,
                 FbConnection* conn = nullptr);

// Applies the dataset's cached updates, refreshes its current row and commits its transaction
// keeping it open: the handler of every list after a post and after a delete.
void ApplyAndCommit(FbDataset& dataset);
// Commits the program's shared transaction and keeps it open.
void RefreshBasa();
