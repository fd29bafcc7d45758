// The plain frame codec and the reader's scanner. Line bytes in pieces of any size give frames
// or a wait for more: a frame the scanner hands over starts with 0xFA and ends with 0xF5, and a
// payload decoded from it encodes to a frame that decodes to it again. Every payload up to the
// longest one encodes to a frame that decodes to it.
#include "FrameCodec.h"
#include "FuzzSupport.h"

#include <algorithm>

using namespace telvex::frame;

namespace {

void checkRoundTrip(const std::uint8_t* payload, std::size_t length) {
    if (length == 0 || length > kMaxPayload)
        return;
    const Bytes wire = encode(payload, length);
    FUZZ_CHECK(wire.size() <= kMaxFrameBytes);
    const auto back = decode(wire.data(), wire.size());
    FUZZ_CHECK(back && *back == Bytes(payload, payload + length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte sizes the pieces the line delivers, the rest is the line.
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    const std::uint8_t* line = data + 1;
    const std::size_t length = size - 1;
    FrameScanner scanner;
    for (std::size_t at = 0; at < length; at += piece) {
        scanner.append(line + at, std::min(piece, length - at));
        // Frames complete in this piece come out one by one, as a reader takes them.
        for (int guard = 0; scanner.state() == FrameScanner::State::Frame && guard < 1000;
             ++guard) {
            const Bytes& frame = scanner.frame();
            FUZZ_CHECK(frame.size() >= 2 && frame.front() == kStart && frame.back() == kEnd);
            if (const auto payload = decode(frame.data(), frame.size()))
                checkRoundTrip(payload->data(), payload->size());
            scanner.append(nullptr, 0);
        }
        if (scanner.state() == FrameScanner::State::Overflow)
            scanner = FrameScanner();
    }
    checkRoundTrip(line, length);
    return 0;
}
