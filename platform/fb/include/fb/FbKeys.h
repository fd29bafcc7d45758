#pragma once

#include "fb/FbConnection.h"
#include "fb/FbValue.h"

#include <QString>

// New keys for rows and documents, read on the connection's default transaction. Table, column
// and generator names must be plain identifiers (see fb/FbNames.h); keys are 32-bit, and a value
// beyond that is an error rather than a wrong key.

// Narrows fbGetMaxIdNext to the rows whose column holds the value (the lines of one document or
// price list, the children of one tree node). The value is always passed as a parameter; a null
// value matches no row.
struct FbKeyFilter {
    QString column;
    FbValue value;
    bool isEmpty() const { return column.isEmpty(); }
};

// The current value of a generator.
int fbGetGenValue(FbConnection& conn, const QString& generator);
// Increments the generator by one and returns the new value (generators stand outside
// transactions: the value is taken whatever becomes of the transaction).
int fbGetNextId(FbConnection& conn, const QString& generator);
// The table's maximum of the key column plus one, over the rows the filter leaves; 1 for an
// empty table or when no row matches.
int fbGetMaxIdNext(FbConnection& conn, const QString& table, const FbKeyFilter& filter,
                   const QString& column);
