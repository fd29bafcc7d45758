#pragma once

#include "base/Clock.h"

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
