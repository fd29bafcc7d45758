// End to end on a real pseudo-terminal: the emulator program, the port library's device search
// and the library's plain protocol, on the system clock.
#include "BootLoaders.h"
#include "Converter.h"
#include "EmulatedLine.h"
#include "EmulatorProcess.h"
#include "NotifySupport.h"
#include "PacedPty.h"
#include "kanlo.h"
#include "telvex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using emu::PacedPty;
using telvex_testing::EmulatorProcess;

namespace {

struct Offer {
    std::u16string name;
    int32_t portType;
    KL_DeviceInfo info;
};

int32_t collect(const KL_PortInfo* port, const KL_DeviceInfo* info, void* user) {
    static_cast<std::vector<Offer>*>(user)->push_back({port->name, port->portType, *info});
    return 1;
}

// The open parameters of a converter on a serial port by its name (kept by the caller).
TX_CvtOpenParams byName(const std::u16string& name, std::int32_t cvtType,
                        TX_CvtWaitSettings* wait) {
    *wait = TX_CvtWaitSettings{200, 3, nullptr, 0, 100};
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portName = name.c_str();
    p.cvtType = cvtType;
    p.waitSettings = wait;
    return p;
}

// A plain converter on the emulator's pseudo-terminal, opened by its name; null when it fails.
TX_HANDLE openByName(const std::string& path) {
    const std::u16string name(path.begin(), path.end());
    TX_CvtWaitSettings wait;
    const TX_CvtOpenParams p = byName(name, 1, &wait);
    TX_HANDLE cvt = nullptr;
    return TX_Cvt_Open(&cvt, &p, nullptr) == 0 ? cvt : nullptr;
}

// The open parameters of an offered device, as the program fills them.
TX_CvtOpenParams paramsOf(const Offer& offer, TX_CvtWaitSettings* wait) {
    TX_CvtOpenParams p{};
    p.portType = offer.portType;
    p.portName = offer.name.c_str();
    p.cvtType = offer.info.cvtType;
    p.waitSettings = wait;
    return p;
}

class OnPty : public ::testing::Test {
protected:
    explicit OnPty(std::vector<std::string> args = {}) : emulator(std::move(args)) {}
    void SetUp() override {
        ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
        ASSERT_EQ(TX_Initialize(0), 0);
    }
    void TearDown() override { TX_Finalyze(); }
    // The one device the search offers.
    Offer onlyOffer() {
        std::vector<Offer> offers;
        EXPECT_EQ(KL_EnumSerialDevices(38, 0, 0, collect, &offers, 0, 2), 0);
        EXPECT_EQ(offers.size(), 1u);
        return offers.at(0); // nothing offered: the test fails here
    }

    EmulatorProcess emulator;
    telvex_testing::OnlyPortSearched search{emulator.path()};
};

} // namespace

