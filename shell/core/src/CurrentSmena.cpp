/*
 * Takes the shift's number from the generator and the rest from the row of that number; a missing
 * row keeps the id but leaves the start invalid, which the day check refuses.
 */
#include "shell/CurrentSmena.h"

#include "shell/UTQConvert.h"
#include "shell/UTQOperDB.h"

CurrentSmena ReadCurrentSmena(FbConnection* conn) {
    CurrentSmena s;
    s.id = GetGenValue(QStringLiteral("GEN_ID_SMENA"), conn);
    auto q = CreateQuery(
        QStringLiteral("select SOTR_NAME, DATETIME_BEG from SPR_SMENA where ID_SMENA = :ID"), false,
        conn);
    q->setParam(QStringLiteral("ID"), s.id);
    q->exec();
    if (q->next()) {
        s.sotr = q->value(QStringLiteral("SOTR_NAME")).toString();
        const FbValue beg = q->value(QStringLiteral("DATETIME_BEG"));
        if (!beg.isNull())
            s.start = beg.toDateTime();
    }
    q->close();
    return s;
}

bool SmenaWithinDay(const QDateTime& start, const QDateTime& now) {
    if (!start.isValid() || !now.isValid())
        return false;
    // Wall-clock difference, as day counts subtract: a clock change does not move the limit.
    const qint64 ms =
        qint64(start.date().daysTo(now.date())) * 86400000 + start.time().msecsTo(now.time());
    // From 23:00 to 22:00 the next day is 86400000 - 3600000 = 82800000 and passes; 23:01 gives
    // 86460000 and fails.
    return ms <= 86400000;
}

bool SmenaIsCorrect(const CurrentSmena& smena, const Clock* clock) {
    return SmenaWithinDay(smena.start, Clock::now(clock));
}

QString SmenaLine(int smenaId, const QDateTime& start, const QString& sotr) {
    // One arg call fills both texts, so a percent sequence in the name is not taken for a
    // placeholder.
    return QStringLiteral("Смена № %1 [%2] %3").arg(smenaId).arg(DateTimeToStrShort(start), sotr);
}
