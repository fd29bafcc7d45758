// The line scan with its found-controller table, on virtual time: search passes and the address
// poll of plain converters, bitmap passes of the Dorvel family, the notifications they queue
// (found, lost, changed), clash moves, the enumeration over the table and the worker's timing.
#include "Fixtures.h"
#include "NotifySupport.h"
#include "TelvexCvt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

using namespace testing_support;
using emu::Bytes;

namespace {

constexpr std::uint32_t kScan = 0x1, kChanged = 0x2, kRepeat = 0x1000, kResolve = 0x2000;
constexpr std::uint32_t kAfresh = 0x10000, kWindow = 0x4000;

std::vector<std::uint16_t> serialsOf(const Recorder& r, int32_t kind) {
    std::vector<std::uint16_t> out;
    for (const Note& n : r.notes())
        if (n.kind == kind) {
            TX_CtrScanInfo info{};
            std::memcpy(&info, n.data.data(), sizeof info);
            out.push_back(info.serialNumber);
        }
    return out;
}

// The changes queued, as records.
std::vector<TX_CtrScanChange> changes(const Recorder& r) {
    std::vector<TX_CtrScanChange> out;
    for (const Note& n : r.notes())
        if (n.kind == 3) {
            TX_CtrScanChange c{};
            EXPECT_EQ(n.data.size(), sizeof c);
            std::memcpy(&c, n.data.data(), sizeof c);
            out.push_back(c);
        }
    return out;
}

// The scan driven step by step from the test's thread: the converter is captured, so its worker
// stays idle, and notifications come through the window of this thread.
class ScanDriver {
public:
    ScanDriver(TX_HANDLE cvt, std::uint32_t mask, std::uint32_t lastAddress = 0)
        : cvt_(cvt), recorder_(true) {
        EXPECT_EQ(TX_Cvt_SetCapture(cvt_), 0);
        settings(mask, lastAddress);
    }
    // The converter is closed here, its worker ended: a worker still waiting for the lock the
    // steps held would otherwise end its pass after the test.
    ~ScanDriver() { object().Close(telvex::kInfinite); }
    void settings(std::uint32_t mask, std::uint32_t lastAddress = 0) {
        TX_CvtNotifySettings s{mask | kWindow, Recorder::proc, &recorder_, 0, lastAddress};
        EXPECT_EQ(TX_Cvt_FindNotification(cvt_, &s), 0);
    }
    telvex::CQConverter& object() {
        return *static_cast<telvex::CQConverter*>(static_cast<telvex::TxObject*>(cvt_));
    }
    // One step of the scan; notifications are delivered before it returns.
    std::int32_t step(bool resolve = false, bool* complete = nullptr) {
        bool c = false;
        std::int32_t r;
        {
            telvex::CQConverter::Locked l(object(), false);
            r = object().ScanStep(resolve, true, &c);
        }
        winmsg::processMessages();
        if (complete)
            *complete = c;
        return r;
    }
    std::int32_t advancedPass() {
        std::int32_t r;
        {
            telvex::CQConverter::Locked l(object(), false);
            r = dynamic_cast<telvex::CTelvexCvt&>(object()).ScanLineAdvanced(true);
        }
        winmsg::processMessages();
        return r;
    }
    std::int32_t state() {
        std::int32_t s = -1;
        EXPECT_EQ(TX_Cvt_GetScanCtrsState(cvt_, &s), 0);
        return s;
    }
    // The table as the enumeration lists it (no scan when it has been scanned).
    std::vector<std::pair<int, int>> table() {
        std::vector<std::pair<int, int>> out;
        EXPECT_EQ(TX_Cvt_EnumControllers(
                      cvt_,
                      [](const TX_CtrScanInfo* i, int32_t, int32_t, void* u) -> TX_BOOL {
                          static_cast<std::vector<std::pair<int, int>>*>(u)->emplace_back(
                              i->address, i->serialNumber);
                          return 1;
                      },
                      &out, 0),
                  0);
        return out;
    }
    Recorder& notes() { return recorder_; }
    void forget() { recorder_.clear(); }

private:
    TX_HANDLE cvt_;
    Recorder recorder_;
};

class Scan : public BusTest {
protected:
    void SetUp() override {
        winmsg::queueFd(); // this thread's queue stays for the process
        BusTest::SetUp();
    }
};

} // namespace

