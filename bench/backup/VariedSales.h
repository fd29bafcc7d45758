#pragma once

#include "fb/FbConnection.h"

// A year of sales as varied as a centre's real ones, for the benchmark whose figures depend on
// how well the data compresses: halls, goods and cashiers with their own names; sales with
// clients' comments (names, phone numbers, notes) on some of them; periods of varied starts,
// lengths, prices, guests and discounts; goods lines of varied goods and quantities; payments
// and some returns of the sums the sales came to, taken by different cashiers at different
// desks; and the user action journal's rows of each sale. The same rows on every run (a fixed
// seed).
namespace variedsales {

constexpr int kHalls = 50;
constexpr int kDesks = 3;
constexpr int kSales = 30000;

// Adds the rows, `sales` sales over a year, through the connection's default transaction and
// commits them.
void Fill(FbConnection& c, int sales = kSales);

} // namespace variedsales
