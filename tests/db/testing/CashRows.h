#pragma once

#include "fb/FbConnection.h"

// The reference rows the cash tests name, committed: the employee "Кассир", the desks "Сейф"
// and "Бар", the expense item "Аренда", the income item "Размен", the counterparty "Ромашка",
// and five shifts opened before (the current shift is 5 in a new database).
namespace CashRows {
constexpr int kCashier = 3, kSafe = 1, kBar = 2, kRent = 4, kChange = 5, kRomashka = 7;
void Add(FbConnection& conn);
} // namespace CashRows
