// The power unit over a fake of the two libraries: what no emulated line gives (another library
// version, a port named COM3, a failing search, a refused power command) and the exact calls
// and texts of the start-up, the power switches and the notifications.
#include "PowerTestSupport.h"
#include "base/Clock.h"

#include <map>

namespace {

// The imported functions played by the test: results chosen per step, calls written down.
class FakeLibrary {
public:
    // One device that the fake enumeration offers. A case that gives only a name gets types 1 and
    // 1; the kind is not chosen here, it is 5 for each device.
    struct Device {
        std::u16string name;
        std::int32_t portType = 1;
        std::int32_t cvtType = 1;
    };
    // What a TX_Cvt_Open call received. The unit passes pointers to a local wait record and to the
    // enumeration's port name, both gone once the search returns, so the data behind them is
    // copied here and the pointers inside params must not be followed later.
    struct Opened {
        TX_CvtOpenParams params;
        TX_CvtWaitSettings wait;
        std::u16string name;
        bool withInfo;
    };

    std::uint32_t version = 0x00031B03;
    std::int32_t initResult = 0;
    std::vector<Device> devices{{u"/dev/ttyUSB0"}};
    std::int32_t searchResult = 0;
    std::int32_t cvtOpenResult = 0;
    // An address not set here reads as 0, success, because operator[] adds a zero entry.
    std::map<int, std::int32_t> openResult, idxResult, notifyResult; // by address
    std::int32_t powerResult = 0;

    QStringList calls;
    std::vector<std::int32_t> offered; // what the enumeration callback answered
    std::vector<Opened> opens;
    std::vector<TX_CtrNotifySettings> notifications;
    std::vector<std::pair<TX_HANDLE, TX_BOOL>> switched;

    static TX_HANDLE converter() { return reinterpret_cast<TX_HANDLE>(0x100); }
    // The address is coded in the handle, so addressOf can get it back: controller 5 is 0x1005.
    // The converter's handle, 0x100, lies below that range and cannot be mistaken for a
    // controller.
    static TX_HANDLE controller(int address) {
        return reinterpret_cast<TX_HANDLE>(static_cast<std::uintptr_t>(0x1000 + address));
    }
    static int addressOf(TX_HANDLE h) {
        return static_cast<int>(reinterpret_cast<std::uintptr_t>(h) - 0x1000);
    }

