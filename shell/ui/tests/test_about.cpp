/*
 * Tests the about window: its version text, pages and captions, the ways to close it, and the list
 * of connected users. The fixture keeps the window settings in a temporary folder. The first two
 * tests open the window without a connection, while the last one attaches to a Firebird test
 * database three times and compares the rows.
 */
#include "FbTestDb.h"
#include "TextsFit.h"
#include "fb/FbQuery.h"
#include "grid/GridView.h"
#include "registry/SettingsStore.h"
#include "shell/UAbout.h"
#include "shell/UTQConvert.h"

#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// googletest builds a new fixture for each test, so every test starts with its own empty settings
// folder. TearDown moves the store off that folder before dir is destroyed and removes it.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setFolder(dir.path()); }
    void TearDown() override { SettingsStore::setFolder({}); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(AboutBox, ShowsTheBuildsVersionAndWithoutADatabaseAnEmptyListOfUsers) {
    TFrmAbout a;
    EXPECT_EQ(a.windowTitle(), QStringLiteral("О программе"));
    a.show();
    // Two empty texts would compare equal below, so the version must be known to have a text
    // first.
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
        // Widgets on a page that is not current are hidden, and expectTextsFit skips hidden labels
        // and buttons, so each page is brought up in turn.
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

namespace {

// Logs a user in on an attachment as the program's login does.
void logIn(FbConnection& conn, const char* user) {
    // USER_SESSION variables belong to one attachment, so each connection can carry its own user
    // name. The select is run for its side effect, and its result is not used.
    FbQuery q(conn, QStringLiteral("select rdb$set_context('USER_SESSION', 'TQ_USER_NAME', :VAL) "
                                   "from rdb$database"));
    q.setParam("VAL", QString::fromUtf8(user));
    q.scalar();
}

} // namespace

// Every desk attached to the database, oldest first: when, from which computer, and the user
// logged in to the program there, or the server account of an attachment without one.
TEST_F(AboutBox, ListsTheUsersConnectedToTheDatabase) {
    FbTestDb db;
    logIn(db.conn(), "Администратор");
    std::unique_ptr<FbConnection> second = db.attachAgain();
    logIn(*second, "Кассир");
    // Left without a login, so its row must show the server account instead.
    std::unique_ptr<FbConnection> tool = db.attachAgain();

    TFrmAbout a(&db.conn());
    a.show();
    a.PageControl->setCurrentIndex(1);
    const QAbstractItemModel* users = a.cxGrid1->model();
    ASSERT_EQ(users->rowCount(), 3);
    const auto cell = [users](int row, int column) {
        return users->data(users->index(row, column)).toString();
    };
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(r, 0), QString::number(r + 1));
        // All three attachments come from this test process, so they share this computer's name.
        EXPECT_EQ(cell(r, 2), QSysInfo::machineHostName());
        EXPECT_FALSE(cell(r, 1).isEmpty());
    }
    EXPECT_EQ(cell(0, 3), QStringLiteral("Администратор"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Кассир"));
    EXPECT_EQ(cell(2, 3), db.params().user.toUpper());
    expectTextsFit(&a);

    // Gone desks are gone from the list at its next opening.
    second.reset();
    // Destroying the two connections detaches them, which leaves only the attachment of db itself.
    tool.reset();
    TFrmAbout again(&db.conn());
    again.show();
    EXPECT_EQ(again.cxGrid1->model()->rowCount(), 1);
}
