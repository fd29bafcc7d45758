/*
 * Exercises the TX_Cvt calls against an emulated controller line, so a result can be checked both
 * in what the caller gets back and in what the port and controllers saw. A request goes from the
 * API call through the in-process port to the line emulator, whose injected faults shape the
 * reply. Timeouts run on a virtual clock, while the tests with a second thread use real time. The
 * Converter tests work on a ready handle and mostly call wake() first, because waking a sleeping
 * line costs extra frames that would upset request counts. The Opening tests build their own line
 * and port and track who owns the port reference.
 */
#include "Fixtures.h"
#include "TxLib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace testing_support;
using emu::Bytes;

namespace {
// Returns the last n bytes, or the whole buffer when it is shorter. The min keeps the start
// iterator from falling before begin().
Bytes tail(const Bytes& b, std::size_t n) {
    return Bytes(b.end() - std::min(n, b.size()), b.end());
}
} // namespace

class Converter : public LineTest {};

TEST_F(Converter, GoldenPowerFramesReachTheController) {
    wake();
    const uint8_t on[] = {0x01, 0x03, 0x10, 0x01};
    ASSERT_EQ(TX_Cvt_Send(cvt, on, sizeof on), 0);
    // The frame is 0xFA, the payload, one check byte and 0xF5. Only the last 7 bytes are compared
    // because wake() may already have written to the port. The second payload byte is the
    // controller address, here 3.
    EXPECT_EQ(tail(port->written(), 7), (Bytes{0xFA, 0x01, 0x03, 0x10, 0x01, 0x11, 0xF5}));
    EXPECT_TRUE(line->controllerAt(3)->powerOn);
    uint8_t ack[16];
    int32_t n = -1;
    ASSERT_EQ(TX_Cvt_Receive(cvt, ack, sizeof ack, 6, &n), 0);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(ack[4], 'U');
    EXPECT_EQ(ack[5], 'U');

    const uint8_t off[] = {0x01, 0x03, 0x10, 0x00};
    // Exec does in one call what Send and Receive did above, with the same minimum reply length of
    // 6.
    ASSERT_EQ(TX_Cvt_Exec(cvt, off, sizeof off, ack, sizeof ack, 6, &n), 0);
    EXPECT_EQ(tail(port->written(), 7), (Bytes{0xFA, 0x01, 0x03, 0x10, 0x00, 0x10, 0xF5}));
    EXPECT_FALSE(line->controllerAt(3)->powerOn);
}

TEST_F(Converter, ControllerInformationRequests) {
    uint8_t type = 0;
    uint16_t serial = 0, version = 0;
    int32_t lines = -1, flags = -1;
    ASSERT_EQ(TX_Cvt_GetCtrInfoNorm(cvt, 3, &type, &serial, &version, &lines, &flags), 0);
    EXPECT_EQ(type, 0x25);
    EXPECT_EQ(serial, 1003);
    EXPECT_EQ(version, 0x0602);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(TX_Cvt_GetCtrInfoNorm(cvt, 3, nullptr, nullptr, nullptr, nullptr, nullptr), 0)
        << "every output is optional";

    uint8_t address = 0;
    ASSERT_EQ(TX_Cvt_GetCtrInfoBySn(cvt, 1003, &type, &address, &version, &lines, &flags), 0);
    EXPECT_EQ(address, 3);
    EXPECT_EQ(type, 0x25);

    char text[32];
    int32_t length = -1;
    ASSERT_EQ(TX_Cvt_GetCtrInfoLine(cvt, 1003, 1, text, sizeof text, &length), 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "second line");
    // The same call with room for 5 characters must fail instead of cutting the text short.
    EXPECT_EQ(TX_Cvt_GetCtrInfoLine(cvt, 1003, 0, text, 5, &length), TX_E_BUFFER_TOO_SMALL);

    int32_t rb = -1, wb = -1;
    ASSERT_EQ(TX_Cvt_GetCtrInfoAdv(cvt, 3, &type, &serial, &version, &flags, &rb, &wb), 0);
    EXPECT_EQ(rb, 0) << "a plain converter reports no block sizes";
    EXPECT_EQ(wb, 0);

    uint8_t v[5] = {9, 9, 9, 9, 9};
    // The preset reply differs from the 9s in v, so a match proves that all five bytes came from
    // the controller.
    line->controllerAt(1)->versionReply = {0x1F, 0x02, 0x03, 0x04, 0x05};
    ASSERT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), 0);
    EXPECT_EQ(Bytes(v, v + 5), (Bytes{0x1F, 0x02, 0x03, 0x04, 0x05}));
    // v still holds the previous version here, so the zeros expected next show that a failed call
    // leaves no stale data behind.
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 9, v, nullptr), TX_E_NO_ANSWER) << "nobody at 9";
    EXPECT_EQ(Bytes(v, v + 5), Bytes(5, 0)) << "the output is cleared first";
}