    // Replaces entries of the shared import table with lambdas that hold this object's address, so
    // the object must outlive their use. In the StartUp fixture it does: PowerTest's TearDown puts
    // a fresh table back before the members are destroyed.
    void install() {
        ControllerImports& t = CtrlImports();
        t.TX_GetVersion = [this] {
            calls << QStringLiteral("TX_GetVersion");
            return version;
        };
        t.TX_Initialize = [this](std::uint32_t flags) {
            calls << QStringLiteral("TX_Initialize %1").arg(flags);
            return initResult;
        };
        // Offers the devices one by one and calls back before it returns, so the search is over
        // when FindConverters reads the result. Of user only its being null is written down: in
        // "KL_EnumSerialDevices 38 0 0 1 0 2" the mask is 38, the 1 means a null user and the last
        // 2 is the flags.
        t.KL_EnumSerialDevices = [this](std::uint32_t mask, std::intptr_t a, std::intptr_t b,
                                        KL_EnumDeviceProc proc, void* user, std::intptr_t c,
                                        std::uint32_t flags) {
            calls << QStringLiteral("KL_EnumSerialDevices %1 %2 %3 %4 %5 %6")
                         .arg(mask)
                         .arg(a)
                         .arg(b)
                         .arg(user == nullptr)
                         .arg(c)
                         .arg(flags);
            for (const Device& d : devices) {
                // Zeroed first, so the copied name ends with a zero as long as it is shorter than
                // the array.
                KL_PortInfo port{};
                port.portType = d.portType;
                std::copy(d.name.begin(), d.name.end(), port.name);
                KL_DeviceInfo info{};
                info.kind = 5;
                info.cvtType = d.cvtType;
                const std::int32_t r = proc(&port, &info, user);
                offered.push_back(r);
                if (!r) // as the port library does: FALSE ends the enumeration
                    break;
            }
            // Returned whatever the callback answered, so a test can pair a failing search with
            // any list of devices.
            return searchResult;
        };
        t.TX_Cvt_Open = [this](TX_HANDLE* h, const TX_CvtOpenParams* p, TX_CvtInfo* info) {
            calls << QStringLiteral("TX_Cvt_Open");
            opens.push_back({*p, *p->waitSettings, p->portName, info != nullptr});
            // A failed open leaves something in the handle: the unit must not keep it.
            *h = cvtOpenResult == 0 ? converter() : reinterpret_cast<TX_HANDLE>(0xBAD);
            return cvtOpenResult;
        };
        t.TX_Ctr_Open = [this](TX_HANDLE* h, TX_HANDLE cvt, std::uint8_t address, std::uint16_t sn,
                               TX_CtrInfo* info) {
            calls << QStringLiteral("TX_Ctr_Open %1 %2%3")
                         .arg(address)
                         .arg(sn)
                         .arg(info ? QStringLiteral(" info") : QString());
            // Makes a missing converter show up at the first controller, which is how a search
            // that found nothing ends.
            if (!cvt)
                return TX_E_INVALIDARG;
            const std::int32_t r = openResult[address];
            if (r == 0)
                *h = controller(address);
            return r;
        };
        // The write index depends on the address, 101 for controller 1 and 103 for controller 3,
        // so a test can tell whether each subscription starts from its own controller's index.
        t.TX_Ctr_ReadEventIdxs = [this](TX_HANDLE h, std::int32_t* w, std::int32_t* r) {
            calls << QStringLiteral("TX_Ctr_ReadEventIdxs %1").arg(addressOf(h));
            *w = 100 + addressOf(h);
            *r = 0;
            return idxResult[addressOf(h)];
        };
        t.TX_Ctr_FindNotification = [this](TX_HANDLE h, const TX_CtrNotifySettings* s) {
            calls << QStringLiteral("TX_Ctr_FindNotification %1").arg(addressOf(h));
            notifications.push_back(*s);
            return notifyResult[addressOf(h)];
        };
        t.TX_Ctr_SetElectroPower = [this](TX_HANDLE h, TX_BOOL on) {
            switched.emplace_back(h, on);
            // A null handle, as in an entry that did not open, is refused whatever powerResult
            // says; the attempt is still written down above.
            return h ? powerResult : TX_E_INVALIDARG;
        };
    }
};

class StartUp : public PowerTest {
protected:
    // The base class resets the unit and sets controllers 1 to 3 and speed 19200; the fake is then
    // put in for the functions the unit calls.
    void SetUp() override {
        PowerTest::SetUp();
        fake.install();
    }
    // The start-up's panel with the moments the window was let draw ("<pump>").
    ControllerStartUi ui() {
        // Hides the base version rather than overriding it. The marker goes into statuses among
        // the panel texts, so their order can be checked; the base's processed counter stays
        // untouched.
        ControllerStartUi u = PowerTest::ui();
        u.processMessages = [this] { statuses << QStringLiteral("<pump>"); };
        return u;
    }
    FakeLibrary fake;
};

const QString kBadSdk = QStringLiteral("Не подходящая версия SDK");
const QString kInitFailed = QStringLiteral("Ошибка инициализации");
const QString kNoConverter = QStringLiteral("Ошибка подключения к конвертеру");
const QString kNoControllers = QStringLiteral("Ошибка подключения контроллеров");

} // namespace

// Each case misses one of the two conditions. The start-up is then not entered at all: no library
// call, no panel text, no pump and no log line, yet the answer is true.
TEST_F(StartUp, NothingStartsWithoutAConverterOrWithoutControllers) {
    const struct {
        bool exist;
        QList<int> ids;
    } cases[] = {{true, {}}, {false, {1, 2}}};
    for (const auto& c : cases) {
        ConvertExist = c.exist;
        ConverControlIds = c.ids;
        // An entry from before shows that the list is emptied, not just left alone.
        WorkstationCtrls = {TWorkstationCtrl{1, 1, 1, QStringLiteral("от прошлого раза")}};
        EXPECT_TRUE(ConnectControllers(ui()));
        EXPECT_TRUE(WorkstationCtrls.empty());
        EXPECT_TRUE(KovanCtrls.empty());
        EXPECT_TRUE(fake.calls.isEmpty()) << fake.calls.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(statuses.isEmpty());
        EXPECT_TRUE(log.take().isEmpty());
    }
}

