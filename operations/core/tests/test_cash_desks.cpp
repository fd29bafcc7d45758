/*
 * Runs the cash desk list through a scripted card and compares the rows the database then holds,
 * and checks the captions of the desk kinds. s.card is what gets typed at the next showing, so it
 * must be set before add or change.
 */
#include "ScriptedList.h"
#include "operations/CashDesks.h"

#include <gtest/gtest.h>

TEST(CashDeskList, AddChangeAndDeleteReachTheDatabase) {
    ScriptedList s(CashDeskListDefinition());
    const QStringList columns{QStringLiteral("NAME"), QStringLiteral("IS_KKM"),
                              QStringLiteral("SYMA")};
    s.card = [](FbDataset& d) {
        d.setField("NAME", QStringLiteral("Бар"));
        d.setField("IS_KKM", 0);
        d.setField("SYMA", Decimal{123450, 2});
    };
    ASSERT_TRUE(s.list().add());
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("Бар|0|1234.50"));

    s.card = [](FbDataset& d) {
        d.setField("NAME", QStringLiteral("Бар у входа"));
        d.setField("IS_KKM", 100);
    };
    // SYMA is not typed this time, so 1234.50 must survive the update.
    ASSERT_TRUE(s.list().change());
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("Бар у входа|100|1234.50"));
    // The refresh statement brought the row back as the database holds it.
    EXPECT_EQ(s.list().dataset().field("SYMA").toDecimal(2), (Decimal{123450, 2}));

    ASSERT_TRUE(s.list().remove());
    EXPECT_EQ(s.stored(columns, 1), QString());
    EXPECT_EQ(s.list().dataset().rowCount(), 0);
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
}

TEST(KassaCaptions, ListAndCardDifferInThreeCaptions) {
    EXPECT_EQ(KassaKindListCaption(0), QStringLiteral("Не явлется ККМ"));
    EXPECT_EQ(KassaKindListCaption(102), QStringLiteral("Штрих. Оплата 1"));
    // Counts the kinds that the list and the card word differently; making one of the three alike
    // breaks this test.
    int differ = 0;
    for (const auto& [value, caption] : KassaKindCardCaptions())
        differ += caption != KassaKindListCaption(value);
    EXPECT_EQ(differ, 3);
    EXPECT_EQ(KassaKindCardCaptions().size(), 14u);
}
