/*
 * Checks the grid view and its models against a small database table and against tables held in
 * memory. GridTest builds a dataset, a model and a view over three rows, and its tests change one
 * side and look at the other; changeEveryWay takes the dataset through a whole run of edits for
 * the tests of the model's signals. The GridColumns tests mostly start from panelModel, which has
 * one column of each kind and needs no database. Width tests show the view and often run the event
 * loop before measuring, because some widths are settled by queued calls. Steps within a test
 * build on the state the earlier ones left.
 */
#include "FbTestDb.h"
#include "grid/GridTexts.h"
#include "grid/GridView.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows are in ID order but not in name order, and the last has no price, so tests can
        // tell the dataset's order from a sorted one and see how an empty value is shown.
        db.runScript(
            QStringLiteral("create table Z (ID integer not null primary key, NAME varchar(50), "
                           "PRICE numeric(18,2));\n"
                           "insert into Z values (1, 'Сауна', 1500.5);\n"
                           "insert into Z values (2, 'Хаммам', 2000);\n"
                           "insert into Z values (3, 'Бассейн', null);\n"));
        ds = std::make_unique<FbDataset>(db.conn());
        ds->setSelectSql(QStringLiteral("select * from Z order by ID"));
        ds->setInsertSql(QStringLiteral("insert into Z values (:ID, :NAME, :PRICE)"));
        ds->setModifySql(
            QStringLiteral("update Z set NAME = :NAME, PRICE = :PRICE where ID = :OLD_ID"));
        ds->setDeleteSql(QStringLiteral("delete from Z where ID = :OLD_ID"));
        ds->setRefreshSql(QStringLiteral("select * from Z where ID = :ID"));
        ds->open();
        // The columns stand in another order than the table's fields: column 0 is NAME, 1 is PRICE
        // and 2 is ID. Tests address cells by these positions.
        model = std::make_unique<DatasetModel>(
            *ds,
            std::vector<GridColumn>{
                {QStringLiteral("NAME"), QStringLiteral("Наименование"), Qt::AlignLeft, nullptr},
                {QStringLiteral("PRICE"), QStringLiteral("Цена"), Qt::AlignRight, nullptr},
                {QStringLiteral("ID"), QStringLiteral("Код"), Qt::AlignLeft, nullptr}});
        view = std::make_unique<GridView>();
        view->setDatasetModel(model.get());
    }
    // A second view over the same dataset (as a day planner beside a list).
    std::unique_ptr<DatasetModel> plannerModel() {
        // Its columns differ from the main model's in number and order, so what the two models
        // have in common is the rows, not the cell positions.
        return std::make_unique<DatasetModel>(
            *ds, std::vector<GridColumn>{
                     {QStringLiteral("ID"), QStringLiteral("Код"), Qt::AlignLeft, nullptr},
                     {QStringLiteral("NAME"), QStringLiteral("Зал"), Qt::AlignLeft, nullptr}});
    }
    // Every kind of change a list makes, checking after each that the model shows exactly the
    // dataset's rows.
    void changeEveryWay(const std::vector<const DatasetModel*>& models) {
        // Runs one change and compares each model with the dataset at once, so a failure names the
        // step that caused it. The expectations do not stop the run.
        const auto step = [&](const char* what, const std::function<void()>& change) {
            change();
            for (const DatasetModel* m : models)
                EXPECT_EQ(shown(*m), expected(*m)) << what;
        };
        // The order matters, as each step needs the state left by the one before: post needs the
        // inserted and filled row, cancel needs an open edit. One row is added and one deleted for
        // good, so the run ends with three rows again, which callers check.
        step("insert", [&] { ds->insert(); });
        step("fill", [&] {
            ds->setField("ID", 4);
            ds->setField("NAME", QStringLiteral("Джакузи"));
        });
        step("post", [&] { ds->post(); });
        step("apply", [&] { ds->applyAndCommit(); });
        step("edit", [&] {
            ds->locate("ID", 2);
            ds->edit();
            ds->setField("NAME", QStringLiteral("Хаммам 2"));
        });
        step("cancel edit", [&] { ds->cancel(); });
        step("copy", [&] { ds->insertCopy(); });
        step("cancel insert", [&] { ds->cancel(); });
        step("delete", [&] { ds->remove(); });
        step("apply delete", [&] { ds->applyAndCommit(); });
        step("reopen", [&] { ds->reopen(QStringLiteral("ID")); });
        // This delete is not applied, so cancelUpdates has something to bring back.
        step("delete unsent", [&] { ds->remove(); });
        step("cancel updates", [&] { ds->cancelUpdates(); });
        step("close", [&] { ds->close(); });
        step("open", [&] { ds->open(); });
    }
    // What a model shows, and what it should show of the dataset, row by row.
    static QString shown(const DatasetModel& m) {
        // Reads through the model's public interface as a view would. Cells are joined by a bar
        // and rows by a space, so the first row reads "Сауна|1500.50|1".
        QStringList rows;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.data(m.index(r, c)).toString();
            rows << cells.join(u'|');
        }
        return rows.join(u' ');
    }
    // Reads the dataset directly, in the order of the model's own columns. defaultText is the
    // right measure only because the columns used here have no format of their own.
    QString expected(const DatasetModel& m) const {
        QStringList rows;
        for (int r = 0; r < ds->rowCount(); ++r) {
            QStringList cells;
            for (const GridColumn& c : m.columns())
                cells << DatasetModel::defaultText(ds->value(r, ds->fieldIndex(c.field)));
            rows << cells.join(u'|');
        }
        return rows.join(u' ');
    }

    // Members are destroyed from the last to the first: the view goes before its model, the model
    // before the dataset, and the dataset before the database it reads.
    FbTestDb db;
    std::unique_ptr<FbDataset> ds;
    std::unique_ptr<DatasetModel> model;
    std::unique_ptr<GridView> view;
};

} // namespace