TEST_F(StartUp, ConnectsTheConverterAndEachControllerInTurn) {
    EXPECT_TRUE(ConnectControllers(ui()));
    // A controller is opened, read and subscribed before the next one is opened; the loop does not
    // do one step for the whole list first.
    EXPECT_EQ(
        fake.calls,
        (QStringList{"TX_GetVersion", "TX_Initialize 0", "KL_EnumSerialDevices 38 0 0 1 0 2",
                     "TX_Cvt_Open", "TX_Ctr_Open 1 10001", "TX_Ctr_ReadEventIdxs 1",
                     "TX_Ctr_FindNotification 1", "TX_Ctr_Open 2 10002", "TX_Ctr_ReadEventIdxs 2",
                     "TX_Ctr_FindNotification 2", "TX_Ctr_Open 3 10003", "TX_Ctr_ReadEventIdxs 3",
                     "TX_Ctr_FindNotification 3"}));
    // The pump comes before the first library step, because the calls after it can block the
    // window.
    EXPECT_EQ(statuses,
              (QStringList{"<pump>", "Загрузка библиотеки", "Найден конвертер Порт /dev/ttyUSB0",
                           "Конвертер подключен", "Подключены контроллеры - 3"}));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(CtrlStatusPanel) << "the panel is let go after the start-up";
    // The log holds more than the panel: the opening line and those marked [I] go to the log only.
    // 0x00031B03 is logged as the decimal 203523. The search result comes after the converter's
    // lines, because the callback runs inside the search.
    EXPECT_EQ(log.lines(),
              (QStringList{"Подключение библиотек ...", "Загрузка библиотеки",
                           "[I] Версия библиотеки 203523", "[I] Проверка конвертера",
                           "Найден конвертер Порт /dev/ttyUSB0", "[I] Скорость обмена 19200",
                           "Конвертер подключен", "[I] TX_EnumConverters [0]",
                           "Подключены контроллеры - 3"}));

    EXPECT_EQ(CvtHandle, FakeLibrary::converter());
    ASSERT_EQ(fake.opens.size(), 1u);
    const FakeLibrary::Opened& o = fake.opens[0];
    // The records are packed: each field is read as a value (+), never bound to a reference.
    EXPECT_EQ(+o.params.portType, 1);
    EXPECT_EQ(o.name, u"/dev/ttyUSB0");
    EXPECT_EQ(+o.params.portHandle, nullptr);
    EXPECT_EQ(+o.params.cvtType, 1);
    EXPECT_EQ(+o.params.speed, 19200u);
    EXPECT_EQ(+o.params.portFlags, 0);
    EXPECT_EQ(+o.params.channel, 0);
    EXPECT_EQ(+o.params.proxyCode, nullptr);
    EXPECT_EQ(+o.params.serialNumber, 0u);
    EXPECT_FALSE(o.withInfo);
    EXPECT_EQ(+o.wait.replyTimeout, 50u);
    EXPECT_EQ(+o.wait.tries, 3u);
    EXPECT_EQ(+o.wait.abortEvent, nullptr);
    EXPECT_EQ(+o.wait.reserved, 50u);
    EXPECT_EQ(+o.wait.checkPeriod, 100);

    ASSERT_EQ(KovanCtrls.size(), 3u);
    ASSERT_EQ(fake.notifications.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The index counts from 0 and the addresses from 1, so entry 0 has handle 0x1001 and read
        // index 101.
        const TX_CtrNotifySettings& s = fake.notifications[i];
        EXPECT_EQ(KovanCtrls[i].CtrHandle, FakeLibrary::controller(static_cast<int>(i) + 1));
        EXPECT_EQ(+s.mask, 0x4001u);
        EXPECT_EQ(+s.callback, &OnCtrlNotify);
        EXPECT_EQ(+s.user, &KovanCtrls[i]) << "the entry itself is the user data";
        EXPECT_EQ(+s.readIndex, 101u + i) << "only events after the write index just read";
        EXPECT_EQ(+s.checkPeriod, 100u);
        EXPECT_EQ(+s.clockDriftLimit, 0u);
    }
}

