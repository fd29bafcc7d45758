/*
 * Gives the database tests one shared database and the helpers that fill it with sales, periods,
 * goods, payments, price lists and tariffs. The helpers insert through exec, which binds values by
 * name, and call ensureRow first where they look after the row being named. addSale returns the
 * number that the period, goods and payment helpers take as idDoc. None of the helpers commits.
 */
#include "OperTestDb.h"

#include <atomic>

FbTestDb& sharedOperDb() {
    // Built on the first call and never deleted, so its destructor does not run among the other
    // static objects at exit.
    static FbTestDb* db = [] {
        auto* d = new FbTestDb(QStringLiteral("operations.fdb"));
        d->loadStructure();
        // Makes the loaded structure permanent, so a later rollback of the default transaction
        // cannot take it away.
        d->conn().defaultTransaction().commitRetaining();
        return d;
    }();
    return *db;
}

QDateTime dt(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TariffLine AnyTimeTariff(int idPrice, int idStr, const QString& komment, Decimal zena, int idZal) {
    TariffLine l;
    l.idPrice = idPrice;
    l.idStr = idStr;
    l.idNumber = idZal;
    l.idx = idStr;
    l.komment = komment;
    l.zena = zena;
    // One bit for each weekday, Monday being 1 and Sunday 64: together 127.
    l.filterDaysWeek = 127;
    l.filterHourBeg = 0;
    // A period ending at midnight counts as ending at hour 24, so 23 here would turn it away.
    l.filterHourEnd = 24;
    // Bits 1, 2 and 4 admit the period kinds 1, 2 and 3.
    l.reservVid = 7;
    return l;
}

// ctx keeps the address of clock, which is declared before it and so already exists here.
OperDbTest::OperDbTest() : ctx{sharedOperDb().conn(), {}, &clock} {}

void OperDbTest::ensureRow(const char* table, const char* keyColumn, int id,
                           const char* nameColumn) {
    // Rows may only name reference rows that exist; 0 names none.
    if (id == 0)
        return;
    // RDB$DATABASE has one row, so the select yields a row only while the key is absent; a
    // repeated call adds nothing and leaves the existing name alone. Table and column names cannot
    // be bound as parameters and go into the text.
    exec(QStringLiteral("insert into %1 (%2, %3) select :ID, :NAME from RDB$DATABASE "
                        "where not exists (select 1 from %1 where %2 = :ID)")
             .arg(QLatin1String(table), QLatin1String(keyColumn), QLatin1String(nameColumn)),
         {{"ID", id}, {"NAME", QStringLiteral("%1 %2").arg(QLatin1String(table)).arg(id)}});
}

void OperDbTest::exec(const QString& sql, const std::vector<std::pair<QString, FbValue>>& params) {
    FbQuery q(conn(), sql);
    for (const auto& [n, v] : params)
        q.setParam(n, v);
    q.exec();
}

FbValue OperDbTest::scalar(const QString& sql,
                           const std::vector<std::pair<QString, FbValue>>& params) {
    FbQuery q(conn(), sql);
    for (const auto& [n, v] : params)
        q.setParam(n, v);
    return q.scalar();
}

int OperDbTest::freshId() {
    // Incremented before use, so the first id is 1001 and numbers up to 1000 are never handed out.
    static std::atomic<int> next{1000};
    return ++next;
}

int OperDbTest::addSale(int idZal, const QDateTime& beg, const QDateTime& end, int isDel) {
    ensureRow("SPR_ZAL", "ID_ZAL", idZal);
    int id = freshId();
    // An invalid time goes in as an empty value. The document date is taken from the beginning, so
    // a sale without one has no DOCDATE either.
    exec(QStringLiteral("insert into DOC_EXP (ID_DOC, DOCDATE, ID_ZAL, DATETIME_BEG, DATETIME_END, "
                        "IS_DEL) values (:ID, :D, :Z, :B, :E, :DEL)"),
         {{"ID", id},
          {"D", beg.isValid() ? FbValue(beg.date()) : FbValue()},
          {"Z", idZal},
          {"B", beg.isValid() ? FbValue(beg) : FbValue()},
          {"E", end.isValid() ? FbValue(end) : FbValue()},
          {"DEL", isDel}});
    return id;
}

void OperDbTest::addPeriod(int idDoc, int idStr, const QDateTime& beg, const QDateTime& end,
                           int vid, Decimal zena, Decimal cnt, int people, Decimal discount) {
    exec(QStringLiteral("insert into DOC_EXP_TIMES (ID_DOC, ID_STR, VID, TIME_BEG, TIME_END, "
                        "ZENA_PRICE, CNT_PRICE, CNT_PEOPLE, PRC_DISCOUNT) "
                        "values (:ID, :S, :V, :B, :E, :Z, :C, :P, :DS)"),
         {{"ID", idDoc},
          {"S", idStr},
          {"V", vid},
          {"B", beg},
          {"E", end},
          {"Z", zena},
          {"C", cnt},
          {"P", people},
          {"DS", discount}});
}

void OperDbTest::addGoods(int idDoc, int idStr, Decimal zena, Decimal cnt, Decimal discount) {
    exec(QStringLiteral("insert into DOC_EXP_CNT (ID_DOC, ID_STR, ZENA, CNT, PRC_DISCOUNT) "
                        "values (:ID, :S, :Z, :C, :DS)"),
         {{"ID", idDoc}, {"S", idStr}, {"Z", zena}, {"C", cnt}, {"DS", discount}});
}

void OperDbTest::addPayment(int idDoc, int idPlat, int vid, Decimal syma, int isDel) {
    // Each payment goes to desk 1 and is dated by the server's current_date, not by the test's
    // clock.
    ensureRow("SPR_KASSA", "ID_KASSA", 1);
    exec(QStringLiteral("insert into DOC_EXP_PLAT (ID_DOC, ID_PLAT, VID, FDATE, SYMA, ID_KASSA, "
                        "IS_DEL) values (:ID, :P, :V, current_date, :S, 1, :DEL)"),
         {{"ID", idDoc}, {"P", idPlat}, {"V", vid}, {"S", syma}, {"DEL", isDel}});
}

void OperDbTest::addPriceList(int idPrice, const QDate& from, const QDate& to,
                              const QString& komment) {
    exec(QStringLiteral("insert into SPR_PRICE_ZAG (ID_PRICE, DATE_BEG, DATE_END, KOMMENT) "
                        "values (:ID, :B, :E, :K)"),
         {{"ID", idPrice}, {"B", from}, {"E", to}, {"K", komment}});
}

void OperDbTest::addTariff(const TariffLine& l) {
    // A price list added here has only its key and name; a test that needs its dates must call
    // addPriceList first.
    ensureRow("SPR_PRICE_ZAG", "ID_PRICE", l.idPrice, "KOMMENT");
    ensureRow("SPR_ZAL", "ID_ZAL", l.idNumber);
    ensureRow("SPR_TOV", "ID_TOV", l.idTov);
    // The last four columns do not come from the line: each row gets 7, 8, 9 and 10. stepRound is
    // stored as a step of 0.500, or 0.000 when off.
    exec(
        QStringLiteral(
            "insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, ZENA, TIME_USE_UNIT, "
            "TIME_USE_CNT_MIN, TIME_USE_CNT_MAX, FILTER_DAYS_WEEK, FILTER_HOUR_BEG, "
            "FILTER_HOUR_END, RESERV_VID, IDX, STEP_ROUND, IS_EDIT_CNT, ON_PEOPLE, "
            "MIN_CNT_PEOPLE, ID_TOV, TIME_USE_VID, TIME_USE_CNT, TIME_CLEANING, "
            "FILTER_NIGHT_CNT) values (:P, :S, :N, :K, :Z, :U, :MN, :MX, :DW, :HB, :HE, :RV, "
            ":IDX, :SR, :EC, :OP, :MP, :T, 7, 8, 9, 10)"),
        {{"P", l.idPrice},
         {"S", l.idStr},
         {"N", l.idNumber},
         {"K", l.komment},
         {"Z", l.zena},
         {"U", l.timeUseUnit},
         {"MN", l.timeUseCntMin},
         {"MX", l.timeUseCntMax},
         {"DW", l.filterDaysWeek},
         {"HB", l.filterHourBeg},
         {"HE", l.filterHourEnd},
         {"RV", l.reservVid},
         {"IDX", l.idx},
         {"SR", l.stepRound ? Decimal{500, 3} : Decimal{0, 3}},
         {"EC", int(l.isEditCnt)},
         {"OP", int(l.onPeople)},
         {"MP", l.minCntPeople},
         {"T", l.idTov}});
}
