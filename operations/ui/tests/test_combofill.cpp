/*
 * Checks that filling a combo box replaces its old entries with label and key pairs, and that
 * lookups by key report a miss instead of keeping a stale choice.
 */
#include "operations/ui/ComboFill.h"

#include <QApplication>
#include <QComboBox>
#include <gtest/gtest.h>

namespace {

TEST(ComboFill, ReplacesItemsAndKeepsKeys) {
    QComboBox combo;
    combo.addItem(QStringLiteral("старое"), 99);
    FillCombo(
        combo,
        {{QStringLiteral("Все"), 0}, {QStringLiteral("Баня"), 6}, {QStringLiteral("Сауна"), 7}});
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Баня"));
    EXPECT_EQ(combo.itemData(2).toInt(), 7);
    EXPECT_EQ(ComboKey(combo, -1), -1) << "nothing current after a fill";
    EXPECT_TRUE(SelectComboKey(combo, 7));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Сауна"));
    EXPECT_EQ(ComboKey(combo), 7);
    // Key 5 is not in the list, so the earlier choice of 7 is dropped too.
    EXPECT_FALSE(SelectComboKey(combo, 5));
    EXPECT_EQ(ComboKey(combo, -1), -1);
    FillCombo(combo, {});
    EXPECT_EQ(combo.count(), 0);
}

} // namespace
