// The reply reader over an in-memory port on virtual time: byte 0 chooses the line count,
// byte 1 the outputs and the channel; the rest arrives at the port. The reader is called until
// it hears nothing more, so what one call leaves in its buffer meets the next.
#include "FuzzClock.h"
#include "FuzzTarget.h"
#include "InProcessPort.h"
#include "TelvexCvt.h"

#include <memory>

TELVEX_FUZZ_SEEDS(ReadReply) {
    return {
        std::string("\x00\x01", 2) + "\nabc\r\ndef\r\nghi",
        std::string("\x03\x01", 2) + "\r\nS/N: 1\r\n\x02HC\r\n",
        std::string("\x02\x01", 2) + "\x02Hx\r\x02\r",
        std::string("\x03\x03", 2) + "text first\r\n \x01\x02\x03\r",
        std::string("\x01\x02", 2) + std::string(3000, 'x'),
        // The controller bitmap on channel 5, after a text line; then an error line.
        std::string("\x03\x07", 2) + "late\r\n\x20\x63\xDF\xCF\xCB\xCA\xCA\xCA\xCA\xCA\xCA\xCB"
                                     "\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA\xCA"
                                     "\xCA\xCA\xCA\xCB\r\x02HC\r",
    };
}

TELVEX_FUZZ_TARGET(ReadReply) {
    if (size < 2)
        return 0;
    static const std::int32_t kLines[] = {1, 2, 8, telvex::CTelvexCvt::kUntilSilence};
    const std::int32_t maxLines = kLines[data[0] & 3];
    const bool wantText = data[1] & 1, wantFrame = data[1] & 2;
    telvex_fuzz::VirtualTimeScope time;
    auto* port = emu::InProcessPort::create(std::make_shared<emu::LineEmulator>());
    telvex::Ref<telvex::CTelvexCvt> cvt(new telvex::CTelvexCvt(port, data[1] & 4 ? 5 : 7));
    port->arriveUnasked(emu::Bytes(data + 2, data + size));
    TX_CvtWaitSettings wait{100, 1, nullptr, 0, 0};
    std::string text;
    telvex::frame::Bytes frame;
    for (int i = 0; i < 16; ++i) {
        std::int32_t r = cvt->ReadReply(wantText ? &text : nullptr, wantFrame ? &frame : nullptr,
                                        maxLines, &wait);
        if (r == TX_E_NO_ANSWER)
            break;
    }
    return 0;
}
