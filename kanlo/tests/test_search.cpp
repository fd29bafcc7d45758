/*
 * Exercises device discovery from registration to callback: serial ports found through a fake
 * sysfs tree or named in the environment, and IP devices found by a UDP request on loopback. A
 * serial case points KANLO_SYSFS_ROOT at a temporary tree, registers a kind and enumerates; what
 * the callback is handed lands in a vector passed as the user pointer. Pseudo-terminals and a
 * one-shot UDP thread play the devices. Environment variables, registrations and g_heard are
 * shared by the whole process, so the cases must run one after another there.
 */
#include "PtyPair.h"
#include "kanlo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Offer {
    std::string name;
    int32_t portType;
    KL_DeviceInfo info;
};

// Copies the name and the info by value, so an Offer does not depend on the enumeration's pointers
// afterwards. Narrowing each char16_t to char keeps the name intact only for ASCII paths.
int32_t collect(const KL_PortInfo* port, const KL_DeviceInfo* info, void* user) {
    std::string name;
    for (const char16_t* p = port->name; *p; ++p)
        name += static_cast<char>(*p);
    static_cast<std::vector<Offer>*>(user)->push_back({name, port->portType, *info});
    return 1;
}

// Decides what a probed port is. A null reply stands for a silent port and is accepted as type 1,
// a reply without "Q718" is turned down with 0, and a match becomes type 2 with a fixed serial
// that is not parsed from the text. The null test must stay first, since a std::string cannot be
// built from a null pointer.
int32_t probeCallback(const char* reply, int32_t length, void*, KL_DeviceInfo* info, intptr_t,
                      intptr_t, intptr_t) {
    if (!reply) {
        info->cvtType = info->cvtTypeCopy = 1;
        return 1;
    }
    std::string text(reply, static_cast<std::size_t>(length));
    if (text.find("Q718") == std::string::npos)
        return 0;
    info->cvtType = info->cvtTypeCopy = 2;
    info->serial = 1234;
    return 1;
}

// A sysfs tree as the kernel lays out USB serial adapters.
struct FakeSysfs {
    fs::path root;
    FakeSysfs() {
        // The process ID keeps test processes running side by side apart. Two trees alive in one
        // process would share this root, and the second would wipe the first.
        root = fs::temp_directory_path() / ("kanlo-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "class" / "tty");
    }
    ~FakeSysfs() { fs::remove_all(root); }
    // For ttyUSB0 on bus 1 the link class/tty/ttyUSB0/device leads to
    // devices/usb1/1-1/1-1:1.0/ttyUSB0, while the ID files lie in 1-1, two levels above that
    // target. Give each adapter its own bus: a repeated number would overwrite the earlier
    // adapter's IDs.
    void addUsbTty(const std::string& tty, const std::string& product, int bus) {
        fs::path usb =
            root / "devices" / ("usb" + std::to_string(bus)) / (std::to_string(bus) + "-1");
        fs::path iface = usb / (std::to_string(bus) + "-1:1.0");
        fs::create_directories(iface / tty);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything enumerates.
        std::ofstream(usb / "idVendor") << "0403\n";
        std::ofstream(usb / "idProduct") << product << "\n";
        fs::create_directories(root / "class" / "tty" / tty);
        fs::create_directory_symlink(iface / tty, root / "class" / "tty" / tty / "device");
    }
    // No directory above this device holds idVendor or idProduct, which is what sets it apart from
    // a USB adapter.
    void addPlainTty(const std::string& tty) {
        fs::path dev = root / "devices" / "platform" / "serial8250" / tty;
        fs::create_directories(dev);
        fs::create_directories(root / "class" / "tty" / tty);
        fs::create_directory_symlink(dev, root / "class" / "tty" / tty / "device");
    }
};

// Holds a variable for one scope. The destructor unsets it rather than restoring an earlier value,
// and the name is kept as a bare pointer, so pass a literal.
struct Env {
    Env(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~Env() { ::unsetenv(name_); }
    const char* name_;
};

const uint16_t kIds[] = {0x1235, 0x1237, 0x6001};

// Builds a registration without probing: value initialisation leaves the probe fields null or
// zero, and a case that wants a probe fills them in afterwards. The count must match the length of
// kIds.
KL_SerialDeviceReg plainKind(int32_t kind) {
    KL_SerialDeviceReg r{};
    r.kind = kind;
    r.infoSize = sizeof(KL_DeviceInfo);
    r.productIds = kIds;
    r.productIdCount = 3;
    r.speed = 230400;
    r.eventChar = 0x0D;
    return r;
}

} // namespace

TEST(KanloSearch, FindsUsbAdaptersOfRegisteredProductsInFakeSysfs) {
    FakeSysfs sys;
    sys.addUsbTty("ttyUSB0", "6001", 1);
    sys.addUsbTty("ttyUSB1", "abcd", 2); // another vendor's product
    sys.addPlainTty("ttyS0");
    // Declared after the tree, so it is destroyed first: the variable is gone before the directory
    // it names.
    Env env("KANLO_SYSFS_ROOT", sys.root.string());
    ::unsetenv("KANLO_EXTRA_PORTS");
    KL_Initialize(0);
    auto reg = plainKind(2);
    ASSERT_EQ(KL_RegSerialDevice(&reg), 0);

    std::vector<Offer> offers;
    // The first argument is a bit mask of kinds: 1u << 2 is 4, which selects kind 2.
    ASSERT_EQ(KL_EnumSerialDevices(1u << 2, 0, 0, collect, &offers, 0, 2), 0);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].name, "/dev/ttyUSB0");
    EXPECT_EQ(offers[0].portType, KL_PORT_SERIAL_USB);
    EXPECT_EQ(offers[0].info.kind, 2);

    // A callback that skips a device (FALSE) is still offered the next one.
    sys.addUsbTty("ttyUSB2", "6001", 3);
    std::vector<std::string> skipped;
    auto skip = [](const KL_PortInfo* port, const KL_DeviceInfo*, void* user) -> int32_t {
        std::string name;
        for (const char16_t* p = port->name; *p; ++p)
            name += static_cast<char>(*p);
        static_cast<std::vector<std::string>*>(user)->push_back(name);
        return 0;
    };
    // ttyUSB2 was added after the first enumeration, so finding it also shows that the tree is
    // read again on each call.
    ASSERT_EQ(KL_EnumSerialDevices(1u << 2, 0, 0, skip, &skipped, 0, 2), 0);
    EXPECT_EQ(skipped, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB2"}));

    offers.clear();
    ASSERT_EQ(KL_EnumSerialDevices(1u << 1, 0, 0, collect, &offers, 0, 2), 0);
    EXPECT_TRUE(offers.empty()) << "kind 2 is outside the mask";
    EXPECT_EQ(KL_EnumSerialDevices(38, 0, 0, nullptr, nullptr, 0, 2), KL_E_INVALIDARG);
    KL_Finalyze();
}

