// Notifications: the worker thread's checks of the controllers (new events, clock drift, key tops,
// address changes, poll errors), the three ways of delivery, the queues, and the stops of
// controllers and worker from callers and from callbacks.
#include "Controller.h"
#include "Fixtures.h"
#include "NotifySupport.h"
#include "TxLib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>

using namespace testing_support;
using emu::Bytes;

namespace {

constexpr std::uint32_t kWindow = 0x4000;
constexpr std::uint32_t kPull = 0x8000;

// Real time: the worker's periods pass as they do in the program.
class Notifications : public LineTest {
protected:
    Notifications() { telvex::setClock(nullptr); }

    void SetUp() override {
        winmsg::queueFd(); // this thread's queue stays for the process: not a leak of a test
        before = baseProcessUse();
        LineTest::SetUp();
        wake();
    }
    void TearDown() override {
        LineTest::TearDown();
        // Every worker has ended and nothing is left behind.
        EXPECT_TRUE(waitUntil([&] { return ProcessUse{}.within(before); }))
            << ProcessUse{} << " against " << before << " before";
    }

    TX_HANDLE open(std::uint8_t address) {
        TX_HANDLE h = nullptr;
        EXPECT_EQ(TX_Ctr_Open(&h, cvt, address, 0, nullptr), 0) << int(address);
        return h;
    }
    static TX_CtrNotifySettings settings(std::uint32_t mask, Recorder& r, std::uint32_t period = 30,
                                         std::uint32_t readIndex = 0, std::uint32_t drift = 0) {
        return TX_CtrNotifySettings{mask, Recorder::proc, &r, readIndex, period, drift};
    }
    // Clock-state reads (the poll's check) sent to an address so far.
    int stateReads(std::uint8_t address) const {
        int n = 0;
        for (const Bytes& rq : line->requests())
            n += rq == Bytes{0x01, address, 0x02, 0x00, 0xD0, 0x12, 0x00, 0x00};
        return n;
    }
    // A controller checked again and again on a slow line, with a check on the wire now.
    TX_HANDLE checkUnderWay(std::uint8_t address) {
        port->simulateBaud(2400);
        TX_CvtWaitSettings slow{1000, 3, nullptr, 0, 100};
        EXPECT_EQ(TX_Cvt_SetWaitSettings(cvt, &slow), 0);
        TX_HANDLE h = open(address);
        auto s = settings(0x1, make<Recorder>(), 1);
        EXPECT_EQ(TX_Ctr_FindNotification(h, &s), 0);
        const int sent = requestsTo(address);
        EXPECT_TRUE(waitUntil([&] { return requestsTo(address) > sent; }));
        return h;
    }
    int requestsTo(std::uint8_t address) const {
        int n = 0;
        for (const Bytes& rq : line->requests())
            n += rq.size() >= 3 && rq[0] == 0x01 && rq[1] == address;
        return n;
    }

    // What callbacks reach lives as long as the fixture: the handles still open when a test
    // ends are closed by its tear-down.
    template <class T, class... Args> T& make(Args&&... args) {
        auto p = std::make_shared<T>(std::forward<Args>(args)...);
        kept.push_back(p);
        return *p;
    }

    ProcessUse before; // before the fixture's converter is opened
    std::vector<std::shared_ptr<void>> kept;
};

// A caller that pulls: on each invitation it drains the queue into its recorder.
struct Puller {
    TX_HANDLE handle = nullptr;
    bool converter = false;
    Recorder got;
    std::atomic<int> invitations{0};
    static void proc(int32_t kind, const void*, void* user) {
        auto* p = static_cast<Puller*>(user);
        if (kind != 0)
            return;
        ++p->invitations;
        if (p->converter)
            TX_Cvt_ProcessMessages(p->handle, Recorder::proc, &p->got);
        else
            TX_Ctr_ProcessMessages(p->handle, Recorder::proc, &p->got);
    }
};

// A converter whose line scan step fails with a port error, for the converter's own kind 4.
class FailingScan : public telvex::CQConverter {
public:
    using CQConverter::CQConverter;

protected:
    void ScanLine(bool, bool) override { throw telvex::kanlo_error(TX_E_COMMUNICATION); }
};

TX_HANDLE openFailingScan(const std::shared_ptr<emu::LineEmulator>& line) {
    telvex::Ref<telvex::CQConverter> c(new FailingScan(emu::InProcessPort::create(line)));
    c->Attach(nullptr);
    telvex::CTxLib::insert(c.get());
    return static_cast<telvex::TxObject*>(c.release());
}

TX_CtrClock localClock(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return TX_CtrClock{0,
                       static_cast<uint16_t>(tm.tm_year + 1900),
                       static_cast<uint16_t>(tm.tm_mon + 1),
                       static_cast<uint16_t>(tm.tm_mday),
                       static_cast<uint16_t>(tm.tm_hour),
                       static_cast<uint16_t>(tm.tm_min),
                       static_cast<uint16_t>(tm.tm_sec)};
}

} // namespace

