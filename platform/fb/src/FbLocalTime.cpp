#include "fb/FbLocalTime.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <unordered_map>

namespace {

constexpr qint64 kMsecsPerDay = 86'400'000;
constexpr qint64 kUnixEpochDay = 2'440'588; // 1970-01-01
// Readings of days outside 1970-01-02..2037-12-30 are always QDateTime's own: outside
// 1970..2037 it does not ask the C library but makes an offset up.
constexpr qint64 kFirstKeptDay = kUnixEpochDay + 1;
constexpr qint64 kLastKeptDay = 2'465'424 - 1; // 2037-12-31 minus one
// The days around a reading's day that must keep its offset: a reading's moment lies within a
// day of it (no zone is a day off UTC), and a day more lets an hour or so added to a reading
// land where the local time would.
constexpr qint64 kMarginDays = 2;
// Days remembered; the memory starts afresh beyond that.
constexpr size_t kMaxDays = 8192;

qint64 utcMsecsOfDay(qint64 julianDay) {
    return (julianDay - kUnixEpochDay) * kMsecsPerDay;
}

QDateTime utcOfDay(qint64 julianDay) {
    return QDateTime::fromMSecsSinceEpoch(utcMsecsOfDay(julianDay), QTimeZone::utc());
}

} // namespace

struct FbLocalZone::Impl {
    quint64 id = 0; // this zone's among all made in the process
    QTimeZone zone;
    bool trusted = true; // false: every reading is QDateTime's own

    struct Day {
        bool kept = false;
        int offset = 0; // seconds east of UTC
    };
    mutable QMutex lock;
    mutable std::unordered_map<qint64, Day> days;
    mutable std::atomic<qint64> kept{0}, exact{0};

    Day dayOf(qint64 julianDay) const {
        Day day;
        if (!trusted || julianDay < kFirstKeptDay || julianDay > kLastKeptDay)
            return day;
        const QDateTime from = utcOfDay(julianDay - kMarginDays);
        const QTimeZone::OffsetData next = zone.nextTransition(from);
        if (next.atUtc.isValid() && next.atUtc < utcOfDay(julianDay + 1 + kMarginDays))
            return day;
        day.kept = true;
        day.offset = zone.offsetFromUtc(from);
        return day;
    }
};

FbLocalZone::FbLocalZone(const QTimeZone& zone) : d(std::make_unique<Impl>()) {
    static std::atomic<quint64> made{0};
    d->id = ++made;
    d->zone = zone;
    d->trusted = zone.isValid();
}

FbLocalZone::~FbLocalZone() = default;

const FbLocalZone& FbLocalZone::system() {
    static const FbLocalZone* const zone = [] {
        auto* z = new FbLocalZone(QTimeZone::systemTimeZone());
        // The offsets Qt reads for the zone must be those the C library gives: the middle of
        // winter and of summer of some years are asked of both.
        const int year = QDate::currentDate().year();
        for (int y : {2000, year - 1, year, year + 1})
            for (int month : {1, 7}) {
                const QDateTime local(QDate(y, month, 15), QTime(12, 0));
                if (!local.isValid() ||
                    z->d->zone.offsetFromUtc(local.toUTC()) != local.offsetFromUtc())
                    z->d->trusted = false;
            }
        return z;
    }();
    return *zone;
}

QDateTime FbLocalZone::dateTime(const QDate& date, const QTime& time) const {
    if (!date.isValid() || !time.isValid())
        return QDateTime(date, time);
    const qint64 jd = date.toJulianDay();
    // Readings come by the row, mostly of one day after another: the day last looked at is kept
    // by each thread, the others are looked up under the lock.
    struct Last {
        quint64 zone = 0;
        qint64 jd = 0;
        Impl::Day day;
    };
    thread_local Last last;
    if (last.zone != d->id || last.jd != jd) {
        QMutexLocker locker(&d->lock);
        auto it = d->days.find(jd);
        if (it == d->days.end()) {
            if (d->days.size() >= kMaxDays)
                d->days.clear();
            it = d->days.emplace(jd, d->dayOf(jd)).first;
        }
        last = {d->id, jd, it->second};
    }
    if (!last.day.kept) {
        d->exact.fetch_add(1, std::memory_order_relaxed);
        return QDateTime(date, time);
    }
    d->kept.fetch_add(1, std::memory_order_relaxed);
    return QDateTime(date, time, Qt::OffsetFromUTC, last.day.offset);
}

FbLocalZone::Counts FbLocalZone::counts() const {
    return {d->kept.load(), d->exact.load()};
}

QDateTime fbLocalDateTime(const QDate& date, const QTime& time) {
    return FbLocalZone::system().dateTime(date, time);
}
