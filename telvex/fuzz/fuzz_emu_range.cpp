// The emulated bus's reading of plain request payloads (range requests of the serial search, the
// sub-device requests, the others), and its answer to them.
#include "FuzzTarget.h"
#include "LineEmulator.h"

TELVEX_FUZZ_SEEDS(EmulatorRange) {
    return {
        std::string("\x20\x00\x00\xFC\x00\x00\xFF\x7F", 8),
        std::string("\x20\x00\x00\xFC\xFF\xFF\xFF\xFF", 8),
        std::string("\x27\x84\x03\xFC\x00\x00\x00\x01", 8),
        std::string("\x27\x84\x03\xFC\x02\x01\x00\x00", 8),
        std::string("\x01\x05\x09", 3),
    };
}

TELVEX_FUZZ_TARGET(EmulatorRange) {
    emu::Bytes payload(data, data + size);
    if (std::optional<emu::SerialRange> r = emu::readRangeRequest(payload))
        TELVEX_FUZZ_CHECK(size == 8);
    emu::LineEmulator bus;
    for (std::uint16_t s : {0, 900, 0xFFFF}) {
        emu::EmuController c;
        c.address = static_cast<std::uint8_t>(s % 7);
        c.serial = s;
        c.type = 0x27;
        c.subDevices = {901, 902};
        bus.addController(c);
    }
    emu::EmuController twin;
    twin.address = 0; // beside the one of serial 0: their replies collide
    twin.serial = 5;
    bus.addController(twin);
    emu::Bytes wire = emu::wrapFrame(payload);
    bus.receive(wire.data(), wire.size());
    return 0;
}
