// A reply line through the advanced frame decoder (byte 0 chooses the channel), and what it
// decodes through every reader of replies: none may read past the frame.
#include "AdvFrameCodec.h"
#include "Errors.h"
#include "FuzzTarget.h"

#include <numeric>

TELVEX_FUZZ_SEEDS(AdvancedFrameDecoder) {
    const std::string bitmap = "\x20\x63\xDF\xCF\xCB\xCA\xCA\xCA\xCA\xCA\xCA\xCB\xCA\xCA\xCA\xCA"
                               "\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCB";
    return {"\x05" + bitmap, "\x07" + bitmap, std::string("\x05\x1F\xCA\xCA\xCA\xCA", 6),
            std::string("\x05\x1F\x7F\xC6\xCA\xCA\xC5\xCA\xCA\xCA\xCA\xCA", 12)};
}

TELVEX_FUZZ_TARGET(AdvancedFrameDecoder) {
    using namespace telvex;
    if (size == 0)
        return 0;
    // An odd byte 0 gives channel 5, an even one itself, so seeds starting 0x05 and 0x07 both
    // decode on 5.
    const std::int32_t channel = data[0] & 1 ? 5 : data[0];
    std::optional<frame::Bytes> frame = adv::decodeFrame(data + 1, size - 1, channel);
    if (!frame)
        return 0;
    // The minimum comes first, so byte 1 is read only from a frame with a whole header; matching
    // it caps the frame at 255 bytes.
    TELVEX_FUZZ_CHECK(frame->size() >= adv::kHeaderBytes && frame->size() == (*frame)[1]);
    TELVEX_FUZZ_CHECK(std::accumulate(frame->begin(), frame->end(), 0u) % 256 == adv::kReplySum);
    const ctr::Request requests[] = {ctr::version(), ctr::setElectroPower(true),
                                     ctr::readMemory(2, 0, ctr::kPageEeprom, 0, 88)};
    // A tx_error is an accepted outcome here; any other exception leaves the target.
    auto quietly = [](auto&& f) {
        try {
            f();
        } catch (const tx_error&) {
        }
    };
    // The frame is tried against each request, whichever it answers; refused runs outside quietly,
    // so a tx_error from it is not swallowed.
    for (const auto& r : requests) {
        adv::refused(*frame, r);
        quietly([&] { adv::replyData(*frame, r); });
    }
    quietly([&] { adv::decodeInfoNorm(*frame); });
    quietly([&] { adv::decodeInfoBySerial(*frame); });
    quietly([&] { adv::decodeInfoLine(*frame); });
    quietly([&] { adv::answeringAddresses(adv::decodeBitmap(*frame)); });
    return 0;
}
