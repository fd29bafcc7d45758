#pragma once

#include <QDate>
#include <QDateTime>
#include <cstdint>

// Moments of the sales windows are local wall-clock readings as the database stores them
// (TIMESTAMP without a zone). They are compared and subtracted as whole seconds counted from
// Julian day 0, so a daylight-saving change cannot shift a session and no binary fraction of a
// day ever decides a rounding.
using WallSeconds = int64_t;

constexpr WallSeconds kSecondsPerMinute = 60;
constexpr WallSeconds kSecondsPerHour = 3600;
constexpr WallSeconds kSecondsPerDay = 86400;

// Seconds of a date and time of day exactly as they read (the time zone of the value is not
// applied); fractions of a second are dropped. An invalid value gives 0.
WallSeconds toWallSeconds(const QDateTime& dt);
WallSeconds toWallSeconds(const QDate& d, int hour = 0, int minute = 0, int second = 0);
// The wall reading back, as a value whose date and time carry no zone conversion (UTC spec).
QDateTime fromWallSeconds(WallSeconds s);

QDate wallDate(WallSeconds s);
// Seconds since midnight, 0..86399.
int wallSecondOfDay(WallSeconds s);
// ISO day of the week: Monday 1 .. Sunday 7.
int wallDayOfWeek(WallSeconds s);

// The current local time; the engine and its callers take it from here so tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that shows what it was set to.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t = {}) : m_t(std::move(t)) {}
    void set(QDateTime t) { m_t = std::move(t); }
    void advanceSeconds(int64_t s) { m_t = m_t.addSecs(s); }
    QDateTime now() const override { return m_t; }

private:
    QDateTime m_t;
};