TEST_F(OnPty, DeviceSearchFindsTheEmulatorAndTheConverterTalksToIt) {
    const Offer offer = onlyOffer();
    EXPECT_EQ(offer.info.kind, 5);
    EXPECT_EQ(offer.info.cvtType, 1) << "no answer to the text probe: a plain converter";

    TX_CvtWaitSettings wait{50, 3, nullptr, 50, 100};
    TX_CvtOpenParams p = paramsOf(offer, &wait);
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(TX_Cvt_Open(&cvt, &p, nullptr), 0);
    TX_HANDLE second = nullptr;
    EXPECT_EQ(TX_Cvt_Open(&second, &p, nullptr), TX_E_PORT_BUSY) << "the port is exclusive";

    uint8_t type = 0;
    uint16_t serial = 0, version = 0;
    ASSERT_EQ(TX_Cvt_GetCtrInfoNorm(cvt, 1, &type, &serial, &version, nullptr, nullptr), 0);
    EXPECT_EQ(type, 0x24);
    EXPECT_EQ(serial, 10001);
    EXPECT_EQ(version, 0x0503);
    const uint8_t on[] = {0x01, 0x01, 0x10, 0x01};
    uint8_t reply[16];
    int32_t n = 0;
    ASSERT_EQ(TX_Cvt_Exec(cvt, on, sizeof on, reply, sizeof reply, 6, &n), 0);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(reply[4], 'U');
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

TEST_F(OnPty, DorvelTypeWithoutAnswerToTheProbeFallsBackToPlainOnANamedPort) {
    // The emulator's converter is a plain one by default: it ignores the text probe.
    std::u16string name(emulator.path().begin(), emulator.path().end());
    TX_CvtWaitSettings wait{50, 3, nullptr, 0, 0};
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portName = name.c_str();
    p.cvtType = 2;
    p.waitSettings = &wait;
    TX_HANDLE cvt = nullptr;
    TX_CvtInfo info{};
    ASSERT_EQ(TX_Cvt_Open(&cvt, &p, &info), 0);
    EXPECT_EQ(info.cvtType, 1);
    EXPECT_EQ(info.speed, 19200u);
    uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 2, v, nullptr), 0);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

// The emulator's default line, searched over the pseudo-terminal on the system clock.
TEST_F(OnPty, EnumerationListsTheDefaultLine) {
    TX_HANDLE cvt = openByName(emulator.path());
    ASSERT_NE(cvt, nullptr);
    std::vector<std::pair<int, int>> listed;
    auto proc = [](const TX_CtrScanInfo* i, int32_t, int32_t, void* u) -> TX_BOOL {
        static_cast<std::vector<std::pair<int, int>>*>(u)->emplace_back(i->address,
                                                                        i->serialNumber);
        return 1;
    };
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, proc, &listed, 0), 0);
    EXPECT_EQ(listed, (std::vector<std::pair<int, int>>{{1, 10001}, {2, 10002}, {3, 10003}}));
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

// The converter's firmware on the emulator's pseudo-terminal, by its name: the converter found
// by its answer to the probe (in advanced mode, as its boot loader reports), updated, and its port
// free again afterwards.
TEST(OnPtyByCommandLine, ConverterFirmwareByPortName) {
    EmulatorProcess emulator({"--cvt-boot", "184:64:64"});
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    ASSERT_EQ(TX_Initialize(0), 0);
    const emu::SampleConverterImage image = emu::sampleConverterImage(184, 64);
    const std::u16string name(emulator.path().begin(), emulator.path().end());
    TX_CvtWaitSettings wait;
    const TX_CvtOpenParams p = byName(name, 2, &wait);
    std::vector<std::int32_t> offsets;
    auto progress = [](std::int32_t done, std::int32_t, void* user) -> TX_BOOL {
        static_cast<std::vector<std::int32_t>*>(user)->push_back(done);
        return 1;
    };
    ASSERT_EQ(TX_UpdateCvtFirmware(&p, image.buffer.data(),
                                   static_cast<std::int32_t>(image.buffer.size()), progress,
                                   &offsets),
              0);
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 64, 128, 192, 256}));
    TX_HANDLE cvt = nullptr;
    EXPECT_EQ(TX_Cvt_Open(&cvt, &p, nullptr), 0) << "the port is free again";
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
    TX_Finalyze();
}

