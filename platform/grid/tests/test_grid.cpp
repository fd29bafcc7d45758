#include "FbTestDb.h"
#include "grid/GridView.h"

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