// The list may hold an id without a row, and ids in any order; the entries keep the list's
// positions, and none is dropped or sorted.
TEST_F(StartUp, EntriesComeFromSprEquipInTheListsOrder) {
    // 99 has no row; 4 has the address 257 and the factory number 70001.
    ConverControlIds = {3, 99, 4, 1};
    EXPECT_TRUE(ConnectControllers(ui()));
    ASSERT_EQ(WorkstationCtrls.size(), 4u);
    const TWorkstationCtrl expected[] = {
        {10003, 3, 3, QStringLiteral("Контроллер сауны")},
        {0, 0, 0, QString()},
        {70001, 257, 4, QStringLiteral("Контроллер с адресом 257")},
        {10001, 1, 1, QStringLiteral("Контроллер зала «Лотос»")}};
    // Address 257 keeps its low byte, 257 - 256 = 1, and so equals controller 1's address:
    // duplicates are not merged. In the same way 70001 becomes 70001 - 65536 = 4465 below.
    const int addresses[] = {3, 0, 1, 1};
    const int serials[] = {10003, 0, 70001 & 0xFFFF, 10001};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(WorkstationCtrls[i].sn, expected[i].sn) << i;
        EXPECT_EQ(WorkstationCtrls[i].adres, expected[i].adres) << i;
        EXPECT_EQ(WorkstationCtrls[i].id_equip, expected[i].id_equip) << i;
        EXPECT_EQ(WorkstationCtrls[i].Name, expected[i].Name) << i;
        EXPECT_EQ(KovanCtrls[i].nAddr, addresses[i]) << i;
        EXPECT_EQ(KovanCtrls[i].nSn, serials[i]) << i;
    }
}

// The gate compares the low 16 bits for equality, so newer versions fail as older ones do.
// InitControllers is called directly with KovanCtrls empty, so a passing version ends in success
// without a controller being opened.
TEST_F(StartUp, OnlyTheLibraryVersionThreeTwentySevenPasses) {
    const struct {
        std::uint32_t version;
        bool passes;
    } cases[] = {{0x00031A03, false}, // 3.26
                 {0x00031C03, false}, // 3.28
                 {0x00021B03, true},  // only the two low bytes count
                 {0x00031B04, false},
                 {0x00031B03, true}};
    for (const auto& c : cases) {
        fake.version = c.version;
        fake.calls.clear();
        statuses.clear();
        boxes.clear();
        log.mark();
        EXPECT_EQ(InitControllers([this](const QString& t) { boxes << t; }), c.passes);
        const QStringList lines = log.take();
        EXPECT_TRUE(lines.contains(
            QStringLiteral("[I] Версия библиотеки %1").arg(static_cast<std::int32_t>(c.version))));
        if (c.passes) {
            EXPECT_TRUE(fake.calls.contains(QStringLiteral("TX_Initialize 0")));
            EXPECT_TRUE(boxes.isEmpty());
            continue;
        }
        EXPECT_EQ(fake.calls, QStringList{QStringLiteral("TX_GetVersion")}) << "no search";
        // The step's own reason comes first, then the general text from InitControllers. The panel
        // is not set in this test, so the log is read instead.
        EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{kBadSdk, kInitFailed}));
        EXPECT_EQ(boxes, QStringList{kInitFailed});
    }
}

// Only the sign of the result decides: 1 is let through like 0. As KovanCtrls is empty, the runs
// that get past the initialization also reach the end.
TEST_F(StartUp, ANegativeInitializationStopsThere) {
    const struct {
        std::int32_t result;
        bool passes;
    } cases[] = {{TX_E_FAIL, false}, {TX_E_KANLO_VERSION, false}, {1, true}, {0, true}};
    for (const auto& c : cases) {
        fake.initResult = c.result;
        fake.calls.clear();
        statuses.clear();
        boxes.clear();
        // ConnectControllers would set the panel; this test calls InitControllers directly and
        // sets it itself.
        CtrlStatusPanel = [this](const QString& t) { statuses << t; };
        EXPECT_EQ(InitControllers([this](const QString& t) { boxes << t; }), c.passes);
        EXPECT_EQ(fake.calls.contains(QStringLiteral("KL_EnumSerialDevices 38 0 0 1 0 2")),
                  c.passes);
        if (!c.passes) {
            EXPECT_EQ(
                statuses,
                (QStringList{"Загрузка библиотеки",
                             QStringLiteral("Инициализация Telvex.dll ошибка (%1)").arg(c.result),
                             kInitFailed}));
            EXPECT_EQ(boxes, QStringList{kInitFailed});
        }
    }
}

