/*
 * Answers request payloads as a converter line with controllers on it would, and lets tests change
 * those controllers while a host polls them. A request runs through plainRequest, which records
 * and counts it and applies the silence faults, then answer, which picks the reader by its leading
 * bytes, and controllerReply for controller commands; deliver turns a reply payload into wire
 * pieces. The test triggers and the text commands go through change, which looks the controller up
 * and alters it under mutex_. Both paths meet in the memory of EmuController, where the event
 * ring, its pointers, the last key and the key top lie at fixed addresses.
 */
#include "LineEmulator.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace emu {

namespace {
// Holds for 0 to 99, one decimal digit in each nibble: 37 becomes 0x37.
std::uint8_t bcd(int v) {
    return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
}
int unbcd(std::uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

// The controller's clock registers for a moment in host time.
void clockBytes(long long t, bool stopped, std::uint8_t* out) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    ::localtime_r(&tt, &tm);
    // Bit 7 of the seconds carries the stop flag; BCD seconds need only the lower seven bits, so
    // the two never overlap.
    out[0] = static_cast<std::uint8_t>(bcd(tm.tm_sec) | (stopped ? 0x80 : 0));
    out[1] = bcd(tm.tm_min);
    out[2] = bcd(tm.tm_hour);
    // The C library counts Sunday as 0, the registers as 7; Monday to Saturday are 1 to 6 in both.
    out[3] = static_cast<std::uint8_t>(tm.tm_wday == 0 ? 7 : tm.tm_wday);
    out[4] = bcd(tm.tm_mday);
    out[5] = bcd(tm.tm_mon + 1);
    // tm_year counts from 1900, so 2024 is 124 and is stored as 0x24.
    out[6] = bcd(tm.tm_year % 100);
}

// Inverse of clockBytes, in local time. The weekday b[3] is not read, as mktime works from the
// date alone, and two-digit years land in 2000 to 2099.
long long clockTime(const std::uint8_t* b) {
    std::tm tm{};
    // The mask drops the stop flag, which would otherwise add 80 seconds.
    tm.tm_sec = unbcd(b[0] & 0x7F);
    tm.tm_min = unbcd(b[1]);
    tm.tm_hour = unbcd(b[2]);
    tm.tm_mday = unbcd(b[4]);
    tm.tm_mon = unbcd(b[5]) - 1;
    tm.tm_year = 100 + unbcd(b[6]);
    // -1 lets mktime find out whether daylight saving applies; a fixed 0 would shift summer times
    // by an hour.
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
}

// The moment a controller's clock shows, in host time.
long long clockNow(const EmuController& c) {
    return c.clockStopped ? c.stoppedAt
                          : static_cast<long long>(std::time(nullptr)) + c.clockOffset;
}

std::uint32_t memKey(std::uint8_t bank, std::uint8_t page, std::uint16_t address) {
    return ControllerMemory::key(bank, page, address);
}

// Memory size of the version reply: its high nibble in units of 8 KB.
unsigned memorySizeOf(const EmuController& c) {
    // A first byte of 0x1F gives 1 * 8192 bytes. A high nibble of 0 gives no memory at all, which
    // the event code has to handle as a ring of capacity 0.
    return (c.versionReply[0] >> 4) * 8192u;
}

// A 16-bit value at an address, most significant byte first.
unsigned read16(const EmuController& c, std::uint8_t bank, std::uint8_t page, std::uint16_t at) {
    return (unsigned(c.memory.at(bank, page, at)) << 8) |
           c.memory.at(bank, page, static_cast<std::uint16_t>(at + 1));
}
void write16(EmuController& c, std::uint8_t bank, std::uint8_t page, std::uint16_t at, unsigned v) {
    c.memory[memKey(bank, page, at)] = static_cast<std::uint8_t>(v >> 8);
    c.memory[memKey(bank, page, static_cast<std::uint16_t>(at + 1))] = static_cast<std::uint8_t>(v);
}

// An event pointer (8 bytes a record) moved on by n records around a ring of `capacity`.
unsigned movedPointer(unsigned pointer, int n, unsigned capacity) {
    // Without a ring there is nothing to wrap around, and the modulo below would divide by zero.
    if (capacity == 0)
        return pointer;
    // Computed in signed 64 bits because n may be negative and % keeps the sign. With capacity
    // 1024, pointer 0 moved by -1 gives index -1, corrected to 1023, so the result is 8184.
    long long index = (pointer / 8 + static_cast<long long>(n)) % capacity;
    if (index < 0)
        index += capacity;
    return static_cast<unsigned>(index) * 8;
}
} // namespace

