// Converters of the Dorvel family on an in-process line, on virtual time: the probe, the
// opening, the reply reader and the information requests.
#include "Fixtures.h"
#include "TelvexCvt.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;
using emu::Bytes;

namespace {

std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Searches again one character past each hit, so overlapping matches would count too; CR LF cannot
// overlap itself.
int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

// A converter of the family in normal mode.
class TextConverter : public DorvelLineTest {
protected:
    TextConverter() : DorvelLineTest(TX_CvtModeNormal) {}
    // The faults of the converter now on the line, so a test sets them after newLine(), whereas
    // changes to model are made before it.
    emu::TextFaults& faults() { return line->converter().text; }

    // Probes with a 50 ms wait for each attempt; the elapsed times expected further down are built
    // from this value.
    std::int32_t probe(telvex::ProbeResult* out, std::int32_t tries = 3) {
        return telvex::ProbeConverter(port, telvex::WaitSettings{50, tries, -1, -1}, 0, out);
    }
};

// The bytes the port must have seen after n information requests, three for each. Comparing them
// with everything written checks the number of attempts and their content at once.
std::string requests(int n) {
    std::string all;
    for (int i = 0; i < n; ++i)
        all += "i\r\n";
    return all;
}

TEST_F(TextConverter, ProbeReadsSevenLinesAndLeavesTheEighthAtThePort) {
    // Six lines leave the probe one short, so it uses up its three tries and the one extra repeat
    // that a first silence earns: four requests. From seven lines on, the first request is enough.
    struct Case {
        int lines;
        std::int32_t expected;
        int requests;
    } cases[] = {{6, TX_E_NO_ANSWER, 4}, {7, 0, 1}, {8, 0, 1}, {9, 0, 1}};
    for (const auto& c : cases) {
        newLine();
        faults().infoLines = c.lines;
        telvex::ProbeResult r;
        EXPECT_EQ(probe(&r), c.expected) << c.lines;
        EXPECT_EQ(text(port->written()), requests(c.requests)) << c.lines;
        // After a failure there are no findings to compare.
        if (c.expected != 0)
            continue;
        EXPECT_EQ(r.cvtType, 2);
        EXPECT_EQ(r.serial, 4660);
        EXPECT_EQ(r.version, 0x04030201u);
        EXPECT_EQ(r.mode, 1);
        EXPECT_EQ(count(r.text, "\r\n"), 7) << "seven lines, each ended by CR LF";
        std::vector<std::string> reply = emu::infoReply(model, 1);
        // The text must be the first seven lines of the emulator's own reply, byte for byte,
        // without any of the eighth.
        EXPECT_EQ(r.text, emu::joined({reply.begin(), reply.begin() + 7}));
        // The probe must not swallow what follows its seventh line. The rest stays unread at the
        // port until a clear, which whoever sends the next request has to do so as not to take it
        // for an answer.
        if (c.lines == 8) {
            EXPECT_EQ(text(port->unread()), reply[7]) << "the eighth line is still at the port";
            ASSERT_EQ(KL_Clear(port, 1, 0), 0);
            EXPECT_TRUE(port->unread().empty()) << "and the next clear drops it";
        }
    }
}

TEST_F(TextConverter, ProbeRepeatsItsFirstSilenceOnceAfterAPause) {
    // The first silence costs 50 ms of waiting and a pause of 300 ms, and its repeat is not
    // charged to the three tries. With four silent requests that gives 50 + 300 + 50 + 50 + 50 =
    // 500 ms and four requests. With one, the answer to the second request arrives at once, so the
    // total is 350 ms.
    struct Case {
        int silent;
        std::int32_t expected;
        int requests;
        int clears;
        std::uint32_t elapsed;
    } cases[] = {
        {1, 0, 2, 1, 50 + 300},
        {2, 0, 3, 2, 50 + 300 + 50},
        {4, TX_E_NO_ANSWER, 4, 4, 50 + 300 + 50 + 50 + 50},
    };
    for (const auto& c : cases) {
        newLine();
        faults().silent = c.silent;
        telvex::ProbeResult r;
        const std::uint32_t start = time.clock().tick();
        EXPECT_EQ(probe(&r), c.expected) << c.silent;
        EXPECT_EQ(time.clock().tick() - start, c.elapsed) << c.silent;
        EXPECT_EQ(text(port->written()), requests(c.requests)) << "69 0D 0A each time";
        // Builds a list of c.clears equal pairs {1, 1}. There is one clear for each unanswered
        // request and none for the answered one: one silence gives two requests but one clear.
        EXPECT_EQ(port->clears(), decltype(port->clears())(c.clears, {1, 1})) << c.silent;
    }
}

// A reply that arrives but makes no sense is not a silence, so the extra repeat is not granted:
// three tries send three requests, each with its clear. The result is TX_E_BAD_ANSWER, which tells
// a caller that something did answer.
TEST_F(TextConverter, ProbeOfAReplyThatNeverParses) {
    faults().unparsable = true;
    telvex::ProbeResult r;
    EXPECT_EQ(probe(&r), TX_E_BAD_ANSWER);
    EXPECT_EQ(text(port->written()), requests(3)) << "every attempt";
    EXPECT_EQ(port->clears().size(), 3u);
    // A new line gives a port with nothing written, so the check below sees just the probe without
    // tries.
    newLine();
    EXPECT_EQ(probe(&r, 0), TX_E_FAIL) << "no tries";
    EXPECT_TRUE(port->written().empty());
}

// Follows an opening from the probe to the first frame. The probe runs at 230400 with 0x0D as
// event character; a converter in normal mode is then switched to the caller's speed and to 0xF5,
// while one in another mode keeps the probe's settings.
TEST_F(TextConverter, OpenTakesTheProbesFindingsAndWakesANormalLine) {
    TX_CvtInfo info{};
    char16_t buffer[256];
    info.text = buffer;
    info.textSize = 256;
    TX_HANDLE h = nullptr;
    line->faults().answerFrom = 2; // the plain line answers from the third frame on
    ASSERT_EQ(open(&h, &info), 0);
    EXPECT_EQ(info.cvtType, 2);
    EXPECT_EQ(info.speed, 19200u);
    EXPECT_EQ(info.serialNumber, 4660u);
    EXPECT_EQ(info.version, 0x04030201u);
    EXPECT_EQ(info.mode, TX_CvtModeNormal);
    std::u16string shown(buffer);
    // Searching backwards from position 0 can match just at the start, so this tests a prefix.
    EXPECT_EQ(shown.rfind(u"DORVEL Q718 converter\r\nS/N: 4660\r\n", 0), 0u) << "lines end CR LF";
    EXPECT_NE(shown.find(u"Готов"), std::u16string::npos) << "the 8-bit text in Cyrillic";
    EXPECT_EQ(port->speed(), 19200u) << "normal mode: plain frames at the caller's speed";
    EXPECT_EQ(port->eventChar(), 0xF5);
    uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(h, 1, v, nullptr), 0);
    EXPECT_EQ(line->requestCount(), 4) << "the first frame woke the line";

