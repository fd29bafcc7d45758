// Random payloads (4 to 256 bytes, any channel and sequence) from the library's encoder through
// the emulator's request reader, and random replies from the emulator's writer through the
// library's decoder: both ways the bytes come out as they went in. Byte 0 is the channel, byte
// 1 the sequence, the rest the payload and reply bytes.
#include "AdvFrameCodec.h"
#include "AdvancedFrames.h"
#include "FuzzTarget.h"

#include <algorithm>

TELVEX_FUZZ_SEEDS(AdvancedRoundTrip) {
    return {std::string("\x05\x01\x20\x00\x00\x00\x00\x00\x00\x00", 10),
            std::string("\x07\xFF\x1F\x00\x00\x00\x09\x05\x00\x00", 10),
            std::string("\x05\x10", 2) + std::string(256, '\xF5'),
            std::string("\x00\x00\x1F\x01\x02\x03\x04\x05", 8)};
}

TELVEX_FUZZ_TARGET(AdvancedRoundTrip) {
    using namespace telvex;
    if (size < 2)
        return 0;
    const std::int32_t channel = data[0] | (data[1] & 0x80 ? 0x100 : 0); // the low byte counts
    const std::uint8_t sequence = data[1];
    frame::Bytes payload(data + 2, data + std::min<std::size_t>(size, 2 + adv::kMaxPayload));
    if (payload.size() < adv::kMinPayload)
        payload.resize(adv::kMinPayload, 0);
    payload[0] = payload[0] & 1 ? adv::kTypeInfo : adv::kTypeRequest;
    const frame::Bytes wire = adv::encodeFrame(payload.data(), payload.size(), channel, sequence);
    TELVEX_FUZZ_CHECK(wire.size() >= 12 && wire.back() == '\r');
    for (std::size_t i = 1; i + 1 < wire.size(); ++i)
        TELVEX_FUZZ_CHECK((wire[i] >= 0x30 && wire[i] <= 0x7F) ||
                          (wire[i] >= 0xC0 && wire[i] <= 0xEF));
    auto seen = emu::readRequest(emu::Bytes(wire.begin(), wire.end() - 1));
    TELVEX_FUZZ_CHECK(seen.has_value());
    frame::Bytes sent = payload;
    std::fill(sent.begin() + 1, sent.begin() + 4, 0); // not transmitted
    TELVEX_FUZZ_CHECK(seen->payload == sent);
    TELVEX_FUZZ_CHECK(seen->channel == static_cast<std::uint8_t>(channel));
    TELVEX_FUZZ_CHECK(seen->sequence == sequence);

    // A reply's length byte counts its header too: at most 251 bytes after it.
    emu::Bytes body(payload.begin() + 4,
                    payload.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                          payload.size(), adv::kHeaderBytes + 251)));
    const emu::Bytes reply = emu::writeReply(payload[0], static_cast<std::uint8_t>(channel),
                                             sequence, body, {}, adv::kReversedChannel);
    auto back = adv::decodeFrame(reply.data(), reply.size() - 1, channel);
    TELVEX_FUZZ_CHECK(back.has_value());
    if (body.size() < 4)
        body.resize(4, 0);
    TELVEX_FUZZ_CHECK(frame::Bytes(back->begin() + 4, back->end()) == body);
    TELVEX_FUZZ_CHECK((*back)[2] == static_cast<std::uint8_t>(channel) && (*back)[3] == sequence);
    return 0;
}
