// A converter line with controllers on it: answers the converter's line requests and the
// controllers' commands, with faults that tests switch on.
#pragma once

#include "BootLoaders.h"
#include "ControllerMemory.h"
#include "EmuFrame.h"
#include "ProxyFront.h"
#include "TextConverter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace emu {

struct EmuController {
    std::uint8_t address = 1;
    std::uint16_t serial = 0;
    std::uint8_t type = 0x24;
    std::uint16_t version = 0x0503; // major in the low byte
    std::array<std::uint8_t, 5> versionReply{0x1F, 0x00, 0x00, 0x00, 0x00};
    std::vector<std::string> infoLines;
    std::uint8_t infoFlags = 0; // two bits
    bool powerOn = false;
    std::array<std::uint8_t, 3> powerState{0x01, 0x00, 0x00}; // command 17
    std::uint8_t modeByte = 0;                                // command 22
    std::uint8_t maxBlock = 0; // longest memory transfer; 0: the model's own limit
    // Clock: host time plus an offset; a stopped clock keeps the time it was stopped at.
    long long clockOffset = 0;
    bool clockStopped = false;
    long long stoppedAt = 0;
    // Memory by ControllerMemory::key(bank, page, address).
    ControllerMemory memory;
    bool silent = false; // answers no controller command (the converter still knows it)
    // Discovery. A controller that is not searchable answers no range request (a sub-device
    // behind a controller of type 0x27); one absent for n searches answers none in the next n
    // searches of the line (a search starts with the range 0 to 0x7FFF) and is missing
    // from the next n controller bitmaps.
    bool searchable = true;
    int absentSearches = 0;
    bool absentNow = false;
    // The converter's information requests about it get no answer (its version reply still
    // comes).
    bool noInfo = false;
    std::vector<std::uint16_t> subDevices;   // serial numbers, sub-device 1 first (type 0x27)
    std::optional<CtrBootLoader> bootLoader; // its firmware can be updated
};

// A range request of the serial search: every controller whose serial number lies in it answers.
struct SerialRange {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};
// The range of a request payload 20 00 00 FC lo hi lo hi; nothing for any other payload.
std::optional<SerialRange> readRangeRequest(const Bytes& payload);
// Frames that several controllers send at once, as the line carries them: each byte the OR of
// the bytes sent at that moment.
Bytes collide(const std::vector<Bytes>& frames);

// An event record: byte 0 the code, bytes 3 to 7 the time of an event that has one.
using Record = std::array<std::uint8_t, 8>;

struct Faults {
    int silent = 0;             // the next n requests get no answer
    int answerFrom = 0;         // requests numbered below n (from 0) get no answer: a sleeping line
    int refuse = 0;             // the next n controller commands are refused ('U')
    int badCheck = 0;           // the next n replies carry a wrong check byte
    Bytes noiseBefore;          // sent before every reply
    Bytes noiseAfter;           // sent after every reply
    std::size_t splitChunk = 0; // replies arrive in pieces of this many bytes
    bool endless = false;       // answer with a frame that never ends
    int shortReplies = 0;       // the next n data replies lose their last byte
};

class LineEmulator {
public:
    static constexpr std::uint8_t kReplyOk = 0x00;

    EmuController& addController(const EmuController& c);
    EmuController* controllerAt(std::uint8_t address);
    EmuController* controllerBySerial(std::uint16_t serial);

    // Bytes the host wrote; returns what the line sends back, as the pieces in which it arrives.
    std::vector<Bytes> receive(const std::uint8_t* bytes, std::size_t length);

    // The converter in front of the bus (a plain one unless set).
    void setConverter(const ConverterModel& model);
    ConverterModel& converter() { return converter_; } // under mutex() while a host runs
    // What the line sends back and how late it arrives (ms after the write).
    struct Delivery {
        std::vector<Bytes> pieces;
        std::uint32_t delayMs = 0;
    };
    // Bytes the host wrote with the line at a speed (0: whatever the converter expects).
    Delivery receiveAt(const std::uint8_t* bytes, std::size_t length, std::uint32_t lineSpeed);
    // A proxy service in front of the line (for the host of receiveAt): the host connects
    // through it first.
    void setProxy(const ProxyModel& model);
    ProxyModel& proxy() { return proxy_; } // under mutex() while a host runs
    std::vector<std::string> proxyCommands() const;
    // Bytes a client of another proxy front (a TCP one) relays to the line.
    Delivery relay(const std::uint8_t* bytes, std::size_t length);
    // The advanced request frames the converter took (its own channel, valid), in order; kept as
    // requests() keeps them.
    std::vector<AdvancedRequest> advancedRequests() const;

    Faults& faults() { return faults_; }