TEST_F(Notifications, NewEventsAcrossTheRingEndReachOnlyTheThreadThatAsked) {
    auto& e = *line->controllerAt(1); // no worker yet: the test may still write the memory
    for (std::uint16_t i = 0; i < 6; ++i)
        e.memory[(0xD0u << 16) | (12u + i)] = static_cast<std::uint8_t>(0xA1 + i); // last key
    ASSERT_TRUE(line->movePointers(1, 1022));
    TX_HANDLE h = open(1);
    Recorder& r = make<Recorder>();
    auto s = settings(kWindow | 0x1, r, 100, 1022);
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    ASSERT_TRUE(line->movePointers(1, 4)); // write index 1022 -> 2 of 1024
    ASSERT_TRUE(waitUntil([&] { return stateReads(1) >= 3; }));
    std::thread([] { winmsg::processMessages(); }).join();
    EXPECT_EQ(r.size(), 0u) << "nothing before the thread that asked pumps its queue";

    ASSERT_TRUE(pumpUntil([&] { return r.size() >= 1; }));
    pumpFor(300ms);
    auto notes = r.notes();
    ASSERT_EQ(notes.size(), 1u) << "one move, one notification";
    EXPECT_EQ(notes[0].kind, 1);
    EXPECT_EQ(notes[0].thread, std::this_thread::get_id());
    auto n = r.last<TX_CtrNewEvents>(1);
    EXPECT_EQ(n.newCount, 4);
    EXPECT_EQ(n.writeIndex, 2);
    EXPECT_EQ(n.previousWriteIndex, 1022);
    EXPECT_EQ(n.lastKey.length, 6);
    EXPECT_EQ(Bytes(n.lastKey.bytes, n.lastKey.bytes + 6),
              (Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
}

// On stepped virtual time: one clock-state read and one key-top read a period, none before the
// period is up, none while captured, none without settings.
TEST_F(Notifications, ChecksOncePerPeriodAndNeverUnsetOrCaptured) {
    TX_HANDLE h = open(1);
    telvex::VirtualClock stepped(1000);
    stepped.setStepped(true);
    telvex::setClock(&stepped);
    auto reads = [&] { return stateReads(1); };
    auto topReads = [&] {
        int n = 0;
        for (const Bytes& rq : line->requests())
            n += rq == Bytes{0x01, 0x01, 0x02, 0x00, 0xA0, 0x02, 0x00, 0xBE};
        return n;
    };
    const int first = reads(), firstTop = topReads();
    Recorder& r = make<Recorder>();
    auto s = settings(kWindow | 0x5, r, 100);
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    ASSERT_TRUE(waitUntil([&] { return reads() == first + 1 && topReads() == firstTop + 1; }))
        << "the first poll checks at once";
    for (int period = 2; period <= 5; ++period) {
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(reads(), first + period - 1) << "not before the period is up";
        stepped.advance(100);
        ASSERT_TRUE(waitUntil([&] { return reads() == first + period; })) << period;
        ASSERT_TRUE(waitUntil([&] { return topReads() == firstTop + period; })) << period;
    }
    Bytes written = port->written();
    const Bytes state{0xFA, 0x01, 0x01, 0x02, 0x00, 0xD0, 0x12, 0x00, 0x00, 0xC0, 0xF5};
    const Bytes top{0xFA, 0x01, 0x01, 0x02, 0x00, 0xA0, 0x02, 0x00, 0xBE, 0x1E, 0xF5};
    EXPECT_NE(std::search(written.begin(), written.end(), state.begin(), state.end()),
              written.end());
    EXPECT_NE(std::search(written.begin(), written.end(), top.begin(), top.end()), written.end());

    ASSERT_EQ(TX_Cvt_SetCapture(cvt), 0);
    const int captured = reads();
    for (int i = 0; i < 3; ++i) {
        stepped.advance(100);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(reads(), captured) << "a capture pauses the checks";
    ASSERT_EQ(TX_Cvt_ReleaseCapture(cvt), 0);
    ASSERT_TRUE(waitUntil([&] { return reads() == captured + 1; })) << "its end wakes the worker";

    ASSERT_EQ(TX_Ctr_FindNotification(h, nullptr), 0);
    const int unset = reads();
    for (int i = 0; i < 3; ++i) {
        stepped.advance(100);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(reads(), unset) << "no settings, no checks";
    EXPECT_EQ(r.size(), 0u);
    // Closed on this clock, so the worker's last wait ends on it.
    EXPECT_EQ(TX_CloseHandle(h), 0);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
    cvt = nullptr;
    telvex::setClock(nullptr);
}

TEST_F(Notifications, ClockDriftOnceUntilItReturnsOrTheClockIsSet) {
    TX_HANDLE h = open(1);
    Recorder& r = make<Recorder>();
    auto s = settings(0x2, r, 20, 0, 60);
    ASSERT_TRUE(line->setClockDrift(1, 90));
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    ASSERT_TRUE(r.waitFor(2, 1));
    EXPECT_NEAR(static_cast<double>(r.last<std::uint64_t>(2)), 90.0, 1.0);
    EXPECT_NE(r.notes()[0].thread, std::this_thread::get_id()) << "delivered by the worker";
    const int reads = stateReads(1);
    ASSERT_TRUE(waitUntil([&] { return stateReads(1) >= reads + 5; }));
    EXPECT_EQ(r.count(2), 1u) << "none while it stays off";

    ASSERT_TRUE(line->setClockDrift(1, 0));
    ASSERT_TRUE(waitUntil([&] { return stateReads(1) >= reads + 10; }));
    EXPECT_EQ(r.count(2), 1u) << "coming back within the limit is not announced";
    ASSERT_TRUE(line->setClockDrift(1, -90));
    ASSERT_TRUE(r.waitFor(2, 2)) << "drifting off again is";

    TX_CtrClock off = localClock(std::time(nullptr) - 90);
    ASSERT_EQ(TX_Ctr_SetClock(h, &off), 0);
    ASSERT_TRUE(r.waitFor(2, 3)) << "setting the clock starts the drift state afresh";
    EXPECT_EQ(r.size(), 3u);
}

TEST_F(Notifications, KeyTopsOfBothDirectionBanks) {
    auto dorvel = controller(20, 2020, 0x27, 0x0001); // flag 0x01: a bank per direction
    line->addController(dorvel);
    ASSERT_TRUE(line->setKeyTop(20, 0, 5));
    ASSERT_TRUE(line->setKeyTop(20, 1, 7));
    TX_HANDLE h = open(20);
    Recorder& r = make<Recorder>();
    auto s = settings(0x4, r, 20);
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(20) >= 8; }));
    EXPECT_EQ(r.size(), 0u) << "the first read of a top is taken silently";

    ASSERT_TRUE(line->setKeyTop(20, 1, 9));
    ASSERT_TRUE(r.waitFor(3, 1));
    auto change = r.last<std::array<int32_t, 3>>(3);
    EXPECT_EQ(change, (std::array<int32_t, 3>{1, 9, 7}));
    ASSERT_TRUE(line->setKeyTop(20, 0, 0));
    ASSERT_TRUE(r.waitFor(3, 2));
    change = r.last<std::array<int32_t, 3>>(3);
    EXPECT_EQ(change, (std::array<int32_t, 3>{0, 0, 5}));
}

// An interleaved list is one list: only bank 0's top is watched, and a top not stored counts
// that bank's own records, half the key capacity.
TEST_F(Notifications, KeyTopOfAnInterleavedList) {
    auto dorvel = controller(21, 2021, 0x27, 0x0001);
    dorvel.versionReply = {0x1F, 0x00, 0x01, 0x00, 0x00}; // 2000 keys, 1000 a bank
    line->addController(dorvel);
    TX_HANDLE h = open(21);
    Recorder& r = make<Recorder>();
    auto s = settings(0x4, r, 20);
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(21) >= 4; }));
    ASSERT_TRUE(line->setKeyTop(21, 0, 7));
    ASSERT_TRUE(r.waitFor(3, 1));
    const auto change = r.last<std::array<int32_t, 3>>(3);
    EXPECT_EQ(change, (std::array<int32_t, 3>{0, 7, 1000}));
    for (const Bytes& rq : line->requests())
        EXPECT_FALSE(rq.size() > 3 && rq[1] == 21 && rq[3] == 1) << "bank 1 is not looked at";
}

