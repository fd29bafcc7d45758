// A port of the port library whose far end is a LineEmulator in the same process: replies are
// there as soon as the request is written (or after the wire time of a simulated line speed).
#pragma once

#include "LineEmulator.h"
#include "kanlo_port.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace emu {

class InProcessPort final : public kanlo::Port {
public:
    // Returns a port holding one reference (for the port library's or the caller's handle).
    static InProcessPort* create(std::shared_ptr<LineEmulator> line, std::int32_t portType = 1);

    std::int32_t PortType() const override { return type_; }
    std::int32_t SetLine(std::uint32_t speed, std::uint8_t eventChar) override;
    std::int32_t InputEvent(int* fd) override;
    std::int32_t InCount(std::uint32_t* count) override;
    std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    std::int32_t Write(const void* bytes, std::uint32_t length) override;
    std::int32_t Clear(std::int32_t input, std::int32_t output) override;

    // Line speeds the "device" refuses (the port library then reports a configuration error).
    void refuseSpeed(std::uint32_t speed);
    // Delay replies by the wire time of request and reply at this speed (10 bits a byte); 0 off.
    void simulateBaud(std::uint32_t baud);
    // The far end goes away: every later call fails as on a closed line.
    void disconnect();
    // Bytes arrive that no request asked for (noise on the line).
    void arriveUnasked(const Bytes& bytes);
    // Replies the line sends late arrive on this millisecond tick (a test's virtual clock)
    // instead of real time.
    void useTick(std::function<std::uint32_t()> tick);
    // Every byte the host wrote.
    Bytes written() const;
    // Bytes the line has sent back so far (arrived or on their way).
    std::size_t deliveredBytes() const;
    // Bytes that arrived or are on their way and were not read.
    Bytes unread() const;
    // The (input, output) flags of every clear, in order.
    std::vector<std::pair<std::int32_t, std::int32_t>> clears() const;
    std::uint32_t speed() const;
    std::uint8_t eventChar() const;

private:
    InProcessPort(std::shared_ptr<LineEmulator> line, std::int32_t type);
    ~InProcessPort() override;
    void moveDue(); // under mutex_: pieces whose time has come join the input
    void updateSignal();

    using TimePoint = std::chrono::steady_clock::time_point;
    struct Piece {
        Bytes bytes;
        TimePoint due;
        bool waitForEmpty;   // a split piece arrives once the earlier ones were read
        bool onTick = false; // due at dueTick of the tick function rather than at `due`
        std::uint32_t dueTick = 0;
    };

    std::shared_ptr<LineEmulator> line_;
    std::int32_t type_;
    mutable std::mutex mutex_;
    std::deque<std::uint8_t> input_;
    std::deque<Piece> pending_;
    Bytes written_;
    std::size_t delivered_ = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> clears_;
    std::function<std::uint32_t()> tick_;
    std::vector<std::uint32_t> refused_;
    std::uint32_t speed_ = 0;
    std::uint8_t eventChar_ = 0;
    std::uint32_t baud_ = 0;
    bool disconnected_ = false;
    int epoll_ = -1, event_ = -1, timer_ = -1;
};

} // namespace emu
