#include "PtyPair.h"
#include "kanlo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Offer {
    std::string name;
    int32_t portType;
    KL_DeviceInfo info;
};

int32_t collect(const KL_PortInfo* port, const KL_DeviceInfo* info, void* user) {
    std::string name;
    for (const char16_t* p = port->name; *p; ++p)
        name += static_cast<char>(*p);
    static_cast<std::vector<Offer>*>(user)->push_back({name, port->portType, *info});
    return 1;
}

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
        root = fs::temp_directory_path() / ("kanlo-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "class" / "tty");
    }
    ~FakeSysfs() { fs::remove_all(root); }
    void addUsbTty(const std::string& tty, const std::string& product, int bus) {
        fs::path usb =
            root / "devices" / ("usb" + std::to_string(bus)) / (std::to_string(bus) + "-1");
        fs::path iface = usb / (std::to_string(bus) + "-1:1.0");
        fs::create_directories(iface / tty);
        std::ofstream(usb / "idVendor") << "0403\n";
        std::ofstream(usb / "idProduct") << product << "\n";
        fs::create_directories(root / "class" / "tty" / tty);
        fs::create_directory_symlink(iface / tty, root / "class" / "tty" / tty / "device");
    }
    void addPlainTty(const std::string& tty) {
        fs::path dev = root / "devices" / "platform" / "serial8250" / tty;
        fs::create_directories(dev);
        fs::create_directories(root / "class" / "tty" / tty);
        fs::create_directory_symlink(dev, root / "class" / "tty" / tty / "device");
    }
};

struct Env {
    Env(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~Env() { ::unsetenv(name_); }
    const char* name_;
};

const uint16_t kIds[] = {0x1235, 0x1237, 0x6001};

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
    Env env("KANLO_SYSFS_ROOT", sys.root.string());
    ::unsetenv("KANLO_EXTRA_PORTS");
    KL_Initialize(0);
    auto reg = plainKind(2);
    ASSERT_EQ(KL_RegSerialDevice(&reg), 0);

    std::vector<Offer> offers;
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
    ASSERT_EQ(KL_Open(&held, name.c_str(), KL_PORT_SERIAL, 19200, 0xF5, 0), 0);
    std::vector<Offer> offers;
    ASSERT_EQ(KL_EnumSerialDevices(38, 0, 0, collect, &offers, 0, 2), 0);
    EXPECT_TRUE(offers.empty());
    KL_CloseHandle(held);
    KL_Finalyze();
}
