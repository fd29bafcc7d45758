#pragma once

#include "fb/FbConnection.h"

#include <QString>

// What the trees of the reference books (goods, halls) share.

// True when the select, given a parent's key as its :id_upper, returns a row: an item that still
// has items under it.
bool HasChildRows(FbConnection& conn, const QString& sql, int idUpper);