// Results 0 and 1 count as a finished search, anything else as a failed one. A failed search gives
// two boxes, its own from FindConverters and the general one from InitControllers; a finished
// search without a device gives only the controllers' box.
TEST_F(StartUp, AFinishedSearchCountsEvenWithoutAConverter) {
    fake.devices.clear();
    const struct {
        std::int32_t result;
        QStringList boxes;
    } cases[] = {
        {0, {kNoControllers}},
        {1, {kNoControllers}},
        {2, {QStringLiteral("Ошибка поиска конвертеров 2"), kNoConverter}},
        {TX_E_INVALIDARG, {QStringLiteral("Ошибка поиска конвертеров -2147024809"), kNoConverter}},
    };
    for (const auto& c : cases) {
        fake.searchResult = c.result;
        fake.calls.clear();
        boxes.clear();
        log.mark();
        // Each run builds both lists anew and LoadCtrlLibrary clears the handle, so the cases do
        // not affect one another.
        EXPECT_FALSE(ConnectControllers(ui()));
        EXPECT_EQ(boxes, c.boxes);
        const QStringList lines = log.take();
        EXPECT_TRUE(lines.contains(QStringLiteral("[I] TX_EnumConverters [%1]").arg(c.result)));
        EXPECT_EQ(lines.last(), c.boxes.last());
        // A finished search goes on to the controllers, which fail on the missing converter.
        EXPECT_EQ(fake.calls.contains(QStringLiteral("TX_Ctr_Open 1 10001")), c.boxes.size() == 1);
        if (c.boxes.size() == 1) {
            EXPECT_TRUE(lines.contains(QStringLiteral(
                "Ошибка подключения контроллера адрес 1 с/н 10001. Код ошибки -2147024809")));
        }
    }
}

// The port is reported by name, but the callback answers 0 before any open. The search itself
// returned 0 and counts as finished, so the failure shows only at controller 1, which the fake
// refuses for want of a converter.
TEST_F(StartUp, APortNamedComIsNotOpened) {
    fake.devices = {{u"COM3"}};
    EXPECT_FALSE(ConnectControllers(ui()));
    EXPECT_EQ(fake.offered, std::vector<std::int32_t>{0});
    EXPECT_TRUE(fake.opens.empty());
    EXPECT_EQ(CvtHandle, nullptr);
    EXPECT_EQ(statuses, (QStringList{"<pump>", "Загрузка библиотеки", "Найден конвертер Порт COM3",
                                     "Ошибка подключения контроллера адрес 1 с/н 10001. Код "
                                     "ошибки -2147024809",
                                     kNoControllers}));
    EXPECT_EQ(boxes, QStringList{kNoControllers});
}

// Both devices are offered, since the callback answers -1 after the open and again for the second
// port. That second port is only reported, because CvtHandle is already set.
TEST_F(StartUp, OnlyTheFirstDeviceThatOpensIsTheConverter) {
    fake.devices = {{u"/dev/ttyUSB0"}, {u"/dev/ttyACM0", 2, 2}};
    EXPECT_TRUE(ConnectControllers(ui()));
    EXPECT_EQ(fake.offered, (std::vector<std::int32_t>{-1, -1}));
    ASSERT_EQ(fake.opens.size(), 1u);
    EXPECT_EQ(fake.opens[0].name, u"/dev/ttyUSB0");
    EXPECT_EQ(statuses.mid(2, 3),
              (QStringList{"Найден конвертер Порт /dev/ttyUSB0", "Конвертер подключен",
                           "Найден конвертер Порт /dev/ttyACM0"}));

    // The port's type and the device's converter type are the open's.
    resetUnit();
    fake.devices = {{u"/dev/ttyACM0", 2, 3}};
    fake.opens.clear();
    // Called without the rest of the start-up; resetUnit has cleared the handle, otherwise the
    // callback would skip the port.
    EXPECT_TRUE(FindConverters());
    ASSERT_EQ(fake.opens.size(), 1u);
    EXPECT_EQ(+fake.opens[0].params.portType, 2);
    EXPECT_EQ(+fake.opens[0].params.cvtType, 3);
}

// The fake writes 0xBAD into the handle on failure, and CvtHandle must still end up null. The
// answer 0 ends the search, which nevertheless counts as finished, so the only box is the
// controllers' one.
TEST_F(StartUp, AConverterThatDoesNotOpenLeavesNoHandle) {
    fake.cvtOpenResult = TX_E_PORT_BUSY;
    EXPECT_FALSE(ConnectControllers(ui()));
    EXPECT_EQ(fake.offered, std::vector<std::int32_t>{0});
    EXPECT_EQ(CvtHandle, nullptr);
    EXPECT_TRUE(statuses.contains(
        QStringLiteral("Ошибка открытия конвертера на порту /dev/ttyUSB0 / -2147220988")));
    EXPECT_EQ(boxes, QStringList{kNoControllers});
}

