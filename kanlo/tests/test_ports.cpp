/*
 * Exercises the C interface end to end, with the test playing the device: a pseudo-terminal master
 * for serial ports and a loopback listener for TCP. Bytes go in at one side and are counted, read
 * or cleared through the library at the other. Since delivery takes a moment, the tests call
 * waitForInput before they check a count. The remaining cases cover failed opens, bad arguments
 * and a peer that goes away.
 */
#include "PtyPair.h"
#include "kanlo.h"
#include "kanlo_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Widens byte by byte, which is right for ASCII only; the pty paths and numeric addresses used
// here are ASCII.
std::u16string wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Waits until the port reports at least n bytes (pty transfers are not instant).
uint32_t waitForInput(KL_HANDLE port, uint32_t n) {
    // Gives up after 2000 rounds of up to 10 ms polling plus a 1 ms sleep, roughly 22 seconds when
    // nothing comes. On an error it returns the last count seen, so callers compare the result
    // with the number they expect.
    int fd = -1;
    EXPECT_EQ(KL_StartWaitEvent(port, &fd), 0);
    uint32_t count = 0;
    for (int i = 0; i < 2000; ++i) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10);
        if (KL_GetInCount(port, &count) < 0 || count >= n)
            break;
        // Readable already (earlier bytes wait): give the pty time to pass the rest on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return count;
}

// Closes the handle even when a failed ASSERT leaves the test early. Declared after the PtyPair,
// it is destroyed first, so the port closes while the master is still open.
struct OpenPort {
    KL_HANDLE h = nullptr;
    ~OpenPort() {
        if (h)
            KL_CloseHandle(h);
    }
};

} // namespace

TEST(KanloVersion, IsOnePointThirteen) {
    // The version 0x0D01 splits into low byte 1 and next byte 13.
    EXPECT_EQ(KL_GetVersion() & 0xFF, 1u);
    EXPECT_EQ((KL_GetVersion() >> 8) & 0xFF, 13u);
}

TEST(KanloSerial, ReadsWritesCountsAndClears) {
    PtyPair pty;
    ASSERT_FALSE(pty.path.empty());
    OpenPort port;
    auto name = wide(pty.path);
    ASSERT_EQ(KL_Open(&port.h, name.c_str(), KL_PORT_SERIAL, 19200, 0xF5, 0), 0);
    ASSERT_NE(port.h, nullptr);
    EXPECT_EQ(static_cast<kanlo::Port*>(port.h)->PortType(), KL_PORT_SERIAL);

    pty.send(std::string("\xFA\x01\xF5", 3));
    // The event character 0xF5 is counted and delivered like any other byte, hence 3 and not 2.
    ASSERT_EQ(waitForInput(port.h, 3), 3u);
    char buf[8] = {};
    uint32_t got = 0;
    // Asks for less than is waiting: 2 of the 3 bytes are taken, and the count must then show the
    // 1 left over.
    ASSERT_EQ(KL_Read(port.h, buf, 2, &got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buf, 2), std::string("\xFA\x01", 2));
    uint32_t count = 0;
    ASSERT_EQ(KL_GetInCount(port.h, &count), 0);
    EXPECT_EQ(count, 1u);

    ASSERT_EQ(KL_Write(port.h, "hello", 5), 0);
    EXPECT_EQ(pty.receive(), "hello");

    pty.send("noise");
    // The 0xF5 not yet read plus the 5 bytes of "noise" make 6. Waiting for all of them matters,
    // as a byte arriving after the clear would spoil the zero count.
    ASSERT_EQ(waitForInput(port.h, 6), 6u);
    ASSERT_EQ(KL_Clear(port.h, 1, 0), 0);
    ASSERT_EQ(KL_GetInCount(port.h, &count), 0);
    EXPECT_EQ(count, 0u);

    EXPECT_EQ(KL_SetBaudAndEvChar(port.h, 57600, 0x0D), 0);
    // 12345 is not in the speed table, so it is refused before the line settings change.
    EXPECT_EQ(KL_SetBaudAndEvChar(port.h, 12345, 0x0D), KL_E_CONFIG);
}

TEST(KanloSerial, SecondOpenOfSamePortIsBusyUntilClosed) {
    PtyPair pty;
    auto name = wide(pty.path);
    KL_HANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(KL_Open(&first, name.c_str(), KL_PORT_SERIAL, 19200, 0xF5, 0), 0);
    EXPECT_EQ(KL_Open(&second, name.c_str(), KL_PORT_SERIAL, 19200, 0xF5, 0), KL_E_PORT_BUSY);
    EXPECT_EQ(second, nullptr);
    // Closing ends both the lock, which goes with the descriptor, and the tty's exclusive mode, so
    // that the path can be opened again.
    KL_CloseHandle(first);
    ASSERT_EQ(KL_Open(&second, name.c_str(), KL_PORT_SERIAL, 19200, 0xF5, 0), 0);
    KL_CloseHandle(second);
}

