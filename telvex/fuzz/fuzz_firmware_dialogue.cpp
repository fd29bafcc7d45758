// A controller's firmware update over a port answering the fuzzer's replies on virtual time, and
// a converter's over the same. Byte 0 chooses: bit 0 the converter's update, bit 1 the advanced
// table of reply places (over plain frames), bit 2 an information text, bits 4-5 the tries. The
// rest are the replies (length-prefixed, ScriptedPort); the converter's update runs on a
// text-protocol converter in advanced mode. Whatever the boot loaders answer, the update ends,
// and every data frame carries exactly the image bytes its echoed header asks.
#include "Converter.h"
#include "FuzzClock.h"
#include "FuzzTarget.h"
#include "ScriptedPort.h"
#include "TelvexCvt.h"

#include <algorithm>

namespace {

constexpr std::uint16_t kSerial = 0x1234;
constexpr std::uint32_t kImageLength = 96;
constexpr std::uint32_t kTrailerLength = 8;

// The image: in front of it bytes the update must never send (the buffer's start). It ends with
// a converter's footer: a trailer of 8 bytes, T and L.
std::vector<std::uint8_t> buffer() {
    std::vector<std::uint8_t> b(16, 0xEE);
    for (std::uint32_t i = 0; i + 8 < kImageLength; ++i)
        b.push_back(static_cast<std::uint8_t>(i * 5));
    for (std::uint32_t v : {kTrailerLength, kImageLength})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

// The converter whose frames are watched; the reply places of either table.
class WatchedConverter : public telvex::CQConverter {
public:
    WatchedConverter(void* port, bool advanced) : CQConverter(port), advanced_(advanced) {}
    void WriteFrame(const std::uint8_t* payload, std::size_t length) override {
        frames.emplace_back(payload, payload + length);
        CQConverter::WriteFrame(payload, length);
    }
    const telvex::fw::BootProtocol& bootProtocol() const override {
        return advanced_ ? telvex::fw::advancedBoot() : telvex::fw::plainBoot();
    }
    std::vector<telvex::frame::Bytes> frames;

private:
    bool advanced_;
};

// A reply as the line sends it, behind its length.
std::string frame(std::initializer_list<std::uint8_t> payload) {
    const telvex::frame::Bytes p(payload);
    const telvex::frame::Bytes wire = telvex::frame::encode(p.data(), p.size());
    return std::string(1, static_cast<char>(wire.size())) + std::string(wire.begin(), wire.end());
}

std::string text(const std::string& t) {
    return std::string(1, static_cast<char>(t.size())) + t;
}

} // namespace

TELVEX_FUZZ_SEEDS(FirmwareDialogue) {
    // The boot loader runs already: BOOT, two blocks of 48 bytes, the information request, the
    // finish, the new firmware's answer.
    const std::string running = frame({0x20, 0x34, 0x12, 0xFD, 0, 0, 0, 0x24, 5, 3, 0x80, 3});
    const std::string dialogue = frame({0x20, 0x34, 0x12, 0xFE, 1, 0, 'B', 'O', 'O', 'T'}) +
                                 frame({0x20, 0x34, 0x12, 0xFE, 2, 0, 1, 0, 0, 0, 48}) +
                                 frame({0x20, 0x34, 0x12, 0xFE, 3, 0, 1, 48, 0, 0, 48}) +
                                 frame({0x20, 0x34, 0x12, 0xFE, 4, 0, 2, 0, 0, 0, 0}) +
                                 frame({0x20, 0x34, 0x12, 0xFE, 5, 0, 255, 0}) +
                                 frame({0x20, 0x34, 0x12, 0xF0, 1, 0, 0});
    return {
        std::string("\x04", 1) + running + dialogue,
        std::string("\x14", 1) + running + frame({0x20, 0x34, 0x12, 0xFE, 1, 0, 128}) +
            frame({0x20, 0x34, 0x12, 0xFE, 2, 0, 1, 90, 0, 0, 7}) + std::string(30, '\x00'),
        std::string("\x01", 1) + text("ASK30 0\r\n") + text("ASK30 1\r\n") + text("ASK8 999\r\n"),
        std::string("\x31", 1) + text("ASK30 0\r\n") + text("ASKFFFFFFFF 3\r\n"),
    };
}

TELVEX_FUZZ_TARGET(FirmwareDialogue) {
    if (size < 1)
        return 0;
    const bool converter = data[0] & 1;
    const bool advanced = data[0] & 2;
    const char* info = data[0] & 4 ? "v2" : nullptr;
    const std::uint32_t tries = 1 + ((data[0] >> 4) & 3);
    telvex_fuzz::VirtualTimeScope time;
    auto* port = telvex_fuzz::ScriptedPort::create(data + 1, size - 1);
    const std::vector<std::uint8_t> b = buffer();
    const std::uint8_t* image = b.data() + b.size() - kImageLength;
    const auto length = static_cast<std::int32_t>(b.size());
    TX_CvtWaitSettings wait{100, tries, nullptr, 0, 0};
    if (converter) {
        // Its boot loader's text reaches only a text-protocol converter in advanced mode.
        telvex::Ref<telvex::CTelvexCvt> cvt(new telvex::CTelvexCvt(port, 5));
        cvt->SetCvtInfo(1, 1, TX_CvtModeAdvanced, "");
        cvt->SetWaitSettings(&wait);
        try {
            cvt->UpdateCvtFirmware(nullptr, nullptr, b.data(), length);
        } catch (const telvex::tx_error&) {
            // a raised failure: the update ended
        }
        cvt->Close(0);
        return 0;
    }
    telvex::Ref<WatchedConverter> cvt(new WatchedConverter(port, advanced));
    cvt->SetWaitSettings(&wait);
    try {
        cvt->UpdateCtrFirmware(kSerial, b.data(), length, info, nullptr, nullptr);
    } catch (const telvex::tx_error&) {
        // a raised failure: the update ended
    }
    const telvex::fw::BootProtocol& p =
        advanced ? telvex::fw::advancedBoot() : telvex::fw::plainBoot();
    const std::size_t prefix = p.dataPrefix.size();
    for (const telvex::frame::Bytes& f : cvt->frames) {
        // A data frame: the prefix, the echoed header (type 1, offset, length), the block.
        if (f.size() < prefix + telvex::fw::kHeaderBytes || f[prefix + 4] != 1 ||
            !std::equal(p.dataPrefix.begin(), p.dataPrefix.end(), f.begin()))
            continue;
        const std::uint8_t* h = f.data() + prefix;
        const std::uint32_t offset = h[5] | (h[6] << 8) | (static_cast<std::uint32_t>(h[7]) << 16);
        const std::size_t block = h[8];
        TELVEX_FUZZ_CHECK(f.size() == prefix + telvex::fw::kHeaderBytes + block);
        TELVEX_FUZZ_CHECK(offset + block <= kImageLength);
        TELVEX_FUZZ_CHECK(std::equal(f.begin() + static_cast<std::ptrdiff_t>(f.size() - block),
                                     f.end(), image + offset));
    }
    cvt->Close(0);
    return 0;
}
