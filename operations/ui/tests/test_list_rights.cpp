// Each reference book's window hands its list the user's rights: an edit that reaches the list
// while its button should have stopped it (a hidden action, a button left enabled) is refused
// with the window's message, and nothing is stored.
#include "ScriptedList.h"
#include "UiTestSupport.h"
#include "fb/FbQuery.h"
#include "operations/Rights.h"
#include "operations/ui/UReports.h"
#include "operations/ui/USprEquip.h"
#include "operations/ui/USprKassa.h"
#include "operations/ui/USprPrice.h"
#include "operations/ui/USprSmens.h"
#include "operations/ui/USprTov.h"
#include "operations/ui/USprZal.h"

TEST(ListWindowRights, EachWindowRefusesEditsWithoutItsRight) {
    auto db = demoDb();
    // The demo data hold a row of every list but the report templates.
    FbQuery(db->conn(),
            QStringLiteral("insert into SPR_REP_FORMS (ID_FORM, IDX, FORM_NAME, FORM_TIP, "
                           "IS_FAV, USER_LEVEL) values (1, 10, 'Выручка', 0, 0, 0)"))
        .exec();
    db->conn().defaultTransaction().commitRetaining();
    TUserSession session;
    session.User_Law = AllRights(true);
    for (int right : {Law::GoodsEdit, Law::EquipEdit, Law::HallsEdit, Law::KassaEdit,
                      Law::PriceEdit, Law::ReportsEdit, Law::ShiftsEdit})
        session.User_Law[right] = false;

    using Make = std::function<TListForm*()>;
    const std::vector<std::pair<Make, const char*>> windows{
        {[&] { return new TFrmSprTov(db->conn(), session); }, RightTexts::kNoGoodsEdit},
        {[&] { return new TFrmSprEquip(db->conn(), session); }, RightTexts::kNoEquipEdit},
        {[&] { return new TFrmSprZal(db->conn(), session, nullptr); }, RightTexts::kNoHallsEdit},
        {[&] { return new TFrmSprKassa(db->conn(), session); }, RightTexts::kNoKassaEdit},
        {[&] { return new TFrmSprPrice(db->conn(), session); }, RightTexts::kNoPriceEdit},
        {[&] { return new TFrmReports(db->conn(), session); }, RightTexts::kNoReportsEdit},
        {[&] { return new TFrmSprSmens(db->conn(), session); }, RightTexts::kNoShiftsEdit},
    };
    for (const auto& [make, refusal] : windows) {
        std::unique_ptr<TListForm> w(make());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        SCOPED_TRACE(w->windowTitle().toStdString());
        ASSERT_TRUE(w->controller().hasCurrentRow());
        const QString table = w->controller().definition().table;
        const QString before = CommittedTable(*db, table);
        const QStringList said = modalsAnswered([&] {
            EXPECT_FALSE(w->controller().add());
            EXPECT_FALSE(w->controller().change());
            EXPECT_FALSE(w->controller().remove());
        });
        EXPECT_EQ(said, QStringList(3, QString::fromUtf8(refusal)));
        EXPECT_EQ(CommittedTable(*db, table), before);
    }
}