TEST_F(Scan, SearchPassesFindAddAndLose) {
    line->addController(controller(1, 1001));
    line->addController(controller(3, 1003, 0x25, 0x0602));
    ScanDriver d(cvt, kScan);
    EXPECT_EQ(d.state(), 255) << "not scanned yet";
    EXPECT_EQ(d.step(), 1);
    EXPECT_EQ(d.state(), 0);
    EXPECT_EQ(d.notes().size(), 0u) << "the first pass announces nothing";
    EXPECT_EQ(d.table(), (std::vector<std::pair<int, int>>{{1, 1001}, {3, 1003}}));

    line->addController(controller(7, 1007));
    d.step();
    d.step();
    EXPECT_EQ(serialsOf(d.notes(), 1), std::vector<std::uint16_t>{1007}) << "found once";

    ASSERT_TRUE(line->removeController(1003));
    d.step();
    EXPECT_EQ(serialsOf(d.notes(), 2), std::vector<std::uint16_t>{1003});
    EXPECT_EQ(d.notes().last<TX_CtrScanInfo>(2).model, CtrModelQ2mNet);
    EXPECT_EQ(d.table(), (std::vector<std::pair<int, int>>{{1, 1001}, {7, 1007}}));
    EXPECT_EQ(d.notes().size(), 2u);
}

TEST_F(Scan, ARepeatedPassHidesADropoutOfOnePass) {
    line->addController(controller(1, 1001));
    line->addController(controller(2, 1002));
    ScanDriver d(cvt, kScan | kRepeat);
    d.step();
    line->changeController(1002, [](emu::EmuController& c) { c.absentSearches = 1; });
    d.step();
    EXPECT_EQ(d.notes().size(), 0u) << "missing in the first search, seen in the repeat";

    line->changeController(1002, [](emu::EmuController& c) { c.absentSearches = 2; });
    d.step();
    EXPECT_EQ(serialsOf(d.notes(), 2), std::vector<std::uint16_t>{1002}) << "missing twice";
    d.step();
    EXPECT_EQ(serialsOf(d.notes(), 1), std::vector<std::uint16_t>{1002});
}

TEST_F(Scan, ChangedControllersWithTheirOldValues) {
    line->addController(controller(1, 1001));
    line->addController(controller(4, 1004));
    ScanDriver d(cvt, kScan | kChanged);
    d.step();
    line->changeController(1001, [](emu::EmuController& c) { c.version = 0x0603; });
    line->changeController(1004, [](emu::EmuController& c) {
        c.address = 9;
        c.versionReply[2] = 0x02; // short keys
    });
    d.step();
    auto c = changes(d.notes());
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].mask, 2u);
    EXPECT_EQ(c[0].oldVersion, 0x0503);
    EXPECT_EQ(c[0].info.version, 0x0603);
    EXPECT_EQ(c[0].info.serialNumber, 1001);
    EXPECT_EQ(field(c[1].mask), 1u | 4u);
    EXPECT_EQ(c[1].oldAddress, 4);
    EXPECT_EQ(c[1].info.address, 9);
    EXPECT_EQ(c[1].zero, 0);
    EXPECT_EQ(serialsOf(d.notes(), 1).size() + serialsOf(d.notes(), 2).size(), 0u);

    // Without 0x2 the table takes the new values silently.
    d.settings(kScan);
    line->changeController(1001, [](emu::EmuController& c) { c.version = 0x0703; });
    d.forget();
    d.step();
    EXPECT_EQ(d.notes().size(), 0u);
}

