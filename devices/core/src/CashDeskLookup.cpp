/*
 * Looks up a cash desk's is_kkm by its id and answers nullopt when no row matches.
 */
#include "devices/CashDeskLookup.h"

#include "fb/FbQuery.h"

std::optional<int32_t> FbCashDeskLookup::isKkm(int32_t idKassa) {
    FbQuery q(m_conn, QStringLiteral("select is_kkm from spr_kassa where id_kassa = :id_kassa"));
    q.setParam(QStringLiteral("id_kassa"), idKassa);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}
