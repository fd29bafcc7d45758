// End to end on a real pseudo-terminal: the emulator program, the port library's device search
// and the library's plain protocol, on the system clock.
#include "Converter.h"
#include "kanlo.h"
#include "telvex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class EmulatorProcess {
public:
    EmulatorProcess() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(TELVEX_EMU_PATH, "telvex-emu", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        FILE* out = ::fdopen(fds[0], "r");
        char line[256] = {};
        if (out && std::fgets(line, sizeof line, out)) {
            std::string s = line;
            auto eq = s.find('=');
            if (eq != std::string::npos)
                path_ = s.substr(eq + 1, s.find_last_not_of("\r\n") - eq);
        }
        if (out)
            std::fclose(out);
    }
    ~EmulatorProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& path() const { return path_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};

struct Offer {
    std::u16string name;
    int32_t portType;
    KL_DeviceInfo info;
};

int32_t collect(const KL_PortInfo* port, const KL_DeviceInfo* info, void* user) {
    static_cast<std::vector<Offer>*>(user)->push_back({port->name, port->portType, *info});
    return 1;
}

class OnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(emulator.path().empty()) << "telvex-emu did not start";
        emptySysfs =
            std::filesystem::temp_directory_path() / ("telvex-sysfs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(emptySysfs);
        ::setenv("KANLO_SYSFS_ROOT", emptySysfs.c_str(), 1);
        ::setenv("KANLO_EXTRA_PORTS", emulator.path().c_str(), 1);
        ASSERT_EQ(TX_Initialize(0), 0);
    }
    void TearDown() override {
        TX_Finalyze();
        ::unsetenv("KANLO_SYSFS_ROOT");
        ::unsetenv("KANLO_EXTRA_PORTS");
        std::filesystem::remove_all(emptySysfs);
    }
    EmulatorProcess emulator;
    std::filesystem::path emptySysfs;
};

} // namespace

TEST_F(OnPty, DeviceSearchFindsTheEmulatorAndTheConverterTalksToIt) {
    std::vector<Offer> offers;
    ASSERT_EQ(KL_EnumSerialDevices(38, 0, 0, collect, &offers, 0, 2), 0);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].info.kind, 5);
    EXPECT_EQ(offers[0].info.cvtType, 1) << "no answer to the text probe: a plain converter";

    TX_CvtWaitSettings wait{50, 3, nullptr, 50, 100};
    TX_CvtOpenParams p{};
    p.portType = offers[0].portType;
    p.portName = offers[0].name.c_str();
    p.cvtType = offers[0].info.cvtType;
    p.waitSettings = &wait;
    TX_HANDLE cvt = nullptr;
    ASSERT_EQ(TX_Cvt_Open(&cvt, &p, nullptr), 0);
    TX_HANDLE second = nullptr;
    EXPECT_EQ(TX_Cvt_Open(&second, &p, nullptr), TX_E_PORT_BUSY) << "the port is exclusive";

    uint8_t type = 0;
    uint16_t serial = 0, version = 0;
    ASSERT_EQ(TX_Cvt_GetCtrInfoNorm(cvt, 1, &type, &serial, &version, nullptr, nullptr), 0);
    EXPECT_EQ(type, 0x24);
    EXPECT_EQ(serial, 10001);
    EXPECT_EQ(version, 0x0503);
    const uint8_t on[] = {0x01, 0x01, 0x10, 0x01};
    uint8_t reply[16];
    int32_t n = 0;
    ASSERT_EQ(TX_Cvt_Exec(cvt, on, sizeof on, reply, sizeof reply, 6, &n), 0);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(reply[4], 'U');
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}

TEST_F(OnPty, DorvelTypeWithoutAnswerToTheProbeFallsBackToPlainOnANamedPort) {
    auto saved = telvex::probeTextConverter;
    telvex::probeTextConverter = [](void*, const telvex::WaitSettings&, std::uint32_t,
                                    telvex::ProbeResult*) { return TX_E_NO_ANSWER; };
    std::u16string name(emulator.path().begin(), emulator.path().end());
    TX_CvtOpenParams p{};
    p.portType = 1;
    p.portName = name.c_str();
    p.cvtType = 2;
    TX_HANDLE cvt = nullptr;
    TX_CvtInfo info{};
    int32_t r = TX_Cvt_Open(&cvt, &p, &info);
    telvex::probeTextConverter = saved;
    ASSERT_EQ(r, 0);
    EXPECT_EQ(info.cvtType, 1);
    EXPECT_EQ(info.speed, 19200u);
    uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 2, v, nullptr), 0);
    EXPECT_EQ(TX_CloseHandle(cvt), 0);
}