TEST(KanloSerial, ClosedPeerIsReportedNotSpunOn) {
    PtyPair pty;
    OpenPort port;
    auto name = wide(pty.path);
    ASSERT_EQ(KL_Open(&port.h, name.c_str(), KL_PORT_SERIAL, 19200, 0xF5, 0), 0);
    pty.closeMaster();
    uint32_t count = 99;
    // A failed FIONREAD and a hang-up reported by poll both lead to KL_E_COMM, so the test holds
    // whichever the kernel shows first.
    EXPECT_EQ(KL_GetInCount(port.h, &count), KL_E_COMM);
    EXPECT_LT(KL_Write(port.h, "x", 1), 0);
}

// Each row fails at a different step: opening the path, the isatty check, the name check, the
// switch over port types, and the search for a colon, which comes before any name lookup.
TEST(KanloSerial, OpenFailuresAndBadArguments) {
    struct Case {
        const char* what;
        std::u16string name;
        int32_t type;
        uint32_t speed;
        int32_t expected;
    } cases[] = {
        {"missing device", u"/dev/kanlo-no-such-port", KL_PORT_SERIAL, 19200, KL_E_PORT_NOT_EXISTS},
        {"not a tty", u"/dev/null", KL_PORT_SERIAL, 19200, KL_E_OPEN},
        {"empty name", u"", KL_PORT_SERIAL, 19200, KL_E_INVALIDARG},
        {"unknown port type", u"/dev/null", 9, 19200, KL_E_INVALIDARG},
        {"tcp without port", u"localhost", KL_PORT_TCP, 0, KL_E_INVALIDARG},
    };
    for (const auto& c : cases) {
        // Starts from a non-null value, so the check for nullptr proves that KL_Open cleared the
        // handle itself.
        KL_HANDLE h = reinterpret_cast<KL_HANDLE>(1);
        EXPECT_EQ(KL_Open(&h, c.name.c_str(), c.type, c.speed, 0, 0), c.expected) << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
    }
    PtyPair pty;
    KL_HANDLE h = nullptr;
    auto name = wide(pty.path);
    // Here the device opens and only the speed is refused, so this covers the path where a port
    // already built has to be given up.
    EXPECT_EQ(KL_Open(&h, name.c_str(), KL_PORT_SERIAL, 1234, 0, 0), KL_E_CONFIG);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(KL_Open(nullptr, name.c_str(), KL_PORT_SERIAL, 19200, 0, 0), KL_E_INVALIDARG);
    // Left unset on purpose: the null handle is refused before anything could read or write it.
    uint32_t n;
    EXPECT_EQ(KL_GetInCount(nullptr, &n), KL_E_INVALIDARG);
    EXPECT_EQ(KL_Write(nullptr, "x", 1), KL_E_INVALIDARG);
    EXPECT_EQ(KL_CloseHandle(nullptr), KL_E_INVALIDARG);
}

TEST(KanloTcp, ExchangesBytesAndSeesPeerClose) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is 0, so the kernel picks a free one; getsockname then tells which, and
    // tests running side by side do not collide.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(listener, 1);
    auto name = wide("127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    OpenPort port;
    // Works in a single thread because the kernel completes the connection from the listen queue,
    // before accept is called.
    ASSERT_EQ(KL_Open(&port.h, name.c_str(), KL_PORT_TCP, 0, 0, 0), 0);
    int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(KL_Write(port.h, "LIST\r\n", 6), 0);
    char buf[16];
    EXPECT_EQ(::recv(peer, buf, sizeof buf, 0), 6);
    ASSERT_EQ(::send(peer, "OK", 2, 0), 2);
    ASSERT_EQ(waitForInput(port.h, 2), 2u);
    uint32_t got = 0;
    ASSERT_EQ(KL_Read(port.h, buf, sizeof buf, &got), 0);
    EXPECT_EQ(std::string(buf, got), "OK");
    ::close(peer);
    uint32_t count = 0;
    // The close needs a moment to reach the port, so this asks up to 100 times, 5 ms apart, and
    // stops at the first error.
    for (int i = 0; i < 100 && KL_GetInCount(port.h, &count) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(KL_GetInCount(port.h, &count), KL_E_COMM);
    // Writing to a peer that has gone is an error, not a signal that ends the process.
    int32_t first = KL_Write(port.h, "X", 1), second = KL_Write(port.h, "X", 1);
    // The first write may still succeed, as the kernel accepts the byte before the peer's reset
    // arrives; so one failure out of two is enough.
    EXPECT_TRUE(first == KL_E_COMM || second == KL_E_COMM);
    ::close(listener);
}