TEST_F(Notifications, AddressChangeSilentControllerAndLostPort) {
    line->addController(controller(4, 1004));
    TX_HANDLE h1 = open(1), h3 = open(3), h4 = open(4);
    Recorder &r1 = make<Recorder>(), &r3 = make<Recorder>(), &r4 = make<Recorder>();
    auto s1 = settings(0x8 | 0x10 | 0x1, r1, 20);
    auto s3 = settings(0x10 | 0x1, r3, 20);
    auto s4 = settings(0x10 | 0x1, r4, 20);
    ASSERT_EQ(TX_Ctr_FindNotification(h1, &s1), 0);
    ASSERT_EQ(TX_Ctr_FindNotification(h3, &s3), 0);
    ASSERT_EQ(TX_Ctr_FindNotification(h4, &s4), 0);

    ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1001, 5), 0);
    ASSERT_TRUE(r1.waitFor(4, 1));
    EXPECT_EQ(r1.notes()[0].data, Bytes{5});

    ASSERT_TRUE(line->setSilent(3, true));
    const int to5 = stateReads(5), to4 = stateReads(4);
    ASSERT_TRUE(waitUntil([&] { return stateReads(5) >= to5 + 5 && stateReads(4) >= to4 + 5; }))
        << "the others are still polled";
    EXPECT_EQ(r3.size(), 0u) << "a controller that does not answer is no poll error";

    port->disconnect();
    ASSERT_TRUE(r4.waitFor(5, 1));
    EXPECT_EQ(r4.last<int32_t>(5), TX_E_COMMUNICATION);
    const std::size_t failures = r1.count(5) + r3.count(5) + r4.count(5);
    std::this_thread::sleep_for(1000ms);
    const std::size_t perSecond = r1.count(5) + r3.count(5) + r4.count(5) - failures;
    EXPECT_GT(perSecond, 3u);
    EXPECT_LE(perSecond, 3u * 12) << "a failed poll waits at least 100 ms: no spinning";
}