TEST_F(GridTest, ShowsRowsAndFollowsTheCurrentRowBothWays) {
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("Сауна"));
    // The column is numeric(18,2), so 1500.5 is shown with both decimals; the empty price in the
    // last row is shown as an empty text.
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("1500.50"));
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), QString());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Цена"));
    // First the view leads and the dataset follows, then the other way round. The two rows differ,
    // so neither check can pass on a row left from before.
    view->selectRow(2);
    EXPECT_EQ(ds->currentRow(), 2);
    ds->setCurrentRow(1);
    EXPECT_EQ(view->currentIndex().row(), 1);
    ds->insert();
    EXPECT_EQ(model->rowCount(), 4);
    ds->cancel();
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(GridTest, ANewRowCancelledUnderTheViewIsNeitherPostedNorWritten) {
    // With this hook a row posted by mistake would go straight to the table, where the count below
    // would find four rows instead of three.
    ds->afterPost = [](FbDataset& d) { d.applyAndCommit(); };
    // Once from the first row and once from the last, since the view has to find its way back to a
    // current row at either end.
    for (int at : {0, 2}) {
        ds->setCurrentRow(at);
        ds->insert();
        ds->setField("ID", 9);
        ds->setField("NAME", QStringLiteral("Отменен"));
        ds->cancel();
        EXPECT_EQ(ds->state(), FbDataset::State::Browse) << at;
        EXPECT_FALSE(ds->hasPendingUpdates()) << at;
        EXPECT_EQ(model->rowCount(), 3) << at;
        EXPECT_EQ(view->currentIndex().row(), ds->currentRow()) << at;
        EXPECT_EQ(FbQuery(db.conn(), QStringLiteral("select count(*) from Z")).scalar().toInt(), 3)
            << at;
    }
}

TEST_F(GridTest, ARowSelectedThroughTheAccessibilityInterfaceBecomesTheCurrentRow) {
    view->show();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(grid, nullptr);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    // Each row differs from the one before it, so a call that reported success without moving
    // anything would be noticed.
    for (int row : {2, 0, 1}) {
        EXPECT_TRUE(table->selectRow(row));
        EXPECT_EQ(ds->currentRow(), row);
        EXPECT_EQ(view->currentIndex().row(), row);
        EXPECT_EQ(table->selectedRows(), QList<int>{row});
    }
}

TEST_F(GridTest, ColumnsAreNamedByTheirFieldForStoredLayouts) {
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, GridColumnNameRole).toString(),
              QStringLiteral("PRICE"));
    // Column 7 is past the three there are: the model must answer with an invalid value rather
    // than read beyond its columns.
    EXPECT_FALSE(model->headerData(7, Qt::Horizontal, GridColumnNameRole).isValid());
}

TEST_F(GridTest, CaptionsShowWholeBeforeAnyStoredLayout) {
    QHeaderView* h = view->horizontalHeader();
    // The caption is measured in the header's font, which need not be that of the cells. Nothing
    // has set a width so far, so this is what the view gives by itself.
    const QFontMetrics fm(h->font());
    EXPECT_GE(h->sectionSize(0), fm.horizontalAdvance(QStringLiteral("Наименование")));
}

TEST_F(GridTest, ModelKeepsItsContractThroughEveryKindOfChange) {
    // The tester listens to the model's signals and checks its answers for as long as it lives; in
    // Fatal mode the first breach ends the program. It therefore has to exist before the changes
    // start.
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    changeEveryWay({model.get()});
    EXPECT_EQ(model->rowCount(), 3);
}

namespace {
// The structure signals a model sends, in order.
QStringList& recordSignals(const QAbstractItemModel& m, QStringList& log) {
    // Writes "+3" for rows inserted from row 3 on, "-1" for rows removed from row 1 on, "~2" for
    // data changed from row 2 on, and "reset". Only the first row of a range is noted. The log is
    // held by reference and must live as long as the model can still send signals.
    QObject::connect(
        &m, &QAbstractItemModel::rowsInserted, &m,
        [&log](const QModelIndex&, int first) { log << QStringLiteral("+%1").arg(first); });
    QObject::connect(
        &m, &QAbstractItemModel::rowsRemoved, &m,
        [&log](const QModelIndex&, int first) { log << QStringLiteral("-%1").arg(first); });
    QObject::connect(&m, &QAbstractItemModel::dataChanged, &m, [&log](const QModelIndex& from) {
        log << QStringLiteral("~%1").arg(from.row());
    });
    QObject::connect(&m, &QAbstractItemModel::modelReset, &m,
                     [&log] { log << QStringLiteral("reset"); });
    return log;
}
} // namespace

