#pragma once

#include "base/Clock.h"

#include <QDateTime>
#include <QString>

class FbConnection;

// The current shift: the shift number GEN_ID_SMENA last gave out and that shift's row. Sales
// are checked against it and the main window's status bar shows it.
struct CurrentSmena {
    int id = 0;
    QString sotr;    // who opened it
    QDateTime start; // invalid when the row is missing or has no start
};

// Reads the current shift on the connection (the program's one when null). Database errors are
// thrown as FbError.
CurrentSmena ReadCurrentSmena(FbConnection* conn = nullptr);

// Whether at most one day (24 hours, exactly 24 still passes) lies between the shift's start and
// now, on the wall clock. A shift without a start (no row) never passes.
bool SmenaWithinDay(const QDateTime& start, const QDateTime& now);
// Whether the shift began at most one day before the clock's now (the system clock when null).
bool SmenaIsCorrect(const CurrentSmena& smena, const Clock* clock);

// "Смена № <id> [<start>] <user>"
QString SmenaLine(int smenaId, const QDateTime& start, const QString& sotr);
