#include "operations/OperDB.h"

#include "fb/FbError.h"
#include "fb/FbQuery.h"

#include <algorithm>

namespace {

void commitKeepingOpen(OperContext& ctx) {
    ctx.conn.defaultTransaction().commitRetaining();
}

int intOf(const FbQuery& q, const char* name) {
    return q.value(QString::fromLatin1(name)).toInt();
}

TariffLine readTariffLine(const FbQuery& q) {
    TariffLine l;
    l.idPrice = intOf(q, "ID_PRICE");
    l.idStr = intOf(q, "ID_STR");
    l.idNumber = intOf(q, "ID_NUMBER");
    l.komment = q.value(QStringLiteral("KOMMENT")).toString();
    l.zena = q.value(QStringLiteral("ZENA")).toExactDecimal();
    l.timeUseUnit = intOf(q, "TIME_USE_UNIT");
    l.timeUseCntMin = intOf(q, "TIME_USE_CNT_MIN");
    l.timeUseCntMax = intOf(q, "TIME_USE_CNT_MAX");
    l.filterDaysWeek = intOf(q, "FILTER_DAYS_WEEK");
    l.filterHourBeg = intOf(q, "FILTER_HOUR_BEG");
    l.filterHourEnd = intOf(q, "FILTER_HOUR_END");
    l.reservVid = intOf(q, "RESERV_VID");
    l.idx = intOf(q, "IDX");
    l.stepRound = q.value(QStringLiteral("STEP_ROUND")).toExactDecimal().units != 0;
    l.isEditCnt = intOf(q, "IS_EDIT_CNT") == 1;
    l.onPeople = intOf(q, "ON_PEOPLE") == 1;
    l.minCntPeople = intOf(q, "MIN_CNT_PEOPLE");
    l.idTov = intOf(q, "ID_TOV");
    return l;
}

// Runs a list query and turns its rows into items, after an optional first item.
ComboItems fillItems(OperContext& ctx, const QString& sql, const QString& textColumn,
                     const QString& keyColumn, const std::optional<ComboItem>& first,
                     const std::vector<std::pair<QString, FbValue>>& params = {}) {
    ComboItems items;
    if (first)
        items.push_back(*first);
    FbQuery q(ctx.conn, sql);
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    q.exec();
    int text = q.fieldIndex(textColumn.toUpper()), key = q.fieldIndex(keyColumn.toUpper());
    if (text < 0 || key < 0)
        throw FbError(
            QStringLiteral("Lookup query lacks the column %1 or %2").arg(textColumn, keyColumn));
    while (q.next())
        items.push_back({q.value(text).toString(), q.value(key).toInt()});
    return items;
}

const QString kValidPriceLists = QStringLiteral(
    "select * from SPR_PRICE_ZAG where :FDate between DATE_BEG and DATE_END order by DATE_BEG");

// Every period of a live sale in the hall whose own span overlaps lo..hi, whenever its sale
// began: an overnight stay begun the day before and a later extension are both seen, and so are
// periods stored with their ends reversed.
//
// The periods are found through the hall, whatever the number of halls: each period carries its
// sale's hall (DOC_EXP_TIMES.ID_ZAL), and those shorter than a day have one end (the earlier)
// less than a day before lo, so the hall's periods with either end from a day before lo to hi
// are read by the indexes on the hall and an end; periods stored before they carried their hall
// (none) are read the same way. The few of a day or more, of every hall, are found by their
// length (the index on it); a length counts whole minutes, so a period is taken as long from 23
// hours on and none of a day or more slips between the two. Of what is found, a period whose
// later end is after lo and whose sale is in the hall and not deleted (the sale found by its
// key) counts: one that reaches back more than a day before lo and forward past lo is a long
// one, so nothing that overlaps is missed and nothing else is let through.
const QString kTimeTaken =
    QStringLiteral("select first 1 t.id_doc from doc_exp_times t "
                   "where ((t.id_zal = :id_zal and t.time_beg > :lo_near and t.time_beg < :hi) "
                   "or (t.id_zal = :id_zal and t.time_end > :lo_near and t.time_end < :hi) "
                   "or (t.id_zal is null and t.time_beg > :lo_near and t.time_beg < :hi) "
                   "or (t.id_zal is null and t.time_end > :lo_near and t.time_end < :hi) "
                   "or (abs(datediff(minute from t.time_beg to t.time_end)) >= 1380 "
                   "and minvalue(t.time_beg, t.time_end) < :hi)) "
                   "and maxvalue(t.time_beg, t.time_end) > :lo "
                   "and not (t.id_doc = :id_doc and t.id_str = :id_str) "
                   "and exists (select 1 from doc_exp e where e.id_doc = t.id_doc "
                   "and e.id_zal = :id_zal and e.is_del = 0)");

// The guarded update of an actual start or end: it changes the row only while the column is
// still empty, so of two workstations acting at once only one succeeds. A row another
// transaction is changing right now is that workstation's start or stop, not ours.
bool updateWhileEmpty(OperContext& ctx, const QString& sql, int idDoc, const QDateTime& moment,
                      const QString& param, bool commit = true) {
    FbQuery upd(ctx.conn, sql);
    upd.setParam(param, moment);
    upd.setParam(QStringLiteral("id_doc"), idDoc);
    try {
        upd.exec();
    } catch (const FbError& e) {
        if (e.isLockConflict())
            return false;
        throw;
    }
    if (upd.rowsAffected() != 1)
        return false;
    if (commit)
        commitKeepingOpen(ctx);
    return true;
}

} // namespace

