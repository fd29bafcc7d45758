// The power unit on the real libraries: telvex-emu on a pseudo-terminal found by the port
// library's device search, the program's converter and controllers opened on it, the power
// commands seen on the line and the notifications pumped from this thread's queue.
#include "EmulatorProcess.h"
#include "PowerTestSupport.h"
#include "winmsg/MessageQueue.h"

#include <chrono>

using telvex_testing::EmulatorProcess;
using telvex_testing::OnlyPortSearched;

namespace {

class OnTheLine : public PowerTest {
protected:
    void TearDown() override {
        // The program never lets the library go; each test here starts it anew.
        TX_Finalyze();
        PowerTest::TearDown();
    }
    // Pumps this thread's queue, as the program's loop does, until the condition holds.
    static bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            if (winmsg::waitMessage(10))
                winmsg::processMessages();
        }
        return true;
    }
};

} // namespace

TEST_F(OnTheLine, TheDemoControllersOpenAndTheirPowerGoesOnTheLine) {
    EmulatorProcess emulator; // its own controllers: those of the demo database
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    OnlyPortSearched search(emulator.path());

    EXPECT_TRUE(ConnectControllers(ui()));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        statuses,
        (QStringList{
            "Загрузка библиотеки",
            QStringLiteral("Найден конвертер Порт %1").arg(QString::fromStdString(emulator.path())),
            "Конвертер подключен", "Подключены контроллеры - 3"}));
    ASSERT_EQ(KovanCtrls.size(), 3u);
    for (const TTQKovanCtrl& c : KovanCtrls)
        EXPECT_NE(c.CtrHandle, nullptr);

    std::vector<int> notified; // addresses of the new-events notifications
    CtrlEventHandler = [&](const TX_KeyNum*, TTQKovanCtrl& ctrl, const TX_CtrNewEvents* e) {
        EXPECT_EQ(e->newCount, 1);
        notified.push_back(ctrl.nAddr);
    };

    // Every hall of the demo can be switched: its controller has the power output.
    const struct {
        bool on;
        int address;
        const char* payload;
    } cases[] = {{true, 3, "power 01 03 10 01"},
                 {true, 2, "power 01 02 10 01"},
                 {false, 3, "power 01 03 10 00"}};
    for (const auto& c : cases) {
        log.mark();
        EXPECT_TRUE(c.on ? CtrlPowerOn(c.address) : CtrlPowerOff(c.address));
        EXPECT_EQ(emulator.readLine(), c.payload);
        EXPECT_EQ(log.lines().last(), c.on ? QStringLiteral("[I] Сигнал на включение послан")
                                           : QStringLiteral("[I] Сигнал на выключение послан"));
        // The controller logs the switch as an event, announced through this thread's queue.
        notified.clear();
        EXPECT_TRUE(pumpUntil([&] { return !notified.empty(); }));
        EXPECT_EQ(notified, std::vector<int>{c.address});
    }
}

TEST_F(OnTheLine, AConverterInAdvancedModeServesThePowerAsWell) {
    EmulatorProcess emulator({"--converter", "2:advanced:77"});
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    OnlyPortSearched search(emulator.path());
    ConverControlIds = {1};
    EXPECT_TRUE(ConnectControllers(ui()));
    EXPECT_TRUE(CtrlPowerOn(1));
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 01");
}

TEST_F(OnTheLine, AControllerWithoutPowerOrAnAddressNotServedGivesFalse) {
    EmulatorProcess emulator(
        {"--controller", "1:10001:0x24:3.5", "--controller", "2:10002:0x25:2.6"});
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    OnlyPortSearched search(emulator.path());
    ConverControlIds = {1, 2};
    ASSERT_TRUE(ConnectControllers(ui()));

    const QString notServed = QStringLiteral("[E] Контроллер не подключен к программе");
    log.mark();
    EXPECT_FALSE(CtrlPowerOn(2));
    EXPECT_EQ(log.take(), (QStringList{"[I] Включение контроллера с адресом 2",
                                       "[E] Ошибка включения контроллера -2147467262", notServed}));
    EXPECT_FALSE(CtrlPowerOff(9));
    EXPECT_EQ(log.take(), (QStringList{"[I] Выключение контроллера с адресом 9", notServed}));
    // Neither reached the line: the next power command is the first the emulator prints.
    EXPECT_TRUE(CtrlPowerOn(1));
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 01");
}

TEST_F(OnTheLine, AnIdWithoutARowFailsToOpenAndTheOnesBeforeStayOpen) {
    EmulatorProcess emulator;
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    OnlyPortSearched search(emulator.path());
    ConverControlIds = {1, 99, 3};
    EXPECT_FALSE(ConnectControllers(ui()));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Ошибка подключения контроллеров")});
    ASSERT_GE(statuses.size(), 2);
    EXPECT_TRUE(statuses[statuses.size() - 2].startsWith(
        QStringLiteral("Ошибка подключения контроллера адрес 0 с/н 0. Код ошибки -")))
        << statuses[statuses.size() - 2].toStdString();
    EXPECT_NE(KovanCtrls[0].CtrHandle, nullptr);
    EXPECT_EQ(KovanCtrls[2].CtrHandle, nullptr) << "the loop stopped";
    // The controller opened before the failure is switched; the ones after are not.
    EXPECT_TRUE(CtrlPowerOn(1));
    EXPECT_EQ(emulator.readLine(), "power 01 01 10 01");
    EXPECT_FALSE(CtrlPowerOn(3));
}
