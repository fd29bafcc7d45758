// Shared set-up of the library tests: virtual time and a converter on an in-process line.
#pragma once

#include "Converter.h"
#include "EmulatedLine.h"
#include "InProcessPort.h"
#include "LineEmulator.h"
#include "Sync.h"
#include "telvex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace testing_support {

// Installs a virtual clock for the life of a test.
class VirtualTime {
public:
    explicit VirtualTime(std::uint32_t start = 1000, int graceMs = 0) : clock_(start, graceMs) {
        telvex::setClock(&clock_);
    }
    ~VirtualTime() { telvex::setClock(nullptr); }
    telvex::VirtualClock& clock() { return clock_; }

private:
    telvex::VirtualClock clock_;
};

// A field of a packed record as a value: the checks bind references to what they compare, and a
// packed field may sit where no reference to its type can point.
template <class T> T field(T value) {
    return value;
}

// Current reference count of a port (its own AddRef/Release pair leaves it unchanged).
inline std::uint32_t portRefs(kanlo::Port* p) {
    p->AddRef();
    return p->Release();
}

inline emu::EmuController controller(std::uint8_t address, std::uint16_t serial,
                                     std::uint8_t type = 0x24, std::uint16_t version = 0x0503) {
    emu::EmuController c;
    c.address = address;
    c.serial = serial;
    c.type = type;
    c.version = version;
    return c;
}

// An initialized library with one plain converter opened on an in-process emulated line.
class LineTest : public ::testing::Test {
protected:
    explicit LineTest(std::uint32_t start = 1000) : time(start) {}

    void SetUp() override {
        ASSERT_EQ(TX_Initialize(0), 0);
        line = std::make_shared<emu::LineEmulator>();
        line->addController(controller(1, 1001));
        auto c3 = controller(3, 1003, 0x25, 0x0602);
        c3.infoLines = {"Q2M-NET hall 3", "second line"};
        c3.infoFlags = 2;
        line->addController(c3);
        port = emu::InProcessPort::create(line);
        port->AddRef(); // the test's own look at the port outlives the converter
        wait = TX_CvtWaitSettings{50, 3, nullptr, 50, 100};
        cvt = telvex_testing::openPlain(port, wait);
        ASSERT_NE(cvt, nullptr);
    }

    void TearDown() override {
        TX_Finalyze();
        port->Release();
    }

    // Wakes the line up with a first exchange so later tests see plain traffic only.
    void wake() {
        std::uint8_t v[5];
        ASSERT_EQ(TX_Cvt_GetCtrVersion(cvt, 1, v, nullptr), 0);
    }

    telvex::CQConverter& object() {
        return *static_cast<telvex::CQConverter*>(static_cast<telvex::TxObject*>(cvt));
    }

    VirtualTime time;
    std::shared_ptr<emu::LineEmulator> line;
    emu::InProcessPort* port = nullptr;
    TX_CvtWaitSettings wait{};
    TX_HANDLE cvt = nullptr;
};

// An initialized library and a plain converter on an in-process line without controllers; a
// test adds them. The first frame after opening (the line's wake-up) has gone out already.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TX_Initialize(0), 0);
        line = std::make_shared<emu::LineEmulator>();
        port = emu::InProcessPort::create(line);
        port->AddRef();
        cvt = telvex_testing::openPlain(port, TX_CvtWaitSettings{50, 3, nullptr, 0, 0});
        ASSERT_NE(cvt, nullptr);
        std::uint8_t v[5];
        TX_Cvt_GetCtrVersion(cvt, 200, v, nullptr); // where nobody listens
    }
    void TearDown() override {
        TX_Finalyze();
        port->Release();
    }
    telvex::CQConverter& object() {
        return *static_cast<telvex::CQConverter*>(static_cast<telvex::TxObject*>(cvt));
    }

    VirtualTime time;
    std::shared_ptr<emu::LineEmulator> line;
    emu::InProcessPort* port = nullptr;
    TX_HANDLE cvt = nullptr;
};

// The last n bytes (all when there are fewer).
inline emu::Bytes lastBytes(const emu::Bytes& b, std::size_t n) {
    return emu::Bytes(b.end() - static_cast<std::ptrdiff_t>(std::min(n, b.size())), b.end());
}

// What an enumeration hands its callback (TX_EnumRecordProc), with a copy of each record; the
// call numbered stopAfter returns FALSE.
template <class Record> struct Enumerated {
    struct Call {
        std::int32_t index;
        Record record;
        std::int32_t position, total;
    };
    std::vector<Call> calls;
    std::size_t stopAfter = static_cast<std::size_t>(-1);

    static TX_BOOL proc(std::int32_t index, const void* record, std::int32_t position,
                        std::int32_t total, void* user) {
        auto* e = static_cast<Enumerated*>(user);
        e->calls.push_back({index, *static_cast<const Record*>(record), position, total});
        return e->calls.size() < e->stopAfter;
    }
    std::vector<std::int32_t> indexes() const {
        std::vector<std::int32_t> out;
        for (const auto& c : calls)
            out.push_back(c.index);
        return out;
    }
};

// An initialized library and a line behind a converter of the Dorvel family (the model a test
// sets before newLine), on an in-process port of the type it chooses; replies that the
// converter delays arrive on the virtual clock.
class DorvelLineTest : public ::testing::Test {
protected:
    explicit DorvelLineTest(int mode) {
        model.type = 2;
        model.mode = mode;
    }
    void SetUp() override {
        ASSERT_EQ(TX_Initialize(0), 0);
        newLine();
    }
    void TearDown() override {
        TX_Finalyze();
        port->Release();
    }
    virtual void addControllers(emu::LineEmulator& l) { l.addController(controller(1, 1001)); }

    // A fresh line and port (the test keeps a reference of the port).
    void newLine(std::int32_t portType = 1) {
        if (port)
            port->Release();
        line = std::make_shared<emu::LineEmulator>();
        addControllers(*line);
        line->setConverter(model);
        port = emu::InProcessPort::create(line, portType);
        port->useTick([this] { return time.clock().tick(); });
    }
    // Opens a converter of type 2 on the test's port, which gets its own reference of the port.
    std::int32_t open(TX_HANDLE* h, TX_CvtInfo* info = nullptr, std::int32_t channel = 0) {
        return telvex_testing::openOnKeptPort(h, port, wait, 2, 0, channel, info);
    }

    VirtualTime time;
    emu::ConverterModel model;
    std::shared_ptr<emu::LineEmulator> line;
    emu::InProcessPort* port = nullptr;
    TX_CvtWaitSettings wait{50, 3, nullptr, 0, 0};
};

class EventFd {
public:
    EventFd() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd() { ::close(fd); }
    void set() const {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
    }
    void* handle() const { return reinterpret_cast<void*>(static_cast<intptr_t>(fd)); }
    int fd;
};

} // namespace testing_support