QDateTime OperContext::now() const {
    return Clock::now(clock);
}

FbQuery& OperStatements::prepared(FbConnection& conn, const QString& sql) {
    Entry& e = m_entries[sql];
    if (!e.query || e.attachment != conn.handle() || &e.query->connection() != &conn) {
        e.query = std::make_unique<FbQuery>(conn, sql);
        e.query->prepare();
        e.attachment = conn.handle();
    }
    return *e.query;
}

void OperStatements::forget(const QString& sql) {
    m_entries.erase(sql);
}

std::vector<TariffLine> FittingTariffs(OperContext& ctx, int idPrice, int idZal, int vid,
                                       const QDateTime& begin, const QDateTime& end) {
    const WallSeconds b = toWallSeconds(begin), e = toWallSeconds(end);
    std::vector<TariffLine> lines;
    FbQuery q(ctx.conn, QStringLiteral(
                            "select * from spr_price_cnt where id_price = :id_price order by idx"));
    q.setParam(QStringLiteral("id_price"), idPrice);
    q.exec();
    while (q.next()) {
        TariffLine l = readTariffLine(q);
        if (TariffFits(l, idZal, vid, b, e))
            lines.push_back(std::move(l));
    }
    return lines;
}

ComboItems FillTariffCombo(OperContext& ctx, int idPrice, int idZal, int vid,
                           const QDateTime& begin, const QDateTime& end) {
    ComboItems items;
    for (const TariffLine& l : FittingTariffs(ctx, idPrice, idZal, vid, begin, end))
        items.push_back({l.komment, l.idStr});
    return items;
}

std::optional<TariffLine> ReadTariffLine(OperContext& ctx, int idPrice, int idStr) {
    FbQuery q(ctx.conn, QStringLiteral("select * from spr_price_cnt where id_price = :id_price "
                                       "and id_str = :id_str"));
    q.setParam(QStringLiteral("id_price"), idPrice);
    q.setParam(QStringLiteral("id_str"), idStr);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return readTariffLine(q);
}

ComboItems FillPriceCombo(OperContext& ctx, const QDate& date) {
    return fillItems(ctx, kValidPriceLists, QStringLiteral("KOMMENT"), QStringLiteral("ID_PRICE"),
                     std::nullopt, {{QStringLiteral("FDate"), FbValue(date)}});
}

std::optional<int> ValidPriceList(OperContext& ctx, const QDate& date) {
    FbQuery q(ctx.conn, kValidPriceLists);
    q.setParam(QStringLiteral("FDate"), date);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.value(QStringLiteral("ID_PRICE")).toInt();
}

