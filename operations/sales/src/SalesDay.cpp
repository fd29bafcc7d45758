/*
 * Turns a date and a starting hour into a journal day, and finds the date of the day that holds a
 * moment. It also works out the planner's axis and title and whether the time mark is on. Day
 * bounds are counted in wall clock seconds, offset from midnight by the starting hour.
 */
#include "operations/sales/SalesDay.h"

#include "operations/WallTime.h"

JournalDay JournalDay::of(const QDate& date, int hourStart) {
    JournalDay d;
    d.date = date;
    const WallSeconds b = toWallSeconds(date, 0) + WallSeconds(hourStart) * kSecondsPerHour;
    d.begin = fromWallSeconds(b);
    d.end = fromWallSeconds(b + kSecondsPerDay);
    return d;
}

// With hourStart 8, 03:00 on 5 March becomes 19:00 on 4 March, so the result is 4 March.
QDate JournalDay::dateHolding(const QDateTime& moment, int hourStart) {
    // The day whose D_B <= moment < D_B + 24 hours, as JournalDay::of counts D_B.
    return fromWallSeconds(toWallSeconds(moment) - WallSeconds(hourStart) * kSecondsPerHour).date();
}

QDateTime JournalDay::beginPlusHours(int hours) const {
    return fromWallSeconds(toWallSeconds(begin) + WallSeconds(hours) * kSecondsPerHour);
}

JournalAxis JournalPlannerAxis(int timeStep, int hourStart) {
    JournalAxis a;
    // 0 takes 30 without setting stepReplaced, unlike other values outside 1 to 60.
    if (timeStep == 0) {
        timeStep = 30;
    } else if (timeStep < 1 || timeStep > 60) {
        timeStep = 30;
        a.stepReplaced = true;
    }
    // Step 30 with hourStart 8 gives k = 2, displayStart 16 and displayEnd 64.
    const int k = 60 / timeStep;
    a.unit = timeStep;
    a.displayStart = k * hourStart;
    a.displayEnd = k * (hourStart + 24);
    return a;
}

QString JournalTitle(const QDate& date) {
    return QStringLiteral("Загрузка комплекса на ") + date.toString(QStringLiteral("dd.MM.yyyy"));
}

bool JournalTimeIndicatorOn(const JournalDay& day, const QDateTime& now) {
    const WallSeconds n = toWallSeconds(now), b = toWallSeconds(day.begin);
    return b <= n && n <= b + kSecondsPerDay;
}

qint64 WallMsecs(const QDateTime& t) {
    if (!t.isValid())
        return 0;
    return t.date().toJulianDay() * 86400000LL + t.time().msecsSinceStartOfDay();
}