TEST_F(Notifications, ControllerQueueEmptiedBySettingsAgainDroppedAndPulled) {
    TX_HANDLE h = open(1);
    Puller& p = make<Puller>();
    p.handle = h;
    TX_CtrNotifySettings s{kWindow | kPull | 0x8, Puller::proc, &p, 0, 0, 0};
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1001, 5), 0); // queued; this thread does not pump yet
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    EXPECT_EQ(TX_Ctr_ProcessMessages(h, Recorder::proc, &p.got), 0);
    EXPECT_EQ(p.got.size(), 0u) << "settings given again empty the controller's queue";

    ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1001, 6), 0);
    EXPECT_EQ(TX_Ctr_ProcessMessages(h, nullptr, nullptr), 0) << "a null callback drops the queue";
    EXPECT_EQ(TX_Ctr_ProcessMessages(h, Recorder::proc, &p.got), 0);
    EXPECT_EQ(p.got.size(), 0u);

    ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1001, 7), 0);
    ASSERT_TRUE(pumpUntil([&] { return p.got.size() >= 1; })) << "invited, then pulled";
    EXPECT_GE(p.invitations.load(), 1);
    EXPECT_EQ(p.got.notes()[0].data, Bytes{7});

    TX_CtrNotifySettings windowOnly{kWindow | 0x8, Puller::proc, &p, 0, 0, 0};
    ASSERT_EQ(TX_Ctr_FindNotification(h, &windowOnly), 0);
    EXPECT_EQ(TX_Ctr_ProcessMessages(h, Recorder::proc, &p.got), 0) << "an empty queue is fine";
    ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1001, 8), 0);
    EXPECT_EQ(TX_Ctr_ProcessMessages(h, Recorder::proc, &p.got), TX_E_INVALIDARG)
        << "pulling needs the pull bit";

    TX_CtrNotifySettings noCallback{0x8, nullptr, nullptr, 0, 0, 0};
    TX_CtrNotifySettings outsideRing{0x1, Recorder::proc, &p.got, 1024, 0, 0};
    TX_CtrNotifySettings lastOfRing{0x1, Recorder::proc, &p.got, 1023, 0, 0};
    EXPECT_EQ(TX_Ctr_FindNotification(h, &noCallback), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_FindNotification(h, &outsideRing), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Ctr_FindNotification(h, &lastOfRing), 0);
    EXPECT_EQ(TX_Ctr_FindNotification(cvt, &lastOfRing), TX_E_INVALIDARG) << "not a controller";
    EXPECT_EQ(TX_Ctr_FindNotification(h, nullptr), 0);
    EXPECT_EQ(TX_Ctr_FindNotification(h, nullptr), 0) << "stopping twice is harmless";
}

// A caller that pulls later, as the usual one does: its callback only notes the invitation.
struct Invitations {
    std::atomic<int> count{0};
    std::atomic<int> others{0}; // kinds other than 0 never reach a pulling callback
    static void proc(int32_t kind, const void*, void* user) {
        auto* i = static_cast<Invitations*>(user);
        ++(kind == 0 ? i->count : i->others);
    }
};

// Notes how many checks a controller had had when its first new events were announced.
struct ChecksAtNotice {
    std::function<int()> checks;
    std::atomic<int> atNotice{-1};
    static void proc(int32_t kind, const void*, void* user) {
        auto* c = static_cast<ChecksAtNotice*>(user);
        int none = -1;
        if (kind == 1)
            c->atNotice.compare_exchange_strong(none, c->checks());
    }
};

