#pragma once

#include "fb/FbConnection.h"

#include <QDate>

// A year of sales on a database built from basa.sql, the data of the benchmarks that need a
// database in use: by default 50 halls and 30,000 sales over 365 days, each with its main
// period, some with an extension, a goods line and payments. Sales go round the halls, one a
// day each (10:00-12:00), and once every hall has one on every day, a second round overnight
// (22:00-01:00); so a day has sales / days sales, spread over the halls. The goods lines name
// one goods item and the payments one cash desk, both made here.
namespace yearofsales {

struct Sizes {
    int halls = 50;
    int sales = 30000;
    int days = 365;
};
inline const QDate kFirstDay(2025, 1, 1);

// Adds the halls and sales through the connection's default transaction and commits them.
void Fill(FbConnection& c, const Sizes& sizes = {});

} // namespace yearofsales
