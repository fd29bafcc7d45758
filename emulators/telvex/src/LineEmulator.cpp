#include "LineEmulator.h"

namespace emu {

namespace {
std::uint32_t memKey(std::uint8_t bank, std::uint8_t page, std::uint16_t address) {
    return (std::uint32_t(bank) << 24) | (std::uint32_t(page) << 16) | address;
}
} // namespace

EmuController& LineEmulator::addController(const EmuController& c) {
    std::lock_guard g(mutex_);
    controllers_.push_back(c);
    return controllers_.back();
}

EmuController* LineEmulator::controllerAt(std::uint8_t address) {
    for (auto& c : controllers_)
        if (c.address == address)
            return &c;
    return nullptr;
}

EmuController* LineEmulator::controllerBySerial(std::uint16_t serial) {
    for (auto& c : controllers_)
        if (c.serial == serial)
            return &c;
    return nullptr;
}

std::vector<Bytes> LineEmulator::requests() const {
    std::lock_guard g(mutex_);
    return requests_;
}

int LineEmulator::requestCount() const {
    std::lock_guard g(mutex_);
    return static_cast<int>(requests_.size());
}

int LineEmulator::rejectedFrames() const {
    std::lock_guard g(mutex_);
    return receiver_.rejected();
}

std::vector<Bytes> LineEmulator::receive(const std::uint8_t* bytes, std::size_t length) {
    std::lock_guard g(mutex_);
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < length; ++i) {
        if (auto request = receiver_.push(bytes[i])) {
            requests_.push_back(*request);
            int number = requestNumber_++;
            if (number < faults_.answerFrom)
                continue;
            if (faults_.silent > 0) {
                --faults_.silent;
                continue;
            }
            for (auto& piece : answer(*request))
                out.push_back(std::move(piece));
        }
    }
    return out;
}