    TX_CvtInfo again{};
    // Five elements hold four characters and the terminator.
    char16_t small[5];
    again.text = small;
    again.textSize = 5;
    ASSERT_EQ(TX_Cvt_GetInformation(h, &again), 0);
    EXPECT_EQ(std::u16string(small), u"DORV") << "cut to the size less one, terminated";
    EXPECT_EQ(again.serialNumber, 4660u);
    EXPECT_EQ(TX_Cvt_GetInformation(h, nullptr), TX_E_INVALIDARG);
    EXPECT_EQ(TX_CloseHandle(h), 0);

    // The type is the one the reply names, not the one asked for.
    model.type = 3;
    // Type and mode change together with a new line, so the second opening must take both from the
    // new reply and nothing from the first converter, whose handle is closed by now.
    model.mode = 3;
    newLine();
    ASSERT_EQ(open(&h, &info), 0);
    EXPECT_EQ(info.cvtType, 3);
    EXPECT_EQ(info.mode, TX_CvtModeTest);
    EXPECT_EQ(port->speed(), 230400u) << "outside normal mode the line stays as probed";
    EXPECT_EQ(port->eventChar(), 0x0D);
}

TEST_F(TextConverter, NetworkPortsWaitLongerForTheFirstLine) {
    // Brackets the limits from both sides: a delay of 4000 ms is too long for port type 1 but not
    // for type 3, and 10000 ms is too long for type 3 but not for type 4.
    struct Case {
        std::int32_t portType;
        std::uint32_t delay;
        std::int32_t expected;
    } cases[] = {
        {1, 4000, TX_E_NO_ANSWER}, {3, 4000, 0}, {3, 10000, TX_E_NO_ANSWER}, {4, 10000, 0}};
    for (const auto& c : cases) {
        model.text.delayMs = c.delay;
        newLine(c.portType);
        TX_HANDLE h = nullptr;
        EXPECT_EQ(open(&h), c.expected) << c.portType << " " << c.delay;
        // A failed opening must leave h null and must give back the reference it took on the port,
        // so that one reference remains.
        if (h)
            TX_CloseHandle(h);
        else
            EXPECT_EQ(portRefs(port), 1u) << "a handed-in port is left open";
    }
}

