/*
 * Drives the goods list through a scripted card and checks what reaches the database, the action
 * log and the error list. Each list test wires the production hooks by hand: defaults for a new
 * record, then either the price check before posting or the log writer after applying. The s.card
 * callback plays the user filling in the card, and it runs again when a post is refused, so a test
 * can type a wrong value first and a right one next. Item ids are expected to start at 1 in a
 * fresh database, and the list stays on the row it last added or copied, so the order of calls
 * matters.
 */
#include "ScriptedList.h"
#include "fb/FbQuery.h"
#include "operations/Goods.h"
#include "operations/RowChecks.h"

#include <gtest/gtest.h>

namespace {

// The user action rows another workstation sees: "code:id:name".
QString loggedActions(const FbTestDb& db) {
    // In SQL a null operand makes the whole concatenation null, hence the coalesce on the two
    // optional texts. Rows come in ID_REG order and are joined by a space, so while no name holds
    // a space, the number of spaces is the number of rows less one.
    return CommittedRows(db, QStringLiteral("select VID || ':' || ID_OBJ_ZAG || ':' || "
                                            "OBJ_ZAG_NAME || ':' || ID_OBJ_CNT || "
                                            "coalesce(KOMMENT, '') || coalesce(OBJ_CNT_NAME, '') "
                                            "from LOG_USER_MONITOR order by ID_REG"))
        .join(u' ');
}

} // namespace

TEST(GoodsList, EveryChangeOfAnItemIsLoggedWithItAndOnlyWhenItHappens) {
    ScriptedList s(GoodsListDefinition());
    FbConnection& conn = s.db().conn();
    TListController& list = s.list();
    list.onNewRecord = [](FbDataset& d) { SetNewGoodsDefaults(d, 0); };
    list.afterApply = [&conn](TListController::Change c, const TListController::Row& row) {
        WriteGoodsLog(conn, c, row);
    };
    // The order here is the order of the values between the bars in the expected strings below.
    const QStringList columns{"ID_UPPER",          "NAME",    "VID", "IS_HIDE", "USE_VID", "DEPNO",
                              "USE_ID_TOV_SHTRAF", "ZENA_EXP"};

    s.card = [](FbDataset& d) {
        d.setField("NAME", QStringLiteral("Бар"));
        d.setField("ZENA_EXP", Decimal{25000, 2});
    };
    ASSERT_TRUE(list.add());
    // The card sets only the name and the price; the other six values must be there without it.
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("0|Бар|0|0|0|1|0|250.00"));
    ASSERT_TRUE(list.copy());
    EXPECT_EQ(s.stored(columns, 2), QStringLiteral("0|Бар|0|0|0|1|0|250.00"));
    s.card = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Чай")); };
    // Acts on item 2, the copy just made, so item 1 keeps its name and can serve as the parent.
    ASSERT_TRUE(list.change());
    ASSERT_TRUE(list.changeFields({{QStringLiteral("ID_UPPER"), 1}})); // a drop under Бар
    EXPECT_EQ(s.stored(columns, 2), QStringLiteral("1|Чай|0|0|0|1|0|250.00"));
    EXPECT_TRUE(GoodsHasChildren(conn, 1));
    EXPECT_FALSE(GoodsHasChildren(conn, 2));
    ASSERT_TRUE(list.remove());
    // Five rows for five changes: a copy logs 2001 like an add, and a move logs 2002 like an edit
    // on the card. Each row carries the name after its change, so item 2 appears first as Бар and
    // then as Чай.
    EXPECT_EQ(loggedActions(s.db()),
              QStringLiteral("2001:1:Бар:0 2001:2:Бар:0 2002:2:Чай:0 2002:2:Чай:0 2003:2:Чай:0"));

    // A change the database refuses leaves no row of it.
    auto other = s.db().attachAgain();
    // The second connection leaves this update uncommitted, so it holds the row and the list's own
    // update of item 1 runs into a conflict.
    FbQuery(*other, QStringLiteral("update SPR_TOV set NAME = 'занят' where ID_TOV = 1")).exec();
    list.dataset().locate("ID_TOV", 1);
    EXPECT_FALSE(list.changeFields({{QStringLiteral("IS_HIDE"), 1}}));
    other->defaultTransaction().rollback();
    // loggedActions reads committed rows, so a stray log row must be committed first or the check
    // below could not see it.
    conn.defaultTransaction().commitRetaining();
    EXPECT_EQ(s.errors.size(), 1);
    // Four spaces mean the same five rows as before the refused change.
    EXPECT_EQ(loggedActions(s.db()).count(u' '), 4);
}

TEST(GoodsList, KindsShowTheirCaptions) {
    const char* expected[] = {"Товар", "Услуга", "Абонемент", "Прокат", "Посещение"};
    for (int vid = 0; vid < 5; ++vid)
        EXPECT_EQ(GoodsKindCaption(vid), QString::fromUtf8(expected[vid]));
    // A kind without a caption is shown as its number.
    EXPECT_EQ(GoodsKindCaption(7), QStringLiteral("7"));
    EXPECT_EQ(GoodsKindCardCaptions().size(), 2u);
    EXPECT_EQ(GoodsMonitorCaption(QStringLiteral("Чай")),
              QStringLiteral("Изменение карточки товара/услуги Чай"));
    // The same codes the log test above finds for adding, changing and removing.
    EXPECT_EQ(GoodsMonitorCodes(), (QList<int>{2001, 2002, 2003}));
}