// A pulling controller that does not pull at once is invited once for each new batch, and the
// worker goes on with the other controllers meanwhile; what it pulls later is every block, in
// order. Through the worker and through the window alike.
TEST_F(Notifications, APullingControllerIsInvitedOncePerBatchAndTheLineGoesOn) {
    struct Case {
        const char* what;
        std::uint32_t delivery;
    } cases[] = {{"on the worker", kPull}, {"through the window", kWindow | kPull}};
    constexpr std::uint32_t kPeriod = 50;
    TX_HANDLE h1 = open(1), h3 = open(3);
    for (const auto& c : cases) {
        Invitations& invited = make<Invitations>();
        ChecksAtNotice& second = make<ChecksAtNotice>();
        second.checks = [&] { return stateReads(3); };
        TX_CtrNotifySettings s1{c.delivery | 0x1, Invitations::proc, &invited, 0, kPeriod, 0};
        TX_CtrNotifySettings s3{0x1, ChecksAtNotice::proc, &second, 0, kPeriod, 0};
        ASSERT_EQ(TX_Ctr_ReadEventIdxs(h1, reinterpret_cast<int32_t*>(&s1.readIndex), nullptr), 0);
        ASSERT_EQ(TX_Ctr_ReadEventIdxs(h3, reinterpret_cast<int32_t*>(&s3.readIndex), nullptr), 0);
        ASSERT_EQ(TX_Ctr_FindNotification(h1, &s1), 0) << c.what;
        ASSERT_EQ(TX_Ctr_FindNotification(h3, &s3), 0) << c.what;

        ASSERT_TRUE(line->movePointers(1, 1));
        ASSERT_TRUE(pumpUntil([&] { return invited.count >= 1; })) << c.what;
        const int checks3 = stateReads(3);
        ASSERT_TRUE(pumpUntil([&] { return stateReads(3) >= checks3 + 10; }))
            << c.what << ": the other controller is still checked";
        EXPECT_EQ(invited.count.load(), 1) << c.what << ": one batch, one invitation";

        ASSERT_TRUE(line->movePointers(3, 2));
        const int afterMove = stateReads(3);
        ASSERT_TRUE(pumpUntil([&] { return second.atNotice >= 0; })) << c.what;
        // Every check the line got after the move finds the events: the first one announces
        // them.
        EXPECT_LE(second.atNotice - afterMove, 1) << c.what << ": within its period";

        // Two more batches, each after its own check.
        for (int events = 2; events <= 3; ++events) {
            ASSERT_TRUE(line->movePointers(1, events));
            ASSERT_TRUE(pumpUntil([&] { return invited.count >= events; })) << c.what;
        }
        const int checks1 = stateReads(1);
        ASSERT_TRUE(pumpUntil([&] { return stateReads(1) >= checks1 + 5; })) << c.what;
        EXPECT_EQ(invited.count.load(), 3) << c.what;
        EXPECT_EQ(invited.others.load(), 0) << c.what;

        Recorder& pulled = make<Recorder>();
        ASSERT_EQ(TX_Ctr_ProcessMessages(h1, Recorder::proc, &pulled), 0);
        const auto notes = pulled.notes();
        ASSERT_EQ(notes.size(), 3u) << c.what;
        std::int32_t write = static_cast<std::int32_t>(s1.readIndex);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(notes[i].kind, 1);
            TX_CtrNewEvents e{};
            std::memcpy(&e, notes[i].data.data(), sizeof e);
            EXPECT_EQ(e.newCount, i + 1) << c.what << ", block " << i;
            EXPECT_EQ(e.previousWriteIndex, write) << c.what << ", block " << i;
            EXPECT_EQ(e.writeIndex, write + i + 1) << c.what << ", block " << i;
            write = e.writeIndex;
        }
        const int afterPull = stateReads(1);
        ASSERT_TRUE(pumpUntil([&] { return stateReads(1) >= afterPull + 5; })) << c.what;
        EXPECT_EQ(invited.count.load(), 3) << c.what << ": nothing left, no invitation";
        ASSERT_TRUE(line->movePointers(1, 1));
        ASSERT_TRUE(pumpUntil([&] { return invited.count >= 4; }))
            << c.what << ": a new batch after the pull is announced";

        ASSERT_EQ(TX_Ctr_FindNotification(h1, nullptr), 0);
        ASSERT_EQ(TX_Ctr_FindNotification(h3, nullptr), 0);
    }
}

// The same for a converter that pulls: a controller lost and found again makes two batches and
// two invitations, while the address poll and the controllers' checks go on.
TEST_F(Notifications, APullingConverterIsInvitedOncePerBatchAndTheLineGoesOn) {
    line->addController(controller(0, 1000));
    line->addController(controller(2, 1002));
    TX_HANDLE h3 = open(3);
    Invitations& invited = make<Invitations>();
    Recorder& r3 = make<Recorder>();
    TX_CvtNotifySettings s{kPull | 0x1, Invitations::proc, &invited, 100, 3};
    auto s3 = settings(0x1, r3, 50);
    ASSERT_EQ(TX_Ctr_ReadEventIdxs(h3, reinterpret_cast<int32_t*>(&s3.readIndex), nullptr), 0);
    ASSERT_EQ(TX_Cvt_FindNotification(cvt, &s), 0);
    ASSERT_EQ(TX_Ctr_FindNotification(h3, &s3), 0);
    auto versionsTo = [&](std::uint8_t address) {
        int n = 0;
        for (const Bytes& rq : line->requests())
            n += rq == Bytes{0x01, address, 0x09};
        return n;
    };
    // The first pass fills the table silently; address 3 is polled in every cycle after it.
    ASSERT_TRUE(waitUntil([&] { return versionsTo(3) >= 2; }));
    ASSERT_EQ(invited.count.load(), 0);

    ASSERT_TRUE(line->setSilent(1, true));
    ASSERT_TRUE(waitUntil([&] { return invited.count >= 1; })) << "lost";
    ASSERT_TRUE(line->setSilent(1, false));
    ASSERT_TRUE(waitUntil([&] { return invited.count >= 2; })) << "found again";
    const int polled = versionsTo(3);
    ASSERT_TRUE(waitUntil([&] { return versionsTo(3) >= polled + 3; })) << "the scan goes on";
    ASSERT_TRUE(line->movePointers(3, 1));
    ASSERT_TRUE(r3.waitFor(1, 1)) << "and the controllers' checks";
    EXPECT_EQ(invited.count.load(), 2);
    EXPECT_EQ(invited.others.load(), 0);

    Recorder& pulled = make<Recorder>(true);
    ASSERT_EQ(TX_Cvt_ProcessMessages(cvt, Recorder::proc, &pulled), 0);
    const auto notes = pulled.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].kind, 2);
    EXPECT_EQ(notes[1].kind, 1);
    for (const Note& n : notes) {
        TX_CtrScanInfo info{};
        std::memcpy(&info, n.data.data(), sizeof info);
        EXPECT_EQ(info.address, 1);
    }
    ASSERT_EQ(TX_Cvt_FindNotification(cvt, nullptr), 0);
}

