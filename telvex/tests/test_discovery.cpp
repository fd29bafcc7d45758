// Discovery of the controllers on a line, on virtual time: the windows of the serial search, the
// search over the emulated bus (collisions, sub-devices), the records, the resolution of address
// clashes, the enumeration and the lookup of one address on plain converters, and the bitmap
// enumeration of the Dorvel family.
#include "CtrModels.h"
#include "Fixtures.h"
#include "SerialSearch.h"
#include "TelvexCvt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace testing_support;
using emu::Bytes;

namespace {

using Window = std::pair<std::uint16_t, std::uint16_t>;

// The windows a search asks when the serial numbers of `line` answer, and what it finds.
std::vector<Window> searchWindows(const std::set<std::uint16_t>& line,
                                  std::vector<std::uint16_t>* found = nullptr) {
    // The set plays the part of the line: a window counts as answered when at least one serial
    // number lies in it. lower_bound gives the first number not below w->low, so one comparison
    // with w->high settles it. For the set {5} and the window 6 to 14 it gives end(), which has to
    // be tested before it is dereferenced. The loop ends when window() has nothing more to ask.
    telvex::SerialSearch search;
    std::vector<Window> asked;
    while (std::optional<telvex::SerialWindow> w = search.window()) {
        asked.emplace_back(w->low, w->high);
        auto it = line.lower_bound(w->low);
        const bool answered = it != line.end() && *it <= w->high;
        if (std::optional<std::uint16_t> serial = search.answer(answered); serial && found)
            found->push_back(*serial);
        // A search that stopped moving forward would loop here for ever; the cap ends it, so that
        // a test fails instead of hanging.
        if (asked.size() > 2'000'000)
            break;
    }
    return asked;
}

bool asks(const std::vector<Window>& windows, Window w) {
    return std::find(windows.begin(), windows.end(), w) != windows.end();
}

// What an enumeration hands its callback; the call numbered stopAfter returns FALSE.
struct Listed {
    // The record is copied out of the callback's pointer, so that a test can look at it after the
    // enumeration has returned.
    struct Call {
        TX_CtrScanInfo info;
        std::int32_t index, count;
    };
    std::vector<Call> calls;
    // The largest size_t: by default the comparison in proc holds and the enumeration runs to its
    // end.
    std::size_t stopAfter = static_cast<std::size_t>(-1);
    static TX_BOOL proc(const TX_CtrScanInfo* info, std::int32_t index, std::int32_t count,
                        void* user) {
        auto* l = static_cast<Listed*>(user);
        l->calls.push_back({*info, index, count});
        // The call is stored before the comparison. With stopAfter 1 the size is already 1 at the
        // first call, 1 < 1 is false, and the enumeration is told to stop after one record.
        return l->calls.size() < l->stopAfter;
    }
    std::vector<std::pair<int, int>> addressAndSerial() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& c : calls)
            out.emplace_back(c.info.address, c.info.serialNumber);
        return out;
    }
};

// The search over the bus of the controllers a test adds.
class Bus : public BusTest {
protected:
    // Calls the converter object directly instead of an export, so the lock has to be taken here;
    // it is held until the result is returned.
    std::vector<std::uint16_t> searched() {
        telvex::CQConverter::Locked l(object());
        return object().SearchSerials();
    }
    // Requests that do not parse as a range request are skipped and the order of the log is kept,
    // so the result can be compared directly with that of searchWindows().
    std::vector<Window> rangesAsked() const {
        std::vector<Window> out;
        for (const Bytes& rq : line->requests())
            if (auto r = emu::readRangeRequest(rq))
                out.emplace_back(r->low, r->high);
        return out;
    }
};

} // namespace