TEST_F(Converter, LineFaultsAndRetries) {
    wake();
    struct Case {
        const char* what;
        emu::Faults faults;
        int32_t expected;
        int requests; // frames the line saw
    };
    // With the default of three tries, two refusals leave one try to succeed, while three use them
    // all up and the refusal itself becomes the result.
    emu::Faults refuseTwice;
    refuseTwice.refuse = 2;
    emu::Faults refuseAlways;
    refuseAlways.refuse = 3;
    emu::Faults silentOnce;
    silentOnce.silent = 1;
    emu::Faults silent;
    silent.silent = 3;
    emu::Faults badCheck;
    badCheck.badCheck = 1;
    emu::Faults noise;
    // The leading noise holds a stray end byte 0xF5 with no frame start before it. The trailing
    // noise starts a frame that never ends, and the next case must still succeed with a single
    // request.
    noise.noiseBefore = {0x00, 0xF5, 0x42, 0xFF};
    noise.noiseAfter = {0xFA, 0x01, 0x13};
    emu::Faults split;
    split.splitChunk = 1;
    emu::Faults endless;
    endless.endless = true;
    Case cases[] = {
        {"refused twice, then done", refuseTwice, 0, 3},
        {"refused on every try", refuseAlways, TX_E_CTR_REFUSED, 3},
        {"one lost reply is repeated", silentOnce, 0, 2},
        {"no answer at all", silent, TX_E_NO_ANSWER, 3},
        {"wrong check byte is not repeated", badCheck, TX_E_BAD_ANSWER, 1},
        {"noise around the reply", noise, 0, 1},
        {"reply in one-byte pieces", split, 0, 1},
        {"a frame that never ends", endless, TX_E_BAD_ANSWER, 1},
    };
    for (const auto& c : cases) {
        {
            // The inner block drops the lock before the API call, so the emulator's mutex is not
            // held while the line is working.
            std::lock_guard g(line->mutex());
            line->faults() = c.faults;
        }
        int before = line->requestCount();
        uint8_t v[5];
        EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), c.expected) << c.what;
        EXPECT_EQ(line->requestCount() - before, c.requests) << c.what;
        std::lock_guard g(line->mutex());
        // Faults are cleared after every case so that unused ones, such as leftover refusals,
        // cannot leak into the next.
        line->faults() = {};
    }
}

TEST_F(Converter, NoAnswerCostsTheTimeoutOnVirtualTime) {
    wake();
    line->faults().silent = 3;
    uint32_t start = time.clock().tick();
    uint8_t v[5];
    // Real time is measured as well: the 150 ms must pass on the virtual clock without the test
    // actually sleeping for long.
    auto real = std::chrono::steady_clock::now();
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), TX_E_NO_ANSWER);
    EXPECT_EQ(time.clock().tick() - start, 3u * 50u) << "three tries of 50 ms";
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(1));
}

