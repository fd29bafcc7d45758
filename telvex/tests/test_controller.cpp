/*
 * Drives the library's exported controller functions against an emulated line and checks results,
 * the requests that went out and the emulator's memory afterwards. A test usually adds a
 * controller with a chosen type and version reply, opens it through the converter and then calls
 * the exports on its handle. Many checks compare the request count before and after a call, to
 * show that bad arguments and operations a model lacks send nothing. The last tests deal with
 * ownership between port, converter and controllers, and with a stale reply left on the line.
 */
#include "Controller.h"
#include "Fixtures.h"
#include "TxLib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;
using emu::Bytes;

namespace {

// The type and version choose the model and its features, while the first three bytes of the
// version reply decide memory size and key flags. They are set separately here so that a test can
// combine them freely.
emu::EmuController model(std::uint8_t address, std::uint16_t serial, std::uint8_t type,
                         std::uint16_t version, std::array<std::uint8_t, 5> reply) {
    auto c = controller(address, serial, type, version);
    c.versionReply = reply;
    return c;
}

class Controllers : public LineTest {
protected:
    // A failed opening is recorded but does not stop the test, and the handle comes back null. A
    // test that cannot go on without it has to assert on the handle itself.
    TX_HANDLE open(std::uint8_t address, std::uint16_t serial = 0, TX_CtrInfo* info = nullptr) {
        TX_HANDLE h = nullptr;
        EXPECT_EQ(TX_Ctr_Open(&h, cvt, address, serial, info), 0) << int(address);
        return h;
    }
    // Returns the controller the emulator works with and not the argument, so changes made through
    // the reference after adding show up in later replies.
    emu::EmuController& add(const emu::EmuController& c) { return line->addController(c); }
};

} // namespace

// Follows the path from type byte, version and version reply to what opening reports: model,
// flags, capacities, block size and features.
TEST_F(Controllers, ModelTableFromTypeBytesAndVersionReplies) {
    struct Case {
        const char* what;
        std::uint8_t type;
        std::uint16_t version;
        std::array<std::uint8_t, 5> reply;
        // 8 KB hold 1024 events of 8 bytes. Keys lose the first 192 bytes, which gives (8192 -
        // 192) / 8 = 1000. Short keys take 4 bytes and give 2000, and interleaved memory doubles
        // the count as well. 56 KB give 7168 events and 7144 keys.
        int32_t model, flags, keys, events, block8;
        // Bit 1 goes with emergency unlocking and bit 2 with power control, so OmbrelNet 3.0 has 3
        // and 2.5 has 1.
        uint32_t features;
    } cases[] = {
        {"Lintor", 0x21, 0x0102, {0x1F, 0, 0, 0, 0}, 1, 0, 1000, 1024, 6, 0},
        {"OmbrelNet 3.0 with power", 0x24, 0x0003, {0x1F, 0, 0, 0, 0}, 2, 0x10, 1000, 1024, 11, 3},
        {"OmbrelNet 2.5 unlocks", 0x24, 0x0502, {0x1F, 0, 0, 0, 0}, 2, 0, 1000, 1024, 11, 1},
        {"OmbrelNet 2.4", 0x24, 0x0402, {0x1F, 0, 0, 0, 0}, 2, 0, 1000, 1024, 11, 0},
        {"Q2mNet under 64 KB", 0x25, 0x0602, {0x7F, 0, 0, 0, 0}, 3, 0, 7144, 7168, 11, 1},
        {"Q2mNetXl from 64 KB", 0x25, 0x0602, {0x8F, 0, 0, 0, 0}, 4, 0, 8168, 8192, 11, 1},
        {"Q2mNet 1.5 small blocks", 0x25, 0x0501, {0x1F, 0, 0, 0, 0}, 3, 0, 1000, 1024, 6, 0},
        {"DorvelNet by direction", 0x27, 0x0001, {0x1F, 0, 0, 0, 0}, 5, 0x01, 1000, 1024, 12, 0},
        {"DorvelNet interleaved", 0x27, 0x0001, {0x1F, 0, 0x01, 0, 0}, 5, 0x04, 2000, 1024, 12, 0},
        {"DorvelNet2", 0x28, 0x0001, {0x1F, 0, 0, 0, 0}, 8, 0x01, 1000, 1024, 12, 0},
        {"Q4", 0x31, 0x0001, {0x1F, 0, 0, 0, 0}, 6, 0, 1000, 1024, 11, 0},
        {"generic", 0x30, 0x0001, {0x1F, 0, 0, 0, 0}, 7, 0, 1000, 1024, 6, 0},
        {"short keys", 0x21, 0x0001, {0x1F, 0, 0x02, 0, 0}, 1, 0x08, 2000, 1024, 6, 0},
        {"reversed keys", 0x21, 0x0001, {0x1F, 0x10, 0, 0, 0}, 1, 0x02, 1000, 1024, 6, 0},
        {"reversed keys, bit 8 form",
         0x21,
         0x0001,
         {0x1F, 0x01, 0x08, 0, 0},
         1,
         0x42,
         1000,
         1024,
         6,
         0},
        {"no memory at all", 0x21, 0x0001, {0x0F, 0, 0, 0, 0}, 1, 0, 0, 0, 6, 0},
    };
    // Starts above addresses 1 and 3, where the fixture's own controllers sit. Since the address
    // goes up by one for each case, no two share an address or a serial number.
    std::uint8_t address = 10;
    for (const auto& c : cases) {
        add(model(address, static_cast<std::uint16_t>(5000 + address), c.type, c.version, c.reply));
        TX_CtrInfo info{};
        // Opened by address with serial number 0, so the serial number checked below must have
        // come from the controller.
        TX_HANDLE h = open(address, 0, &info);
        ASSERT_NE(h, nullptr) << c.what;
        EXPECT_EQ(info.model, c.model) << c.what;
        EXPECT_EQ(info.typeByte, c.type) << c.what;
        EXPECT_EQ(field(info.flags), c.flags) << c.what;
        EXPECT_EQ(field(info.keyCapacity), c.keys) << c.what;
        EXPECT_EQ(field(info.eventCapacity), c.events) << c.what;
        EXPECT_EQ(info.readBlock8, c.block8) << c.what;
        EXPECT_EQ(info.writeBlock8, c.block8) << c.what;
        EXPECT_EQ(info.serialNumber, 5000 + address) << c.what << ": the serial the line gives";
        // The handle is a pointer to the TxObject base. It has to be turned back into that type
        // before going down to CQController, because a direct cast from the handle would skip any
        // offset between the two.
        auto* object = static_cast<telvex::CQController*>(static_cast<telvex::TxObject*>(h));
        EXPECT_EQ(object->features(), c.features) << c.what;
        EXPECT_EQ(TX_CloseHandle(h), 0);
        ++address;
    }
    add(model(99, 99, 0x99, 0x0001, {0x1F, 0, 0, 0, 0}));
    // Starts as a value that is not null, to show that a failed opening clears the handle and does
    // not leave it untouched.
    TX_HANDLE h = reinterpret_cast<TX_HANDLE>(1);
    EXPECT_EQ(TX_Ctr_Open(&h, cvt, 99, 0, nullptr), TX_E_FAIL) << "unknown type";
    EXPECT_EQ(h, nullptr);
    line->controllerAt(99)->versionReply = {0x1F, 0, 0, 0, 0};
    EXPECT_EQ(TX_Ctr_Open(&h, cvt, 42, 0, nullptr), TX_E_NO_ANSWER) << "nobody there";
}