// Runs f on the first controller at the address while holding mutex_, or returns false without
// calling it. The mutex is not recursive, so f must not call a method that locks it again.
template <class Change> bool LineEmulator::change(std::uint8_t address, Change&& f) {
    std::lock_guard g(mutex_);
    EmuController* c = controllerAt(address);
    if (!c)
        return false;
    f(*c);
    return true;
}

bool LineEmulator::movePointers(std::uint8_t address, int events, int read) {
    return change(address, [&](EmuController& c) {
        // A record takes 8 bytes: 8192 bytes of memory make a ring of 1024 records. Both pointers
        // wrap at this same capacity but move independently.
        const unsigned capacity = memorySizeOf(c) / 8;
        write16(c, 0, 0xD0, 8, movedPointer(read16(c, 0, 0xD0, 8), events, capacity));
        write16(c, 0, 0xD0, 10, movedPointer(read16(c, 0, 0xD0, 10), read, capacity));
    });
}

bool LineEmulator::setClockDrift(std::uint8_t address, long long seconds) {
    return change(address, [&](EmuController& c) {
        // A stopped clock shows stoppedAt and ignores the offset, so it has to run again for the
        // drift to show.
        c.clockStopped = false;
        c.clockOffset = seconds;
    });
}

bool LineEmulator::setKeyTop(std::uint8_t address, std::uint8_t bank, int index) {
    return change(address, [&](EmuController& c) {
        // Key records start at address 192. Index 10 gives 232 with 4-byte records and 272 with
        // 8-byte ones.
        const unsigned record = (c.versionReply[2] & 0x02) ? 4 : 8; // short key records
        write16(c, bank, 0xA0, 190, 192 + record * static_cast<unsigned>(index));
    });
}

bool LineEmulator::setSilent(std::uint8_t address, bool silent) {
    return change(address, [&](EmuController& c) { c.silent = silent; });
}

std::string LineEmulator::command(const std::string& text) {
    std::istringstream in(text);
    std::string verb;
    // The address stays -1 when the text ends before it, and the check on a < 0 below then rejects
    // the command.
    long long a = -1, b = 0, c = 0;
    in >> verb >> a;
    // These two verbs have operands of their own form, so the rest of the stream is handed over
    // unread.
    if (verb == "event" || verb == "record")
        return eventCommand(verb, a, in);
    // The && reads operands only for the verb that matched; reading them for another verb would
    // consume its arguments. A failed read leaves the flag false and leads to the usage text.
    const bool pointers = verb == "pointers" && in >> b;
    const bool drift = verb == "drift" && in >> b;
    const bool keytop = verb == "keytop" && in >> b >> c && (b == 0 || b == 1);
    const bool silent = verb == "silent" && a >= 0;
    if (!(pointers || drift || keytop || silent) || a < 0)
        return "error: commands are pointers ADDR N [R], drift ADDR SECONDS, "
               "keytop ADDR BANK INDEX, silent ADDR [0|1], event ADDR CODE [B1 B2], "
               "record ADDR HEX16";
    // The read distance is optional. A failed extraction may leave another value in c, hence the
    // explicit 0.
    if (pointers && !(in >> c))
        c = 0;
    if (silent && !(in >> b))
        b = 1;
    const auto address = static_cast<std::uint8_t>(a);
    // Checked before the narrowed address is used: 300 would otherwise become 44 and change a
    // different controller.
    bool done = a <= 254;
    if (done && pointers)
        done = movePointers(address, static_cast<int>(b), static_cast<int>(c));
    else if (done && drift)
        done = setClockDrift(address, b);
    else if (done && keytop)
        done = setKeyTop(address, static_cast<std::uint8_t>(b), static_cast<int>(c));
    else if (done)
        done = setSilent(address, b != 0);
    return done ? "ok" : "error: no controller at address " + std::to_string(a);
}