// A serial number of zero from the probe makes attaching send an information request of its own.
// That request wants all eight lines where the probe is content with seven, so it can fail after a
// probe that succeeded.
TEST_F(TextConverter, AttachAsksAgainWhenTheSerialNumberIsZero) {
    model.serial = 0;
    newLine();
    TX_HANDLE h = nullptr;
    ASSERT_EQ(open(&h), 0);
    // Six characters are two requests of three; what is written after them is not compared here.
    EXPECT_EQ(text(port->written()).substr(0, 6), requests(2)) << "probe, then the request";
    TX_CloseHandle(h);

    model.text.infoLines = 7; // enough for the probe, one short for the request
    newLine();
    EXPECT_EQ(open(&h), TX_E_NO_ANSWER);
    EXPECT_EQ(text(port->written()), requests(4)) << "the probe's one, the request's three";
    EXPECT_EQ(portRefs(port), 1u) << "a handed-in port is left open when attaching fails";
}

TEST_F(TextConverter, ShortAndLongInformation) {
    model.mode = 3; // the short line says 2
    newLine();
    TX_HANDLE h = nullptr;
    ASSERT_EQ(open(&h), 0);
    // The short line counts modes from 0 and the interface from 1, so the 2 on the line must come
    // out as 3, TX_CvtModeTest.
    std::uint16_t serial = 0;
    std::int32_t mode = 0;
    ASSERT_EQ(TX_Cvt_GetShortInfo(h, &serial, &mode), 0);
    EXPECT_EQ(serial, 4660);
    EXPECT_EQ(mode, TX_CvtModeTest);
    EXPECT_EQ(TX_Cvt_GetShortInfo(h, nullptr, nullptr), 0) << "every output is optional";

    {
        // The model is changed in place under the line's mutex, with the handle still open. The
        // serial number found at opening and the one now reported then differ, which shows which
        // call asks the converter and which answers from what was stored.
        std::lock_guard g(line->mutex());
        line->converter().serial = 999; // the converter has changed since it was opened
    }
    char buffer[512];
    std::uint32_t version = 0;
    ASSERT_EQ(TX_Cvt_GetLongInfo(h, &serial, &version, &mode, buffer, sizeof buffer, 1), 0);
    EXPECT_EQ(serial, 999);
    EXPECT_EQ(version, 0x04030201u);
    EXPECT_EQ(mode, TX_CvtModeTest);
    // A copy of the changed model, from which the expected text with serial number 999 is built.
    emu::ConverterModel now = line->converter();
    EXPECT_EQ(std::string(buffer), emu::joined(emu::infoReply(now, 1))) << "all eight lines, 8-bit";
    // The terminator needs a place too: a buffer of the text's length plus one is accepted, and
    // one byte less is refused rather than filled with a cut text.
    const int32_t fits = static_cast<int32_t>(std::string(buffer).size()) + 1;
    EXPECT_EQ(TX_Cvt_GetLongInfo(h, nullptr, nullptr, nullptr, buffer, fits, 1), 0);
    EXPECT_EQ(TX_Cvt_GetLongInfo(h, nullptr, nullptr, nullptr, buffer, fits - 1, 1),
              TX_E_BUFFER_TOO_SMALL);
    TX_CvtInfo info{};
    ASSERT_EQ(TX_Cvt_GetInformation(h, &info), 0);
    EXPECT_EQ(info.serialNumber, 4660u) << "the long information is not stored";

    // Each case replaces all the faults, so none carries over from the case before. Unlike the
    // probe, this request grants no extra repeat after a first silence: seven lines end in three
    // requests, where a probe short of a line sent four.
    struct Case {
        const char* what;
        emu::TextFaults faults;
        std::int32_t expected;
        int requests;
    } cases[] = {
        {"seven lines never pass the request",
         [] {
             emu::TextFaults f;
             f.infoLines = 7;
             return f;
         }(),
         TX_E_NO_ANSWER, 3},
        {"a line that starts with a blank is no text line",
         [] {
             emu::TextFaults f;
             f.leadingBlank = true;
             return f;
         }(),
         TX_E_NO_ANSWER, 3},
        {"a reply that does not parse",
         [] {
             emu::TextFaults f;
             f.unparsable = true;
             return f;
         }(),
         TX_E_BAD_ANSWER, 3},
        {"answered on the second try",
         [] {
             emu::TextFaults f;
             f.silent = 1;
             return f;
         }(),
         0, 2},
        {"lines ended by CR alone",
         [] {
             emu::TextFaults f;
             f.crOnly = true;
             return f;
         }(),
         0, 1},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard g(line->mutex());
            line->converter().text = c.faults;
        }
        // The port keeps all that was ever written, so each case compares just what was added
        // after this point.
        const std::size_t before = port->written().size();
        EXPECT_EQ(TX_Cvt_GetLongInfo(h, &serial, nullptr, nullptr, nullptr, 0, 0), c.expected)
            << c.what;
        EXPECT_EQ(text(port->written()).substr(before), requests(c.requests)) << c.what;
    }

    // A try count of 0xFFFFFFFF must mean no attempt at all, not some four billion. Both requests
    // then fail with TX_E_FAIL before touching the port.
    TX_CvtWaitSettings none{50, 0xFFFFFFFFu, nullptr, 0, 0};
    ASSERT_EQ(TX_Cvt_SetWaitSettings(h, &none), 0);
    const std::size_t before = port->written().size();
    EXPECT_EQ(TX_Cvt_GetLongInfo(h, &serial, nullptr, nullptr, nullptr, 0, 0), TX_E_FAIL);
    EXPECT_EQ(TX_Cvt_GetShortInfo(h, &serial, &mode), TX_E_FAIL);
    EXPECT_EQ(port->written().size(), before) << "no try, nothing sent";
    TX_CloseHandle(h);
}