TEST_F(Controllers, OpenBySerialAndInformationText) {
    auto& c = add(model(20, 777, 0x25, 0x0602, {0x1F, 0, 0, 0, 0}));
    c.infoLines = {"Hall A", "\xC7\xE0\xEB"}; // "Зал" in the controllers' code page
    TX_CtrInfo info{};
    char16_t text[64];
    info.text = text;
    info.textSize = 64;
    // Here the serial number finds the controller, and the address it reports, 20, replaces the
    // 255 passed in.
    TX_HANDLE h = open(255, 777, &info);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(info.address, 20);
    EXPECT_EQ(field(info.infoLineCount), 2);
    EXPECT_EQ(std::u16string(text), u"Hall A\r\nЗал\r\n");
    // Room is counted in char16_t units and includes the closing zero. "Hall A" with its line end
    // needs 8 + 1 = 9 of the 10 units, and the second line would need 5 more.
    char16_t small[10];
    info.text = small;
    info.textSize = 10;
    ASSERT_EQ(TX_Ctr_GetInformation(h, &info), 0);
    EXPECT_EQ(std::u16string(small), u"Hall A\r\n") << "lines that do not fit are left out";
    // Five units cannot hold the first line. The text becomes empty and is not cut in the middle
    // of a line.
    info.textSize = 5;
    ASSERT_EQ(TX_Ctr_GetInformation(h, &info), 0);
    EXPECT_EQ(std::u16string(small), u"") << "not even the first line fits";

    TX_HANDLE plain = open(1);
    info.text = text;
    info.textSize = 64;
    // A marker: without it an untouched buffer, which starts with the text from before, could not
    // be told from a cleared one.
    text[0] = u'x';
    ASSERT_EQ(TX_Ctr_GetInformation(plain, &info), 0);
    EXPECT_EQ(text[0], 0) << "no information lines: empty text";
    EXPECT_EQ(TX_Ctr_GetInformation(plain, nullptr), TX_E_INVALIDARG);
}

TEST_F(Controllers, InformationTextLinesAndTheirCodePage) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::u16string text;
    } cases[] = {
        // Letters and signs above 0x7F, the ones between 0x80 and 0xBF included.
        {"the whole code page",
         {"\x80\x88\x96\x98\xA8\xB9\xBF\xC0\xFF"},
         u"\u0402\u20AC\u2013\u0098\u0401\u2116\u0457\u0410\u044F\r\n"},
        {"an empty line", {"", "second"}, u"\r\nsecond\r\n"},
    };
    std::uint8_t address = 23;
    for (const auto& c : cases) {
        // The lines are set on the stored controller before it is opened, because opening already
        // reads them.
        add(model(address, static_cast<std::uint16_t>(2300 + address), 0x25, 0x0602,
                  {0x1F, 0, 0, 0, 0}))
            .infoLines = c.lines;
        TX_CtrInfo info{};
        char16_t text[32];
        info.text = text;
        info.textSize = 32;
        // Opening fills the caller's text buffer itself, with no separate call for the
        // information. The address moves on here for the next case.
        ASSERT_NE(open(address++, 0, &info), nullptr) << c.what;
        EXPECT_EQ(std::u16string(text), c.text) << c.what;
    }
}