TEST(GoodsList, ANegativePriceIsRefusedWhenTypedAndAPriceStoredBeforeIsLeftAlone) {
    ScriptedList s(GoodsListDefinition());
    TListController& list = s.list();
    list.onNewRecord = [](FbDataset& d) { SetNewGoodsDefaults(d, 0); };
    list.beforePost = [](FbDataset& d) { CheckGoodsItem(d); };
    const QStringList columns{"NAME", "ZENA_EXP"};
    int cards = 0;
    // As typed first; once refused, put right on the card shown again.
    auto typed = [&](Decimal first) {
        // Both are reset on each call, so the counts and errors checked afterwards belong to one
        // operation. The card captures the counter by reference because it must survive from the
        // refused run to the next.
        cards = 0;
        s.errors.clear();
        s.card = [&cards, first](FbDataset& d) {
            d.setField("NAME", QStringLiteral("Чай"));
            d.setField("ZENA_EXP", ++cards == 1 ? first : Decimal{5000, 2});
        };
    };
    typed({-5000, 2});
    ASSERT_TRUE(list.add());
    EXPECT_EQ(s.errors, QStringList{kNegativePrice});
    // One refusal and one accepted retry; the -50.00 typed first never reaches the table.
    EXPECT_EQ(cards, 2);
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("Чай|50.00"));
    // Free of charge is a price.
    typed({0, 2});
    ASSERT_TRUE(list.copy());
    EXPECT_TRUE(s.errors.isEmpty());
    EXPECT_EQ(s.stored(columns, 2), QStringLiteral("Чай|0.00"));
    // One kopeck below zero, the nearest value to the 0.00 accepted just above.
    typed({-1, 2});
    ASSERT_TRUE(list.change());
    EXPECT_EQ(s.errors, QStringList{kNegativePrice});
    EXPECT_EQ(s.stored(columns, 2), QStringLiteral("Чай|50.00"));

    // A price an older version stored below 0 does not stop a move or a new name.
    FbQuery(s.db().conn(), QStringLiteral("update SPR_TOV set ZENA_EXP = -1 where ID_TOV = 1"))
        .exec();
    // The update went past the list, so the list has to reload and find item 1 again before it
    // works with the new price.
    s.db().conn().defaultTransaction().commitRetaining();
    list.refresh();
    ASSERT_TRUE(list.dataset().locate("ID_TOV", 1));
    s.errors.clear();
    EXPECT_TRUE(list.changeFields({{QStringLiteral("ID_UPPER"), 2}}));
    // Sets the name only. The price stays as stored, and the check must let it through because
    // this edit did not touch it.
    s.card = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Чай черный")); };
    ASSERT_TRUE(list.change());
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
    // The SQL wrote whole units, so the untouched price reads -1.00, not -0.01.
    EXPECT_EQ(s.stored(columns, 1), QStringLiteral("Чай черный|-1.00"));
}

TEST(GoodsList, ANewItemNeedsAPriceAndOneStoredWithoutItKeepsTakingChanges) {
    ScriptedList s(GoodsListDefinition());
    TListController& list = s.list();
    list.onNewRecord = [](FbDataset& d) { SetNewGoodsDefaults(d, 0); };
    list.beforePost = [](FbDataset& d) { CheckGoodsItem(d); };
    int cards = 0;
    // No price on the first card; 0 typed on the card shown again.
    s.card = [&cards](FbDataset& d) {
        d.setField("NAME", QStringLiteral("Полотенце"));
        // Leaves the price unset on the first run, which is refused, while an explicit 0 on the
        // second is accepted: a missing price and a zero price are different things.
        if (++cards > 1)
            d.setField("ZENA_EXP", Decimal{0, 2});
    };
    ASSERT_TRUE(list.add());
    EXPECT_EQ(s.errors, QStringList{kGoodsPriceRequired});
    EXPECT_EQ(cards, 2);
    EXPECT_EQ(s.stored({"NAME", "ZENA_EXP"}, 1), QStringLiteral("Полотенце|0.00"));

    // An older version stored it without a price: a new name is taken, a copy asks for one.
    FbQuery(s.db().conn(), QStringLiteral("update SPR_TOV set ZENA_EXP = null where ID_TOV = 1"))
        .exec();
    s.db().conn().defaultTransaction().commitRetaining();
    list.refresh();
    ASSERT_TRUE(list.dataset().locate("ID_TOV", 1));
    s.errors.clear();
    s.card = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Полотенце большое")); };
    ASSERT_TRUE(list.change());
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
    cards = 0;
    // The name is not set here, so the one expected below comes from the copied item. The missing
    // price is copied too, but the copy is a new item and must be given one, unlike the renamed
    // original.
    s.card = [&cards](FbDataset& d) {
        if (++cards > 1)
            d.setField("ZENA_EXP", Decimal{15000, 2});
    };
    ASSERT_TRUE(list.copy());
    EXPECT_EQ(s.errors, QStringList{kGoodsPriceRequired});
    EXPECT_EQ(s.stored({"NAME", "ZENA_EXP"}, 2), QStringLiteral("Полотенце большое|150.00"));
}
