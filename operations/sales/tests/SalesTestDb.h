#pragma once

#include "OperTestDb.h"
#include "operations/sales/SalesJournal.h"

#include <memory>

// The sales tests share one scratch database per test binary: each works on days and halls of
// its own.

// A day far from every other test's day of this binary.
inline QDate freshDay() {
    static int next = 0;
    return QDate(2033, 1, 1).addDays(10 * ++next);
}

class SalesDbTest : public OperDbTest {
protected:
    int addHall(const QString& name, int upper = 0, int idx = 0) {
        const int id = freshId();
        exec("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, IDX) values (:Z, :U, :N, :I)",
             {{"Z", id}, {"U", upper}, {"N", name}, {"I", idx}});
        return id;
    }
    // An item of the goods and services (under a group: upper), at its sale price.
    int addItem(const QString& name, Decimal price = {0, 2}, int upper = 0) {
        const int id = freshId();
        exec("insert into SPR_TOV (ID_TOV, ID_UPPER, NAME, ZENA_EXP, IS_HIDE) "
             "values (:T, :U, :N, :Z, 0)",
             {{"T", id}, {"U", upper}, {"N", name}, {"Z", price}});
        return id;
    }
    // A journal on the day with the settings, its sales read, on the test's clock.
    std::unique_ptr<SalesJournal> journalOn(const QDate& day, const SalesSettings& settings) {
        auto j = std::make_unique<SalesJournal>(conn(), &clock);
        j->setSettings(settings);
        j->setCurrentDate(day);
        j->Refresh();
        return j;
    }
};