TEST_F(Scan, ClashesOfASearchPassMoveToFreeAddresses) {
    line->addController(controller(3, 1003));
    line->addController(controller(3, 1009));
    line->addController(controller(1, 1020));
    line->addController(controller(2, 1030));
    ScanDriver d(cvt, kScan | kChanged | kResolve);
    d.step(true);
    EXPECT_EQ(d.table(),
              (std::vector<std::pair<int, int>>{{3, 1003}, {4, 1009}, {5, 1020}, {2, 1030}}))
        << "in key order";
    EXPECT_EQ(line->controllerBySerial(1009)->address, 4);
    EXPECT_EQ(line->controllerBySerial(1020)->address, 5);
    auto c = changes(d.notes());
    ASSERT_EQ(c.size(), 2u) << "announced, also in the first pass";
    EXPECT_EQ(c[0].mask, 1u);
    EXPECT_EQ(c[0].info.serialNumber, 1009);
    EXPECT_EQ(c[0].oldAddress, 3);
    EXPECT_EQ(c[1].oldAddress, 1);
}

// A line the search does not reach (the controllers answer no range request): after a pass that
// finds nobody, one address a step up to the last address, then a search pass again.
TEST_F(Scan, TheAddressPollAlternatesWithSearchPasses) {
    for (auto [address, serial] : {std::pair{0, 2000}, {1, 2001}, {4, 2004}}) {
        auto c = controller(static_cast<std::uint8_t>(address), static_cast<std::uint16_t>(serial));
        c.searchable = false;
        line->addController(c);
    }
    ScanDriver d(cvt, kScan | kChanged, 6);
    bool complete = false;
    EXPECT_EQ(d.step(false, &complete), 1) << "a search pass";
    EXPECT_TRUE(complete);
    std::vector<std::int32_t> results;
    for (int address = 0; address <= 6; ++address) {
        results.push_back(d.step(false, &complete));
        EXPECT_EQ(complete, address == 6) << address;
        EXPECT_EQ(d.state(), address + 1);
    }
    EXPECT_EQ(results, (std::vector<std::int32_t>{0, 0, TX_E_NO_ANSWER, TX_E_NO_ANSWER, 0,
                                                  TX_E_NO_ANSWER, TX_E_NO_ANSWER}));
    EXPECT_EQ(serialsOf(d.notes(), 1), (std::vector<std::uint16_t>{2000, 2001, 2004}))
        << "found as the poll reaches them";
    d.forget();
    EXPECT_EQ(d.step(false, &complete), 1) << "the cycle ended: a search pass";
    EXPECT_EQ(d.state(), 0);
    EXPECT_EQ(serialsOf(d.notes(), 2), (std::vector<std::uint16_t>{2000, 2001, 2004}))
        << "a search pass keeps only the controllers it sees";

    // Found again by the next cycle; one that left is lost when its address is polled again.
    for (int address = 0; address <= 4; ++address)
        d.step();
    ASSERT_TRUE(line->removeController(2000));
    d.forget();
    d.settings(kScan | kChanged, 2); // the position is now beyond the last address: back to 0
    EXPECT_EQ(d.step(false, &complete), TX_E_NO_ANSWER);
    EXPECT_TRUE(complete);
    EXPECT_EQ(serialsOf(d.notes(), 2), std::vector<std::uint16_t>{2000});
}

// With clashes resolved, a controller at 0 or 1 moves to the next silent address from 2 on, and
// after a move from 0 the one at 1 follows.
TEST_F(Scan, ThePollMovesControllersAtZeroAndOneToSilentAddresses) {
    for (auto [address, serial] : {std::pair{0, 2000}, {1, 2001}, {2, 2002}}) {
        auto c = controller(static_cast<std::uint8_t>(address), static_cast<std::uint16_t>(serial));
        c.searchable = false;
        line->addController(c);
    }
    TX_HANDLE atZero = nullptr;
    ASSERT_EQ(TX_Ctr_Open(&atZero, cvt, 0, 0, nullptr), 0);
    ScanDriver d(cvt, kScan | kChanged | kResolve, 8);
    d.step(true); // the search pass
    for (int address = 0; address <= 4; ++address)
        d.step(true);
    EXPECT_EQ(line->controllerBySerial(2000)->address, 3) << "2 answers: the first silent one";
    EXPECT_EQ(line->controllerBySerial(2001)->address, 4);
    auto c = changes(d.notes());
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].mask, 1u);
    EXPECT_EQ(c[0].oldAddress, 0);
    EXPECT_EQ(c[0].info.address, 3);
    EXPECT_EQ(c[1].oldAddress, 1);
    EXPECT_EQ(d.table(), (std::vector<std::pair<int, int>>{{3, 2000}, {4, 2001}, {2, 2002}}));
    TX_CtrInfo info{};
    ASSERT_EQ(TX_Ctr_GetInformation(atZero, &info), 0);
    EXPECT_EQ(info.address, 3) << "the open controller learns its address";
    // Re-keyed: the addresses after them find them where they are now, no news.
    d.forget();
    for (int address = 5; address <= 7; ++address)
        d.step(true);
    EXPECT_EQ(d.notes().size(), 0u);
}

