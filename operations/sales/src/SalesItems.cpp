/*
 * Turns sale rows into the items the journal draws, and checks a goods line before it is posted.
 * The order in which the halls are read gives each hall its position. Sales come either from the
 * open dataset or from a separate query, and both readers share one row conversion. BuildSaleItems
 * then places a sale in its own hall and in the halls directly under it, so one sale can give
 * several items or none.
 */
#include "operations/sales/SalesItems.h"

#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "operations/Goods.h"
#include "operations/RowChecks.h"
#include "operations/WallTime.h"
#include "operations/sales/SalesStatements.h"
#include "operations/sales/SalesTexts.h"

#include <map>
#include <utility>

// A hall's position is its index in the given vector, so the order of the rows matters. If an id
// occurs twice, emplace keeps the first position. Only direct children are linked: with hall 1
// above 2 and 2 above 3, subHallsOf(1) gives just 2.
SalesHalls::SalesHalls(std::vector<SalesHall> halls) : m_halls(std::move(halls)) {
    for (int i = 0; i < count(); ++i) {
        const SalesHall& h = m_halls[size_t(i)];
        m_position.emplace(h.id, i);
        // 0 links to no hall: the halls at the top lie inside none, and a sale without a hall
        // has no sub-halls.
        if (h.idUpper != 0)
            m_subHalls[h.idUpper].push_back(h.id);
    }
}

int SalesHalls::positionOf(int idZal) const {
    const auto it = m_position.find(idZal);
    return it == m_position.end() ? -1 : it->second;
}

const std::vector<int>& SalesHalls::subHallsOf(int idZal) const {
    // One shared empty vector lets a hall without sub-halls be answered by reference, without
    // adding an entry to m_subHalls.
    static const std::vector<int> none;
    const auto it = m_subHalls.find(idZal);
    return it == m_subHalls.end() ? none : it->second;
}

QStringList SalesHalls::positionCaptions() const {
    // This caption stands ahead of the halls, so the hall at position i has caption i + 1.
    QStringList captions{QStringLiteral("Номера")};
    for (const SalesHall& h : m_halls)
        captions << h.name;
    return captions;
}

std::vector<int> SalesHalls::ids() const {
    std::vector<int> out;
    out.reserve(m_halls.size());
    for (const SalesHall& h : m_halls)
        out.push_back(h.id);
    return out;
}

SalesHalls ReadSalesHalls(FbConnection& conn, OperStatements* prepared) {
    return RunStatement(conn, prepared, QStringLiteral("select * from spr_zal order by idx, name"),
                        [](FbQuery& q) {
                            q.exec();
                            const int id = q.fieldIndex(QStringLiteral("ID_ZAL")),
                                      upper = q.fieldIndex(QStringLiteral("ID_UPPER")),
                                      name = q.fieldIndex(QStringLiteral("NAME")),
                                      equip = q.fieldIndex(QStringLiteral("ID_EQUIP"));
                            std::vector<SalesHall> halls;
                            while (q.next())
                                halls.push_back({q.value(id).toInt(), q.value(upper).toInt(),
                                                 q.value(name).toString(), q.value(equip).toInt()});
                            return SalesHalls(std::move(halls));
                        });
}

namespace {

// The columns of a sale row, found once for all rows.
struct SpanColumns {
    int id, zal, del, begin, end, komment, debt;

    template <class IndexOf> static SpanColumns of(const IndexOf& index) {
        return {index("ID_DOC"),       index("ID_ZAL"),  index("IS_DEL"),   index("DATETIME_BEG"),
                index("DATETIME_END"), index("KOMMENT"), index("SYMA_DOLG")};
    }
};

// A sale row read through a getter of its columns, whatever holds it.
template <class Get> SaleSpan spanOf(const SpanColumns& c, const Get& get) {
    SaleSpan s;
    s.idDoc = get(c.id).toInt();
    s.idZal = get(c.zal).toInt();
    // Only the value 1 marks a sale as deleted; BuildSaleItems drops such sales.
    s.deleted = get(c.del).toInt() == 1;
    s.begin = get(c.begin).toDateTime();
    s.end = get(c.end).toDateTime();
    s.komment = get(c.komment).toString();
    s.debt = get(c.debt).toExactDecimal();
    return s;
}

} // namespace

std::vector<SaleSpan> SaleSpansOf(const FbDataset& ds) {
    std::vector<SaleSpan> out;
    // A list that is not open gives no sales, and its columns are not looked up.
    if (!ds.isOpen())
        return out;
    const SpanColumns c =
        SpanColumns::of([&](const char* f) { return ds.fieldIndex(QString::fromLatin1(f)); });
    out.reserve(size_t(ds.rowCount()));
    for (int r = 0; r < ds.rowCount(); ++r)
        out.push_back(spanOf(c, [&](int column) { return ds.value(r, column); }));
    return out;
}

