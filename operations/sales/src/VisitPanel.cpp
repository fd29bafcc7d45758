#include "operations/sales/VisitPanel.h"

#include "fb/FbQuery.h"
#include "operations/sales/SalesDay.h"
#include "operations/sales/SalesStatements.h"

#include <cstdlib>

namespace {

// Only the columns the panel reads: the rows are sorted, and a sale's comment alone is room for
// a thousand characters. A started sale's start is a moment, never before the first one there
// is: so written the server finds the open visits by their own index entries
// (IDX_DOC_EXP_OPEN), not among every sale still without an end (the planned ones, and the
// planned ones nobody came to).
const QString kOpenVisits =
    QStringLiteral("select d.ID_DOC, d.ID_ZAL, d.DATETIME_BEG, d.DATETIME_END, "
                   "z.name zal_name,z.ID_EQUIP,e.address from doc_exp d "
                   "left join spr_zal z on z.id_zal = d.id_zal "
                   "left join SPR_EQUIP e on e.id_equip = z.id_equip "
                   "where (d.DATETIME_END_FACT is null) and not(d.DATETIME_BEG_FACT is null) "
                   "and d.DATETIME_BEG_FACT >= timestamp '0001-01-01 00:00' "
                   "and d.is_del = 0 and d.DATETIME_END_FACT is null order by zal_name");

} // namespace

std::vector<OpenVisit> ReadOpenVisits(FbConnection& conn, OperStatements* prepared) {
    return RunStatement(conn, prepared, kOpenVisits, [](FbQuery& q) {
        q.exec();
        const int id = q.fieldIndex(QStringLiteral("ID_DOC")),
                  zal = q.fieldIndex(QStringLiteral("ID_ZAL")),
                  name = q.fieldIndex(QStringLiteral("ZAL_NAME")),
                  beg = q.fieldIndex(QStringLiteral("DATETIME_BEG")),
                  end = q.fieldIndex(QStringLiteral("DATETIME_END")),
                  equip = q.fieldIndex(QStringLiteral("ID_EQUIP")),
                  address = q.fieldIndex(QStringLiteral("ADDRESS"));
        std::vector<OpenVisit> out;
        while (q.next()) {
            OpenVisit v;
            v.idDoc = q.value(id).toInt();
            v.idZal = q.value(zal).toInt();
            v.zalName = q.value(name).toString();
            v.begin = q.value(beg).toDateTime();
            v.end = q.value(end).toDateTime();
            v.idEquip = q.value(equip).toInt();
            v.address = q.value(address).toInt();
            out.push_back(std::move(v));
        }
        return out;
    });
}

namespace {

constexpr qint64 kMsecsPerMinute = 60000;

// Whole minutes between two moments, truncated.
qint64 wholeMinutesBetween(const QDateTime& a, const QDateTime& b) {
    return std::llabs(WallMsecs(a) - WallMsecs(b)) / kMsecsPerMinute;
}

} // namespace

QString VisitStatusName(int status) {
    switch (status) {
    case VisitRunning:
        return QStringLiteral("Идет");
    case VisitEnding:
        return QStringLiteral("Заканчивается");
    case VisitOverdue:
        return QStringLiteral("Просрочен");
    default:
        return QString::number(status);
    }
}

QString VisitRest(const QDateTime& end, const QDateTime& now) {
    const qint64 m = wholeMinutesBetween(end, now);
    QString rest = QString::asprintf("%.2d:%.2d", int(m / 60 % 24), int(m % 60));
    if (m / 1440 > 0)
        rest = QString::number(m / 1440) + QLatin1Char(' ') + rest;
    if (WallMsecs(now) > WallMsecs(end))
        rest = QLatin1Char('-') + rest;
    return rest;
}

VisitPass BuildVisitPass(const std::vector<OpenVisit>& visits, const QDateTime& t0,
                         const QDateTime& now, int timeAlarm, int manageTimeAfter) {
    VisitPass pass;
    for (const OpenVisit& v : visits) {
        // A sale's span is both set or both empty; without it there is nothing to count.
        if (!v.begin.isValid() || !v.end.isValid())
            continue;
        VisitPanelRow row;
        row.idZal = v.idZal;
        row.name = v.zalName;
        row.docDate = v.begin;
        row.idDoc = v.idDoc;
        row.rest = VisitRest(v.end, now);
        // An overdue visit is told apart from one still ending, whose remaining minutes count
        // the same but are not negative.
        if (WallMsecs(now) > WallMsecs(v.end))
            row.idStatus = VisitOverdue;
        else
            row.idStatus = wholeMinutesBetween(v.end, now) < timeAlarm ? VisitEnding : VisitRunning;
        pass.rows.push_back(std::move(row));

        qint64 s = wholeMinutesBetween(v.end, t0);
        if (WallMsecs(now) > WallMsecs(v.end))
            s = -s;
        if (s == 0 && v.idEquip > 0) {
            pass.warnAddresses.push_back(v.address);
            pass.warnIds.push_back(v.idDoc);
        }
        if (manageTimeAfter <= -s && -s <= manageTimeAfter + 60)
            pass.stopIds.push_back(v.idDoc);
    }
    return pass;
}