TEST_F(Converter, ZeroOrNegativeTriesNeverLeaveAnUndefinedResult) {
    wake();
    // 0xFFFFFFFF is -1 when read as signed, so no try is ever made and each call must return its
    // preset failure. Zero cannot be used to get here, because the settings turn it into the
    // default of 3.
    TX_CvtWaitSettings w{50, 0xFFFFFFFFu, nullptr, 0, 0};
    ASSERT_EQ(TX_Cvt_SetWaitSettings(cvt, &w), 0);
    int before = line->requestCount();
    uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), TX_E_FAIL);
    uint8_t type;
    EXPECT_EQ(TX_Cvt_GetCtrInfoNorm(cvt, 1, &type, nullptr, nullptr, nullptr, nullptr), TX_E_FAIL);
    EXPECT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1001, 5), TX_E_FAIL);
    uint8_t reply[8];
    const uint8_t rq[] = {0x01, 0x01, 0x09};
    EXPECT_EQ(TX_Cvt_Exec(cvt, rq, 3, reply, 8, 0, nullptr), TX_E_FAIL);
    EXPECT_EQ(line->requestCount(), before) << "nothing was sent";
}

TEST_F(Converter, TickWrapDuringAWaitStillTimesOut) {
    // Puts the tick at 0xFFFFFFEB. A 100 ms wait begun there ends at 0x4F, so a plain comparison
    // of end against start would go wrong. wake() has to finish before the wrap for the last check
    // to hold.
    time.clock().advance(0xFFFFFFFFu - time.clock().tick() - 20); // 20 ms before the wrap
    wake();
    line->faults().silent = 1;
    uint8_t v[5];
    // Settings passed with the call replace the stored ones for that call: one try of 100 ms
    // instead of three of 50.
    TX_CvtWaitSettings once{100, 1, nullptr, 0, 0};
    uint32_t start = time.clock().tick();
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, &once), TX_E_NO_ANSWER);
    // Unsigned subtraction gives the elapsed time modulo 2^32, so it stays 100 across the wrap.
    EXPECT_EQ(uint32_t(time.clock().tick() - start), 100u);
    EXPECT_LT(time.clock().tick(), start) << "the counter wrapped during the wait";
}

TEST_F(Converter, FirstFrameWakesASleepingLine) {
    // No wake() here, since the wake-up itself is under test. Frames 1 and 2 go unanswered, frame
    // 3 gets an answer, and the clean copy makes 4.
    line->faults().answerFrom = 2; // the line answers from the third frame on
    uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), 0);
    // The first write, repeats until the line answers, then one clean copy after the pause.
    EXPECT_EQ(line->requestCount(), 4);
    EXPECT_EQ(port->speed(), 19200u);
    EXPECT_EQ(port->eventChar(), 0xF5);
}

TEST_F(Converter, WaitSettingsDefaultsAndRoundTrip) {
    TX_CvtWaitSettings w{};
    ASSERT_EQ(TX_Cvt_GetWaitSettings(cvt, &w), 0);
    EXPECT_EQ(w.replyTimeout, 50u);
    EXPECT_EQ(w.tries, 3u);
    EXPECT_EQ(w.reserved, 0u) << "the fourth value is neither stored nor used";
    EXPECT_EQ(w.checkPeriod, 100);
    // Zeros are replaced on storing, and not always by the values a fresh converter has: the
    // timeout becomes 1500 rather than 50, and the check period -1 rather than 100. A null abort
    // event becomes the converter's own descriptor, and the 77 is dropped.
    TX_CvtWaitSettings zeros{0, 0, nullptr, 77, 0};
    ASSERT_EQ(TX_Cvt_SetWaitSettings(cvt, &zeros), 0);
    ASSERT_EQ(TX_Cvt_GetWaitSettings(cvt, &w), 0);
    EXPECT_EQ(w.replyTimeout, 1500u);
    EXPECT_EQ(w.tries, 3u);
    EXPECT_EQ(reinterpret_cast<intptr_t>(w.abortEvent), object().ownAbortFd());
    EXPECT_EQ(w.reserved, 0u);
    EXPECT_EQ(w.checkPeriod, -1);
    TX_CvtWaitSettings badEvent{0, 0, reinterpret_cast<void*>(intptr_t{987654}), 0, 0};
    EXPECT_EQ(TX_Cvt_SetWaitSettings(cvt, &badEvent), TX_E_INVALIDARG);
}