TEST_F(Controllers, ChunkedTransfersWithProgressAndCancel) {
    add(model(21, 2100, 0x21, 0x0001, {0x1F, 0, 0, 0, 0})); // 48-byte blocks
    TX_HANDLE h = open(21);
    std::vector<std::pair<int32_t, int32_t>> calls;
    // Returning 1 lets the transfer go on, and 0 stops it. The user pointer comes back unchanged
    // and is used here to reach the vector.
    auto record = [](int32_t done, int32_t total, void* user) -> TX_BOOL {
        static_cast<std::vector<std::pair<int32_t, int32_t>>*>(user)->push_back({done, total});
        return 1;
    };
    std::vector<std::uint8_t> data(100);
    // 7 and 256 have no common factor, so the 100 values are all different. A block that is lost,
    // repeated or put in the wrong place shows up in the comparison below.
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    // The request log also holds what opening sent, so the number taken here serves as the index
    // of the first write request.
    int before = line->requestCount();
    int32_t written = -1;
    ASSERT_EQ(TX_Ctr_WriteData(h, 1, 300, data.data(), 100, &written, record, &calls), 0);
    EXPECT_EQ(written, 100);
    // 100 bytes make blocks of 48, 48 and 4. The callback gets the block number, counted from 1,
    // and the total number of blocks, not bytes.
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
    auto reqs = line->requests();
    // Guards the indexing below, which would run past the log if fewer requests had been sent.
    ASSERT_EQ(reqs.size() - before, 3u);
    EXPECT_EQ(reqs[before][2], 5) << "model 1 writes with command 5";
    // Byte 5 of a memory request is the count: 48 for a full block and 4 for the rest.
    EXPECT_EQ(reqs[before][5], 48);
    EXPECT_EQ(reqs[before + 2][5], 4);

    std::vector<std::uint8_t> back(100);
    int32_t read = -1;
    ASSERT_EQ(TX_Ctr_ReadData(h, 1, 300, 100, back.data(), &read, nullptr, nullptr), 0);
    EXPECT_EQ(read, 100);
    EXPECT_EQ(back, data);

    auto stop = [](int32_t, int32_t, void*) -> TX_BOOL { return 0; };
    EXPECT_EQ(TX_Ctr_ReadData(h, 1, 300, 100, back.data(), &read, stop, nullptr), TX_S_CANCELLED);
    // The callback runs after a block is done, so cancelling at the first call still leaves 48
    // bytes read and reported.
    EXPECT_EQ(read, 48);

    line->faults().shortReplies = 1;
    EXPECT_EQ(TX_Ctr_ReadData(h, 1, 300, 100, back.data(), &read, nullptr, nullptr),
              TX_E_BAD_ANSWER);
    // The count held 48 from the cancelled read. A transfer that fails in its first block must set
    // it back to 0, or the caller would take old bytes for new ones.
    EXPECT_EQ(read, 0);

    // A row breaks one argument and keeps the others valid, so a missing check cannot hide behind
    // another one. Reading and writing are held to the same rules.
    struct Bad {
        const char* what;
        int32_t bank, count;
        bool buffer, out;
    } bad[] = {{"count 0", 0, 0, true, true},
               {"no buffer", 0, 8, false, true},
               {"no count out", 0, 8, true, false},
               {"bank beyond a byte", 256, 8, true, true}};
    for (const auto& b : bad) {
        EXPECT_EQ(TX_Ctr_ReadData(h, b.bank, 0, b.count, b.buffer ? back.data() : nullptr,
                                  b.out ? &read : nullptr, nullptr, nullptr),
                  TX_E_INVALIDARG)
            << b.what;
        EXPECT_EQ(TX_Ctr_WriteData(h, b.bank, 0, b.buffer ? data.data() : nullptr, b.count,
                                   b.out ? &written : nullptr, nullptr, nullptr),
                  TX_E_INVALIDARG)
            << b.what;
    }
}

TEST_F(Controllers, TransfersStayWithinTheSixteenBitAddresses) {
    add(model(22, 2200, 0x21, 0x0001, {0xFF, 0, 0, 0, 0})); // 48-byte blocks, 120 KB
    TX_HANDLE h = open(22);
    std::vector<std::uint8_t> buffer(100);
    int32_t done = -1;
    // The values just outside 0 to 0xFFFF on both sides, and the two extremes of the type.
    const int32_t addresses[] = {-1, 0x10000, INT32_MIN, INT32_MAX};
    const int quiet = line->requestCount();
    for (int32_t a : addresses) {
        EXPECT_EQ(TX_Ctr_ReadData(h, 0, a, 8, buffer.data(), &done, nullptr, nullptr),
                  TX_E_INVALIDARG)
            << a;
        EXPECT_EQ(TX_Ctr_WriteData(h, 0, a, buffer.data(), 8, &done, nullptr, nullptr),
                  TX_E_INVALIDARG)
            << a;
    }
    EXPECT_EQ(line->requestCount(), quiet) << "nothing sent";

    // Past the last address a transfer goes on at the first.
    struct Case {
        const char* what;
        int32_t address, count;
        // The address after a block is cut to 16 bits. From 0xFFFF the first 48 bytes end at
        // 0x002E, so the next block starts at 0x002F. From 0xFFD0 a block ends exactly at 0xFFFF
        // and the next one starts at 0.
        std::vector<int> sent; // the address of each block
    } cases[] = {
        {"ending at the last address", 0xFFFF - 47, 48, {0xFFD0}},
        {"crossing the last address", 0xFFFF - 47, 100, {0xFFD0, 0x0000, 0x0030}},
        {"starting at the last address", 0xFFFF, 49, {0xFFFF, 0x002F}},
    };
    for (const auto& c : cases) {
        const int before = line->requestCount();
        ASSERT_EQ(TX_Ctr_ReadData(h, 1, c.address, c.count, buffer.data(), &done, nullptr, nullptr),
                  0)
            << c.what;
        auto rq = line->requests();
        std::vector<int> sent;
        for (std::size_t i = before; i < rq.size(); ++i)
            sent.push_back(rq[i][6] << 8 | rq[i][7]);
        EXPECT_EQ(sent, c.sent) << c.what;
    }

    // The block total of the longest transfer, which the first block's callback stops.
    struct Progress {
        int32_t number = 0, total = 0;
    } progress;
    auto stop = [](int32_t number, int32_t total, void* user) -> TX_BOOL {
        *static_cast<Progress*>(user) = {number, total};
        return 0;
    };
    // The buffer has 100 bytes while the count claims far more. That is harmless here because the
    // callback stops the transfer after the first block of 48. The callback's 0 must not be
    // changed, or the write would run past the buffer.
    EXPECT_EQ(TX_Ctr_WriteData(h, 1, 0xFFFF, buffer.data(), INT32_MAX, &done, stop, &progress),
              TX_S_CANCELLED);
    EXPECT_EQ(done, 48);
    EXPECT_EQ(progress.number, 1);
    // A partial last block counts as one, so the total is rounded up: 2147483647 / 48 is 44739242
    // with a remainder, which gives 44739243. Adding 47 to the count before dividing would
    // overflow 32 bits.
    EXPECT_EQ(progress.total, INT32_MAX / 48 + 1);
}