TEST_F(GridTest, TwoModelsOverOneDatasetBothSeeEveryChange) {
    auto planner = plannerModel();
    QAbstractItemModelTester listTester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester plannerTester(planner.get(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList listLog, plannerLog;
    recordSignals(*model, listLog);
    recordSignals(*planner, plannerLog);
    std::vector<int> listCurrent, plannerCurrent;
    QObject::connect(model.get(), &DatasetModel::currentRowChanged,
                     [&](int r) { listCurrent.push_back(r); });
    QObject::connect(planner.get(), &DatasetModel::currentRowChanged,
                     [&](int r) { plannerCurrent.push_back(r); });

    changeEveryWay({model.get(), planner.get()});
    // Equal logs mean that both models sent the same signals in the same order. The checks after
    // it rule out that they agree merely because nothing was recorded: an insertion, a removal and
    // a reset must all be there.
    EXPECT_EQ(plannerLog, listLog);
    EXPECT_TRUE(listLog.contains(QStringLiteral("+3")));
    EXPECT_TRUE(listLog.contains(QStringLiteral("-1")));
    EXPECT_TRUE(listLog.contains(QStringLiteral("reset")));
    EXPECT_EQ(plannerCurrent, listCurrent);
    EXPECT_FALSE(listCurrent.empty());
}

TEST_F(GridTest, DestroyingOneModelLeavesTheOtherWorking) {
    auto planner = plannerModel();
    QAbstractItemModelTester tester(planner.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The view goes first because it still shows the model destroyed next.
    view.reset();
    model.reset(); // unhooks itself: the dataset must not call into it any more
    changeEveryWay({planner.get()});
    EXPECT_EQ(planner->rowCount(), 3);
}

TEST_F(GridTest, ADatasetGoneFirstLeavesItsModelEmptyNotDangling) {
    view.reset();
    EXPECT_TRUE(model->hasDataset());
    // The reverse of the usual order, in which the model goes before its dataset. From here on the
    // model has to answer as an empty one.
    ds.reset();
    EXPECT_FALSE(model->hasDataset());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(model->data(model->index(0, 0)).isValid());
    // Destroyed inside the test, so that the model's own cleanup, with no dataset left to unhook
    // from, is part of what is tested.
    model.reset();
}

// --- Column kinds, row style, footers -------------------------------------------------------

namespace {

// An in-memory table as a journal's panel keeps it: a status picture, a name, a large-font
// remainder, a deletion mark and an amount.
std::unique_ptr<MemTableModel> panelModel(bool nameStretches = false) {
    // Tests address these columns by number: 0 is the picture, 1 the name, 2 the large-font
    // remainder, 3 the check box and 4 the amount. The field list has the same order, and the
    // values given to setRows follow it.
    auto m = std::make_unique<MemTableModel>(
        QStringList{"STATUS", "NAME", "REST", "IS_DEL", "SYMA"},
        std::vector<GridColumn>{
            {.field = "STATUS",
             .caption = "Статус",
             .picture =
                 [](const FbValue& v) {
                     // Only the value 1 has a picture; others give an empty icon, for which the
                     // model is expected to return no decoration at all.
                     QPixmap pm(8, 8);
                     pm.fill(Qt::red);
                     return v.toInt() == 1 ? QIcon(pm) : QIcon();
                 }},
            {.field = "NAME",
             .caption = "Кабинет",
             .footer = GridFooter::Count,
             .stretch = nameStretches},
            {.field = "REST",
             .caption = "Остаток",
             .alignment = Qt::AlignRight | Qt::AlignVCenter,
             .fontPixelSize = 21},
            {.field = "IS_DEL", .caption = "Удален", .checkBox = true},
            {.field = "SYMA",
             .caption = "Сумма",
             .format = [](const FbValue& v) { return QStringLiteral("%1 р.").arg(v.toString()); },
             .footer = GridFooter::Sum}});
    // A Decimal holds an unscaled number and its count of decimals: 150050 with 2 is 1500.50, and
    // -20000 with 2 is -200.00. The third amount is empty, not zero.
    m->setRows({{1, "Сауна", "00:45", 0, Decimal{150050, 2}},
                {0, "Лотос", "-01:05", 1, Decimal{-20000, 2}},
                {0, "Массаж", "2 03:00", 0, FbValue()}});
    return m;
}

} // namespace

TEST(GridColumns, EachKindShowsItsValueItsOwnWay) {
    auto m = panelModel();
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        int row, column, role;
        QVariant expected; // invalid: the role gives nothing
    };
    const Case cases[] = {
        {0, 1, Qt::DisplayRole, QStringLiteral("Сауна")},
        {0, 0, Qt::DisplayRole, QString()}, // a picture column shows no text
        {1, 0, Qt::DecorationRole, QVariant()},
        {0, 3, Qt::DisplayRole, QString()}, // nor does a check box
        {0, 3, Qt::CheckStateRole, int(Qt::Unchecked)},
        {1, 3, Qt::CheckStateRole, int(Qt::Checked)},
        {0, 1, Qt::CheckStateRole, QVariant()},
        {0, 2, Qt::TextAlignmentRole, int(Qt::AlignRight | Qt::AlignVCenter)},
        {0, 1, Qt::FontRole, QVariant()},
        {0, 4, Qt::DisplayRole, QStringLiteral("1500.50 р.")},
    };
    // A picture beside a text: the column has a format as well.
    std::vector<GridColumn> columns = m->columns();
    // Changes a copy of the columns, so the status column of the first model stays without a
    // format and the table above still holds for it.
    columns[0].format = [](const FbValue& v) { return QStringLiteral("статус %1").arg(v.toInt()); };
    MemTableModel both(m->fields(), columns);
    both.setRows({{1, "Сауна", "00:45", 0, Decimal{150050, 2}}});
    EXPECT_EQ(both.data(both.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("статус 1"));
    EXPECT_FALSE(both.data(both.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    for (const Case& c : cases) {
        QVariant v = m->data(m->index(c.row, c.column), c.role);
        // The table holds check states as plain integers, so a valid answer is converted before
        // comparing. An invalid one is left alone, as a conversion would turn it into 0, which is
        // the number for unchecked.
        if (c.role == Qt::CheckStateRole && v.isValid())
            v = v.toInt();
        EXPECT_EQ(v, c.expected) << c.row << "," << c.column << " role " << c.role;
    }
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(m->data(m->index(0, 2), Qt::FontRole).value<QFont>().pixelSize(), 21);
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, GridColumnNameRole).toString(),
              QStringLiteral("REST"));
    // The field is called NAME; asking for "name" shows that the lookup ignores case.
    EXPECT_EQ(m->value(2, "name").toString(), QStringLiteral("Массаж"));
}

TEST(GridColumns, FootersSumEveryRowExactlyAndCountThem) {
    auto m = panelModel();
    EXPECT_TRUE(m->hasFooter());
    EXPECT_EQ(m->footerText(1), QStringLiteral("3"));
    // 1500.50 - 200.00, the empty amount left out, shown through the column's format.
    EXPECT_EQ(m->footerText(4), QStringLiteral("1300.50 р."));
    EXPECT_EQ(m->footerText(2), QString());
    // Without rows the count and the sum are both zero and still shown, the sum through its
    // format. It has no decimals, as there was no amount to take them from.
    m->clear();
    EXPECT_EQ(m->footerText(1), QStringLiteral("0"));
    EXPECT_EQ(m->footerText(4), QStringLiteral("0 р."));

    // A factor per row: the second row taken away, a third row left out.
    std::vector<GridColumn> columns = panelModel()->columns();
    // Row 0 counts once, row 1 is subtracted and row 2 counts for nothing: 1500.50 - 200.00 + 0 *
    // 999.00 = 1300.50.
    columns[4].footerFactor = [](int row) { return row == 1 ? -1 : row == 2 ? 0 : 1; };
    MemTableModel weighed(m->fields(), columns);
    weighed.setRows({{0, "Сауна", "", 0, Decimal{150050, 2}},
                     {0, "Лотос", "", 0, Decimal{20000, 2}},
                     {0, "Массаж", "", 1, Decimal{99900, 2}}});
    EXPECT_EQ(weighed.footerText(4), QStringLiteral("1300.50 р."));
}

TEST(GridColumns, ALargeFontColumnMakesTheRowsTallEnough) {
    auto m = panelModel();
    GridView view;
    view.setGridModel(m.get());
    // Builds the font the remainder column asks for, the view's own at 21 pixels, and expects the
    // default row height to hold a line of it.
    QFont f = view.font();
    f.setPixelSize(21);
    EXPECT_GE(view.verticalHeader()->defaultSectionSize(), QFontMetrics(f).height());
}

TEST(GridColumns, TheFooterBarDrawsEachFooterUnderItsColumn) {
    auto m = panelModel();
    // Declared after the model, so the window, which takes over the view and the footer through
    // its layout, is destroyed while the model is still there.
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* view = new GridView;
    view->setGridModel(m.get());
    auto* footer = new GridFooterBar(view);
    box->addWidget(view);
    box->addWidget(footer);
    window.resize(700, 300);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(footer->text(4), QStringLiteral("1300.50 р."));
    EXPECT_GT(footer->height(), 0);
    // The footer follows a change of the rows.
    m->setRows({{0, "Сауна", "00:45", 0, Decimal{100, 2}}});
    // The bar is not told about the new rows: its text has to come from the model as it is now.
    EXPECT_EQ(footer->text(4), QStringLiteral("1.00 р."));
    EXPECT_EQ(footer->text(1), QStringLiteral("1"));
    QImage shot(window.size(), QImage::Format_ARGB32);
    // Makes the view and the footer bar go through their painting once, outside the event loop.
    window.render(&shot);
    EXPECT_FALSE(shot.isNull());
}

TEST_F(GridTest, RowStyleColoursChosenRowsOnly) {
    const int price = ds->fieldIndex("PRICE");
    // Only the third row has no price, so it alone gets a style. That style sets the text colour
    // and leaves the background empty, which is why the background role has to stay without a
    // value even there.
    model->setRowStyle([&](int row) {
        return ds->value(row, price).isNull() ? GridRowStyle{QColor(Qt::gray), {}} : GridRowStyle{};
    });
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->data(model->index(2, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::gray));
    EXPECT_FALSE(model->data(model->index(2, 0), Qt::BackgroundRole).isValid());
}

// --- Incremental search --------------------------------------------------------------------

namespace {
// Types text as the keyboard would (Cyrillic letters have no key code of their own).
void type(QWidget* w, const QString& text) {
    // Sends bare key presses straight to the widget, one for each character, with the character as
    // the event's text. They are not offered as shortcuts first, unlike the keys sent with
    // QTest::keyClick.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(w, &press);
    }
}
} // namespace

TEST_F(GridTest, IncrementalSearchFindsByTheTypedBeginningOfTheCurrentColumn) {
    view->setIncrementalSearch(true);
    // The search looks in the column of the current cell, so the name column is made current
    // first.
    view->setCurrentIndex(view->model()->index(0, 0));
    struct Step {
        const char* keys; // typed text, or "\b" for Backspace, "\x1b" for Esc
        const char* text; // the search text after it
        int row;          // the current row after it
    };
    // Each step goes on from the text and the row the one before left. After "х" the keys "аМ"
    // make "хаМ": the text keeps the case as typed while the comparison ignores it.
    const Step steps[] = {
        {"х", "х", 1},    // Хаммам, whatever the case
        {"аМ", "хаМ", 1}, //
        {"z", "хаМ", 1},  // nothing starts so: the letter is not taken
        {"\b", "ха", 1},  //
        {"\b\b", "", 1},  // all taken back: the row stays
        {"б", "б", 2},    // Бассейн
        {"\x1b", "", 2},  // Esc ends the search
        {"с", "с", 0},    // from the current row on, round to the top: Сауна
    };
    for (const Step& s : steps) {
        // Decoded from UTF-8 first, so that a Cyrillic letter is one character and not two bytes.
        // Backspace and Esc go as real key clicks, because they act by their key code and not by
        // their text.
        for (const QChar ch : QString::fromUtf8(s.keys)) {
            if (ch == u'\b')
                QTest::keyClick(view.get(), Qt::Key_Backspace);
            else if (ch == u'\x1b')
                QTest::keyClick(view.get(), Qt::Key_Escape);
            else
                type(view.get(), QString(ch));
        }
        EXPECT_EQ(view->incrementalSearchText(), QString::fromUtf8(s.text)) << s.keys;
        EXPECT_EQ(ds->currentRow(), s.row) << s.keys;
    }
    // While it runs, Esc is the search's, not a shortcut of the window around the grid.
    QWidget window;
    view->setParent(&window);
    int closed = 0;
    auto* close = new QAction(&window);
    close->setShortcut(Qt::Key_Escape);
    // The shortcut works while the focus is anywhere inside the window, so it competes with the
    // grid for Esc.
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window.addAction(close);
    QObject::connect(close, &QAction::triggered, [&] { ++closed; });
    window.show();
    view->setFocus();
    // Shortcuts fire only in the active window; without this the second Esc would not reach the
    // action either.
    QApplication::setActiveWindow(&window);
    type(view.get(), QStringLiteral("б"));
    // The first Esc is used up by ending the search, so the counter stays at 0. With no search
    // left the second one goes to the window's action and the counter becomes 1.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(view->incrementalSearchText(), QString());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    // Takes the view out of the window again: a parent deletes its children, and this view belongs
    // to the fixture's unique_ptr.
    view->setParent(nullptr);

    // Moving elsewhere ends it too.
    type(view.get(), QStringLiteral("х"));
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->incrementalSearchText(), QString());
}

TEST(GridColumns, ColumnsGrowToTheRowsThatArriveUntilTheUserSetsAWidth) {
    auto m = panelModel();
    GridView view;
    view.setGridModel(m.get());
    view.resize(700, 300);
    view.show();
    m->setRows({{0, "Сауна", "00:45", 0, Decimal{100, 2}}});
    const int first = view.columnWidth(1);
    m->setRows({{0, "Большой банкетный зал «Лотос»", "00:45", 0, Decimal{100, 2}}});
    const int grown = view.columnWidth(1);
    EXPECT_GT(grown, first);
    m->setRows({{0, "Сауна", "00:45", 0, Decimal{100, 2}}});
    EXPECT_EQ(view.columnWidth(1), grown); // never shrinks
    // A width brought back by a stored layout is a least width: longer rows still widen it.
    view.horizontalHeader()->resizeSection(1, 60);
    // No mouse button was down on the header, so the new width counts as one from a stored layout
    // and not as the user's.
    EXPECT_FALSE(view.userWidth(1));
    m->setRows({{0, "Большой банкетный зал «Лотос» и терраса", "00:45", 0, Decimal{100, 2}}});
    EXPECT_GE(view.columnWidth(1), grown);
    // The user's width stays: he drags the column's right edge to 60 pixels.
    QHeaderView* h = view.horizontalHeader();
    // The last pixel of the section is where the header lets its edge be dragged. Moving from
    // there by the width minus 60 leaves 60: a section of 200 is dragged 140 to the left.
    const int edge = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
    const int y = h->height() / 2;
    // The press and the release matter as much as the move: a width is taken as the user's only if
    // it changes between them.
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(h->viewport(), QPoint(edge - (h->sectionSize(1) - 60), y));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {},
                        QPoint(edge - (h->sectionSize(1) - 60), y));
    ASSERT_TRUE(view.userWidth(1));
    const int chosen = view.columnWidth(1);
    // The chosen width has to be below the grown one, or the last check could not tell a column
    // that stayed from one that was fitted again.
    ASSERT_LT(chosen, grown);
    m->setRows({{0, "Большой банкетный зал «Лотос», терраса и сад", "00:45", 0, Decimal{100, 2}}});
    EXPECT_EQ(view.columnWidth(1), chosen);
}

