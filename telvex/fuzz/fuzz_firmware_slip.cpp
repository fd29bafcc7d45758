// Blocks framed as RFC 1055 by the library and read back by the emulated converter boot loader:
// every block comes out as it went in, its frame holds 0xC0 only at its end, and whatever
// frame the boot loader reads is the one framing of what it yields.
#include "BootLoaders.h"
#include "FirmwareCodec.h"
#include "FuzzTarget.h"

#include <algorithm>

TELVEX_FUZZ_SEEDS(FirmwareSlip) {
    return {
        std::string("\xC0\xDB", 2),
        std::string("\xDB\xDC\xDD\x01\xC0", 5),
        std::string("\xDB\x01\xC0", 3),
        std::string(127, '\xC0'),
        "plain bytes",
    };
}

TELVEX_FUZZ_TARGET(FirmwareSlip) {
    const emu::Bytes block(data, data + size);
    const emu::Bytes framed = telvex::fw::slipFrame(data, size);
    TELVEX_FUZZ_CHECK(!framed.empty() && framed.back() == 0xC0);
    TELVEX_FUZZ_CHECK(std::count(framed.begin(), framed.end(), 0xC0) == 1);
    TELVEX_FUZZ_CHECK(framed.size() <= 2 * size + 1);
    TELVEX_FUZZ_CHECK(emu::slipDecode(framed) == block);
    // The input as a frame the boot loader receives.
    if (const std::optional<emu::Bytes> read = emu::slipDecode(block))
        TELVEX_FUZZ_CHECK(telvex::fw::slipFrame(read->data(), read->size()) == block);
    return 0;
}
