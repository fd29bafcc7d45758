#pragma once

#include <QString>
#include <QStringList>

class FbDataset;

// Checks that the saves of the reference books and documents run on a row about to be posted.
// Only what the post brings is judged: a row stored before such a check keeps being changed in
// its other columns.

// True when posting the dataset's row brings a new value of the (number) column: always for a
// new row; for a changed row when the value differs from what the database holds under the
// row's keys (or the row is no longer there). Read in the dataset's own transaction.
bool PostBringsValue(const FbDataset& row, const QString& table, const QStringList& keyColumns,
                     const QString& column);

inline constexpr const char* kNegativePrice = "Цена не может быть отрицательной";

// Refuses (FbError, kNegativePrice) a price column below 0 that the post brings.
void RefuseNegativePrice(const FbDataset& row, const QString& table, const QStringList& keyColumns,
                         const QString& column);