// The reply reader on a converter object of its own, fed bytes that arrive unasked.
class ReplyReader : public ::testing::Test {
protected:
    ReplyReader() {
        port = emu::InProcessPort::create(std::make_shared<emu::LineEmulator>());
        cvt = telvex::Ref<telvex::CTelvexCvt>(new telvex::CTelvexCvt(port, 5));
    }
    // Puts the bytes at the port before the call, so they cost no virtual time and the time that
    // passes is pure waiting. An empty string adds nothing, which lets a test read what an earlier
    // call left behind. The wait is 100 ms with one try.
    std::int32_t read(const std::string& arriving, std::int32_t maxLines, std::string* out) {
        if (!arriving.empty())
            port->arriveUnasked(Bytes(arriving.begin(), arriving.end()));
        TX_CvtWaitSettings w{100, 1, nullptr, 0, 0};
        return cvt->ReadReply(out, nullptr, maxLines, &w);
    }
    // Declared first and so destroyed last: the converter closes its port while virtual time is
    // still in place.
    VirtualTime time;
    emu::InProcessPort* port;            // the converter's
    telvex::Ref<telvex::CTelvexCvt> cvt; // closes the port when it goes
};

TEST_F(ReplyReader, LinesErrorsAndTimers) {
    constexpr std::int32_t kSilence = telvex::CTelvexCvt::kUntilSilence;
    struct Case {
        const char* what;
        std::string input;
        std::int32_t maxLines;
        // False passes a null output, which tells the reader that no text line is wanted.
        bool textOut;
        std::int32_t expected;
        // Compared when it is not empty; a case with an empty text makes no claim about what the
        // output holds.
        std::string text;
        // Two waits show here: 100 ms for a first line, and 500 ms counted anew after a wanted
        // line. A dropped line does not switch to the longer one, so such a case still ends at
        // 100.
        std::uint32_t elapsed;
    } cases[] = {
        {"a leading LF is skipped", "\nabc\r\n", 1, true, 0, "abc\r\n", 0},
        {"an empty first line is not counted", "\r\nabc\r\n", 1, true, 0, "abc\r\n", 0},
        {"an empty later line is", "abc\r\n\r\n", 2, true, 0, "abc\r\n\r\n", 0},
        {"CR alone ends a line", "abc\rdef\r", 2, true, 0, "abc\r\ndef\r\n", 0},
        {"a partial line times out", "abc", 1, true, TX_E_NO_ANSWER, "", 100},
        {"a line short of the count waits 500 ms after the last", "a\r\n", 2, true, TX_E_NO_ANSWER,
         "a\r\n", 500},
        {"until silence after text", "a\r\nb\r\n", kSilence, true, 0, "a\r\nb\r\n", 500},
        {"until silence without text", "", kSilence, true, TX_E_NO_ANSWER, "", 100},
        {"02 H C", "\x02HC\r\n", 1, true, TX_E_CTR_NOT_FOUND, "", 0},
        {"02 H x", "\x02Hx\r\n", 1, true, TX_E_CVT_UNKNOWN, "", 0},
        {"02 alone", "\x02\r", 1, true, TX_E_CVT_UNKNOWN, "", 0},
        {"text nobody asked for is dropped, the timer untouched", "abc\r\n", 1, false,
         TX_E_NO_ANSWER, "", 100},
        {"lines of other first bytes are dropped", "\x01xyz\r\nabc\r", 1, true, 0, "abc\r\n", 0},
        {"a frame line nobody asked for is dropped",
         " 123\r\x1F"
         "45\rabc\r",
         1, true, 0, "abc\r\n", 0},
        {"a babbling line ends at 64 KB", std::string(70000, 'x'), 1, true, TX_E_BAD_ANSWER, "", 0},
    };
    for (const auto& c : cases) {
        cvt->ClearPort(); // each case from an empty buffer
        // Old content would show up in the comparison if the reader appended to the output without
        // emptying it.
        std::string out = "old";
        const std::uint32_t start = time.clock().tick();
        EXPECT_EQ(read(c.input, c.maxLines, c.textOut ? &out : nullptr), c.expected) << c.what;
        if (c.textOut && !c.text.empty()) {
            EXPECT_EQ(out, c.text) << c.what;
        }
        EXPECT_EQ(time.clock().tick() - start, c.elapsed) << c.what;
    }
}

