/*
 * Drives the goods and services window against a demo database and checks what it shows, stores
 * and logs. A test makes an item the current row, sets a fill callback that plays the user at the
 * card, and triggers one of the window's actions. The action opens the card through the overridden
 * ShowCard, where the callback types values and accepts or cancels. Results are then mostly read
 * back as committed rows, so a change that the window shows but has not committed does not pass.
 * Message boxes need their answers arranged before the action runs, because the action does not
 * return while one is open.
 */
#include "ScriptedList.h"
#include "UiTestSupport.h"
#include "fb/FbQuery.h"
#include "operations/Goods.h"
#include "operations/RowChecks.h"
#include "operations/ui/USprTov.h"
#include "shell/DecimalEdit.h"
#include "shell/UJurnReg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolBar>

namespace {

// The window with its card filled in by the test: OK unless the fill says otherwise.
class ScriptedTov : public TFrmSprTov {
public:
    using TFrmSprTov::TFrmSprTov;
    // Returning false cancels the card. An empty function accepts it untouched, which several
    // tests use on purpose.
    std::function<bool(TFrmESprTov&)> fill;
    // Counts showings of the card, so 2 after one action means it was refused once and opened
    // again. Tests that rely on it reset it first.
    int cards = 0;

protected:
    bool ShowCard(TListController::CardMode) override {
        ++cards;
        // Each showing builds a new card, so whatever a reopened card displays has to come from
        // outside the old widgets.
        TFrmESprTov card(dataset(), this);
        return playCard(card, fill);
    }
};

// The demo's goods: "Бар" (1) with three drinks (2, 3, 4 hidden), "Услуги" (5) with the hall,
// sauna and massage services (6, 7, 8) and two rentals (9, 10).
class TovTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rights are granted before the window is built. A test that takes one away later has to
        // call SetUserLaw itself.
        session.User_Law = AllRights(true);
        window = std::make_unique<ScriptedTov>(db->conn(), session);
        // The unique_ptr owns the window. With delete-on-close left on, closing it would free it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(800, 500);
        window->show();
    }
    // The user action rows committed so far: "code:id:name".
    QStringList logged() const {
        return CommittedRows(*db, QStringLiteral("select VID || ':' || ID_OBJ_ZAG || ':' || "
                                                 "OBJ_ZAG_NAME from LOG_USER_MONITOR "
                                                 "order by ID_REG"));
    }
    // The columns text goes into the select as it is, so one expression can join several columns
    // into a single string to compare. When there is no such item, value(0) gives a null string,
    // which is how the tests check that an item does not exist.
    QString stored(int idTov, const QString& columns) const {
        return CommittedRows(
                   *db, QStringLiteral("select %1 from SPR_TOV where ID_TOV = :ID").arg(columns),
                   {{QStringLiteral("ID"), idTov}})
            .value(0);
    }
    void select(int idTov) {
        ASSERT_TRUE(window->dataset().locate(QStringLiteral("ID_TOV"), idTov));
    }
    // Drops one item onto another as the tree hands it over.
    void dropOnto(int dragged, int target) {
        DatasetTreeModel* m = window->treeModel();
        select(dragged);
        // The drag data has to be taken while the dragged item is still the current row, since the
        // next select moves the current row to the target.
        std::unique_ptr<QMimeData> data(
            m->mimeData({m->indexOfRow(window->dataset().currentRow())}));
        select(target);
        // Row and column -1 with a valid parent index is Qt's way of saying the drop landed on
        // that item itself, not between two of its children.
        m->dropMimeData(data.get(), Qt::MoveAction, -1, -1,
                        m->indexOfRow(window->dataset().currentRow()));
        // The window takes the drop once the drag is over: its queued call, and nothing else.
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
    }

    // Members are destroyed in reverse order, so the window goes first, while the session and the
    // connection it was given still exist.
    std::unique_ptr<FbTestDb> db = demoDb();
    TUserSession session;
    std::unique_ptr<ScriptedTov> window;
};

} // namespace

