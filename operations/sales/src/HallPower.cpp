/*
 * Decides which hall controllers a finished visit may release and which stay on because another
 * open visit uses them. VisitPowerRelease takes the visit's lines from DOC_EXP_POWER, or derives
 * them from the hall tree when there are none, gathers the same for the other open visits, and
 * ReleasePowered compares the two. The functions share no state but rely on one order: in a
 * VisitPower list the sub-halls come first and the visit's own hall is last.
 */
#include "operations/sales/HallPower.h"

#include "fb/FbQuery.h"

#include <algorithm>

namespace {

const PowerHall* findHall(const PowerHalls& halls, int idZal) {
    const auto it = std::find_if(halls.begin(), halls.end(),
                                 [idZal](const PowerHall& h) { return h.idZal == idZal; });
    return it == halls.end() ? nullptr : &*it;
}

} // namespace

// Sub-halls come before the visit's own hall. Entries in kept are left out, since another visit
// still needs them.
std::vector<int> PowerRelease::addresses() const {
    std::vector<int> out;
    for (const SubHallController& s : subHalls)
        out.push_back(s.address);
    if (hall)
        out.push_back(hall->address);
    return out;
}

// Takes only direct sub-halls that have a controller, then appends the hall itself even without
// one, because ReleasePowered treats the last entry as the own hall. With hall 1 (controller 5),
// hall 2 under it (controller 6) and hall 3 under it (none), idZal 1 gives 2, then 1.
VisitPower HallsPoweredBy(const PowerHalls& halls, int idZal) {
    VisitPower out;
    // A sale without a hall has no sub-halls: the top-level halls are not its.
    if (idZal > 0)
        for (const PowerHall& h : halls)
            if (h.idUpper == idZal && h.idZal != idZal && h.idEquip > 0)
                out.push_back({h.idZal, h.address, h.idEquip});
    const PowerHall* own = findHall(halls, idZal);
    if (own && own->idEquip > 0)
        out.push_back({idZal, own->address, own->idEquip});
    else
        out.push_back({idZal, 0, 0});
    return out;
}

// Returns the sale number of the first other visit that uses the same controller, or 0 when there
// is none. An entry without a controller is compared by hall number instead, so two such halls do
// not match merely because both hold 0.
int PowerKeptBy(const SubHallController& hall, const std::vector<OpenVisitPower>& others) {
    for (const OpenVisitPower& p : others)
        for (const SubHallController& c : p.halls)
            // One power output, whichever hall it feeds now: what another visit switched on
            // through another controller does not keep this one on.
            if (hall.idEquip > 0 ? c.idEquip == hall.idEquip : c.idZal == hall.idZal)
                return p.idDoc;
    return 0;
}

PowerRelease ReleasePowered(const VisitPower& mine, const std::vector<OpenVisitPower>& others) {
    PowerRelease release;
    for (size_t i = 0; i < mine.size(); ++i) {
        const SubHallController& c = mine[i];
        // Position alone marks the own hall, so reordering or filtering the list beforehand would
        // put a sub-hall in its place.
        const bool own = i + 1 == mine.size();
        if (const int by = PowerKeptBy(c, others))
            release.kept.push_back({c.idZal, c.address, by});
        else if (own)
            release.hall = c;
        else
            release.subHalls.push_back(c);
    }
    return release;
}

namespace {

std::vector<OpenVisitPower> powerByTree(const PowerHalls& halls,
                                        const std::vector<OpenVisitHall>& visits) {
    std::vector<OpenVisitPower> out;
    for (const OpenVisitHall& v : visits)
        out.push_back({v.idDoc, HallsPoweredBy(halls, v.idZal)});
    return out;
}

} // namespace

// Works from the hall tree alone and ignores recorded lines, unlike VisitPowerRelease.
PowerRelease ReleaseOnVisitEnd(const PowerHalls& halls, const std::vector<OpenVisitHall>& others,
                               int idZal) {
    return ReleasePowered(HallsPoweredBy(halls, idZal), powerByTree(halls, others));
}

// The left join keeps halls that have no controller. Sorting by id_zal fixes the order in which
// HallsPoweredBy lists sub-halls.
PowerHalls ReadPowerHalls(FbConnection& conn) {
    FbQuery q(conn, QStringLiteral("select z.id_zal, z.id_upper, e.id_equip, e.address "
                                   "from spr_zal z left join spr_equip e "
                                   "on e.id_equip = z.id_equip order by z.id_zal"));
    q.exec();
    PowerHalls out;
    while (q.next())
        out.push_back(
            {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()});
    return out;
}

