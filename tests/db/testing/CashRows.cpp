/*
 * Inserts fixed cash reference rows, advances the shift generator, then commits.
 */
#include "CashRows.h"

#include "fb/FbKeys.h"
#include "fb/FbQuery.h"

void CashRows::Add(FbConnection& conn) {
    // The literal ids repeat the header's constants, so change both together; VID -1 marks
    // expense, 1 income.
    for (const char* sql : {"insert into SPR_SOTR (ID_SOTR, NAME) values (3, 'Кассир')",
                            "insert into SPR_KASSA (ID_KASSA, NAME) values (1, 'Сейф')",
                            "insert into SPR_KASSA (ID_KASSA, NAME) values (2, 'Бар')",
                            "insert into SPR_STAT (ID_STAT, NAME, VID) values (4, 'Аренда', -1)",
                            "insert into SPR_STAT (ID_STAT, NAME, VID) values (5, 'Размен', 1)",
                            "insert into SPR_PRED (ID_PRED, NAME) values (7, 'Ромашка')"})
        FbQuery(conn, QString::fromUtf8(sql)).exec();
    // Only the side effect matters: five draws take a new generator from 0 to 5.
    for (int i = 0; i < 5; ++i)
        fbGetNextId(conn, QStringLiteral("GEN_ID_SMENA"));
    // Retaining commits the rows but keeps the transaction context open.
    conn.defaultTransaction().commitRetaining();
}