TEST_F(GridTest, ARowAddedInPlaceWidensItsColumnToo) {
    // A list after a card posted a row: the row is inserted and filled, not read anew.
    view->resize(900, 300);
    view->show();
    QApplication::processEvents();
    const QString longName = QStringLiteral("Вода минеральная 0,5 л, газированная");
    // The name must not fit yet, otherwise the column would be wide enough without having grown
    // for the new row.
    ASSERT_LT(view->columnWidth(0), view->fontMetrics().horizontalAdvance(longName));
    ds->insert();
    ds->setField("ID", 4);
    ds->setField("NAME", longName);
    ds->post();
    // Gives queued work a chance to run before the width is read.
    QApplication::processEvents();
    EXPECT_GE(view->columnWidth(0), view->fontMetrics().horizontalAdvance(longName));
}

TEST(GridColumns, TheNameColumnTakesWhatTheOthersLeaveAndTheLastKeepsItsOwnWidth) {
    auto m = panelModel(true);
    GridView view;
    view.setGridModel(m.get());
    // Hiding makes the header report a size of 0 for the column, which must not be recorded as a
    // width.
    view.setColumnHidden(0, true); // a hidden column is no width set by the user
    view.resize(700, 300);
    view.show();
    m->setRows({{0, "Касса бара", "00:45", 0, Decimal{100, 2}}});
    m->setRows({{0, "Касса бара", "00:45 и ещё немного", 0, Decimal{100, 2}}});
    EXPECT_GE(view.columnWidth(2),
              view.fontMetrics().horizontalAdvance(QStringLiteral("00:45 и ещё немного")));
    QApplication::processEvents();
    // Measured anew at each call, as the widths change between the checks. Column 0 is hidden and
    // takes no room, so it is left out.
    auto others = [&] {
        int w = 0;
        for (int c : {2, 3, 4})
            w += view.columnWidth(c);
        return w;
    };
    // The name column fills the grid; the last one is as wide as its texts, no scroll bar.
    EXPECT_EQ(view.columnWidth(1), view.viewport()->width() - others());
    EXPECT_FALSE(view.horizontalHeader()->stretchLastSection());
    EXPECT_LT(view.columnWidth(4), 200);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);

    // It follows the grid's width, but never below its own (the user's) width.
    view.resize(900, 300);
    QApplication::processEvents();
    EXPECT_EQ(view.columnWidth(1), view.viewport()->width() - others());
    // Sets the name column's own width, which applies once the others leave less than that: in a
    // grid of 200 it stays at 150, and at 900 it fills the room again.
    view.horizontalHeader()->resizeSection(1, 150);
    view.resize(200, 300);
    QApplication::processEvents();
    EXPECT_EQ(view.columnWidth(1), 150);
    view.resize(900, 300);
    QApplication::processEvents();
    EXPECT_EQ(view.columnWidth(1), view.viewport()->width() - others());
}

