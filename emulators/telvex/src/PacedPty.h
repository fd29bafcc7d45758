// A converter line on a pseudo-terminal, served by a thread of this process at the pace of a real
// line: the host opens the terminal by its path, and what it writes reaches the LineEmulator as
// it arrives; the reply goes back one byte at a time, each when the line would have carried it
// (10 bits a byte at the speed the host set on the terminal, after the request's own bytes and
// the converter's delay), so the host reads a reply in pieces as it does from a serial line.
#pragma once

#include "LineEmulator.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emu {

// The speed the host has set on a pseudo-terminal, read on its master (which sees the slave's
// settings); 0 when unknown.
std::uint32_t HostLineSpeed(int master);

class PacedPty {
public:
    explicit PacedPty(std::shared_ptr<LineEmulator> line);
    ~PacedPty();
    PacedPty(const PacedPty&) = delete;
    PacedPty& operator=(const PacedPty&) = delete;

    bool ok() const { return thread_.joinable(); }
    // The terminal the host opens.
    const std::string& path() const { return path_; }

    // What went over the line so far, and the time the line needed for it: every byte at the
    // speed it went at, plus the converter's delays.
    struct Traffic {
        std::uint64_t hostBytes = 0;
        std::uint64_t lineBytes = 0;
        std::uint64_t replies = 0;
        double wireSeconds = 0;
    };
    Traffic traffic() const;

    // One request and its reply: the bytes the host wrote since the previous reply, and how many
    // bytes came back.
    struct Exchange {
        Bytes request;
        std::size_t replyBytes = 0;
    };
    // The exchanges from now on are kept until stopRecording hands them over; what the host wrote
    // before and nobody answered is not part of the first.
    void startRecording();
    std::vector<Exchange> stopRecording();

private:
    void serve();
    // Waits until the time (steady clock, ns) or the stop; false on the stop.
    bool waitUntil(std::int64_t dueNs) const;
    // Writes a byte to the host, waiting while the terminal is full; false on the stop.
    bool put(std::uint8_t byte) const;

    std::shared_ptr<LineEmulator> line_;
    int master_ = -1;
    int slave_ = -1; // held open: the master stays quiet between the host's sessions
    int stop_ = -1;  // eventfd
    std::string path_;
    mutable std::mutex mutex_;
    Traffic traffic_;
    bool recording_ = false;
    bool dropPending_ = false; // the next bytes read start a request afresh
    std::vector<Exchange> recorded_;
    std::thread thread_;
};

} // namespace emu