// The setting is not passed on as it is: 9600, 115200 and 0 all become 19200.
TEST_F(StartUp, TheSpeedIs57600OnlyWhenSetSo) {
    const struct {
        int setting;
        std::uint32_t speed;
    } cases[] = {{57600, 57600}, {19200, 19200}, {0, 19200}, {115200, 19200}, {9600, 19200}};
    for (const auto& c : cases) {
        ConvertSpeed = c.setting;
        // FindConverters does not clear the handle; with the one from the round before, no port
        // would be opened and opens would stay empty.
        CvtHandle = nullptr;
        fake.opens.clear();
        log.mark();
        EXPECT_TRUE(FindConverters());
        ASSERT_EQ(fake.opens.size(), 1u);
        EXPECT_EQ(+fake.opens[0].params.speed, c.speed);
        EXPECT_TRUE(log.take().contains(QStringLiteral("[I] Скорость обмена %1").arg(c.speed)));
    }
}

// Controller 2 fails at opening, at reading the indexes or at subscribing. Whichever it is,
// controller 3 is not tried, and controller 1 and the converter keep their handles.
TEST_F(StartUp, AControllerStepThatFailsStopsTheLoopAndKeepsTheOthersOpen) {
    const struct {
        std::map<int, std::int32_t> FakeLibrary::*step;
        std::int32_t code;
        QString status;
    } cases[] = {
        {&FakeLibrary::openResult, TX_E_NO_ANSWER,
         QStringLiteral(
             "Ошибка подключения контроллера адрес 2 с/н 10002. Код ошибки -2147220733")},
        {&FakeLibrary::idxResult, TX_E_BAD_ANSWER,
         QStringLiteral("Ошибка чтения состояния контроллера -2147220732")},
        {&FakeLibrary::notifyResult, TX_E_FAIL,
         QStringLiteral("Ошибка подключения оповещений контроллера -2147467259")},
    };
    for (const auto& c : cases) {
        // Drops the calls and the failure set in the round before.
        fake = FakeLibrary{};
        fake.install();
        (fake.*c.step)[2] = c.code;
        statuses.clear();
        boxes.clear();
        EXPECT_FALSE(ConnectControllers(ui()));
        EXPECT_EQ(statuses.mid(statuses.size() - 2), (QStringList{c.status, kNoControllers}));
        EXPECT_EQ(boxes, QStringList{kNoControllers});
        EXPECT_FALSE(fake.calls.contains(QStringLiteral("TX_Ctr_Open 3 10003")));
        EXPECT_EQ(KovanCtrls[0].CtrHandle, FakeLibrary::controller(1)) << "stays open";
        EXPECT_EQ(CvtHandle, FakeLibrary::converter()) << "stays open";
    }
    // No controllers at all: nothing to open, and that is a success.
    KovanCtrls.clear();
    statuses.clear();
    CtrlStatusPanel = [this](const QString& t) { statuses << t; };
    EXPECT_TRUE(OpenControllers());
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Подключены контроллеры - 0")});
}

// --- Power ----------------------------------------------------------------------------------