// --- Sorting, the header menu, the empty view ------------------------------------------------

TEST_F(GridTest, SortingOrdersTheViewAndKeepsTheDatasetsOrderAndCurrentRow) {
    ds->setCurrentRow(1); // Хаммам
    // What the view shows in the name column, top to bottom, and which row is current there.
    const auto names = [&] {
        // Reads the model the view really shows, whose order follows the sorting, and not the
        // dataset's model, whose order does not.
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, 0).data().toString();
        return out.join(u',');
    };
    struct Step {
        int column;
        Qt::SortOrder order;
        const char* names;
    } steps[] = {
        {0, Qt::AscendingOrder, "Бассейн,Сауна,Хаммам"},
        {0, Qt::DescendingOrder, "Хаммам,Сауна,Бассейн"},
        {1, Qt::AscendingOrder, "Бассейн,Сауна,Хаммам"}, // no price first, then exactly
        {1, Qt::DescendingOrder, "Хаммам,Сауна,Бассейн"},
        {-1, Qt::AscendingOrder, "Сауна,Хаммам,Бассейн"}, // the dataset's own order
    };
    // Each order is applied over the previous one, while the dataset stays on its row 1
    // throughout. The last step, column -1, takes the sorting away.
    for (const Step& s : steps) {
        view->sortRows(s.column, s.order);
        EXPECT_EQ(names(), QString::fromUtf8(s.names)) << s.column;
        EXPECT_EQ(view->sortedColumn(), s.column);
        EXPECT_EQ(ds->currentRow(), 1) << s.column;
        // Position and row are different numbers once sorted: by ascending name Хаммам stands at
        // position 2, and sourceRow must lead back to row 1 of the dataset.
        EXPECT_EQ(view->sourceRow(view->currentIndex().row()), 1) << s.column;
        EXPECT_EQ(view->currentIndex().data().toString(), QStringLiteral("Хаммам")) << s.column;
    }
    EXPECT_EQ(ds->value(0, ds->fieldIndex("NAME")).toString(), QStringLiteral("Сауна"));

    // While sorted both ways still follow each other, by the row, not by the position.
    view->sortRows(0, Qt::AscendingOrder);
    view->selectRow(0); // Бассейн at the top
    EXPECT_EQ(ds->currentRow(), 2);
    ds->setCurrentRow(0); // Сауна
    // Сауна is row 0 of the dataset but second by name, so the view's current position is 1.
    EXPECT_EQ(view->currentIndex().row(), 1);
    // A new row takes its place in the order.
    ds->insert();
    ds->setField("ID", 4);
    ds->setField("NAME", QStringLiteral("Альпийская"));
    ds->post();
    EXPECT_EQ(names(), QStringLiteral("Альпийская,Бассейн,Сауна,Хаммам"));
    EXPECT_EQ(view->currentIndex().data().toString(), QStringLiteral("Альпийская"));
    // The new row was posted but not applied, so this drops it before the fixture goes.
    ds->cancelUpdates();
}

