#pragma once

#include "fb/FbConnection.h"
#include "fb/Schema.h"

#include <functional>

// Reads the structure of a database from its RDB$ tables: domains, functions, generators,
// exceptions, roles, tables with their columns, views, procedures, packages, triggers,
// indexes, keys, checks, grants, descriptions, and the dependencies between them. Objects of
// the engine itself are left out.
class SchemaReader {
public:
    // (maximum, position) as the reading goes on.
    using Progress = std::function<void(int maximum, int position)>;

    explicit SchemaReader(FbConnection& conn) : m_conn(conn) {}

    // Reads through a read-only transaction of its own.
    DbSchema read();

    // The structure a script builds: the script runs on a scratch embedded database in a
    // private temporary folder, which is read and dropped again. A script that cannot be read
    // or fails throws FbScript's error (naming the line).
    static DbSchema readScript(const QString& scriptPath, const Progress& progress = {});

    Progress progress;

private:
    FbConnection& m_conn;
};