TEST_F(Converter, WaitSettingsAreNeverSeenHalfApplied) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (uint32_t i = 1; !stop; ++i) {
            // Alternates between 200 and 100 and puts the same number in three fields, so a reader
            // that sees two different numbers has caught a mix of two writes.
            uint32_t v = 100 + (i % 2) * 100;
            TX_CvtWaitSettings w{v, v, nullptr, 0, static_cast<int32_t>(v)};
            TX_Cvt_SetWaitSettings(cvt, &w);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        TX_CvtWaitSettings w{};
        ASSERT_EQ(TX_Cvt_GetWaitSettings(cvt, &w), 0);
        // The initial settings are 50, 3 and 100, which do not match each other and would look
        // like a torn read. The writer never stores 50, so this skips nothing else.
        if (w.replyTimeout == 50)
            continue; // not yet changed
        EXPECT_EQ(w.tries, w.replyTimeout);
        EXPECT_EQ(static_cast<uint32_t>(w.checkPeriod), w.replyTimeout);
    }
    stop = true;
    writer.join();
}

TEST_F(Converter, AbortEventEndsAWaitForTheLockHeldByAnotherThread) {
    wake();
    EventFd abort;
    TX_CvtWaitSettings w{50, 3, abort.handle(), 0, 100};
    ASSERT_EQ(TX_Cvt_SetWaitSettings(cvt, &w), 0);
    // held makes sure the other thread owns the lock before the caller starts. release keeps it
    // owned until after the abort has been checked, so the caller cannot have returned by getting
    // the lock.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        telvex::CQConverter::Locked l(object(), false);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held)
        std::this_thread::yield();
    // 1 marks a call that has not returned yet.
    std::atomic<int32_t> result{1};
    std::thread caller([&] { result = TX_Cvt_Clear(cvt); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), 1) << "the caller must be blocked on the lock";
    auto start = std::chrono::steady_clock::now();
    abort.set();
    caller.join();
    EXPECT_EQ(result.load(), TX_E_ABORT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    release = true;
    holder.join();
    // The event is still signalled and the lock is free again. One silent reply forces a real
    // wait, which must end with the abort rather than with a timeout and a repeat.
    line->faults().silent = 1;
    uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), TX_E_ABORT)
        << "a signalled abort event also ends every reply wait";
}

TEST_F(Converter, AddressChanges) {
    wake();
    int before = line->requestCount();
    // Changing by address is refused for an old address of 3, while 255 is accepted further down.
    // 255 is never valid as the new address, and serial number 0 is refused too.
    EXPECT_EQ(TX_Cvt_SetCtrAddr(cvt, 3, 5), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_SetCtrAddr(cvt, 255, 255), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 0, 5), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1003, 255), TX_E_INVALIDARG);
    EXPECT_EQ(line->requestCount(), before) << "refused before any traffic";

    ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt, 1003, 7), 0);
    EXPECT_EQ(line->controllerBySerial(1003)->address, 7);

    auto fresh = controller(255, 2000, 0x27);
    line->addController(fresh);
    ASSERT_EQ(TX_Cvt_SetCtrAddr(cvt, 255, 9), 0);
    auto* moved = line->controllerBySerial(2000);
    EXPECT_EQ(moved->address, 9);
    // Model 5 writes memory with command 3: clock page and both EEPROM banks carry the address.
    auto reqs = line->requests();
    bool sawClockWrite = false;
    // Looks for the clock page write only: it goes to the old address 0xFF and carries the new
    // address 9 as its last byte. The EEPROM writes are not checked here.
    for (const auto& r : reqs)
        if (r == Bytes{0x01, 0xFF, 0x03, 0x00, 0xD0, 0x01, 0x00, 0x20, 0x09})
            sawClockWrite = true;
    EXPECT_TRUE(sawClockWrite);
}

