// The proxy service and the network converter search: the texts of both dialogues as tables
// (against the emulator's proxy front too), the line reader, a converter opened through the
// proxy on an in-process port, TX_GetProxyConverters over TCP against the emulator's proxy
// service, and the search reply callback.
#include "Fixtures.h"
#include "LineReader.h"
#include "NetworkServices.h"
#include "ProbeCallback.h"
#include "ProxyService.h"
#include "ProxyText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <arpa/inet.h>
#include <netdb.h>
#include <string>
#include <thread>

using namespace testing_support;
using emu::Bytes;

namespace {

std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Opening /proc/self/fd takes a descriptor of its own, and that one is counted too. Two results
// compare fairly because each includes it.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// What a LIST answer gives a buffer of a size, counting on from k.
struct Listed {
    // Just the filled part of the buffer. When the count started above 0, the entries before it
    // still hold the 0xEEEE fill.
    std::vector<std::uint16_t> serials;
    std::int32_t count;
};
// k is a by-value copy, used both as the starting count and as the place where readList leaves the
// new one. With size 8 and k 0 on an answer of two converters, k becomes 2 and the buffer is
// trimmed from 8 entries to 2. When k ends above size, as with size 2 and k 5, the trim stops at
// size.
Listed listOf(std::string_view answer, std::int32_t size, std::int32_t k = 0) {
    std::vector<std::uint16_t> buffer(static_cast<std::size_t>(std::max(size, 0)), 0xEEEE);
    telvex::proxy::readList(answer, buffer.empty() ? nullptr : buffer.data(), size, &k);
    buffer.resize(static_cast<std::size_t>(std::min(std::max(k, 0), size)));
    return {buffer, k};
}

} // namespace

TEST(ProxyText, CommandsAreBoundedAndCarryNoSecondCommand) {
    const auto conn = telvex::proxy::connCommand(0x1A2B, "secret");
    ASSERT_TRUE(conn);
    // Compared byte by byte so that the closing zero counts: 4 letters, a space, 4 digits, a
    // space, 6 letters and the zero make 17.
    EXPECT_EQ(Bytes(conn->begin(), conn->end()),
              (Bytes{0x43, 0x4F, 0x4E, 0x4E, 0x20, 0x31, 0x41, 0x32, 0x42, 0x20, 0x73, 0x65, 0x63,
                     0x72, 0x65, 0x74, 0x00}));
    // The length 12 is passed because a string built from the bare literal would end before the
    // zero byte, and the comparison would then miss it.
    EXPECT_EQ(*telvex::proxy::connCommand(0xF, "c"), std::string("CONN 000F c\0", 12))
        << "at least four digits";
    EXPECT_EQ(*telvex::proxy::connCommand(0x12345, "c"), std::string("CONN 12345 c\0", 13));
    // "CONN 0001 " takes 10 bytes, the code 245 and the zero 1, together 256. One more character
    // of code makes 257, and no command is returned.
    EXPECT_EQ(telvex::proxy::connCommand(1, std::string(245, 'x'))->size(), 256u)
        << "exactly 256 bytes with the zero";
    EXPECT_FALSE(telvex::proxy::connCommand(1, std::string(246, 'x')));
    EXPECT_FALSE(telvex::proxy::connCommand(1, "a\r\nLIST b")) << "a second command";
    // The refusal covers the control character 0x7F as well as line breaks.
    EXPECT_FALSE(telvex::proxy::connCommand(1, std::string("a\x7F", 2)));

    EXPECT_EQ(*telvex::proxy::listCommand("secret"), "LIST secret") << "without a zero byte";
    // "LIST " is 5 bytes, so a code of 2042 gives 2047, the longest accepted; 2043 would give
    // 2048.
    EXPECT_EQ(telvex::proxy::listCommand(std::string(2042, 'x'))->size(), 2047u);
    EXPECT_FALSE(telvex::proxy::listCommand(std::string(2043, 'x')));
    EXPECT_FALSE(telvex::proxy::listCommand("a\nb"));
}