    // Triggers of what a running controller does by itself; each takes the mutex, so a test may
    // pull them while a host polls the line. False when no controller has the address.
    // New events: the write pointer (clock memory 8-9) moves `events` records on and the read
    // pointer (10-11) `read` records, both wrapping at the event capacity.
    bool movePointers(std::uint8_t address, int events, int read = 0);
    // The clock runs this many seconds off the host's.
    bool setClockDrift(std::uint8_t address, long long seconds);
    // The key top of a bank (EEPROM 190-191) after `index` key records.
    bool setKeyTop(std::uint8_t address, std::uint8_t bank, int index);
    bool setSilent(std::uint8_t address, bool silent);
    // The controller logs an event: the record goes to the write pointer, which moves on one
    // record around the ring (a full ring overwrites its oldest record; the read pointer stays).
    // A pass (codes 16 and 17) sets the last key (clock memory 12-17) to the number of the key
    // record its bytes 1 and 2 address, an unknown key (code 0x55) to its bytes 2 to 7.
    bool logEvent(std::uint8_t address, const Record& record);
    // An event of a code with bytes 1 and 2; bytes 3 to 7 are the controller's clock in BCD, in
    // the order of its registers without the weekday: second, minute, hour, day, month.
    bool logEvent(std::uint8_t address, std::uint8_t code, std::uint8_t b1 = 0,
                  std::uint8_t b2 = 0);
    // The same as text commands ("pointers ADDR N [R]", "drift ADDR SECONDS",
    // "keytop ADDR BANK INDEX", "silent ADDR [0|1]", "event ADDR CODE [B1 B2]",
    // "record ADDR HEX16"): "ok", or "error: " and why.
    std::string command(const std::string& text);
    // Payloads of the valid request frames seen, in order: all of them up to kKeptRequests, then
    // at least the last kKeptRequests (an emulator left running for days keeps its memory).
    static constexpr std::size_t kKeptRequests = 65536;
    std::vector<Bytes> requests() const;
    // Called with each command a controller gets (its address, the command code and its data),
    // in plain and advanced frames alike, under the mutex: it must not call back into the line.
    using CommandWatcher =
        std::function<void(std::uint8_t address, std::uint8_t command, const Bytes& data)>;
    void setCommandWatcher(CommandWatcher watcher);
    // Every valid request frame seen, kept or not.
    int requestCount() const;
    int rejectedFrames() const;
    // Range requests of the serial search seen, and how many of them some controller answered.
    int rangeRequests() const;
    int answeredRanges() const;
    // Frame bytes of the range requests nobody answered (their wire time is spent in the wait).
    std::size_t silentRangeBytes() const;
    // A controller leaves the line (false when no controller has the serial number).
    bool removeController(std::uint16_t serial);
    // Changes a controller found by its serial number under the mutex (false when none has it).
    bool changeController(std::uint16_t serial, const std::function<void(EmuController&)>& f);

    // The mutex guards the state while a test and the port's user look at it from two threads.
    std::mutex& mutex() { return mutex_; }

private:
    Delivery lineReceive(const std::uint8_t* bytes, std::size_t length, std::uint32_t lineSpeed);
    // A plain request frame's payload: counted, answered unless a fault keeps it silent.
    void plainRequest(const Bytes& request, std::vector<Bytes>& out);
    // A text line of the host, for a converter of the text-protocol family.
    void textLine(const Bytes& line, Delivery& out);
    // An advanced request frame, and the bytes from 4 on of its reply (nothing: no answer).
    void advancedLine(const Bytes& line, Delivery& out);
    // Nothing with unknownController set: the converter answers that nobody has the address.
    std::optional<Bytes> advancedAnswer(const AdvancedRequest& request, std::uint32_t* delayMs,
                                        bool* unknownController);
    std::optional<Bytes> advancedCommand(const AdvancedRequest& request);
    std::vector<Bytes> answer(const Bytes& request);
    std::vector<Bytes> deliver(const Bytes& replyPayload);
    // The reply payloads of every controller that answered: one is delivered, several collide.
    std::vector<Bytes> deliverAll(const std::vector<Bytes>& replyPayloads);
    std::vector<Bytes> rangeAnswer(const SerialRange& range);
    std::vector<Bytes> subDeviceAnswer(const Bytes& request);
    // The controller boot loaders' requests in plain frames (nothing: not theirs) and in
    // advanced ones (the bytes from 4 on of the reply; nothing: not theirs).
    std::optional<std::vector<Bytes>> bootRequest(const Bytes& request);
    std::optional<std::optional<Bytes>> advancedBootRequest(const Bytes& payload);
    EmuController* runningBootLoader();
    // The converter's boot loader: "PROG" C0 as a text line (or framed) starts it.
    bool converterProg(const Bytes& line, Delivery& out);
    std::vector<EmuController*> controllersAt(std::uint8_t address);
    Bytes controllerReply(EmuController& c, std::uint8_t command, const Bytes& data,
                          bool* answered);
    template <class Change> bool change(std::uint8_t address, Change&& f);
    // Under the mutex. Switching the power logs code 36 (byte 1 bit 0: on).
    void logEvent(EmuController& c, const Record& record);
    void logEvent(EmuController& c, std::uint8_t code, std::uint8_t b1, std::uint8_t b2);
    std::string eventCommand(const std::string& verb, long long address, std::istream& in);
    static constexpr std::uint8_t kEventPower = 36;

    mutable std::mutex mutex_;
    std::vector<EmuController> controllers_;
    Faults faults_;
    FrameReceiver receiver_;
    ConverterModel converter_;
    HostStream host_;
    ProxyModel proxy_;
    std::unique_ptr<ProxyFront> proxyFront_;
    std::vector<AdvancedRequest> advanced_;
    int advancedRejected_ = 0;
    std::vector<Bytes> requests_;
    CommandWatcher watcher_;
    int requestNumber_ = 0;
    int rangeRequests_ = 0;
    int answeredRanges_ = 0;
    std::size_t silentRangeBytes_ = 0;
};

} // namespace emu