TEST_F(TovTest, TheTreeShowsGroupsItemsAndKindsWithTheToolBarInItsOrder) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Справочник услуг"));
    QStringList texts;
    for (QAction* a : window->toolBar()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Добавить", "Доб. в ...", "Удалить", "Изменить", "Копия",
                                  "Монитор", "Закрыть"}));
    EXPECT_EQ(window->AClose->shortcut(), QKeySequence(Qt::Key_Escape));
    DatasetTreeModel* m = window->treeModel();
    QStringList captions;
    for (int c = 0; c < m->columnCount(); ++c)
        captions << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Скрыт", "Наименование", "Единица", "Цена", "Вид"}));
    // By name at every level.
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Бар"));
    const QModelIndex services = m->index(1, 0);
    EXPECT_EQ(m->rowCount(services), 5);
    const QModelIndex towel = m->index(3, 0, services);
    EXPECT_EQ(towel.siblingAtColumn(1).data().toString(), QStringLiteral("Прокат полотенца"));
    // A Decimal is a whole number and its count of decimals: 10000 with 2 is 100.00. Formatting
    // the expected text with the same locale keeps the check independent of the machine's
    // settings.
    EXPECT_EQ(towel.siblingAtColumn(3).data().toString(),
              (Decimal{10000, 2}.toLocaleString(QLocale(), 2)));
    EXPECT_EQ(towel.siblingAtColumn(4).data().toString(), QStringLiteral("Прокат"));
    select(4); // the hidden drink
    EXPECT_EQ(m->indexOfRow(window->dataset().currentRow(), 0).data(Qt::CheckStateRole).toInt(),
              int(Qt::Checked));
    // Moving the dataset's current row has to move the tree's current index along with it.
    EXPECT_EQ(window->tree()->currentIndex().siblingAtColumn(1).data().toString(),
              QStringLiteral("Морс клюквенный"));
}

TEST_F(TovTest, NewItemsGoBesideOrUnderTheCurrentOneAndCancelGoesBack) {
    window->fill = [](TFrmESprTov& card) {
        EXPECT_EQ(card.CmbVid->currentText(), QStringLiteral("Товар"));
        EXPECT_FALSE(card.CbHide->isChecked());
        EXPECT_TRUE(card.EZena->text().isEmpty()); // no price until one is typed
        card.EName->setText(QStringLiteral("Квас"));
        QTest::keyClicks(card.EZena, QStringLiteral("60"));
        return true;
    };
    select(3);
    // Item 3 lies in group 1, so the new item goes beside it under parent 1. It gets key 11, the
    // next after the demo's ten.
    window->AAdd->trigger();
    // The last part joins five one-digit columns: 00010 means that DEPNO is 1 and the other four
    // are 0.
    EXPECT_EQ(stored(11, "ID_UPPER || '/' || NAME || '/' || VID || IS_HIDE || USE_VID || DEPNO || "
                         "USE_ID_TOV_SHTRAF"),
              QStringLiteral("1/Квас/00010"));
    select(5);
    // The same card, but the parent is now the current item itself, so item 12 goes under 5.
    window->AAddChild->trigger();
    EXPECT_EQ(stored(12, "ID_UPPER || '/' || NAME"), QStringLiteral("5/Квас"));

    window->fill = [](TFrmESprTov& card) {
        card.EName->setText(QStringLiteral("Отменено"));
        return false;
    };
    select(7);
    window->AAddChild->trigger();
    // A cancelled card must put the current row back on the item it was opened from, both for a
    // new child and for a copy.
    EXPECT_EQ(window->dataset().field("ID_TOV").toInt(), 7);
    window->ACopy->trigger();
    EXPECT_EQ(window->dataset().field("ID_TOV").toInt(), 7);
    EXPECT_EQ(stored(13, "NAME"), QString());
    // Two accepted cards give two rows; the two cancelled ones add nothing to the log.
    EXPECT_EQ(logged(), (QStringList{"2001:11:Квас", "2001:12:Квас"}));
}

