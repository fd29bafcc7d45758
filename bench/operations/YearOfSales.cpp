/*
 * Fills a database with a repeatable set of sales made purely from the sale's index, with no
 * random numbers. The reference rows and halls go in first, then one loop writes each sale with
 * its periods, goods line and payments. The insert statements are built once and reused, so a
 * parameter keeps its value until it is set again.
 */
#include "YearOfSales.h"

#include "base/Decimal.h"
#include "fb/FbQuery.h"

#include <QDateTime>

namespace yearofsales {

// Halls and days must be at least 1 when there are sales, since both are used as divisors.
void Fill(FbConnection& c, const Sizes& sizes) {
    // The goods item of the goods lines and the desk of the payments: a row that names a
    // reference row needs it to exist.
    FbQuery(c, QStringLiteral("insert into SPR_TOV (ID_TOV, NAME, UNIT_EXP, ZENA_EXP) "
                              "values (1, 'Чай травяной', 'шт', 99.99)"))
        .exec();
    FbQuery(c, QStringLiteral("insert into SPR_KASSA (ID_KASSA, NAME) values (1, 'Касса 1')"))
        .exec();
    FbQuery zal(c, QStringLiteral("insert into SPR_ZAL (ID_ZAL, NAME) values (:ID, :N)"));
    for (int z = 1; z <= sizes.halls; ++z) {
        zal.setParam("ID", z);
        zal.setParam("N", QStringLiteral("Зал %1").arg(z));
        zal.exec();
    }
    FbQuery doc(c, QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, DATETIME_BEG, "
                                  "DATETIME_END) values (:ID, :D, :Z, :B, :E)"));
    FbQuery per(c, QStringLiteral("insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, "
                                  "TIME_END, ZENA_PRICE, CNT_PRICE, CNT_PEOPLE) "
                                  "values (:ID, :S, :V, :B, :E, 500, :C, 1)"));
    FbQuery cnt(c, QStringLiteral("insert into DOC_EXP_CNT (ID_DOC, ID_STR, ID_TOV, ZENA, CNT) "
                                  "values (:ID, 1, 1, 99.99, 3)"));
    FbQuery pay(c, QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, "
                                  "ID_KASSA) values (:ID, :P, :V, :D, :S, 1)"));
    // Sales in the first round: 50 * 365 = 18,250 by default, so indexes 18,250 to 29,999 are
    // overnight.
    const int hallDays = sizes.halls * sizes.days;
    for (int i = 0; i < sizes.sales; ++i) {
        const int id = i + 1, hall = i % sizes.halls + 1;
        // Index 18,250 gives 365 % 365 = 0, the first day again, in hall 1.
        const QDate day = kFirstDay.addDays((i / sizes.halls) % sizes.days);
        // First round of sales by day 10:00-12:00, the second overnight 22:00-01:00.
        const bool night = i >= hallDays;
        const QDateTime b(day, night ? QTime(22, 0) : QTime(10, 0));
        const QDateTime e = b.addSecs(night ? 3 * 3600 : 2 * 3600);
        const bool extended = i % 10 == 0;
        // An extended day sale ends at 13:00, which leaves 14:00 to 15:00 free for the free-time
        // benchmark.
        const QDateTime end = extended ? e.addSecs(3600) : e;
        doc.setParam("ID", id);
        doc.setParam("D", day);
        doc.setParam("Z", hall);
        doc.setParam("B", b);
        doc.setParam("E", end);
        doc.exec();
        per.setParam("ID", id);
        // Set again for each sale, because an extension leaves 2 in both.
        per.setParam("S", 1);
        per.setParam("V", 1);
        per.setParam("B", b);
        per.setParam("E", e);
        per.setParam("C", night ? 3 : 2);
        per.exec();
        if (extended) {
            // The sale's id carries over; this period starts where the main one ends.
            per.setParam("S", 2);
            per.setParam("V", 2);
            per.setParam("B", e);
            per.setParam("E", end);
            per.setParam("C", 1);
            per.exec();
        }
        cnt.setParam("ID", id);
        cnt.exec();
        pay.setParam("ID", id);
        pay.setParam("P", 1);
        pay.setParam("V", 1);
        pay.setParam("D", day);
        pay.setParam("S", Decimal{150000, 2});
        pay.exec();
        if (i % 25 == 0) {
            // The id and date carry over from the first payment.
            pay.setParam("P", 2);
            pay.setParam("V", -1);
            pay.setParam("S", Decimal{20000, 2});
            pay.exec();
        }
    }
    // One commit covers everything above.
    c.defaultTransaction().commitRetaining();
}

} // namespace yearofsales
