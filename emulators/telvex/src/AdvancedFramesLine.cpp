// The line behind a converter in advanced mode: request frames of its own channel are checked,
// logged and answered in reply frames (the controller bitmap, information by address, requests
// by serial number, controller commands), or by the faults a test switched on.
#include "LineEmulator.h"

#include <algorithm>

namespace emu {

namespace {

constexpr std::uint8_t kTypeRequest = 0x1F;
constexpr std::uint8_t kTypeInfo = 0x20;
constexpr std::uint8_t kInfoTag = 0xFD;
constexpr std::uint8_t kSetAddressTag = 0xF0;
constexpr int kFirstBitmapAddress = 2, kLastBitmapAddress = 105;
// Models 5 and 8 take shorter memory transfers through a type-2 converter in this mode.
constexpr std::uint8_t kDorvelAdvancedBlock = 88;
constexpr std::size_t kMaxInfoText = 200;

bool take(int& count) {
    if (count <= 0)
        return false;
    --count;
    return true;
}

// Bytes 4 to 7 of a reply whose address nobody answered: bit 7 of byte 5. (Of the reply bytes
// 4 to 7 the emulator sets nothing else: the requests' own bytes there are not echoed.)
Bytes nobody() {
    return {0x00, 0x80, 0x00, 0x00};
}

// Commands whose data travel in the short form (from byte 6): memory reads and writes and the
// opening of a lock.
bool shortForm(std::uint8_t command) {
    return command == 2 || command == 3 || command == 4 || command == 5 || command == 7;
}

// The short form's data as the command's layout wants them; nothing when they do not fit it
// (the request came in the long form).
std::optional<Bytes> shortData(std::uint8_t command, const Bytes& p) {
    Bytes data(p.begin() + 6, p.end());
    switch (command) {
    case 2:
    case 4:
        return data.size() == 5 ? std::optional<Bytes>(data) : std::nullopt;
    case 3:
    case 5:
        return data.size() >= 5 && data.size() == 5u + data[2] ? std::optional<Bytes>(data)
                                                               : std::nullopt;
    default: // the lock: its two bytes fill the frame's eight
        return data.size() == 2 ? std::optional<Bytes>(data) : std::nullopt;
    }
}

} // namespace

std::vector<AdvancedRequest> LineEmulator::advancedRequests() const {
    std::lock_guard g(mutex_);
    return advanced_;
}

void LineEmulator::advancedLine(const Bytes& line, Delivery& out) {
    std::optional<AdvancedRequest> r = readRequest(line, 5);
    if (!r) {
        ++advancedRejected_;
        return;
    }
    if (r->channel != static_cast<std::uint8_t>(converter_.channel))
        return; // another converter's frame
    if (advanced_.size() >= 2 * kKeptRequests)
        advanced_.erase(advanced_.begin(), advanced_.end() - kKeptRequests);
    advanced_.push_back(*r);
    FrameFaults& f = converter_.frames;
    if (take(f.silent))
        return;
    Bytes wire(f.before.begin(), f.before.end());
    std::uint32_t delay = 0;
    std::optional<Bytes> body;
    bool unknown = false;
    const bool notFound = take(f.notFound);
    const bool unknownError = !notFound && take(f.unknownError);
    if (!notFound && !unknownError) {
        body = advancedAnswer(*r, &delay, &unknown);
        if (!body && !unknown)
            return;
    }
    if (notFound || unknown) {
        wire.insert(wire.end(), {0x02, 'H', 'C', '\r', '\n'});
    } else if (unknownError) {
        wire.insert(wire.end(), {0x02, 'H', 'x', '\r', '\n'});
    } else {
        ReplyShape shape;
        shape.badSum = take(f.badSum);
        shape.zeroSum = take(f.zeroSum);
        shape.partialGroup = take(f.partialGroup);
        Bytes reply = writeReply(r->payload[0], r->channel, r->sequence, *body, shape);
        wire.insert(wire.end(), reply.begin(), reply.end());
    }
    wire.insert(wire.end(), f.after.begin(), f.after.end());
    const std::size_t step = f.splitChunk ? f.splitChunk : wire.size();
    for (std::size_t i = 0; i < wire.size(); i += step)
        out.pieces.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(i),
                                wire.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(wire.size(), i + step)));
    out.delayMs = std::max(out.delayMs, delay);
}