TEST_F(Scan, EnumerationOverTheTableScansFirstWhenAsked) {
    line->addController(controller(5, 1005));
    line->addController(controller(2, 1002));
    ScanDriver d(cvt, kScan);
    std::vector<std::pair<int, int>> listed;
    auto proc = [](const TX_CtrScanInfo* i, int32_t index, int32_t count, void* u) -> TX_BOOL {
        auto* v = static_cast<std::vector<std::pair<int, int>>*>(u);
        EXPECT_EQ(index, static_cast<int32_t>(v->size()));
        EXPECT_EQ(count, 2);
        v->emplace_back(i->address, i->serialNumber);
        return 1;
    };
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, proc, &listed, 0), 0) << "never scanned: it scans";
    EXPECT_EQ(listed, (std::vector<std::pair<int, int>>{{2, 1002}, {5, 1005}})) << "key order";
    const int ranges = line->rangeRequests();
    listed.clear();
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, proc, &listed, 0), 0);
    EXPECT_EQ(line->rangeRequests(), ranges) << "the table as it is";
    ASSERT_TRUE(line->removeController(1002));
    listed.clear();
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, proc, &listed, 0), 0);
    EXPECT_EQ(listed.size(), 2u);
    listed.clear();
    auto one = [](const TX_CtrScanInfo* i, int32_t, int32_t, void* u) -> TX_BOOL {
        static_cast<std::vector<std::pair<int, int>>*>(u)->emplace_back(i->address,
                                                                        i->serialNumber);
        return 1;
    };
    ASSERT_EQ(TX_Cvt_EnumControllers(cvt, one, &listed, telvex::CQConverter::kEnumRescan), 0);
    EXPECT_EQ(listed, (std::vector<std::pair<int, int>>{{5, 1005}}));
    EXPECT_GT(line->rangeRequests(), ranges);
    winmsg::processMessages();
    EXPECT_EQ(d.notes().size(), 0u) << "the enumeration's scan announces nothing";
}

// After a clean pass the table is the population, whatever happened on the line before.
TEST_F(Scan, SeededPopulationsAndFaultsOverManyPasses) {
    std::mt19937 rng(7);
    std::map<std::uint16_t, std::uint8_t> population;
    int nextAddress = 0;
    ScanDriver d(cvt, kScan | kChanged | kRepeat);
    for (int round = 0; round < 30; ++round) {
        const int changesNow = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changesNow; ++i) {
            const auto serial = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() : rng() % 64);
            if (population.count(serial) && rng() % 2) {
                line->removeController(serial);
                population.erase(serial);
            } else if (!population.count(serial)) {
                const auto address = static_cast<std::uint8_t>(2 + nextAddress++ % 200);
                line->addController(controller(address, serial));
                population[serial] = address;
            } else {
                line->changeController(serial, [&](emu::EmuController& c) {
                    c.absentSearches = static_cast<int>(rng() % 3);
                    c.version = static_cast<std::uint16_t>(rng() % 2 ? 0x0503 : 0x0603);
                });
            }
        }
        d.step(); // a pass with faults
        line->faults().silent = static_cast<int>(rng() % 3);
        d.step();
        for (auto& [serial, address] : population)
            line->changeController(serial, [](emu::EmuController& c) { c.absentSearches = 0; });
        line->faults().silent = 0;
        d.step(); // clean
        std::vector<std::pair<int, int>> expected;
        for (auto& [serial, address] : population)
            expected.emplace_back(address, serial);
        auto listed = d.table();
        std::sort(listed.begin(), listed.end(),
                  [](auto& a, auto& b) { return a.second < b.second; });
        EXPECT_EQ(listed, expected) << round;
    }
}

