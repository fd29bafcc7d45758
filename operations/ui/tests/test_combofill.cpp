#include "operations/ui/ComboFill.h"

#include <QApplication>
#include <QComboBox>
#include <gtest/gtest.h>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_operations_ui";
    static char* argv[] = {name, nullptr};
    // The test needs no screen, whatever environment runs it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

TEST(ComboFill, ReplacesItemsAndKeepsKeys) {
    app();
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
    EXPECT_FALSE(SelectComboKey(combo, 5));
    EXPECT_EQ(ComboKey(combo, -1), -1);
    FillCombo(combo, {});
    EXPECT_EQ(combo.count(), 0);
}

} // namespace
