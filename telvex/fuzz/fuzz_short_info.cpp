// The short-information parser.
#include "FuzzTarget.h"
#include "TextReply.h"

#include <string_view>

TELVEX_FUZZ_SEEDS(ShortInfoParser) {
    // The last seed's serial overflows 16 bits and its mode has no digits.
    return {"S/N: 4660, Mode: 2\r\n", "S/N:7 Mode:-1", "Mode: 1 S/N: 7", "S/N: 99999999999 Mode:"};
}

TELVEX_FUZZ_TARGET(ShortInfoParser) {
    std::uint16_t serial = 0;
    std::int32_t mode = 0;
    // The input has no terminator, so parsing must stop at size; the outputs go unchecked.
    telvex::ParseShortInfo(std::string_view(reinterpret_cast<const char*>(data), size), &serial,
                           &mode);
    return 0;
}
