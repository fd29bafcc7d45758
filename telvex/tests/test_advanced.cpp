// Converters of the Dorvel family in advanced mode on an in-process line, on virtual time:
// frames, controller requests, the converter's own requests and the controller bitmap, and
// controllers opened and used through them.
#include "Boundary.h"
#include "Fixtures.h"
#include "TelvexCvt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace testing_support;
using emu::Bytes;

namespace {
constexpr std::uint8_t kOmbrel = 1; // model 2 with the power output
constexpr std::uint8_t kDorvel = 5; // model 5, two information lines

// Valid only as a converter's first frame, because the sequence number 1 and the sum that covers
// it are part of these bytes.
const Bytes kBitmapWire{0x20, 0xC2, 0x72, 0xC2, 0xCF, 0xCB, 0xCA, 0xCA, 0xCA, 0xCA, 0xCA, 0x0D};

// Looks at the payload alone, so it recognises the request under any sequence number and on any
// channel.
bool isBitmap(const emu::AdvancedRequest& r) {
    return r.payload == Bytes{0x20, 0, 0, 0, 0, 0, 0, 0};
}
} // namespace

// A converter of the family in advanced mode, with a controller of model 2 and one of model 5.
class Advanced : public DorvelLineTest {
protected:
    Advanced() : DorvelLineTest(TX_CvtModeAdvanced) {}
    void addControllers(emu::LineEmulator& l) override {
        l.addController(controller(kOmbrel, 1001));
        auto d = controller(kDorvel, 1005, 0x27, 0x0102);
        d.infoLines = {"Dorvel hall", "second"};
        d.infoFlags = 1;
        l.addController(d);
    }
    // The test's converter, opened.
    TX_HANDLE cvt() {
        // Opened at the first call and kept after that. A failed opening is reported without
        // ending the test, so the result can be null and the tests check it first. A test that
        // wants cvt() to work on a new line has to clear cvt_.
        if (!cvt_) {
            EXPECT_EQ(open(&cvt_), 0);
        }
        return cvt_;
    }
    // The handle is taken as a TxObject first and then cast down; the cast of a reference throws
    // if the object is of another type. The tests hold a Locked around the calls they make through
    // this reference.
    telvex::CTelvexCvt& object() {
        return dynamic_cast<telvex::CTelvexCvt&>(*static_cast<telvex::TxObject*>(cvt()));
    }
    emu::FrameFaults& frames() { return line->converter().frames; }
    // Gives the requests seen so far as a copy, which a test can go on reading while more requests
    // are made.
    std::vector<emu::AdvancedRequest> requests() { return line->advancedRequests(); }
    TX_HANDLE controllerAt(std::uint8_t address, TX_CtrInfo* info = nullptr) {
        TX_HANDLE h = nullptr;
        EXPECT_EQ(TX_Ctr_Open(&h, cvt(), address, 0, info), 0);
        return h;
    }

    TX_HANDLE cvt_ = nullptr;
};

TEST_F(Advanced, OpeningOnChannel5AsksForTheBitmap) {
    TX_HANDLE h = cvt();
    ASSERT_NE(h, nullptr);
    Bytes written = port->written();
    ASSERT_GE(written.size(), 3u);
    // The first three bytes are the probe, so the comparison starts behind them and also shows
    // that nothing follows the bitmap request.
    EXPECT_EQ(Bytes(written.begin() + 3, written.end()), kBitmapWire)
        << "after the probe, the bitmap as the converter's first frame";
    telvex::adv::Bitmap bitmap{};
    {
        // Opening does not hand out its bitmap, so the test asks for one more. The block releases
        // the lock before the exports are called again.
        telvex::CQConverter::Locked l(object());
        ASSERT_EQ(object().RequestCtrBitmap(&bitmap), 0);
    }
    EXPECT_EQ(telvex::adv::answeringAddresses(bitmap), std::vector<std::uint8_t>{kDorvel})
        << "address 1 lies below the bitmap";
    TX_CvtInfo info{};
    ASSERT_EQ(TX_Cvt_GetInformation(h, &info), 0);
    EXPECT_EQ(info.mode, TX_CvtModeAdvanced);
    EXPECT_EQ(port->speed(), 230400u) << "advanced mode keeps the text line's speed";

    // Another channel: no bitmap at opening, and the frames carry that channel.
    model.channel = 7;
    // The opened converter stays on its old line; the new line, with its own port, shows only what
    // the converter on channel 7 does.
    newLine();
    TX_HANDLE on7 = nullptr;
    ASSERT_EQ(open(&on7, nullptr, 7), 0);
    EXPECT_EQ(port->written().size(), 3u) << "the probe only";
    std::uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(on7, kDorvel, v, nullptr), 0);
    EXPECT_EQ(requests().back().channel, 7);
    TX_CloseHandle(on7);
}

