#include "TextsFit.h"
#include "grid/GridView.h"
#include "registry/SettingsStore.h"
#include "shell/UAbout.h"
#include "shell/UTQConvert.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setFolder(dir.path()); }
    void TearDown() override { SettingsStore::setFolder({}); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(AboutBox, ShowsTheBuildsVersionAndAnEmptyListOfConnectedUsers) {
    TFrmAbout a;
    EXPECT_EQ(a.windowTitle(), QStringLiteral("О программе"));
    a.show();
    ASSERT_FALSE(ProgramVersionText().isEmpty());
    EXPECT_EQ(a.Version->text(), ProgramVersionText());
    EXPECT_EQ(a.PageControl->count(), 2);
    EXPECT_EQ(a.PageControl->tabText(0), QStringLiteral("Основные"));
    EXPECT_EQ(a.PageControl->tabText(1), QStringLiteral("Подключенные пользователи"));
    EXPECT_EQ(a.PageControl->currentIndex(), 0);
    const QAbstractItemModel* users = a.cxGrid1->model();
    QStringList captions;
    for (int c = 0; c < users->columnCount(); ++c)
        captions << users->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("№"), QStringLiteral("Время"),
                                     QStringLiteral("Компьютер"), QStringLiteral("Пользователь")}));
    EXPECT_EQ(users->rowCount(), 0);
    EXPECT_FALSE(a.Image->pixmap().isNull());
    for (int i = 0; i < a.PageControl->count(); ++i) {
        a.PageControl->setCurrentIndex(i);
        expectTextsFit(&a);
    }
}

TEST_F(AboutBox, OkIsTheDefaultButtonAndEscClosesToo) {
    for (const bool byEsc : {false, true}) {
        TFrmAbout a;
        a.show();
        EXPECT_TRUE(a.BtnOk->isDefault());
        if (byEsc)
            QTest::keyClick(&a, Qt::Key_Escape);
        else
            a.BtnOk->click();
        EXPECT_FALSE(a.isVisible()) << byEsc;
    }
    // Its layout is kept as every window's.
    EXPECT_TRUE(SettingsStore::contains(QStringLiteral("Forms/tfrmabout"), "width"));
}
