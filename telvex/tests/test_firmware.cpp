// Firmware updates through the boot loaders, on virtual time: the codec's bytes as tables (checked
// against the emulator's own), controller updates in plain and advanced frames against the
// emulated boot loader with its faults, and converter updates through the converter's boot
// loader.
#include "AdvFrameCodec.h"
#include "BootLoaders.h"
#include "FirmwareCodec.h"
#include "Fixtures.h"
#include "TelvexCvt.h"

#include <gtest/gtest.h>

using namespace testing_support;
using emu::Bytes;

namespace {

// The two bytes differ, so a swapped order shows up: the request tables below carry it low byte
// first, as 0x34, 0x12.
constexpr std::uint16_t kSerial = 0x1234;

// What a progress callback got; the call numbered stopAt returns FALSE.
struct Progress {
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    // The largest size_t, a count that is never reached, so by default the update is not stopped.
    std::size_t stopAt = static_cast<std::size_t>(-1);
    // Static, to fit a plain callback pointer; the object arrives through user. The call is
    // recorded before the comparison, so calls count from 1: with stopAt 1 the first call already
    // returns FALSE and is still in the list.
    static TX_BOOL proc(std::int32_t done, std::int32_t total, void* user) {
        auto* p = static_cast<Progress*>(user);
        p->calls.emplace_back(done, total);
        return p->calls.size() < p->stopAt;
    }
};

// The offsets a dialogue of blocks of `block` bytes goes through, then (L, L).
std::vector<std::pair<std::int32_t, std::int32_t>> blocksOf(std::int32_t length,
                                                            std::int32_t block) {
    // For a length of 200 and blocks of 64 this gives offsets 0, 64, 128 and 192, each paired with
    // 200, and then (200, 200).
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    // The strict comparison keeps an exact multiple from giving the end twice: for 256 the loop
    // stops after 192.
    for (std::int32_t at = 0; at < length; at += block)
        out.emplace_back(at, length);
    out.emplace_back(length, length);
    return out;
}

// The default info equals the default text of CtrUpdate::update, so an unchanged loader accepts an
// unchanged update.
emu::CtrBootLoader loaderFor(const Bytes& image, std::string info = "v2") {
    emu::CtrBootLoader b;
    b.expected = image;
    b.block = 64;
    b.info = std::move(info);
    return b;
}

} // namespace

TEST(FirmwareCodec, FramesOfTheRequests) {
    // A byte 0xC0 becomes 0xDB 0xDC and a byte 0xDB becomes 0xDB 0xDD; a bare 0xC0 closes the
    // frame, and none opens it.
    EXPECT_EQ(telvex::fw::slipFrame(std::vector<std::uint8_t>{0xC0, 0xDB}.data(), 2),
              (Bytes{0xDB, 0xDC, 0xDB, 0xDD, 0xC0}));
    EXPECT_EQ(telvex::fw::converterProg(), (Bytes{0x50, 0x52, 0x4F, 0x47, 0xC0, 0x0D}));
    // The expected frames are written out as literals instead of being built with the codec, so a
    // change in the codec cannot alter both sides of the comparison.
    const Bytes plain = telvex::fw::progRequest(telvex::fw::plainBoot(), kSerial);
    EXPECT_EQ(telvex::frame::encode(plain.data(), plain.size()),
              (Bytes{0xFA, 0x20, 0x34, 0x12, 0xFE, 0x50, 0x52, 0x4F, 0x47, 0xE6, 0xF5}));
    const Bytes adv = telvex::fw::progRequest(telvex::fw::advancedBoot(), kSerial);
    EXPECT_EQ(telvex::adv::encodeFrame(adv.data(), adv.size(), 5, 1),
              (Bytes{0x1F, 0xCA, 0x72, 0xC6, 0xCF, 0xCB, 0xCB, 0xD8, 0x34, 0xCA, 0x7E, 0xCA, 0x50,
                     0x52, 0x4F, 0x47, 0x0D}));
    EXPECT_EQ(telvex::fw::checkRequest(telvex::fw::plainBoot(), kSerial),
              (Bytes{0x20, 0x34, 0x12, 0xF0, 0x01}));
    EXPECT_EQ(telvex::fw::checkRequest(telvex::fw::advancedBoot(), kSerial),
              (Bytes{0x1F, 0, 0, 0, 0xF0, 0x00, 0x34, 0x12, 0x01}));
    // Round trips through the emulator's reading of RFC 1055.
    for (const Bytes& block : {Bytes{}, Bytes{0xC0, 0xC0}, Bytes{0xDB, 0xDC, 0xDD, 0x01, 0xC0}}) {
        const Bytes framed = telvex::fw::slipFrame(block.data(), block.size());
        EXPECT_EQ(emu::slipDecode(framed), block);
    }
    // 0xDB may be followed only by 0xDC or 0xDD. The decoder must report failure here, which is
    // different from the valid empty block in the round trips above.
    EXPECT_FALSE(emu::slipDecode({0xDB, 0x01, 0xC0})) << "a broken escape";
}

