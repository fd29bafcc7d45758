/*
 * Runs the equipment window against a demo database, with its modal card answered by a callback
 * instead of a user. Triggering an action leads to ShowCard, which builds a real card over the
 * window's dataset and passes it to playCard with the current fill. The tests then compare the
 * grid with the rows committed to the database. The last test also opens the halls window on the
 * same database to see what a deleted controller leaves behind.
 */
#include "FakePower.h"
#include "ScriptedList.h"
#include "UiTestSupport.h"
#include "fb/FbQuery.h"
#include "operations/ui/UGetStr.h"
#include "operations/ui/USprEquip.h"
#include "operations/ui/USprZal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>

namespace {

// The window with its card filled in by the test: OK unless the fill says otherwise.
class ScriptedEquip : public TFrmSprEquip {
public:
    using TFrmSprEquip::TFrmSprEquip;
    // Replaced between triggers; the returned bool stands for OK (true) or Cancel (false).
    std::function<bool(TFrmESprEquip&)> fill;

protected:
    bool ShowCard(TListController::CardMode) override {
        TFrmESprEquip card(dataset(), this);
        return playCard(card, fill);
    }
};

// The demo's controllers: 1 "Контроллер зала «Лотос»" (address 1), 2 "Контроллер кабинета
// «Лотос-1»" (2), 3 "Контроллер сауны" (3, feeding "Сауна", hall 4).
class EquipTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.User_Law = AllRights(true);
        window = std::make_unique<ScriptedEquip>(db->conn(), session);
        // The unique_ptr owns the window, so a close must not delete it as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(700, 400);
        window->show();
    }
    QString stored(int idEquip) const {
        // Only committed data counts here. A missing row gives an empty list, and value(0) then
        // returns a null string, which is how a deletion is checked.
        return CommittedRows(*db,
                             QStringLiteral("select NAME || '|' || ADDRESS || '|' || SN "
                                            "from SPR_EQUIP where ID_EQUIP = :ID"),
                             {{QStringLiteral("ID"), idEquip}})
            .value(0);
    }
    // The grid's rows as "code|name|address|number".
    QStringList shown() const {
        QStringList rows;
        QAbstractItemModel* m = window->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }

    // Declared first so that it is destroyed last: the window uses both the connection and the
    // session and has to go before them.
    std::unique_ptr<FbTestDb> db = demoDb();
    TUserSession session;
    std::unique_ptr<ScriptedEquip> window;
};

} // namespace