TEST(SerialSearch, WindowsOfTheEdgeCases) {
    std::vector<std::uint16_t> found;
    // With no answer in 0 to 0x7FFF the search does not narrow that half but goes straight to the
    // other one, so an empty line costs two windows.
    EXPECT_EQ(searchWindows({}, &found), (std::vector<Window>{{0, 0x7FFF}, {0x8000, 0xFFFF}}))
        << "nobody: both halves, then the end";
    EXPECT_TRUE(found.empty());

    auto five = searchWindows({5}, &found);
    EXPECT_EQ(found, std::vector<std::uint16_t>{5});
    auto at = std::find(five.begin(), five.end(), Window{5, 5});
    // Both assertions are fatal because at[1] is read below: it exists only if {5, 5} was asked
    // and was not the last window.
    ASSERT_NE(at, five.end()) << "the windows narrow to the one serial number";
    ASSERT_NE(at + 1, five.end());
    // The next window starts at 5 + 1 and spans nine numbers, not the whole rest of the range.
    // Changing how the search widens again changes this expectation.
    EXPECT_EQ(at[1], (Window{6, 14})) << "and the search goes on just beyond it";

    found.clear();
    auto last = searchWindows({0xFFFF}, &found);
    EXPECT_EQ(found, std::vector<std::uint16_t>{0xFFFF});
    // The number after 0xFFFF does not fit in 16 bits and would wrap to 0, so the search has to
    // end here instead of starting over.
    EXPECT_EQ(last.back(), (Window{0xFFFF, 0xFFFF})) << "nothing is asked after 0xFFFF";

    found.clear();
    // The lowest serial number with a direct neighbour: 0 has to be told apart from 1 by a window
    // holding 0 alone, and the search must then resume at 1 without skipping it.
    auto zero = searchWindows({0, 1}, &found);
    EXPECT_EQ(found, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_TRUE(asks(zero, {0, 0}));
}

// Random sets with the hard places (0, adjacent serial numbers, both sides of the halves, the
// last one) are found whole and in order, at about twenty windows a controller.
TEST(SerialSearch, FindsRandomSetsInOrder) {
    // The fixed seed gives the same sets on each run, so the round printed by a failure is enough
    // to reproduce it.
    std::mt19937 rng(42);
    const std::uint16_t hard[] = {0, 1, 2, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
    for (int round = 0; round < 200; ++round) {
        std::set<std::uint16_t> line;
        const int n = static_cast<int>(rng() % 40);
        // n may be 0, which makes some rounds start from an empty set, and duplicates collapse in
        // the set, so line.size() and not n is what counts below.
        for (int i = 0; i < n; ++i) {
            const auto s = static_cast<std::uint16_t>(rng());
            line.insert(s);
            // For s = 0xFFFF the cast wraps the neighbour to 0, which is a valid serial number
            // too.
            if (rng() % 3 == 0)
                line.insert(static_cast<std::uint16_t>(s + 1)); // adjacent
        }
        for (std::uint16_t h : hard)
            if (rng() % 4 == 0)
                line.insert(h);
        std::vector<std::uint16_t> found;
        const auto windows = searchWindows(line, &found);
        // A std::set iterates in ascending order, so this equality checks the order of the finds
        // as well as their completeness. It is fatal, as the window count of a wrong search says
        // nothing.
        ASSERT_EQ(found, std::vector<std::uint16_t>(line.begin(), line.end())) << round;
        // An upper bound about twice the usual cost. The constant covers the empty line: 40 * 0 +
        // 4 allows 4 windows where 2 are asked.
        EXPECT_LE(windows.size(), 40 * line.size() + 4) << round;
    }
}

// Any window holding both 7 and 8 gets two replies at once. The search has to take the garbled
// result as "somebody is there" and go on narrowing; if it were taken as silence, both controllers
// would be lost.
TEST_F(Bus, TheSearchOnTheLineCollisionsIncluded) {
    line->addController(controller(1, 5));
    line->addController(controller(2, 7)); // 7 and 8 answer together: garbled, still an answer
    line->addController(controller(3, 8));
    line->addController(controller(4, 0xFFFF));
    EXPECT_EQ(searched(), (std::vector<std::uint16_t>{5, 7, 8, 0xFFFF}));
    const auto asked = rangesAsked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), (Window{0, 0x7FFF}));
    EXPECT_EQ(asked.back(), (Window{0xFFFF, 0xFFFF}));
    // The set-based model and the emulated bus have to agree window by window, which ties the
    // tests of the bare SerialSearch to what is really sent.
    EXPECT_EQ(asked, searchWindows({5, 7, 8, 0xFFFF})) << "the line asks the search's windows";
    // The raw request for the window 0 to 0x7FFF. It ends in FF 7F, the upper end with its low
    // byte first.
    const Bytes first{0x20, 0x00, 0x00, 0xFC, 0x00, 0x00, 0xFF, 0x7F};
    const std::vector<Bytes> requests = line->requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), first), requests.end());
}

