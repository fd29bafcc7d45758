/*
 * Forwards the program's register calls to one shared layer, wrapping the connection in a
 * temporary FbCashDeskLookup where desks are read.
 */
#include "devices/SharedKKM.h"

FiscalRegisterLayer& SharedKKM() {
    // Built on the first call and kept until the program exits, so state set by one caller is seen
    // by the others.
    static FiscalRegisterLayer layer;
    return layer;
}

void KKMOpenKassa(const QString& cashier, FbConnection& database) {
    FbCashDeskLookup desks(database);
    SharedKKM().KKMOpenKassa(cashier, desks);
}

void KKMCloseKassa() {
    SharedKKM().KKMCloseKassa();
}

bool KKMReportX() {
    return SharedKKM().KKMReportX();
}

bool KKMReportZ() {
    return SharedKKM().KKMReportZ();
}

bool KKMPrintCheck(int32_t kind, int32_t id_kassa, const TKKMCheck& check, FbConnection& database,
                   const QString& comment) {
    FbCashDeskLookup desks(database);
    return SharedKKM().KKMPrintCheck(kind, id_kassa, check, desks, comment);
}