TEST(ProxyText, AnswersToConnAndList) {
    struct Case {
        const char* line;
        std::int32_t code;
    } conn[] = {{"OK", 0},
                {"NONE", TX_E_CVT_NOT_FOUND},
                {"BUSY", TX_E_CVT_BUSY},
                {"DENY", TX_E_BAD_ANSWER},
                {"ok", TX_E_BAD_ANSWER},
                {"", TX_E_BAD_ANSWER}};
    // The comparison is case sensitive, and whatever is not one of the three known words, the
    // empty line included, counts as a bad answer.
    for (const auto& c : conn)
        EXPECT_EQ(telvex::proxy::connAnswer(c.line), c.code) << c.line;

    const std::string answer = "LIST 1A2B 0000 00FF ";
    // The 0000 field stands between two real serial numbers and is passed over: it takes no place
    // in the buffer and does not add to the count.
    EXPECT_EQ(listOf(answer, 8).serials, (std::vector<std::uint16_t>{0x1A2B, 0x00FF}));
    EXPECT_EQ(listOf(answer, 8).count, 2);
    EXPECT_EQ(listOf(answer, 1).serials, std::vector<std::uint16_t>{0x1A2B});
    EXPECT_EQ(listOf(answer, 1).count, 1) << "a full buffer stops the counting";
    EXPECT_EQ(listOf(answer, 8, 2).count, 4) << "counted on from the caller's";
    // The count starts at 5 with room for 2, so it comes back unchanged: a full buffer stops the
    // counting as well as the storing.
    EXPECT_EQ(listOf(answer, 2, 5).count, 5) << "beyond the buffer nothing is stored";
    std::int32_t k = 0;
    telvex::proxy::readList(answer, nullptr, 8, &k);
    EXPECT_EQ(k, 2) << "a null buffer only counts";
    // The characters between the fields are not checked: x and y stand where the spaces belong,
    // and both numbers are still found.
    EXPECT_EQ(listOf("LIST 1A2Bx00FFy", 8).serials, (std::vector<std::uint16_t>{0x1A2B, 0x00FF}))
        << "each field read as far as its digits go";
    EXPECT_EQ(listOf("LIST", 8).count, 0);

    // A trailing space does not end an answer, since another field may follow. A CR ends it, and
    // so does a length of 2047 even without a CR.
    EXPECT_FALSE(telvex::proxy::listAnswerComplete("LIST 1A2B "));
    EXPECT_TRUE(telvex::proxy::listAnswerComplete("LIST 1A2B\r"));
    EXPECT_TRUE(telvex::proxy::listAnswerComplete(std::string(2047, 'x')));
}