bool IsTimeFree(OperContext& ctx, int idDoc, int idStr, int idZal, const QDateTime& begin,
                const QDateTime& end) {
    const WallSeconds b = toWallSeconds(begin), e = toWallSeconds(end);
    const WallSeconds lo = std::min(b, e), hi = std::max(b, e);
    if (lo == hi)
        return true; // a span of no length shares time with nothing
    return ctx.prepared->run(ctx.conn, kTimeTaken, [&](FbQuery& q) {
        q.setParam(QStringLiteral("id_zal"), idZal);
        q.setParam(QStringLiteral("id_doc"), idDoc);
        q.setParam(QStringLiteral("id_str"), idStr);
        q.setParam(QStringLiteral("lo"), fromWallSeconds(lo));
        q.setParam(QStringLiteral("lo_near"), fromWallSeconds(lo - kSecondsPerDay));
        q.setParam(QStringLiteral("hi"), fromWallSeconds(hi));
        q.exec();
        const bool taken = q.next();
        q.close();
        return !taken;
    });
}

const QString& IsTimeFreeSql() {
    return kTimeTaken;
}

bool InVisitStartWindow(const OperSettings& settings, const QDateTime& begin, const QDateTime& end,
                        const QDateTime& moment) {
    if (!begin.isValid() || !end.isValid() || !moment.isValid())
        return false;
    const WallSeconds m = toWallSeconds(moment);
    return toWallSeconds(begin) - settings.manageTimeBefore * kSecondsPerMinute <= m &&
           m < toWallSeconds(end) + settings.manageTimeAfter * kSecondsPerMinute;
}

bool SetVisitBegFact(OperContext& ctx, int idDoc, const QDateTime& moment) {
    if (!StoreVisitBegFact(ctx, idDoc, moment))
        return false;
    commitKeepingOpen(ctx);
    return true;
}

bool StoreVisitBegFact(OperContext& ctx, int idDoc, const QDateTime& moment) {
    FbQuery q(ctx.conn, QStringLiteral("select DATETIME_BEG, DATETIME_END, DATETIME_BEG_FACT "
                                       "from doc_exp where id_doc = :id_doc"));
    q.setParam(QStringLiteral("id_doc"), idDoc);
    q.exec();
    if (!q.next())
        return false;
    const FbValue beg = q.value(0), end = q.value(1), begFact = q.value(2);
    q.close();
    if (!begFact.isNull() || beg.isNull() || end.isNull() ||
        !InVisitStartWindow(ctx.settings, beg.toDateTime(), end.toDateTime(), moment))
        return false;
    return updateWhileEmpty(ctx,
                            QStringLiteral("update doc_exp set DATETIME_BEG_FACT = "
                                           ":DATETIME_BEG_FACT where id_doc = :id_doc "
                                           "and DATETIME_BEG_FACT is null"),
                            idDoc, moment, QStringLiteral("DATETIME_BEG_FACT"), false);
}

bool SetVisitBegFact(OperContext& ctx, int idDoc) {
    return SetVisitBegFact(ctx, idDoc, ctx.now());
}

bool SetVisitEndFact(OperContext& ctx, int idDoc, const QDateTime& moment) {
    if (!moment.isValid())
        return false;
    return updateWhileEmpty(ctx,
                            QStringLiteral("update doc_exp set DATETIME_END_FACT = "
                                           ":DATETIME_END_FACT where id_doc = :id_doc "
                                           "and DATETIME_BEG_FACT is not null "
                                           "and DATETIME_END_FACT is null"),
                            idDoc, moment, QStringLiteral("DATETIME_END_FACT"));
}

bool SetVisitEndFact(OperContext& ctx, int idDoc) {
    return SetVisitEndFact(ctx, idDoc, ctx.now());
}

void RecalcDocSums(OperContext& ctx, int idDoc) {
    // One statement, exact NUMERIC sums: payments add, returns subtract, marked rows are left out.
    FbQuery q(ctx.conn,
              QStringLiteral(
                  "update doc_exp set "
                  "syma = coalesce((select sum(syma) from doc_exp_cnt where id_doc = :id_doc), 0)"
                  " + coalesce((select sum(syma) from doc_exp_times where id_doc = :id_doc), 0), "
                  "syma_plat = coalesce((select sum(syma * vid) from doc_exp_plat "
                  "where id_doc = :id_doc and is_del = 0), 0) "
                  "where id_doc = :id_doc"));
    q.setParam(QStringLiteral("id_doc"), idDoc);
    q.exec();
}