// Sorting by ID_STR restores the order in which WriteVisitPower stored the list, keeping the own
// hall last.
VisitPower ReadVisitPower(FbConnection& conn, int idDoc) {
    FbQuery q(conn, QStringLiteral("select ID_ZAL, ADDRESS, ID_EQUIP from DOC_EXP_POWER "
                                   "where ID_DOC = :id_doc order by ID_STR"));
    q.setParam(QStringLiteral("id_doc"), idDoc);
    q.exec();
    VisitPower out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()});
    return out;
}

// Replaces the visit's whole record. An empty list leaves no lines, and VisitPowerRelease then
// falls back to the tree.
void WriteVisitPower(FbConnection& conn, int idDoc, const VisitPower& powered) {
    FbQuery clear(conn, QStringLiteral("delete from DOC_EXP_POWER where ID_DOC = :id_doc"));
    clear.setParam(QStringLiteral("id_doc"), idDoc);
    clear.exec();
    FbQuery insert(conn, QStringLiteral("insert into DOC_EXP_POWER (ID_DOC, ID_STR, ID_ZAL, "
                                        "ID_EQUIP, ADDRESS) values (:id_doc, :id_str, :id_zal, "
                                        ":id_equip, :address)"));
    int line = 0;
    for (const SubHallController& c : powered) {
        insert.setParam(QStringLiteral("id_doc"), idDoc);
        insert.setParam(QStringLiteral("id_str"), ++line);
        insert.setParam(QStringLiteral("id_zal"), c.idZal);
        insert.setParam(QStringLiteral("id_equip"), c.idEquip);
        insert.setParam(QStringLiteral("address"), c.address);
        insert.exec();
    }
}

std::vector<OpenVisitPower> ReadOtherOpenVisitPower(FbConnection& conn, int idDoc,
                                                    const PowerHalls& halls) {
    // Open as the panel of open visits counts it; each with its record's lines, if any.
    FbQuery q(conn, QStringLiteral("select d.id_doc, d.id_zal, p.id_str, p.id_zal, p.address, "
                                   "p.id_equip from doc_exp d "
                                   "left join doc_exp_power p on p.id_doc = d.id_doc "
                                   "where d.DATETIME_BEG_FACT is not null "
                                   "and d.DATETIME_END_FACT is null and d.is_del = 0 "
                                   "and d.id_doc <> :id_doc order by d.id_doc, p.id_str"));
    q.setParam(QStringLiteral("id_doc"), idDoc);
    q.exec();
    std::vector<OpenVisitPower> out;
    while (q.next()) {
        const int doc = q.value(0).toInt();
        // Rows of one visit are adjacent thanks to the sort by id_doc, so comparing with the last
        // entry is enough. Two lines for sale 7 and a null line for sale 9 give two entries: 7
        // with two halls, 9 with its halls from the tree.
        if (out.empty() || out.back().idDoc != doc) {
            out.push_back({doc, {}});
            // Started before the record was kept: it powers what the tree gives for its hall.
            if (q.value(2).isNull())
                out.back().halls = HallsPoweredBy(halls, q.value(1).toInt());
        }
        if (!q.value(2).isNull())
            out.back().halls.push_back(
                {q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt()});
    }
    return out;
}

PowerRelease VisitPowerRelease(FbConnection& conn, int idDoc, int idZal) {
    const PowerHalls halls = ReadPowerHalls(conn);
    VisitPower mine = ReadVisitPower(conn, idDoc);
    // An empty record means no lines were stored for this visit, not that it powered nothing.
    if (mine.empty())
        mine = HallsPoweredBy(halls, idZal);
    return ReleasePowered(mine, ReadOtherOpenVisitPower(conn, idDoc, halls));
}

PowerRelease VisitPowerRelease(FbConnection& conn, int idDoc) {
    FbQuery sale(conn, QStringLiteral("select id_zal from doc_exp where id_doc = :id_doc"));
    sale.setParam(QStringLiteral("id_doc"), idDoc);
    sale.exec();
    // An unknown sale releases nothing: the result is empty.
    if (!sale.next())
        return {};
    const int idZal = sale.value(0).toInt();
    sale.close();
    return VisitPowerRelease(conn, idDoc, idZal);
}
