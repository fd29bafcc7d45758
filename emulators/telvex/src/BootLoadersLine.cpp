// The boot loaders on the line: the controllers' requests in plain and advanced frames, written
// as their replies, and the converter's boot loader taking the host's bytes while it runs.
#include "LineEmulator.h"

namespace emu {

namespace {

constexpr std::uint8_t kBootTag = 0xFE;
constexpr std::uint8_t kCheckTag = 0xF0;

bool isWord(const Bytes& p, std::size_t at, const char* word) {
    return p.size() >= at + 4 && std::equal(word, word + 4, p.begin() + static_cast<long>(at));
}

// A reply from its type byte on: the same in both frames.
Bytes tail(const BootAnswer& a) {
    switch (a.kind) {
    case BootAnswer::Boot:
        return {'B', 'O', 'O', 'T'};
    case BootAnswer::Block:
        return {1, static_cast<std::uint8_t>(a.offset), static_cast<std::uint8_t>(a.offset >> 8),
                static_cast<std::uint8_t>(a.offset >> 16), a.length};
    case BootAnswer::ShortBlock:
        return {1, static_cast<std::uint8_t>(a.offset), static_cast<std::uint8_t>(a.offset >> 8),
                static_cast<std::uint8_t>(a.offset >> 16)};
    case BootAnswer::Info:
        return {2, 0, 0, 0, 0};
    case BootAnswer::AskAgain:
        return {128};
    case BootAnswer::Finished:
        return {255, a.status};
    case BootAnswer::Short:
        return {};
    default:
        return {7, 0, 0, 0, 0};
    }
}

// A reply: its head, the request's counter (and in advanced frames a 0), then the tail.
Bytes withAnswer(Bytes head, const BootAnswer& a, bool advanced) {
    head.insert(head.end(), {lo(a.counter), hi(a.counter)});
    if (advanced)
        head.push_back(0);
    const Bytes t = tail(a);
    head.insert(head.end(), t.begin(), t.end());
    return head;
}

// The header of a data frame or an answer: counter, type, offset and length; the rest follows.
struct Echo {
    std::uint16_t counter;
    std::uint8_t type;
    std::uint32_t offset;
    std::uint8_t length;
    Bytes rest;
};
// The echoed header: the tag, the counter (2 bytes) and, from typeAt, type, offset (3 bytes) and
// length; the block or text after it.
std::optional<Echo> echoOf(const Bytes& p, std::size_t tagAt, std::size_t typeAt) {
    if (p.size() < typeAt + 5 || p[tagAt] != kBootTag)
        return std::nullopt;
    const std::size_t c = tagAt + 1;
    return Echo{
        word(p, c), p[typeAt],
        static_cast<std::uint32_t>(p[typeAt + 1] | (p[typeAt + 2] << 8) | (p[typeAt + 3] << 16)),
        p[typeAt + 4], Bytes(p.begin() + static_cast<long>(typeAt + 5), p.end())};
}

// What the boot loader answers a data frame or an information answer.
std::optional<BootAnswer> echoed(CtrBootLoader& b, const Echo& e) {
    if (e.type == 1)
        return b.data(e.counter, e.offset, e.length, e.rest);
    if (e.type == 2)
        return b.information(e.counter, std::string(e.rest.begin(), e.rest.end()));
    return std::nullopt;
}

} // namespace

EmuController* LineEmulator::runningBootLoader() {
    for (auto& c : controllers_)
        if (c.bootLoader && c.bootLoader->running)
            return &c;
    return nullptr;
}

std::optional<std::vector<Bytes>> LineEmulator::bootRequest(const Bytes& rq) {
    // PROG and NEXT by serial number: 20 lo hi FE and the word.
    if (rq.size() == 8 && rq[0] == 0x20 && rq[3] == kBootTag) {
        EmuController* c = controllerBySerial(word(rq, 1));
        if (!c || !c->bootLoader)
            return std::vector<Bytes>{};
        Bytes head{0x20, rq[1], rq[2], kBootTag};
        if (isWord(rq, 4, "PROG")) {
            c->bootLoader->prog();
            head.insert(head.end(), {'O', 'K'});
            return deliver(head);
        }
        std::optional<BootAnswer> a = isWord(rq, 4, "NEXT") ? c->bootLoader->next() : std::nullopt;
        if (!a)
            return std::vector<Bytes>{};
        return deliver(withAnswer(head, *a, false));
    }
    // The check that the new firmware runs: 20 lo hi F0 01.
    if (rq.size() == 5 && rq[0] == 0x20 && rq[3] == kCheckTag && rq[4] == 0x01) {
        EmuController* c = controllerBySerial(word(rq, 1));
        if (!c || !c->bootLoader || !c->bootLoader->check())
            return std::vector<Bytes>{};
        return deliver({0x20, rq[1], rq[2], kCheckTag, 0x01, 0x00, 0x00});
    }
    // A data frame or an information answer: the echoed header (serial high byte first).
    if (rq.size() >= 9 && rq[1] == kBootTag) {
        EmuController* c = runningBootLoader();
        if (!c || hi(c->serial) != rq[0])
            return std::nullopt;
        std::optional<BootAnswer> a = echoed(*c->bootLoader, *echoOf(rq, 1, 4));
        if (!a)
            return std::vector<Bytes>{};
        return deliver(withAnswer({0x20, lo(c->serial), hi(c->serial), kBootTag}, *a, false));
    }
    return std::nullopt;
}

std::optional<std::optional<Bytes>> LineEmulator::advancedBootRequest(const Bytes& p) {
    if (p.size() < 9 || p[0] != 0x1F)
        return std::nullopt;
    // The check that the new firmware runs: F0 00 lo hi 01 (nine bytes; with an address it is
    // the address change).
    if (p.size() == 9 && p[4] == kCheckTag && p[5] == 0 && p[8] == 0x01) {
        EmuController* c = controllerBySerial(word(p, 6));
        if (!c || !c->bootLoader)
            return std::nullopt;
        if (!c->bootLoader->check())
            return std::optional<Bytes>{};
        return std::optional<Bytes>(Bytes{0, 0, p[6], p[7], 0x01, 0x00});
    }
    if (p[4] != kBootTag)
        return std::nullopt;
    if (p.size() >= 12 && p[5] == 0 && (isWord(p, 8, "PROG") || isWord(p, 8, "NEXT"))) {
        EmuController* c = controllerBySerial(word(p, 6));
        if (!c || !c->bootLoader)
            return std::optional<Bytes>{};
        if (isWord(p, 8, "PROG")) {
            c->bootLoader->prog();
            return std::optional<Bytes>(Bytes{kBootTag, 0, p[6], p[7], 'O', 'K'});
        }
        std::optional<BootAnswer> a = c->bootLoader->next();
        if (!a)
            return std::optional<Bytes>{};
        return std::optional<Bytes>(withAnswer({kBootTag}, *a, true));
    }
    EmuController* c = runningBootLoader();
    std::optional<Echo> e = echoOf(p, 4, 8);
    if (!c || !e)
        return std::optional<Bytes>{};
    std::optional<BootAnswer> a = echoed(*c->bootLoader, *e);
    if (!a)
        return std::optional<Bytes>{};
    return std::optional<Bytes>(withAnswer({kBootTag}, *a, true));
}

bool LineEmulator::converterProg(const Bytes& line, Delivery& out) {
    CvtBootLoader& b = converter_.boot;
    if (b.expected.empty() || line != Bytes{'P', 'R', 'O', 'G', 0xC0})
        return false;
    const std::string ask = b.start();
    out.pieces.emplace_back(ask.begin(), ask.end());
    return true;
}

} // namespace emu