TEST_F(Controllers, OneHelperGivesEachModelItsMemoryCommands) {
    for (int32_t m = 0; m <= 8; ++m) {
        auto mc = telvex::MemoryCommandsOf(m);
        // Models 0, 1 and 7 use commands 4 and 5, the others in the range use 2 and 3.
        bool old = m == 0 || m == 1 || m == 7;
        EXPECT_EQ(mc.read, old ? 4 : 2) << m;
        EXPECT_EQ(mc.write, old ? 5 : 3) << m;
    }
    // Model 8 (DorvelNet2) reads with command 2 and its address change writes with command 3.
    add(model(255, 2800, 0x28, 0x0001, {0x1F, 0, 0, 0, 0}));
    // The address change may take several requests, so the whole stretch of the log from here on
    // is searched for a memory write.
    int before = line->requestCount();
    ASSERT_EQ(TX_Cvt_SetCtrAddr(cvt, 255, 28), 0);
    auto reqs = line->requests();
    bool write3 = false;
    // The size is tested first so that short requests are not indexed past their end. The leading
    // 0x01 marks a request to a controller, as opposed to the converter-level ones.
    for (std::size_t i = before; i < reqs.size(); ++i)
        write3 |= reqs[i].size() > 3 && reqs[i][0] == 0x01 && reqs[i][2] == 0x03;
    EXPECT_TRUE(write3);
    TX_HANDLE h = open(28);
    uint8_t b[4];
    int32_t n;
    ASSERT_EQ(TX_Ctr_ReadData(h, 0, 0, 4, b, &n, nullptr, nullptr), 0);
    EXPECT_EQ(line->requests().back()[2], 0x02);
}

TEST(Capabilities, OneTableDecidesTheGatedOperations) {
    struct Case {
        const char* what;
        std::int32_t model;
        // Major number in the low byte: 0x0502 is 2.5 and 0x0003 is 3.0. Comparing the raw values
        // would order them wrongly, as 0x0502 is the larger number but the older version.
        std::uint16_t version;
        // Unlocking starts at 2.5 and is limited to OmbrelNet and the two Q2m models. Power needs
        // OmbrelNet from 3.0 on. Fire and security belong to model 5 alone, whose sibling
        // DorvelNet2 is model 8.
        bool unlock, power, fire;
    } cases[] = {
        {"Lintor", CtrModelLintor, 0x0503, false, false, false},
        {"OmbrelNet 3.0", CtrModelOmbrelNet, 0x0003, true, true, false},
        {"OmbrelNet 2.5", CtrModelOmbrelNet, 0x0502, true, false, false},
        {"OmbrelNet 2.4", CtrModelOmbrelNet, 0x0402, false, false, false},
        {"Q2mNet 2.5", CtrModelQ2mNet, 0x0502, true, false, false},
        {"Q2mNetXl 3.0", CtrModelQ2mNetXl, 0x0003, true, false, false},
        {"DorvelNet", CtrModelDorvelNet, 0x0003, false, false, true},
        {"DorvelNet2 is not model 5", CtrModelDorvelNet2, 0x0003, false, false, false},
        {"Q4 3.0", CtrModelQ4, 0x0003, false, false, false},
        {"generic", CtrModelGeneric, 0x0003, false, false, false},
    };
    for (const auto& c : cases) {
        telvex::Capabilities caps = telvex::CapabilitiesOf(c.model, c.version);
        EXPECT_EQ(caps.offers(telvex::Gate::EmergencyUnlock), c.unlock) << c.what;
        EXPECT_EQ(caps.offers(telvex::Gate::Power), c.power) << c.what;
        EXPECT_EQ(caps.offers(telvex::Gate::FireAndSecurity), c.fire) << c.what;
    }
}

TEST_F(Controllers, ElectricPowerGoldenFramesAndGates) {
    add(model(30, 3000, 0x24, 0x0003, {0x1F, 0, 0, 0, 0})); // power at address 30
    TX_HANDLE h3 = nullptr;
    // The controller of the golden frames sits at address 3: give the test line one there.
    line->controllerAt(3)->type = 0x24;
    // Version 3.1, which is new enough for power control. It has to be set before opening, because
    // the version is read then.
    line->controllerAt(3)->version = 0x0103;
    ASSERT_EQ(TX_Ctr_Open(&h3, cvt, 3, 0, nullptr), 0);
    ASSERT_EQ(TX_Ctr_SetElectroPower(h3, 1), 0);
    // The port's log holds the traffic since the test began, so just its end is compared. Between
    // 0xFA and 0xF5 stand the request 01, address 3, command 0x10 and the new state, followed by
    // one more byte that depends on them.
    EXPECT_EQ(lastBytes(port->written(), 7), (Bytes{0xFA, 0x01, 0x03, 0x10, 0x01, 0x11, 0xF5}));
    EXPECT_TRUE(line->controllerAt(3)->powerOn);
    ASSERT_EQ(TX_Ctr_SetElectroPower(h3, 0), 0);
    EXPECT_EQ(lastBytes(port->written(), 7), (Bytes{0xFA, 0x01, 0x03, 0x10, 0x00, 0x10, 0xF5}));
    EXPECT_FALSE(line->controllerAt(3)->powerOn);

    TX_CtrElectroState st{};
    ASSERT_EQ(TX_Ctr_GetElectroState(h3, &st), 0);
    EXPECT_EQ(st.values[0], 1);

    add(model(31, 3100, 0x27, 0x0001, {0x1F, 0, 0, 0, 0}));
    add(model(32, 3200, 0x24, 0x0502, {0x1F, 0, 0, 0, 0}));
    // One controller is of another model and the other is an OmbrelNet 2.5, too old for power. The
    // request count is taken after both are opened, because opening sends requests of its own.
    TX_HANDLE h5 = open(31), h2v2 = open(32);
    int before = line->requestCount();
    TX_CtrElectroConfig cfg{};
    for (TX_HANDLE h : {h5, h2v2}) {
        EXPECT_EQ(TX_Ctr_SetElectroPower(h, 1), TX_E_NOINTERFACE);
        EXPECT_EQ(TX_Ctr_ReadElectroConfig(h, &cfg), TX_E_NOINTERFACE);
        // The model is checked before the pointer, so a null configuration gives the same answer
        // here as a valid one.
        EXPECT_EQ(TX_Ctr_ReadElectroConfig(h, nullptr), TX_E_NOINTERFACE) << "model first";
        EXPECT_EQ(TX_Ctr_WriteElectroConfig(h, &cfg, 1), TX_E_NOINTERFACE);
        EXPECT_EQ(TX_Ctr_GetElectroState(h, &st), TX_E_NOINTERFACE);
    }
    EXPECT_EQ(line->requestCount(), before) << "gates send nothing";
    EXPECT_EQ(TX_Ctr_SetElectroPower(cvt, 1), TX_E_INVALIDARG) << "a converter handle";
}