std::optional<Bytes> LineEmulator::advancedAnswer(const AdvancedRequest& r, std::uint32_t* delayMs,
                                                  bool* unknownController) {
    const Bytes& p = r.payload;
    if (p.size() < 8)
        return std::nullopt;
    const std::uint8_t command = p[4], address = p[5];
    if (p[0] == kTypeInfo) {
        if (command != 0)
            return std::nullopt;
        if (address == 0) { // the controller bitmap of the addresses that answer
            Bytes body(4 + 13, 0);
            for (auto& c : controllers_)
                if (c.absentSearches > 0)
                    --c.absentSearches;
                else if (c.address >= kFirstBitmapAddress && c.address <= kLastBitmapAddress) {
                    const int bit = c.address - kFirstBitmapAddress;
                    body[4 + bit / 8] = static_cast<std::uint8_t>(body[4 + bit / 8] | 1 << bit % 8);
                }
            *delayMs = converter_.frames.bitmapDelayMs;
            return body;
        }
        EmuController* c = controllerAt(address);
        if (!c || c->noInfo) {
            *unknownController = true; // the converter knows nobody there
            return std::nullopt;
        }
        Bytes body{0,
                   0,
                   lo(c->serial),
                   hi(c->serial),
                   c->type,
                   c->infoFlags,
                   lo(c->version),
                   hi(c->version)};
        std::string text;
        for (const auto& l : c->infoLines)
            text += (text.empty() ? "" : "\r\n") + l;
        text.resize(std::min(text.size(), kMaxInfoText));
        body.insert(body.end(), text.begin(), text.end());
        return body;
    }
    if (p[0] != kTypeRequest)
        return std::nullopt;
    if (std::optional<std::optional<Bytes>> boot = advancedBootRequest(p))
        return *boot;
    if (address == 0 && command == kInfoTag && p.size() >= 9) {
        EmuController* c = controllerBySerial(word(p, 6));
        if (!c || c->noInfo)
            return nobody();
        const std::uint8_t n = p[8];
        if (n == 0) { // information by serial number; flag 2 while its boot loader runs
            const auto lines = static_cast<std::uint8_t>(c->infoLines.size() & 0x3F);
            const int flags = c->infoFlags | (c->bootLoader && c->bootLoader->running ? 2 : 0);
            return Bytes{0,
                         0,
                         p[6],
                         p[7],
                         0,
                         c->type,
                         lo(c->version),
                         hi(c->version),
                         static_cast<std::uint8_t>(lines | (flags << 6)),
                         c->address,
                         0};
        }
        if (n > c->infoLines.size())
            return nobody();
        Bytes body{0, 0, p[6], p[7], n};
        const std::string& text = c->infoLines[n - 1u];
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        return body;
    }
    if (address == 0 && command == kSetAddressTag && p.size() >= 10 && p[8] == 0x01) {
        EmuController* c = controllerBySerial(word(p, 6));
        if (!c)
            return nobody();
        c->address = p[9];
        return Bytes{0, 0, p[6], p[7], p[8], p[9]};
    }
    return advancedCommand(r);
}

std::optional<Bytes> LineEmulator::advancedCommand(const AdvancedRequest& r) {
    const Bytes& p = r.payload;
    const std::uint8_t command = p[4];
    EmuController* c = controllerAt(p[5]);
    if (!c || c->silent)
        return nobody();
    const Bytes refused{0, 0, 0, 0, 0x00};
    std::optional<Bytes> data;
    if (shortForm(command))
        data = shortData(command, p);
    else if (p[6] == 0 && p[7] == 0)
        data = Bytes(p.begin() + 8, p.end());
    if (!data)
        return refused; // the wrong form
    const bool dorvel = c->type == 0x27 || c->type == 0x28;
    const bool memory = command >= 2 && command <= 5;
    if (dorvel && memory && converter_.type == 2 && (*data)[2] > kDorvelAdvancedBlock)
        return refused;
    bool answered = true;
    Bytes plain = controllerReply(*c, command, *data, &answered);
    if (!answered)
        return nobody();
    Bytes body{0, 0, 0, 0};
    if (plain[4] == 'U')
        body.push_back(plain[5] == 'U' ? 'U' : 0x00); // acknowledged, or refused
    else
        body.insert(body.end(), plain.begin() + 5, plain.end());
    return body;
}

} // namespace emu
