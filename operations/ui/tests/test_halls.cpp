/*
 * Drives the halls window through its actions, tree and dialogs, then compares the tree model, the
 * window's dataset and the rows committed to the database. The card is answered by a callback, and
 * a fake power unit records the switching calls. Actions work on the dataset's current row, so
 * tests make a hall current with select before triggering them. Rows changed behind the window
 * with exec appear in it only once the list is read again.
 */
#include "FakePower.h"
#include "OlderRows.h"
#include "ScriptedList.h"
#include "UiTestSupport.h"
#include "fb/FbQuery.h"
#include "operations/ui/UGetStr.h"
#include "operations/ui/USprZal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The window with its card filled in by the test: OK unless the fill says otherwise.
class ScriptedZal : public TFrmSprZal {
public:
    using TFrmSprZal::TFrmSprZal;
    std::function<bool(TFrmESprZal&)> fill;
    // Counts the openings of the card, so a test can show that an action stopped before reaching
    // it.
    int cards = 0;

protected:
    bool ShowCard(TListController::CardMode) override {
        ++cards;
        TFrmESprZal card(dataset(), this);
        return playCard(card, fill);
    }
};

// A step of modalsAnswered: the reason dialog, its text replaced when one is given, then OK or
// Cancel.
std::function<void(QWidget*)> giveReason(bool ok, const QString& text = {}) {
    // Captured by value, because the returned step runs after giveReason and its arguments are
    // gone.
    return [ok, text](QWidget* w) {
        auto* dlg = qobject_cast<TFrmGetStr*>(w);
        // A failed assertion leaves only this lambda, which avoids the null pointer below but does
        // not end the test.
        ASSERT_NE(dlg, nullptr);
        // Tests for null, not for empty: the default argument keeps the offered reason, while an
        // empty but non-null string would clear the edit.
        if (!text.isNull())
            dlg->EStr->setText(text);
        (ok ? dlg->BOk : dlg->BCancel)->click();
    };
}

// The demo's halls: "Зал «Лотос»" (1, controller 1 at address 1) with its cabins "Кабинет
// «Лотос-1»" (2, controller 2) and "Кабинет «Лотос-2»" (3, none); "Сауна" (4, controller 3 at
// address 3); "Массажный кабинет" (5, none).
class ZalTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.User_Law = AllRights(true);
        open();
    }
    void open(PowerSwitch* withPower = nullptr, bool usePower = true) {
        // Without arguments the window gets the fixture's fake, and a given pointer takes its
        // place. With usePower false the window gets a null power unit, whatever pointer was
        // passed. A window opened earlier is destroyed by the assignment, after the new one has
        // been built.
        window = std::make_unique<ScriptedZal>(
            db->conn(), session, usePower ? (withPower ? withPower : &power) : nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(800, 500);
        window->show();
    }
    // The user action rows committed so far: "code:hall:part:comment".
    QStringList logged() const {
        // In SQL a null operand makes the whole concatenation null, so coalesce keeps a row
        // without a comment readable, as in "2107:4:0:".
        return CommittedRows(*db, QStringLiteral("select VID || ':' || ID_OBJ_ZAG || ':' || "
                                                 "ID_OBJ_CNT || ':' || coalesce(KOMMENT, '') "
                                                 "from LOG_USER_MONITOR order by ID_REG"));
    }
    QString stored(int idZal, const QString& columns) const {
        // The column expression is spliced into the statement because it cannot be bound as a
        // parameter; the key can. Callers must wrap nullable columns in coalesce, or one null
        // empties the whole result.
        return CommittedRows(
                   *db, QStringLiteral("select %1 from SPR_ZAL where ID_ZAL = :ID").arg(columns),
                   {{QStringLiteral("ID"), idZal}})
            .value(0);
    }
    void select(int idZal) {
        // The assertion returns from select only, so a hall that is not found marks the test as
        // failed while the caller carries on with the old current row.
        ASSERT_TRUE(window->dataset().locate(QStringLiteral("ID_ZAL"), idZal));
    }
    // The tree as "name[children]", by the names column.
    QString tree(const QModelIndex& parent = {}) const {
        // Calls itself for each row that has children. Siblings are joined by commas and children
        // stand in brackets, so hall A with cabins B and C, followed by D, reads "A[B,C],D".
        DatasetTreeModel* m = window->treeModel();
        QStringList items;
        for (int r = 0; r < m->rowCount(parent); ++r) {
            // Children are looked up under column 0, while the name is taken from column 2 of the
            // same row.
            const QModelIndex first = m->index(r, 0, parent);
            QString item = first.siblingAtColumn(2).data().toString();
            if (m->rowCount(first) > 0)
                item += u'[' + tree(first) + u']';
            items << item;
        }
        return items.join(u',');
    }
    // Drops one hall onto another as the tree hands it over; false when the tree refused it.
    bool dropOnto(int dragged, int target) {
        DatasetTreeModel* m = window->treeModel();
        select(dragged);
        // The data has to be built while the dragged hall is current, because the next select
        // moves the current row to the target. mimeData leaves ownership with the caller, hence
        // the unique_ptr.
        std::unique_ptr<QMimeData> data(
            m->mimeData({m->indexOfRow(window->dataset().currentRow())}));
        select(target);
        const QModelIndex onto = m->indexOfRow(window->dataset().currentRow());
        const bool taken = m->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, onto);
        // Called even when the check above refused, so a refused drop is also shown to write
        // nothing. Row and column -1 mean a drop on the item itself, not between two items.
        m->dropMimeData(data.get(), Qt::MoveAction, -1, -1, onto);
        // The window takes the drop once the drag is over: its queued call, and nothing else.
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
        return taken;
    }
    void exec(const QString& sql) {
        FbQuery(db->conn(), sql).exec();
        // Commits so that CommittedRows sees the change, while the connection's transaction
        // context stays open for the window that shares it.
        db->conn().defaultTransaction().commitRetaining();
    }

    // Members are destroyed in reverse order, so the window goes first, while the power unit,
    // session and database it refers to still exist.
    std::unique_ptr<FbTestDb> db = demoDb();
    TUserSession session;
    FakePower power;
    std::unique_ptr<ScriptedZal> window;
};

} // namespace