TEST_F(Bus, AnAbortBetweenTwoRangesEndsASearchOfANoisyLine) {
    // Every range answered: a line that echoes, or noise.
    for (std::uint16_t s = 0; s < 64; ++s)
        line->addController(controller(static_cast<std::uint8_t>(10 + s), s));
    EventFd abort;
    TX_CvtWaitSettings w{50, 3, abort.handle(), 0, 0};
    ASSERT_EQ(TX_Cvt_SetWaitSettings(cvt, &w), 0);
    int calls = 0;
    // The event is set from inside the third call, while the search is running. The search has to
    // notice it before it gets to a fourth call, so the count stays at exactly 3.
    auto cancelLater = [&](std::uint16_t) {
        if (++calls == 3)
            abort.set();
    };
    telvex::CQConverter::Locked l(object(), false);
    // The abort leaves SearchLine as an exception and not as a shortened result, so a caller
    // cannot mistake a partial list for a complete one.
    EXPECT_THROW(object().SearchLine(cancelLater), telvex::cvt_cancelled);
    EXPECT_EQ(calls, 3);
}

TEST_F(Bus, EnumerationListsRecordsAndSubDevices) {
    // Sub-devices do not answer the serial search; they are reached through the list of the
    // controller that carries them. The two are still added to the line, as their information is
    // asked by serial number.
    auto dorvel = controller(9, 900, 0x27, 0x0102);
    dorvel.versionReply = {0x2F, 0x00, 0x01, 0x00, 0x42}; // 16 KB, interleaved keys
    dorvel.subDevices = {901, 902};
    line->addController(dorvel);
    for (std::uint16_t sub : {901, 902}) {
        // The address follows from the serial number: 901 gives 11 and 902 gives 12, the pairs
        // expected in the list below.
        auto s = controller(static_cast<std::uint8_t>(sub - 890), sub, 0x28);
        s.searchable = false; // behind the controller of type 0x27
        line->addController(s);
    }
    line->addController(controller(1, 1001));
    Listed l;
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, Listed::proc, &l, 0), 0);
    EXPECT_EQ(l.addressAndSerial(),
              (std::vector<std::pair<int, int>>{{9, 900}, {12, 902}, {11, 901}, {1, 1001}}))
        << "sub-devices asked from the last down, right after their carrier";
    // The count is 4 from the first call on and includes the sub-devices, so the whole list has to
    // be complete before the callback is first called.
    for (std::size_t i = 0; i < l.calls.size(); ++i) {
        EXPECT_EQ(l.calls[i].index, static_cast<std::int32_t>(i));
        EXPECT_EQ(l.calls[i].count, 4);
    }
    const TX_CtrScanInfo& d = l.calls[0].info;
    EXPECT_EQ(d.model, CtrModelDorvelNet);
    EXPECT_EQ(d.typeByte, 0x27);
    EXPECT_EQ(d.version, 0x0102);
    // Worked out: 16384 - 192 = 16192 bytes for keys, 2024 records of 8 bytes, and two keys in
    // each make 4048. The events need no such offset: 16384 / 8 = 2048.
    EXPECT_EQ(field(d.keyCapacity), 2 * (16384 - 192) / 8) << "interleaved: twice the records";
    EXPECT_EQ(field(d.eventCapacity), 2048);
    EXPECT_EQ(field(d.flags), CtrFlagInterleaved);
    EXPECT_EQ(field(d.versionByte5), 0x42);
    const TX_CtrScanInfo& o = l.calls[3].info;
    EXPECT_EQ(o.model, CtrModelOmbrelNet);
    EXPECT_EQ(field(o.flags), CtrFlagPower) << "model 2 of version 3";
    EXPECT_EQ(field(o.keyCapacity), 1000);

    // A callback that returns FALSE at once gives TX_S_CANCELLED, and the three remaining records
    // are not delivered.
    Listed first;
    first.stopAfter = 1;
    EXPECT_EQ(TX_Cvt_EnumControllers(cvt, Listed::proc, &first, 0), TX_S_CANCELLED);
    EXPECT_EQ(first.calls.size(), 1u);
}

