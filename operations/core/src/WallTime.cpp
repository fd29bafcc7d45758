/*
 * Packs a date and clock time, taken as written without zone conversion, into seconds counted from
 * Julian day 0, and unpacks them again. Days are split off by floor division, so the second of day
 * stays within 0..86399 even for negative values.
 */
#include "operations/WallTime.h"

#include <QTimeZone>

namespace {
// Division truncates toward zero, so a remainder with differing signs moves the quotient down: -1
// / 86400 gives 0, then -1.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
} // namespace

WallSeconds toWallSeconds(const QDateTime& dt) {
    if (!dt.isValid())
        return 0;
    return dt.date().toJulianDay() * kSecondsPerDay + dt.time().msecsSinceStartOfDay() / 1000;
}

WallSeconds toWallSeconds(const QDate& d, int hour, int minute, int second) {
    if (!d.isValid())
        return 0;
    return d.toJulianDay() * kSecondsPerDay + hour * kSecondsPerHour + minute * kSecondsPerMinute +
           second;
}

QDateTime fromWallSeconds(WallSeconds s) {
    int64_t day = floorDiv(s, kSecondsPerDay);
    int sec = int(s - day * kSecondsPerDay);
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(sec * 1000),
                     QTimeZone::utc());
}

QDate wallDate(WallSeconds s) {
    return QDate::fromJulianDay(floorDiv(s, kSecondsPerDay));
}

int wallSecondOfDay(WallSeconds s) {
    return int(s - floorDiv(s, kSecondsPerDay) * kSecondsPerDay);
}

int wallDayOfWeek(WallSeconds s) {
    // Julian day 0 was a Monday.
    return int(floorDiv(s, kSecondsPerDay) % 7) + 1;
}