TEST_F(Controllers, PowerConfigurationBlockWithItsCrc) {
    const std::uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7};
    const std::uint8_t zeros[7] = {};
    EXPECT_EQ(telvex::ctr::Crc8(seven, 7), 0x0F);
    EXPECT_EQ(telvex::ctr::Crc8(zeros, 7), 0x00);
    // The digits 1 to 9 as text are the customary check input for CRC algorithms, so this value
    // ties the function to a known variant and not just to its own output.
    EXPECT_EQ(telvex::ctr::Crc8(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xA1);

    auto& emuCtr = add(model(40, 4000, 0x24, 0x0003, {0x1F, 0, 0, 0, 0}));
    TX_HANDLE h = open(40);
    TX_CtrElectroConfig cfg{};
    // Larger than a byte on purpose: the low byte 0x12 is stored and also comes back on reading.
    cfg.powerA = 0x112;
    cfg.powerB = 7;
    cfg.zone6 = TX_CtrTimeZone{0x7F, 8, 30, 22, 15, {}, 3};
    ASSERT_EQ(TX_Ctr_WriteElectroConfig(h, &cfg, 1), 0);
    // Reads the emulator's memory at the moment of the call, in bank 0 and page 0xA0, so one
    // helper serves before and after later writes.
    auto mem = [&](std::uint16_t a) { return emuCtr.memory[(0xA0u << 16) | a]; };
    EXPECT_EQ(mem(168), 0x7F);
    EXPECT_EQ(mem(169), 0x08);
    EXPECT_EQ(mem(170), 0x30);
    EXPECT_EQ(mem(173), 0x12) << "the low byte of setting A";
    // The block lies at 168 to 174 and its CRC at 175. Hours and minutes are BCD, so 22:15 is
    // stored as 0x22, 0x15.
    std::uint8_t block[7] = {0x7F, 0x08, 0x30, 0x22, 0x15, 0x12, 0x07};
    EXPECT_EQ(mem(175), telvex::ctr::Crc8(block, 7));

    TX_CtrElectroConfig back{};
    ASSERT_EQ(TX_Ctr_ReadElectroConfig(h, &back), 0);
    EXPECT_EQ(back.powerA, 0x12);
    EXPECT_EQ(back.zone6.endMinute, 15);

    int before = line->requestCount();
    cfg.powerA = 1;
    cfg.powerB = 2;
    // Changed so that it differs from the stored zone. With a last argument of 0 the zone in the
    // configuration must be ignored, and a 0 at address 168 would show that it was not.
    cfg.zone6.days = 0;
    ASSERT_EQ(TX_Ctr_WriteElectroConfig(h, &cfg, 0), 0);
    auto rq = line->requests().back();
    EXPECT_EQ(line->requestCount() - before, 1);
    // The slice takes bank, page, count and address from the request. Three bytes from 173 are the
    // two settings and the CRC, which has to be renewed because it covers the settings too.
    EXPECT_EQ(Bytes(rq.begin() + 3, rq.begin() + 8), (Bytes{0x00, 0xA0, 0x03, 0x00, 173}))
        << "a partial write touches only addresses 173 to 175";
    EXPECT_EQ(mem(168), 0x7F) << "the zone is the cached one";

    emuCtr.memory[(0xA0u << 16) | 175] ^= 0xFF; // spoil the CRC
    // A wrong CRC does not make the call fail. The caller gets 0 for both settings and has to
    // expect that.
    ASSERT_EQ(TX_Ctr_ReadElectroConfig(h, &back), 0);
    EXPECT_EQ(back.powerA, 0);
    EXPECT_EQ(back.powerB, 0);
    EXPECT_EQ(back.zone6.beginHour, 8) << "the zone still comes back";

    add(model(41, 4100, 0x24, 0x0003, {0x0F, 0, 0, 0, 0})); // no memory: the block cannot be read
    TX_HANDLE none = reinterpret_cast<TX_HANDLE>(1);
    EXPECT_LT(TX_Ctr_Open(&none, cvt, 41, 0, nullptr), 0) << "power block unreadable: no open";
    EXPECT_EQ(none, nullptr);
}

