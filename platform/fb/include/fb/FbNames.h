#pragma once

#include <QString>

// True for a plain SQL identifier (letters, digits, '_' and '$', starting with a letter),
// which is what helpers that must put a table, column or generator name into SQL text accept.
bool fbIsIdentifier(const QString& name);
// Throws FbError unless fbIsIdentifier(name).
void fbRequireIdentifier(const QString& name);
