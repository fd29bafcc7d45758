#pragma once

#include "FbTestDb.h"
#include "fb/FbQuery.h"

#include <QString>
#include <initializer_list>
#include <utility>
#include <vector>

// The one database of this test binary: built from db/basa.sql and db/demo.sql with our own
// script runner, created before the first test and dropped after the last.
FbTestDb& basaDb();

QString dbScriptPath(const QString& fileName);

using Params = std::vector<std::pair<QString, FbValue>>;
using Row = std::vector<FbValue>;

// Runs a statement with named parameters on the connection's default transaction.
void execSql(FbConnection& c, const QString& sql, const Params& params = {});
// All rows of a select.
std::vector<Row> selectRows(FbConnection& c, const QString& sql, const Params& params = {});
// The first column of the first row (null when there is no row).
FbValue selectOne(FbConnection& c, const QString& sql, const Params& params = {});

// The user the program tells the server about after login (session context of the attachment).
void setSessionUser(FbConnection& c, const QString& name, int id);
void clearSessionUser(FbConnection& c);

// An exact decimal given as text, for comparing money and quantities.
Decimal dec(const char* text);
