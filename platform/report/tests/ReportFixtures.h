#pragma once

#include "report/ReportDataSource.h"

#include <QDate>

namespace brindova::report::fixtures {

// Sales in three halls and their lines; `sales` rows are ordered by hall as a report query
// with ORDER BY would return them.
inline QueryResult sales(int count) {
    QueryResult r;
    r.columns = {QStringLiteral("ID_DOC"), QStringLiteral("HALL"), QStringLiteral("CLIENT"),
                 QStringLiteral("SUMMA")};
    const QStringList halls = {QStringLiteral("Баня"), QStringLiteral("Сауна"),
                               QStringLiteral("Хаммам")};
    for (int i = 1; i <= count; ++i)
        r.rows.append({i, halls[(i - 1) * halls.size() / count], QStringLiteral("Клиент %1").arg(i),
                       double(i) * 100 + 0.5});
    return r;
}

inline QueryResult lines() {
    QueryResult r;
    r.columns = {QStringLiteral("ID_DOC"), QStringLiteral("NAME"), QStringLiteral("QTY")};
    r.rows.append({1, QStringLiteral("Веник"), 2});
    r.rows.append({1, QStringLiteral("Полотенце"), 1});
    r.rows.append({3, QStringLiteral("Чай"), 4});
    return r;
}

inline const char* kSalesSql = "select * from DOC_EXP where ID_SMENA = :Код_Смены order by HALL";
inline const char* kLinesSql = "select * from DOC_EXP_CNT where ID_DOC = :ID_DOC";

} // namespace brindova::report::fixtures