TEST_F(GridTest, TheHeaderMenuSortsBestFitsAndOffersNoSortingOnlyWhenSorted) {
    // The caller owns the menu it gets. The actions are used by position below: 0 and 1 sort, 2
    // takes the sorting away, 3 is the separator, 4 fits this column and 5 fits them all.
    std::unique_ptr<QMenu> menu(view->createHeaderMenu(0));
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items,
              (QStringList{gridText(GridText::SortAscending), gridText(GridText::SortDescending),
                           gridText(GridText::SortNone), QStringLiteral("-"),
                           gridText(GridText::BestFit), gridText(GridText::BestFitAllColumns)}));
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(view->sortedColumn(), 0);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A new menu is asked for after sorting, and its ticks and enabled items have to show the
    // order now in force.
    menu.reset(view->createHeaderMenu(0));
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    menu->actions()[2]->trigger();
    EXPECT_EQ(view->sortedColumn(), -1);

    // Best fit: as wide as the widest text, even narrower than the column was.
    view->horizontalHeader()->setStretchLastSection(false);
    // 300 is more than the caption and the names need, so best fit has to make the column
    // narrower, which ordinary fitting to arriving rows does not do.
    view->setColumnWidth(0, 300);
    menu.reset(view->createHeaderMenu(0));
    menu->actions()[4]->trigger();
    const QFontMetrics fm(view->font());
    EXPECT_LT(view->columnWidth(0), 300);
    EXPECT_GE(view->columnWidth(0), fm.horizontalAdvance(QStringLiteral("Наименование")));
}

