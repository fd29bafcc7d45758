// The emulated converter's reading of advanced request lines (type byte first, without the CR),
// and its answer to those it takes, in advanced mode on channel 5.
#include "FuzzTarget.h"
#include "LineEmulator.h"

TELVEX_FUZZ_SEEDS(EmulatorRequest) {
    return {
        "\x20\xC2\x72\xC2\xCF\xCB\xCA\xCA\xCA\xCA\xCA",
        "\x1F\x6A\x62\xC2\xCF\xCB\xCA\xCA\xCA\xC3\xCF",
        std::string(1, '\x1F') + std::string(260, '\x7F'),
    };
}

TELVEX_FUZZ_TARGET(EmulatorRequest) {
    emu::Bytes line(data, data + size);
    std::optional<emu::AdvancedRequest> r = emu::readRequest(line);
    if (r)
        TELVEX_FUZZ_CHECK(r->payload.size() >= 4 && r->payload.size() <= 256);
    emu::LineEmulator bus;
    emu::EmuController c;
    c.address = 5;
    c.serial = 1005;
    c.type = 0x27;
    c.infoLines = {"hall"};
    bus.addController(c);
    emu::ConverterModel m;
    m.type = 2;
    m.mode = 2;
    bus.setConverter(m);
    line.push_back('\r');
    bus.receiveAt(line.data(), line.size(), 0);
    return 0;
}
