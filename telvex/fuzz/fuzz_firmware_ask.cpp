// The converter boot loader's "ASK" requests: bytes 0 to 3 give an image length, the rest is the
// boot loader's text. A request read from it names a hexadecimal length and a decimal block
// number written after "ASK"; the bytes it asks lie inside the image or are refused, without
// overflow however large the numbers.
#include "FirmwareCodec.h"
#include "FuzzTarget.h"

#include <string_view>

TELVEX_FUZZ_SEEDS(FirmwareAsk) {
    return {
        std::string("\x00\x01\x00\x00", 4) + "ASK40 3\r\n",
        std::string("\x00\x01\x00\x00", 4) + "noise\r\nASK10:999\r\n",
        std::string("\xFF\xFF\xFF\xFF", 4) + "ASKFFFFFFFF 999999999",
        std::string("\x10\x00\x00\x00", 4) + "ASK 1 ASK1",
    };
}

TELVEX_FUZZ_TARGET(FirmwareAsk) {
    using namespace telvex::fw;
    if (size < 4)
        return 0;
    const std::uint32_t imageLength =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    const std::optional<Ask> ask = parseAsk(text);
    if (!ask)
        return 0;
    TELVEX_FUZZ_CHECK(text.find("ASK") != std::string_view::npos);
    if (const auto range = askedRange(*ask, imageLength)) {
        TELVEX_FUZZ_CHECK(range->second == ask->length);
        TELVEX_FUZZ_CHECK(static_cast<std::uint64_t>(range->first) + range->second <= imageLength);
        TELVEX_FUZZ_CHECK(static_cast<std::uint64_t>(ask->length) * ask->block == range->first);
    }
    return 0;
}
