// The emulated boot loaders' reading of what the host sends: byte 0 chooses a controller's boot
// loader behind a plain converter (the rest is a frame's payload), behind one in advanced mode
// (the rest is an advanced payload, framed on channel 5) or the converter's own boot loader
// (started, then the rest as its raw input). Nothing the host sends makes them keep more than
// the image they expect.
#include "AdvFrameCodec.h"
#include "FuzzTarget.h"
#include "LineEmulator.h"

TELVEX_FUZZ_SEEDS(EmulatorBoot) {
    return {
        std::string("\x00\x20\x34\x12\xFE"
                    "NEXT",
                    9),
        std::string("\x00\x12\xFE\x01\x00\x01\x00\x00\x00\x20", 10) + std::string(32, '\x07'),
        std::string("\x01\x1F\x00\x00\x00\xFE\x00\x34\x12"
                    "PROG",
                    13),
        std::string("\x01\x1F\x00\x00\x00\xFE\x01\x00\x00\x01\x00\x00\x00\x20", 14) +
            std::string(32, '\x07'),
        std::string("\x01\x1F\x00\x00\x00\xF0\x00\x34\x12\x01", 10),
        std::string("\x02\x01\x02\xDB\xDC\xC0\xDB\x05\xC0", 9) + std::string(40, '\xC0'),
    };
}

TELVEX_FUZZ_TARGET(EmulatorBoot) {
    if (size < 1)
        return 0;
    const int kind = data[0] % 3;
    emu::LineEmulator bus;
    emu::EmuController c;
    c.address = 3;
    c.serial = 0x1234;
    emu::CtrBootLoader boot;
    for (int i = 0; i < 64; ++i)
        boot.expected.push_back(static_cast<std::uint8_t>(i));
    boot.block = 32;
    boot.info = "v2";
    boot.running = true;
    c.bootLoader = boot;
    bus.addController(c);
    emu::ConverterModel m;
    m.type = kind == 0 ? 1 : 2;
    m.mode = 2;
    m.boot.expected = boot.expected;
    m.boot.expectedTrailer = {1, 2, 3};
    m.boot.block = 16;
    bus.setConverter(m);
    const emu::Bytes input(data + 1, data + size);
    if (kind == 0) {
        const emu::Bytes f = emu::wrapFrame(input);
        bus.receiveAt(f.data(), f.size(), 0);
    } else if (kind == 1) {
        if (input.size() < 4 || input.size() > telvex::adv::kMaxPayload)
            return 0;
        const auto wire = telvex::adv::encodeFrame(input.data(), input.size(), 5, 1);
        bus.receiveAt(wire.data(), wire.size(), 0);
    } else {
        const emu::Bytes prog{'P', 'R', 'O', 'G', 0xC0, '\r'};
        bus.receiveAt(prog.data(), prog.size(), 0);
        bus.receiveAt(input.data(), input.size(), 0);
        TELVEX_FUZZ_CHECK(bus.converter().boot.received.size() == m.boot.expected.size());
    }
    const emu::CtrBootLoader& after = *bus.controllerBySerial(0x1234)->bootLoader;
    TELVEX_FUZZ_CHECK(after.received.size() <= after.expected.size());
    return 0;
}
