#include "operations/sales/HallPower.h"

#include "fb/FbQuery.h"

#include <algorithm>

namespace {

const PowerHall* findHall(const PowerHalls& halls, int idZal) {
    const auto it = std::find_if(halls.begin(), halls.end(),
                                 [idZal](const PowerHall& h) { return h.idZal == idZal; });
    return it == halls.end() ? nullptr : &*it;
}

// What one open visit keeps on: its halls, and the controllers behind them.
struct Powered {
    int idDoc = 0;
    std::vector<int> halls;
    std::vector<int> equips;
};

} // namespace

std::vector<int> PowerRelease::addresses() const {
    std::vector<int> out;
    for (const SubHallController& s : subHalls)
        out.push_back(s.address);
    if (hall)
        out.push_back(hall->address);
    return out;
}

std::vector<SubHallController> HallsPoweredBy(const PowerHalls& halls, int idZal) {
    std::vector<SubHallController> out;
    // A sale without a hall has no sub-halls: the top-level halls are not its.
    if (idZal > 0)
        for (const PowerHall& h : halls)
            if (h.idUpper == idZal && h.idZal != idZal && h.idEquip > 0)
                out.push_back({h.idZal, h.address});
    const PowerHall* own = findHall(halls, idZal);
    out.push_back({idZal, own && own->idEquip > 0 ? own->address : 0});
    return out;
}

PowerRelease ReleaseOnVisitEnd(const PowerHalls& halls, const std::vector<OpenVisitHall>& others,
                               int idZal) {
    std::vector<Powered> powered;
    for (const OpenVisitHall& v : others) {
        Powered p{v.idDoc, {}, {}};
        for (const SubHallController& c : HallsPoweredBy(halls, v.idZal)) {
            p.halls.push_back(c.idZal);
            if (const PowerHall* h = findHall(halls, c.idZal); h && h->idEquip > 0)
                p.equips.push_back(h->idEquip);
        }
        powered.push_back(std::move(p));
    }
    const auto keeper = [&](const SubHallController& c) {
        const PowerHall* h = findHall(halls, c.idZal);
        const int equip = h ? h->idEquip : 0;
        for (const Powered& p : powered) {
            const bool sameHall = std::count(p.halls.begin(), p.halls.end(), c.idZal) > 0;
            const bool sameController =
                equip > 0 && std::count(p.equips.begin(), p.equips.end(), equip) > 0;
            if (sameHall || sameController)
                return p.idDoc;
        }
        return 0;
    };

    PowerRelease release;
    std::vector<SubHallController> mine = HallsPoweredBy(halls, idZal);
    const SubHallController own = mine.back();
    mine.pop_back();
    for (const SubHallController& c : mine) {
        if (const int by = keeper(c))
            release.kept.push_back({c.idZal, c.address, by});
        else
            release.subHalls.push_back(c);
    }
    if (const int by = keeper(own))
        release.kept.push_back({own.idZal, own.address, by});
    else
        release.hall = own;
    return release;
}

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

std::vector<OpenVisitHall> ReadOtherOpenVisits(FbConnection& conn, int idDoc) {
    // Open as the panel of open visits counts it.
    FbQuery q(conn, QStringLiteral("select id_doc, id_zal from doc_exp "
                                   "where DATETIME_BEG_FACT is not null "
                                   "and DATETIME_END_FACT is null and is_del = 0 "
                                   "and id_doc <> :id_doc order by id_doc"));
    q.setParam(QStringLiteral("id_doc"), idDoc);
    q.exec();
    std::vector<OpenVisitHall> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toInt()});
    return out;
}

PowerRelease VisitPowerRelease(FbConnection& conn, int idDoc, int idZal) {
    return ReleaseOnVisitEnd(ReadPowerHalls(conn), ReadOtherOpenVisits(conn, idDoc), idZal);
}

PowerRelease VisitPowerRelease(FbConnection& conn, int idDoc) {
    FbQuery sale(conn, QStringLiteral("select id_zal from doc_exp where id_doc = :id_doc"));
    sale.setParam(QStringLiteral("id_doc"), idDoc);
    sale.exec();
    if (!sale.next())
        return {};
    const int idZal = sale.value(0).toInt();
    sale.close();
    return VisitPowerRelease(conn, idDoc, idZal);
}