TEST_F(Advanced, TheBitmapWaits15SecondsATryAndRepeatsItsOneFrame) {
    struct Case {
        const char* what;
        std::uint32_t delay;
        int silent;
        std::int32_t expected;
        int requests;
        std::uint32_t elapsed; // at least
    } cases[] = {
        {"14 s late", 14000, 0, 0, 1, 14000},
        {"16 s late: the first frame's reply answers the second try", 16000, 0, 0, 2, 16000},
        {"silent", 0, 3, TX_E_NO_ANSWER, 3, 45000},
    };
    // A try lasts 15 s. A reply after 14 s meets the first try; one after 16 s comes 1 s into the
    // second, so two requests have been seen. Three silent tries make 3 * 15 = 45 s. The time is
    // read from the virtual clock, and is a lower bound because opening does more than this one
    // request.
    for (const auto& c : cases) {
        model.frames.bitmapDelayMs = c.delay;
        model.frames.silent = c.silent;
        newLine();
        TX_HANDLE h = nullptr;
        const std::uint32_t start = time.clock().tick();
        EXPECT_EQ(open(&h), c.expected) << c.what;
        EXPECT_GE(time.clock().tick() - start, c.elapsed) << c.what;
        auto seen = requests();
        ASSERT_EQ(static_cast<int>(seen.size()), c.requests) << c.what;
        for (const auto& r : seen) {
            EXPECT_TRUE(isBitmap(r)) << c.what;
            // This differs from controller requests, whose repeats are new frames with new
            // numbers. Because the frame is the same, a late reply to the first one still fits the
            // second try.
            EXPECT_EQ(r.sequence, 1) << c.what << ": every try sends the same frame";
        }
        if (h)
            TX_CloseHandle(h);
        else
            EXPECT_EQ(portRefs(port), 1u) << "a handed-in port is left open";
    }
    model.frames = {};
}