TEST_F(Bus, AControllerWhoseInformationFailsIsLeftOutAndOneWithoutVersionKeepsNoModel) {
    // Two different failures: without its information a controller has no address or type to list,
    // so it is dropped; without its version reply it is still listed, with what the information
    // gave. Neither may end the enumeration, which the third controller proves.
    auto quiet = controller(2, 2002);
    quiet.noInfo = true;
    line->addController(quiet);
    auto mute = controller(3, 2003);
    mute.silent = true; // the converter still knows it, its version reply never comes
    line->addController(mute);
    line->addController(controller(4, 2004));
    Listed l;
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, Listed::proc, &l, 0), 0);
    ASSERT_EQ(l.addressAndSerial(), (std::vector<std::pair<int, int>>{{3, 2003}, {4, 2004}}));
    // Model 0 and capacity 0 mark a record whose memory layout is unknown; the type byte is still
    // filled in, since it does not depend on the version reply.
    EXPECT_EQ(l.calls[0].info.model, 0);
    EXPECT_EQ(l.calls[0].info.typeByte, 0x24);
    EXPECT_EQ(field(l.calls[0].info.keyCapacity), 0);
    EXPECT_EQ(l.calls[1].info.model, CtrModelOmbrelNet);
}

TEST_F(Bus, ClashesMoveTheLaterControllersToTheLowestFreeAddresses) {
    // Worked through: 1, 2 and 5 are held by controllers that stay, so 200 gets 3 and 300 gets 4.
    // Address 2 is not given to 200 although its holder, 400, comes later in the list: the
    // addresses in use have to be collected before the first move.
    line->addController(controller(5, 100));
    line->addController(controller(5, 200)); // the same address: the later one moves
    line->addController(controller(0, 300)); // address 0 always moves
    line->addController(controller(2, 400));
    line->addController(controller(1, 0)); // no serial number: cannot be moved by it
    TX_HANDLE moved = nullptr;
    // Opened before the clash is resolved, so that the handle holds the old address 5 when its
    // controller is moved to 3.
    ASSERT_EQ(TX_Ctr_Open(&moved, cvt, 255, 200, nullptr), 0) << "by serial: at its address 5";
    Listed l;
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, Listed::proc, &l, telvex::CQConverter::kEnumResolve), 0);
    EXPECT_EQ(l.addressAndSerial(),
              (std::vector<std::pair<int, int>>{{1, 0}, {5, 100}, {3, 200}, {4, 300}, {2, 400}}));
    // Looks at the emulated controllers themselves: the moves have to reach the devices and not
    // just the records handed to the callback.
    EXPECT_EQ(line->controllerBySerial(200)->address, 3);
    EXPECT_EQ(line->controllerBySerial(300)->address, 4);
    EXPECT_EQ(line->controllerBySerial(0)->address, 1);
    TX_CtrInfo info{};
    ASSERT_EQ(TX_Ctr_GetInformation(moved, &info), 0);
    EXPECT_EQ(info.address, 3) << "the open controller learns its new address";

    // No free address left.
    std::vector<TX_CtrScanInfo> full;
    // Fills 2 to 254 and leaves 1 out of the list. The call below is still expected to fail, so
    // address 1 does not count as one that can be given out.
    for (int a = 2; a <= 254; ++a)
        full.push_back(telvex::BareScanRecord(0x24, static_cast<std::uint8_t>(a),
                                              static_cast<std::uint16_t>(1000 + a), 0x0503));
    // Address 0 has to move, which makes this the record that finds no place.
    full.push_back(telvex::BareScanRecord(0x24, 0, 100, 0x0503));
    telvex::CQConverter::Locked lock(object());
    EXPECT_EQ(object().ResolveAddrClashes(full), TX_E_FAIL);
}

