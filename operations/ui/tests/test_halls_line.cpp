// The halls window on the real controller and port libraries: telvex-emu on a pseudo-terminal
// with the demo's controllers, the workstation's controllers opened on it, and "Включить" and
// "Выключить" seen on the line.
#include "EmulatorProcess.h"
#include "PowerTestSupport.h"
#include "ScriptedList.h"
#include "UiTestSupport.h"
#include "devices/UTQKovan.h"
#include "operations/ui/UGetStr.h"
#include "operations/ui/USprZal.h"

#include <QPushButton>

using telvex_testing::EmulatorProcess;
using telvex_testing::OnlyPortSearched;

namespace {

class HallsOnTheLine : public PowerTest {
protected:
    void TearDown() override {
        TX_Finalyze();
        PowerTest::TearDown();
    }
    // The user action rows committed so far: "code:hall:comment".
    QStringList logged() const {
        return CommittedRows(*db, QStringLiteral("select VID || ':' || ID_OBJ_ZAG || ':' || "
                                                 "coalesce(KOMMENT, '') from LOG_USER_MONITOR "
                                                 "order by ID_REG"));
    }
};

} // namespace

TEST_F(HallsOnTheLine, OnAndOffSwitchTheSaunasControllerAndAForeignOneFails) {
    EmulatorProcess emulator; // the demo's controllers 1 to 3
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    OnlyPortSearched search(emulator.path());
    ASSERT_TRUE(ConnectControllers(ui()));

    // "Сауна" on controller 3 (address 3); a hall whose controller (address 9) this workstation
    // does not serve.
    for (const char* sql : {"insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) "
                            "values (4, 0, 'Сауна', 3)",
                            "insert into SPR_ZAL (ID_ZAL, ID_UPPER, NAME, ID_EQUIP) "
                            "values (6, 0, 'Чужой зал', 5)"})
        FbQuery(db->conn(), QString::fromUtf8(sql)).exec();
    db->conn().defaultTransaction().commitRetaining();

    TUserSession session;
    session.User_Law = AllRights(true);
    TFrmSprZal window(db->conn(), session, &KovanPower());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    const auto reasonOk = [](QWidget* w) {
        auto* dlg = qobject_cast<TFrmGetStr*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->BOk->click();
    };

    ASSERT_TRUE(window.dataset().locate(QStringLiteral("ID_ZAL"), 4));
    EXPECT_EQ(
        modalsAnswered([&] { window.ASetOn->trigger(); }, {reasonOk, pressBox(QMessageBox::Ok)}),
        (QStringList{"Ввод строки", "Питание включено"}));
    EXPECT_EQ(emulator.readLine(), "power 01 03 10 01");
    EXPECT_EQ(modalsAnswered([&] { window.ASetOff->trigger(); }, {pressBox(QMessageBox::Ok)}),
              QStringList{"Питание выключено"});
    EXPECT_EQ(emulator.readLine(), "power 01 03 10 00");
    EXPECT_EQ(logged(), (QStringList{"2106:4:Включение питания без причины", "2107:4:"}));

    ASSERT_TRUE(window.dataset().locate(QStringLiteral("ID_ZAL"), 6));
    log.mark();
    EXPECT_EQ(
        modalsAnswered([&] { window.ASetOn->trigger(); }, {reasonOk, pressBox(QMessageBox::Ok)}),
        (QStringList{"Ввод строки", "Ошибка включения питания"}));
    EXPECT_TRUE(log.lines().contains("[E] Контроллер не подключен к программе"));
    EXPECT_EQ(logged().size(), 2);
}
