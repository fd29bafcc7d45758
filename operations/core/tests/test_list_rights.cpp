// Every reference book's list refuses its edits to a user without its edit right, whatever the
// window's buttons say: no card opens, no question is asked, nothing reaches the database, and
// the user is told which right he lacks. The same list goes on for a user who holds it.
#include "FbTestDb.h"
#include "ScriptedList.h"
#include "fb/FbQuery.h"
#include "operations/CashDesks.h"
#include "operations/Equipment.h"
#include "operations/Goods.h"
#include "operations/Halls.h"
#include "operations/PriceLists.h"
#include "operations/ReportForms.h"
#include "operations/Rights.h"
#include "operations/Shifts.h"
#include "shell/UserList.h"

#include <gtest/gtest.h>

namespace {

struct ListCase {
    const char* name;
    TListController::Definition (*definition)();
    int right;
    const char* refusal;
};

const ListCase kLists[] = {
    {"users", UserListDefinition, Law::UsersEdit, kNoUsersEdit},
    {"goods", GoodsListDefinition, Law::GoodsEdit, RightTexts::kNoGoodsEdit},
    {"equipment", EquipListDefinition, Law::EquipEdit, RightTexts::kNoEquipEdit},
    {"halls", HallListDefinition, Law::HallsEdit, RightTexts::kNoHallsEdit},
    {"cash desks", CashDeskListDefinition, Law::KassaEdit, RightTexts::kNoKassaEdit},
    {"price lists", PriceListHeaderDefinition, Law::PriceEdit, RightTexts::kNoPriceEdit},
    {"price list lines", PriceListLineDefinition, Law::PriceEdit, RightTexts::kNoPriceEdit},
    {"reports", ReportFormListDefinition, Law::ReportsEdit, RightTexts::kNoReportsEdit},
    {"shifts", ShiftListDefinition, Law::ShiftsEdit, RightTexts::kNoShiftsEdit},
};

using Op = bool (TListController::*)();
const std::pair<const char*, Op> kOps[] = {
    {"add", &TListController::add},
    {"change", &TListController::change},
    {"copy", &TListController::copy},
    {"delete", &TListController::remove},
};

class ListRightsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new FbTestDb();
        db->loadStructure();
        db->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/demo.sql"));
        // The demo data hold a row of every list but the report templates.
        FbQuery(db->conn(), QStringLiteral("insert into SPR_REP_FORMS (ID_FORM, IDX, FORM_NAME, "
                                           "FORM_TIP, IS_FAV, USER_LEVEL) values "
                                           "(1, 10, 'Выручка за день', 0, 0, 0)"))
            .exec();
        db->conn().defaultTransaction().commitRetaining();
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }

    // The list of a user who holds every right but the one left out, over the first row.
    std::unique_ptr<TListController> listWithout(const ListCase& c, int missing) {
        TListController::Ui ui;
        ui.showCard = [this](TListController::CardMode) {
            ++cards;
            return false; // cancelled: nothing of a granted edit is stored either
        };
        ui.ask = [this](const QString& question) {
            questions << question;
            return true;
        };
        ui.showError = [this](const QString& text) { shown << text; };
        auto list = std::make_unique<TListController>(db->conn(), c.definition(), ui);
        list->userHasRight = [missing](int right) { return right != missing; };
        if (list->dataset().selectSql().contains(QLatin1Char(':')))
            list->dataset().setParam(QString::fromLatin1(kPriceLinesParam), 1);
        list->open();
        return list;
    }

    static QString stored(const QString& table) { return CommittedTable(*db, table); }

    static FbTestDb* db;
    int cards = 0;
    QStringList questions, shown;
};
FbTestDb* ListRightsTest::db = nullptr;

} // namespace

TEST_F(ListRightsTest, EveryListRefusesEveryEditWithoutItsRight) {
    for (const ListCase& c : kLists) {
        for (const auto& [opName, op] : kOps) {
            SCOPED_TRACE(QStringLiteral("%1: %2")
                             .arg(QString::fromUtf8(c.name), QString::fromLatin1(opName))
                             .toStdString());
            cards = 0;
            questions.clear();
            shown.clear();
            auto list = listWithout(c, c.right);
            ASSERT_TRUE(list->hasCurrentRow());
            EXPECT_EQ(list->definition().editRight, c.right);
            const QString before = stored(list->definition().table);
            const int rows = list->dataset().rowCount();

            EXPECT_FALSE(((*list).*op)());
            EXPECT_EQ(cards, 0);
            EXPECT_TRUE(questions.isEmpty());
            EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_EQ(stored(list->definition().table), before);
            EXPECT_EQ(list->dataset().rowCount(), rows);
            EXPECT_EQ(list->dataset().state(), FbDataset::State::Browse);
        }
    }
}

TEST_F(ListRightsTest, TheRightIsAllThatStoodInTheWay) {
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.name);
        cards = 0;
        shown.clear();
        // Another right missing: the card of a new row opens.
        auto list = listWithout(c, c.right == Law::UsersEdit ? Law::GoodsEdit : Law::UsersEdit);
        EXPECT_FALSE(list->add()); // the card was cancelled
        EXPECT_EQ(cards, 1);
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    }
}

TEST_F(ListRightsTest, AMoveNeedsTheListsRightUnlessItNamesItsOwn) {
    const ListCase& halls = kLists[3];
    ASSERT_EQ(halls.right, Law::HallsEdit);
    auto list = listWithout(halls, Law::HallsEdit);
    const QString before = stored(QStringLiteral("SPR_ZAL"));
    // "Наверх", or a goods item dropped under a group: an edit of the list.
    EXPECT_FALSE(list->changeFields({{QStringLiteral("ID_UPPER"), 0}}));
    EXPECT_EQ(shown, QStringList{QString::fromUtf8(RightTexts::kNoHallsEdit)});
    // A hall moved between groups needs right 38 only, which MoveHall checks itself.
    shown.clear();
    EXPECT_EQ(MoveHall(*list, AllRights(false), 4, 5), HallMoveResult::NoRight);
    EXPECT_EQ(stored(QStringLiteral("SPR_ZAL")), before);
    TUserLaw mover = AllRights(false);
    mover[Law::HallsMoveServices] = true;
    EXPECT_EQ(MoveHall(*list, mover, 4, 5), HallMoveResult::Moved); // the sauna under the massage

    EXPECT_TRUE(shown.isEmpty());
    EXPECT_NE(stored(QStringLiteral("SPR_ZAL")), before);
}
