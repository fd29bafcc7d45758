#pragma once

#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "operations/OperDB.h"

#include <gtest/gtest.h>

// One scratch database per test binary, built from the structure script. Tests never clean it:
// each takes fresh sale, hall and price-list numbers, so they do not see each other's rows.
FbTestDb& sharedOperDb();

QDateTime dt(int y, int mo, int d, int h, int mi, int s = 0);

// A tariff line offered on every day and hour for every kind of period, in every hall unless one
// is given; its order (IDX) is its line number.
TariffLine AnyTimeTariff(int idPrice, int idStr, const QString& komment, Decimal zena,
                         int idZal = 0);

class OperDbTest : public ::testing::Test {
protected:
    OperDbTest();

    FbConnection& conn() { return sharedOperDb().conn(); }
    void exec(const QString& sql, const std::vector<std::pair<QString, FbValue>>& params = {});
    FbValue scalar(const QString& sql, const std::vector<std::pair<QString, FbValue>>& params = {});

    static int freshId(); // unique across the binary, for sales, halls and price lists
    // The reference row with the key, added (named after its table) unless it is there: the
    // rows below name their hall, price list, service and desk, which must exist.
    void ensureRow(const char* table, const char* keyColumn, int id,
                   const char* nameColumn = "NAME");

    int addSale(int idZal, const QDateTime& beg = {}, const QDateTime& end = {}, int isDel = 0);
    void addPeriod(int idDoc, int idStr, const QDateTime& beg, const QDateTime& end, int vid = 1,
                   Decimal zena = {0, 2}, Decimal cnt = {0, 3}, int people = 0,
                   Decimal discount = {0, 2});
    void addGoods(int idDoc, int idStr, Decimal zena, Decimal cnt, Decimal discount = {0, 2});
    void addPayment(int idDoc, int idPlat, int vid, Decimal syma, int isDel = 0);
    void addPriceList(int idPrice, const QDate& from, const QDate& to, const QString& komment);
    void addTariff(const TariffLine& l);

    FixedClock clock;
    OperContext ctx;
};
