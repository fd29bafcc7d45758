// The line with a converter of the text-protocol family in front of it: what the host writes is
// split into plain frames and text lines; text commands are answered in any mode, plain frames
// only in normal mode at the converter's line speed.
#include "LineEmulator.h"

#include <algorithm>

namespace emu {

namespace {
// A text line of this single byte asks for the short information; not being 0xFA, it cannot start
// a plain frame.
constexpr std::uint8_t kShortInfoCommand = 0xE8;

void addText(LineEmulator::Delivery& out, const std::vector<std::string>& lines,
             const TextFaults& f) {
    if (f.onePiece) {
        std::string all = joined(lines);
        out.pieces.emplace_back(all.begin(), all.end());
    } else {
        for (const auto& l : lines)
            out.pieces.emplace_back(l.begin(), l.end());
    }
    // A delivery has a single delay, so the longest wins: two replies of 4000 ms in one call wait
    // 4000 ms, not 8000.
    out.delayMs = std::max(out.delayMs, f.delayMs);
}
} // namespace

// Replaces the whole model, its fault counters and boot state included, and starts a new splitter
// so that half a line or frame from before is dropped.
void LineEmulator::setConverter(const ConverterModel& model) {
    std::lock_guard g(mutex_);
    converter_ = model;
    host_ = HostStream();
}

void LineEmulator::setProxy(const ProxyModel& model) {
    std::lock_guard g(mutex_);
    proxy_ = model;
    // The front works on the member, not on the caller's model, so the pointer stays good as long
    // as this object does.
    proxyFront_ = std::make_unique<ProxyFront>(&proxy_);
}

std::vector<std::string> LineEmulator::proxyCommands() const {
    std::lock_guard g(mutex_);
    return proxyFront_ ? proxyFront_->commands() : std::vector<std::string>{};
}

LineEmulator::Delivery LineEmulator::relay(const std::uint8_t* bytes, std::size_t length) {
    std::lock_guard g(mutex_);
    return lineReceive(bytes, length, 0);
}

LineEmulator::Delivery LineEmulator::receiveAt(const std::uint8_t* bytes, std::size_t length,
                                               std::uint32_t lineSpeed) {
    std::lock_guard g(mutex_);
    if (!proxyFront_ || proxyFront_->connected())
        return lineReceive(bytes, length, lineSpeed);
    ProxyFront::Output o = proxyFront_->receive(bytes, length);
    Delivery out{std::move(o.pieces), o.delayMs};
    if (!o.toLine.empty()) {
        Delivery more = lineReceive(o.toLine.data(), o.toLine.size(), lineSpeed);
        out.pieces.insert(out.pieces.end(), more.pieces.begin(), more.pieces.end());
        out.delayMs = std::max(out.delayMs, more.delayMs);
    }
    return out;
}

// Takes no lock: relay and receiveAt hold the mutex already. Unfinished frames and lines stay in
// the members, so a request cut over two calls completes in the second.
LineEmulator::Delivery LineEmulator::lineReceive(const std::uint8_t* bytes, std::size_t length,
                                                 std::uint32_t lineSpeed) {
    Delivery out;
    if (converter_.type != 1 && converter_.boot.active) { // its boot loader takes everything
        const std::string asks = converter_.boot.receive(bytes, length);
        if (!asks.empty())
            out.pieces.emplace_back(asks.begin(), asks.end());
        return out;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (converter_.type == 1) { // a plain converter: frames at any speed, text is noise
            if (auto request = receiver_.push(bytes[i]))
                plainRequest(*request, out.pieces);
            continue;
        }
        std::optional<HostStream::Item> item = host_.push(bytes[i]);
        if (!item)
            continue;
        if (item->kind == HostStream::Item::TextLine) {
            textLine(item->bytes, out);
            continue;
        }
        // Speed 0, as relay passes it, matches whatever the converter runs at; 230400 against
        // 19200 leaves plain frames unanswered.
        const bool atSpeed = lineSpeed == 0 || lineSpeed == converter_.lineSpeed;
        Bytes framed = item->bytes;
        // The CR is cut from a copy, so converterProg sees the five bytes a text line would give
        // it; when it declines, the whole payload goes on as a plain frame.
        if (converter_.boot.framedProg && framed.size() == 6 && framed.back() == '\r') {
            framed.pop_back(); // "PROG" C0 0D inside a plain frame
            if (converterProg(framed, out))
                continue;
        }
        if (converter_.mode == 1 && atSpeed)
            plainRequest(item->bytes, out.pieces);
    }
    return out;
}

void LineEmulator::textLine(const Bytes& line, Delivery& out) {
    if (converterProg(line, out))
        return;
    // In mode 2 a line that starts so never reaches the commands below; in other modes it matches
    // neither of them and is ignored.
    if (converter_.mode == 2 && !line.empty() && (line[0] == 0x1F || line[0] == 0x20)) {
        advancedLine(line, out);
        return;
    }
    const bool info = line == Bytes{'i'};
    const bool brief = line == Bytes{kShortInfoCommand};
    if (!info && !brief)
        return;
    // The reference makes the countdown change the converter itself. Unknown lines have returned
    // above and use up no silence.
    TextFaults& f = converter_.text;
    if (f.silent > 0) {
        --f.silent;
        return;
    }
    if (info)
        addText(out, infoReply(converter_, static_cast<int>(controllers_.size())), f);
    else
        addText(out, {shortInfo(converter_)}, f);
}

} // namespace emu