// Takes the same select and day parameters as the journal's list but runs them in its own FbQuery,
// so the list's current row and an edit in progress on it stay as they are.
std::vector<SaleSpan> ReadSaleSpans(FbConnection& conn, const JournalDay& day) {
    FbQuery q(conn, DocExpStatements().select);
    q.setParam(QString::fromLatin1(kDocDateParam), day.date);
    q.setParam(QString::fromLatin1(kDayBeginParam), day.begin);
    q.setParam(QString::fromLatin1(kDayEndParam), day.end);
    q.exec();
    const SpanColumns c =
        SpanColumns::of([&](const char* f) { return q.fieldIndex(QString::fromLatin1(f)); });
    std::vector<SaleSpan> out;
    while (q.next())
        out.push_back(spanOf(c, [&](int column) { return q.value(column); }));
    return out;
}

std::vector<SaleItem> BuildSaleItems(const std::vector<SaleSpan>& sales, const SalesHalls& halls,
                                     const JournalDay& day, bool showComment) {
    const WallSeconds dayBegin = toWallSeconds(day.begin);
    // The limit and the replacement lie an hour apart. With a day from 08:00, an own-hall item
    // ending by 08:00 the next day keeps its end, while one ending at 08:30 or at noon gets 09:00.
    const WallSeconds ownHallLimit = dayBegin + 24 * kSecondsPerHour;
    const QDateTime ownHallEnd = day.beginPlusHours(25);
    // A day's debts are mostly a few amounts: each is written out once.
    std::map<std::pair<int64_t, int>, QString> debtTexts;
    std::vector<SaleItem> items;
    for (const SaleSpan& s : sales) {
        if (s.deleted || !s.begin.isValid())
            continue;
        SaleItem it;
        it.hint = s.komment;
        // The key is the units together with the scale, so amounts equal in value but different in
        // scale are written out separately.
        auto debt = debtTexts.find({s.debt.units, s.debt.scale});
        if (debt == debtTexts.end())
            debt =
                debtTexts.emplace(std::pair{s.debt.units, s.debt.scale}, MoneyText(s.debt)).first;
        it.caption = debt->second;
        if (showComment)
            it.caption += QLatin1Char(' ') + s.komment;
        it.tag = s.idDoc;
        // A sale begun before the day is drawn from the day's start: with a day from 08:00, a
        // begin of 06:00 becomes 08:00.
        it.start = toWallSeconds(s.begin) < dayBegin ? day.begin : s.begin;
        const int own = halls.positionOf(s.idZal);
        if (own >= 0) {
            it.position = own;
            it.end = toWallSeconds(s.end) <= ownHallLimit ? s.end : ownHallEnd;
            items.push_back(it);
        }
        // The same item is reused: push_back has already copied it, so a new position and end
        // leave the own-hall item alone. Sub-hall items take the sale's end as it is, without the
        // own-hall cut. This loop also runs when the sale's own hall has no position.
        for (int sub : halls.subHallsOf(s.idZal)) {
            const int position = halls.positionOf(sub);
            if (position < 0)
                continue;
            it.position = position;
            it.end = s.end;
            items.push_back(it);
        }
    }
    return items;
}

void CheckGoodsLine(const FbDataset& line) {
    const QString table = QStringLiteral("DOC_EXP_CNT");
    const QStringList keys{QStringLiteral("ID_DOC"), QStringLiteral("ID_STR")};
    // The goods are looked up only when PostBringsValue reports ID_TOV; the price check at the end
    // does not depend on it.
    if (PostBringsValue(line, table, keys, QStringLiteral("ID_TOV"))) {
        const FbValue idTov = line.field(QStringLiteral("ID_TOV"));
        FbQuery q(line.connection(), line.transaction(),
                  QStringLiteral("select NAME from SPR_TOV where ID_TOV = :ID_TOV"));
        // A null id is sent as 0, but the test below refuses it before fetching a row, so the
        // outcome does not depend on whether goods with id 0 exist.
        q.setParam(QStringLiteral("ID_TOV"), idTov.isNull() ? FbValue(0) : idTov);
        q.exec();
        if (idTov.isNull() || !q.next())
            throw FbError(QString::fromUtf8(GoodsLineTexts::kNoGoods));
        // The name is copied out before the query is closed, because the message about a group
        // needs it.
        const QString name = q.value(0).toString();
        q.close();
        if (GoodsHasChildren(line.connection(), idTov.toInt()))
            throw FbError(QString::fromUtf8(GoodsLineTexts::kGroup).arg(name));
    }
    RefuseNegativePrice(line, table, keys, QStringLiteral("ZENA"));
}