TEST_F(Controllers, ClockRoundTripAndValidation) {
    add(model(50, 5000, 0x24, 0x0502, {0x1F, 0, 0, 0, 0}));
    TX_HANDLE h = open(50);
    TX_CtrClock set{1, 2031, 2, 28, 23, 59, 58};
    ASSERT_EQ(TX_Ctr_SetClock(h, &set), 0);
    // The log's last entry is the clock write, so the clock must be the last thing SetClock sends.
    auto rq = line->requests().back();
    // 01, address, command, bank, page, length, address high, low, then the seven clock bytes
    EXPECT_EQ(Bytes(rq.begin() + 8, rq.end()), (Bytes{0xD8, 0x59, 0x23, 5, 0x28, 0x02, 0x31}))
        << "BCD with the stop flag; 28 Feb 2031 is a Friday";
    TX_CtrClock got{};
    ASSERT_EQ(TX_Ctr_GetClock(h, &got), 0);
    // Compares the whole structure, including the stop flag. A running clock could move on between
    // writing and reading, so the test sets a stopped one.
    EXPECT_EQ(std::memcmp(&got, &set, sizeof got), 0) << "a stopped clock reads back unchanged";

    struct Bad {
        const char* what;
        // Each clock has one fault. 30 February and 29 February 2023 have fields within their own
        // ranges and need the length of the month and the leap year rule.
        TX_CtrClock c;
    } bad[] = {
        {"day 0", {0, 2024, 5, 0, 1, 1, 1}},
        {"day 32", {0, 2024, 5, 32, 1, 1, 1}},
        {"year 1899", {0, 1899, 5, 5, 1, 1, 1}},
        {"month 0", {0, 2024, 0, 5, 1, 1, 1}},
        {"month 13", {0, 2024, 13, 5, 1, 1, 1}},
        {"30 February", {0, 2024, 2, 30, 1, 1, 1}},
        {"29 February 2023", {0, 2023, 2, 29, 1, 1, 1}},
        {"hour 24", {0, 2024, 5, 5, 24, 1, 1}},
        {"minute 60", {0, 2024, 5, 5, 1, 60, 1}},
        {"second 60", {0, 2024, 5, 5, 1, 1, 60}},
    };
    int before = line->requestCount();
    // The checks come before the traffic: the request count taken above must still hold after the
    // last bad clock and the null pointers.
    for (const auto& b : bad)
        EXPECT_EQ(TX_Ctr_SetClock(h, &b.c), TX_E_INVALIDARG) << b.what;
    EXPECT_EQ(TX_Ctr_SetClock(h, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_GetClock(h, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), before);
    // The counterpart to 29 February 2023: the same day is accepted in a leap year.
    TX_CtrClock leap{0, 2024, 2, 29, 0, 0, 0};
    EXPECT_EQ(TX_Ctr_SetClock(h, &leap), 0);
}

TEST_F(Controllers, ClockMemoryKeyEventPointersAndEmergencyUnlocking) {
    auto& e = add(model(60, 6000, 0x21, 0x0001, {0x1F, 0x10, 0, 0, 0})); // reversed keys
    const std::uint8_t key[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        e.memory[(0xD0u << 16) | (12 + i)] = key[i];
    // write pointer 8*5, read pointer 13 (not a multiple of 8)
    e.memory[(0xD0u << 16) | 9] = 40;
    // The low byte of the read pointer. 13 lies inside an event record, so no index can be derived
    // from it.
    e.memory[(0xD0u << 16) | 11] = 13;
    TX_HANDLE h = open(60);
    TX_KeyNum k{};
    ASSERT_EQ(TX_Ctr_ReadLastKeyNum(h, &k), 0);
    EXPECT_EQ(k.length, 6);
    // The controller stores the key back to front, as its version reply says, and the library
    // turns it round for the caller.
    EXPECT_EQ(Bytes(k.bytes, k.bytes + 6), (Bytes{6, 5, 4, 3, 2, 1}));
    int32_t w = -1, r = -1;
    TX_CtrClock clk{};
    ASSERT_EQ(TX_Ctr_ReadRTCState(h, &clk, &w, &r, &k), 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(r, 0) << "an invalid pointer is given as 0";
    // Reading the state can therefore also write: the bad read pointer is replaced by 0. The valid
    // write pointer next to it must keep its 40, which is 5 * 8.
    EXPECT_EQ(e.memory[(0xD0u << 16) | 11], 0) << "... and corrected on the controller";
    EXPECT_EQ(e.memory[(0xD0u << 16) | 9], 40);

    TX_BOOL on = 5;
    EXPECT_EQ(TX_Ctr_IsEmergencyUnlockingEnabled(h, &on), TX_E_NOINTERFACE) << "model 1";
    // Type 0x25 with version 2.6 has emergency unlocking, unlike the model 1 controller above.
    auto& q = add(model(61, 6100, 0x25, 0x0602, {0x1F, 0, 0, 0, 0}));
    TX_HANDLE hq = open(61);
    ASSERT_EQ(TX_Ctr_EnableEmergencyUnlocking(hq, 1), 0);
    // Enabling stores this letter at address 21 of the clock memory, and the query below must
    // recognise it there.
    EXPECT_EQ(q.memory[(0xD0u << 16) | 21], 's');
    ASSERT_EQ(TX_Ctr_IsEmergencyUnlockingEnabled(hq, &on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(TX_Ctr_IsEmergencyUnlockingEnabled(hq, nullptr), TX_E_INVALIDARG);
}

TEST_F(Controllers, SingleCommandsAndModes) {
    add(model(70, 7000, 0x27, 0x0001, {0x1F, 0, 0, 0, 0}));
    add(model(71, 7100, 0x28, 0x0001, {0x1F, 0, 0, 0, 0}));
    TX_HANDLE h = open(70), h8 = open(71);
    struct Case {
        const char* what;
        int32_t device, time;
        int32_t result;
        Bytes data;
    } cases[] = {
        {"long time in tenths of a second", 9, 3000, 0, {0x89, 30}},
        {"short time", 2, 200, 0, {0x82, 200}},
        {"time that does not fit its byte", 2, 300, TX_E_INVALIDARG, {}},
        {"negative time", 2, -1, TX_E_INVALIDARG, {}},
        {"beyond 25.5 s", 2, 25600, TX_E_INVALIDARG, {}},
    };
    for (const auto& c : cases) {
        int before = line->requestCount();
        // 3000 goes out as 30 with the top bit set in the device byte, whereas 200 goes unchanged.
        // 300 fits neither form and is refused without sending.
        EXPECT_EQ(TX_Ctr_ControlDevices(h, c.device, 0, c.time), c.result) << c.what;
        if (c.result == 0) {
            auto rq = line->requests().back();
            // The first three bytes are 0x01, address and command, so the slice holds just the
            // parameters.
            EXPECT_EQ(Bytes(rq.begin() + 3, rq.end()), c.data) << c.what;
        } else {
            EXPECT_EQ(line->requestCount(), before) << c.what;
        }
    }
    uint8_t regs[3];
    EXPECT_EQ(TX_Ctr_ReadRegs(h, 5, 0, regs), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_ReadRegs(h, 5, 3, nullptr), TX_E_INVALIDARG);
    ASSERT_EQ(TX_Ctr_ReadRegs(h, 5, 3, regs), 0);
    // The emulator answers a register with its own number, so a wrong starting register or order
    // would be visible.
    EXPECT_EQ(Bytes(regs, regs + 3), (Bytes{5, 6, 7}));
    ASSERT_EQ(TX_Ctr_OpenLock(h, 0x102), 0);
    EXPECT_EQ(line->requests().back(), (Bytes{0x01, 70, 7, 0x02, 0x02}));
    EXPECT_EQ(TX_Ctr_CloseLock(h), 0);

    EXPECT_EQ(TX_Ctr_SetFireMode(h8, 1), TX_E_NOINTERFACE) << "model 8 is not model 5";
    // The model offers fire mode, so the request really goes out and the controller itself refuses
    // it. The line before is stopped by the library and gives a different code.
    EXPECT_EQ(TX_Ctr_SetFireMode(h, 1), TX_E_CTR_REFUSED) << "the emulator has no fire mode";
    ASSERT_EQ(TX_Ctr_SetCtrMode(h, 3), 0);
    // Starting values that differ from the expected ones, so a function that writes nothing cannot
    // pass.
    int32_t mode = 0, flags = -1;
    ASSERT_EQ(TX_Ctr_GetCtrModeInfo(h, &mode, &flags), 0);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(flags, 0);
}

TEST_F(Controllers, ModesGoAsOneByteAndOthersAreRefusedUnsent) {
    add(model(72, 7200, 0x27, 0x0001, {0x1F, 0, 0, 0, 0}));
    TX_HANDLE h = open(72);
    struct Case {
        const char* what;
        // A pointer to the export, so that controller and security modes share one table and one
        // loop.
        int32_t (*set)(TX_HANDLE, int32_t);
        int32_t mode;
        int32_t result;
        // Command and mode byte, the mode lowered by one: 1 goes as 0x00 and 256 as 0xFF.
        Bytes sent; // the request after its address
    } cases[] = {
        {"controller mode 1", TX_Ctr_SetCtrMode, 1, 0, {22, 0x00}},
        {"controller mode 256", TX_Ctr_SetCtrMode, 256, 0, {22, 0xFF}},
        {"controller mode 0", TX_Ctr_SetCtrMode, 0, TX_E_INVALIDARG, {}},
        {"controller mode 257", TX_Ctr_SetCtrMode, 257, TX_E_INVALIDARG, {}},
        {"the lowest controller mode", TX_Ctr_SetCtrMode, INT32_MIN, TX_E_INVALIDARG, {}},
        {"the highest controller mode", TX_Ctr_SetCtrMode, INT32_MAX, TX_E_INVALIDARG, {}},
        {"security mode 2 (the emulator has none)",
         TX_Ctr_SetSecurMode,
         2,
         TX_E_CTR_REFUSED,
         {20, 0x01}},
        {"security mode -1", TX_Ctr_SetSecurMode, -1, TX_E_INVALIDARG, {}},
        {"the lowest security mode", TX_Ctr_SetSecurMode, INT32_MIN, TX_E_INVALIDARG, {}},
    };
    for (const auto& c : cases) {
        const int before = line->requestCount();
        EXPECT_EQ(c.set(h, c.mode), c.result) << c.what;
        // Tests for the argument error and not for success, because the refused security mode was
        // also sent and its bytes have to be checked.
        if (c.result != TX_E_INVALIDARG) {
            auto rq = line->requests().back();
            EXPECT_EQ(Bytes(rq.begin() + 2, rq.end()), c.sent) << c.what;
        } else {
            EXPECT_EQ(line->requestCount(), before) << c.what;
        }
    }
}

TEST_F(Controllers, AddressesFollowChanges) {
    add(model(80, 8000, 0x25, 0x0602, {0x1F, 0, 0, 0, 0}));
    TX_HANDLE h = open(80);
    int before = line->requestCount();
    // Changes the address the open object uses and leaves the controller at 80. The object is
    // therefore set back below, before anything is sent to the controller through it.
    EXPECT_EQ(TX_Ctr_AssignAddr(h, 81), 0);
    // 255 is not accepted as a controller's own address, neither for the object nor for the
    // controller.
    EXPECT_EQ(TX_Ctr_AssignAddr(h, 255), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_SetNewAddr(h, 255), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), before) << "nothing sent";
    EXPECT_EQ(TX_Ctr_AssignAddr(h, 80), 0);

    // The converter changes the address by serial number without being given the controller's
    // handle. The open object still has to follow, or its next request would go to address 80,
    // where nobody answers.
    ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 8000, 82), 0);
    TX_CtrInfo info{};
    ASSERT_EQ(TX_Ctr_GetInformation(h, &info), 0);
    EXPECT_EQ(info.address, 82) << "the open controller follows the converter's change";
    ASSERT_EQ(TX_Ctr_SetNewAddr(h, 83), 0);
    EXPECT_EQ(line->controllerBySerial(8000)->address, 83);

    // A controller without a serial number cannot be addressed by one, so the change has to take
    // the way through its memory.
    auto noSerial = controller(84, 0, 0x25, 0x0602);
    add(noSerial);
    TX_HANDLE hz = open(84);
    ASSERT_EQ(TX_Ctr_SetNewAddr(hz, 85), 0);
    EXPECT_EQ(line->controllerAt(85)->serial, 0) << "told through its memory and command 11";
}

TEST_F(Controllers, EveryExportRefusesAConverterHandleAndSendsNothing) {
    int before = line->requestCount();
    TX_CtrInfo info{};
    TX_CtrClock clk{};
    TX_KeyNum k{};
    uint8_t b[8] = {};
    int32_t n;
    EXPECT_EQ(TX_Ctr_GetInformation(cvt, &info), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_GetClock(cvt, &clk), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_SetClock(cvt, &clk), TX_E_INVALIDARG);
    // Null handles are mixed in with the converter handle, since both must end in the same error
    // and not in a crash.
    EXPECT_EQ(TX_Ctr_ReadLastKeyNum(nullptr, &k), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_ReadData(cvt, 0, 0, 8, b, &n, nullptr, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_ControlDevices(cvt, 1, 0, 3000), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_SetElectroPower(nullptr, 1), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_ReadKeys(cvt, 0, nullptr, 1, nullptr, nullptr, 0), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), before);
    TX_HANDLE h = open(1);
    EXPECT_EQ(TX_Ctr_ReadKeys(h, 0, nullptr, 1, nullptr, nullptr, 0), TX_E_INVALIDARG)
        << "a controller handle gets to the checks of the arguments";
    EXPECT_EQ(TX_Cvt_Clear(h), TX_E_INVALIDARG) << "a controller is not a converter";
}

// Lifetimes: a controller keeps its converter alive; every object is destroyed exactly once,
// whatever the order of closing.
TEST_F(Controllers, ConverterAndControllersClosedInAnyOrder) {
    struct Order {
        const char* what;
        std::vector<int> closing; // 0 converter, 1 and 2 controllers
    } orders[] = {
        {"converter first", {0, 1, 2}},
        {"converter between", {1, 0, 2}},
        {"converter last", {2, 1, 0}},
    };
    for (const auto& o : orders) {
        auto own = emu::InProcessPort::create(line);
        // A reference of the test's own, so that the port outlives the converter and its count can
        // still be read afterwards.
        own->AddRef();
        TX_CvtOpenParams p{};
        p.portType = 1;
        p.portHandle = own;
        p.cvtType = 1;
        TX_HANDLE handles[3] = {};
        ASSERT_EQ(TX_Cvt_Open(&handles[0], &p, nullptr), 0);
        ASSERT_EQ(TX_Ctr_Open(&handles[1], handles[0], 1, 0, nullptr), 0);
        ASSERT_EQ(TX_Ctr_Open(&handles[2], handles[0], 3, 0, nullptr), 0);
        for (std::size_t i = 0; i < o.closing.size(); ++i) {
            EXPECT_EQ(TX_CloseHandle(handles[o.closing[i]]), 0) << o.what;
            bool controllersLeft = false;
            for (std::size_t j = i + 1; j < o.closing.size(); ++j)
                controllersLeft |= o.closing[j] != 0;
            // Two references as long as a handle is open: the test's and the converter's.
            // Controllers hold the converter and not the port, so closing one of several handles
            // does not change the number.
            EXPECT_EQ(portRefs(own), controllersLeft || i + 1 < o.closing.size() ? 2u : 1u)
                << o.what;
            for (std::size_t j = i + 1; j < o.closing.size(); ++j) {
                if (o.closing[j] != 0) {
                    TX_CtrInfo info{};
                    // Asks the controllers that are still open for information after each closing,
                    // which needs a converter that really works and not just one that still
                    // exists.
                    EXPECT_EQ(TX_Ctr_GetInformation(handles[o.closing[j]], &info), 0) << o.what;
                }
            }
        }
        // Closing a handle a second time gives an error and must not release the object again.
        EXPECT_EQ(TX_CloseHandle(handles[0]), TX_E_INVALIDARG) << o.what;
        own->Release();
    }
    // Detaching the port while a controller still uses the converter gives no port and keeps the
    // converter running for the controller.
    {
        auto own = emu::InProcessPort::create(line);
        own->AddRef();
        TX_CvtOpenParams p{};
        p.portType = 1;
        p.portHandle = own;
        p.cvtType = 1;
        TX_HANDLE c = nullptr, k = nullptr;
        ASSERT_EQ(TX_Cvt_Open(&c, &p, nullptr), 0);
        ASSERT_EQ(TX_Ctr_Open(&k, c, 1, 0, nullptr), 0);
        // A marker that shows the function writes null when it cannot give the port away.
        void* port = reinterpret_cast<void*>(1);
        ASSERT_EQ(TX_Cvt_DettachPort(c, &port), 0);
        EXPECT_EQ(port, nullptr);
        EXPECT_EQ(TX_CloseHandle(c), TX_E_INVALIDARG) << "the converter handle was released";
        TX_CtrClock clk{};
        EXPECT_EQ(TX_Ctr_GetClock(k, &clk), 0) << "the controller still talks through it";
        EXPECT_EQ(TX_CloseHandle(k), 0);
        // With the last controller the converter goes too and gives up the port, leaving the
        // test's reference.
        EXPECT_EQ(portRefs(own), 1u);
        own->Release();
    }
    // Finalization with everything open releases each object once.
    auto own = emu::InProcessPort::create(line);
    own->AddRef();
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portHandle = own;
    p.cvtType = 1;
    TX_HANDLE c = nullptr, k1 = nullptr, k2 = nullptr;
    ASSERT_EQ(TX_Cvt_Open(&c, &p, nullptr), 0);
    ASSERT_EQ(TX_Ctr_Open(&k1, c, 1, 0, nullptr), 0);
    ASSERT_EQ(TX_CloseHandle(c), 0) << "the controller keeps the converter";
    // The converter object is still alive through the first controller, but a closed handle must
    // not open new ones.
    ASSERT_EQ(TX_Ctr_Open(&k2, c, 3, 0, nullptr), TX_E_INVALIDARG) << "but its handle is gone";
    TX_Finalyze();
    EXPECT_EQ(portRefs(own), 1u);
    // The converter is reached both as an open object's dependency and through the library's own
    // list. The port count and the empty list together show that it was released once and
    // completely.
    EXPECT_EQ(telvex::CTxLib::registeredCount(), 0u);
    own->Release();
    ASSERT_EQ(TX_Initialize(0), 0); // the fixture's own finalization
}

TEST_F(Controllers, AnUnreadAcknowledgementDoesNotPassForTheNextReply) {
    wake();
    auto& e = add(model(62, 6200, 0x21, 0x0001, {0x1F, 0, 0, 0, 0}));
    e.memory[(0xD0u << 16) | 9] = 16; // write pointer 2
    TX_HANDLE h = open(62);
    // A frame sent by hand whose acknowledgement nobody reads.
    const uint8_t on[] = {0x01, 0x03, 0x10, 0x01};
    // Command 0x10 to address 3, sent raw. Its acknowledgement stays in the port's input and would
    // be the first thing the next exchange finds.
    ASSERT_EQ(TX_Cvt_Send(cvt, on, sizeof on), 0);
    int32_t w = -1;
    // The read index may be left out by passing null. The write pointer 16 / 8 must come out as 2
    // in spite of the older reply waiting on the line.
    ASSERT_EQ(TX_Ctr_ReadEventIdxs(h, &w, nullptr), 0);
    EXPECT_EQ(w, 2);
    // Invalid pointers are corrected on the controller. A foreign reply taken for pointers could
    // therefore do more than give a wrong index: it could overwrite good values in the
    // controller's memory.
    EXPECT_EQ(e.memory[(0xD0u << 16) | 9], 16) << "the pointers stay as they were";
}
