#pragma once

#include "base/Decimal.h"

#include <QList>
#include <QString>
#include <cstdint>

// One line of a fiscal receipt.
struct TKKMCheckLine {
    QString tov_name;     // goods or service name as printed
    int32_t tov_zena = 0; // price of one unit in kopecks
    int32_t tov_kol = 0;  // quantity in thousandths (1000 = one unit)

    Decimal price() const { return Decimal::kopecks(tov_zena); }
    Decimal quantity() const { return {tov_kol, 3}; }
    // Price times quantity, exact (no rounding to kopecks).
    Decimal amount() const { return {int64_t(tov_zena) * int64_t(tov_kol), 5}; }
    // Lines without a positive price and quantity count in the total but are not printed.
    bool printable() const { return tov_zena >= 1 && tov_kol >= 1; }
};

// One fiscal receipt, passed by value to the layer.
struct TKKMCheck {
    int32_t docnum = 0; // document number handed to the SPARK driver
    Decimal syma;       // amount in roubles; read only by the Shtrikh cash-in and cash-out
    QList<TKKMCheckLine> ArrStr;
};

// Receipt kinds, the first argument of KKMPrintCheck.
enum KKMCheckKind : int32_t { KKMSale = 1, KKMReturn = 2, KKMCashOut = 3, KKMCashIn = 4 };

// The receipt total in kopecks: the sum over the lines of round(price * quantity / 1000), halves
// to even. Kept in 64 bits so that no sum of 32-bit lines can overflow.
int64_t KKMCheckTotal(const TKKMCheck& check);
int64_t KKMLineSum(const TKKMCheckLine& line);
