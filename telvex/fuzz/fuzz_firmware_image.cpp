// The firmware files the caller hands in: the input is the buffer, read as a controller's image
// (its last 4 bytes give L) and as a converter's (T in the 4 bytes before those, the trailer in
// front of them). Whatever the footer says, the image and the trailer lie inside the buffer.
#include "FirmwareCodec.h"
#include "FuzzTarget.h"

TELVEX_FUZZ_SEEDS(FirmwareImage) {
    return {
        std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0D\x00\x00\x00", 13),
        std::string("\xAA\xBB\xCC\x03\x00\x00\x00\x0F\x00\x00\x00", 11) + std::string(4, '\x00'),
        std::string(8, '\xFF'),
        std::string("\x00\x00\x00\x00\x08\x00\x00\x00", 8),
    };
}

TELVEX_FUZZ_TARGET(FirmwareImage) {
    using namespace telvex::fw;
    const auto length = static_cast<std::int64_t>(size);
    const std::uint8_t* end = data + size;
    if (std::optional<Image> image = controllerImage(data, length)) {
        TELVEX_FUZZ_CHECK(size >= 5);
        TELVEX_FUZZ_CHECK(image->data >= data && image->data + image->length == end);
    }
    if (std::optional<ConverterImage> cvt = converterImage(data, length)) {
        TELVEX_FUZZ_CHECK(size >= 8);
        TELVEX_FUZZ_CHECK(cvt->image.data >= data && cvt->image.data + cvt->image.length == end);
        TELVEX_FUZZ_CHECK(cvt->trailer >= data && cvt->trailer + cvt->trailerLength == end - 8);
    }
    return 0;
}