TEST(KanloSearch, ProbesExtraPortsNamedInEnvironment) {
    FakeSysfs sys; // empty: only the extra ports count
    PtyPair answering, silent;
    // The device end has to answer while the enumeration is running, hence its own thread. Only
    // the exact three bytes of the probe get a reply.
    std::thread device([&] {
        if (answering.receive(2000) == "i\r\n")
            answering.send("Q718 DORVEL Converter\r\nS/N: 1234\r\n");
    });
    Env env("KANLO_SYSFS_ROOT", sys.root.string());
    Env extra("KANLO_EXTRA_PORTS", answering.path + ";" + silent.path + ";/dev/kanlo-missing");
    KL_Initialize(0);
    auto reg = plainKind(5);
    static const uint16_t ids5[] = {0x0000, 0x1235, 0x1237, 0x6001};
    reg.productIds = ids5;
    reg.productIdCount = 4;
    reg.probe = "i\r\n";
    reg.probeLength = 3;
    reg.probeProc = probeCallback;
    ASSERT_EQ(KL_RegSerialDevice(&reg), 0);

    std::vector<Offer> offers;
    // 38 is 2 + 4 + 32, bits 1, 2 and 5, so kind 5 is within the mask.
    ASSERT_EQ(KL_EnumSerialDevices(38, 0, 0, collect, &offers, 0, 2), 0);
    device.join();
    ASSERT_EQ(offers.size(), 2u) << "the missing port cannot be probed and is not offered";
    EXPECT_EQ(offers[0].name, answering.path);
    EXPECT_EQ(offers[0].portType, KL_PORT_SERIAL);
    EXPECT_EQ(offers[0].info.cvtType, 2);
    EXPECT_EQ(offers[0].info.serial, 1234u);
    EXPECT_EQ(offers[0].info.kind, 5);
    EXPECT_EQ(offers[1].name, silent.path);
    EXPECT_EQ(offers[1].info.cvtType, 1) << "no reply: the callback decides the plain type";
    KL_Finalyze();
}

