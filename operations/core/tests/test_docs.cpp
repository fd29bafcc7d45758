// Sale totals and span recomputed from the periods, goods lines and payments.
#include "OperTestDb.h"

namespace {

class Docs : public OperDbTest {
protected:
    // A bound parameter can stand only for a value, so the column name is pasted into the SQL and
    // must be a literal from the tests. The exact decimal keeps the comparison to the kopeck, with
    // no detour through a double.
    Decimal column(int id, const char* name) {
        return scalar(QStringLiteral("select %1 from DOC_EXP where ID_DOC = :ID")
                          .arg(QString::fromLatin1(name)),
                      {{"ID", id}})
            .toExactDecimal();
    }
};

TEST_F(Docs, SumsWithReturnsAndDeletedRows) {
    struct Pay {
        int vid;
        Decimal syma;
        int isDel;
    };
    // Payments with vid 1 add, those with vid -1 subtract and rows with isDel set are skipped:
    // 1500.00 - 200.50 gives 129950. A lone return takes the total below zero, with no clamping.
    struct Case {
        const char* what;
        std::vector<Pay> pays;
        int64_t wantPlat; // kopecks
    } cases[] = {
        {"no payments", {}, 0},
        {"one payment", {{1, {150000, 2}, 0}}, 150000},
        {"payment and return", {{1, {150000, 2}, 0}, {-1, {20050, 2}, 0}}, 129950},
        {"deleted payment ignored", {{1, {150000, 2}, 0}, {1, {99999, 2}, 1}}, 150000},
        {"only a return", {{-1, {1000, 2}, 0}}, -1000},
    };
    for (const Case& c : cases) {
        const int id = addSale(freshId(), dt(2026, 12, 17, 10, 0), dt(2026, 12, 17, 12, 0));
        // 2 h at 500.00 for 3 clients less 10 %, and goods 3 x 99.99 less 10 %.
        addPeriod(id, 1, dt(2026, 12, 17, 10, 0), dt(2026, 12, 17, 12, 0), 1, {50000, 2}, {2000, 3},
                  3, {1000, 2});
        // Lasts 20 minutes but carries a quantity of 1.000; the expected 100.00 follows the
        // quantity, not the span.
        addPeriod(id, 2, dt(2026, 12, 17, 12, 0), dt(2026, 12, 17, 12, 20), 2, {10000, 2},
                  {1000, 3});
        addGoods(id, 1, {9999, 2}, {3000, 3}, {1000, 2});
        int n = 0;
        for (const Pay& p : c.pays)
            addPayment(id, ++n, p.vid, p.syma, p.isDel);
        RecalcDocSums(ctx, id);
        // 2700.00 + 100.00 + 269.97, the last being 299.97 less 10 %, 269.973 rounded to kopecks.
        // Payments must not move this total.
        EXPECT_EQ(column(id, "SYMA"), (Decimal{270000 + 10000 + 26997, 2})) << c.what;
        EXPECT_EQ(column(id, "SYMA_PLAT"), (Decimal{c.wantPlat, 2})) << c.what;
    }
}

TEST_F(Docs, SumsOfAnEmptySaleAreZero) {
    const int id = addSale(freshId());
    // Nonzero values go in first, so the zeros below prove that both columns were rewritten.
    exec(QStringLiteral("update DOC_EXP set SYMA = 5, SYMA_PLAT = 7 where ID_DOC = :ID"),
         {{"ID", id}});
    RecalcDocSums(ctx, id);
    EXPECT_EQ(column(id, "SYMA"), (Decimal{0, 2}));
    EXPECT_EQ(column(id, "SYMA_PLAT"), (Decimal{0, 2}));
}

TEST_F(Docs, TimesFromPeriodsThenSums) {
    const int id = addSale(freshId());
    addPeriod(id, 2, dt(2026, 12, 17, 12, 0), dt(2026, 12, 17, 13, 0), 2, {10000, 2}, {1000, 3});
    addPeriod(id, 1, dt(2026, 12, 17, 10, 0), dt(2026, 12, 17, 12, 0), 1, {10000, 2}, {2000, 3});
    // Ends after midnight: 01:30 is the latest end only when the date is compared too.
    addPeriod(id, 3, dt(2026, 12, 17, 23, 0), dt(2026, 12, 18, 1, 30), 3);
    EXPECT_TRUE(RecalcDocTimes(ctx, id));
    FbQuery q(conn(), QStringLiteral("select DATETIME_BEG, DATETIME_END, SYMA from DOC_EXP "
                                     "where ID_DOC = :ID"));
    q.setParam("ID", id);
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDateTime(), dt(2026, 12, 17, 10, 0));
    EXPECT_EQ(q.value(1).toDateTime(), dt(2026, 12, 18, 1, 30));
    // RecalcDocTimes must refresh the total itself, as RecalcDocSums is not called here: 100.00 x
    // 1 + 100.00 x 2.
    EXPECT_EQ(q.value(2).toExactDecimal(), (Decimal{30000, 2}));
    q.close();

    // Without periods both ends become empty.
    exec(QStringLiteral("delete from DOC_EXP_TIMES where ID_DOC = :ID"), {{"ID", id}});
    EXPECT_TRUE(RecalcDocTimes(ctx, id));
    EXPECT_TRUE(
        scalar(QStringLiteral("select DATETIME_BEG from DOC_EXP where ID_DOC = :ID"), {{"ID", id}})
            .isNull());
    EXPECT_TRUE(
        scalar(QStringLiteral("select DATETIME_END from DOC_EXP where ID_DOC = :ID"), {{"ID", id}})
            .isNull());
    EXPECT_EQ(column(id, "SYMA"), (Decimal{0, 2}));
}

} // namespace