// The emulator's proxy front, from its own reading of the dialogue.
TEST(ProxyText, TheEmulatorsProxyFrontAnswersTheLibrarysCommands) {
    emu::ProxyModel model;
    model.serials = {0x1A2B, 0x0000, 0x00FF};
    model.busy = {0x00FF};
    // A new front serves each command, while the model behind them is shared. The pieces are
    // joined because the front may hand out one answer in several parts.
    auto connect = [&](std::uint32_t serial, const char* code) {
        emu::ProxyFront front(&model);
        const std::string c = *telvex::proxy::connCommand(serial, code);
        // The size passed on includes the closing zero of the CONN command, so the front sees the
        // same bytes that connCommand built.
        auto out = front.receive(reinterpret_cast<const std::uint8_t*>(c.data()), c.size());
        std::string all;
        for (const Bytes& p : out.pieces)
            all += text(p);
        return all;
    };
    EXPECT_EQ(connect(0x1A2B, "secret"), "OK\r\n");
    // 0x1A2C is not among the model's serial numbers, whereas 0x00FF below is listed but also
    // busy. The two must stay distinct, as connAnswer turns them into different error codes.
    EXPECT_EQ(connect(0x1A2C, "secret"), "NONE\r\n");
    EXPECT_EQ(connect(0x00FF, "secret"), "BUSY\r\n");
    EXPECT_EQ(connect(0x1A2B, "guess"), "DENY\r\n");
    emu::ProxyFront front(&model);
    const std::string list = *telvex::proxy::listCommand("secret");
    auto out = front.receive(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
    ASSERT_EQ(out.pieces.size(), 1u);
    // The front lists 0000 like the other entries; leaving it out is the work of readList on the
    // library's side.
    EXPECT_EQ(text(out.pieces[0]), "LIST 1A2B 0000 00FF ");
}

// The line reader over an in-process port on virtual time.
TEST(LineReader, Cases) {
    VirtualTime time;
    struct Case {
        const char* what;
        std::string input;
        // The number of lines asked for. An empty line counts towards it once a first line has
        // been read: "a\r\r\nb\r" holds three lines, the middle one empty.
        std::int32_t lines;
        std::int32_t result;
        // What must be in the output afterwards, on failure too. Lines end in CR LF there even if
        // the input had a bare CR. Complete lines read before a failure are kept, but an
        // unfinished one is not: "a\r\n" stays when two lines were asked for, "OK" without a CR
        // does not.
        std::string text;
    } cases[] = {
        {"one line", "OK\r\n", 1, 0, "OK\r\n"},
        {"N of 0 is one line", "OK\r\nmore\r\n", 0, 0, "OK\r\n"},
        {"a leading LF skipped", "\nOK\r", 1, 0, "OK\r\n"},
        {"an empty first line skipped", "\r\nOK\r\n", 1, 0, "OK\r\n"},
        {"later empty lines taken", "a\r\r\nb\r", 3, 0, "a\r\n\r\nb\r\n"},
        {"nothing", "", 1, TX_E_NO_ANSWER, ""},
        {"no CR", "OK", 1, TX_E_NO_ANSWER, ""},
        {"too few lines", "a\r\n", 2, TX_E_NO_ANSWER, "a\r\n"},
        {"4 KB without a CR", std::string(4097, 'x'), 1, TX_E_BAD_ANSWER, ""},
        {"4 KB and a CR", std::string(4096, 'x') + "\r", 1, 0, std::string(4096, 'x') + "\r\n"},
    };
    for (const auto& c : cases) {
        // A port of its own for each case, because some cases leave input unread, such as "more"
        // when N is 0, and the next case would read it.
        auto* port = emu::InProcessPort::create(std::make_shared<emu::LineEmulator>());
        // The whole input is waiting before the read starts, so a case that runs short can only
        // end by its timeout.
        port->arriveUnasked(Bytes(c.input.begin(), c.input.end()));
        std::string out;
        EXPECT_EQ(telvex::ReadLines(port, &out, c.lines, 300, -1, -1), c.result) << c.what;
        EXPECT_EQ(out, c.text) << c.what;
        port->Release();
    }
}

// A converter opened through a proxy service on an in-process port of a network kind.
class ThroughProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TX_Initialize(0), 0);
        line = telvex_testing::lineWith({1});
        line->setProxy(proxy);
        port = emu::InProcessPort::create(line, TX_PortTcpProxy); // the test's reference
    }
    // The library is finalized first so that it lets go of the port while the test's own reference
    // still keeps it alive; that reference is dropped last.
    void TearDown() override {
        TX_Finalyze();
        port->Release();
    }
    // The port is kept by the fixture, so a test can look at its written bytes and clears even
    // after an open that failed. The settings allow 3 tries, which gives the tests that expect a
    // single CONN their meaning.
    std::int32_t open(TX_HANDLE* h, const char* code = "secret", std::uint32_t serial = 0x1A2B,
                      std::int32_t cvtType = 1) {
        return telvex_testing::openOnKeptPort(h, port, TX_CvtWaitSettings{100, 3, nullptr, 0, 0},
                                              cvtType, 0, 0, nullptr, code, serial);
    }

    VirtualTime time;
    emu::ProxyModel proxy;
    std::shared_ptr<emu::LineEmulator> line;
    emu::InProcessPort* port = nullptr;
};

TEST_F(ThroughProxy, OkOpensTheConverterBehindIt) {
    TX_HANDLE cvt = nullptr, ctr = nullptr;
    ASSERT_EQ(open(&cvt), 0);
    const Bytes written = port->written();
    const std::string conn("CONN 1A2B secret\0", 17);
    // CONN with its zero must come before anything meant for the converter, so the first 17 bytes
    // written are compared, and what follows is left open.
    EXPECT_EQ(text(Bytes(written.begin(), written.begin() + 17)), conn);
    EXPECT_EQ(port->speed(), 230400u);
    EXPECT_EQ(port->eventChar(), 0x0D);
    ASSERT_EQ(TX_Ctr_Open(&ctr, cvt, 1, 0, nullptr), 0);
    EXPECT_EQ(TX_Ctr_SetElectroPower(ctr, 1), 0);
    // Checked on the emulated controller itself: after OK the same connection carries the
    // converter's traffic through to the line.
    EXPECT_TRUE(line->controllerAt(1)->powerOn);
    EXPECT_EQ(line->proxyCommands(), std::vector<std::string>{"CONN 1A2B secret"});
}

