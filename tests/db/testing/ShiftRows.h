#pragma once

#include "FbTestDb.h"

#include <QDateTime>
#include <QString>

// A scratch database with the program's structure whose shifts the tests place at chosen
// moments: the shifts table's own trigger, which stamps a new shift with the server's time and
// user, is turned off.
class ShiftTestDb : public FbTestDb {
public:
    ShiftTestDb();
};

// Removes every shift and sets the shift generator to 0.
void ClearShifts(FbConnection& conn);
// Makes the shift the current one: the generator at its id and its row (a null start for an
// invalid one).
void PlaceShift(FbConnection& conn, int id, const QDateTime& start, const QString& sotr);
