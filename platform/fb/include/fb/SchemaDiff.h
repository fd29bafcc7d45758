#pragma once

#include "fb/Schema.h"

#include <functional>
#include <vector>

// Something the live database has and the reference lacks that stays where it is: a site may
// keep its own data there. Only the data stays: a kept table's keys, indexes, checks, triggers
// and grants are not in the reference and are dropped like any other.
struct SchemaKept {
    enum class Kind { Table, Column, Generator, Domain, Role };
    Kind kind = Kind::Table;
    QString name;
    QString table; // a column's table
};

// A change the upgrade refuses to make, found while comparing.
struct SchemaRefusal {
    enum class Reason {
        LosesData,  // text to number, shorter text, fewer digits or decimals...
        NotInPlace, // to or from a blob, computed to stored or back, another character set...
        Unsupported // an object kind the upgrade cannot write (DDL triggers)
    };
    Reason reason = Reason::LosesData;
    QString table; // or the domain, or the object
    QString column;
    QString from;
    QString to;
};

struct SchemaDifference {
    // Firebird 3 statements in the order they must run; each is committed on its own.
    std::vector<QString> statements;
    std::vector<SchemaKept> kept;
    std::vector<SchemaRefusal> refused;
    // Where the statements that fill new structures from the rows already stored belong: after
    // the tables, columns, keys, routines and triggers are in place and before the foreign keys
    // the upgrade adds, which check those rows.
    std::size_t dataStepAt = 0;
    // Nothing to run and nothing refused (what is kept does not count).
    bool empty() const { return statements.empty() && refused.empty(); }
};

// The statements that turn the live structure into the reference one, keeping the data:
// new objects are created; columns are altered where Firebird can in place, never dropped
// and added again; keys and indexes that differ are remade (foreign keys after everything
// else is made, see dataStepAt); code objects are created or
// altered, and whatever depends on a changed column or on a code object being remade is
// dropped (or emptied) before and remade after; grants and descriptions follow. Other objects
// the reference lacks are dropped, dependants first, but tables, columns, generators, roles
// and the domains of kept columns stay (listed in kept);
// generators are never reset. Changes that would lose data or cannot be made in place are
// listed in refused, and the statements are then not meant to run.
SchemaDifference SchemaDiff(const DbSchema& live, const DbSchema& reference,
                            const std::function<void(int maximum, int position)>& progress = {});