TEST_F(ThroughProxy, AnswersOtherThanOkFailTheOpenAfterOneCommand) {
    struct Case {
        const char* what;
        const char* code;
        std::uint32_t serial;
        int silent;
        std::int32_t result;
        // Whether the failed open must end by clearing the port with both flags set. It does so
        // after silence or an answer it can't use, but not after the clear refusals BUSY and NONE.
        bool cleared;
    } cases[] = {
        {"busy", "secret", 0x00FF, 0, TX_E_CVT_BUSY, false},
        {"unknown serial", "secret", 0x4444, 0, TX_E_CVT_NOT_FOUND, false},
        {"wrong code", "guess", 0x1A2B, 0, TX_E_BAD_ANSWER, true},
        {"silence", "secret", 0x1A2B, 1, TX_E_NO_ANSWER, true},
    };
    for (const auto& c : cases) {
        proxy.busy = {0x00FF};
        proxy.silent = c.silent;
        // Set again in each pass, because the model has changed and the check for exactly one
        // command needs a command log that starts empty.
        line->setProxy(proxy);
        // The port and its list of clears live on through all the cases, so the old length is
        // needed to tell a clear made by this open from an earlier one.
        const std::size_t clears = port->clears().size();
        TX_HANDLE cvt = nullptr;
        EXPECT_EQ(open(&cvt, c.code, c.serial), c.result) << c.what;
        EXPECT_EQ(cvt, nullptr);
        EXPECT_EQ(line->proxyCommands().size(), 1u) << c.what << ": no repeat";
        const auto all = port->clears();
        // The size is compared first: it keeps back() from being called on an empty list and keeps
        // an older clear from being taken for a new one.
        const bool both =
            all.size() > clears && all.back() == std::pair<std::int32_t, std::int32_t>{1, 1};
        EXPECT_EQ(both, c.cleared) << c.what;
    }
}

TEST_F(ThroughProxy, ACodeNoCommandCanCarryIsRefusedBeforeAnyTraffic) {
    TX_HANDLE cvt = nullptr;
    EXPECT_EQ(open(&cvt, "secret\r\nLIST x"), TX_E_INVALIDARG);
    // 300 characters are more than the 245 that fit beside a four-digit serial number in a command
    // of 256 bytes.
    EXPECT_EQ(open(&cvt, std::string(300, 'x').c_str()), TX_E_INVALIDARG);
    EXPECT_TRUE(port->written().empty());
}

TEST_F(ThroughProxy, ATextConverterBehindItIsProbed) {
    emu::ConverterModel m;
    m.type = 3;
    m.mode = 1;
    line->setConverter(m);
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(open(&cvt, "secret", 0x1A2B, 3), 0);
    TX_CvtInfo info{};
    ASSERT_EQ(TX_Cvt_GetInformation(cvt, &info), 0);
    EXPECT_EQ(info.cvtType, 3);
    // 4660 is 0x1234, the converter's own number. The number given to the proxy, 0x1A2B, would be
    // 6699, so this shows that the information was read from the converter and not taken from the
    // open call.
    EXPECT_EQ(info.serialNumber, 4660u);
}

// TX_GetProxyConverters against the emulator's proxy service on 127.0.0.1.
class ProxyList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TX_Initialize(0), 0);
        model.serials = {0x1A2B, 0x0000, 0x00FF};
        restart();
    }
    void TearDown() override {
        server.reset();
        TX_Finalyze();
        telvex::setHostResolver(nullptr);
    }
    // Tests change the model and then call this to have it served. The old server goes before the
    // new one is made, and the address is built again from the port the new one reports.
    void restart() {
        server.reset();
        server = std::make_unique<emu::ProxyServer>(*line, model);
        ASSERT_TRUE(server->ok());
        const std::string port = std::to_string(server->port());
        address = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
    }
    std::int32_t list(std::uint16_t* buffer, std::int32_t size, std::int32_t* count,
                      const char* code = "secret", TX_CvtWaitSettings* w = nullptr) {
        return TX_GetProxyConverters(buffer, size, count, address.c_str(), code, w);
    }

    // Declared before the server, which is built on a reference to the line, so that the line is
    // destroyed after it.
    std::shared_ptr<emu::LineEmulator> line = telvex_testing::lineWith({1});
    emu::ProxyModel model;
    std::unique_ptr<emu::ProxyServer> server;
    std::u16string address;
};