TEST_F(EquipTest, TheListShowsTheControllersByNameWithTheToolBarInItsOrder) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Оборудование"));
    QStringList texts;
    for (QAction* a : window->toolBar()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Добавить", "Удалить", "Изменить", "Обновить", "Помощь"}));
    EXPECT_EQ(window->AClose->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(window->actions().contains(window->AClose));
    QStringList captions;
    for (int c = 0; c < window->grid()->model()->columnCount(); ++c)
        captions << window->grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Код", "Наименование", "Адрес", "Номер"}));
    EXPECT_EQ(shown(), (QStringList{"1|Контроллер зала «Лотос»|1|10001",
                                    "2|Контроллер кабинета «Лотос-1»|2|10002",
                                    "3|Контроллер сауны|3|10003"}));
    // The window is not told of a changed right by the session itself; SetUserLaw applies it to
    // the actions.
    session.User_Law[Law::EquipEdit] = false;
    window->SetUserLaw();
    for (QAction* a : {window->AAdd, window->ADel, window->AMod})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(window->ARefresh->isEnabled());
}

TEST_F(EquipTest, AnyAddressAndNumberAreStoredAsEnteredAndTheListReadAnew) {
    window->fill = [](TFrmESprEquip& card) {
        EXPECT_EQ(card.windowTitle(), QStringLiteral("Оборудование"));
        EXPECT_EQ(card.EAddress->value(), 0);
        EXPECT_EQ(card.ESn->value(), 0);
        EXPECT_EQ(card.EName->maxLength(), 250);
        card.EName->setText(QStringLiteral("Контроллер бассейна"));
        // 300 does not fit in one byte and 70000 does not fit in two, so a narrower type would
        // show up. A QSpinBox left at its default maximum of 99 would clamp both.
        card.EAddress->setValue(300);
        card.ESn->setValue(70000);
        return true;
    };
    // What another workstation added meanwhile comes with the list read after the change.
    auto other = db->attachAgain();
    // Key 9 lies above the demo's 1 to 3, so the controller added next gets 10.
    FbQuery(*other, QStringLiteral("insert into SPR_EQUIP (ID_EQUIP, NAME, ADDRESS, SN) "
                                   "values (9, 'Чужой', 9, 9)"))
        .exec();
    other->defaultTransaction().commit();
    window->AAdd->trigger();
    EXPECT_EQ(stored(10), QStringLiteral("Контроллер бассейна|300|70000"));
    EXPECT_EQ(shown().first(), QStringLiteral("10|Контроллер бассейна|300|70000"));
    EXPECT_EQ(shown().last(), QStringLiteral("9|Чужой|9|9"));
    // The new row stays current after the list is read again, and the AMod triggers below depend
    // on that.
    EXPECT_EQ(window->dataset().field("ID_EQUIP").toInt(), 10);

    // Untouched, the stored values stay; Cancel changes nothing.
    window->fill = [](TFrmESprEquip& card) {
        EXPECT_EQ(card.EAddress->value(), 300);
        EXPECT_EQ(card.ESn->value(), 70000);
        return true;
    };
    window->AMod->trigger();
    window->fill = [](TFrmESprEquip& card) {
        // This 5 is typed and then cancelled, so the final check still finds address 300.
        card.EAddress->setValue(5);
        return false;
    };
    window->AMod->trigger();
    window->fill = [](TFrmESprEquip& card) {
        card.ESn->setValue(4000000);
        return true;
    };
    window->AMod->trigger();
    EXPECT_EQ(stored(10), QStringLiteral("Контроллер бассейна|300|4000000"));
}

TEST_F(EquipTest, ADeletedControllerLeavesItsHallsWithoutOneAndItsKeyPowersNoHall) {
    // Deletion acts on the dataset's current row, so controller 3 is made current first.
    ASSERT_TRUE(window->dataset().locate(QStringLiteral("ID_EQUIP"), 3));
    EXPECT_EQ(modalsAnswered([&] { window->ADel->trigger(); }, {pressBox(QMessageBox::Yes)}),
              QStringList{"Удалить?"});
    EXPECT_EQ(stored(3), QString());
    EXPECT_EQ(CommittedRows(*db, QStringLiteral("select ID_EQUIP from SPR_ZAL where ID_ZAL = 4")),
              QStringList{"0"});
    // The next controller takes the freed key.
    window->fill = [](TFrmESprEquip& card) {
        card.EName->setText(QStringLiteral("Новый"));
        // The number is left at its initial 0, which gives the last part of "Новый|7|0".
        card.EAddress->setValue(7);
        return true;
    };
    window->AAdd->trigger();
    EXPECT_EQ(stored(3), QStringLiteral("Новый|7|0"));

    // "Сауна" shows no equipment and switches address 0.
    FakePower power;
    TFrmSprZal halls(db->conn(), session, &power);
    halls.setAttribute(Qt::WA_DeleteOnClose, false);
    halls.show();
    ASSERT_TRUE(halls.dataset().locate(QStringLiteral("ID_ZAL"), 4));
    EXPECT_TRUE(halls.dataset().field("EQUIP_NAME").isNull());
    modalsAnswered([&] { halls.ASetOn->trigger(); },
                   {[](QWidget* w) { qobject_cast<TFrmGetStr*>(w)->BOk->click(); },
                    pressBox(QMessageBox::Ok)});
    // Key 3 now belongs to a controller at address 7. Had hall 4 kept its old reference, this call
    // would read "on 7".
    EXPECT_EQ(power.calls, QStringList{"on 0"});
}