TEST_F(Notifications, ConverterQueueKeptAcrossSettingsAndScanErrorsPulled) {
    TX_HANDLE failing = openFailingScan(line);
    Recorder& r = make<Recorder>(true);
    TX_CvtNotifySettings s{0x1 | 0x4 | kWindow, Recorder::proc, &r, 0, 0};
    ASSERT_EQ(TX_Cvt_FindNotification(failing, &s), 0);
    ASSERT_TRUE(waitUntil([&] {
        return TX_Cvt_ProcessMessages(failing, Recorder::proc, &r) == TX_E_INVALIDARG;
    })) << "a failed scan step is queued";
    ASSERT_EQ(TX_Cvt_FindNotification(failing, &s), 0); // wakes the worker: it fails again
    EXPECT_EQ(TX_Cvt_ProcessMessages(failing, Recorder::proc, &r), TX_E_INVALIDARG)
        << "settings given again keep the converter's queue";
    TX_CvtNotifySettings pulled{0x1 | 0x4 | kPull, Recorder::proc, &r, 0, 0};
    ASSERT_EQ(TX_Cvt_FindNotification(failing, &pulled), 0);
    ASSERT_TRUE(waitUntil([&] {
        TX_Cvt_ProcessMessages(failing, Recorder::proc, &r);
        return r.count(4) >= 2;
    }));
    EXPECT_EQ(r.last<int32_t>(4), TX_E_COMMUNICATION);
    EXPECT_EQ(r.count(0), 0u) << "the window is kept: no invitation on the worker";
    EXPECT_EQ(TX_Cvt_ProcessMessages(failing, nullptr, nullptr), 0);
    EXPECT_EQ(TX_Cvt_FindNotification(failing, nullptr), 0);

    TX_CvtNotifySettings noCallback{0x4, nullptr, nullptr, 0, 0};
    EXPECT_EQ(TX_Cvt_FindNotification(failing, &noCallback), TX_E_INVALIDARG);
    EXPECT_EQ(TX_CloseHandle(failing), 0);

    // Without a window, a pulling converter is invited on the worker.
    TX_HANDLE second = openFailingScan(line);
    Puller& p = make<Puller>();
    p.handle = second;
    p.converter = true;
    TX_CvtNotifySettings invited{0x4 | 0x1 | kPull, Puller::proc, &p, 0, 0};
    ASSERT_EQ(TX_Cvt_FindNotification(second, &invited), 0);
    ASSERT_TRUE(waitUntil([&] { return p.got.count(4) >= 1; }));
    EXPECT_GE(p.invitations.load(), 1);
    EXPECT_NE(p.got.notes()[0].thread, std::this_thread::get_id());
    EXPECT_EQ(TX_Cvt_FindNotification(second, nullptr), 0);
    EXPECT_EQ(TX_CloseHandle(second), 0);
}