TEST_F(TovTest, EveryChangeOfAnItemIsLoggedWithItAndOnlyWhenItHappened) {
    window->fill = [](TFrmESprTov& card) {
        card.EName->setText(QStringLiteral("Вода без газа"));
        return true;
    };
    select(3);
    window->AMod->trigger();
    window->fill = nullptr;
    window->ACopy->trigger(); // untouched: a copy of every value under a new key
    // The copy keeps the parent, the unit and the price of item 3, as well as the name it was
    // given just before.
    EXPECT_EQ(stored(11, "ID_UPPER || '/' || NAME || '/' || UNIT_EXP || '/' || ZENA_EXP"),
              QStringLiteral("1/Вода без газа/шт/90.00"));
    dropOnto(11, 5);
    EXPECT_EQ(stored(11, "ID_UPPER"), QStringLiteral("5"));
    QString question;
    // The reply is set up before the trigger because the question is modal and blocks inside it.
    answer(QMessageBox::Yes, &question);
    window->ADel->trigger();
    EXPECT_EQ(question, QStringLiteral("Удалить?"));
    EXPECT_EQ(stored(11, "NAME"), QString());
    // A move is logged with the same code as an edit, 2002. Adding, by copy here, writes 2001 and
    // deleting writes 2003, still with the name of the item that is gone.
    EXPECT_EQ(logged(), (QStringList{"2002:3:Вода без газа", "2001:11:Вода без газа",
                                     "2002:11:Вода без газа", "2003:11:Вода без газа"}));

    // A group with items stays, and the window says why without asking; a move the database
    // refuses writes no row.
    window->cards = 0;
    select(1);
    // The count of 3 includes the hidden drink 4. The copy does not count, as it was moved to
    // group 5 and deleted.
    EXPECT_EQ(modalsAnswered([this] { window->ADel->trigger(); }),
              QStringList{QStringLiteral("Группа содержит товары и услуги: 3")});
    EXPECT_EQ(stored(1, "NAME"), QStringLiteral("Бар"));
    auto other = db->attachAgain();
    // This update is left uncommitted on a second connection, so it holds item 2 and the move
    // below runs into a conflict.
    FbQuery(*other, QStringLiteral("update SPR_TOV set NAME = NAME where ID_TOV = 2")).exec();
    QString error;
    answer(QMessageBox::Ok, &error);
    dropOnto(2, 5);
    other->defaultTransaction().rollback();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(stored(2, "ID_UPPER"), QStringLiteral("1"));
    // Still the four rows from the first half: neither the refused deletion nor the failed move
    // was logged.
    EXPECT_EQ(logged().size(), 4);
}

TEST_F(TovTest, AnUntouchedCardKeepsAKindItDoesNotOfferAndThePrice) {
    select(9); // a rental
    window->fill = [](TFrmESprTov& card) {
        // The rental's kind is not among the card's choices, so no entry is selected and its name
        // appears as the placeholder. Accepting the card in that state must leave VID at 3.
        EXPECT_EQ(card.CmbVid->currentIndex(), -1);
        EXPECT_EQ(card.CmbVid->placeholderText(), QStringLiteral("Прокат"));
        return true;
    };
    window->AMod->trigger();
    select(6); // "Аренда зала"
    window->fill = [](TFrmESprTov& card) {
        EXPECT_EQ(card.EZena->value(), (Decimal{150000, 2}));
        return true;
    };
    window->AMod->trigger();
    EXPECT_EQ(stored(9, "VID"), QStringLiteral("3"));
    EXPECT_EQ(stored(6, "ZENA_EXP"), QStringLiteral("1500.00"));
}

TEST_F(TovTest, TheMonitorShowsTheItemsOwnChangesOnly) {
    QStringList shown;
    QString caption;
    // Stands in for opening the journal: it builds a real one for today with the filter the window
    // passes and collects its rows as "code:id". The list is cleared on each call because the
    // action runs twice.
    window->regMonitorShow = [&](const QList<int>& codes, const QString& c, int rowId,
                                 int headerId) {
        caption = c;
        TFrmJurnReg journal(db->conn(), {QDate::currentDate(), QDate::currentDate()});
        // The journal lives on the stack, so closing it must not delete it.
        journal.setAttribute(Qt::WA_DeleteOnClose, false);
        journal.SetFilter({codes, c, rowId, headerId});
        journal.show();
        shown.clear();
        FbDataset& rows = journal.QSpisok();
        for (int r = 0; r < rows.rowCount(); ++r)
            shown << rows.value(r, rows.fieldIndex("VID")).toString() + u':' +
                         rows.value(r, rows.fieldIndex("ID_OBJ_ZAG")).toString();
    };
    // Another kind of action on the same id, and a change of another item.
    FbQuery(db->conn(), QStringLiteral("insert into LOG_USER_MONITOR (VID, ID_OBJ_ZAG) "
                                       "values (6001, 6)"))
        .exec();
    window->fill = nullptr;
    select(7);
    // Accepting an untouched card still counts as a change and writes a row for item 7.
    window->AMod->trigger();
    select(6);
    window->ATovMonitor->trigger();
    EXPECT_EQ(caption, QStringLiteral("Изменение карточки товара/услуги Аренда зала"));
    // Neither the 6001 row for item 6 nor the new row for item 7 may appear, since one has another
    // code and the other another id.
    EXPECT_TRUE(shown.isEmpty());
    window->AMod->trigger();
    window->ATovMonitor->trigger();
    EXPECT_EQ(shown, QStringList{"2002:6"});
}