TEST_F(Advanced, ControllerRequestFaults) {
    ASSERT_NE(cvt(), nullptr);
    struct Case {
        const char* what;
        std::function<void(emu::FrameFaults&)> fault;
        std::uint8_t address;
        std::int32_t expected;
        int requests;
    } cases[] = {
        {"answered", [](auto&) {}, kDorvel, 0, 1},
        {"02 H C ends with tries left", [](auto& f) { f.notFound = 1; }, kDorvel,
         TX_E_CTR_NOT_FOUND, 1},
        {"02 H x", [](auto& f) { f.unknownError = 1; }, kDorvel, TX_E_CVT_UNKNOWN, 1},
        {"a wrong sum", [](auto& f) { f.badSum = 1; }, kDorvel, TX_E_BAD_ANSWER, 1},
        {"a sum of 0", [](auto& f) { f.zeroSum = 1; }, kDorvel, TX_E_BAD_ANSWER, 1},
        {"the last group unfinished", [](auto& f) { f.partialGroup = 1; }, kDorvel, TX_E_BAD_ANSWER,
         1},
        {"one silence is repeated", [](auto& f) { f.silent = 1; }, kDorvel, 0, 2},
        {"silence", [](auto& f) { f.silent = 3; }, kDorvel, TX_E_NO_ANSWER, 3},
        {"a reply in 3-byte pieces", [](auto& f) { f.splitChunk = 3; }, kDorvel, 0, 1},
        {"text before the frame takes its place", [](auto& f) { f.before = "BUSY\r\n"; }, kDorvel,
         TX_E_BAD_ANSWER, 1},
        {"bytes after the frame wait for later", [](auto& f) { f.after = "late\r\n"; }, kDorvel, 0,
         1},
        {"nobody at the address: bit 7 of byte 5", [](auto&) {}, 9, TX_E_CTR_NOT_FOUND, 1},
    };
    // The rows share one converter. Only silence is repeated, up to three tries; an answer that is
    // wrong or reports an error ends the request at once. The text left over by the "late" row is
    // followed by a row that still gets its own result.
    for (const auto& c : cases) {
        {
            // The line's mutex is held so that clearing the old faults and setting the new one is
            // a single change for the emulator.
            std::lock_guard g(line->mutex());
            frames() = {};
            c.fault(frames());
        }
        const std::size_t before = requests().size();
        std::uint8_t v[5];
        EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt(), c.address, v, nullptr), c.expected) << c.what;
        auto seen = requests();
        ASSERT_EQ(seen.size() - before, static_cast<std::size_t>(c.requests)) << c.what;
        // Starts at the second request of this row and compares each with the one before. The cast
        // lets the number wrap from 255 to 0.
        for (std::size_t i = before + 1; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].sequence, static_cast<std::uint8_t>(seen[i - 1].sequence + 1))
                << c.what << ": a repeat is a new frame";
        // The rows that expect 0 all ask kDorvel, so its version is the one to compare with.
        if (c.expected == 0) {
            const auto& reply = line->controllerAt(kDorvel)->versionReply;
            EXPECT_EQ(Bytes(v, v + 5), Bytes(reply.begin(), reply.end())) << c.what;
        }
    }
}

TEST_F(Advanced, RefusalsAreRepeatedWithNewFramesAndTheFormsFollowTheCommand) {
    TX_HANDLE ombrel = controllerAt(kOmbrel);
    ASSERT_NE(ombrel, nullptr);
    // One refusal uses up one of the three tries, and the second is acknowledged.
    line->faults().refuse = 1;
    ASSERT_EQ(TX_Ctr_SetElectroPower(ombrel, 1), 0) << "data 55 after one refusal";
    EXPECT_TRUE(line->controllerAt(kOmbrel)->powerOn);
    EXPECT_EQ(requests().back().payload, (Bytes{0x1F, 0, 0, 0, 0x10, kOmbrel, 0, 0, 0x01}))
        << "the long form";
    // Three refusals use up all tries, so the refusal itself becomes the result. None is left over
    // for the lock opened below.
    line->faults().refuse = 3;
    const std::size_t before = requests().size();
    EXPECT_EQ(TX_Ctr_SetElectroPower(ombrel, 0), TX_E_CTR_REFUSED);
    auto seen = requests();
    ASSERT_EQ(seen.size() - before, 3u);
    EXPECT_NE(seen[before].sequence, seen[before + 1].sequence);
    EXPECT_NE(seen[before + 1].sequence, seen[before + 2].sequence);

    ASSERT_EQ(TX_Ctr_OpenLock(ombrel, 3), 0);
    EXPECT_EQ(requests().back().payload, (Bytes{0x1F, 0, 0, 0, 0x07, kOmbrel, 3, 3}))
        << "the short form";
    std::uint8_t b[4];
    std::int32_t n = 0;
    // After the command and the controller's address come the memory number, the page, the count 4
    // and the memory address 0x0040, high byte first.
    ASSERT_EQ(TX_Ctr_ReadData(ombrel, 1, 0x40, 4, b, &n, nullptr, nullptr), 0);
    EXPECT_EQ(requests().back().payload,
              (Bytes{0x1F, 0, 0, 0, 0x02, kOmbrel, 1, 0xA0, 4, 0x00, 0x40}));
    TX_CloseHandle(ombrel);
}

