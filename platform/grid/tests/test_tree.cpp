/*
 * Runs a tree model and its view over a dataset read from a Firebird test table whose parent links
 * are partly broken. The dataset is the shared state: tests change it or move its current row,
 * then read the tree back through the model as text or row by row. Other tests work from the
 * view's side, selecting, dragging or typing, and check what reaches the dataset. Rows are
 * addressed in two ways, by key through locate and by zero-based dataset row through indexOfRow,
 * so key 5 is row 4 while the rows stand in key order as loaded.
 */
#include "FbTestDb.h"
#include "grid/TreeGridView.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Goods in groups, with the rows a tree must not lose: a parent that is not there, a row that is
// its own parent, two rows that are each other's parent with a row below them, a null parent.
class TreeTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the table, dataset and model start from the same
    // twelve rows even after a test that commits. The dataset is open before the model is made
    // over it.
    void SetUp() override {
        db.runScript(
            QStringLiteral("create table T (ID_TOV integer not null primary key, ID_UPPER integer, "
                           "NAME varchar(50), IS_HIDE integer);\n"
                           "insert into T values (1, 0, 'Бар', 0);\n"
                           "insert into T values (2, 1, 'Вода', 0);\n"
                           "insert into T values (3, 1, 'Чай', 1);\n"
                           "insert into T values (4, 2, 'Вода газ.', 0);\n"
                           "insert into T values (5, 0, 'Услуги', 0);\n"
                           "insert into T values (6, 5, 'Сауна', 0);\n"
                           "insert into T values (7, 99, 'Сирота', 0);\n"
                           "insert into T values (8, 8, 'Сам себе', 0);\n"
                           "insert into T values (9, 10, 'Петля А', 0);\n"
                           "insert into T values (10, 9, 'Петля Б', 0);\n"
                           "insert into T values (11, 9, 'Под петлей', 0);\n"
                           "insert into T values (12, null, 'Без группы', 0);\n"));
        ds = std::make_unique<FbDataset>(db.conn());
        // The order by key fixes the row numbers that tests pass to indexOfRow: row 0 is key 1,
        // row 5 is key 6.
        ds->setSelectSql(QStringLiteral("select * from T order by ID_TOV"));
        ds->setInsertSql(
            QStringLiteral("insert into T values (:ID_TOV, :ID_UPPER, :NAME, :IS_HIDE)"));
        // The key itself is among the columns written, so the row is found by its old key; a
        // changed key would otherwise match nothing.
        ds->setModifySql(QStringLiteral("update T set ID_TOV = :ID_TOV, ID_UPPER = :ID_UPPER, "
                                        "NAME = :NAME, IS_HIDE = :IS_HIDE "
                                        "where ID_TOV = :OLD_ID_TOV"));
        ds->setDeleteSql(QStringLiteral("delete from T where ID_TOV = :OLD_ID_TOV"));
        ds->setRefreshSql(QStringLiteral("select * from T where ID_TOV = :ID_TOV"));
        ds->open();
        // IS_HIDE takes column 0 and NAME column 1, which is why tests that select or read a name
        // ask for column 1. Column 0 shows a check box and no text.
        model = std::make_unique<DatasetTreeModel>(
            *ds, QStringLiteral("ID_TOV"), QStringLiteral("ID_UPPER"),
            std::vector<GridColumn>{{QStringLiteral("IS_HIDE"), QStringLiteral("Скрыт"),
                                     Qt::AlignCenter, nullptr, true},
                                    {QStringLiteral("NAME"), QStringLiteral("Наименование")}});
    }
    // The tree as "name[children]" in the model's own order.
    QString dump(const QModelIndex& parent = {}) const {
        QStringList items;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 1, parent);
            // Children hang off column 0, so the recursion needs that sibling; the name is read
            // from column 1 of the same row.
            const QModelIndex first = i.siblingAtColumn(0);
            QString item = model->data(i).toString();
            if (model->rowCount(first) > 0)
                item += u'[' + dump(first) + u']';
            items << item;
        }
        return items.join(u',');
    }
    // Every dataset row is shown once, under the row its parent names or at the top.
    void expectEveryRowOnceUnderItsParent(const char* step) const {
        // One counter per dataset row: a lost row leaves 0 and a row shown twice gives 2, so
        // comparing with all ones catches both.
        std::vector<int> seen(size_t(ds->rowCount()), 0);
        // A std::function because the lambda calls itself. An ASSERT inside returns only from the
        // current call, and it has to precede the counter, since a negative row would index
        // outside the vector.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex i = model->index(r, 0, parent);
                const int row = model->datasetRow(i);
                ASSERT_GE(row, 0) << step;
                ++seen[size_t(row)];
                const FbValue up = ds->value(row, ds->fieldIndex("ID_UPPER"));
                // Items at the top are not checked against their parent field, as a null, absent
                // or looping parent all end up there.
                if (parent.isValid()) {
                    const int parentRow = model->datasetRow(parent);
                    EXPECT_EQ(up.toInt64(),
                              ds->value(parentRow, ds->fieldIndex("ID_TOV")).toInt64())
                        << step;
                }
                // The way back from row to item must agree with the way down.
                EXPECT_EQ(model->indexOfRow(row), i) << step;
                walk(i);
            }
        };
        walk({});
        EXPECT_EQ(seen, std::vector<int>(size_t(ds->rowCount()), 1)) << step;
    }
    // Takes keys, not row numbers, and returns only the model's answer; no item is moved. A row of
    // -1 means onto the target itself, 0 or more a place between its children. The dataset is left
    // standing on the target.
    bool drop(int draggedKey, int targetKey, int row = -1) {
        ds->locate("ID_TOV", draggedKey);
        const QModelIndex dragged = model->indexOfRow(ds->currentRow());
        ds->locate("ID_TOV", targetKey);
        const QModelIndex target = model->indexOfRow(ds->currentRow());
        // The caller owns the object mimeData returns.
        std::unique_ptr<QMimeData> data(model->mimeData({dragged}));
        return model->canDropMimeData(data.get(), Qt::MoveAction, row, -1, target);
    }

    // Members are destroyed in reverse order, so the model goes before the dataset it reads, and
    // the dataset before its database.
    FbTestDb db;
    std::unique_ptr<FbDataset> ds;
    std::unique_ptr<DatasetTreeModel> model;
};

} // namespace