TEST_F(ProxyList, SerialNumbersOfTheServedConverters) {
    // Taken while the server is running. At the end the server is gone too, which may lower the
    // number, hence the check for at most this many instead of equality.
    const std::size_t fds = openDescriptors();
    std::uint16_t serials[8] = {};
    // The count goes in as well as out: it says where the first serial number is stored, so it is
    // set back to 0 wherever a list is to start afresh.
    std::int32_t k = 0;
    ASSERT_EQ(list(serials, 8, &k), 0);
    // The model serves three entries, but 0000 is not reported.
    EXPECT_EQ(k, 2);
    EXPECT_EQ(serials[0], 0x1A2B);
    EXPECT_EQ(serials[1], 0x00FF);
    EXPECT_EQ(server->commands(), std::vector<std::string>{"LIST secret"});
    k = 2;
    ASSERT_EQ(list(serials, 8, &k), 0);
    EXPECT_EQ(k, 4) << "appended";
    EXPECT_EQ(serials[2], 0x1A2B);
    k = 0;
    ASSERT_EQ(list(serials, 1, &k), 0);
    EXPECT_EQ(k, 1);

    // The answer has 20 bytes, cut into 7, 7 and 6. The first cut falls inside 1A2B, so a reader
    // content with the first piece would get a wrong number and miss 00FF.
    model.splitChunk = 7; // the answer in three pieces
    restart();
    k = 0;
    ASSERT_EQ(list(serials, 8, &k), 0);
    EXPECT_EQ(k, 2) << "read until the pieces stop";
    EXPECT_EQ(serials[1], 0x00FF);
    model.splitChunk = 0;
    model.closeAfterList = true;
    restart();
    k = 0;
    // This answer has no CR and is far below 2047 bytes, so here the closed connection marks its
    // end. The size must still be valid although there is no buffer.
    ASSERT_EQ(list(nullptr, 8, &k), 0);
    EXPECT_EQ(k, 2) << "a null buffer counts; the service hanging up ends the answer";
    server.reset();
    EXPECT_LE(openDescriptors(), fds) << "every socket closed";
}

TEST_F(ProxyList, FailuresOfTheServiceAndTheAddress) {
    const std::size_t fds = openDescriptors();
    std::uint16_t serials[8];
    std::int32_t k = 0;
    TX_CvtWaitSettings quick{100, 2, nullptr, 0, 0};
    model.silent = 2;
    restart();
    EXPECT_EQ(list(serials, 8, &k, "secret", &quick), TX_E_NO_ANSWER);
    // The second field of the settings is the number of tries: with 2 of them and no answer, the
    // service sees the command twice.
    EXPECT_EQ(server->commands().size(), 2u) << "one LIST a try";

    EventFd abort;
    abort.set();
    // The event is already set and there is one try with a long wait of 5000, so the result must
    // be the abort and not a missing answer.
    TX_CvtWaitSettings aborted{5000, 1, abort.handle(), 0, 0};
    restart(); // still silent: the wait for the answer sees the abort event
    EXPECT_EQ(list(serials, 8, &k, "secret", &aborted), TX_E_ABORT);

    // Knows a single name and maps it to loopback, where the emulated service listens. s_addr is
    // in network byte order, hence htonl.
    telvex::setHostResolver([](const std::string& host, in_addr* a) {
        if (host != "proxy.example")
            return EAI_NONAME;
        a->s_addr = htonl(INADDR_LOOPBACK);
        return 0;
    });
    model.silent = 0;
    restart();
    // The host is replaced by a name, but the port is the running server's, copied from behind the
    // last colon of its address.
    const std::u16string named =
        u"proxy.example:" +
        std::u16string(address.begin() + address.rfind(u':') + 1, address.end());
    k = 0;
    EXPECT_EQ(TX_GetProxyConverters(serials, 8, &k, named.c_str(), "secret", nullptr), 0);
    EXPECT_EQ(k, 2) << "a host name through the resolver";
    // An unknown name, EAI_NONAME, is reported as a port that does not exist. Another resolver
    // failure, such as EAI_FAIL below, is reported as an invalid argument.
    EXPECT_EQ(TX_GetProxyConverters(serials, 8, &k, u"nowhere.example:9", "secret", nullptr),
              TX_E_PORT_NOT_EXISTS);
    telvex::setHostResolver([](const std::string&, in_addr*) { return EAI_FAIL; });
    EXPECT_EQ(TX_GetProxyConverters(serials, 8, &k, u"broken.example:9", "secret", nullptr),
              TX_E_INVALIDARG);
    // The address keeps the port of the server just destroyed, so the connection itself fails.
    // That gives a different error from a service that accepts but stays silent.
    server.reset();
    EXPECT_EQ(list(serials, 8, &k, "secret", &quick), TX_E_PORT_NOT_EXISTS) << "nobody listens";
    EXPECT_LE(openDescriptors(), fds) << "every socket closed";
}

