// What the converter takes from its caller and from the line at the edges: an abort event it
// could never wait on, a start byte that is not followed by its own frame, the longest reply.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace testing_support;
using emu::Bytes;

namespace {

// An initialized library and a line with one controller, no converter open yet.
class ConverterOpen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TX_Initialize(0), 0);
        line = telvex_testing::lineWith({1});
        port = emu::InProcessPort::create(line);
    }
    void TearDown() override {
        TX_Finalyze();
        port->Release();
    }
    VirtualTime time;
    std::shared_ptr<emu::LineEmulator> line;
    emu::InProcessPort* port = nullptr;
};

class LineLimits : public LineTest {};

} // namespace

TEST_F(ConverterOpen, AnAbortEventThatCannotBeWaitedOnIsRefusedBeforeThePortIsUsed) {
    int closed = -1;
    {
        EventFd gone;
        closed = gone.fd;
    }
    struct Case {
        const char* what;
        intptr_t event;
    } cases[] = {
        {"a descriptor that was never opened", 987654},
        {"a descriptor closed already", closed},
        {"a negative value", -2},
    };
    for (std::int32_t type : {1, 2}) {
        for (const auto& c : cases) {
            const auto refs = portRefs(port);
            TX_HANDLE h = reinterpret_cast<TX_HANDLE>(1);
            TX_CvtWaitSettings w{50, 3, reinterpret_cast<void*>(c.event), 0, 0};
            EXPECT_EQ(telvex_testing::openOnKeptPort(&h, port, w, type), TX_E_INVALIDARG)
                << c.what << ", type " << type;
            EXPECT_EQ(h, nullptr) << c.what;
            EXPECT_TRUE(port->written().empty()) << c.what << ": nothing sent";
            EXPECT_EQ(portRefs(port), refs) << c.what << ": the port is the caller's still";
        }
    }
    // The same open with an event it can wait on works, and the event cancels its waits.
    line->faults().silent = 1;
    EventFd abort;
    TX_HANDLE h = nullptr;
    ASSERT_EQ(telvex_testing::openOnKeptPort(&h, port,
                                             TX_CvtWaitSettings{50, 3, abort.handle(), 0, 0}, 1),
              0);
    abort.set();
    std::uint8_t v[5];
    EXPECT_EQ(TX_Cvt_GetCtrVersion(h, 1, v, nullptr), TX_E_ABORT);
}

// A reply frame is the bytes from the first start byte to the first end byte after it; a start
// byte that the line sent before the reply's own makes the reply a bad answer, which is not
// repeated. Noise without a start byte is skipped.
TEST_F(LineLimits, NoiseBeforeAReplyAndTheStartByte) {
    wake();
    struct Case {
        const char* what;
        Bytes noise;
        std::int32_t result;
    } cases[] = {
        {"noise without a start byte", {0x00, 0x13, 0xF5, 0xFF}, 0},
        {"a stray start byte", {0xFA}, TX_E_BAD_ANSWER},
        {"a start byte and noise", {0xFA, 0x42, 0x13}, TX_E_BAD_ANSWER},
        {"a broken frame before the reply", {0xFA, 0x42, 0xF5}, TX_E_BAD_ANSWER},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard g(line->mutex());
            line->faults().noiseBefore = c.noise;
        }
        const int before = line->requestCount();
        std::uint8_t v[5];
        EXPECT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), c.result) << c.what;
        EXPECT_EQ(line->requestCount() - before, 1) << c.what;
    }
}

TEST_F(LineLimits, TheLongestReplyWithEveryDataByteEscapedArrivesInPieces) {
    wake();
    auto c = controller(9, 900, 0x25, 0x0602);
    c.maxBlock = 255;
    auto& added = line->addController(c);
    for (std::uint16_t a = 0; a < 255; ++a)
        added.memory[emu::ControllerMemory::key(0, 0xA0, static_cast<std::uint16_t>(0x100 + a))] =
            0xFF;
    const std::uint8_t read255[] = {0x01, 9, 0x02, 0x00, 0xA0, 255, 0x01, 0x00};
    for (std::size_t piece : {0u, 1u, 64u, 300u}) {
        {
            std::lock_guard g(line->mutex());
            line->faults().splitChunk = piece;
        }
        std::vector<std::uint8_t> reply(300);
        int32_t n = -1;
        ASSERT_EQ(TX_Cvt_Exec(cvt, read255, sizeof read255, reply.data(),
                              static_cast<int32_t>(reply.size()), 6, &n),
                  0)
            << piece;
        ASSERT_EQ(n, 5 + 255) << piece;
        EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 5, reply.begin() + n),
                  std::vector<std::uint8_t>(255, 0xFF))
            << piece;
    }
}
