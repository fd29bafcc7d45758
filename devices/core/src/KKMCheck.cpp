/*
 * Adds up a receipt in whole kopecks, rounding each line before summing.
 */
#include "devices/KKMCheck.h"

int64_t KKMLineSum(const TKKMCheckLine& line) {
    const int64_t p = int64_t(line.tov_zena) * int64_t(line.tov_kol); // fits: 31 + 31 bits
    // 2500 gives q = 2, r = 500 and stays 2; 3500 gives q = 3 and becomes 4.
    int64_t q = p / 1000;
    int64_t r = p % 1000; // same sign as p
    if (r > 500 || (r == 500 && (q % 2 != 0)))
        ++q;
    else if (r < -500 || (r == -500 && (q % 2 != 0)))
        --q;
    return q;
}

int64_t KKMCheckTotal(const TKKMCheck& check) {
    int64_t total = 0;
    for (const TKKMCheckLine& l : check.ArrStr)
        total += KKMLineSum(l);
    return total;
}