// One call takes just the lines asked for, and the reader holds the rest: the first read returns
// abc, the second def without new bytes, and the third needs CR LF to finish ghi.
TEST_F(ReplyReader, BytesAfterTheReplyStayForTheNextCallUntilAClear) {
    std::string out;
    EXPECT_EQ(read("abc\r\ndef\r\nghi", 1, &out), 0);
    EXPECT_EQ(out, "abc\r\n");
    EXPECT_EQ(read("", 1, &out), 0);
    EXPECT_EQ(out, "def\r\n");
    EXPECT_EQ(read("\r\n", 1, &out), 0) << "the partial line completed";
    EXPECT_EQ(out, "ghi\r\n");
    // Asks for neither text nor lines, so jkl is consumed and dropped, and the call runs into its
    // timeout.
    EXPECT_EQ(read("jkl\r", 0, nullptr), TX_E_NO_ANSWER);
    EXPECT_EQ(read("mno", 1, &out), TX_E_NO_ANSWER) << "a partial line waits in the buffer";
    cvt->ClearPort();
    // Without the clear the kept mno would run into the new bytes and give mnopqr.
    EXPECT_EQ(read("pqr\r", 1, &out), 0);
    EXPECT_EQ(out, "pqr\r\n") << "the clear dropped what the reader kept";
    // ClearPort must empty both places, the reader's own buffer and the port; this checks the
    // port's side.
    EXPECT_EQ(port->clears().back(), (std::pair<std::int32_t, std::int32_t>{1, 0}));
}
