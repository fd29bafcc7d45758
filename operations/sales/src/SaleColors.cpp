#include "operations/sales/SaleColors.h"

#include "fb/FbQuery.h"
#include "operations/sales/SalesDay.h"
#include "operations/sales/SalesStatements.h"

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

namespace {

// Sales with all their periods, a row per period; the period at the moment is picked here, so
// that periods are found by their sale's key alone.
const QString kStatesSelect =
    QStringLiteral("select d.ID_DOC, d.DATETIME_BEG, d.DATETIME_BEG_FACT, d.DATETIME_END_FACT, "
                   "t.VID, t.TIME_BEG, t.TIME_END, t.ID_STR "
                   "from DOC_EXP d left join DOC_EXP_TIMES t on t.ID_DOC = d.ID_DOC ");

class StateReader {
public:
    StateReader(const std::set<int>& wanted, const QDateTime& now)
        : m_wanted(wanted), m_at(WallMsecs(now)) {}

    void read(FbQuery& q) {
        q.exec();
        while (q.next()) {
            const int id = q.value(0).toInt();
            if (!m_wanted.contains(id))
                continue;
            auto [it, added] = m_states.try_emplace(id);
            SaleState& s = it->second;
            if (added) {
                s.found = true;
                s.begin = q.value(1).toDateTime();
                s.beginFact = q.value(2).toDateTime();
                s.endFact = q.value(3).toDateTime();
            }
            // The first period, by line number, whose span holds the moment (ends included).
            const FbValue vid = q.value(4), tb = q.value(5), te = q.value(6);
            if (tb.isNull() || te.isNull() || WallMsecs(tb.toDateTime()) > m_at ||
                m_at > WallMsecs(te.toDateTime()))
                continue;
            const int line = q.value(7).toInt();
            auto [first, none] = m_firstLine.try_emplace(id, line);
            if (none || line < first->second) {
                first->second = line;
                s.periodKind = vid.isNull() ? 0 : vid.toInt();
            }
        }
        q.close();
    }
    std::unordered_map<int, SaleState>& states() { return m_states; }

private:
    const std::set<int>& m_wanted;
    const qint64 m_at;
    std::unordered_map<int, SaleState> m_states;
    std::unordered_map<int, int> m_firstLine; // of the period found so far, per sale
};

} // namespace

std::unordered_map<int, SaleState> ReadSaleStates(FbConnection& conn, const std::vector<int>& ids,
                                                  const QDateTime& now, const JournalDay* day) {
    const std::set<int> wanted(ids.begin(), ids.end());
    StateReader reader(wanted, now);
    if (wanted.empty())
        return {};
    const int lo = *wanted.begin(), hi = *wanted.rbegin();
    if (qint64(hi) - lo < 4 * qint64(wanted.size()) + 64) {
        // Keys close together (a day's sales are mostly sold in a row): one range of keys.
        FbQuery q(conn, kStatesSelect + QStringLiteral("where d.ID_DOC between :LO and :HI"));
        q.setParam(QStringLiteral("LO"), lo);
        q.setParam(QStringLiteral("HI"), hi);
        reader.read(q);
    } else if (day) {
        // The sales of the day shown, found as the journal finds them.
        FbQuery q(conn, kStatesSelect + QStringLiteral("where ") + DocExpDayCondition());
        q.setParam(QString::fromLatin1(kDocDateParam), day->date);
        q.setParam(QString::fromLatin1(kDayBeginParam), day->begin);
        q.setParam(QString::fromLatin1(kDayEndParam), day->end);
        reader.read(q);
    }
    std::vector<int> rest;
    for (int id : wanted)
        if (!reader.states().contains(id))
            rest.push_back(id);
    if (rest.empty())
        return std::move(reader.states());
    // The others by their keys: one statement of a fixed size, run once per batch (a short batch
    // repeats its first id). Long lists of keys cost the server more than their length, so the
    // batches stay small.
    constexpr int kBatch = 20;
    QStringList params;
    for (int i = 0; i < kBatch; ++i)
        params << QStringLiteral(":ID%1").arg(i);
    FbQuery q(conn,
              kStatesSelect +
                  QStringLiteral("where d.ID_DOC in (%1)").arg(params.join(QStringLiteral(", "))));
    for (size_t from = 0; from < rest.size(); from += kBatch) {
        for (int i = 0; i < kBatch; ++i) {
            const size_t k = from + size_t(i);
            q.setParam(QStringLiteral("ID%1").arg(i), k < rest.size() ? rest[k] : rest[from]);
        }
        reader.read(q);
    }
    return std::move(reader.states());
}