TEST_F(Bus, FindControllerAtAnAddress) {
    line->addController(controller(1, 1001));
    auto q2m = controller(3, 1003, 0x25, 0x0602);
    // In the reply, 0x10 in the second byte gives the reversed keys, 0x02 in the third the short
    // ones, and the fifth byte is passed on as it is.
    q2m.versionReply = {0x8F, 0x10, 0x02, 0x00, 0x07}; // 64 KB: model 4; reversed, short keys
    line->addController(q2m);
    TX_CtrScanInfo info{};
    ASSERT_EQ(TX_Cvt_FindController(cvt, 3, &info), 0);
    EXPECT_EQ(info.model, CtrModelQ2mNetXl);
    EXPECT_EQ(info.address, 3);
    EXPECT_EQ(info.serialNumber, 1003);
    EXPECT_EQ(info.version, 0x0602);
    // Short keys take 4 bytes instead of 8: (65536 - 192) / 4 = 16336.
    EXPECT_EQ(field(info.keyCapacity), (65536 - 192) / 4);
    EXPECT_EQ(field(info.eventCapacity), 8192);
    EXPECT_EQ(field(info.flags), CtrFlagReversedKeys | CtrFlagShortKeys);
    EXPECT_EQ(field(info.versionByte5), 7);

    // A value no lookup returns, to show that the record is overwritten even when nothing is
    // found: the model is cleared and the address asked is filled in.
    info.model = 99;
    EXPECT_EQ(TX_Cvt_FindController(cvt, 7, &info), TX_S_NOT_FOUND) << "an empty address";
    EXPECT_EQ(info.model, 0);
    EXPECT_EQ(info.address, 7);
    const std::vector<Bytes> requests = line->requests();
    const auto versions = std::count(requests.begin(), requests.end(), Bytes{0x01, 7, 0x09});
    EXPECT_EQ(versions, 1) << "one try of 500 ms";
}

// The converter's flags byte, when a controller's version reply cannot be read.
TEST(DiscoveryRecords, FromTheConvertersFlagsByte) {
    // The rows together fix the bits: the lowest two give the memory as 16384 shifted left by
    // them, a clear 0x04 means short keys, 0x08 reversed, 0x10 interleaved and 0x40 direction
    // banks. For example 0x17 has 3 in the low bits, so 16384 << 3 = 131072, with 0x04 and 0x10
    // set: interleaved, not short.
    struct Case {
        std::uint8_t f;
        std::uint32_t memory;
        std::int32_t flags;
    } cases[] = {
        {0x00, 16384, CtrFlagShortKeys},
        {0x05, 32768, 0},
        {0x0E, 65536, CtrFlagReversedKeys},
        {0x17, 131072, CtrFlagInterleaved},
        {0x44, 16384, CtrFlagDirBanks},
        {0x5F, 131072, CtrFlagReversedKeys | CtrFlagInterleaved | CtrFlagDirBanks},
    };
    for (const auto& c : cases) {
        telvex::ctr::VersionReply r = telvex::adv::decodeCvtFlagsByte(c.f);
        EXPECT_EQ(r.memorySize, c.memory) << int(c.f);
        EXPECT_EQ(r.flags, c.flags) << int(c.f);
    }
    // The capacities then follow as from a version reply: model 5 with interleaving doubles its
    // keys and drops the bank flag; without it, one bank per direction.
    TX_CtrScanInfo r =
        telvex::ScanRecord(0x27, 9, 900, 0x0102, telvex::adv::decodeCvtFlagsByte(0x55), 0);
    // 0x55 asks for both interleaving and direction banks with 32 KB. The bank flag is dropped and
    // the keys come to 2 * 32576 / 8 = 8144.
    EXPECT_EQ(r.model, CtrModelDorvelNet);
    EXPECT_EQ(field(r.flags), CtrFlagInterleaved);
    EXPECT_EQ(field(r.keyCapacity), 2 * (32768 - 192) / 8);
    // The byte 0x00 does not carry the bank flag; ScanRecord adds it because this controller is
    // not interleaved.
    r = telvex::ScanRecord(0x28, 9, 900, 0x0102, telvex::adv::decodeCvtFlagsByte(0x00), 0);
    EXPECT_EQ(field(r.flags), CtrFlagShortKeys | CtrFlagDirBanks);
    EXPECT_EQ(field(r.keyCapacity), (16384 - 192) / 4);
    EXPECT_EQ(field(r.eventCapacity), 2048);
    // The type byte alone does not settle the model: 0x25 becomes this one through the memory
    // size, 16384 << 2 = 65536.
    r = telvex::ScanRecord(0x25, 9, 900, 0x0102, telvex::adv::decodeCvtFlagsByte(0x06), 0);
    EXPECT_EQ(r.model, CtrModelQ2mNetXl) << "64 KB";
}