TEST(GridEmptyView, SaysThereAreNoRowsInItsOwnText) {
    MemTableModel m({"NAME"}, {{.field = "NAME", .caption = "Кабинет"}});
    GridView view;
    view.setGridModel(&m);
    view.resize(320, 160);
    // Whether anything but the background is painted on the view.
    const auto painted = [&] {
        // The bottom right pixel serves as the background colour, so nothing may be drawn in that
        // corner. One pixel that differs is enough to count as painted.
        const QImage img = view.viewport()->grab().toImage();
        const QRgb base = img.pixel(img.width() - 1, img.height() - 1);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != base)
                    return true;
        return false;
    };
    const QString own = gridText(GridText::NoData);
    EXPECT_TRUE(painted());
    setGridText(GridText::NoData, QString());
    EXPECT_FALSE(painted());
    // The text is shared by the whole program, so it is put back for the rest of this test and for
    // the tests after it.
    setGridText(GridText::NoData, own);
    m.setRows({{"Сауна"}});
    view.setColumnHidden(0, true); // rows without a visible cell: nothing painted, nor the text
    EXPECT_FALSE(painted());
}

TEST(GridColumns, ACheckBoxIsTickedForOneGreyForNoValueAndNeverShowsText) {
    MemTableModel m({"IS_DEL"}, {{.field = "IS_DEL", .caption = "Удален", .checkBox = true}});
    // One row for each case: exactly 1 is ticked, 0 is not, no value is the grey state, and 2
    // counts as not ticked, since being other than zero is not enough.
    m.setRows({{1}, {0}, {FbValue()}, {2}});
    const Qt::CheckState expected[] = {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked,
                                       Qt::Unchecked};
    for (int r = 0; r < m.rowCount(); ++r) {
        EXPECT_EQ(m.data(m.index(r, 0), Qt::CheckStateRole).toInt(), int(expected[r])) << r;
        EXPECT_EQ(m.data(m.index(r, 0)).toString(), QString()) << r;
        EXPECT_EQ(m.cellText(r, 0), QString()) << r;
    }
}