TEST_F(StartUp, PowerGoesToTheFirstEntryWithTheAddressAndEveryStepIsLogged) {
    // Two entries share address 5; 7 is a controller without the power output; 8 never opened.
    KovanCtrls = {{FakeLibrary::controller(5), 5, 1, 0},
                  {FakeLibrary::controller(105), 5, 2, 0},
                  {FakeLibrary::controller(7), 7, 3, 0},
                  {nullptr, 8, 4, 0}};
    const auto on = [](int a) { return CtrlPowerOn(a); };
    const auto off = [](int a) { return CtrlPowerOff(a); };
    // The same path through the PowerSwitch interface: its log lines and library calls must equal
    // those of on.
    const auto viaSwitch = [](int a) { return KovanPower().PowerOn(a); };
    const QString notServed = QStringLiteral("[E] Контроллер не подключен к программе");
    // Each row gives the call, its address, the library's result, the expected answer, the
    // expected library calls and the exact log lines. Address 0 succeeds without a library call.
    // 261 has the low byte 5 (261 - 256) but must not reach controller 5. Controller 8 has a null
    // handle, which is passed on, and the fake refuses it although the row's library result is 0.
    const struct {
        std::function<bool(int)> call;
        int address;
        std::int32_t library;
        bool result;
        std::vector<std::pair<TX_HANDLE, TX_BOOL>> switched;
        QStringList log;
    } cases[] = {
        {on,
         0,
         0,
         true,
         {},
         {"[I] Включение контроллера с адресом 0", "[I] Оборудование виртуальное"}},
        {off, 0, 0, true, {}, {"[I] Оборудование виртуальное"}},
        {on,
         5,
         0,
         true,
         {{FakeLibrary::controller(5), -1}},
         {"[I] Включение контроллера с адресом 5", "[I] Сигнал на включение послан"}},
        {off,
         5,
         0,
         true,
         {{FakeLibrary::controller(5), 0}},
         {"[I] Выключение контроллера с адресом 5", "[I] Сигнал на выключение послан"}},
        {viaSwitch,
         5,
         0,
         true,
         {{FakeLibrary::controller(5), -1}},
         {"[I] Включение контроллера с адресом 5", "[I] Сигнал на включение послан"}},
        {on, 261, 0, false, {}, {"[I] Включение контроллера с адресом 261", notServed}},
        {off, 9, 0, false, {}, {"[I] Выключение контроллера с адресом 9", notServed}},
        {on,
         7,
         TX_E_NOINTERFACE,
         false,
         {{FakeLibrary::controller(7), -1}},
         {"[I] Включение контроллера с адресом 7", "[E] Ошибка включения контроллера -2147467262",
          notServed}},
        {off,
         7,
         TX_E_NOINTERFACE,
         false,
         {{FakeLibrary::controller(7), 0}},
         {"[I] Выключение контроллера с адресом 7", "[E] Ошибка выключения контроллера -2147467262",
          notServed}},
        {on,
         8,
         0,
         false,
         {{nullptr, -1}},
         {"[I] Включение контроллера с адресом 8", "[E] Ошибка включения контроллера -2147024809",
          notServed}},
    };
    for (const auto& c : cases) {
        fake.powerResult = c.library;
        fake.switched.clear();
        log.mark();
        EXPECT_EQ(c.call(c.address), c.result) << c.address;
        EXPECT_EQ(fake.switched, c.switched) << c.address;
        EXPECT_EQ(log.lines(), c.log) << c.address;
    }
}

// Serves answers from the list alone, whether or not the entry opened, and CtrlServed gives the
// same.
TEST_F(StartUp, TheControllersServedHereAreThoseOfItsListAndAddressZero) {
    // 8 is in the list but never opened: still this workstation's, whose calls report it.
    KovanCtrls = {{FakeLibrary::controller(5), 5, 1, 0}, {nullptr, 8, 4, 0}};
    log.mark();
    for (int address : {0, 5, 8}) {
        EXPECT_TRUE(CtrlServed(address)) << address;
        EXPECT_TRUE(KovanPower().Serves(address)) << address;
    }
    // Another workstation's controller, and an address above 255 that no entry can have.
    for (int address : {9, 261, -1})
        EXPECT_FALSE(KovanPower().Serves(address)) << address;
    // Asking switches nothing and logs nothing.
    EXPECT_TRUE(fake.switched.empty());
    EXPECT_EQ(log.lines(), QStringList{});
}

// --- Notifications --------------------------------------------------------------------------

