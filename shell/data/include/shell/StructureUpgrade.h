#pragma once

#include "fb/FbConnection.h"
#include "fb/SchemaDiff.h"

#include <QString>
#include <vector>

// What one structure upgrade shows while it runs: the upgrade window, or the data module's
// prompts when the upgrade runs without one.
class StructureUpgradeView {
public:
    virtual ~StructureUpgradeView() = default;
    // The status line, one stage text after another.
    virtual void SetInfo(const QString& text) = 0;
    // Progress of reading, comparing and executing: maximum and position.
    virtual void ProgressUpdate(int maximum, int position) = 0;
    // Asked before each statement of the difference runs; false leaves it out.
    virtual bool StatementAdd(const QString& sql) = 0;
    // A statement failed: "(ошибка)", a line feed, a carriage return and the error text.
    virtual void ErrorMessage(const QString& text) = 0;
    // The difference script, before it runs (never called for an empty difference).
    virtual void LoadScript(const QString& script) = 0;
    // The upgrade failed: "Ошибка обновления", a line feed, a carriage return, the error's
    // class, "с сообщением:" and the error text.
    virtual void ShowFailure(const QString& text) = 0;
};

// The statement filter of the upgrade: a statement that would reconnect is never run (the
// upgrade keeps the program's own connection); every other statement is.
bool AcceptUpgradeStatement(const QString& sql);

// The difference as a script isql can run again by hand (SET TERM around statements that hold
// their own semicolons).
QString UpgradeScriptText(const std::vector<QString>& statements);

// The texts of what the comparison refused, one line each, and of what it kept.
QString RefusalText(const SchemaRefusal& refusal);
QString KeptText(const SchemaKept& kept);

// Runs one upgrade: reads the structure the script builds and the live structure of conn,
// compares them and executes the difference on trans, committing after each statement.
// Changes that would lose data fail the upgrade before any statement runs; a failing
// statement fails it and the rest do not run. Returns false (is_error) on any failure, after
// the view has been told; what ran before a failure stays committed.
bool RunStructureUpgrade(FbConnection& conn, FbTransaction& trans, const QString& scriptPath,
                         StructureUpgradeView& view);
