#include "operations/sales/SaleColors.h"

#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "operations/sales/SalesDay.h"
#include "operations/sales/SalesStatements.h"

#include <algorithm>
#include <set>
#include <unordered_map>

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
    case SaleColor::Overdue:
        return overdue;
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
    case 0:
        break;
    default:
        return SaleColor::Error;
    }
    // No period holds the moment: the visit runs past its planned end, or began before its
    // planned start.
    if (sale.end.isValid() && WallMsecs(now) > WallMsecs(sale.end))
        return SaleColor::Overdue;
    if (sale.begin.isValid() && WallMsecs(now) < WallMsecs(sale.begin))
        return SaleColor::Start;
    return SaleColor::Error;
}

namespace {

// The sales' own columns; their periods are read apart, for the open sales only (the colour of
// another sale does not depend on them).
const QString kStatesSelect =
    QStringLiteral("select d.ID_DOC, d.DATETIME_BEG, d.DATETIME_BEG_FACT, d.DATETIME_END_FACT, "
                   "d.DATETIME_END from DOC_EXP d ");

// Statements over keys have one size, run once per batch (a short batch repeats its first key):
// long lists of keys cost the server more than their length.
constexpr int kBatch = 20;

QString keyList() {
    QStringList params;
    for (int i = 0; i < kBatch; ++i)
        params << QStringLiteral(":ID%1").arg(i);
    return QStringLiteral("(%1)").arg(params.join(QStringLiteral(", ")));
}

void bindBatch(FbQuery& q, const std::vector<int>& keys, size_t from) {
    for (int i = 0; i < kBatch; ++i) {
        const size_t k = from + size_t(i);
        q.setParam(QStringLiteral("ID%1").arg(i), k < keys.size() ? keys[k] : keys[from]);
    }
}

using States = std::unordered_map<int, SaleState>;

// Adds the sale of a row, read through a getter of its columns (ID_DOC, DATETIME_BEG,
// DATETIME_BEG_FACT, DATETIME_END_FACT, DATETIME_END), when it is wanted and not added yet.
template <class Column>
void addSale(const std::set<int>& wanted, States& states, const Column& column) {
    const int id = column(0).toInt();
    if (!wanted.contains(id))
        return;
    auto [it, added] = states.try_emplace(id);
    if (!added)
        return;
    SaleState& s = it->second;
    s.found = true;
    s.begin = column(1).toDateTime();
    s.beginFact = column(2).toDateTime();
    s.endFact = column(3).toDateTime();
    s.end = column(4).toDateTime();
}

// Adds the wanted sales among the rows of the statement, each once.
void readSales(FbQuery& q, const std::set<int>& wanted, States& states) {
    q.exec();
    while (q.next())
        addSale(wanted, states, [&q](int column) { return q.value(column); });
    q.close();
}

} // namespace

std::unordered_map<int, SaleState> SaleStatesOfList(const FbDataset& list,
                                                    const std::vector<int>& ids) {
    States states;
    if (!list.isOpen())
        return states;
    const std::set<int> wanted(ids.begin(), ids.end());
    const int columns[] = {list.fieldIndex(QStringLiteral("ID_DOC")),
                           list.fieldIndex(QStringLiteral("DATETIME_BEG")),
                           list.fieldIndex(QStringLiteral("DATETIME_BEG_FACT")),
                           list.fieldIndex(QStringLiteral("DATETIME_END_FACT")),
                           list.fieldIndex(QStringLiteral("DATETIME_END"))};
    for (int r = 0; r < list.rowCount(); ++r)
        addSale(wanted, states, [&](int column) { return list.value(r, columns[column]); });
    return states;
}

void ReadPeriodKinds(FbConnection& conn, std::unordered_map<int, SaleState>& states,
                     const QDateTime& now, OperStatements* prepared) {
    std::vector<int> open;
    for (const auto& [id, s] : states)
        if (s.beginFact.isValid() && !s.endFact.isValid())
            open.push_back(id);
    if (open.empty())
        return;
    std::sort(open.begin(), open.end());
    const qint64 at = WallMsecs(now);
    const QString sql = QStringLiteral("select t.ID_DOC, t.ID_STR, t.VID, t.TIME_BEG, t.TIME_END "
                                       "from DOC_EXP_TIMES t where t.ID_DOC in ") +
                        keyList();
    std::unordered_map<int, std::pair<int, int>> found; // sale: line, kind
    for (size_t from = 0; from < open.size(); from += kBatch)
        RunStatement(conn, prepared, sql, [&](FbQuery& q) {
            bindBatch(q, open, from);
            q.exec();
            while (q.next()) {
                const FbValue tb = q.value(3), te = q.value(4);
                if (tb.isNull() || te.isNull() || WallMsecs(tb.toDateTime()) > at ||
                    at > WallMsecs(te.toDateTime()))
                    continue;
                const int id = q.value(0).toInt(), line = q.value(1).toInt();
                const FbValue vid = q.value(2);
                const auto [first, none] =
                    found.try_emplace(id, line, vid.isNull() ? 0 : vid.toInt());
                if (!none && line < first->second.first)
                    first->second = {line, vid.isNull() ? 0 : vid.toInt()};
            }
            q.close();
        });
    for (const auto& [id, lineKind] : found)
        states[id].periodKind = lineKind.second;
}

std::unordered_map<int, SaleState> ReadSaleStates(FbConnection& conn, const std::vector<int>& ids,
                                                  const QDateTime& now, const JournalDay* day,
                                                  OperStatements* prepared) {
    const std::set<int> wanted(ids.begin(), ids.end());
    States states;
    if (wanted.empty())
        return states;
    const int lo = *wanted.begin(), hi = *wanted.rbegin();
    if (qint64(hi) - lo < 4 * qint64(wanted.size()) + 64) {
        // Keys close together (a day's sales are mostly sold in a row): one range of keys.
        RunStatement(conn, prepared,
                     kStatesSelect + QStringLiteral("where d.ID_DOC between :LO and :HI"),
                     [&](FbQuery& q) {
                         q.setParam(QStringLiteral("LO"), lo);
                         q.setParam(QStringLiteral("HI"), hi);
                         readSales(q, wanted, states);
                     });
    } else if (day) {
        // The sales of the day shown, found as the journal finds them.
        RunStatement(conn, prepared,
                     kStatesSelect + QStringLiteral("where ") + DocExpDayCondition(),
                     [&](FbQuery& q) {
                         q.setParam(QString::fromLatin1(kDocDateParam), day->date);
                         q.setParam(QString::fromLatin1(kDayBeginParam), day->begin);
                         q.setParam(QString::fromLatin1(kDayEndParam), day->end);
                         readSales(q, wanted, states);
                     });
    }
    std::vector<int> rest;
    for (int id : wanted)
        if (!states.contains(id))
            rest.push_back(id);
    // The others by their keys.
    const QString byKeys = kStatesSelect + QStringLiteral("where d.ID_DOC in ") + keyList();
    for (size_t from = 0; from < rest.size(); from += kBatch)
        RunStatement(conn, prepared, byKeys, [&](FbQuery& q) {
            bindBatch(q, rest, from);
            readSales(q, wanted, states);
        });
    ReadPeriodKinds(conn, states, now, prepared);
    return states;
}
