/*
 * Builds and reads the bytes of the firmware dialogues and keeps no state between calls. For a
 * controller, the caller picks a BootProtocol table that gives each field's place; readBootReply
 * sorts a reply by it, and blockFrame or infoAnswer then copies the header out of that same reply,
 * so the reply must be kept until its answer is built. For a converter, parseAsk reads a request,
 * askedRange turns it into a range of the image and slipFrame wraps the bytes. Malformed input is
 * told by an empty optional or by the reply's kind.
 */
#include "FirmwareCodec.h"

#include <algorithm>

namespace telvex::fw {

namespace {

constexpr std::uint8_t kSlipEnd = 0xC0;
constexpr std::uint8_t kSlipEscape = 0xDB;
constexpr std::uint8_t kSlipEscapedEnd = 0xDC;
constexpr std::uint8_t kSlipEscapedEscape = 0xDD;
constexpr std::uint8_t kBootTag = 0xFE;
constexpr std::uint8_t kCheckTag = 0xF0;
// Digits an ASK's numbers may have: more would overflow their meaning.
constexpr std::size_t kMaxHexDigits = 8, kMaxDecimalDigits = 9;

// Needs four readable bytes. The top byte is widened before its shift, as 0x80 << 24 does not fit
// an int. Bytes 10 02 00 00 give 0x210 = 528.
std::uint32_t read32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

using frame::high;
using frame::low;

// The request of a boot loader dialogue: the plain head 20 lo hi FE, or the advanced one
// 1F 00 00 00 FE 00 lo hi, then the four letters.
Bytes bootRequest(const BootProtocol& p, std::uint16_t serial, const char* word) {
    Bytes r = p.advanced ? Bytes{0x1F, 0, 0, 0, kBootTag, 0, low(serial), high(serial)}
                         : Bytes{0x20, low(serial), high(serial), kBootTag};
    // Copies the four letters without the string's closing zero.
    r.insert(r.end(), word, word + 4);
    return r;
}

// Does no length check: the reply must hold headerAt + 9 bytes. readBootReply tests this directly
// for Info; for Block its test of the length byte does it, as that is the header's last byte (2 +
// 9 = 10 + 1 plain, 4 + 9 = 12 + 1 advanced).
Bytes withHeader(const Bytes& prefix, const Bytes& reply, std::size_t headerAt) {
    Bytes out = prefix;
    out.insert(out.end(), reply.begin() + static_cast<std::ptrdiff_t>(headerAt),
               reply.begin() + static_cast<std::ptrdiff_t>(headerAt + kHeaderBytes));
    return out;
}

} // namespace

std::optional<Image> controllerImage(const std::uint8_t* buffer, std::int64_t length) {
    if (!buffer || length < 5)
        return std::nullopt;
    const std::uint32_t l = read32(buffer + length - 4);
    if (l > static_cast<std::uint64_t>(length))
        return std::nullopt;
    // The image points into the caller's buffer, which must outlive it. With 1000 bytes and L =
    // 900 it starts at byte 100; L = 0 passes and gives an empty image.
    return Image{buffer + length - l, l};
}

std::optional<ConverterImage> converterImage(const std::uint8_t* buffer, std::int64_t length) {
    if (!buffer || length < 8)
        return std::nullopt;
    const std::uint32_t l = read32(buffer + length - 4);
    const std::uint32_t t = read32(buffer + length - 8);
    if (l > static_cast<std::uint64_t>(length) || t > static_cast<std::uint64_t>(length - 8))
        return std::nullopt;
    // T counts back from the 8-byte footer, not from the buffer's end: in 1000 bytes with T = 92
    // the trailer starts at 1000 - 8 - 92 = 900 and ends at 992.
    return ConverterImage{Image{buffer + length - l, l}, buffer + length - 8 - t, t};
}

const BootProtocol& plainBoot() {
    // A finish reply needs its status byte: 8 bytes, though a reply of 7 is long enough else.
    static const BootProtocol p{false, 6, 6, 7, 10, 7, 2, 7, 8, 7, 19, 10, 0, {}, {}};
    return p;
}

const BootProtocol& advancedBoot() {
    // Filled by position in the order of BootProtocol's members, so a new member needs its value
    // at the same place in both tables.
    static const BootProtocol p{
        true, 8, 8, 9, 12, 9, 4, 9, 10, 10, 20, 0, 9, {0x1F, 0, 0, 0}, {0x1F, 0x20, 0x20, 0x20}};
    return p;
}

Bytes progRequest(const BootProtocol& p, std::uint16_t serial) {
    return bootRequest(p, serial, "PROG");
}

Bytes nextRequest(const BootProtocol& p, std::uint16_t serial) {
    return bootRequest(p, serial, "NEXT");
}

Bytes checkRequest(const BootProtocol& p, std::uint16_t serial) {
    if (p.advanced)
        return {0x1F, 0, 0, 0, kCheckTag, 0, low(serial), high(serial), 0x01};
    return {0x20, low(serial), high(serial), kCheckTag, 0x01};
}

BootReply readBootReply(const BootProtocol& p, const Bytes& reply) {
    BootReply r;
    static constexpr char kBoot[] = {'B', 'O', 'O', 'T'};
    // Tested before the type, because the "B" lies where the type byte would be (bootAt equals
    // typeAt in both tables) and would otherwise end as Bad.
    if (reply.size() >= p.bootAt + 4 &&
        std::equal(kBoot, kBoot + 4, reply.begin() + static_cast<std::ptrdiff_t>(p.bootAt))) {
        r.kind = BootReply::Boot;
        return r;
    }
    // Too short to hold a type byte: r still has its default kind, Bad.
    if (reply.size() < p.minReply)
        return r;
    switch (reply[p.typeAt]) {
    case kBlockRequest:
        if (reply.size() < p.lengthAt + 1) {
            r.kind = BootReply::ShortBlock;
            return r;
        }
        r.kind = BootReply::Block;
        r.offset = reply[p.offsetAt] | (reply[p.offsetAt + 1] << 8) |
                   (static_cast<std::uint32_t>(reply[p.offsetAt + 2]) << 16);
        r.length = reply[p.lengthAt];
        return r;
    case kInfoRequest:
        // The echoed header must be there to answer.
        r.kind = reply.size() >= p.headerAt + kHeaderBytes ? BootReply::Info : BootReply::Bad;
        return r;
    case kAskAgain:
        r.kind = BootReply::AskAgain;
        return r;
    case kFinished:
        // statusAt is the last byte that finishMin covers, so a shorter reply stays Bad instead of
        // being read past its end.
        if (reply.size() < p.finishMin)
            return r;
        r.kind = BootReply::Finished;
        r.status = reply[p.statusAt];
        return r;
    default:
        return r;
    }
}

std::optional<Bytes> blockFrame(const BootProtocol& p, const Bytes& reply, const BootReply& r,
                                const Image& image) {
    // Added in 64 bits so that a large offset cannot wrap around and pass. A block that ends
    // exactly at the image's end is allowed.
    if (static_cast<std::uint64_t>(r.offset) + r.length > image.length)
        return std::nullopt;
    Bytes frame = withHeader(p.dataPrefix, reply, p.headerAt);
    frame.insert(frame.end(), image.data + r.offset, image.data + r.offset + r.length);
    return frame;
}

Bytes infoAnswer(const BootProtocol& p, const Bytes& reply, std::string_view text) {
    Bytes answer = withHeader(p.infoPrefix, reply, p.headerAt);
    answer.insert(answer.end(), text.begin(), text.end());
    return answer;
}

std::size_t maxInfoText(const BootProtocol& p) {
    // 256 - 0 - 9 = 247 characters in plain frames, 256 - 4 - 9 = 243 in advanced ones. infoAnswer
    // does not test this, so the caller must keep to it.
    return frame::kMaxPayload - p.infoPrefix.size() - kHeaderBytes;
}

Bytes converterProg() {
    return {'P', 'R', 'O', 'G', kSlipEnd, '\r'};
}

std::optional<Ask> parseAsk(std::string_view text) {
    // Whatever stands before the first "ASK" is skipped, and text after the block number is
    // ignored. "ASK200 3" gives length 0x200 = 512 and block 3.
    const std::size_t at = text.find("ASK");
    if (at == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(at + 3);
    // Takes the digits off the front of text, so the next call goes on where this one stopped.
    // False without a digit or with more than most of them; leading zeros count too.
    auto digits = [&](int base, std::size_t most, std::uint32_t* out) {
        std::size_t n = 0;
        std::uint32_t v = 0;
        for (; n < text.size(); ++n) {
            const char c = text[n];
            int d = c >= '0' && c <= '9' ? c - '0' : -1;
            if (base == 16 && d < 0)
                d = c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                break;
            // Reached only with one more digit in hand, so exactly most digits still pass. Eight
            // hexadecimal digits fill 32 bits and nine decimal ones end at 999999999, so v cannot
            // overflow.
            if (n == most)
                return false;
            v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        }
        text.remove_prefix(n);
        *out = v;
        return n > 0;
    };
    Ask ask;
    if (!digits(16, kMaxHexDigits, &ask.length) || text.empty())
        return std::nullopt;
    text.remove_prefix(1); // the one separator
    if (!digits(10, kMaxDecimalDigits, &ask.block))
        return std::nullopt;
    return ask;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> askedRange(const Ask& ask,
                                                                  std::uint32_t imageLength) {
    // The product of two 32-bit numbers needs 64 bits. Length 512 and block 3 give offset 1536,
    // and the image must then hold at least 2048 bytes; after that test the offset fits 32 bits
    // again.
    const std::uint64_t offset = static_cast<std::uint64_t>(ask.length) * ask.block;
    if (offset + ask.length > imageLength)
        return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(offset), ask.length};
}

Bytes slipFrame(const std::uint8_t* bytes, std::size_t length) {
    Bytes out;
    // Room for one escaped byte in eight and the end byte; with more escapes the vector grows by
    // itself.
    out.reserve(length + length / 8 + 1);
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] == kSlipEnd) {
            out.push_back(kSlipEscape);
            out.push_back(kSlipEscapedEnd);
        } else if (bytes[i] == kSlipEscape) {
            out.push_back(kSlipEscape);
            out.push_back(kSlipEscapedEscape);
        } else {
            out.push_back(bytes[i]);
        }
    }
    // The end byte is the one bare C0 in the output: 01 C0 DB becomes 01 DB DC DB DD C0.
    out.push_back(kSlipEnd);
    return out;
}

} // namespace telvex::fw