TEST_F(Converter, ReceiveAndExecCopyRules) {
    wake();
    const uint8_t rq[] = {0x01, 0x01, 0x09}; // version: 10-byte reply
    uint8_t big[32];
    int32_t n = 0;
    // Each Receive below needs its own Send, because a reply is used up even when Receive rejects
    // it. The quiet line at the end depends on that.
    ASSERT_EQ(TX_Cvt_Send(cvt, rq, 3), 0);
    EXPECT_EQ(TX_Cvt_Receive(cvt, big, sizeof big, 0, nullptr), TX_E_BAD_ANSWER)
        << "without a length the reply must fill the buffer";
    ASSERT_EQ(TX_Cvt_Send(cvt, rq, 3), 0);
    uint8_t small[4];
    EXPECT_EQ(TX_Cvt_Receive(cvt, small, sizeof small, 0, &n), TX_E_BAD_ANSWER);
    EXPECT_EQ(n, 10) << "the length of the reply that did not fit";
    ASSERT_EQ(TX_Cvt_Send(cvt, rq, 3), 0);
    EXPECT_EQ(TX_Cvt_Receive(cvt, small, sizeof small, 0, nullptr), 0) << "first 4 bytes";
    EXPECT_EQ(small[1], 0x01);
    ASSERT_EQ(TX_Cvt_Send(cvt, rq, 3), 0);
    EXPECT_EQ(TX_Cvt_Receive(cvt, big, sizeof big, 11, &n), TX_E_BAD_ANSWER) << "minimum length";

    // Exec differs from Receive here: when the 10-byte reply does not fit, Receive reports 10, but
    // Exec leaves the length as it was.
    n = -5;
    EXPECT_EQ(TX_Cvt_Exec(cvt, rq, 3, small, sizeof small, 0, &n), TX_E_BAD_ANSWER);
    EXPECT_EQ(n, -5) << "left unchanged";
    EXPECT_EQ(TX_Cvt_Exec(cvt, rq, 3, big, sizeof big, 0, &n), 0);
    EXPECT_EQ(n, 10);
    // With no buffer at all, Exec succeeds and still reports the length.
    EXPECT_EQ(TX_Cvt_Exec(cvt, rq, 3, nullptr, 0, 0, &n), 0);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(TX_Cvt_Receive(cvt, big, sizeof big, 0, &n), TX_E_NO_ANSWER) << "quiet line";
}

TEST_F(Converter, PayloadLimit) {
    wake();
    Bytes payload(256, 0x01);
    auto before = port->written().size();
    EXPECT_EQ(TX_Cvt_Send(cvt, payload.data(), 256), 0);
    EXPECT_GT(port->written().size(), before);
    before = port->written().size();
    // One byte over the limit of 256 must be refused before anything reaches the port.
    payload.push_back(0x01);
    EXPECT_EQ(TX_Cvt_Send(cvt, payload.data(), 257), TX_E_MESSAGE_TOO_LARGE);
    EXPECT_EQ(port->written().size(), before) << "nothing written";
}

TEST_F(Converter, PortFailureReachesTheCallerWithItsCode) {
    wake();
    port->disconnect();
    uint8_t v[5];
    // A dead port must surface as a communication error and not be mistaken for a controller that
    // does not answer.
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), TX_E_COMMUNICATION);
    EXPECT_EQ(TX_Cvt_Clear(cvt), TX_E_COMMUNICATION);
}

// Opening: fall-backs and port ownership.
class Opening : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TX_Initialize(0), 0); }
    void TearDown() override { TX_Finalyze(); }
    // As a member, the virtual clock is in place before SetUp and outlives TearDown, so it covers
    // both library start and shutdown.
    VirtualTime time;
};