// Events: the ring of 8-byte records in bank 2, the write pointer at clock memory 8-9.

namespace {
constexpr std::uint8_t kEventPassIn = 16, kEventPassOut = 17, kEventUnknownKey = 0x55;

// Bit 3 of the third version byte selects which nibble of the second one counts, the low one if
// set, else the high one; the value 1 there means reversed.
bool reversedKeys(const EmuController& c) {
    const auto& v = c.versionReply;
    return (v[2] & 0x08) ? (v[1] & 0x0F) == 1 : (v[1] >> 4) == 1;
}

// The number a pass names by its key record address (bytes 1 and 2), as the controller keeps
// the last key: an interleaved list names the bank by bit 0 of the address, two lists by the
// pass direction (bit 0 of the code); a 4-byte record's number is padded with zeros on the side
// away from its first byte.
bool passedKey(const EmuController& c, const Record& e, std::array<std::uint8_t, 6>* number) {
    unsigned address = (unsigned(e[1]) << 8) | e[2];
    // Key records begin at 192, so a lower address names no key and the last key stays as it was.
    if (address < 192)
        return false;
    std::uint8_t bank = 0;
    if (c.versionReply[2] & 0x01) {
        // Bit 0 is the bank and not part of the position, so it is cleared afterwards: 0x00C9
        // means bank 1, record at 0x00C8.
        bank = address & 1;
        address &= ~1u;
    } else if (c.type == 0x27 || c.type == 0x28) {
        // Code 16 picks bank 0 and code 17 bank 1.
        bank = e[0] & 1;
    }
    const bool shortKeys = c.versionReply[2] & 0x02;
    number->fill(0);
    // A short record's bytes AA BB CC become AA BB CC 00 00 00, or 00 00 00 AA BB CC with reversed
    // keys. Long records fill all six places, so they need no shift.
    for (unsigned i = 0; i < (shortKeys ? 3u : 6u); ++i)
        (*number)[i + (shortKeys && reversedKeys(c) ? 3 : 0)] =
            c.memory.at(bank, 0xA0, static_cast<std::uint16_t>(address + i));
    return true;
}
} // namespace

// Does the work for the other logEvent overloads and takes no lock, so it can run inside change
// and while a command is being answered.
void LineEmulator::logEvent(EmuController& c, const Record& record) {
    const unsigned capacity = memorySizeOf(c) / 8;
    if (capacity == 0)
        return;
    // The modulo brings a pointer back into the ring even if a memory write has set it beyond the
    // end. With capacity 1024, pointer 8184 is index 1023; the record fills 8184 to 8191 and the
    // pointer becomes 0.
    const unsigned index = (read16(c, 0, 0xD0, 8) / 8) % capacity;
    for (unsigned i = 0; i < record.size(); ++i)
        c.memory[memKey(2, 0xA0, static_cast<std::uint16_t>(8 * index + i))] = record[i];
    write16(c, 0, 0xD0, 8, ((index + 1) % capacity) * 8);
    std::array<std::uint8_t, 6> last{};
    bool known = false;
    if (record[0] == kEventPassIn || record[0] == kEventPassOut) {
        known = passedKey(c, record, &last);
    } else if (record[0] == kEventUnknownKey) {
        std::copy(record.begin() + 2, record.end(), last.begin());
        known = true;
    }
    // Other codes, and passes that name no key record, leave the last key untouched.
    for (unsigned i = 0; known && i < last.size(); ++i)
        c.memory[memKey(0, 0xD0, static_cast<std::uint16_t>(12 + i))] = last[i];
}