// The program's way: new events announced through a window of the thread that asked, from an
// emulator told by command to move its event pointer.
TEST_F(OnPty, EventsTriggeredOnTheEmulatorReachTheThreadThatAsked) {
    TX_HANDLE cvt = openByName(emulator.path()), ctr = nullptr;
    ASSERT_NE(cvt, nullptr);
    ASSERT_EQ(TX_Ctr_Open(&ctr, cvt, 1, 0, nullptr), 0);
    testing_support::Recorder r;
    TX_CtrNotifySettings s{0x4000 | 0x1, testing_support::Recorder::proc, &r, 0, 100, 0};
    ASSERT_EQ(TX_Ctr_FindNotification(ctr, &s), 0);
    EXPECT_EQ(emulator.command("pointers 1 4"), "ok");
    EXPECT_EQ(emulator.command("pointers 9 4"), "error: no controller at address 9");
    emulator.endCommands();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return r.size() >= 1; }));
    auto n = r.last<TX_CtrNewEvents>(1);
    EXPECT_EQ(n.newCount, 4);
    EXPECT_EQ(n.writeIndex, 4);
    EXPECT_EQ(n.previousWriteIndex, 0);
    EXPECT_TRUE(emulator.running()) << "the line outlives the end of the commands";
    EXPECT_EQ(TX_CloseHandle(ctr), 0);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

// A controller the command line describes with its version reply: model 5 with an interleaved
// key list of 4-byte records, its keys written and read back over the pseudo-terminal.
TEST(OnPtyByCommandLine, InterleavedShortKeysFromTheVersionReply) {
    EmulatorProcess emulator({"--controller", "7:700:0x27:1.0:1F00030000"});
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    ASSERT_EQ(TX_Initialize(0), 0);
    TX_HANDLE cvt = openByName(emulator.path()), ctr = nullptr;
    ASSERT_NE(cvt, nullptr);
    TX_CtrInfo info{};
    ASSERT_EQ(TX_Ctr_Open(&ctr, cvt, 7, 0, &info), 0);
    EXPECT_EQ(info.model, CtrModelDorvelNet);
    // Copies: the checks bind references, and these fields of the packed record are unaligned.
    const int32_t flags = info.flags, keyCapacity = info.keyCapacity;
    EXPECT_EQ(flags, CtrFlagInterleaved | CtrFlagShortKeys);
    EXPECT_EQ(keyCapacity, 4000);
    EXPECT_EQ(emulator.command("keytop 7 0 0"), "ok");
    EXPECT_EQ(emulator.command("keytop 7 1 0"), "ok");
    TX_CtrKey keys[3] = {};
    for (int i = 0; i < 3; ++i) {
        keys[i].number.length = 6;
        keys[i].number.bytes[0] = static_cast<uint8_t>(0x40 + i);
        keys[i].access = 1;
    }
    ASSERT_EQ(TX_Ctr_WriteKeys(ctr, 0x7FFFFFFF, keys, 3, nullptr, nullptr, 0, 1), 0);
    int32_t top = -1;
    ASSERT_EQ(TX_Ctr_GetKeyTopIndex(ctr, &top, 0), 0);
    EXPECT_EQ(top, 3);
    TX_CtrKey back[3] = {};
    ASSERT_EQ(TX_Ctr_ReadKeys(ctr, 0, back, 3, nullptr, nullptr, 0), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back[i].number.bytes[0], 0x40 + i);
    TX_Finalyze();
}

// A converter of the text-protocol family in normal mode in front of the emulated line.
class OnPtyWithConverter : public OnPty {
protected:
    // The controller read here is one without a power output (the defaults all have one).
    OnPtyWithConverter()
        : OnPty({"--converter", "3:Normal:4660:1.2.3.4", "--controller", "2:10002:0x25:2.6"}) {}
};

