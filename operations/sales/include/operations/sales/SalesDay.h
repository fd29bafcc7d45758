#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The day the sales journal shows and how its planner's time axis is laid out. A journal day
// runs from the hour TIME_HOUR_START of its date to the same hour of the next day.

struct JournalDay {
    QDate date;      // DOCDATE: sales without a period are listed on their date
    QDateTime begin; // D_B
    QDateTime end;   // D_E = D_B + 24 hours (as the wall clock reads)

    static JournalDay of(const QDate& date, int hourStart);
    // The date of the journal day that holds the moment: before the hour the day starts at, the
    // night still belongs to the day before (04:20 with the day starting at 08:00).
    static QDate dateHolding(const QDateTime& moment, int hourStart);
    // D_B + hours, as the wall clock reads (no time zone shift).
    QDateTime beginPlusHours(int hours) const;
};

// The planner's display: the unit in minutes and the display range in slots of that unit.
struct JournalAxis {
    int unit = 30;
    int displayStart = 0;
    int displayEnd = 48;
    // TIME_STEP lay outside 1..60 (so 60 div TIME_STEP would give no slots or a negative
    // count) and 30 was taken instead; the caller logs it.
    bool stepReplaced = false;
};

// k = 60 div TIME_STEP: the display runs from slot k * TIME_HOUR_START to k * (TIME_HOUR_START
// + 24). TIME_STEP 0 (not set) is 30 without a word.
JournalAxis JournalPlannerAxis(int timeStep, int hourStart);

// "Загрузка комплекса на dd.mm.yyyy"
QString JournalTitle(const QDate& date);

// The planner's time indicator is on while D_B <= now <= D_B + 24 hours.
bool JournalTimeIndicatorOn(const JournalDay& day, const QDateTime& now);

// Milliseconds of a date and time of day exactly as they read (no time zone applied), for
// comparing and subtracting moments of the database and of the clock; 0 for an invalid value.
qint64 WallMsecs(const QDateTime& t);
