#include "FbTestDb.h"
#include "fb/FbQuery.h"
#include "shell/UEnterPass.h"
#include "shell/USprSotr.h"
#include "shell/UTQPassword.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The users list with its card filled in by the test instead of a person.
class ScriptedSprSotr : public TFrmSprSotr {
public:
    using TFrmSprSotr::TFrmSprSotr;
    std::function<bool(TFrmESprSotr&)> fill;

protected:
    int execCard(TFrmESprSotr& card) override {
        card.show();
        bool ok = fill && fill(card);
        if (ok)
            card.accept();
        else
            card.reject();
        return card.result();
    }
};

class UsersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new FbTestDb();
        db->loadStructure();
    }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override {
        FbQuery(db->conn(), QStringLiteral("delete from SPR_SOTR")).exec();
        FbQuery(db->conn(), QStringLiteral("insert into SPR_SOTR (ID_SOTR, NAME, PASS, LAW, "
                                           "USER_LEVEL, ID_CARD, DOLJ, FULL_NAME) values (1, "
                                           "'Админ', '', null, 5, 7, 'Директор', 'Админ А.')"))
            .exec();
        db->conn().defaultTransaction().commitRetaining();
        session.id_user = 1;
        GetUserLaw(db->conn(), session);
        list = std::make_unique<ScriptedSprSotr>(db->conn(), session);
        list->show();
    }
    QString stored(const QString& column, int id) {
        FbQuery q(db->conn(),
                  QStringLiteral("select %1 from SPR_SOTR where ID_SOTR = :ID").arg(column));
        q.setParam("ID", id);
        return q.scalar().toString();
    }
    static FbTestDb* db;
    TUserSession session;
    std::unique_ptr<ScriptedSprSotr> list;
};
FbTestDb* UsersTest::db = nullptr;

} // namespace

TEST_F(UsersTest, CardWritesHundredRightsAndAHashedPassword) {
    list->fill = [](TFrmESprSotr& card) {
        card.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("Кассир"));
        card.BitBtn4Click(); // "Убрать все"
        card.passwordEdit()->setText(QStringLiteral("секрет"));
        return true;
    };
    list->AAdd->trigger();
    const QString law = stored(QStringLiteral("LAW"), 2);
    ASSERT_EQ(law.size(), 100);
    EXPECT_EQ(law.count(u'0'), 39);
    EXPECT_EQ(law.mid(39), QString(61, u'1'));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("секрет"), stored(QStringLiteral("PASS"), 2)));
    EXPECT_EQ(stored(QStringLiteral("USER_LEVEL"), 2), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("NAME"), 2), QStringLiteral("Кассир"));
}

TEST_F(UsersTest, CopyKeepsRightsAndDropsCardAndPassword) {
    FbQuery(db->conn(),
            QStringLiteral("update SPR_SOTR set LAW = '0101', PASS = 'x' where ID_SOTR = 1"))
        .exec();
    db->conn().defaultTransaction().commitRetaining();
    list->controller().refresh();
    list->fill = [](TFrmESprSotr& card) {
        EXPECT_FALSE(card.lawFromTree()[0]);
        EXPECT_TRUE(card.lawFromTree()[1]);
        EXPECT_TRUE(card.lawFromTree()[38]); // beyond the text: granted
        return true;
    };
    list->ACopy->trigger();
    EXPECT_EQ(stored(QStringLiteral("NAME"), 2), QStringLiteral("Админ"));
    EXPECT_EQ(stored(QStringLiteral("DOLJ"), 2), QStringLiteral("Директор"));
    EXPECT_EQ(stored(QStringLiteral("ID_CARD"), 2), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("PASS"), 2), QString());
    EXPECT_EQ(stored(QStringLiteral("LAW"), 2).left(4), QStringLiteral("0101"));
    EXPECT_EQ(stored(QStringLiteral("PASS"), 1), QStringLiteral("x"));
}

TEST_F(UsersTest, OwnRightsTakeEffectAtOnceAndWithoutEditRightNothingChanges) {
    int refreshed = 0;
    list->onOwnRightsChanged = [&] { ++refreshed; };
    list->fill = [](TFrmESprSotr& card) {
        card.BitBtn4Click();
        return true;
    };
    EXPECT_TRUE(list->AMod->isEnabled());
    list->AMod->trigger();
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(session.User_Law[Law::UsersEdit]);
    list->SetUserLaw();
    EXPECT_FALSE(list->AAdd->isEnabled());
    EXPECT_FALSE(list->ADel->isEnabled());
    EXPECT_FALSE(list->AMod->isEnabled());
    EXPECT_FALSE(list->ACopy->isEnabled());
}

TEST_F(UsersTest, LoginDialogChecksThePasswordBeforeClosing) {
    FbQuery(db->conn(), QStringLiteral("update SPR_SOTR set PASS = '' where ID_SOTR = 1")).exec();
    TEnterPassModel model(db->conn(), QStringLiteral("Админ"));
    TFrmEnterPass dlg(model);
    dlg.show();
    dlg.EPass->setText(QStringLiteral("wrong"));
    dlg.accept();
    EXPECT_TRUE(dlg.LPasswordError->isVisible());
    EXPECT_EQ(dlg.result(), 0);
    dlg.EPass->setText(QString());
    dlg.accept();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.chosenUserId(), 1);
}

TEST_F(UsersTest, ListKeepsItsColumnLayoutByFieldName) {
    list->grid()->horizontalHeader()->setStretchLastSection(false);
    list->grid()->horizontalHeader()->resizeSection(1, 333);
    list->grid()->horizontalHeader()->moveSection(2, 0);
    list->close();
    list.reset();
    ScriptedSprSotr again(db->conn(), session);
    again.grid()->horizontalHeader()->setStretchLastSection(false);
    again.show();
    EXPECT_EQ(again.grid()->horizontalHeader()->sectionSize(1), 333);
    EXPECT_EQ(again.grid()->horizontalHeader()->visualIndex(2), 0);
}

TEST_F(UsersTest, RowsThatCannotBeReadAnewStayUnderAMarkSayingSo) {
    EXPECT_FALSE(list->staleMark()->isVisibleTo(list.get()));
    const QString select = list->dataset().selectSql();
    list->dataset().setSelectSql(QStringLiteral("select * from NO_SUCH_TABLE"));
    QString box;
    QTimer::singleShot(0, [&box] {
        if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box = m->text();
            m->close();
        }
    });
    list->FormShow(); // the list is read anew, as when its window is shown
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(list->dataset().rowCount(), 1);
    EXPECT_TRUE(list->staleMark()->isVisibleTo(list.get()));
    EXPECT_EQ(list->staleMark()->text(), QString::fromUtf8(TListForm::kRowsNotCurrent));
    list->dataset().setSelectSql(select);
    list->FormShow();
    EXPECT_FALSE(list->staleMark()->isVisibleTo(list.get()));
}