// A pull cut short by an abort leaves its blocks queued, and the caller is invited for them again
// as the header promises, through the worker or through the window alike (the window pumped
// until the invitation comes).
TEST_F(Notifications, AnAbortWhilePullingIsAFailureForTheConverterAndAnAbortForTheController) {
    struct Case {
        const char* what;
        std::uint32_t delivery;
        std::uint8_t address, newAddress; // of the controller with factory number 1001
    } cases[] = {{"on the worker", kPull, 1, 5}, {"through the window", kWindow | kPull, 5, 6}};
    for (const Case& c : cases) {
        TX_HANDLE h = open(c.address);
        Invitations& invited = make<Invitations>();
        TX_CtrNotifySettings s{c.delivery | 0x8, Invitations::proc, &invited, 0, 0, 0};
        ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0) << c.what;
        ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1001, c.newAddress), 0) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return invited.count == 1; })) << c.what;
        EventFd abort;
        TX_CvtWaitSettings w = wait;
        w.abortEvent = abort.handle();
        ASSERT_EQ(TX_Cvt_SetWaitSettings(cvt, &w), 0);
        abort.set();
        std::atomic<bool> held{false}, done{false};
        std::thread holder([&] {
            telvex::CQConverter::Locked l(object(), false);
            held = true;
            while (!done)
                std::this_thread::sleep_for(1ms);
        });
        ASSERT_TRUE(waitUntil([&] { return held.load(); })) << c.what;
        Recorder& r = make<Recorder>();
        EXPECT_EQ(TX_Cvt_ProcessMessages(cvt, Recorder::proc, &r), TX_E_FAIL) << c.what;
        EXPECT_EQ(TX_Ctr_ProcessMessages(h, Recorder::proc, &r), TX_E_ABORT) << c.what;
        done = true;
        holder.join();
        EXPECT_TRUE(pumpUntil([&] { return invited.count == 2; }))
            << c.what << ": the block the pull left is announced again";
        pumpFor(100ms);
        EXPECT_EQ(invited.count.load(), 2) << c.what << ": once";
        EXPECT_EQ(invited.others.load(), 0) << c.what;
        ASSERT_EQ(TX_Cvt_SetWaitSettings(cvt, &wait), 0); // no abort event any more
        EXPECT_EQ(TX_Ctr_ProcessMessages(h, Recorder::proc, &r), 0) << c.what;
        EXPECT_EQ(r.count(4), 1u) << c.what;
        EXPECT_EQ(r.last<std::uint8_t>(4), c.newAddress) << c.what;
        ASSERT_EQ(TX_CloseHandle(h), 0); // the next case's handle is told the next move
    }
}

// Reads the new events, then closes its controller and the converter from the callback.
struct Closer {
    TX_HANDLE cvt = nullptr, h = nullptr;
    std::atomic<int> read{-1};
    std::atomic<bool> done{false};
    std::thread::id thread;
    static void proc(int32_t kind, const void*, void* user) {
        auto* c = static_cast<Closer*>(user);
        if (kind != 1 || c->done)
            return;
        int32_t w = -1;
        c->read = TX_Ctr_ReadEventIdxs(c->h, &w, nullptr) == 0 ? w : -2;
        c->thread = std::this_thread::get_id();
        TX_CloseHandle(c->h);
        TX_CloseHandle(c->cvt);
        c->done = true;
    }
};

TEST_F(Notifications, CallbacksReadEventsCloseAndReleaseTheConverter) {
    struct Case {
        const char* what;
        std::uint32_t delivery;
    } cases[] = {{"on the worker", 0}, {"through the window", kWindow}};
    for (const auto& c : cases) {
        if (!cvt) {
            port->AddRef(); // the converter's own reference
            cvt = telvex_testing::openPlain(port, wait);
            ASSERT_NE(cvt, nullptr);
        }
        TX_HANDLE h = open(1);
        Closer& closer = make<Closer>();
        closer.cvt = cvt;
        closer.h = h;
        const std::int32_t w = [&] {
            int32_t i = -1;
            TX_Ctr_ReadEventIdxs(h, &i, nullptr);
            return i;
        }();
        TX_CtrNotifySettings s{
            c.delivery | 0x1, Closer::proc, &closer, static_cast<std::uint32_t>(w), 20, 0};
        ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0) << c.what;
        ASSERT_TRUE(line->movePointers(1, 3));
        ASSERT_TRUE(pumpUntil([&] { return closer.done.load(); })) << c.what;
        EXPECT_EQ(closer.read.load(), w + 3) << c.what;
        EXPECT_EQ(closer.thread == std::this_thread::get_id(), c.delivery == kWindow) << c.what;
        EXPECT_TRUE(waitUntil([] { return telvex::CTxLib::registeredCount() == 0; }))
            << c.what << ": both went";
        cvt = nullptr;
    }
}

TEST_F(Notifications, CallerAndWorkerShareTheLine) {
    line->addController(controller(4, 1004));
    Recorder& r = make<Recorder>();
    TX_HANDLE hs[3] = {open(1), open(3), open(4)};
    for (TX_HANDLE h : hs) {
        auto s = settings(0x1, r, 5);
        ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    }
    for (int i = 0; i < 100; ++i) {
        TX_CtrClock c{};
        ASSERT_EQ(TX_Ctr_GetClock(hs[1], &c), 0) << i;
        ASSERT_EQ(TX_Ctr_SetElectroPower(hs[0], i % 2), 0) << i;
        if (i % 10 == 0)
            line->movePointers(4, 1);
    }
    auto announced = [&] {
        int n = 0;
        for (const auto& note : r.notes()) {
            TX_CtrNewEvents e{};
            std::memcpy(&e, note.data.data(), sizeof e);
            n += e.newCount;
        }
        return n;
    };
    // Ten moves of controller 4 and the hundred power switches controller 1 logs as events.
    EXPECT_TRUE(waitUntil([&] { return announced() == 110; })) << announced();
}