TEST(KanloSearch, BusyPortIsNotOffered) {
    FakeSysfs sys;
    PtyPair pty;
    Env env("KANLO_SYSFS_ROOT", sys.root.string());
    Env extra("KANLO_EXTRA_PORTS", pty.path + "=5");
    KL_Initialize(0);
    auto reg = plainKind(5);
    reg.probe = "i\r\n";
    reg.probeLength = 3;
    reg.probeProc = probeCallback;
    ASSERT_EQ(KL_RegSerialDevice(&reg), 0);
    std::u16string name(pty.path.begin(), pty.path.end());
    KL_HANDLE held = nullptr;
    // The handle stays open across the enumeration. probeCallback accepts a silent port, so the
    // empty result below comes from the port being held and not from the missing reply.
    ASSERT_EQ(KL_Open(&held, name.c_str(), KL_PORT_SERIAL, 19200, 0xF5, 0), 0);
    std::vector<Offer> offers;
    ASSERT_EQ(KL_EnumSerialDevices(38, 0, 0, collect, &offers, 0, 2), 0);
    EXPECT_TRUE(offers.empty());
    KL_CloseHandle(held);
    KL_Finalyze();
}

namespace {

// A device answering the search request on 127.0.0.1 with its reply text.
class UdpResponder {
public:
    // Binding with port 0 lets the system pick a free one, which getsockname then reads back. The
    // thread starts last, once the socket and port are set, and serves a single request.
    explicit UdpResponder(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            char request[64];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t got = ::recvfrom(fd_, request, sizeof request, 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
            if (got > 0) {
                asked_.assign(request, static_cast<std::size_t>(got));
                ::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr*>(&from),
                         length);
            }
        });
    }
    ~UdpResponder() {
        // The thread must have ended before the descriptor is closed, as it may still be waiting
        // on it.
        stop();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    // What it was asked, once it has stopped.
    std::string asked() {
        // Joining first makes the read safe without a lock, because the thread writes asked_.
        stop();
        return asked_;
    }

private:
    // Both asked() and the destructor come here, so a second call must do nothing. When no request
    // arrived, asked_ stays empty.
    void stop() {
        if (!thread_.joinable())
            return;
        ::shutdown(fd_, SHUT_RDWR); // wakes a wait that got nothing
        thread_.join();
    }
    std::string reply_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::string asked_;
    std::thread thread_;
};

struct Heard {
    std::string reply;
    std::string sender;
    std::int32_t recordSize = 0;
};
// Global because the user pointer replyProc receives belongs to the enumeration's caller, leaving
// it no other place for its findings.
Heard g_heard;

// Stands between the raw reply and the caller's callback: it fills the record, then passes record,
// port and user on and returns that callback's answer. The 77 set here is what ends up in offered.
int32_t replyProc(const char* reply, int32_t length, int32_t*, void* record, KL_PortInfo* port,
                  KL_NetDeviceProc proc, void* user) {
    g_heard.reply.assign(reply, static_cast<std::size_t>(length));
    g_heard.sender.clear();
    for (const char16_t* p = port->name; *p; ++p)
        g_heard.sender += static_cast<char>(*p);
    static_cast<KL_NetDeviceInfo*>(record)->serial = 77;
    return proc(record, port, user);
}

} // namespace

TEST(IpSearch, TheRequestGoesToTheNamedHostsAndRepliesComeWithTheirSender) {
    g_heard = {}; // what an earlier run of the case heard is not this run's
    UdpResponder device("a reply");
    ASSERT_EQ(KL_Initialize(0), 0);
    const char request[] = "SEEK Q718IP";
    // 11 is the request's length without its terminating null: 4 letters, a space and 6 more
    // characters.
    KL_IpDeviceReg reg{32, request, 11, replyProc, 28, device.port()};
    ASSERT_EQ(KL_RegIpDevice(&reg), 0);
    // The same text serves as the address to ask and as the sender expected back, since the device
    // replies from the socket it was asked on.
    const std::string hosts = "127.0.0.1:" + std::to_string(device.port());
    ::setenv("KANLO_EXTRA_HOSTS", hosts.c_str(), 1);
    std::vector<std::uint32_t> offered;
    auto proc = [](void* record, KL_PortInfo* port, void* user) -> int32_t {
        EXPECT_EQ(port->portType, KL_PORT_TCP);
        static_cast<std::vector<std::uint32_t>*>(user)->push_back(
            static_cast<KL_NetDeviceInfo*>(record)->serial);
        return 1;
    };
    EXPECT_EQ(KL_EnumIpDevices(proc, &offered, 300), 0);
    ::unsetenv("KANLO_EXTRA_HOSTS");
    EXPECT_EQ(device.asked(), "SEEK Q718IP");
    EXPECT_EQ(g_heard.reply, "a reply");
    EXPECT_EQ(g_heard.sender, hosts) << "the sender's address and port";
    EXPECT_EQ(offered, std::vector<std::uint32_t>{77});
    EXPECT_EQ(KL_EnumIpDevices(nullptr, nullptr, 10), KL_E_INVALIDARG);
    KL_Finalyze();
    EXPECT_EQ(KL_EnumIpDevices(proc, &offered, 10), 0) << "nothing registered: nothing to do";
}
