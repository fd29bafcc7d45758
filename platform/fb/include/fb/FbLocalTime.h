#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <memory>

// The database stores moments as local wall-clock readings (TIMESTAMP without a zone); the
// program reads them as moments of the workstation's zone.
//
// QDateTime(date, time) asks the C library for every value, and the C library reads the zone
// file again on every call while TZ is unset. A zone here is read once: a reading on a day whose
// offset from UTC stays the same from two days before to two days after becomes a moment at
// that offset (Qt::OffsetFromUTC); a reading on the days around a change of offset, or outside
// the years for which QDateTime asks the C library at all, is made by QDateTime(date, time)
// itself. So every reading keeps its date, time, validity, offset and moment exactly as
// QDateTime(date, time) gives them, the ambiguous hour of a change included, and adding up to a
// day to it lands where the local time would.
//
// The zone must be the one the C library uses (the test of a zone sets TZ to it);
// system() checks that it is and otherwise makes every reading the C library's way.
class FbLocalZone {
public:
    explicit FbLocalZone(const QTimeZone& zone);
    ~FbLocalZone();
    FbLocalZone(const FbLocalZone&) = delete;
    FbLocalZone& operator=(const FbLocalZone&) = delete;

    // The workstation's zone, read once when first asked.
    static const FbLocalZone& system();

    // The reading as a moment; an invalid date or time gives what QDateTime(date, time) gives.
    QDateTime dateTime(const QDate& date, const QTime& time) const;

    // How many readings were made from a kept offset and how many by QDateTime itself.
    struct Counts {
        qint64 kept = 0, exact = 0;
    };
    Counts counts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// FbLocalZone::system().dateTime(date, time).
QDateTime fbLocalDateTime(const QDate& date, const QTime& time);
