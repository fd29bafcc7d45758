#include "operations/sales/SalesItems.h"

#include "fb/FbDataset.h"
#include "fb/FbQuery.h"
#include "operations/Goods.h"
#include "operations/RowChecks.h"
#include "operations/WallTime.h"
#include "operations/sales/SalesStatements.h"
#include "operations/sales/SalesTexts.h"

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
    static const std::vector<int> none;
    const auto it = m_subHalls.find(idZal);
    return it == m_subHalls.end() ? none : it->second;
}

QStringList SalesHalls::positionCaptions() const {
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

SalesHalls ReadSalesHalls(FbConnection& conn) {
    FbQuery q(conn, QStringLiteral("select * from spr_zal order by idx, name"));
    q.exec();
    const int id = q.fieldIndex(QStringLiteral("ID_ZAL")),
              upper = q.fieldIndex(QStringLiteral("ID_UPPER")),
              name = q.fieldIndex(QStringLiteral("NAME")),
              equip = q.fieldIndex(QStringLiteral("ID_EQUIP"));
    std::vector<SalesHall> halls;
    while (q.next())
        halls.push_back({q.value(id).toInt(), q.value(upper).toInt(), q.value(name).toString(),
                         q.value(equip).toInt()});
    return SalesHalls(std::move(halls));
}

namespace {

// A sale row read through a getter of its fields, whatever holds it.
template <class Get> SaleSpan spanOf(const Get& get) {
    SaleSpan s;
    s.idDoc = get("ID_DOC").toInt();
    s.idZal = get("ID_ZAL").toInt();
    s.deleted = get("IS_DEL").toInt() == 1;
    s.begin = get("DATETIME_BEG").toDateTime();
    s.end = get("DATETIME_END").toDateTime();
    s.komment = get("KOMMENT").toString();
    s.debt = get("SYMA_DOLG").toExactDecimal();
    return s;
}

} // namespace

std::vector<SaleSpan> SaleSpansOf(const FbDataset& ds) {
    std::vector<SaleSpan> out;
    if (!ds.isOpen())
        return out;
    out.reserve(size_t(ds.rowCount()));
    for (int r = 0; r < ds.rowCount(); ++r)
        out.push_back(spanOf(
            [&](const char* f) { return ds.value(r, ds.fieldIndex(QString::fromLatin1(f))); }));
    return out;
}

std::vector<SaleSpan> ReadSaleSpans(FbConnection& conn, const JournalDay& day) {
    FbQuery q(conn, DocExpStatements().select);
    q.setParam(QString::fromLatin1(kDocDateParam), day.date);
    q.setParam(QString::fromLatin1(kDayBeginParam), day.begin);
    q.setParam(QString::fromLatin1(kDayEndParam), day.end);
    q.exec();
    std::vector<SaleSpan> out;
    while (q.next())
        out.push_back(spanOf([&](const char* f) { return q.value(QString::fromLatin1(f)); }));
    return out;
}

std::vector<SaleItem> BuildSaleItems(const std::vector<SaleSpan>& sales, const SalesHalls& halls,
                                     const JournalDay& day, bool showComment) {
    const WallSeconds dayBegin = toWallSeconds(day.begin);
    const WallSeconds ownHallLimit = dayBegin + 24 * kSecondsPerHour;
    const QDateTime ownHallEnd = day.beginPlusHours(25);
    std::vector<SaleItem> items;
    for (const SaleSpan& s : sales) {
        if (s.deleted || !s.begin.isValid())
            continue;
        SaleItem it;
        it.hint = s.komment;
        it.caption = ShortDecimalText(s.debt);
        if (showComment)
            it.caption += QLatin1Char(' ') + s.komment;
        it.tag = s.idDoc;
        it.start = toWallSeconds(s.begin) < dayBegin ? day.begin : s.begin;
        const int own = halls.positionOf(s.idZal);
        if (own >= 0) {
            it.position = own;
            it.end = toWallSeconds(s.end) <= ownHallLimit ? s.end : ownHallEnd;
            items.push_back(it);
        }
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
    if (PostBringsValue(line, table, keys, QStringLiteral("ID_TOV"))) {
        const FbValue idTov = line.field(QStringLiteral("ID_TOV"));
        FbQuery q(line.connection(), line.transaction(),
                  QStringLiteral("select NAME from SPR_TOV where ID_TOV = :ID_TOV"));
        q.setParam(QStringLiteral("ID_TOV"), idTov.isNull() ? FbValue(0) : idTov);
        q.exec();
        if (idTov.isNull() || !q.next())
            throw FbError(QString::fromUtf8(GoodsLineTexts::kNoGoods));
        const QString name = q.value(0).toString();
        q.close();
        if (GoodsHasChildren(line.connection(), idTov.toInt()))
            throw FbError(QString::fromUtf8(GoodsLineTexts::kGroup).arg(name));
    }
    RefuseNegativePrice(line, table, keys, QStringLiteral("ZENA"));
}