TEST_F(Opening, DorvelTypeOnASerialPortThatRefuses230400FallsBackToPlain) {
    auto line = std::make_shared<emu::LineEmulator>();
    auto* port = emu::InProcessPort::create(line, 1);
    // A successful open takes over the caller's reference and closing the handle drops it. This
    // second reference keeps the port alive for the checks after opening: the count goes from 2 to
    // 1, and the final Release ends it.
    port->AddRef();
    port->refuseSpeed(230400);
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portHandle = port;
    p.cvtType = 2;
    TX_HANDLE h = nullptr;
    TX_CvtInfo info{};
    // Filled with x so that the empty string expected later must have been written by the open
    // call.
    char16_t text[8] = u"xxxxxxx";
    info.text = text;
    info.textSize = 8;
    ASSERT_EQ(TX_Cvt_Open(&h, &p, &info), 0);
    EXPECT_EQ(info.cvtType, 1);
    EXPECT_EQ(info.speed, 19200u);
    EXPECT_EQ(info.serialNumber, 0u);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(port->speed(), 19200u);
    EXPECT_EQ(port->eventChar(), 0xF5);
    TX_CloseHandle(h);
    EXPECT_EQ(portRefs(port), 1u);
    port->Release();
}

TEST_F(Opening, ProbeWithoutAnswerOnAHandedInPortFailsAndLeavesThePortOpen) {
    // The emulated line's converter is a plain one: it ignores the text probe.
    auto line = std::make_shared<emu::LineEmulator>();
    auto* port = emu::InProcessPort::create(line, 1);
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portHandle = port;
    p.cvtType = 2;
    // Starts as a non-null value so the test can tell that a failed open resets the handle.
    TX_HANDLE h = reinterpret_cast<TX_HANDLE>(1);
    EXPECT_EQ(TX_Cvt_Open(&h, &p, nullptr), TX_E_NO_ANSWER);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(portRefs(port), 1u) << "a failed open never closes the caller's port";
    port->Release();
}

TEST_F(Opening, DetachHandsThePortBack) {
    auto line = std::make_shared<emu::LineEmulator>();
    auto* port = emu::InProcessPort::create(line, 1);
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portHandle = port;
    p.cvtType = 1;
    TX_HANDLE h = nullptr;
    ASSERT_EQ(TX_Cvt_Open(&h, &p, nullptr), 0);
    void* back = nullptr;
    // A rejected detach must leave the handle usable, as the next call relies on it.
    EXPECT_EQ(TX_Cvt_DettachPort(h, nullptr), TX_E_INVALIDARG);
    ASSERT_EQ(TX_Cvt_DettachPort(h, &back), 0);
    EXPECT_EQ(back, port);
    EXPECT_EQ(portRefs(port), 1u) << "the caller owns the returned port";
    // Detaching ends the handle, so there is nothing left to close and only the port remains to be
    // released.
    EXPECT_EQ(TX_CloseHandle(h), TX_E_INVALIDARG) << "the handle is gone after detaching";
    EXPECT_EQ(TX_Cvt_DettachPort(h, &back), TX_E_INVALIDARG);
    port->Release();
}

TEST_F(Opening, ArgumentChecksAndSeams) {
    TX_HANDLE h = nullptr;
    TX_CvtOpenParams none{};
    EXPECT_EQ(TX_Cvt_Open(nullptr, &none, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_Open(&h, nullptr, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_Open(&h, &none, nullptr), TX_E_INVALIDARG) << "neither name nor handle";
    TX_CvtOpenParams missing{};
    missing.portType = 1;
    missing.portName = u"/dev/telvex-no-such-port";
    missing.cvtType = 1;
    EXPECT_EQ(TX_Cvt_Open(&h, &missing, nullptr), TX_E_PORT_NOT_EXISTS);
    auto line = std::make_shared<emu::LineEmulator>();
    auto* port = emu::InProcessPort::create(line, 3);
    TX_CvtOpenParams proxy{};
    proxy.portType = 3;
    proxy.portHandle = port;
    proxy.cvtType = 2;
    proxy.proxyCode = "secret";
    EXPECT_EQ(TX_Cvt_Open(&h, &proxy, nullptr), TX_E_NO_ANSWER) << "no proxy answers CONN";
    // As with the failed probe, the reference stays with the caller, who must release it.
    EXPECT_EQ(portRefs(port), 1u);
    port->Release();
}
