// What tests and benchmarks of the C interface share: an emulated converter line and a converter
// opened on an in-process port of it.
#pragma once

#include "InProcessPort.h"
#include "LineEmulator.h"
#include "telvex.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace telvex_testing {

// A controller at an address: type 0x24, version 3.5 (with the power output), serial number
// serialBase + address.
inline void addAt(emu::LineEmulator& line, int address, std::uint16_t serialBase,
                  bool searchable = true) {
    emu::EmuController c;
    c.address = static_cast<std::uint8_t>(address);
    c.serial = static_cast<std::uint16_t>(serialBase + address);
    c.searchable = searchable;
    line.addController(c);
}

// A line with such a controller at each address.
inline std::shared_ptr<emu::LineEmulator> lineWith(std::initializer_list<std::uint8_t> addresses,
                                                   std::uint16_t serialBase = 10000) {
    auto line = std::make_shared<emu::LineEmulator>();
    for (std::uint8_t a : addresses)
        addAt(*line, a, serialBase);
    return line;
}

// A line with such a controller at every address from first to last (searchable: the serial
// search finds them).
inline std::shared_ptr<emu::LineEmulator>
lineFromTo(int first, int last, std::uint16_t serialBase = 10000, bool searchable = true) {
    auto line = std::make_shared<emu::LineEmulator>();
    for (int a = first; a <= last; ++a)
        addAt(*line, a, serialBase, searchable);
    return line;
}

// A converter of the Dorvel family in advanced mode in front of the line.
inline void advancedConverter(emu::LineEmulator& line) {
    emu::ConverterModel m;
    m.type = 2;
    m.mode = 2;
    line.setConverter(m);
}

// Opens a converter of a type on the port (for types 2 to 5 the probe decides); a successful open
// takes over one reference of the port (closed with the converter). The open's result.
inline std::int32_t openConverter(TX_HANDLE* cvt, emu::InProcessPort* port, TX_CvtWaitSettings wait,
                                  std::int32_t cvtType, std::uint32_t speed = 0,
                                  std::int32_t channel = 0, TX_CvtInfo* info = nullptr,
                                  const char* proxyCode = nullptr, std::uint32_t proxySerial = 0) {
    TX_CvtOpenParams p{};
    p.portType = port->PortType();
    p.portHandle = port;
    p.cvtType = cvtType;
    p.speed = speed;
    p.waitSettings = &wait;
    p.channel = channel;
    p.proxyCode = proxyCode;
    p.serialNumber = proxySerial;
    *cvt = nullptr;
    return TX_Cvt_Open(cvt, &p, info);
}

// The same on a port the caller keeps: the converter takes a reference of its own, given back
// when the open fails.
template <class... Args>
std::int32_t openOnKeptPort(TX_HANDLE* cvt, emu::InProcessPort* port, Args&&... args) {
    port->AddRef();
    const std::int32_t r = openConverter(cvt, port, std::forward<Args>(args)...);
    if (r != 0)
        port->Release();
    return r;
}

// Opens a plain converter on the port, which takes over one reference of it (and closes it when
// it closes); null when the open fails, the port then left as it was.
inline TX_HANDLE openPlain(emu::InProcessPort* port, TX_CvtWaitSettings wait,
                           std::uint32_t speed = 0) {
    TX_HANDLE cvt = nullptr;
    return openConverter(&cvt, port, wait, 1, speed) == 0 ? cvt : nullptr;
}

// The library initialized, a line with controllers at the addresses, a plain converter on an
// in-process port of it and each controller opened; the library is finalized at the end.
struct OpenLine {
    std::shared_ptr<emu::LineEmulator> line;
    emu::InProcessPort* port = nullptr; // the converter's
    TX_HANDLE cvt = nullptr;
    std::vector<TX_HANDLE> controllers;

    OpenLine(std::initializer_list<std::uint8_t> addresses, TX_CvtWaitSettings wait,
             std::uint32_t speed = 0)
        : line(lineWith(addresses)), port(emu::InProcessPort::create(line)),
          wanted(addresses.size()) {
        if (TX_Initialize(0) == 0)
            cvt = openPlain(port, wait, speed);
        if (!cvt)
            port->Release();
        for (std::uint8_t a : addresses) {
            TX_HANDLE h = nullptr;
            if (cvt && TX_Ctr_Open(&h, cvt, a, 0, nullptr) == 0)
                controllers.push_back(h);
        }
    }
    ~OpenLine() { TX_Finalyze(); }
    OpenLine(const OpenLine&) = delete;
    OpenLine& operator=(const OpenLine&) = delete;

    bool ok() const { return cvt && controllers.size() == wanted; }

private:
    std::size_t wanted;
};

} // namespace telvex_testing