TEST_F(Advanced, SendReceiveAndExec) {
    ASSERT_NE(cvt(), nullptr);
    const Bytes version{0x1F, 0, 0, 0, 0x09, kDorvel, 0, 0};
    std::uint8_t buffer[512];
    std::int32_t n = 0;
    ASSERT_EQ(TX_Cvt_Send(cvt(), version.data(), 8), 0);
    ASSERT_EQ(TX_Cvt_Receive(cvt(), buffer, sizeof buffer, 0, &n), 0);
    // The caller gets the decoded frame without its type byte: 4 + 4 + 5 = 13 bytes, so the
    // version starts at index 8.
    ASSERT_EQ(n, 13) << "header, reply bytes 4 to 7, five data bytes";
    EXPECT_EQ(buffer[8], 0x1F);

    frames().before = "HELLO\r\n";
    ASSERT_EQ(TX_Cvt_Send(cvt(), version.data(), 8), 0);
    ASSERT_EQ(TX_Cvt_Receive(cvt(), buffer, sizeof buffer, 0, &n), 0);
    // The length 8 is given so that the expected string keeps its zero byte: seven characters of
    // text and the zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n)),
              std::string("HELLO\r\n\0", 8))
        << "text in place of the frame, with a zero byte after it";
    frames().before.clear();
    // Nothing was sent since the last receive, so a frame still waiting behind the text would be
    // returned here instead of the error.
    EXPECT_EQ(TX_Cvt_Receive(cvt(), buffer, sizeof buffer, 0, &n), TX_E_NO_ANSWER)
        << "the frame after the text was dropped with the rest of that reply";

    const char info[] = "i\r\n";
    const std::size_t before = port->written().size();
    ASSERT_EQ(TX_Cvt_Send(cvt(), info, 3), 0) << "bytes above 0x20 are text for the converter";
    // Exactly the three bytes were added: no type byte, groups or sum, and not the zero at the end
    // of the literal.
    EXPECT_EQ(port->written().size(), before + 3);
    ASSERT_EQ(TX_Cvt_Receive(cvt(), buffer, sizeof buffer, 0, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n)),
              emu::joined(emu::infoReply(line->converter(), 2)) + std::string(1, '\0'));

    // The reply has 13 bytes, so a minimum of 9 is met and one of 14 is not.
    ASSERT_EQ(TX_Cvt_Exec(cvt(), version.data(), 8, buffer, sizeof buffer, 9, &n), 0);
    EXPECT_EQ(n, 13);
    EXPECT_EQ(TX_Cvt_Exec(cvt(), version.data(), 8, buffer, sizeof buffer, 14, &n), TX_E_BAD_ANSWER)
        << "shorter than the minimum";

    struct Payload {
        const char* what;
        std::size_t length;
        std::int32_t expected;
    } payloads[] = {{"under 4 bytes", 3, TX_E_INVALIDARG},
                    {"256 bytes", 256, 0},
                    {"257 bytes", 257, TX_E_MESSAGE_TOO_LARGE}};
    // 256 bytes are the upper limit even though the length byte is then 0. A payload outside the
    // limits must be refused before anything reaches the port.
    for (const auto& p : payloads) {
        Bytes payload(p.length, 0x00);
        payload[0] = 0x1F;
        const std::size_t sent = port->written().size();
        EXPECT_EQ(TX_Cvt_Send(cvt(), payload.data(), static_cast<std::int32_t>(p.length)),
                  p.expected)
            << p.what;
        EXPECT_EQ(port->written().size() > sent, p.expected == 0) << p.what;
    }
}