TEST_F(ProxyList, BadInputAndNoLibrary) {
    std::uint16_t serials[8];
    std::int32_t k = 0, negative = -1;
    // The calls run while the table is being built, in the order of its rows; the loop below only
    // compares their results.
    struct Case {
        const char* what;
        std::int32_t result;
        std::int32_t expected;
    } cases[] = {
        {"null address", TX_GetProxyConverters(serials, 8, &k, nullptr, "c", nullptr),
         TX_E_INVALIDARG},
        {"null code", list(serials, 8, &k, nullptr), TX_E_INVALIDARG},
        {"null count", list(serials, 8, nullptr), TX_E_INVALIDARG},
        {"negative count", list(serials, 8, &negative), TX_E_INVALIDARG},
        {"size 0", list(serials, 0, &k), TX_E_INVALIDARG},
        {"negative size", list(serials, -1, &k), TX_E_INVALIDARG},
        {"no colon", TX_GetProxyConverters(serials, 8, &k, u"nohost", "c", nullptr),
         TX_E_INVALIDARG},
        {"colon first", TX_GetProxyConverters(serials, 8, &k, u":9000", "c", nullptr),
         TX_E_INVALIDARG},
        {"no port", TX_GetProxyConverters(serials, 8, &k, u"127.0.0.1:x", "c", nullptr),
         TX_E_INVALIDARG},
        {"a second command", list(serials, 8, &k, "c\r\nCONN 1 x"), TX_E_INVALIDARG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // Looked at before the library is finalized, so it covers the whole table: each bad input must
    // be refused before a command is sent.
    EXPECT_TRUE(server->commands().empty()) << "nothing reached the service";
    TX_Finalyze();
    EXPECT_EQ(list(serials, 8, &k), TX_E_NOT_INITIALIZED);
    // Initialized again so that TearDown finds the library in the state SetUp left it in.
    ASSERT_EQ(TX_Initialize(0), 0);
}

// No library lock: lists asked at once on two threads.
TEST_F(ProxyList, TwoThreadsAtOnce) {
    std::atomic<int> good{0};
    // Each call has its own buffer and count; the threads share only the address, the service and
    // the atomic counter.
    auto ask = [&] {
        for (int i = 0; i < 10; ++i) {
            std::uint16_t serials[4];
            std::int32_t k = 0;
            // The comparison yields 0 or 1, which is added atomically. Failures therefore show as
            // a sum below 20, checked on the main thread after both joins.
            good += list(serials, 4, &k) == 0 && k == 2;
        }
    };
    std::thread a(ask), b(ask);
    a.join();
    b.join();
    EXPECT_EQ(good.load(), 20);
}

namespace {

// Copies of what the callback was given, so a test can compare the first offer after the same
// device and port records have been used for the second.
struct Offered {
    KL_NetDeviceInfo device;
    std::u16string name;
    std::uint32_t flags;
    std::u16string connection;
};

struct Offers {
    std::vector<Offered> all;
    // More than the two offers one reply can make here, so by default nothing is stopped.
    std::size_t stopAt = 99;
    static int32_t proc(void* record, KL_PortInfo* port, void* user) {
        auto* o = static_cast<Offers*>(user);
        o->all.push_back(
            {*static_cast<KL_NetDeviceInfo*>(record), port->name, port->flags, port->connection});
        // Non-zero asks for the next offer. The offer is stored before the comparison, so with
        // stopAt 1 one offer is recorded and the search is then stopped.
        return o->all.size() < o->stopAt;
    }
};

std::int32_t reply(const std::string& text, Offers& offers, std::int32_t* result,
                   KL_NetDeviceInfo* device) {
    // Zeroed first, so the copied name is followed by a zero and the other fields start empty.
    KL_PortInfo port{};
    const std::u16string sender = u"192.168.1.20:9000";
    std::copy(sender.begin(), sender.end(), port.name);
    // The sender's address with port 9000 plays the part of where the reply came from. The text is
    // passed with its length, and the offers are collected through the last argument.
    return telvex::searchReplyCallback(text.data(), static_cast<std::int32_t>(text.size()), result,
                                       device, &port, Offers::proc, &offers);
}

} // namespace

TEST(SearchReply, BothLinesOfANetworkConverter) {
    Offers offers;
    std::int32_t result = 0;
    KL_NetDeviceInfo device{};
    ASSERT_EQ(reply("Q718-WEB-SW:1.2.3 SN1234 L1_Port:5000 L2_Port:0 L1_Conn:0.0.0.0 "
                    "L2_Conn:10.0.0.7",
                    offers, &result, &device),
              1);
    ASSERT_EQ(offers.all.size(), 2u);
    // The host is the sender's, while the port comes from L1_Port and takes the place of 9000.
    EXPECT_EQ(offers.all[0].name, u"192.168.1.20:5000");
    EXPECT_EQ(offers.all[0].flags & 1, 0u);
    EXPECT_EQ(offers.all[0].connection, u"");
    // L2_Port is 0, so the name is the bare address without a colon.
    EXPECT_EQ(offers.all[1].name, u"192.168.1.20");
    EXPECT_EQ(offers.all[1].connection, u"10.0.0.7");
    EXPECT_EQ(offers.all[1].flags & 1, 1u);
    const KL_NetDeviceInfo& d = offers.all[0].device;
    EXPECT_EQ(d.state, 0) << "-1 only after both lines";
    EXPECT_EQ(d.model, 1);
    EXPECT_EQ(d.serial, 1234u);
    // The first number goes into the lowest byte: 1.2.3 becomes 1 + (2 << 8) + (3 << 16).
    EXPECT_EQ(d.version, 0x030201u);
    EXPECT_EQ(d.cvtType, 4);
    EXPECT_EQ(d.mode, TX_CvtModeAdvanced);
    EXPECT_EQ(d.interfaceMode, 2);
    EXPECT_EQ(device.state, -1);
    EXPECT_EQ(result, 0);
}

TEST(SearchReply, TablesOfRepliesAndRecords) {
    struct Case {
        const char* reply;
        std::int32_t returned;
        std::size_t offers;
        // A reply with too few words, or none, sets TX_S_NOT_FOUND. One with enough words but a
        // wrong model, field name, order or number leaves 0 and makes no offer.
        std::int32_t result;
        std::int32_t model, cvtType, interfaceMode;
        // Limits shown by the rows: a version part goes up to 255 and a serial number to 65535.
        // Port 49151 is kept, but 49152 counts as no port and gives 0, without spoiling the reply.
        std::uint32_t version, port1;
    } cases[] = {
        {"Q718IP-VCP-SW:4 SN1 L1_Port:1 L2_Port:2 L1_Conn:a L2_Conn:b", 1, 2, 0, 0, 3, 1, 4, 1},
        {"Q718-ALL-SW:1.2 SN1 L1_Port:49151 L2_Port:2 L1_Conn:a L2_Conn:b", 1, 2, 0, 1, 4, 255,
         0x0201, 0xBFFF},
        {"Q718-VCP-x SN1 L1_Port:49152 L2_Port:2 L1_Conn:a L2_Conn:b", 1, 2, 0, 1, 3, 1, 0, 0},
        {"Q2M-OTHER-SW:9.9.9 SN65535 L1_Port:1 L2_Port:1 L1_Conn:a L2_Conn:b extra", 1, 2, 0, 2, 5,
         0, 0x090909, 1},
        {"Q718-WEB-SW:1.2.3 SN1234 L1_Port:5000 L2_Port:0 L1_Conn:0.0.0.0", 0, 0, TX_S_NOT_FOUND, 0,
         0, 0, 0, 0},
        {"", 0, 0, TX_S_NOT_FOUND, 0, 0, 0, 0, 0},
        {"Q900-WEB-SW:1 SN1 L1_Port:1 L2_Port:1 L1_Conn:a L2_Conn:b", 0, 0, 0, 0, 0, 0, 0, 0},
        {"Q718WEB SN1 L1_Port:1 L2_Port:1 L1_Conn:a L2_Conn:b", 0, 0, 0, 0, 0, 0, 0, 0},
        {"Q718-WEB-SW:1 S1 L1_Port:1 L2_Port:1 L1_Conn:a L2_Conn:b", 0, 0, 0, 0, 0, 0, 0, 0},
        {"Q718-WEB-SW:1 SN65536 L1_Port:1 L2_Port:1 L1_Conn:a L2_Conn:b", 0, 0, 0, 0, 0, 0, 0, 0},
        {"Q718-WEB-SW:256 SN1 L1_Port:1 L2_Port:1 L1_Conn:a L2_Conn:b", 0, 0, 0, 0, 0, 0, 0, 0},
        {"Q718-WEB-SW:1 SN1 L1_Port:99999999999 L2_Port:1 L1_Conn:a L2_Conn:b", 0, 0, 0, 0, 0, 0, 0,
         0},
        {"Q718-WEB-SW:1 SN1 L2_Port:1 L1_Port:1 L1_Conn:a L2_Conn:b", 0, 0, 0, 0, 0, 0, 0, 0},
        {"Q718-WEB-SW:1 SN1 L1_Port:1 L2_Port:1 L1_Con:a L2_Conn:b", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Offers offers;
        std::int32_t result = 0;
        KL_NetDeviceInfo device{};
        EXPECT_EQ(reply(c.reply, offers, &result, &device), c.returned) << c.reply;
        EXPECT_EQ(offers.all.size(), c.offers) << c.reply;
        EXPECT_EQ(result, c.result) << c.reply;
        // In rows that are refused the device columns are only fillers, and offers.all[0] below
        // would not exist.
        if (c.returned) {
            EXPECT_EQ(device.model, c.model) << c.reply;
            EXPECT_EQ(device.cvtType, c.cvtType) << c.reply;
            EXPECT_EQ(device.interfaceMode, c.interfaceMode) << c.reply;
            EXPECT_EQ(device.version, c.version) << c.reply;
            const std::u16string first = offers.all[0].name;
            EXPECT_EQ(first.size() > 12 ? std::stoul(std::string(first.begin() + 13, first.end()))
                                        : 0u,
                      c.port1)
                << c.reply;
        }
    }
    std::int32_t result = 0;
    // With no text the other null pointers are not needed; only the result must be a valid
    // pointer.
    EXPECT_EQ(telvex::searchReplyCallback(nullptr, 0, &result, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(result, TX_S_NOT_FOUND) << "no text";

    Offers first;
    first.stopAt = 1;
    KL_NetDeviceInfo device{};
    // The reply itself is complete, so the 0 returned here comes from the callback's refusal, and
    // the second line is never offered.
    EXPECT_EQ(
        reply("Q718-WEB-SW:1 SN1 L1_Port:1 L2_Port:1 L1_Conn:a L2_Conn:b", first, &result, &device),
        0);
    EXPECT_EQ(first.all.size(), 1u) << "the device callback stops it";

    Offers cut;
    // The 200 characters exceed what the record keeps. The text must still end in a zero after the
    // cut, because the callback copies it as far as that zero.
    reply("Q718-WEB-SW:1 SN1 L1_Port:1 L2_Port:1 L1_Conn:" + std::string(200, 'c') + " L2_Conn:b",
          cut, &result, &device);
    ASSERT_EQ(cut.all.size(), 2u);
    EXPECT_EQ(cut.all[0].connection, std::u16string(63, u'c')) << "cut to the record";
}
