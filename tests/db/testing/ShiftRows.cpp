/*
 * Empties the shifts table or fills it with shifts at given moments, keeping the generator in step
 * with the rows; the two helpers leave the commit to the caller.
 */
#include "ShiftRows.h"

#include "fb/FbQuery.h"

ShiftTestDb::ShiftTestDb() {
    loadStructure();
    runScript(QStringLiteral("alter trigger SPR_SMENA_BI inactive;\n"));
    // Firebird switches the trigger off only at commit, so this precedes any shift placed.
    conn().defaultTransaction().commit();
}

void ClearShifts(FbConnection& conn) {
    FbQuery(conn, QStringLiteral("delete from SPR_SMENA")).exec();
    FbQuery(conn, QStringLiteral("set generator GEN_ID_SMENA to 0")).exec();
}

void PlaceShift(FbConnection& conn, int id, const QDateTime& start, const QString& sotr) {
    FbQuery(conn, QStringLiteral("set generator GEN_ID_SMENA to %1").arg(id)).exec();
    FbQuery ins(conn, QStringLiteral("insert into SPR_SMENA (ID_SMENA, DATETIME_BEG, SOTR_NAME) "
                                     "values (:ID, :B, :S)"));
    ins.setParam(QStringLiteral("ID"), id);
    ins.setParam(QStringLiteral("B"), start.isValid() ? FbValue(start) : FbValue());
    ins.setParam(QStringLiteral("S"), sotr);
    ins.exec();
}