std::vector<Bytes> LineEmulator::deliver(const Bytes& replyPayload) {
    Bytes wire = faults_.noiseBefore;
    if (faults_.endless) {
        wire.push_back(0xFA);
        wire.insert(wire.end(), 4096, 0x11);
    } else {
        bool bad = faults_.badCheck > 0;
        if (bad)
            --faults_.badCheck;
        Bytes frame = wrapFrame(replyPayload, bad);
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    wire.insert(wire.end(), faults_.noiseAfter.begin(), faults_.noiseAfter.end());
    std::vector<Bytes> pieces;
    std::size_t step = faults_.splitChunk ? faults_.splitChunk : wire.size();
    for (std::size_t i = 0; i < wire.size(); i += step)
        pieces.emplace_back(wire.begin() + i, wire.begin() + std::min(wire.size(), i + step));
    return pieces;
}

std::vector<Bytes> LineEmulator::answer(const Bytes& rq) {
    if (rq.size() >= 5 && rq[0] == 0x20 && rq[3] == 0xFD) {
        if (rq[2] == 0xFF && rq[4] == 0) { // information by address
            EmuController* c = controllerAt(rq[1]);
            if (!c)
                return {};
            std::uint8_t lines = static_cast<std::uint8_t>(c->infoLines.size() & 0x3F);
            return deliver(
                {0x20, rq[1], 0xFF, 0xFD, 0x00, 0x00, 0x00, c->type,
                 static_cast<std::uint8_t>(c->version), static_cast<std::uint8_t>(c->version >> 8),
                 static_cast<std::uint8_t>(lines | (c->infoFlags << 6)), 0x00, 0x00,
                 static_cast<std::uint8_t>(c->serial), static_cast<std::uint8_t>(c->serial >> 8)});
        }
        EmuController* c = controllerBySerial(static_cast<std::uint16_t>(rq[1] | (rq[2] << 8)));
        if (!c)
            return {};
        if (rq[4] == 0) { // information by serial number
            std::uint8_t lines = static_cast<std::uint8_t>(c->infoLines.size() & 0x3F);
            return deliver({0x20, rq[1], rq[2], 0xFD, 0x00, 0x00, 0x00, c->type,
                            static_cast<std::uint8_t>(c->version),
                            static_cast<std::uint8_t>(c->version >> 8),
                            static_cast<std::uint8_t>(lines | (c->infoFlags << 6)), c->address});
        }
        std::size_t line = rq[4] - 1u; // information line
        if (line >= c->infoLines.size())
            return {};
        Bytes reply{0x20, rq[1], rq[2], 0xFD, rq[4], 0x00, 0x00};
        for (char ch : c->infoLines[line])
            reply.push_back(static_cast<std::uint8_t>(ch));
        return deliver(reply);
    }
    if (rq.size() >= 6 && rq[0] == 0x21 && rq[3] == 0xF0 && rq[4] == 0x01) {
        EmuController* c = controllerBySerial(static_cast<std::uint16_t>(rq[1] | (rq[2] << 8)));
        if (!c)
            return {};
        c->address = rq[5];
        return deliver({0x21, rq[1], rq[2], 0xF0, 0x01, rq[5], 0x00, 0x00});
    }
    if (rq.size() >= 3 && rq[0] == 0x01) {
        EmuController* c = controllerAt(rq[1]);
        if (!c)
            return {};
        bool answered = true;
        Bytes data(rq.begin() + 3, rq.end());
        Bytes reply = controllerReply(*c, rq[2], data, &answered);
        if (!answered)
            return {};
        return deliver(reply);
    }
    return {};
}

// Reply layout: marker 0x02, address, command, data length, status, data. Status 'U' refuses;
// 'U' 'U' acknowledges a command that returns nothing.
Bytes LineEmulator::controllerReply(EmuController& c, std::uint8_t command, const Bytes& data,
                                    bool* answered) {
    const std::uint8_t address = c.address;
    auto ack = [&] { return Bytes{0x02, address, command, 0x00, 'U', 'U'}; };
    auto refusal = [&] { return Bytes{0x02, address, command, 0x00, 'U', 0x00}; };
    auto withData = [&](const Bytes& d) {
        Bytes r{0x02, address, command, static_cast<std::uint8_t>(d.size()), kReplyOk};
        r.insert(r.end(), d.begin(), d.end());
        return r;
    };
    if (faults_.refuse > 0) {
        --faults_.refuse;
        return refusal();
    }
    *answered = true;
    switch (command) {
    case 9: // version
        return withData(Bytes(c.versionReply.begin(), c.versionReply.end()));
    case 2:
    case 4: { // memory read: bank, page, length, address high, address low
        if (data.size() < 5)
            return refusal();
        Bytes out;
        std::uint16_t a = static_cast<std::uint16_t>((data[3] << 8) | data[4]);
        for (std::uint8_t i = 0; i < data[2]; ++i)
            out.push_back(c.memory[memKey(data[0], data[1], static_cast<std::uint16_t>(a + i))]);
        return withData(out);
    }
    case 3:
    case 5: { // memory write: bank, page, length, address high, address low, bytes
        if (data.size() < 5 || data.size() != 5u + data[2])
            return refusal();
        std::uint16_t a = static_cast<std::uint16_t>((data[3] << 8) | data[4]);
        for (std::uint8_t i = 0; i < data[2]; ++i)
            c.memory[memKey(data[0], data[1], static_cast<std::uint16_t>(a + i))] = data[5 + i];
        return ack();
    }
    case 11: { // take the address stored in the EEPROM
        auto it = c.memory.find(memKey(0, 0xA0, 0x20));
        Bytes r = ack();
        if (it != c.memory.end())
            c.address = it->second;
        return r;
    }
    case 16: // electric power
        if (data.size() != 1)
            return refusal();
        c.powerOn = data[0] != 0;
        return ack();
    default:
        return refusal();
    }
}

} // namespace emu
