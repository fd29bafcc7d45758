#pragma once

#include "fb/FbConnection.h"

#include <QDate>

// A year of sales on a database built from basa.sql, the data of the benchmarks that need a
// database in use: 50 halls, 30,000 sales, each with its main period, some with an extension,
// a goods line and payments.
namespace yearofsales {

constexpr int kHalls = 50;
constexpr int kSales = 30000;
constexpr int kDays = 365;
inline const QDate kFirstDay(2025, 1, 1);

// Adds the halls and sales through the connection's default transaction and commits them.
void Fill(FbConnection& c);

} // namespace yearofsales
