// Readings of the database as moments of the local zone: the same as QDateTime(date, time)
// gives them, across changes of offset, in zones the test hands to the C library.
#include "FbTestDb.h"
#include "fb/FbLocalTime.h"
#include "fb/FbQuery.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <set>
#include <time.h>

namespace {

// The C library's zone, and so QDateTime's local time, while it lives.
class CLibraryZone {
public:
    explicit CLibraryZone(const char* id) : m_had(qEnvironmentVariableIsSet("TZ")) {
        if (m_had)
            m_old = qgetenv("TZ");
        qputenv("TZ", id);
        tzset();
    }
    ~CLibraryZone() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

QDateTime utcDay(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// A difference between a reading and QDateTime's local time, as text; empty when none.
QString difference(const QDateTime& mine, const QDateTime& qt) {
    const auto show = [](const QDateTime& t) {
        return QStringLiteral("%1 %2 valid %3 offset %4 moment %5")
            .arg(t.date().toString(Qt::ISODate), t.time().toString(Qt::ISODateWithMs))
            .arg(t.isValid())
            .arg(t.isValid() ? t.offsetFromUtc() : 0)
            .arg(t.isValid() ? t.toMSecsSinceEpoch() : 0);
    };
    bool same =
        mine.isValid() == qt.isValid() && mine.date() == qt.date() && mine.time() == qt.time();
    if (same && qt.isValid()) {
        same = mine.offsetFromUtc() == qt.offsetFromUtc() &&
               mine.toMSecsSinceEpoch() == qt.toMSecsSinceEpoch() && mine == qt;
        // An hour and a day later and earlier land where the local time lands.
        for (qint64 s : {3600, -3600, 86400, -86400})
            same = same && mine.addSecs(s).date() == qt.addSecs(s).date() &&
                   mine.addSecs(s).time() == qt.addSecs(s).time();
    }
    return same ? QString() : show(mine) + QStringLiteral(" / local time ") + show(qt);
}

} // namespace

// Every reading, every few minutes of the days around each change of offset of some years and
// of the first and last days kept, in zones with summer time (the change at 02:00, at midnight,
// by half an hour), one that changed its offset for good, and one without changes.
TEST(FbLocalZone, ReadsEveryValueAsQDateTimeLocalTimeAcrossChangesOfOffset) {
    for (const char* id : {"Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe",
                           "Europe/Moscow", "Asia/Kolkata"}) {
        const CLibraryZone cLibrary(id);
        const QTimeZone zone{QByteArray(id)};
        ASSERT_TRUE(zone.isValid()) << id;
        const FbLocalZone local(zone);

        std::set<qint64> days;
        for (const auto& [from, to] : {std::pair{utcDay(2010, 1, 1), utcDay(2012, 1, 1)},
                                       std::pair{utcDay(2025, 1, 1), utcDay(2026, 1, 1)}}) {
            for (const QTimeZone::OffsetData& change : zone.transitions(from, to))
                for (int k = -4; k <= 4; ++k)
                    days.insert(change.atUtc.date().toJulianDay() + k);
            // and an ordinary day in the middle of each season
            for (int month : {1, 4, 7, 10})
                days.insert(QDate(from.date().year(), month, 10).toJulianDay());
        }
        for (const QDate& edge : {QDate(1970, 1, 1), QDate(2037, 12, 31)})
            for (int k = -3; k <= 3; ++k)
                days.insert(edge.toJulianDay() + k);

        int differences = 0;
        for (qint64 jd : days) {
            const QDate date = QDate::fromJulianDay(jd);
            // Every two and a half minutes, and a reading a second before each of them.
            for (int s = 0; s < 86400; s += 150)
                for (int back : {0, 1}) {
                    const int at = s == 0 && back ? 86399 : s - back;
                    const QTime time = QTime::fromMSecsSinceStartOfDay(at * 1000 + 7);
                    const QString diff =
                        difference(local.dateTime(date, time), QDateTime(date, time));
                    if (!diff.isEmpty() && ++differences <= 5)
                        ADD_FAILURE() << id << ": " << diff.toStdString();
                }
        }
        EXPECT_EQ(differences, 0) << id;
        // Both ways were taken: the kept offset on ordinary days, QDateTime around changes.
        const FbLocalZone::Counts n = local.counts();
        EXPECT_GT(n.kept, 0) << id;
        EXPECT_GT(n.exact, 0) << id;
    }
}

// A moment read from the database is the local reading it was written as.
TEST(FbLocalZone, DatabaseReadingsAreTheWrittenLocalTimes) {
    FbTestDb db(QStringLiteral("fb_local_time.fdb"));
    db.runScript(QStringLiteral("create table T (ID integer, TS timestamp, D date);\n"));
    db.conn().defaultTransaction().commitRetaining();
    const QDateTime written[] = {QDateTime(QDate(2025, 3, 30), QTime(3, 30)),
                                 QDateTime(QDate(2025, 7, 1), QTime(23, 59, 59, 123)),
                                 QDateTime(QDate(1969, 12, 31), QTime(12, 0)),
                                 QDateTime(QDate(2040, 1, 1), QTime(0, 0))};
    FbQuery ins(db.conn(), QStringLiteral("insert into T (ID, TS, D) values (:ID, :TS, :D)"));
    for (int i = 0; i < int(std::size(written)); ++i) {
        ins.setParam("ID", i);
        ins.setParam("TS", written[i]);
        ins.setParam("D", written[i].date());
        ins.exec();
    }
    FbQuery q(db.conn(), QStringLiteral("select TS, D from T order by ID"));
    q.exec();
    for (const QDateTime& w : written) {
        ASSERT_TRUE(q.next());
        const QDateTime local(w.date(), w.time());
        EXPECT_EQ(difference(q.value(0).toDateTime(), local), QString());
        EXPECT_EQ(difference(q.value(1).toDateTime(), QDateTime(w.date(), QTime(0, 0))), QString());
    }
}