TEST(GridColumns, AWindowsSampleWidthIsALeastWidthTheRowsStillWiden) {
    auto m = panelModel();
    GridView view;
    view.setGridModel(m.get());
    const int sample = view.fontMetrics().horizontalAdvance(QStringLiteral("Основная касса")) + 16;
    view.setDesignWidth(1, sample);
    // The design width applies at once, before there is any layout or new row.
    EXPECT_EQ(view.columnWidth(1), sample);
    view.resize(900, 300);
    view.show();
    // A longer name than the sample arrives: it shows whole, the grid having room to spare.
    const QString longer = QStringLiteral("Касса ресепшн, второй этаж, у входа в зал");
    m->setRows({{0, longer, "00:45", 0, Decimal{100, 2}}});
    EXPECT_GE(view.columnWidth(1), view.fontMetrics().horizontalAdvance(longer));
    // A short one leaves the sample width.
    m->setRows({{0, QStringLiteral("Бар"), "00:45", 0, Decimal{100, 2}}});
    // At least the sample, not equal to it: the column has grown for the longer name and does not
    // shrink back for a short one.
    EXPECT_GE(view.columnWidth(1), sample);
}

TEST(GridColumns, ANameBeyondTheFitLimitTakesWhatTheGridHasToSpare) {
    auto m = panelModel();
    GridView view;
    view.setGridModel(m.get());
    view.resize(1200, 300);
    view.show();
    const QString name = QString(QStringLiteral("Аренда большого банкетного зала ")).repeated(2);
    m->setRows({{0, name, "00:45", 0, Decimal{100, 2}}});
    const int text = view.fontMetrics().horizontalAdvance(name);
    // Makes sure that the text is wider than 400, the most that fitting alone gives a column. Only
    // then does the next check show that the spare room was used.
    ASSERT_GT(text, 400);
    EXPECT_GE(view.columnWidth(1), text);
    // Nothing to scroll means that the extra width came from free room and did not push the other
    // columns out of sight.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
}

TEST(GridColumns, TheFillingColumnKeepsItsOwnWidthForStoringAndTheLastOneShrinksInASmallGrid) {
    // A column of names: filling a wide grid, it is stored at its own width, so that a grid
    // opened smaller gives it only what the other columns leave.
    {
        auto m = panelModel(true);
        GridView view;
        view.setGridModel(m.get());
        view.resize(1200, 300);
        view.show();
        m->setRows({{0, "Касса бара", "00:45", 0, Decimal{100, 2}}});
        QApplication::processEvents();
        ASSERT_EQ(view.stretchTarget(), 1);
        // Filling takes more than 600 and the column's own width is below 300, so the two ranges
        // cannot be mistaken for each other in the checks that follow.
        ASSERT_GT(view.columnWidth(1), 600);
        const int own = view.storedColumnWidth(1);
        EXPECT_LT(own, 300);
        EXPECT_GE(own, view.fontMetrics().horizontalAdvance(QStringLiteral("Касса бара")));
        // A column that does not fill is stored just as wide as it is shown.
        EXPECT_EQ(view.storedColumnWidth(2), view.columnWidth(2));
    }
    // Without a column of names the last column fills; stored wide as a layout might have it,
    // it still shrinks to what is left in a small grid, down to its caption.
    auto m = panelModel();
    GridView view;
    view.setGridModel(m.get());
    view.resize(300, 300);
    view.show();
    m->setRows({{0, "Сауна", "00:45", 0, Decimal{100, 2}}});
    // No column of this model is marked to stretch, so the part falls to the last one, the amount.
    ASSERT_EQ(view.stretchTarget(), 4);
    view.horizontalHeader()->resizeSection(4, 60); // the stored own width
    view.resize(900, 300);
    QApplication::processEvents();
    int others = 0;
    for (int c = 0; c < 4; ++c)
        others += view.columnWidth(c);
    EXPECT_EQ(view.columnWidth(4), view.viewport()->width() - others);
    EXPECT_EQ(view.storedColumnWidth(4), 60);
    // Leaves the last column 40 pixels at most, less than its own 60. It must stop at 60, even
    // though the grid then has to scroll.
    view.resize(others + 40, 300);
    QApplication::processEvents();
    EXPECT_EQ(view.columnWidth(4), 60); // its own width, not the 800 it filled
}
