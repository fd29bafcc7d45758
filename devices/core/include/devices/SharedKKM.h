#pragma once

#include "devices/FiscalRegisterLayer.h"

class FbConnection;

// The program's one fiscal register layer, with its start values from the program's start.
FiscalRegisterLayer& SharedKKM();

// The layer's operations on the program's connection, for the login, the main window, the cash
// desk list and the payments.
void KKMOpenKassa(const QString& cashier, FbConnection& database);
void KKMCloseKassa();
bool KKMReportX();
bool KKMReportZ();
bool KKMPrintCheck(int32_t kind, int32_t id_kassa, const TKKMCheck& check, FbConnection& database,
                   const QString& comment);