TEST_F(StartUp, NewEventsGiveAStatusLineAndGoOnToTheHandler) {
    KovanCtrls = {{FakeLibrary::controller(1), 1, 10001, 0}};
    FixedClock clock(QDateTime(QDate(2026, 12, 17), QTime(12, 34, 56)));
    // The unit holds just the pointer, so clock has to live as long as notifications are sent.
    CtrlClock = &clock;
    CtrlStatusPanel = [this](const QString& t) { statuses << t; };
    int calls = 0;
    // Checks that the entry passed is the list's own and not a copy, and that the key and the
    // event record carry the data of the same notification.
    CtrlEventHandler = [&](const TX_KeyNum* key, TTQKovanCtrl& ctrl, const TX_CtrNewEvents* e) {
        ++calls;
        EXPECT_EQ(&ctrl, &KovanCtrls[0]);
        EXPECT_EQ(CtrlKeyText(*key, true), QStringLiteral("123, 12345")) << "the copied key";
        EXPECT_EQ(e->newCount, 3);
    };
    // Write index 7 less the previous 4 gives the 3 new events. The key has length 6 and begins 39
    // 30 7B, which reads as 0x7B = 123 and 0x3039 = 12345.
    TX_CtrNewEvents data{3, 7, 4, {6, {0x39, 0x30, 0x7B, 0, 0, 0}, {}}};

    // Other kinds are acknowledged and ignored.
    for (std::int32_t kind : {0, 2, 3, 4})
        OnCtrlNotify(kind, &data, &KovanCtrls[0]);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(log.take().isEmpty());

    OnCtrlNotify(1, &data, &KovanCtrls[0]);
    EXPECT_EQ(calls, 1);
    // The two blanks before the key come from the end of the event text and the separator after
    // it.
    const QString line =
        QStringLiteral("12:34:56 : Событие nNewCount=3 nWriteIdx=7 nReadIdx=4  123, 12345 Адрес 1");
    EXPECT_EQ(statuses, QStringList{line});
    EXPECT_EQ(log.take(), QStringList{line});

    // Without a handler only the status; a handler that throws is logged, not thrown back into
    // the library.
    CtrlEventHandler = nullptr;
    OnCtrlNotify(1, &data, &KovanCtrls[0]);
    EXPECT_EQ(calls, 1);
    CtrlEventHandler = [](const TX_KeyNum*, TTQKovanCtrl&, const TX_CtrNewEvents*) {
        throw std::runtime_error("сбой");
    };
    // Leaves out the line of the call without a handler, so what follows is from the throwing one
    // alone.
    log.mark();
    EXPECT_NO_THROW(OnCtrlNotify(1, &data, &KovanCtrls[0]));
    // The status line is there as well, because it is written before the handler is called.
    EXPECT_EQ(log.lines(), (QStringList{line, QStringLiteral("[E] OnCtrlNotify: сбой")}));
}

// --- Texts ----------------------------------------------------------------------------------

TEST(CtrlTexts, KeyNumbersAsTwoNumbersOrAsHexadecimal) {
    // The number form uses three bytes only, so the 1, 2, 3 after FF FF FF change nothing. The
    // hexadecimal form goes by the length: with 3 the trailing EE is left out, and with 0 the text
    // is empty. 0xC8 is 200, more than the record holds, so the 15 bytes after the length are
    // written and no more.
    const struct {
        std::vector<std::uint8_t> bytes; // from the length on
        bool asNumbers;
        const char* text;
    } cases[] = {
        {{6, 0x39, 0x30, 0x7B, 0, 0, 0}, true, "123, 12345"},
        {{6, 0x39, 0x30, 0x7B, 0, 0, 0}, false, "0000007B3039"},
        {{6, 0xFF, 0xFF, 0xFF, 1, 2, 3}, true, "255, 65535"},
        {{3, 0x0A, 0x0B, 0x0C, 0xEE}, false, "0C0B0A"},
        {{0, 0x0A}, false, ""},
        {{0xC8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         false,
         "0F0E0D0C0B0A090807060504030201"}, // a length past the record stops at its end
    };
    for (const auto& c : cases) {
        // Zeroed, since most rows give fewer bytes than the record has.
        TX_KeyNum key{};
        std::memcpy(&key, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(CtrlKeyText(key, c.asNumbers), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(CtrlTexts, EventTypesHaveTheirTextsAndTheRestNone) {
    // Covers both ends of the table: 30 is the last text, while 31 and -1 lie just outside and
    // give "<>". The rows around 23 check that its placeholder keeps the later texts at their own
    // codes.
    const struct {
        int code;
        const char* text;
    } cases[] = {{0, "Не определено"},
                 {1, "Открыто кнопкой изнутри"},
                 {9, "Дверь оставлена открытой (timeout)"},
                 {10, "Проход состоялся"},
                 {19, "Включение электропитания"},
                 {20, "Выключение электропитания"},
                 {22, "Отключение замка (триггер)"},
                 {23, "<>"},
                 {24, "Изменение состояния Пожара"},
                 {26, "Неизвестный ключ"},
                 {30, "Заблокирован проход (Антипассбек)"},
                 {31, "<>"},
                 {32, "<>"},
                 {-1, "<>"},
                 {1000, "<>"}};
    for (const auto& c : cases)
        EXPECT_EQ(CtrlEventText(c.code), QString::fromUtf8(c.text)) << c.code;
}