// A converter of the Dorvel family in advanced mode: the controller bitmap.
class BitmapBus : public DorvelLineTest {
protected:
    BitmapBus() : DorvelLineTest(TX_CvtModeAdvanced) {}
    void addControllers(emu::LineEmulator& l) override {
        l.addController(controller(2, 1002));
        auto last = controller(105, 1105, 0x25, 0x0602);
        last.silent = true; // its version reply never comes: the converter's flags byte tells
        // 0x16 is 0x10 + 0x04 + 0x02: interleaved, 8-byte keys, 64 KB.
        last.infoFlags = 0x16;
        l.addController(last);
        l.addController(controller(106, 1106)); // beyond the bitmap
    }
};

// The index handed to the callback is the bit number, the address less 2, so 105 gives 103; the
// count is the 104 bits of the bitmap and not the number of controllers. Callers therefore see
// gaps in the index, unlike in the enumeration by serial search.
TEST_F(BitmapBus, BitsZeroAnd103AreAddresses2And105) {
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(open(&cvt), 0);
    Listed l;
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, Listed::proc, &l, 0), 0);
    ASSERT_EQ(l.calls.size(), 2u);
    EXPECT_EQ(l.calls[0].index, 0);
    EXPECT_EQ(l.calls[1].index, 103);
    EXPECT_EQ(l.calls[0].count, 104);
    EXPECT_EQ(l.calls[1].count, 104);
    EXPECT_EQ(l.addressAndSerial(), (std::vector<std::pair<int, int>>{{2, 1002}, {105, 1105}}));
    EXPECT_EQ(l.calls[0].info.model, CtrModelOmbrelNet);
    EXPECT_EQ(field(l.calls[0].info.keyCapacity), 1000);
    const TX_CtrScanInfo& f = l.calls[1].info;
    EXPECT_EQ(f.model, CtrModelQ2mNetXl) << "64 KB from the flags byte";
    EXPECT_EQ(field(f.flags), CtrFlagInterleaved);
    // Interleaving does not double the keys of this model as it does for CtrModelDorvelNet: 65344
    // / 8 = 8168.
    EXPECT_EQ(field(f.keyCapacity), (65536 - 192) / 8);
    EXPECT_EQ(field(f.versionByte5), 0);

    TX_CtrScanInfo info{};
    ASSERT_EQ(TX_Cvt_FindController(cvt, 2, &info), 0);
    EXPECT_EQ(info.serialNumber, 1002);
    EXPECT_EQ(info.model, CtrModelOmbrelNet);
    ASSERT_EQ(TX_Cvt_FindController(cvt, 105, &info), 0);
    // The lookup of one address does not fall back on the flags byte as the enumeration does, so
    // the same controller has a model there and none here.
    EXPECT_EQ(info.model, 0) << "without the version reply the record keeps the information";
    EXPECT_EQ(info.serialNumber, 1105);
    EXPECT_EQ(TX_Cvt_FindController(cvt, 50, &info), TX_S_NOT_FOUND);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

// Outside normal and advanced mode the bitmap is refused.
class TestModeBus : public DorvelLineTest {
protected:
    TestModeBus() : DorvelLineTest(TX_CvtModeTest) {}
};

// Opening in this mode still succeeds; the refusal comes from the enumeration itself, before any
// record is delivered.
TEST_F(TestModeBus, EnumerationIsNoInterface) {
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(open(&cvt), 0);
    Listed l;
    EXPECT_EQ(TX_Cvt_EnumControllers(cvt, Listed::proc, &l, 0), TX_E_NOINTERFACE);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}