TEST_F(Notifications, SettingsChangedWhileDelivering) {
    TX_HANDLE h = open(1);
    Recorder &a = make<Recorder>(), &b = make<Recorder>();
    auto sa = settings(0x1, a, 2);
    auto sb = settings(kPull | 0x1, b, 2);
    std::atomic<bool> stop{false};
    std::thread events([&] {
        while (!stop) {
            line->movePointers(1, 1);
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const TX_CtrNotifySettings* choice[] = {&sa, &sb, nullptr};
        ASSERT_EQ(TX_Ctr_FindNotification(h, choice[i % 3]), 0);
        if (i % 3 == 1)
            TX_Ctr_ProcessMessages(h, Recorder::proc, &b);
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    events.join();
    EXPECT_GT(a.count(1), 0u);
    EXPECT_EQ(TX_CloseHandle(h), 0);
}

TEST_F(Notifications, CloseDuringAPollReturnsOnceTheWorkerDroppedIt) {
    TX_HANDLE h = checkUnderWay(3);
    EXPECT_EQ(TX_CloseHandle(h), 0);
    const int afterClose = requestsTo(3);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(requestsTo(3), afterClose) << "nothing is sent for a closed controller";
}

// The line scan's table: 255 until a search pass ran, 0 after one and without a scan.
TEST_F(Notifications, ScanStateFollowsTheFoundControllerTable) {
    int32_t state = -1;
    ASSERT_EQ(TX_Cvt_GetScanCtrsState(cvt, &state), 0);
    EXPECT_EQ(state, 0) << "no table";
    TX_HANDLE failing = openFailingScan(line);
    Recorder& r = make<Recorder>(true);
    TX_CvtNotifySettings s{0x1, Recorder::proc, &r, 0, 0};
    ASSERT_EQ(TX_Cvt_FindNotification(failing, &s), 0);
    ASSERT_EQ(TX_Cvt_GetScanCtrsState(failing, &state), 0);
    EXPECT_EQ(state, 255) << "its search pass never completes";
    ASSERT_EQ(TX_Cvt_FindNotification(cvt, &s), 0);
    EXPECT_TRUE(waitUntil([&] { return TX_Cvt_GetScanCtrsState(cvt, &state) == 0 && state == 0; }));
    ASSERT_EQ(TX_Cvt_FindNotification(cvt, nullptr), 0);
    EXPECT_EQ(TX_CloseHandle(failing), 0);
}

// A close that may not wait: the worker in the middle of a check is left to end by itself, and
// it does so without touching the converter again.
TEST_F(Notifications, AWorkerNotEndedWithinTheCloseWaitEndsAlone) {
    TX_HANDLE h = checkUnderWay(3);
    EXPECT_EQ(object().Close(0), 0);
    const int afterClose = requestsTo(3);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(requestsTo(3), afterClose) << "the closed converter's worker sends nothing more";
    TX_CtrClock c{};
    EXPECT_NE(TX_Ctr_GetClock(h, &c), 0) << "its port is gone";
    EXPECT_EQ(TX_CloseHandle(h), 0);
}

// An invalid write pointer is no news: nothing is counted from it and nothing is written back.
TEST_F(Notifications, AnInvalidWritePointerIsNoNewEvent) {
    auto& e = *line->controllerAt(1); // no worker yet: the test may still write the memory
    e.memory[(0xD0u << 16) | 9] = 13; // not the start of a record
    TX_HANDLE h = open(1);
    Recorder& r = make<Recorder>();
    auto s = settings(0x1, r, 10);
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    const int reads = stateReads(1);
    ASSERT_TRUE(waitUntil([&] { return stateReads(1) >= reads + 5; }));
    EXPECT_EQ(r.size(), 0u);
    for (const Bytes& rq : line->requests())
        EXPECT_FALSE(rq.size() > 2 && rq[0] == 0x01 && rq[2] == 0x03) << "no memory write";
    ASSERT_TRUE(line->movePointers(1, 1)); // record 1 -> 2: valid again
    ASSERT_TRUE(r.waitFor(1, 1));
    EXPECT_EQ(r.last<TX_CtrNewEvents>(1).writeIndex, 2);
}

// Bytes nobody reads do not keep the worker awake: the wait on the port is level-triggered.
TEST_F(Notifications, StrayInputDoesNotKeepTheWorkerBusy) {
    TX_HANDLE h = open(1);
    Recorder& r = make<Recorder>();
    auto s = settings(0x1, r, 5000); // no exchange of the worker's own clears the port for long
    ASSERT_EQ(TX_Ctr_FindNotification(h, &s), 0);
    ASSERT_TRUE(waitUntil([&] { return stateReads(1) >= 1; }));
    auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    const double start = cpu();
    port->arriveUnasked({0x11, 0x22, 0x33});
    std::this_thread::sleep_for(1000ms);
    EXPECT_LT(cpu() - start, 300.0) << "ms of processor time in a second";
    std::uint32_t waiting = 1;
    ASSERT_EQ(port->InCount(&waiting), 0);
    EXPECT_EQ(waiting, 0u) << "the worker dropped what nobody reads";
}
