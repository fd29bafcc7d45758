#include "ScriptedList.h"
#include "shell/UserList.h"

#include <gtest/gtest.h>

TEST(UserList, AddCopyChangeAndDeleteReachEveryColumn) {
    ScriptedList s(UserListDefinition());
    const QStringList columns{QStringLiteral("NAME"),     QStringLiteral("DOLJ"),
                              QStringLiteral("ID_CARD"),  QStringLiteral("PASS"),
                              QStringLiteral("LAW"),      QStringLiteral("USER_LEVEL"),
                              QStringLiteral("FULL_NAME")};
    s.card = [](FbDataset& d) {
        d.setField("NAME", QStringLiteral("Кассир"));
        d.setField("DOLJ", QStringLiteral("Старший кассир"));
        d.setField("ID_CARD", 0);
        d.setField("PASS", QStringLiteral("hash"));
        d.setField("LAW", QStringLiteral("0101"));
        d.setField("USER_LEVEL", 2);
        d.setField("FULL_NAME", QStringLiteral("Кассир К."));
    };
    ASSERT_TRUE(s.list().add());
    EXPECT_EQ(s.stored(columns, 1),
              QStringLiteral("Кассир|Старший кассир|0|hash|0101|2|Кассир К."));

    s.card = [](FbDataset& d) { d.setField("NAME", QStringLiteral("Кассир 2")); };
    ASSERT_TRUE(s.list().copy());
    EXPECT_EQ(s.stored(columns, 2),
              QStringLiteral("Кассир 2|Старший кассир|0|hash|0101|2|Кассир К."));

    s.list().dataset().locate("ID_SOTR", 1);
    s.card = [](FbDataset& d) {
        d.setField("ID_CARD", 77);
        d.setField("LAW", QStringLiteral("1111"));
        d.setField("USER_LEVEL", 5);
    };
    ASSERT_TRUE(s.list().change());
    EXPECT_EQ(s.stored(columns, 1),
              QStringLiteral("Кассир|Старший кассир|77|hash|1111|5|Кассир К."));
    // The refresh statement brought the row back as the database holds it.
    EXPECT_EQ(s.list().dataset().field("ID_CARD").toInt(), 77);

    ASSERT_TRUE(s.list().remove());
    EXPECT_EQ(s.stored(columns, 1), QString());
    EXPECT_EQ(s.list().dataset().rowCount(), 1);
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(u'\n').toStdString();
}