TEST_F(Advanced, InformationOfTheControllersOnTheLine) {
    ASSERT_NE(cvt(), nullptr);
    std::uint8_t type = 0, address = 0;
    std::uint16_t serial = 0, version = 0;
    // Values that the controller does not report, so that an output left unwritten would be
    // noticed.
    std::int32_t lines = -7, flags = -1;
    ASSERT_EQ(TX_Cvt_GetCtrInfoBySn(cvt(), 1005, &type, &address, &version, &lines, &flags), 0);
    EXPECT_EQ(type, 0x27);
    EXPECT_EQ(address, kDorvel);
    EXPECT_EQ(version, 0x0102);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(flags, 1);
    char text[32];
    std::int32_t length = 0;
    // Line numbers start at 0, so 1 is the second line.
    ASSERT_EQ(TX_Cvt_GetCtrInfoLine(cvt(), 1005, 1, text, sizeof text, &length), 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "second");
    // "Dorvel hall" has 11 characters, so a buffer of 5 is refused rather than filled with a part
    // of the text. The three calls after it fail on their arguments: a negative line, no buffer,
    // no size.
    EXPECT_EQ(TX_Cvt_GetCtrInfoLine(cvt(), 1005, 0, text, 5, &length), TX_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(TX_Cvt_GetCtrInfoLine(cvt(), 1005, -1, text, 5, &length), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_GetCtrInfoLine(cvt(), 1005, 0, nullptr, 5, &length), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_GetCtrInfoLine(cvt(), 1005, 0, text, 0, &length), TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_GetCtrInfoNorm(cvt(), kDorvel, &type, &serial, &version, &lines, &flags),
              TX_E_NOINTERFACE)
        << "the export stays a plain converter's";

    // The converter's own operation, as the opening of a controller calls it.
    auto norm = [&](std::uint8_t* block, std::int32_t size, std::int32_t* length) {
        // The operation is called on the object and not through an export, so the lock has to be
        // taken here. Its outputs are the variables above, which each call overwrites.
        return telvex::guarded([&] {
            telvex::CQConverter::Locked l(object());
            return object().GetCtrInfoNorm(kDorvel, &type, &serial, &version, &lines, &flags, block,
                                           size, length);
        });
    };
    std::uint8_t block[64];
    // Reset so that the checks below can tell a value written by this call from one left by the
    // request by serial number.
    lines = -7;
    type = 0;
    ASSERT_EQ(norm(block, sizeof block, &length), 0);
    EXPECT_EQ(type, 0x27);
    EXPECT_EQ(serial, 1005);
    EXPECT_EQ(version, 0x0102);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(lines, -7) << "the reply by address has no line count";
    // Both information lines arrive as one text, joined by CR LF and without one at the end: 11 +
    // 2 + 6 = 19 characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), static_cast<std::size_t>(length)),
              "Dorvel hall\r\nsecond");
    // Without an out length the text has to fill the buffer: 4 of the 19 characters do, while a
    // buffer of 64 would stay partly unfilled with no way to tell the caller.
    ASSERT_EQ(norm(block, 4, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "Dorv") << "exactly the size";
    EXPECT_EQ(norm(block, sizeof block, nullptr), TX_E_BAD_ANSWER)
        << "a text shorter than the buffer without an out length";
}

TEST_F(Advanced, AddressChanges) {
    ASSERT_NE(cvt(), nullptr);
    ASSERT_EQ(TX_Cvt_SetCtrAddrBySn(cvt(), 1005, 9), 0);
    EXPECT_EQ(line->controllerBySerial(1005)->address, 9);
    auto seen = requests();
    // Payload byte 4 holds the command, which is 0 in a bitmap request, so 0xF0 finds the address
    // change among them.
    auto at = std::find_if(seen.begin(), seen.end(),
                           [](const emu::AdvancedRequest& r) { return r.payload[4] == 0xF0; });
    ASSERT_NE(at, seen.end());
    // The serial number 1005 is 0x03ED and goes low byte first, as ED 03; the new address is the
    // last byte.
    EXPECT_EQ(at->payload, (Bytes{0x1F, 0, 0, 0, 0xF0, 0, 0xED, 0x03, 0x01, 9}));
    ASSERT_NE(at + 1, seen.end());
    EXPECT_TRUE(isBitmap(*(at + 1))) << "one bitmap request follows";

    line->addController(controller(255, 2000, 0x27));
    ASSERT_EQ(TX_Cvt_SetCtrAddr(cvt(), 255, 12), 0) << "its memory writes go in the short form";
    EXPECT_EQ(line->controllerBySerial(2000)->address, 12);
}

TEST_F(Advanced, TriesBelowOneAndOtherModes) {
    ASSERT_NE(cvt(), nullptr);
    // With these settings no try is made. The requests then end in TX_E_FAIL and not in
    // TX_E_NO_ANSWER, as there was no request to answer.
    TX_CvtWaitSettings none{50, 0xFFFFFFFFu, nullptr, 0, 0};
    ASSERT_EQ(TX_Cvt_SetWaitSettings(cvt(), &none), 0);
    const std::size_t before = port->written().size();
    std::uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt(), kDorvel, v, nullptr), TX_E_FAIL);
    EXPECT_EQ(TX_Cvt_GetCtrInfoBySn(cvt(), 1005, nullptr, nullptr, nullptr, nullptr, nullptr),
              TX_E_FAIL);
    {
        telvex::CQConverter::Locked l(object());
        EXPECT_EQ(object().RequestCtrBitmap(nullptr), TX_E_FAIL);
    }
    EXPECT_EQ(port->written().size(), before) << "no try, nothing sent";

    model.mode = 1;
    newLine();
    TX_HANDLE normal = nullptr;
    ASSERT_EQ(open(&normal), 0);
    // object() would give the converter in advanced mode, which cvt_ still holds, so the new
    // handle is cast here.
    auto& t = dynamic_cast<telvex::CTelvexCvt&>(*static_cast<telvex::TxObject*>(normal));
    telvex::CQConverter::Locked l(t);
    EXPECT_EQ(t.RequestCtrBitmap(nullptr), TX_E_NOINTERFACE);
}

