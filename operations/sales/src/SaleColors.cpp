#include "operations/sales/SaleColors.h"

#include "fb/FbQuery.h"
#include "operations/sales/SalesDay.h"

#include <algorithm>
#include <set>

int SaleColorSettings::of(SaleColor c) const {
    switch (c) {
    case SaleColor::JustStart:
        return justStart;
    case SaleColor::Late:
        return late;
    case SaleColor::Start:
        return start;
    case SaleColor::Continue:
        return cont;
    case SaleColor::Service:
        return service;
    case SaleColor::End:
        return end;
    case SaleColor::Error:
        break;
    }
    return error;
}

SaleColor SaleColorOf(const SaleState& sale, const QDateTime& now) {
    if (!sale.found)
        return SaleColor::Error;
    if (!sale.beginFact.isValid()) {
        // A sale without a planned start counts as begun long ago.
        const bool begun = !sale.begin.isValid() || WallMsecs(now) > WallMsecs(sale.begin);
        return begun ? SaleColor::JustStart : SaleColor::Late;
    }
    if (sale.endFact.isValid())
        return SaleColor::End;
    switch (sale.periodKind) {
    case 1:
        return SaleColor::Start;
    case 2:
        return SaleColor::Continue;
    case 3:
        return SaleColor::Service;
    default:
        return SaleColor::Error;
    }
}

std::unordered_map<int, SaleState> ReadSaleStates(FbConnection& conn, const std::vector<int>& ids,
                                                  const QDateTime& now) {
    std::unordered_map<int, SaleState> states;
    const std::set<int> unique(ids.begin(), ids.end());
    if (unique.empty())
        return states;
    // One statement of a fixed size, run once per batch; a short batch repeats its first id.
    constexpr int kBatch = 200;
    QStringList params;
    for (int i = 0; i < kBatch; ++i)
        params << QStringLiteral(":ID%1").arg(i);
    FbQuery q(conn, QStringLiteral("select d.ID_DOC, d.DATETIME_BEG, d.DATETIME_BEG_FACT, "
                                   "d.DATETIME_END_FACT, "
                                   "(select first 1 t.VID from DOC_EXP_TIMES t "
                                   "where t.ID_DOC = d.ID_DOC "
                                   "and :xDateTime between t.TIME_BEG and t.TIME_END "
                                   "order by t.ID_STR) PERIOD_VID "
                                   "from DOC_EXP d where d.ID_DOC in (%1)")
                        .arg(params.join(QStringLiteral(", "))));
    const std::vector<int> all(unique.begin(), unique.end());
    for (size_t from = 0; from < all.size(); from += kBatch) {
        q.setParam(QStringLiteral("xDateTime"), now);
        for (int i = 0; i < kBatch; ++i) {
            const size_t k = from + size_t(i);
            q.setParam(QStringLiteral("ID%1").arg(i), k < all.size() ? all[k] : all[from]);
        }
        q.exec();
        while (q.next()) {
            SaleState s;
            s.found = true;
            const FbValue b = q.value(1), bf = q.value(2), ef = q.value(3);
            s.begin = b.isNull() ? QDateTime() : b.toDateTime();
            s.beginFact = bf.isNull() ? QDateTime() : bf.toDateTime();
            s.endFact = ef.isNull() ? QDateTime() : ef.toDateTime();
            s.periodKind = q.value(4).isNull() ? 0 : q.value(4).toInt();
            states.emplace(q.value(0).toInt(), s);
        }
        q.close();
    }
    return states;
}
