// The emulator's reading of what a host writes to a converter of the text-protocol family:
// byte 0 chooses the mode, the rest is written in pieces that the following bytes size.
#include "FuzzTarget.h"
#include "LineEmulator.h"

TELVEX_FUZZ_SEEDS(EmulatorText) {
    return {
        std::string("\x01", 1) + "i\r\n\xE8\r",
        std::string("\x01", 1) + "\xFA\x01\x01\x09\x09\xF5i\r",
        std::string("\x02", 1) + "\x20\xC2\x72\xC2\xCF\xCB\xCA\xCA\xCA\xCA\xCA\r",
        std::string("\x03", 1) + std::string(5000, 'y') + "\ri\r",
    };
}

TELVEX_FUZZ_TARGET(EmulatorText) {
    if (size == 0)
        return 0;
    emu::LineEmulator line;
    emu::EmuController c;
    c.address = 2;
    c.serial = 1002;
    c.type = 0x27;
    line.addController(c);
    emu::ConverterModel m;
    m.type = 2;
    m.mode = data[0] % 5;
    line.setConverter(m);
    line.receiveAt(data + 1, size - 1, data[0] & 0x80 ? 19200 : 0);
    return 0;
}
