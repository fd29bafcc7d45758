// The information reply parser; the first byte chooses which outputs are asked for.
#include "FuzzTarget.h"
#include "TextReply.h"

#include <string_view>

TELVEX_FUZZ_SEEDS(CvtInfoParser) {
    // The first byte is a string of its own because a hex escape takes in the hex digits after it:
    // \x0F would absorb the D of DORVEL.
    return {
        std::string("\x0F") + "DORVEL Q718-IP converter\r\nS/N: 4660\r\nVersion 3.27\r\n"
                              "Current mode : Advanced\r\nChannel: 5\r\n",
        std::string("\x0F") + "S/N: 5\r\nVersion 1.2.3.4\r\nCurrent mode normal\r\n",
        std::string("\x0F") + "Q718-WEB Q718-IP S/N: 70000 Version 1.300.2.259 Current mode ",
        std::string("\x08") + "Current mode : Test\r\nS/N: 12\r\n",
        std::string("\x0F") + "Q2M-WEB S/N:-3 Version .5. Current mode : ACCEPT",
    };
}

TELVEX_FUZZ_TARGET(CvtInfoParser) {
    if (size == 0)
        return 0;
    const std::uint8_t want = data[0];
    // The text has no terminating null: the view's length is its only bound, and a one-byte input
    // gives empty text.
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::uint16_t serial = 0;
    std::uint32_t version = 0;
    std::int32_t type = 0, mode = 0;
    // Bits 0 to 3 ask for serial, version, type and mode; 0x08 passes null for all but mode.
    telvex::ParseCvtInfo(text, want & 1 ? &serial : nullptr, want & 2 ? &version : nullptr,
                         want & 4 ? &type : nullptr, want & 8 ? &mode : nullptr);
    return 0;
}