void LineEmulator::logEvent(EmuController& c, std::uint8_t code, std::uint8_t b1, std::uint8_t b2) {
    std::uint8_t clock[7];
    // The stop flag is passed as false so that bit 7 never gets into the seconds of a record, even
    // when the clock stands still and clockNow returns the stopped time.
    clockBytes(clockNow(c), false, clock);
    // clock[3], the weekday, is left out; the record has room for five time bytes only.
    logEvent(c, Record{code, b1, b2, clock[0], clock[1], clock[2], clock[4], clock[5]});
}

bool LineEmulator::logEvent(std::uint8_t address, const Record& record) {
    return change(address, [&](EmuController& c) { logEvent(c, record); });
}

bool LineEmulator::logEvent(std::uint8_t address, std::uint8_t code, std::uint8_t b1,
                            std::uint8_t b2) {
    return change(address, [&](EmuController& c) { logEvent(c, code, b1, b2); });
}

std::string LineEmulator::eventCommand(const std::string& verb, long long address,
                                       std::istream& in) {
    Record record{};
    bool ok = address >= 0 && address <= 254;
    if (ok && verb == "event") {
        // The defaults survive when the text ends early, since extraction at the end of the stream
        // leaves the strings alone.
        std::string code, b1 = "0", b2 = "0";
        ok = static_cast<bool>(in >> code);
        in >> b1 >> b2;
        unsigned long values[3] = {};
        // Base 0 accepts decimal, 0x hex and octal with a leading 0: "16" and "0x10" are the same
        // code, "010" is 8. stoul throws on text without a number and on values too large for it.
        try {
            values[0] = std::stoul(code, nullptr, 0);
            values[1] = std::stoul(b1, nullptr, 0);
            values[2] = std::stoul(b2, nullptr, 0);
        } catch (const std::exception&) {
            ok = false;
        }
        // Tested before the casts below, which would turn 256 into 0.
        ok = ok && values[0] <= 255 && values[1] <= 255 && values[2] <= 255;
        if (ok &&
            !logEvent(static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(values[0]),
                      static_cast<std::uint8_t>(values[1]), static_cast<std::uint8_t>(values[2])))
            return "error: no controller at address " + std::to_string(address);
    } else if (ok) {
        std::string hex;
        // The length and digit checks come first so that stoul in the loop cannot throw and each
        // of the 8 bytes has its two digits.
        ok = in >> hex && hex.size() == 16 &&
             hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        for (std::size_t i = 0; ok && i < record.size(); ++i)
            record[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        if (ok && !logEvent(static_cast<std::uint8_t>(address), record))
            return "error: no controller at address " + std::to_string(address);
    }
    return ok ? "ok" : "error: event ADDR CODE [B1 B2] or record ADDR HEX16 (8 bytes in hex)";
}

// Stores a copy and returns a reference into the vector. Adding another controller may move the
// elements, so the reference must not be kept across further additions.
EmuController& LineEmulator::addController(const EmuController& c) {
    std::lock_guard g(mutex_);
    controllers_.push_back(c);
    EmuController& added = controllers_.back();
    // Only a limit left at 0 is filled in; a caller's own value stays. The memory commands in
    // controllerReply refuse longer transfers than this.
    if (added.maxBlock == 0) { // the longest transfer each model takes
        switch (added.type) {
        case 0x24:
        case 0x25:
        case 0x31:
            added.maxBlock = 92;
            break;
        case 0x27:
        case 0x28:
            added.maxBlock = 96;
            break;
        default:
            added.maxBlock = 48;
        }
    }
    return added;
}

// Takes no lock, because change calls it with mutex_ already held. Returns the first match or
// null; where several controllers share an address, controllersAt finds them all. The pointer is
// valid only until the list of controllers changes.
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

// An empty function switches watching off, as controllerReply tests it before each call.
void LineEmulator::setCommandWatcher(CommandWatcher watcher) {
    std::lock_guard g(mutex_);
    watcher_ = std::move(watcher);
}

// Counts on when old payloads are dropped, so it can exceed the size of requests().
int LineEmulator::requestCount() const {
    std::lock_guard g(mutex_);
    return requestNumber_;
}

int LineEmulator::rejectedFrames() const {
    std::lock_guard g(mutex_);
    return receiver_.rejected() + host_.rejected() + advancedRejected_;
}

// Speed 0 stands for what the converter expects. The delay of the delivery is dropped here, so
// callers that need the lateness use receiveAt.
std::vector<Bytes> LineEmulator::receive(const std::uint8_t* bytes, std::size_t length) {
    return receiveAt(bytes, length, 0).pieces;
}

void LineEmulator::plainRequest(const Bytes& request, std::vector<Bytes>& out) {
    // Trimming waits until twice the limit is held and then drops down to the last kKeptRequests.
    // The costly move of the remaining elements thus happens once in 65536 requests instead of
    // with each one.
    if (requests_.size() >= 2 * kKeptRequests)
        requests_.erase(requests_.begin(), requests_.end() - kKeptRequests);
    requests_.push_back(request);
    // Numbers start at 0, so answerFrom = 3 leaves requests 0, 1 and 2 unanswered. Those return
    // before the silent counter is touched and do not use it up.
    int number = requestNumber_++;
    if (number < faults_.answerFrom)
        return;
    if (faults_.silent > 0) {
        --faults_.silent;
        return;
    }
    for (auto& piece : answer(request))
        out.push_back(std::move(piece));
}

std::vector<Bytes> LineEmulator::deliver(const Bytes& replyPayload) {
    Bytes wire = faults_.noiseBefore;
    // The endless bytes replace the reply, so a pending badCheck is kept for a later one.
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
    // Without a chunk size the whole wire is one piece. Otherwise the last piece takes the
    // remainder: 10 bytes in chunks of 4 arrive as 4, 4 and 2.
    std::size_t step = faults_.splitChunk ? faults_.splitChunk : wire.size();
    for (std::size_t i = 0; i < wire.size(); i += step)
        pieces.emplace_back(wire.begin() + i, wire.begin() + std::min(wire.size(), i + step));
    return pieces;
}

std::vector<EmuController*> LineEmulator::controllersAt(std::uint8_t address) {
    std::vector<EmuController*> at;
    for (auto& c : controllers_)
        if (c.address == address)
            at.push_back(&c);
    return at;
}

// Tries the request forms in turn; range and boot loader requests come first and pass on what is
// not theirs. An empty result means the line stays quiet, which is also the outcome for an unknown
// payload.
std::vector<Bytes> LineEmulator::answer(const Bytes& rq) {
    if (std::optional<SerialRange> range = readRangeRequest(rq))
        return rangeAnswer(*range);
    if (std::optional<std::vector<Bytes>> boot = bootRequest(rq))
        return *boot;
    if (rq.size() >= 8 && rq[0] == 0x27 && rq[3] == 0xFC)
        return subDeviceAnswer(rq);
    if (rq.size() >= 5 && rq[0] == 0x20 && rq[3] == 0xFD) {
        // With 0xFF in byte 2 and 0 in byte 4, byte 1 is an address; in the other requests of this
        // group bytes 1 and 2 hold a serial number.
        if (rq[2] == 0xFF && rq[4] == 0) { // information by address; every controller there
            std::vector<Bytes> replies;
            for (EmuController* c : controllersAt(rq[1])) {
                if (c->noInfo)
                    continue;
                // The line count shares its reply byte with the flags, count in bits 0 to 5 and
                // flags in bits 6 and 7: 3 lines with flag 2 give 0x83.
                std::uint8_t lines = static_cast<std::uint8_t>(c->infoLines.size() & 0x3F);
                replies.push_back({0x20, rq[1], 0xFF, 0xFD, 0x00, 0x00, 0x00, c->type,
                                   lo(c->version), hi(c->version),
                                   static_cast<std::uint8_t>(lines | (c->infoFlags << 6)), 0x00,
                                   0x00, lo(c->serial), hi(c->serial)});
            }
            return deliverAll(replies);
        }
        EmuController* c = controllerBySerial(word(rq, 1));
        if (!c || c->noInfo)
            return {};
        if (rq[4] == 0) { // information by serial number; flag 2 while its boot loader runs
            std::uint8_t lines = static_cast<std::uint8_t>(c->infoLines.size() & 0x3F);
            const int flags = c->infoFlags | (c->bootLoader && c->bootLoader->running ? 2 : 0);
            return deliver({0x20, rq[1], rq[2], 0xFD, 0x00, 0x00, 0x00, c->type, lo(c->version),
                            hi(c->version), static_cast<std::uint8_t>(lines | (flags << 6)),
                            c->address});
        }
        // Lines are numbered from 1 on the wire, as 0 asks for the general information handled
        // above. A number past the last line gets no reply.
        std::size_t line = rq[4] - 1u; // information line
        if (line >= c->infoLines.size())
            return {};
        Bytes reply{0x20, rq[1], rq[2], 0xFD, rq[4], 0x00, 0x00};
        for (char ch : c->infoLines[line])
            reply.push_back(static_cast<std::uint8_t>(ch));
        return deliver(reply);
    }
    if (rq.size() >= 6 && rq[0] == 0x21 && rq[3] == 0xF0 && rq[4] == 0x01) {
        EmuController* c = controllerBySerial(word(rq, 1));
        if (!c)
            return {};
        // Found by serial number, so one of several controllers sharing an address can be moved
        // away. Commands reach it at the new address from the next request on.
        c->address = rq[5];
        return deliver({0x21, rq[1], rq[2], 0xF0, 0x01, rq[5], 0x00, 0x00});
    }
    if (rq.size() >= 3 && rq[0] == 0x01) {
        // Every controller at the address takes the command; their replies collide.
        std::vector<Bytes> replies;
        Bytes data(rq.begin() + 3, rq.end());
        for (EmuController* c : controllersAt(rq[1])) {
            // Skipped before controllerReply, so the watcher does not see the command and no fault
            // counter is used up.
            if (c->silent)
                continue;
            bool answered = true;
            Bytes reply = controllerReply(*c, rq[2], data, &answered);
            if (answered)
                replies.push_back(std::move(reply));
        }
        return deliverAll(replies);
    }
    return {};
}

// Reply layout: marker 0x02, address, command, data length, status, data. Status 'U' refuses;
// 'U' 'U' acknowledges a command that returns nothing.
Bytes LineEmulator::controllerReply(EmuController& c, std::uint8_t command, const Bytes& data,
                                    bool* answered) {
    // Copied before the command runs: the acknowledgement of command 11, which may change
    // c.address, still carries the address the host asked.
    const std::uint8_t address = c.address;
    auto ack = [&] { return Bytes{0x02, address, command, 0x00, 'U', 'U'}; };
    auto refusal = [&] { return Bytes{0x02, address, command, 0x00, 'U', 0x00}; };
    auto withData = [&](Bytes d) {
        // The byte is removed before the length is written, so the reply is consistent in itself
        // and just one byte shorter than requested. Replies without data do not use up the
        // counter.
        if (faults_.shortReplies > 0 && !d.empty()) {
            --faults_.shortReplies;
            d.pop_back();
        }
        Bytes r{0x02, address, command, static_cast<std::uint8_t>(d.size()), kReplyOk};
        r.insert(r.end(), d.begin(), d.end());
        return r;
    };
    auto memorySize = [&] { return memorySizeOf(c); };
    // Called ahead of the refuse fault, so the watcher also sees commands that are then refused.
    if (watcher_)
        watcher_(address, command, data);
    // Refusing before the switch means the command has no effect on the controller.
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
        if (data.size() < 5 || data[2] > c.maxBlock)
            return refusal();
        std::uint16_t a = static_cast<std::uint16_t>((data[3] << 8) | data[4]);
        // Only page 0xA0 is bound by the memory size. With 8192 bytes, 2 bytes from 8190 are read
        // and 3 are refused.
        if (data[1] == 0xA0 && a + data[2] > memorySize())
            return refusal();
        std::uint8_t clock[7];
        // Taken once for the whole block, so that the registers belong to the same moment even if
        // a second passes during the loop.
        clockBytes(clockNow(c), c.clockStopped, clock);
        Bytes out;
        for (std::uint8_t i = 0; i < data[2]; ++i) {
            auto at = static_cast<std::uint16_t>(a + i);
            // Registers 0 to 6 come from the running clock and not from memory, whatever was
            // written there; from 7 on, where the event pointers and the last key lie, memory is
            // read.
            bool clockRegister = data[0] == 0 && data[1] == 0xD0 && at < 7;
            out.push_back(clockRegister ? clock[at] : c.memory.at(data[0], data[1], at));
        }
        return withData(out);
    }
    case 3:
    case 5: { // memory write: bank, page, length, address high, address low, bytes
        // The stated length must match the bytes that follow exactly, and all checks come before
        // the first byte is stored, so a refused write changes nothing.
        if (data.size() < 5 || data.size() != 5u + data[2] || data[2] > c.maxBlock)
            return refusal();
        std::uint16_t a = static_cast<std::uint16_t>((data[3] << 8) | data[4]);
        if (data[1] == 0xA0 && a + data[2] > memorySize())
            return refusal();
        for (std::uint8_t i = 0; i < data[2]; ++i)
            c.memory[memKey(data[0], data[1], static_cast<std::uint16_t>(a + i))] = data[5 + i];
        // The clock is set only by a write from register 0 that covers all seven registers; a
        // shorter one goes to memory but leaves the displayed time as it is.
        if (data[0] == 0 && data[1] == 0xD0 && a == 0 && data[2] >= 7) { // the clock is set
            long long t = clockTime(&data[5]);
            // Bit 7 of the seconds stops the clock. Both the stopped time and the offset are
            // stored, so clockNow has the right one in either state; a time one hour ahead of the
            // host gives an offset of 3600.
            c.clockStopped = data[5] & 0x80;
            c.stoppedAt = t;
            c.clockOffset = t - static_cast<long long>(std::time(nullptr));
        }
        return ack();
    }
    case 11: { // take the address stored in the EEPROM
        const std::uint32_t stored = memKey(0, 0xA0, 0x20);
        // An address that was never written must not be taken, so the controller then keeps its
        // current one and still acknowledges.
        if (c.memory.written(stored))
            c.address = c.memory[stored];
        return ack();
    }
    case 16: // electric power, logged as an event
        if (data.size() != 1)
            return refusal();
        c.powerOn = data[0] != 0;
        logEvent(c, kEventPower, c.powerOn ? 1 : 0, 0);
        return ack();
    case 17: // power state
        return withData(Bytes(c.powerState.begin(), c.powerState.end()));
    case 22: // controller mode: set with one byte, read without
        // Only the two low bits can be set: mode 0x84 with data 0x03 becomes 0x87. The reply
        // returns the resulting byte, so setting and reading look alike to the host.
        if (data.size() == 1)
            c.modeByte = static_cast<std::uint8_t>((c.modeByte & ~3) | (data[0] & 3));
        return withData({c.modeByte});
    case 6: // registers: count, first register
        if (data.size() != 2)
            return refusal();
        {
            Bytes regs;
            // Each register reads as its own number, which makes the reply predictable: 3
            // registers from 0x10 give 10 11 12 in hex, wrapping after 0xFF.
            for (std::uint8_t i = 0; i < data[0]; ++i)
                regs.push_back(static_cast<std::uint8_t>(data[1] + i));
            return withData(regs);
        }
    case 10: // ports
        return withData({0x0F, 0x00, 0x01, 0x80});
    // These are acknowledged without changing the controller; a command watcher can tell a test
    // that they came.
    case 7:  // open lock
    case 8:  // close lock
    case 14: // devices
        return ack();
    default:
        return refusal();
    }
}

} // namespace emu
