#pragma once

#include "fb/FbQuery.h"
#include "operations/OperDB.h"

#include <QString>

class FbDataset;

// Runs use(query) on the statement of the text: kept prepared by `prepared` when given (and then
// run once more, prepared anew, when it fails: `use` must start its work afresh), else made for
// this one run.
template <class F>
auto RunStatement(FbConnection& conn, OperStatements* prepared, const QString& sql, F&& use) {
    if (prepared)
        return prepared->run(conn, sql, std::forward<F>(use));
    FbQuery q(conn, sql);
    return use(q);
}

// The statements of the journal's four datasets: the sales of a day (QDocExp) and, for the
// current sale (parameter ID_DOC), its periods (QDocExpTimes), goods lines (QDocExpCnt) and
// payments (QDocPlat). Each has its select, insert, modify (by the old key), delete (by the old
// key) and refresh (one row with its joined names).
struct SalesStatements {
    QString select, insert, modify, remove, refresh;

    void applyTo(FbDataset& dataset) const;
};

// The sales of a day, over DOC_EXP as d: a sale is listed on its date (DOCDATE) while it has no
// period, and otherwise when its planned span meets the day from D_B to D_E; deleted sales are
// listed too.
QString DocExpDayCondition();

// The sale's modify writes only what the journal's cards change: the date, the hall, the
// comment, the deletion mark and the shift. The span, the totals and the actual start and end
// are written only by the engine's routines, so a journal opened before another workstation
// started, stopped or recalculated the sale never writes its stale copy back over them.
SalesStatements DocExpStatements();
SalesStatements DocExpTimesStatements();
SalesStatements DocExpCntStatements();
SalesStatements DocPlatStatements();

// The journal query's parameters: DOCDATE, D_B and D_E.
inline constexpr const char* kDocDateParam = "DOCDATE";
inline constexpr const char* kDayBeginParam = "D_B";
inline constexpr const char* kDayEndParam = "D_E";
// The detail datasets' parameter: the current sale.
inline constexpr const char* kIdDocParam = "ID_DOC";