// Both loop members, 9 and 10, stand at the top, while 11 stays under 9 because it is below the
// loop and not part of it.
TEST_F(TreeTest, EveryRowStandsUnderItsParentAndNoneIsLostOrLoopedOver) {
    EXPECT_EQ(dump(), QStringLiteral("Бар[Вода[Вода газ.],Чай],Услуги[Сауна],Сирота,Сам себе,"
                                     "Петля А[Под петлей],Петля Б,Без группы"));
    // Row 2 is key 3, the one row with IS_HIDE set.
    const QModelIndex tea = model->indexOfRow(2, 0);
    EXPECT_EQ(model->data(tea, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model->data(tea, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, GridColumnNameRole).toString(),
              QStringLiteral("NAME"));
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
}

TEST_F(TreeTest, ModelKeepsItsContractThroughEveryKindOfChange) {
    // Created before the first change, since it checks the model's signals as they come and aborts
    // on the first breach.
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto step = [&](const char* what, const std::function<void()>& change) {
        change();
        expectEveryRowOnceUnderItsParent(what);
    };
    step("insert", [&] {
        ds->locate("ID_TOV", 2);
        ds->insert();
    });
    // The parent is set while the new row is still unposted and has no key, so the item must find
    // its place during the edit.
    step("give it a parent", [&] { ds->setField("ID_UPPER", 1); });
    step("fill", [&] {
        ds->setField("ID_TOV", 20);
        ds->setField("NAME", QStringLiteral("Морс"));
    });
    step("post", [&] { ds->post(); });
    step("apply", [&] { ds->applyAndCommit(); });
    EXPECT_EQ(dump().left(36), QStringLiteral("Бар[Вода[Вода газ.],Морс,Чай],Услуги"));
    step("move a group", [&] {
        ds->locate("ID_TOV", 2);
        ds->edit();
        ds->setField("ID_UPPER", 5);
    });
    step("post the move", [&] { ds->post(); });
    // Rows 2 and 6 name 5 as their parent by now, so the change to 50 leaves them naming a key no
    // row has.
    step("a key another row names", [&] {
        ds->locate("ID_TOV", 5);
        ds->edit();
        ds->setField("ID_TOV", 50);
    });
    step("cancel", [&] { ds->cancel(); });
    step("copy", [&] { ds->insertCopy(); });
    step("cancel insert", [&] { ds->cancel(); });
    step("delete a group", [&] {
        ds->locate("ID_TOV", 5);
        ds->remove();
    });
    // The move of 2 and the deletion of 5 were posted but not applied, so they are undone; row 20
    // was committed and stays.
    step("cancel updates", [&] { ds->cancelUpdates(); });
    step("reopen", [&] { ds->reopen(QStringLiteral("ID_TOV")); });
    step("close", [&] { ds->close(); });
    step("open", [&] { ds->open(); });
    // The top level is again keys 1, 5, 7, 8, 9, 10 and 12, with 20 under 1.
    EXPECT_EQ(model->rowCount(), 7);
}

TEST_F(TreeTest, TheViewFollowsTheCurrentRowAndKeepsItsItemsThroughAMove) {
    TreeGridView view;
    view.setTreeModel(model.get());
    view.resize(500, 400);
    view.show();
    ds->locate("ID_TOV", 4);
    EXPECT_EQ(model->datasetRow(view.currentIndex()), ds->currentRow());
    EXPECT_TRUE(view.isExpanded(model->indexOfRow(1))); // Вода, the parent of the current row
    view.collapse(model->indexOfRow(4));                // Услуги closed by the user
    // Here the view leads and the dataset follows, the reverse of the locate above.
    view.setCurrentIndex(model->indexOfRow(5, 1));
    EXPECT_EQ(ds->field("NAME").toString(), QStringLiteral("Сауна"));

    // Вода with its child moves under Услуги: Вода stays open, Услуги stays closed, and the
    // current row stays Сауна.
    ds->locate("ID_TOV", 2);
    ds->edit();
    ds->setField("ID_UPPER", 5);
    ds->post();
    ds->locate("ID_TOV", 6);
    EXPECT_EQ(model->datasetRow(view.currentIndex()), ds->currentRow());
    // The move changes the item's place in the tree but not its dataset row, so row 1 is still
    // Вода.
    EXPECT_TRUE(view.isExpanded(model->indexOfRow(1)));
    EXPECT_TRUE(view.isExpanded(model->indexOfRow(4))); // opened to show the current row
    EXPECT_EQ(dump().left(38), QStringLiteral("Бар[Чай],Услуги[Вода[Вода газ.],Сауна]"));

    // A row being edited keeps the dataset where it is whatever the view does.
    ds->edit();
    view.setCurrentIndex(model->indexOfRow(0, 1));
    EXPECT_EQ(ds->state(), FbDataset::State::Edit);
    ds->cancel();
}

TEST_F(TreeTest, AnItemGoesOntoAnotherButNeverOntoItselfOrItsDescendant) {
    // Dragged and target are keys. For 11 onto 10 the parents above the target run 9, 10, 9 and so
    // on without meeting 11, so the drop is allowed and the check must still come to an end. For 9
    // onto 11 the first parent is 9 itself, so it is refused.
    struct Case {
        int dragged, target, row;
        bool accepted;
    } cases[] = {
        {6, 1, -1, true},   // Сауна into Бар
        {2, 5, -1, true},   // Вода with its child into Услуги
        {2, 2, -1, false},  // onto itself
        {1, 4, -1, false},  // Бар onto its grandchild
        {9, 11, -1, false}, // a loop member onto the row below the loop
        {11, 10, -1, true}, //
        {6, 1, 0, false},   // between items
    };
    for (const Case& c : cases)
        EXPECT_EQ(drop(c.dragged, c.target, c.row), c.accepted) << c.dragged << "->" << c.target;

    QSignalSpy requested(model.get(), &DatasetTreeModel::dropRequested);
    ds->locate("ID_TOV", 6);
    std::unique_ptr<QMimeData> data(model->mimeData({model->indexOfRow(ds->currentRow())}));
    // The model changes nothing itself; the window is asked.
    EXPECT_FALSE(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->indexOfRow(0)));
    // An ASSERT, because the lines below read the first signal and must not run on an empty list.
    ASSERT_EQ(requested.size(), 1);
    // The signal carries the dragged key, then the target key: 6 onto row 0, which is key 1.
    EXPECT_EQ(requested[0][0].toLongLong(), 6);
    EXPECT_EQ(requested[0][1].toLongLong(), 1);
    EXPECT_EQ(ds->value(5, ds->fieldIndex("ID_UPPER")).toInt(), 5);

    // Without the right no item can be dragged or dropped onto.
    TreeGridView view;
    view.setTreeModel(model.get());
    view.setItemsMovable(false);
    // The same drop was accepted in the table of cases, so the refusal comes from the setting,
    // which has to reach the model and not just the view.
    EXPECT_FALSE(drop(6, 1));
    EXPECT_FALSE(model->flags(model->indexOfRow(0)) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(view.dragDropMode(), QAbstractItemView::NoDragDrop);
    // Nor is a drag from another tree taken.
    view.setItemsMovable(true);
    // Same dataset, fields and columns, and a move that the model's own drag may make; only the
    // source model differs, so that alone must cause the refusal.
    DatasetTreeModel other(*ds, QStringLiteral("ID_TOV"), QStringLiteral("ID_UPPER"),
                           model->columns());
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.indexOfRow(5)}));
    EXPECT_FALSE(
        model->canDropMimeData(foreign.get(), Qt::MoveAction, -1, -1, model->indexOfRow(0)));
}

TEST_F(TreeTest, IncrementalSearchFindsItemsInsideClosedGroups) {
    TreeGridView view;
    view.setTreeModel(model.get());
    view.setIncrementalSearch(true);
    view.show();
    view.collapseAll();
    view.setCurrentIndex(model->indexOfRow(0, 1));
    // Sends one key press per character with an unknown key code, so the search can go only by the
    // event's text.
    const auto type = [&](const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(&view, &press);
        }
    };
    // Lower case has to match the capital, and the space and "г" carry the search past Вода to its
    // child.
    type(QStringLiteral("вода г"));
    EXPECT_EQ(ds->field("NAME").toString(), QStringLiteral("Вода газ."));
    EXPECT_TRUE(view.isExpanded(model->indexOfRow(1)));
    // Without clearing, the next letter would extend the old text to "вода гс".
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(view.incrementalSearchText(), QString());
    type(QStringLiteral("с"));
    EXPECT_EQ(ds->field("NAME").toString(), QStringLiteral("Сауна")); // the next from here on
}
