#pragma once

#include "fb/FbConnection.h"

#include <QString>
#include <functional>
#include <vector>

// Runs a structure script of the kind isql reads: statements end with the current terminator
// (";" until "SET TERM" changes it), comments and quoted text may hold anything, and each
// structure statement is committed at once so that later statements can use what it made.
// Statements run as they stand, without parameter parsing, so ":NEW.X" in triggers is intact.
class FbScript {
public:
    struct Statement {
        QString sql;
        int line = 0; // where the statement starts, 1-based
    };

    // Splits a script into statements; SET TERM is consumed here. Throws FbError on an
    // unterminated comment or quoted text.
    static std::vector<Statement> split(const QString& text);

    FbScript(FbConnection& conn, FbTransaction& trans) : m_conn(conn), m_trans(trans) {}

    // Executes every statement in order. On an error throws FbError whose text names the
    // statement's line; what ran before stays (committed up to the last structure statement or
    // COMMIT, the rest pending in the transaction).
    void execute(const QString& text);
    void executeFile(const QString& path);

    std::function<void(int done, int total)> progress;

private:
    FbConnection& m_conn;
    FbTransaction& m_trans;
};

// Runs one statement as it stands (no parameters).
void fbExecuteImmediate(FbTransaction& trans, const QString& sql);