// The same golden bytes as the emulated boot loaders read them.
TEST(FirmwareCodec, TheEmulatedBootLoadersTakeTheGoldenRequests) {
    // Builds a new emulator with one controller and one converter on each call, both with boot
    // loaders. The requests go straight into it without the library, so the golden bytes are
    // tested against the emulator alone.
    auto bus = [](int type, int mode) {
        auto line = std::make_unique<emu::LineEmulator>();
        emu::EmuController c;
        c.address = 3;
        c.serial = kSerial;
        c.bootLoader = loaderFor(emu::sampleControllerImage(100));
        line->addController(c);
        emu::ConverterModel m;
        m.type = type;
        m.mode = mode;
        m.boot.expected = emu::sampleConverterImage(184, 64).buffer;
        m.boot.block = 64;
        line->setConverter(m);
        return line;
    };
    // A delivery may come in several pieces; they are joined because only the content matters
    // here, not how it was split.
    auto joined = [](const emu::LineEmulator::Delivery& d) {
        Bytes all;
        for (const Bytes& p : d.pieces)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The same literal as in the previous test. If the frame changes, both tables have to change
    // together, or the codec and the emulator no longer agree.
    const Bytes plain{0xFA, 0x20, 0x34, 0x12, 0xFE, 0x50, 0x52, 0x4F, 0x47, 0xE6, 0xF5};
    auto line = bus(1, 1);
    EXPECT_FALSE(joined(line->receiveAt(plain.data(), plain.size(), 0)).empty());
    EXPECT_EQ(line->controllerBySerial(kSerial)->bootLoader->progs, 1);
    EXPECT_TRUE(line->controllerBySerial(kSerial)->bootLoader->running);

    const Bytes advanced{0x1F, 0xCA, 0x72, 0xC6, 0xCF, 0xCB, 0xCB, 0xD8, 0x34,
                         0xCA, 0x7E, 0xCA, 0x50, 0x52, 0x4F, 0x47, 0x0D};
    // The assignment destroys the first emulator, so a progs of 1 below comes from the advanced
    // frame and not from the plain one.
    line = bus(2, 2);
    EXPECT_FALSE(joined(line->receiveAt(advanced.data(), advanced.size(), 0)).empty());
    EXPECT_EQ(line->controllerBySerial(kSerial)->bootLoader->progs, 1);

    const Bytes prog{0x50, 0x52, 0x4F, 0x47, 0xC0, 0x0D};
    // These bytes go without the advanced framing although the converter is in that mode, and its
    // own boot loader answers. In "ASK40 0" the 40 is hexadecimal for the 64-byte block set in
    // bus(), and 0 is the number of the first block.
    const Bytes ask = joined(line->receiveAt(prog.data(), prog.size(), 0));
    EXPECT_EQ(std::string(ask.begin(), ask.end()), "ASK40 0\r\n");
    EXPECT_TRUE(line->converter().boot.active);
}

TEST(FirmwareCodec, AskRequestsAndTheirBounds) {
    // The first number is hexadecimal with up to eight digits, the second decimal with up to nine,
    // so both fit in 32 bits. "ASK10:999" thus gives 16 and 999. Noise in front is skipped, but a
    // missing number or one digit too many refuses the request.
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t length, block;
    } cases[] = {
        {"ASK40 0\r\n", true, 0x40, 0},
        {"ASK10:999", true, 16, 999},
        {"noise ASKff 12\r\n", true, 255, 12},
        {"ASKFFFFFFFF 999999999", true, 0xFFFFFFFF, 999999999},
        {"ASK 1", false, 0, 0},
        {"ASK40", false, 0, 0},
        {"ASK40 ", false, 0, 0},
        {"ASK123456789 1", false, 0, 0},
        {"ASK1 1234567890", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto a = telvex::fw::parseAsk(c.text);
        ASSERT_EQ(a.has_value(), c.ok) << c.text;
        if (a) {
            EXPECT_EQ(a->length, c.length) << c.text;
            EXPECT_EQ(a->block, c.block) << c.text;
        }
    }
    using R = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    // The offset is block number times length: 3 * 64 = 192, and 192 + 64 ends exactly at 256,
    // which is allowed. Block 4 would start at 256 and is refused.
    EXPECT_EQ(telvex::fw::askedRange({64, 3}, 256), (R{{192, 64}}));
    EXPECT_EQ(telvex::fw::askedRange({64, 4}, 256), R{});
    // In 32 bits the product would wrap to 1, and adding the length would wrap to 0, which looks
    // like a range inside the image. The check has to be made in wider arithmetic or without the
    // overflow.
    EXPECT_EQ(telvex::fw::askedRange({0xFFFFFFFF, 0xFFFFFFFF}, 256), R{}) << "no overflow";
}

TEST(FirmwareCodec, ImagesAndRepliesAsTables) {
    const Bytes c = emu::sampleControllerImage(100);
    auto image = telvex::fw::controllerImage(c.data(), 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->length, 100u);
    // Compares pointers: the result is a view into the caller's buffer, which therefore has to
    // outlive it.
    EXPECT_EQ(image->data, c.data());
    Bytes longer(30, 0xEE); // bytes in front of the image are not part of it
    // The image is located from the end of the buffer. With L = 100 in 130 bytes it starts at 130
    // - 100 = 30.
    longer.insert(longer.end(), c.begin(), c.end());
    image = telvex::fw::controllerImage(longer.data(), 130);
    ASSERT_TRUE(image) << "L within the buffer";
    EXPECT_EQ(image->data, longer.data() + 30);
    // Cutting four bytes off the front leaves L at 100 with only 96 bytes to hold it, so the start
    // would lie before the buffer.
    EXPECT_FALSE(telvex::fw::controllerImage(c.data() + 4, 96)) << "L beyond the buffer";
    EXPECT_FALSE(telvex::fw::controllerImage(c.data(), 4));
    EXPECT_FALSE(telvex::fw::controllerImage(nullptr, 100));

    const emu::SampleConverterImage s = emu::sampleConverterImage(184, 64);
    // A converter buffer yields two parts, the image that is sent in blocks and a trailer given as
    // pointer and length.
    auto cvt =
        telvex::fw::converterImage(s.buffer.data(), static_cast<std::int64_t>(s.buffer.size()));
    ASSERT_TRUE(cvt);
    EXPECT_EQ(cvt->image.length, 256u);
    EXPECT_EQ(Bytes(cvt->trailer, cvt->trailer + cvt->trailerLength), s.trailer);
    const Bytes tooLong{9, 0, 0, 0, 8, 0, 0, 0}; // T of 9 before an 8-byte footer
    EXPECT_FALSE(telvex::fw::converterImage(tooLong.data(), 8));
    EXPECT_FALSE(telvex::fw::converterImage(tooLong.data(), 4)) << "no footer";

    using K = telvex::fw::BootReply;
    // The reply's payload begins after 6 bytes in plain frames and after 8 in advanced ones, and
    // its first byte selects the kind. For a block request, three offset bytes follow, low byte
    // first, and then one length byte: 0x40, 0x01, 0x00, 64 reads as offset 0x140 and length 64. A
    // missing length gives ShortBlock, while a missing status after 255 gives Bad.
    struct Case {
        bool advanced;
        Bytes reply;
        K::Kind kind;
        std::uint32_t offset, length;
        std::uint8_t status;
    } cases[] = {
        {false, {0x20, 0x34, 0x12, 0xFE, 0, 0, 'B', 'O', 'O', 'T'}, K::Boot, 0, 0, 0},
        {false, {0x20, 0x34, 0x12, 0xFE, 0, 0, 1, 0x40, 0x01, 0x00, 64}, K::Block, 0x140, 64, 0},
        {false, {0x20, 0x34, 0x12, 0xFE, 0, 0, 1, 0x40, 0x01, 0x00}, K::ShortBlock, 0, 0, 0},
        {false, {0x20, 0x34, 0x12, 0xFE, 0, 0, 128}, K::AskAgain, 0, 0, 0},
        {false, {0x20, 0x34, 0x12, 0xFE, 0, 0, 255, 3}, K::Finished, 0, 0, 3},
        {false, {0x20, 0x34, 0x12, 0xFE, 0, 0, 255}, K::Bad, 0, 0, 0},
        {false, {0x20, 0x34, 0x12, 0xFE, 0, 0, 7}, K::Bad, 0, 0, 0},
        {false, {0x20, 0x34, 0x12, 0xFE, 0, 0}, K::Bad, 0, 0, 0},
        {true, {0, 0, 0, 0, 0xFE, 0, 0, 0, 'B', 'O', 'O', 'T'}, K::Boot, 0, 0, 0},
        {true, {0, 0, 0, 0, 0xFE, 0, 0, 0, 1, 2, 0, 0, 9}, K::Block, 2, 9, 0},
        {true, {0, 0, 0, 0, 0xFE, 0, 0, 0, 255, 0}, K::Finished, 0, 0, 0},
        {true, {0, 0, 0, 0, 0xFE, 0, 0, 0, 255}, K::Bad, 0, 0, 0},
        {true, {0, 0, 0, 0, 0xFE, 0, 0, 0, 2, 0, 0, 0, 0}, K::Info, 0, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& p = c.advanced ? telvex::fw::advancedBoot() : telvex::fw::plainBoot();
        const K r = telvex::fw::readBootReply(p, c.reply);
        EXPECT_EQ(r.kind, c.kind) << i;
        // Fields that do not belong to the kind must stay 0: the ShortBlock row carries offset
        // bytes, yet its offset is expected to be 0.
        EXPECT_EQ(r.offset, c.offset) << i;
        EXPECT_EQ(r.length, c.length) << i;
        EXPECT_EQ(r.status, c.status) << i;
    }
}

// Controller updates on a plain converter.
class CtrUpdate : public BusTest {
protected:
    // The buffer holds 216 bytes with the 200-byte image at its end. The tests compare with image,
    // so any of the 16 leading bytes reaching the boot loader would show up.
    void SetUp() override {
        BusTest::SetUp();
        buffer = Bytes(16, 0xEE); // before the image: not part of it
        const Bytes img = emu::sampleControllerImage(200);
        buffer.insert(buffer.end(), img.begin(), img.end());
        image = img;
    }
    // Returns the loader inside the line's own controller, not the argument. Tests read its
    // counters through this reference and assign to it to start afresh; it is valid until the
    // controller is removed.
    emu::CtrBootLoader& add(emu::CtrBootLoader b) {
        auto c = controller(3, kSerial);
        c.bootLoader = std::move(b);
        line->addController(c);
        return *line->controllerBySerial(kSerial)->bootLoader;
    }
    std::int32_t update(Progress* progress = nullptr, const char* text = "v2") {
        return TX_Cvt_UpdateCtrFirmware(cvt, kSerial, buffer.data(),
                                        static_cast<std::int32_t>(buffer.size()), text,
                                        progress ? Progress::proc : nullptr, progress);
    }
    // Sets how often a request is sent before it counts as unanswered; the emulator's counters see
    // each try. An ASSERT failing in here leaves only this helper, not the calling test.
    void tries(std::uint32_t n) {
        TX_CvtWaitSettings w{50, n, nullptr, 0, 0};
        ASSERT_EQ(TX_Cvt_SetWaitSettings(cvt, &w), 0);
    }

    Bytes buffer, image;
};

TEST_F(CtrUpdate, TheBootLoaderGetsTheImageWithProgressAndTheNewFirmwareAnswers) {
    emu::CtrBootLoader& b = add(loaderFor(image));
    Progress p;
    ASSERT_EQ(update(&p), 0);
    EXPECT_EQ(b.received, image);
    EXPECT_EQ(b.infoSeen, "v2");
    EXPECT_EQ(b.progs, 1);
    EXPECT_TRUE(b.finished);
    // Five calls for 200 bytes: the block at 192 has 8 bytes, and (200, 200) reports the end.
    EXPECT_EQ(p.calls, blocksOf(200, 64));
    EXPECT_EQ(b.checks, 1);

    // Through the controller's own export: its serial number.
    b = loaderFor(image);
    TX_HANDLE ctr = nullptr;
    ASSERT_EQ(TX_Ctr_Open(&ctr, cvt, 3, 0, nullptr), 0);
    ASSERT_EQ(TX_Ctr_UpdateFirmware(ctr, buffer.data(), static_cast<std::int32_t>(buffer.size()),
                                    "v2", nullptr, nullptr),
              0);
    EXPECT_EQ(b.received, image);
}

// The loader is already running and mixes its normal requests with repeated, short and bad ones.
// Comparing received with the image shows that no block is lost, doubled or misplaced on the way.
TEST_F(CtrUpdate, ARunningBootLoaderGetsNoProgAndRepliesOfEveryShapeAreMet) {
    emu::CtrBootLoader l = loaderFor(image);
    l.running = true;
    l.askAgainAt = 1;
    l.shortAt = 2;
    l.badAt = 0;
    l.shortReplyAt = 1;
    // A limited run of BOOT replies must be survived; the failure table below uses 1 << 30 for one
    // that does not end in time.
    l.stuckBoot = 30;
    emu::CtrBootLoader& b = add(l);
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(b.progs, 0) << "it runs already";
    EXPECT_EQ(b.received, image);
}

TEST_F(CtrUpdate, PlainWaitsThroughTenEmptyNextReplies) {
    tries(3);
    emu::CtrBootLoader l = loaderFor(image);
    // 27 unanswered requests use up nine NEXT, and the tenth gets its answer just before the
    // limit.
    l.silentNexts = 9 * 3; // nine NEXT of three tries each
    emu::CtrBootLoader& b = add(l);
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(b.progs, 1) << "in the first dialogue";
    b = loaderFor(image);
    // With one try each, 30 silent requests are enough for three dialogues of ten NEXT, so
    // starting again does not help.
    b.silentNexts = 10 * 3;
    tries(1);
    EXPECT_EQ(update(), TX_E_NO_ANSWER) << "the tenth empty one ends the dialogue";
}

TEST_F(CtrUpdate, FailuresAndTheirResults) {
    // Each fault changes the loader before it joins the line. Counts in the loader start at 0:
    // silentFrom = 2 lets the blocks at 0 and 64 through and falls silent at 128. The wrong-image
    // row alters the loader's expected copy, not the buffer that is sent.
    struct Case {
        const char* what;
        std::function<void(emu::CtrBootLoader&)> fault;
        std::uint32_t tries;
        std::int32_t result;
    } cases[] = {
        {"a block one byte beyond the image", [](auto& b) { b.pastEnd = true; }, 3, TX_E_FILESIZE},
        {"a boot loader that never starts", [](auto& b) { b.progAfter = -1; }, 3, TX_E_BOOTLOADER},
        {"it starts at the third PROG", [](auto& b) { b.progAfter = 2; }, 3, 0},
        {"an image other than the expected one", [](auto& b) { b.expected[5] ^= 1; }, 2, TX_E_FAIL},
        {"silence from the third block", [](auto& b) { b.silentFrom = 2; }, 1, TX_E_NO_ANSWER},
        {"the new firmware never answers", [](auto& b) { b.checksIgnored = -1; }, 3,
         TX_E_NO_FIRMWARE_START},
        {"it answers the fifth check", [](auto& b) { b.checksIgnored = 4; }, 3, 0},
        {"stuck on BOOT", [](auto& b) { b.stuckBoot = 1 << 30; }, 1, TX_E_BAD_ANSWER},
    };
    for (const auto& c : cases) {
        // Takes the previous row's controller off the line, so the lookup by serial in add() finds
        // the new one. That also ends the previous row's reference b.
        line->removeController(kSerial);
        emu::CtrBootLoader l = loaderFor(image);
        c.fault(l);
        emu::CtrBootLoader& b = add(l);
        tries(c.tries);
        EXPECT_EQ(update(), c.result) << c.what;
        if (c.result == TX_E_NO_FIRMWARE_START) {
            // 57 requests: the counter sees the tries, not the checks.
            EXPECT_EQ(b.checks, 19 * 3) << "19 checks of 3 tries";
        }
        if (c.result == TX_E_BOOTLOADER) {
            EXPECT_EQ(b.progs, 3) << "one PROG an attempt";
        }
    }
}

TEST_F(CtrUpdate, TheChecksWaitThroughTheRestart) {
    emu::CtrBootLoader l = loaderFor(image);
    l.restartMs = 1500;
    // The restart is measured on the test's virtual clock, the one the library's waiting moves on,
    // so 1500 ms pass without a real delay.
    l.clock = [this] { return time.clock().tick(); };
    emu::CtrBootLoader& b = add(l);
    ASSERT_EQ(update(), 0);
    EXPECT_GT(b.checks, 3) << "the first check's tries fall into the restart";
    // Copies l and not a new loaderFor(image), because the clock has to stay set for the restart
    // time to count; the counters go back to their start as well.
    b = l;
    b.restartMs = 60000;
    EXPECT_EQ(update(), TX_E_NO_FIRMWARE_START) << "a restart longer than the checks";
    EXPECT_EQ(b.checks, 19 * 3);
}

TEST_F(CtrUpdate, CancelAndArgumentsBeforeAnyTraffic) {
    emu::CtrBootLoader& b = add(loaderFor(image));
    Progress p;
    // The first progress call comes before the first block, so refusing it ends the update with no
    // data frame sent.
    p.stopAt = 1;
    EXPECT_EQ(update(&p), TX_S_CANCELLED);
    EXPECT_EQ(b.dataFrames, 0) << "the first block is not sent";
    EXPECT_EQ(p.calls.size(), 1u);

    b = loaderFor(image);
    // Taken after the cancelled update, which did use the line; the four refused calls that follow
    // must add nothing.
    const int before = line->requestCount();
    EXPECT_EQ(update(nullptr, std::string(248, 'x').c_str()), TX_E_MESSAGE_TOO_LARGE)
        << "an answer that cannot carry the text";
    EXPECT_EQ(TX_Cvt_UpdateCtrFirmware(cvt, kSerial, nullptr, 10, nullptr, nullptr, nullptr),
              TX_E_INVALIDARG);
    EXPECT_EQ(TX_Cvt_UpdateCtrFirmware(cvt, kSerial, buffer.data(), 4, nullptr, nullptr, nullptr),
              TX_E_INVALIDARG);
    EXPECT_EQ(
        TX_Cvt_UpdateCtrFirmware(cvt, kSerial, image.data() + 8, 100, nullptr, nullptr, nullptr),
        TX_E_INVALIDARG)
        << "L beyond the buffer";
    EXPECT_EQ(line->requestCount(), before);
    // 247 characters is the last length that fits. The update then runs, and fails only because
    // the loader expects "v2".
    EXPECT_EQ(update(nullptr, std::string(247, 'x').c_str()), TX_E_FAIL)
        << "the longest text goes (and is not the one expected)";
}

// Controller updates through a converter in advanced mode.
class AdvancedCtrUpdate : public DorvelLineTest {
protected:
    AdvancedCtrUpdate() : DorvelLineTest(TX_CvtModeAdvanced) {}
    // Uses image, which is initialised after the base class constructor has finished, so the base
    // must not call this from its constructor; a virtual call there would not reach this override
    // anyway.
    void addControllers(emu::LineEmulator& l) override {
        auto c = controller(3, kSerial);
        c.bootLoader = loaderFor(image);
        l.addController(c);
    }
    Bytes image = emu::sampleControllerImage(300);
};

TEST_F(AdvancedCtrUpdate, TheSameDialogueInAdvancedFrames) {
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(open(&cvt), 0);
    Progress p;
    ASSERT_EQ(TX_Cvt_UpdateCtrFirmware(cvt, kSerial, image.data(), 300, "v2", Progress::proc, &p),
              0);
    emu::CtrBootLoader& b = *line->controllerBySerial(kSerial)->bootLoader;
    EXPECT_EQ(b.received, image);
    // Six calls: offsets 0 to 256 in steps of 64, the last block having 44 bytes, and then (300,
    // 300).
    EXPECT_EQ(p.calls, blocksOf(300, 64));
    b = loaderFor(image);
    b.checksIgnored = -1;
    EXPECT_EQ(TX_Cvt_UpdateCtrFirmware(cvt, kSerial, image.data(), 300, "v2", nullptr, nullptr),
              TX_E_NO_FIRMWARE_START);
    // One check more than the 19 in plain frames, again counted as tries.
    EXPECT_EQ(b.checks, 20 * 3) << "20 checks in advanced frames";
    b = loaderFor(image);
    // Eleven PROG go unheeded. Nine of them are free and two use up an attempt each, so the
    // twelfth falls into the third and last attempt. On a plain converter three PROG end the
    // update.
    b.progAfter = 11;
    EXPECT_EQ(TX_Cvt_UpdateCtrFirmware(cvt, kSerial, image.data(), 300, "v2", nullptr, nullptr), 0)
        << "nine failed starts are not counted: the twelfth PROG is in the third attempt";
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

// Converter updates through the converter's own boot loader, in advanced mode.
class CvtUpdate : public DorvelLineTest {
protected:
    // sample is declared further down but is initialised before this body runs, so it can be used
    // here. The model has to be filled in before the line is built from it.
    CvtUpdate() : DorvelLineTest(TX_CvtModeAdvanced) {
        model.boot.expected = sample.buffer;
        model.boot.expectedTrailer = sample.trailer;
        model.boot.block = 64;
    }
    std::int32_t update(TX_HANDLE cvt, Progress* p = nullptr) {
        return TX_Cvt_UpdateFirmware(cvt, sample.buffer.data(),
                                     static_cast<std::int32_t>(sample.buffer.size()),
                                     p ? Progress::proc : nullptr, p);
    }
    // Reaches the boot loader of the running emulator; model.boot is only the pattern for the next
    // line. Faults and counters in the tests go through here.
    emu::CvtBootLoader& boot() { return line->converter().boot; }
    emu::SampleConverterImage sample = emu::sampleConverterImage(184, 64);
};

TEST_F(CvtUpdate, BlocksThenTheTrailerWithProgress) {
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(open(&cvt), 0);
    Progress p;
    ASSERT_EQ(update(cvt, &p), 0);
    EXPECT_TRUE(boot().done);
    EXPECT_EQ(boot().received, sample.buffer);
    EXPECT_EQ(boot().trailer, sample.trailer);
    EXPECT_EQ(boot().rejectedFrames, 0);
    EXPECT_EQ(p.calls, blocksOf(256, 64)) << "(L, L) after the trailer";
    const Bytes written = port->written();
    const Bytes prog{0x50, 0x52, 0x4F, 0x47, 0xC0, 0x0D};
    // Searches the raw bytes on the port, since the request has to go out as it stands even though
    // the converter is in advanced mode.
    EXPECT_NE(std::search(written.begin(), written.end(), prog.begin(), prog.end()), written.end())
        << "PROG unframed";

    boot().silentAfter = 1;
    EXPECT_EQ(update(cvt), TX_E_BAD_ANSWER) << "2 s of silence fail each attempt";
    // One PROG from the successful update above and three from the failed attempts; the counter is
    // not reset in between.
    EXPECT_EQ(boot().progs, 1 + 3);
    boot().silentAfter = -1;
    boot().stuck = true;
    // The starting count is kept because the counters run on from the earlier updates.
    const int progs = boot().progs;
    EXPECT_EQ(update(cvt), TX_E_BAD_ANSWER) << "a boot loader asking for ever";
    EXPECT_EQ(boot().progs, progs + 3) << "each attempt ends";
    // Cleared before the next fault is set, so that TX_E_FILESIZE can be due only to the range
    // asked for.
    boot().stuck = false;
    boot().outOfRange = true;
    EXPECT_EQ(update(cvt), TX_E_FILESIZE);
    EXPECT_EQ(TX_Cvt_UpdateFirmware(cvt, sample.buffer.data(), 7, nullptr, nullptr),
              TX_E_INVALIDARG)
        << "no footer";
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

TEST_F(CvtUpdate, InNormalModePlainFramesGetNoAsk) {
    model.mode = TX_CvtModeNormal;
    // The line made during set-up still has the advanced mode, so a changed model takes effect
    // only with a new line.
    newLine();
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(open(&cvt), 0);
    EXPECT_EQ(update(cvt), TX_E_BAD_ANSWER);
    // The request in plain frames is not recognised as PROG, so the boot loader never starts and
    // no ASK comes back.
    EXPECT_EQ(boot().progs, 0);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

TEST_F(CvtUpdate, OnAPortArgumentsAndNoLibrary) {
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portHandle = port;
    p.cvtType = 2;
    // The valid image and its size of 256 are used again below, so each call differs from a good
    // one in a single point.
    const auto* image = sample.buffer.data();
    EXPECT_EQ(TX_UpdateCvtFirmware(&p, image, 256, nullptr, nullptr), TX_E_INVALIDARG)
        << "a port name is needed";
    // From here on the name is set, so the next refusals come from their own bad argument. The
    // call with good arguments then gets as far as the port and reports that it does not exist.
    p.portName = u"/dev/telvex-no-such-port";
    EXPECT_EQ(TX_UpdateCvtFirmware(nullptr, image, 256, nullptr, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_UpdateCvtFirmware(&p, nullptr, 256, nullptr, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_UpdateCvtFirmware(&p, image, 0, nullptr, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_UpdateCvtFirmware(&p, image, 256, nullptr, nullptr), TX_E_PORT_NOT_EXISTS);
    TX_Finalyze();
    EXPECT_EQ(TX_UpdateCvtFirmware(&p, image, 256, nullptr, nullptr), TX_E_NOT_INITIALIZED);
    // Initialised again so that the fixture's clean-up and later tests do not meet a finalised
    // library.
    ASSERT_EQ(TX_Initialize(0), 0);
}