TEST_F(ZalTest, TheTreeShowsHallsWithTheirControllersUnderTheToolBarInItsOrder) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Кабинеты"));
    QStringList texts;
    for (QAction* a : window->toolBar()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Наверх", "Добавить", "Доб. в...", "Удалить", "Изменить",
                                  "Печать", "Включить", "Выключить", "Помощь"}));
    EXPECT_EQ(window->AZalAddChild->iconText(), QStringLiteral("Доб. в..."));
    EXPECT_EQ(window->AClose->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(window->AHelp->shortcut(), QKeySequence(Qt::Key_F1));
    // "Обновить" has no button but reads the list anew.
    EXPECT_EQ(window->ARefreshGraf->text(), QStringLiteral("Обновить"));
    EXPECT_TRUE(window->actions().contains(window->ARefreshGraf));
    // Changed behind the window's back, so the new name can reach the tree only through the
    // refresh.
    exec(QStringLiteral("update SPR_ZAL set NAME = 'Сауна финская' where ID_ZAL = 4"));
    window->ARefreshGraf->trigger();
    EXPECT_TRUE(tree().contains(QStringLiteral("Сауна финская")));

    DatasetTreeModel* m = window->treeModel();
    QStringList captions;
    for (int c = 0; c < m->columnCount(); ++c)
        captions << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions,
              (QStringList{"Порядок", "План", "Наименование", "Оборудование", "Время уборки"}));
    // The plan column is hidden but still in the model, and its check state is read through the
    // index further down.
    EXPECT_TRUE(window->tree()->isColumnHidden(1));
    EXPECT_FALSE(window->tree()->isColumnHidden(3));
    // In their order ("Порядок"), as the planner's rows.
    EXPECT_EQ(tree(), QStringLiteral("Зал «Лотос»[Кабинет «Лотос-1»,Кабинет «Лотос-2»],"
                                     "Сауна финская,Массажный кабинет"));
    select(2);
    const QModelIndex cabin = m->indexOfRow(window->dataset().currentRow());
    EXPECT_EQ(cabin.siblingAtColumn(0).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(cabin.siblingAtColumn(3).data().toString(),
              QStringLiteral("Контроллер кабинета «Лотос-1»"));
    EXPECT_EQ(cabin.siblingAtColumn(4).data().toString(), QStringLiteral("15"));
    EXPECT_EQ(cabin.siblingAtColumn(1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Moving the dataset's current row moves the tree's selection with it.
    EXPECT_EQ(window->tree()->currentIndex().siblingAtColumn(2).data().toString(),
              QStringLiteral("Кабинет «Лотос-1»"));

    // The box stands between the tool bar and the tree, unticked: no hall can be dragged.
    auto* layout = qobject_cast<QVBoxLayout*>(window->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_LT(layout->indexOf(window->CbMoveGroups), layout->indexOf(window->tree()));
    // indexOf returns -1 for a widget outside the layout. The check before this one would accept
    // that for the box, but this one would not.
    EXPECT_GT(layout->indexOf(window->CbMoveGroups), layout->indexOf(window->toolBar()));
    EXPECT_EQ(window->CbMoveGroups->text(), QStringLiteral("Разрешать перемещение между группами"));
    EXPECT_FALSE(window->CbMoveGroups->isChecked());
    EXPECT_FALSE(window->tree()->itemsMovable());
    window->CbMoveGroups->setChecked(true);
    EXPECT_TRUE(window->tree()->itemsMovable());
}

// A new hall comes after every other in order (the demo's go from 1 to 5), and the list shows
// it there.
TEST_F(ZalTest, NewHallsGoBesideOrUnderTheCurrentOneAndCancelGoesBack) {
    // Shared by reference with the fill, so the three halls saved below must be offered 6, 7 and 8
    // in turn.
    int order = 6;
    window->fill = [&order](TFrmESprZal& card) {
        EXPECT_EQ(card.EIdx->value(), order++);
        EXPECT_TRUE(card.ECode->text().isEmpty());
        card.EName->setText(QStringLiteral("Кабинет «Лотос-3»"));
        return true;
    };
    select(3);
    window->AZalAdd->trigger();
    // "-": left empty, as the card was left (no controller, no cleaning time).
    const QString columns =
        QStringLiteral("ID_UPPER || '/' || NAME || '/' || coalesce(ID_EQUIP, '-') || '/' || "
                       "coalesce(TIME_SERVICE, '-') || '/' || IDX || '/' || IS_ACT");
    // Added beside hall 3, the new hall takes that hall's parent, 1. Controller and cleaning time
    // are stored as null, which coalesce turns into "-".
    EXPECT_EQ(stored(6, columns), QStringLiteral("1/Кабинет «Лотос-3»/-/-/6/1"));
    select(4);
    window->AZalAddChild->trigger();
    // Added under hall 4, so the parent is hall 4 itself.
    EXPECT_EQ(stored(7, columns), QStringLiteral("4/Кабинет «Лотос-3»/-/-/7/1"));
    // Beside the sauna, it takes its place after every hall at once.
    select(4);
    window->AZalAdd->trigger();
    EXPECT_EQ(tree(), QStringLiteral("Зал «Лотос»[Кабинет «Лотос-1»,Кабинет «Лотос-2»,Кабинет "
                                     "«Лотос-3»],Сауна[Кабинет «Лотос-3»],Массажный кабинет,"
                                     "Кабинет «Лотос-3»"));
    // The saved hall becomes current, although the action started from hall 4.
    EXPECT_EQ(window->dataset().field("ID_ZAL").toInt(), 8);

    window->fill = [](TFrmESprZal& card) {
        card.EName->setText(QStringLiteral("Отменено"));
        return false;
    };
    for (QAction* a : {window->AZalAdd, window->AZalAddChild}) {
        select(5);
        a->trigger();
        // After Cancel the current row is back on the hall the action started from, for both ways
        // of adding.
        EXPECT_EQ(window->dataset().field("ID_ZAL").toInt(), 5);
    }
    EXPECT_EQ(stored(9, "NAME"), QString());
    // Three saved cards and two cancelled ones.
    EXPECT_EQ(window->cards, 5);

    // "Добавить" on an empty list makes a top-level hall. The halls went as an older version let
    // halls in use go: their keys stay taken, so the new hall takes none of their sales.
    const auto salesOf = [this](int idZal) {
        return CommittedRows(*db, QStringLiteral("select count(*) from DOC_EXP where ID_ZAL = :ID"),
                             {{QStringLiteral("ID"), idZal}})
            .value(0);
    };
    const QString salesOfHall3 = salesOf(3);
    // If hall 3 had no sales, the comparisons at the end would prove nothing.
    ASSERT_NE(salesOfHall3, QStringLiteral("0"));
    // Two passes: halls with a parent go first, then everything left, so no sub-hall outlives its
    // parent.
    for (const char* which : {"ID_UPPER <> 0", "ID_ZAL > 0"})
        DeleteAsOlderVersion(db->conn(), QStringLiteral("SPR_ZAL"), QString::fromLatin1(which));
    window->ARefreshGraf->trigger();
    ASSERT_FALSE(window->controller().hasCurrentRow());
    // With no current row there is no parent to add under, so the card does not open and the count
    // stays at 5.
    window->AZalAddChild->trigger(); // under nothing: nothing
    EXPECT_EQ(window->cards, 5);
    // With no halls left the order numbers begin at 1 again, although the keys do not.
    order = 1;
    window->fill = [&order](TFrmESprZal& card) {
        EXPECT_EQ(card.EIdx->value(), order);
        card.EName->setText(QStringLiteral("Первый"));
        return true;
    };
    window->AZalAdd->trigger();
    const int first = window->dataset().field("ID_ZAL").toInt();
    EXPECT_EQ(stored(first, columns), QStringLiteral("0/Первый/-/-/1/1"));
    EXPECT_EQ(salesOf(3), salesOfHall3);
    EXPECT_EQ(salesOf(first), QStringLiteral("0"));
    // Key 3 is still named by sales. A new hall that took it would appear to have made them.
    EXPECT_NE(first, 3);
}

TEST_F(ZalTest, TheCardOffersTheControllersAndKeepsWhatItWasNotToldToChange) {
    // Both values exceed 99, the default maximum of a QSpinBox. With that limit the card would
    // clamp them on opening and write the wrong numbers back on a plain OK.
    exec(QStringLiteral("update SPR_ZAL set TIME_SERVICE = 120, IDX = 100 where ID_ZAL = 5"));
    window->ARefreshGraf->trigger();
    select(5);
    window->fill = [](TFrmESprZal& card) {
        EXPECT_EQ(card.windowTitle(), QStringLiteral("Кабинет"));
        EXPECT_EQ(card.ECode->text(), QStringLiteral("5"));
        EXPECT_TRUE(card.ECode->isReadOnly());
        QStringList items;
        for (int i = 0; i < card.CmbEquip->count(); ++i)
            items << card.CmbEquip->itemText(i) + u'=' + card.CmbEquip->itemData(i).toString();
        // The first entry has an empty label and key 0 and stands for no controller, which is why
        // hall 5 opens at index 0.
        EXPECT_EQ(items, (QStringList{"=0", "Контроллер зала «Лотос»=1",
                                      "Контроллер кабинета «Лотос-1»=2", "Контроллер сауны=3"}));
        EXPECT_EQ(card.CmbEquip->currentIndex(), 0);
        EXPECT_EQ(card.ETimeService->value(), 120);
        EXPECT_EQ(card.EIdx->value(), 100);
        EXPECT_EQ(card.EName->maxLength(), 250);
        return true;
    };
    window->AZalMod->trigger();
    // Saved from an untouched card, the controller column holds 0 and not null, so no coalesce is
    // needed here.
    EXPECT_EQ(stored(5, "TIME_SERVICE || '/' || IDX || '/' || ID_EQUIP"),
              QStringLiteral("120/100/0"));

    // A controller picked shows in the list at once.
    window->fill = [](TFrmESprZal& card) {
        card.CmbEquip->setCurrentIndex(card.CmbEquip->findData(3));
        card.EIdx->setValue(100000);
        return true;
    };
    window->AZalMod->trigger();
    EXPECT_EQ(stored(5, "IDX || '/' || ID_EQUIP"), QStringLiteral("100000/3"));
    // The name and address belong to controller 3, not to the hall, so the save has to bring these
    // fields of the current row up to date as well as the key.
    EXPECT_EQ(window->dataset().field("EQUIP_NAME").toString(), QStringLiteral("Контроллер сауны"));
    EXPECT_EQ(window->dataset().field("ADDRESS").toInt(), 3);
}

// Two connections compete for key 6. The first OK tries 6 and fails against the other connection's
// uncommitted row, so a message box appears and the card opens again. The second fill commits that
// row, which lets the window see it and save the hall under 7.
TEST_F(ZalTest, AKeyTakenMeanwhileReopensTheCardWithWhatWasTypedUnderTheSameHall) {
    auto other = db->attachAgain();
    // Left uncommitted on purpose: the window cannot yet see that key 6 is taken.
    FbQuery(*other, QStringLiteral("insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME) "
                                   "values (6, 0, 'Чужой')"))
        .exec();
    QStringList shown;
    window->fill = [&](TFrmESprZal& card) {
        // Records the name on each opening: empty the first time, then the text typed before the
        // failed save.
        shown << card.EName->text();
        if (shown.size() == 1)
            card.EName->setText(QStringLiteral("Кабинет «Лотос-3»"));
        else
            other->defaultTransaction().commit();
        return true;
    };
    // Hall 2 lies under hall 1, and the retry must keep that parent, not fall back to the top
    // level.
    select(2);
    const QStringList boxes = modalsAnswered([&] { window->AZalAdd->trigger(); });
    // One message for the failed attempt and none for the successful one; its wording is not
    // checked.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(shown, (QStringList{QString(), QStringLiteral("Кабинет «Лотос-3»")}));
    EXPECT_EQ(stored(7, "ID_UPPER || '/' || NAME"), QStringLiteral("1/Кабинет «Лотос-3»"));
    EXPECT_EQ(stored(6, "NAME"), QStringLiteral("Чужой"));
}

// A hall that sub-halls, sales or tariff lines name stays, and the window says why without
// asking: its number would be the next new hall's, and they would follow it.
TEST_F(ZalTest, AHallInUseStaysWithTheReasonAndOthersGoAfterTheQuestion) {
    const int rows = window->dataset().rowCount();
    // Each reason has its own line with a count. Hall 1 has all three: two sub-halls, two sales
    // and three tariff lines.
    select(1);
    EXPECT_EQ(modalsAnswered([&] { window->AZalDel->trigger(); }),
              QStringList{"Кабинет содержит вложенные кабинеты: 2\n"
                          "Кабинет используется в продажах: 2\n"
                          "Кабинет используется в строках прайс-листов: 3"});
    EXPECT_EQ(stored(1, "NAME"), QStringLiteral("Зал «Лотос»"));
    // A reason with a count of zero is left out, so this hall, which has no sub-halls, gets two
    // lines.
    select(5); // the massage room: a sale and a tariff line of its own
    EXPECT_EQ(modalsAnswered([&] { window->AZalDel->trigger(); }),
              QStringList{"Кабинет используется в продажах: 1\n"
                          "Кабинет используется в строках прайс-листов: 1"});
    EXPECT_EQ(stored(5, "NAME"), QStringLiteral("Массажный кабинет"));
    EXPECT_EQ(window->dataset().rowCount(), rows);
    EXPECT_EQ(window->dataset().field("ID_ZAL").toInt(), 5);

    select(2); // nothing names it
    // The same hall is tried twice, first with No and then with Yes, so the answer alone decides
    // whether the row goes.
    EXPECT_EQ(modalsAnswered([&] { window->AZalDel->trigger(); }, {pressBox(QMessageBox::No)}),
              QStringList{"Удалить?"});
    EXPECT_EQ(stored(2, "NAME"), QStringLiteral("Кабинет «Лотос-1»"));
    EXPECT_EQ(modalsAnswered([&] { window->AZalDel->trigger(); }, {pressBox(QMessageBox::Yes)}),
              QStringList{"Удалить?"});
    EXPECT_EQ(stored(2, "NAME"), QString());
    EXPECT_EQ(window->dataset().rowCount(), rows - 1);
}

TEST_F(ZalTest, HallsMoveUnderAnotherButNeverUnderThemselvesAndOnlyWithTheBoxTicked) {
    const QString upper = QStringLiteral("ID_UPPER");
    // Unticked: no hall can be dragged, and a drop handed over anyway writes nothing.
    EXPECT_FALSE(window->treeModel()->flags(window->treeModel()->index(0, 0)) &
                 Qt::ItemIsDragEnabled);
    EXPECT_FALSE(dropOnto(5, 4));
    // Skips the tree and asks the window directly, which shows that the window checks the box
    // itself.
    window->moveHall(QVariant(5), QVariant(4));
    EXPECT_EQ(stored(5, upper), QStringLiteral("0"));

    window->CbMoveGroups->setChecked(true);
    // The cases build on each other, so their order matters. Hall 5 goes under 4, then hall 1
    // under 5, giving the chain 4, 5, 1, 2. The last case would put 4 under 2, which is three
    // levels below it, so the check has to follow the whole chain of parents and not just one
    // step.
    struct Case {
        const char* name;
        int dragged, target;
        bool taken;
        const char* parent; // of the dragged hall afterwards
    } cases[] = {
        {"onto another", 5, 4, true, "4"},
        {"a group onto another", 1, 5, true, "5"},
        {"onto itself", 1, 1, false, "5"},
        {"onto its sub-hall", 1, 2, false, "5"},
        {"onto a sub-hall of its sub-hall", 4, 2, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dropOnto(c.dragged, c.target), c.taken);
        // The window refuses on its own what the tree would not hand over.
        window->moveHall(QVariant(c.dragged), QVariant(c.target));
        EXPECT_EQ(stored(c.dragged, upper), QString::fromLatin1(c.parent));
    }
    EXPECT_EQ(tree(), QStringLiteral("Сауна[Массажный кабинет[Зал «Лотос»[Кабинет «Лотос-1»,"
                                     "Кабинет «Лотос-2»]]]"));
    // Without right 38 the box cannot be ticked and nothing moves.
    session.User_Law[Law::HallsMoveServices] = false;
    // The box was ticked earlier, so withdrawing the right has to untick it as well as disable it,
    // or the tree would stay movable.
    window->SetUserLaw();
    EXPECT_FALSE(window->CbMoveGroups->isEnabled());
    EXPECT_FALSE(window->CbMoveGroups->isChecked());
    EXPECT_FALSE(window->tree()->itemsMovable());
}

TEST_F(ZalTest, AStoredLoopOfParentsShowsBothHallsAndCanBeUndoneOnlyFromOutside) {
    // Halls 4 and 5 become each other's parent, so following parents from either one never reaches
    // the top. The tree still has to end its walk and show both, and it lists them as top-level
    // halls.
    exec(QStringLiteral("update SPR_ZAL set ID_UPPER = 5 where ID_ZAL = 4"));
    exec(QStringLiteral("update SPR_ZAL set ID_UPPER = 4 where ID_ZAL = 5"));
    window->ARefreshGraf->trigger();
    EXPECT_EQ(tree(), QStringLiteral("Зал «Лотос»[Кабинет «Лотос-1»,Кабинет «Лотос-2»],"
                                     "Сауна,Массажный кабинет"));
    window->CbMoveGroups->setChecked(true);
    // One onto the other would keep the loop; "Наверх" or a move elsewhere breaks it.
    EXPECT_FALSE(dropOnto(4, 5));
    EXPECT_EQ(stored(4, "ID_UPPER"), QStringLiteral("5"));
    // Once hall 4 has a parent outside the loop, hall 5 is an ordinary sub-hall of it and moves
    // along.
    EXPECT_TRUE(dropOnto(4, 1));
    EXPECT_EQ(tree(), QStringLiteral("Зал «Лотос»[Кабинет «Лотос-1»,Кабинет «Лотос-2»,Сауна["
                                     "Массажный кабинет]]"));
}

TEST_F(ZalTest, UpLiftsASubHallWithTheTreeBuiltOnceAndLeavesATopHallAlone) {
    DatasetTreeModel* m = window->treeModel();
    // A rebuild may announce itself by either signal, so both are counted, and their sum must be
    // one for the whole action.
    QSignalSpy rebuilt(m, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(m, &QAbstractItemModel::modelReset);
    select(2);
    window->AGotoUpper->trigger();
    EXPECT_EQ(stored(2, "ID_UPPER"), QStringLiteral("0"));
    EXPECT_EQ(rebuilt.size() + reset.size(), 1);
    // The lifted hall keeps its order number 2, which places it between hall 1 and the sauna.
    EXPECT_EQ(tree(), QStringLiteral("Зал «Лотос»[Кабинет «Лотос-2»],Кабинет «Лотос-1»,"
                                     "Сауна,Массажный кабинет"));
    EXPECT_EQ(window->dataset().field("ID_ZAL").toInt(), 2);
    // Already at the top: nothing is posted, and the user is told why.
    exec(QStringLiteral("update SPR_ZAL set NAME = 'Переименован' where ID_ZAL = 2"));
    QString told;
    // Set up before the trigger, because the message box blocks inside it until answered.
    answer(QMessageBox::Ok, &told);
    window->AGotoUpper->trigger();
    EXPECT_EQ(told, QStringLiteral("Кабинет «Лотос-1»: кабинет уже на верхнем уровне"));
    EXPECT_EQ(window->dataset().field("NAME").toString(), QStringLiteral("Кабинет «Лотос-1»"));
}

TEST_F(ZalTest, PowerGoesOnWithAReasonAndOffWithoutAQuestionEachSwitchLogged) {
    const QString unexplained = QStringLiteral("Включение питания без причины");
    // The reason dialog as it comes up: the label, the offered reason selected in the edit.
    select(5); // no controller
    TFrmGetStr* asked = nullptr;
    QStringList seen =
        modalsAnswered([&] { window->ASetOn->trigger(); },
                       {[&](QWidget* w) {
                            // Valid only while the dialog is open, so everything about it is
                            // checked inside this step.
                            asked = qobject_cast<TFrmGetStr*>(w);
                            ASSERT_NE(asked, nullptr);
                            EXPECT_EQ(asked->LStr->text(), QStringLiteral("Укажите причину "
                                                                          "включения питания"));
                            EXPECT_TRUE(asked->LStr->font().bold());
                            EXPECT_EQ(asked->EStr->text(), unexplained);
                            // The offered text is selected, so typing replaces it, while a plain
                            // OK keeps it as the logged reason.
                            EXPECT_EQ(asked->EStr->selectedText(), unexplained);
                            EXPECT_EQ(asked->focusWidget(), asked->EStr);
                            EXPECT_TRUE(asked->BOk->isDefault());
                            asked->BOk->click();
                        },
                        pressBox(QMessageBox::Ok)});
    EXPECT_EQ(seen, (QStringList{"Ввод строки", "Питание включено"}));
    EXPECT_EQ(power.calls, QStringList{"on 0"});
    EXPECT_EQ(logged(), QStringList{"2106:5:0:" + unexplained});

    // Each case names the hall, the addresses that fail, the answers to give, and the boxes, calls
    // and log rows expected. Switching hall 1 calls address 1 alone and leaves the cabin at
    // address 2 untouched. A failed switch still records its call but writes no log row. Code 2106
    // logs switching on and 2107 switching off, which asks for no reason.
    struct Case {
        const char* name;
        int hall;
        QAction* action;
        std::set<int> failing; // addresses whose controller refuses
        std::vector<std::function<void(QWidget*)>> steps;
        QStringList seen, calls, logged;
    } cases[] = {
        {"cancel", 4, window->ASetOn, {}, {giveReason(false)}, {"Ввод строки"}, {}, {}},
        {"a reason typed, a hall with sub-halls",
         1,
         window->ASetOn,
         {},
         {giveReason(true, QStringLiteral("Проверка")), pressBox(QMessageBox::Ok)},
         {"Ввод строки", "Питание включено"},
         {"on 1"},
         {"2106:1:0:Проверка"}},
        {"the switch fails",
         4,
         window->ASetOn,
         {3},
         {giveReason(true), pressBox(QMessageBox::Ok)},
         {"Ввод строки", "Ошибка включения питания"},
         {"on 3"},
         {}},
        {"off", 4, window->ASetOff, {}, {}, {"Питание выключено"}, {"off 3"}, {"2107:4:0:"}},
        {"off fails", 2, window->ASetOff, {2}, {}, {"Ошибка выключения питания"}, {"off 2"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole log is compared, so rows from the previous case have to go first.
        exec(QStringLiteral("delete from LOG_USER_MONITOR"));
        power.calls.clear();
        power.failing = c.failing;
        select(c.hall);
        EXPECT_EQ(modalsAnswered([&] { c.action->trigger(); }, c.steps), c.seen);
        EXPECT_EQ(power.calls, c.calls);
        EXPECT_EQ(logged(), c.logged);
    }
}

TEST_F(ZalTest, RightsAndThePowerUnitDecideWhatCanBeDone) {
    // Lists what is enabled in a fixed order, so the expected lists have to follow the order of
    // this loop, with the box last.
    const auto enabled = [this] {
        QStringList out;
        for (QAction* a : {window->AGotoUpper, window->AZalAdd, window->AZalAddChild,
                           window->AZalMod, window->AZalDel, window->ASetOn, window->ASetOff})
            if (a->isEnabled())
                out << a->text();
        if (window->CbMoveGroups->isEnabled())
            out << QStringLiteral("box");
        return out;
    };
    const QStringList all{"Наверх",  "Добавить", "Доб. в...", "Изменить",
                          "Удалить", "Включить", "Выключить", "box"};
    EXPECT_EQ(enabled(), all);
    // Each entry gives one right and what stays enabled without it. HallsEdit takes away five
    // actions, while power and the box depend on rights of their own.
    const struct {
        int right;
        QStringList left;
    } rights[] = {
        {Law::HallsEdit, {"Включить", "Выключить", "box"}},
        {Law::HallPowerOn,
         {"Наверх", "Добавить", "Доб. в...", "Изменить", "Удалить", "Выключить", "box"}},
        {Law::HallPowerOff,
         {"Наверх", "Добавить", "Доб. в...", "Изменить", "Удалить", "Включить", "box"}},
        {Law::HallsMoveServices,
         {"Наверх", "Добавить", "Доб. в...", "Изменить", "Удалить", "Включить", "Выключить"}},
    };
    for (const auto& r : rights) {
        // All rights are given back before one is taken, so each entry tests a single missing
        // right.
        session.User_Law = AllRights(true);
        session.User_Law[r.right] = false;
        window->SetUserLaw();
        EXPECT_EQ(enabled(), r.left) << r.right;
    }
    // Without the power unit the power stays off.
    session.User_Law = AllRights(true);
    // Every right is granted here, so it is the null power unit that disables both power actions.
    open(nullptr, false);
    EXPECT_EQ(enabled(),
              (QStringList{"Наверх", "Добавить", "Доб. в...", "Изменить", "Удалить", "box"}));
    select(4);
    // Called directly because a disabled action ignores trigger(). The handler has to cope with
    // the null power unit by itself.
    window->ASetOffExecute();
    EXPECT_TRUE(power.calls.isEmpty());
}

TEST_F(ZalTest, OpeningThePrintMenuHandsTheCurrentHallToTheReports) {
    int formTip = -1;
    window->preparePrintList = [&formTip](int tip, QMenu* menu) {
        formTip = tip;
        menu->addAction(QStringLiteral("План зала"));
    };
    // Starts at -1, which is no hall's key, so a callback that was not called would be noticed.
    int handed = -1;
    window->setPrintZal = [&handed](int idZal) { handed = idZal; };
    // The window was already shown in SetUp, before the print callbacks were set, so the show
    // handler is run again by hand.
    window->FormShow();
    EXPECT_EQ(formTip, 3);
    EXPECT_TRUE(window->APrint->isEnabled());
    select(4);
    // Emitted by hand so that no popup has to open. Hall 4 was selected after the menu was
    // prepared, so the key must be read when the menu opens.
    emit window->PrintMenu->aboutToShow();
    EXPECT_EQ(handed, 4);
}