TEST_F(OnPtyWithConverter, DeviceSearchOffersTheConverterWithItsTypeAndModeAndItOpens) {
    const Offer offer = onlyOffer();
    EXPECT_EQ(offer.info.cvtType, 3);
    EXPECT_EQ(offer.info.mode, TX_CvtModeNormal);
    EXPECT_EQ(offer.info.serial, 4660u);
    EXPECT_EQ(offer.info.version, 0x04030201u);

    TX_CvtWaitSettings wait{200, 3, nullptr, 0, 100};
    TX_CvtOpenParams p = paramsOf(offer, &wait);
    TX_HANDLE cvt = nullptr;
    TX_CvtInfo info{};
    ASSERT_EQ(TX_Cvt_Open(&cvt, &p, &info), 0);
    EXPECT_EQ(info.cvtType, 3);
    EXPECT_EQ(info.mode, TX_CvtModeNormal);
    EXPECT_EQ(info.serialNumber, 4660u);
    uint8_t type = 0;
    uint16_t serial = 0, version = 0;
    ASSERT_EQ(TX_Cvt_GetCtrInfoBySn(cvt, 10002, &type, nullptr, &version, nullptr, nullptr), 0)
        << "plain frames at the caller's speed";
    EXPECT_EQ(type, 0x25);
    int32_t mode = 0;
    ASSERT_EQ(TX_Cvt_GetShortInfo(cvt, &serial, &mode), 0) << "text at the caller's speed too";
    EXPECT_EQ(serial, 4660);
    EXPECT_EQ(mode, TX_CvtModeNormal);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

// The same converter in advanced mode: every request in advanced frames at 230400 baud.
class OnPtyWithAdvancedConverter : public OnPty {
protected:
    OnPtyWithAdvancedConverter() : OnPty({"--converter", "2:advanced:77"}) {}
};

TEST_F(OnPtyWithAdvancedConverter, ControllersAnswerThroughAdvancedFrames) {
    const Offer offer = onlyOffer();
    EXPECT_EQ(offer.info.mode, TX_CvtModeAdvanced);
    TX_CvtWaitSettings wait{200, 3, nullptr, 0, 100};
    TX_CvtOpenParams p = paramsOf(offer, &wait);
    TX_HANDLE cvt = nullptr, ctr = nullptr;
    ASSERT_EQ(TX_Cvt_Open(&cvt, &p, nullptr), 0) << "the bitmap answered at opening";
    TX_CtrInfo info{};
    ASSERT_EQ(TX_Ctr_Open(&ctr, cvt, 1, 0, &info), 0);
    EXPECT_EQ(info.serialNumber, 10001);
    EXPECT_EQ(TX_Ctr_SetElectroPower(ctr, 1), 0);
    TX_CtrClock clock{};
    EXPECT_EQ(TX_Ctr_GetClock(ctr, &clock), 0);
    EXPECT_EQ(TX_CloseHandle(ctr), 0);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

// The emulator's proxy service and network search answer on 127.0.0.1: a converter opened through
// the proxy over TCP, the proxy's list, and both lines of the network converter found.
TEST(OnTcp, ProxyServiceAndNetworkSearch) {
    EmulatorProcess emulator(
        {"--proxy", "0", "--proxy-code", "pw", "--proxy-serials", "1A2B,00FF", "--search", "0"});
    ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
    const std::string proxy = emulator.printed(), hosts = emulator.printed();
    ASSERT_EQ(proxy.rfind("127.0.0.1:", 0), 0u) << proxy;
    ASSERT_EQ(TX_Initialize(0), 0);

    const std::u16string name(proxy.begin(), proxy.end());
    TX_CvtWaitSettings wait{500, 3, nullptr, 0, 100};
    TX_CvtOpenParams p{};
    p.portType = 4;
    p.portName = name.c_str();
    p.cvtType = 1;
    p.waitSettings = &wait;
    p.proxyCode = "pw";
    p.serialNumber = 0x1A2B;
    TX_HANDLE cvt = nullptr, ctr = nullptr;
    ASSERT_EQ(TX_Cvt_Open(&cvt, &p, nullptr), 0);
    ASSERT_EQ(TX_Ctr_Open(&ctr, cvt, 1, 0, nullptr), 0);
    EXPECT_EQ(TX_Ctr_SetElectroPower(ctr, 1), 0);
    EXPECT_EQ(TX_CloseHandle(ctr), 0);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
    p.serialNumber = 0x4444;
    EXPECT_EQ(TX_Cvt_Open(&cvt, &p, nullptr), TX_E_CVT_NOT_FOUND);

    std::uint16_t serials[4] = {};
    std::int32_t count = 0;
    ASSERT_EQ(TX_GetProxyConverters(serials, 4, &count, name.c_str(), "pw", nullptr), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(serials[0], 0x1A2B);
    EXPECT_EQ(serials[1], 0x00FF);

    ::setenv("KANLO_EXTRA_HOSTS", hosts.c_str(), 1);
    struct Line {
        std::u16string name;
        std::u16string connection;
        std::uint32_t flags;
    };
    std::vector<Line> lines;
    auto proc = [](void*, KL_PortInfo* port, void* user) -> int32_t {
        static_cast<std::vector<Line>*>(user)->push_back(
            {port->name, port->connection, port->flags});
        return 1;
    };
    EXPECT_EQ(KL_EnumIpDevices(proc, &lines, 500), 0);
    ::unsetenv("KANLO_EXTRA_HOSTS");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, u"127.0.0.1:5000");
    EXPECT_EQ(lines[0].flags & 1, 0u);
    EXPECT_EQ(lines[1].name, u"127.0.0.1");
    EXPECT_EQ(lines[1].connection, u"10.0.0.7");
    EXPECT_EQ(lines[1].flags & 1, 1u);
    TX_Finalyze();
}

// A terminal whose far end answers at the pace of a real line, a byte at a time: every reply is
// read in pieces, plain frames at 57600 baud and advanced frames at 230400 (where the controllers
// are also listed from the converter's bitmap).
TEST(OnPacedPty, RepliesReadInPiecesAtTheLinesPace) {
    struct Case {
        const char* what;
        std::int32_t cvtType;
        std::uint32_t speed;
    } cases[] = {{"plain", 1, 57600}, {"advanced", 2, 230400}};
    for (const auto& c : cases) {
        auto line = telvex_testing::lineWith({2, 3});
        if (c.cvtType == 2)
            telvex_testing::advancedConverter(*line);
        emu::PacedPty pty(line);
        ASSERT_TRUE(pty.ok()) << c.what;
        ASSERT_EQ(TX_Initialize(0), 0);
        const std::u16string name(pty.path().begin(), pty.path().end());
        TX_CvtWaitSettings wait;
        TX_CvtOpenParams p = byName(name, c.cvtType, &wait);
        p.speed = c.speed;
        TX_HANDLE cvt = nullptr, ctr = nullptr;
        TX_CvtInfo info{};
        ASSERT_EQ(TX_Cvt_Open(&cvt, &p, &info), 0) << c.what;
        EXPECT_EQ(info.cvtType, c.cvtType) << c.what;
        EXPECT_EQ(info.speed, c.speed) << c.what;
        ASSERT_EQ(TX_Ctr_Open(&ctr, cvt, 3, 0, nullptr), 0) << c.what;
        const PacedPty::Traffic before = pty.traffic();
        TX_CtrClock clock{};
        EXPECT_EQ(TX_Ctr_GetClock(ctr, &clock), 0) << c.what;
        EXPECT_GE(clock.year, 2000) << c.what;
        uint8_t v[5] = {};
        EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 2, v, nullptr), 0) << c.what;
        EXPECT_EQ(v[0], 0x1F) << c.what;
        EXPECT_GE(pty.traffic().replies, before.replies + 2) << c.what;
        if (c.cvtType == 2) {
            std::vector<int> listed;
            auto add = [](const TX_CtrScanInfo* i, int32_t, int32_t, void* u) -> TX_BOOL {
                static_cast<std::vector<int>*>(u)->push_back(i->address);
                return 1;
            };
            EXPECT_EQ(TX_Cvt_EnumControllers(cvt, add, &listed, 0), 0);
            EXPECT_EQ(listed, (std::vector<int>{2, 3}));
        }
        EXPECT_EQ(TX_CloseHandle(ctr), 0);
        EXPECT_EQ(TX_CloseHandle(cvt), 0);
        TX_Finalyze();
    }
}