// The Dorvel family in advanced mode scans from the controller bitmap.
class BitmapScan : public DorvelLineTest {
protected:
    BitmapScan() : DorvelLineTest(TX_CvtModeAdvanced) {}
    void SetUp() override {
        winmsg::queueFd();
        DorvelLineTest::SetUp();
    }
    void addControllers(emu::LineEmulator& l) override {
        l.addController(controller(2, 1002));
        l.addController(controller(9, 1009));
    }
};

TEST_F(BitmapScan, PassesFromTheBitmap) {
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(open(&cvt), 0);
    ScanDriver d(cvt, kScan | kChanged);
    EXPECT_EQ(d.state(), 255);
    EXPECT_EQ(d.advancedPass(), 0);
    EXPECT_EQ(d.state(), 0);
    EXPECT_EQ(d.notes().size(), 0u);
    EXPECT_EQ(d.table(), (std::vector<std::pair<int, int>>{{2, 1002}, {9, 1009}}));

    line->converter().frames.silent = 3; // every try of the bitmap
    EXPECT_EQ(d.advancedPass(), TX_E_NO_ANSWER);
    EXPECT_EQ(d.notes().size(), 0u) << "a failed bitmap removes nothing";
    line->converter().frames.silent = 0;

    line->addController(controller(30, 1030));
    line->changeController(1009, [](emu::EmuController& c) { c.version = 0x0603; });
    EXPECT_EQ(d.advancedPass(), 0);
    EXPECT_EQ(serialsOf(d.notes(), 1), std::vector<std::uint16_t>{1030});
    ASSERT_EQ(changes(d.notes()).size(), 1u);
    EXPECT_EQ(changes(d.notes())[0].mask, 2u);
    ASSERT_TRUE(line->removeController(1002));
    d.advancedPass();
    d.advancedPass();
    EXPECT_EQ(serialsOf(d.notes(), 2), std::vector<std::uint16_t>{1002}) << "lost once";

    d.settings(kScan | kRepeat);
    line->changeController(1030, [](emu::EmuController& c) { c.absentSearches = 1; });
    d.forget();
    d.advancedPass();
    EXPECT_EQ(d.notes().size(), 0u) << "the repeat with a new bitmap sees it";
}

// Through the worker on stepped virtual time: a search pass a scan period, however often the
// worker wakes, except the first and one asked for afresh.
class ScanTiming : public Scan {};

// Real time: a search pass waits for silent windows as long as on a line.
TEST_F(ScanTiming, PassesFollowTheScanPeriod) {
    line->addController(controller(1, 1));
    telvex::setClock(nullptr);
    auto passes = [&] {
        int n = 0;
        for (const Bytes& rq : line->requests())
            if (auto r = emu::readRangeRequest(rq))
                n += r->low == 0 && r->high == 0x7FFF;
        return n;
    };
    Recorder r(true);
    TX_CvtNotifySettings s{kScan, Recorder::proc, &r, 1500, 0};
    ASSERT_EQ(TX_Cvt_FindNotification(cvt, &s), 0);
    ASSERT_TRUE(waitUntil([&] { return passes() == 1; })) << "the first pass at once";
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(TX_Cvt_SetCapture(cvt), 0);
        ASSERT_EQ(TX_Cvt_ReleaseCapture(cvt), 0); // wakes the worker
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(passes(), 1) << "no pass before the period is up";
    ASSERT_TRUE(waitUntil([&] { return passes() == 2; }, 5000ms));

    line->addController(controller(2, 2));
    TX_CvtNotifySettings again{kScan | kAfresh, Recorder::proc, &r, 1500, 0};
    ASSERT_EQ(TX_Cvt_FindNotification(cvt, &again), 0);
    ASSERT_TRUE(waitUntil([&] { return passes() == 3; })) << "a scan afresh at once";
    ASSERT_TRUE(r.waitFor(1, 1)) << "the entries were kept: the difference is announced";
    EXPECT_EQ(serialsOf(r, 1), std::vector<std::uint16_t>{2});
    static_cast<telvex::CQConverter*>(static_cast<telvex::TxObject*>(cvt))
        ->Close(telvex::kInfinite);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
    cvt = nullptr;
}