TEST_F(TovTest, WithoutRightThreeNothingChangesAndNothingMoves) {
    session.User_Law[Law::GoodsEdit] = false;
    // The window is already open with full rights, so the changed session has to be applied to its
    // actions and its tree.
    window->SetUserLaw();
    for (QAction* a : {window->AAdd, window->AAddChild, window->AMod, window->ADel, window->ACopy})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(window->ATovMonitor->isEnabled());
    EXPECT_FALSE(window->tree()->itemsMovable());
    EXPECT_FALSE(window->treeModel()->flags(window->treeModel()->index(0, 0)) &
                 Qt::ItemIsDropEnabled);
    // Calls the move directly, past the tree that no longer allows dragging, to check that the
    // window refuses it by itself.
    window->moveItem(QVariant(3), QVariant(5));
    EXPECT_EQ(stored(3, "ID_UPPER"), QStringLiteral("1"));
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(TovTest, ANegativePriceIsRefusedWithItsReasonAndTheCardShowsWhatWasTyped) {
    select(6); // "Аренда зала", 1500
    QStringList shown;
    window->cards = 0;
    window->fill = [&](TFrmESprTov& card) {
        shown << card.EZena->text();
        card.EZena->clear();
        // The first showing types a negative price and the second a valid one, so the action can
        // finish.
        QTest::keyClicks(card.EZena, window->cards == 1 ? "-50" : "50");
        return true;
    };
    const QStringList seen = modalsAnswered([this] { window->AMod->trigger(); });
    EXPECT_EQ(seen, QStringList{kNegativePrice});
    EXPECT_EQ(window->cards, 2);
    const DecimalEdit money(2);
    // The first card shows the stored 1500.00. The reopened one shows -50.00, the refused entry,
    // and not the old price.
    EXPECT_EQ(shown,
              (QStringList{money.textOf(Decimal{150000, 2}), money.textOf(Decimal{-5000, 2})}));
    EXPECT_EQ(stored(6, "ZENA_EXP"), QStringLiteral("50.00"));
}

// As an administrator met it: an item saved with its price left empty showed blank and sold at
// 0,00. The price is asked for; 0 typed is a price, and the list shows it.
TEST_F(TovTest, AnItemWithoutAPriceIsRefusedAndZeroTypedIsAPrice) {
    select(2);
    QStringList shown;
    window->cards = 0;
    window->fill = [&](TFrmESprTov& card) {
        shown << card.EZena->text();
        card.EName->setText(QStringLiteral("Вода талая"));
        if (window->cards == 1) {
            // Typed and emptied again: still no price.
            QTest::keyClicks(card.EZena, QStringLiteral("5"));
            card.EZena->clear();
            // Moving the focus away ends the editing of the price field, as it would for a user
            // who goes on to another field.
            card.EName->setFocus();
        } else {
            QTest::keyClicks(card.EZena, QStringLiteral("0"));
        }
        return true;
    };
    const QStringList seen = modalsAnswered([this] { window->AAdd->trigger(); });
    EXPECT_EQ(seen, QStringList{kGoodsPriceRequired});
    EXPECT_EQ(window->cards, 2);
    // The price is blank at both showings, so the refusal has not turned the missing price into 0.
    EXPECT_EQ(shown, (QStringList{QString(), QString()}));
    // The accepted item is now the current row, so its key can be read from the dataset instead of
    // being assumed.
    const int id = window->dataset().field(QStringLiteral("ID_TOV")).toInt();
    EXPECT_EQ(stored(id, "NAME || '/' || ZENA_EXP"), QStringLiteral("Вода талая/0.00"));
    const QModelIndex row = window->treeModel()->indexOfRow(window->dataset().currentRow());
    EXPECT_EQ(row.siblingAtColumn(3).data().toString(),
              (Decimal{0, 2}.toLocaleString(QLocale(), 2)));
}