TEST_F(Advanced, ControllersMoveMemoryInTheirBlocksAndSetTheirClock) {
    TX_CtrInfo info{};
    char16_t text[64];
    info.text = text;
    info.textSize = 64;
    TX_HANDLE dorvel = controllerAt(kDorvel, &info);
    ASSERT_NE(dorvel, nullptr);
    EXPECT_EQ(info.model, CtrModelDorvelNet);
    EXPECT_EQ(field(info.infoLineCount), 2) << "from the request by serial number";
    EXPECT_EQ(std::u16string(text), u"Dorvel hall\r\nsecond\r\n");
    // Block sizes are given in units of 8 bytes: 88 bytes are 11 units.
    EXPECT_EQ(info.readBlock8, 88 / 8);
    EXPECT_EQ(info.writeBlock8, 88 / 8);

    std::uint8_t data[200], back[200];
    for (int i = 0; i < 200; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    std::int32_t n = 0;
    const std::size_t before = requests().size();
    ASSERT_EQ(TX_Ctr_WriteData(dorvel, 0, 0x100, data, 200, &n, nullptr, nullptr), 0);
    EXPECT_EQ(n, 200);
    auto seen = requests();
    std::vector<int> blocks;
    // In a memory request, payload byte 8 is the number of bytes in the block. The 200 bytes split
    // into 88 + 88 + 24.
    for (std::size_t i = before; i < seen.size(); ++i)
        blocks.push_back(seen[i].payload[8]);
    EXPECT_EQ(blocks, (std::vector<int>{88, 88, 24}));
    ASSERT_EQ(TX_Ctr_ReadData(dorvel, 0, 0x100, 200, back, &n, nullptr, nullptr), 0);
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);

    TX_CtrClock set{1, 2031, 2, 28, 23, 59, 58};
    ASSERT_EQ(TX_Ctr_SetClock(dorvel, &set), 0);
    TX_CtrClock got{};
    ASSERT_EQ(TX_Ctr_GetClock(dorvel, &got), 0);
    EXPECT_EQ(std::memcmp(&got, &set, sizeof got), 0);

    TX_HANDLE ombrel = controllerAt(kOmbrel);
    ASSERT_NE(ombrel, nullptr);
    ASSERT_EQ(TX_Ctr_SetElectroPower(ombrel, 1), 0);
    EXPECT_EQ(requests().back().payload.size(), 9u) << "the long form";
    EXPECT_TRUE(line->controllerAt(kOmbrel)->powerOn);
    TX_CloseHandle(ombrel);
    TX_CloseHandle(dorvel);

    // Through a converter of another type, model 5 keeps its 96-byte blocks.
    model.type = 3;
    newLine();
    // Cleared so that the next cvt() opens a converter on the new line and does not return the one
    // on the old line.
    cvt_ = nullptr;
    ASSERT_NE(controllerAt(kDorvel, &info), nullptr);
    EXPECT_EQ(info.readBlock8, 96 / 8);
}