bool RecalcDocTimes(OperContext& ctx, int idDoc) {
    FbQuery q(ctx.conn, QStringLiteral("update doc_exp set "
                                       "DATETIME_BEG = (select min(time_beg) from doc_exp_times "
                                       "where id_doc = :id_doc), "
                                       "DATETIME_END = (select max(time_end) from doc_exp_times "
                                       "where id_doc = :id_doc) "
                                       "where id_doc = :id_doc"));
    q.setParam(QStringLiteral("id_doc"), idDoc);
    q.exec();
    RecalcDocSums(ctx, idDoc);
    return true;
}

void CopyPriceList(OperContext& ctx, int idPriceSource, int idPriceTarget) {
    // One statement, so a failed copy leaves the target as it was.
    FbQuery q(ctx.conn,
              QStringLiteral(
                  "insert into SPR_PRICE_CNT (ID_PRICE, ID_STR, ID_NUMBER, KOMMENT, TIME_USE_VID, "
                  "ZENA, TIME_USE_CNT, TIME_USE_UNIT, TIME_USE_CNT_MIN, TIME_USE_CNT_MAX, "
                  "TIME_CLEANING, FILTER_DAYS_WEEK, FILTER_HOUR_BEG, FILTER_HOUR_END, RESERV_VID, "
                  "ID_TOV, IDX, STEP_ROUND, IS_EDIT_CNT, ON_PEOPLE, MIN_CNT_PEOPLE) "
                  "select cast(:ID_PRICE_TARGET as integer), ID_STR, ID_NUMBER, KOMMENT, "
                  "TIME_USE_VID, ZENA, TIME_USE_CNT, TIME_USE_UNIT, TIME_USE_CNT_MIN, "
                  "TIME_USE_CNT_MAX, TIME_CLEANING, FILTER_DAYS_WEEK, FILTER_HOUR_BEG, "
                  "FILTER_HOUR_END, RESERV_VID, ID_TOV, IDX, STEP_ROUND, IS_EDIT_CNT, ON_PEOPLE, "
                  "MIN_CNT_PEOPLE from SPR_PRICE_CNT where ID_PRICE = :ID_PRICE order by ID_STR"));
    q.setParam(QStringLiteral("ID_PRICE_TARGET"), idPriceTarget);
    q.setParam(QStringLiteral("ID_PRICE"), idPriceSource);
    q.exec();
    commitKeepingOpen(ctx);
}

ComboItems FillKassaCombo(OperContext& ctx) {
    return fillItems(ctx, QStringLiteral("select * from spr_kassa order by name"),
                     QStringLiteral("name"), QStringLiteral("id_kassa"), std::nullopt);
}

ComboItems FillStatCombo(OperContext& ctx) {
    return fillItems(ctx, QStringLiteral("select * from SPR_STAT order by name"),
                     QStringLiteral("name"), QStringLiteral("ID_STAT"), ComboItem{});
}

ComboItems FillSotrCombo(OperContext& ctx) {
    return fillItems(ctx, QStringLiteral("select * from SPR_SOTR order by name"),
                     QStringLiteral("name"), QStringLiteral("ID_SOTR"), ComboItem{});
}

ComboItems FillEquipCombo(OperContext& ctx) {
    return fillItems(ctx, QStringLiteral("select * from SPR_EQUIP order by name"),
                     QStringLiteral("name"), QStringLiteral("ID_EQUIP"), ComboItem{});
}

ComboItems FillZalItems(OperContext& ctx) {
    return fillItems(ctx, QStringLiteral("select * from spr_zal order by name"),
                     QStringLiteral("name"), QStringLiteral("id_zal"),
                     ComboItem{QStringLiteral("Все"), 0});
}

ComboItems FillZalCombo(OperContext& ctx) {
    return FillZalItems(ctx);
}

ComboItems FillTovCombo(OperContext& ctx, int vid) {
    return fillItems(
        ctx, QStringLiteral("select id_tov,name from spr_tov where vid = :vid order by name"),
        QStringLiteral("name"), QStringLiteral("id_tov"), ComboItem{},
        {{QStringLiteral("vid"), FbValue(vid)}});
}

ComboItems FillPredCombo(OperContext& ctx) {
    return fillItems(ctx, QStringLiteral("select * from SPR_PRED order by NAME"),
                     QStringLiteral("NAME"), QStringLiteral("ID_PRED"), std::nullopt);
}
