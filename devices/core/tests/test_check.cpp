/*
 * Checks the arithmetic and the mapping that receipts rest on: line sums, the 64-bit total, and
 * the choice of driver from a desk's IS_KKM.
 */
#include "devices/FiscalRegisterLayer.h"
#include "devices/KKMCheck.h"

#include <gtest/gtest.h>
#include <limits>

// The sum is price times quantity over 1000: 1 x 1500 is 1.5 and 1 x 2500 is 2.5, and both give 2.
TEST(KKMCheck, LineSumsRoundHalvesToEven) {
    struct Case {
        int32_t price, quantity;
        int64_t sum;
    } cases[] = {
        {1, 500, 0},      {1, 1500, 2},       {1, 2500, 2},   {10, 1250, 12},
        {150, 2500, 375}, {1000, 1000, 1000}, {-1, 1500, -2}, {1, -2500, -2},
        {0, 1000, 0},     {333, 1, 0},        {1, 501, 1},    {1, 499, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KKMLineSum({"x", c.price, c.quantity}), c.sum) << c.price << " x " << c.quantity;
}

TEST(KKMCheck, TotalIsExactBeyond32Bits) {
    TKKMCheck check;
    const int32_t big = std::numeric_limits<int32_t>::max();
    check.ArrStr = {{"a", big, 1000}, {"b", big, 1000}, {"c", -5, 1000}};
    EXPECT_EQ(KKMCheckTotal(check), 2 * int64_t(big) - 5);
    // price * quantity itself exceeds 32 bits
    check.ArrStr = {{"a", 2'000'000, 3'000'000}};
    EXPECT_EQ(KKMCheckTotal(check), int64_t(6'000'000'000));
}

// The cases sit on both sides of each range edge: 9 and 10, 99 and 100, 104 and 105.
TEST(KKMCheck, DriverKindFromCashDeskKind) {
    struct Case {
        int32_t isKkm, kind;
    } cases[] = {{0, 0},   {1, 1},   {8, 1},   {9, 1},   {10, 0}, {99, 0},
                 {100, 2}, {101, 3}, {104, 3}, {105, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FiscalRegisterLayer::driverKindOf(c.isKkm), c.kind) << c.isKkm;
}
