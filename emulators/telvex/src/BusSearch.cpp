// What the controllers of the bus do for the search over serial numbers: each answers a range
// request that holds its serial number, several at once garble the line; a controller of type
// 0x27 tells the serial numbers of its sub-devices. Also the line's own bookkeeping of its
// controllers.
#include "LineEmulator.h"

#include <algorithm>

namespace emu {

namespace {
constexpr std::uint8_t kRangeRequest = 0x20;
constexpr std::uint8_t kSubDeviceRequest = 0x27;
constexpr std::uint8_t kDiscoveryTag = 0xFC;
} // namespace

std::optional<SerialRange> readRangeRequest(const Bytes& p) {
    // Both serial bytes must be 0 and the length exactly eight. The bounds come low byte first: 20
    // 00 00 FC 00 00 FF 7F gives the window 0 to 0x7FFF.
    if (p.size() != 8 || p[0] != kRangeRequest || p[1] != 0 || p[2] != 0 || p[3] != kDiscoveryTag)
        return std::nullopt;
    SerialRange r;
    r.low = word(p, 4);
    r.high = word(p, 6);
    return r;
}

Bytes collide(const std::vector<Bytes>& frames) {
    Bytes line;
    for (const Bytes& f : frames) {
        if (f.size() > line.size())
            line.resize(f.size(), 0);
        // Frames overlap from their first byte, as if all were sent at the same moment: 0x01 and
        // 0x02 at one position become 0x03, and the tail of a longer frame stays as it is.
        for (std::size_t i = 0; i < f.size(); ++i)
            line[i] = static_cast<std::uint8_t>(line[i] | f[i]);
    }
    return line;
}

std::vector<Bytes> LineEmulator::deliverAll(const std::vector<Bytes>& replies) {
    if (replies.empty())
        return {};
    if (replies.size() == 1)
        return deliver(replies.front());
    // Several replies are wrapped before they are merged, so the overlap falls on the wire bytes,
    // escapes and check included. A single reply goes through deliver instead.
    std::vector<Bytes> frames;
    for (const Bytes& r : replies)
        frames.push_back(wrapFrame(r));
    return {collide(frames)};
}

std::vector<Bytes> LineEmulator::rangeAnswer(const SerialRange& range) {
    // The getters read these counters under mutex_, but no lock is taken here, so the caller must
    // already hold it.
    ++rangeRequests_;
    if (range.low == 0 && range.high == 0x7FFF) // the first window of a search
        for (auto& c : controllers_) {
            // An absence is spent per search, not per request: with absentSearches at 2 a
            // controller stays silent through two whole searches and answers again from the third
            // opening window. absentNow carries the decision through the narrower windows in
            // between.
            c.absentNow = c.absentSearches > 0;
            if (c.absentNow)
                --c.absentSearches;
        }
    std::vector<Bytes> replies;
    for (const auto& c : controllers_)
        if (c.searchable && !c.absentNow && c.serial >= range.low && c.serial <= range.high)
            replies.push_back(
                {kRangeRequest, lo(c.serial), hi(c.serial), kDiscoveryTag, 0x00, c.address});
    // Adds 1 for a range that got an answer, however many controllers collided in it.
    answeredRanges_ += !replies.empty();
    // A silent range is charged the wire length of its own request, rebuilt here so that escapes
    // count: the 0xFF in a bound of 0x7FFF takes two bytes.
    if (replies.empty())
        silentRangeBytes_ += wrapFrame({kRangeRequest, 0x00, 0x00, kDiscoveryTag, lo(range.low),
                                        hi(range.low), lo(range.high), hi(range.high)})
                                 .size();
    return deliverAll(replies);
}

std::vector<Bytes> LineEmulator::subDeviceAnswer(const Bytes& rq) {
    EmuController* c = controllerBySerial(word(rq, 1));
    if (!c || c->type != kSubDeviceRequest || c->noInfo)
        return {};
    // The reply repeats the first six bytes of the request. The caller must pass at least eight,
    // since rq[7] is read below.
    Bytes reply(rq.begin(), rq.begin() + 6);
    if (rq[4] == 0 && rq[5] == 0 && rq[7] == 1) { // how many
        reply.push_back(c->subDevices.empty() ? 0 : 1);
        reply.push_back(static_cast<std::uint8_t>(c->subDevices.size()));
        return deliver(reply);
    }
    // Sub-devices are numbered from 1: rq[4] = 1 picks subDevices[0], while 0 or a number past the
    // end of the list gets no answer.
    if (rq[5] != 1 || rq[4] == 0 || rq[4] > c->subDevices.size())
        return {};
    const std::uint16_t sub = c->subDevices[rq[4] - 1u];
    reply.push_back(lo(sub));
    reply.push_back(hi(sub));
    return deliver(reply);
}

int LineEmulator::rangeRequests() const {
    std::lock_guard g(mutex_);
    return rangeRequests_;
}

int LineEmulator::answeredRanges() const {
    std::lock_guard g(mutex_);
    return answeredRanges_;
}

std::size_t LineEmulator::silentRangeBytes() const {
    std::lock_guard g(mutex_);
    return silentRangeBytes_;
}

bool LineEmulator::removeController(std::uint16_t serial) {
    std::lock_guard g(mutex_);
    auto it = std::find_if(controllers_.begin(), controllers_.end(),
                           [&](const EmuController& c) { return c.serial == serial; });
    if (it == controllers_.end())
        return false;
    controllers_.erase(it);
    return true;
}

bool LineEmulator::changeController(std::uint16_t serial,
                                    const std::function<void(EmuController&)>& f) {
    std::lock_guard g(mutex_);
    EmuController* c = controllerBySerial(serial);
    if (!c)
        return false;
    // f runs with mutex_ held, so other threads calling the locked methods wait until it returns.
    f(*c);
    return true;
}

} // namespace emu
