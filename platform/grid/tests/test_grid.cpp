#include "FbTestDb.h"
#include "grid/GridView.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <gtest/gtest.h>

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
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
        return std::make_unique<DatasetModel>(
            *ds, std::vector<GridColumn>{
                     {QStringLiteral("ID"), QStringLiteral("Код"), Qt::AlignLeft, nullptr},
                     {QStringLiteral("NAME"), QStringLiteral("Зал"), Qt::AlignLeft, nullptr}});
    }
    // Every kind of change a list makes, checking after each that the model shows exactly the
    // dataset's rows.
    void changeEveryWay(const std::vector<const DatasetModel*>& models) {
        const auto step = [&](const char* what, const std::function<void()>& change) {
            change();
            for (const DatasetModel* m : models)
                EXPECT_EQ(shown(*m), expected(*m)) << what;
        };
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
        step("delete unsent", [&] { ds->remove(); });
        step("cancel updates", [&] { ds->cancelUpdates(); });
        step("close", [&] { ds->close(); });
        step("open", [&] { ds->open(); });
    }
    // What a model shows, and what it should show of the dataset, row by row.
    static QString shown(const DatasetModel& m) {
        QStringList rows;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.data(m.index(r, c)).toString();
            rows << cells.join(u'|');
        }
        return rows.join(u' ');
    }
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

    FbTestDb db;
    std::unique_ptr<FbDataset> ds;
    std::unique_ptr<DatasetModel> model;
    std::unique_ptr<GridView> view;
};

} // namespace

TEST_F(GridTest, ShowsRowsAndFollowsTheCurrentRowBothWays) {
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("Сауна"));
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("1500.50"));
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), QString());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Цена"));
    view->selectRow(2);
    EXPECT_EQ(ds->currentRow(), 2);
    ds->setCurrentRow(1);
    EXPECT_EQ(view->currentIndex().row(), 1);
    ds->insert();
    EXPECT_EQ(model->rowCount(), 4);
    ds->cancel();
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(GridTest, ColumnsAreNamedByTheirFieldForStoredLayouts) {
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, GridColumnNameRole).toString(),
              QStringLiteral("PRICE"));
    EXPECT_FALSE(model->headerData(7, Qt::Horizontal, GridColumnNameRole).isValid());
}

TEST_F(GridTest, CaptionsShowWholeBeforeAnyStoredLayout) {
    QHeaderView* h = view->horizontalHeader();
    const QFontMetrics fm(h->font());
    EXPECT_GE(h->sectionSize(0), fm.horizontalAdvance(QStringLiteral("Наименование")));
}

TEST_F(GridTest, ModelKeepsItsContractThroughEveryKindOfChange) {
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    changeEveryWay({model.get()});
    EXPECT_EQ(model->rowCount(), 3);
}

namespace {
// The structure signals a model sends, in order.
QStringList& recordSignals(const QAbstractItemModel& m, QStringList& log) {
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
    view.reset();
    model.reset(); // unhooks itself: the dataset must not call into it any more
    changeEveryWay({planner.get()});
    EXPECT_EQ(planner->rowCount(), 3);
}

TEST_F(GridTest, ADatasetGoneFirstLeavesItsModelEmptyNotDangling) {
    view.reset();
    EXPECT_TRUE(model->hasDataset());
    ds.reset();
    EXPECT_FALSE(model->hasDataset());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(model->data(model->index(0, 0)).isValid());
    model.reset();
}
