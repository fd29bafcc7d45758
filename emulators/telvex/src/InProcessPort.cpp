/*
 * Acts as a serial port by handing written bytes straight to a LineEmulator and queueing its
 * replies. Write puts the replies into pending_, moveDue shifts those that are ready into input_,
 * and Read takes them from there. Read does not call moveDue itself, so pieces that have since
 * fallen due show up only after InCount, Clear or another Write. updateSignal keeps the descriptor
 * handed out by InputEvent in step with both queues. mutex_ guards this state but is released
 * while the emulator works out its answer.
 */
#include "InProcessPort.h"

#include <algorithm>
#include <cstring>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace emu {

InProcessPort* InProcessPort::create(std::shared_ptr<LineEmulator> line, std::int32_t portType) {
    return new InProcessPort(std::move(line), portType);
}

InProcessPort::InProcessPort(std::shared_ptr<LineEmulator> line, std::int32_t type)
    : line_(std::move(line)), type_(type) {
    // One descriptor for the port library's input event: readable while input waits (eventfd)
    // or when a delayed reply falls due (timerfd).
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    // Both descriptors are non-blocking because updateSignal reads them until nothing is left; a
    // blocking one would hang there with mutex_ held.
    event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = event_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, event_, &ev);
    ev.data.fd = timer_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &ev);
}

InProcessPort::~InProcessPort() {
    ::close(epoll_);
    ::close(event_);
    ::close(timer_);
}

std::int32_t InProcessPort::SetLine(std::uint32_t speed, std::uint8_t eventChar) {
    std::lock_guard g(mutex_);
    if (disconnected_)
        return KL_E_COMM;
    // A refused speed leaves the former speed and event character in force.
    if (std::find(refused_.begin(), refused_.end(), speed) != refused_.end())
        return KL_E_CONFIG;
    speed_ = speed;
    eventChar_ = eventChar;
    return 0;
}

// The descriptor stays the port's own: the destructor closes it, so the caller must not close it
// or use it after the port is gone.
std::int32_t InProcessPort::InputEvent(int* fd) {
    if (!fd)
        return KL_E_INVALIDARG;
    *fd = epoll_;
    return 0;
}

// Rebuilds the signal from the current queues, so it has to run after each change to them, with
// mutex_ held.
void InProcessPort::updateSignal() {
    std::uint64_t v;
    while (::read(event_, &v, sizeof v) > 0) {
    }
    // The next piece of a split reply is on its way as soon as the earlier ones were read.
    if (!input_.empty() || (!pending_.empty() && pending_.front().waitForEmpty)) {
        v = 1;
        [[maybe_unused]] auto n = ::write(event_, &v, sizeof v);
    }
    std::uint64_t expirations;
    while (::read(timer_, &expirations, sizeof expirations) > 0) {
    }
    itimerspec due{};
    // A piece that waits for the tick arms no timer, since the steady clock cannot tell when tick_
    // will get there. A later moveDue, for instance from InCount, releases it.
    if (!pending_.empty() && !pending_.front().waitForEmpty && !pending_.front().onTick) {
        auto left = pending_.front().due - std::chrono::steady_clock::now();
        // At least 1 ns, because a zero it_value disarms the timer and a piece already overdue
        // would then raise no event.
        auto ns = std::max<long long>(
            1, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
        due.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        due.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    ::timerfd_settime(timer_, 0, &due, nullptr);
}

void InProcessPort::moveDue() {
    auto now = std::chrono::steady_clock::now();
    while (!pending_.empty()) {
        Piece& p = pending_.front();
        // Only the front piece is tested, so replies keep their order. The signed difference
        // survives a wrap of the tick: now 5 against a due tick of 0xFFFFFFF0 gives 21, which is
        // due.
        if (p.waitForEmpty ? !input_.empty()
            : p.onTick     ? static_cast<std::int32_t>(tick_() - p.dueTick) < 0
                           : p.due > now)
            break;
        input_.insert(input_.end(), p.bytes.begin(), p.bytes.end());
        pending_.pop_front();
        if (!pending_.empty() && pending_.front().waitForEmpty)
            break; // one piece of a split reply at a time
    }
    updateSignal();
}

std::int32_t InProcessPort::InCount(std::uint32_t* count) {
    if (!count)
        return KL_E_INVALIDARG;
    std::lock_guard g(mutex_);
    if (disconnected_)
        return KL_E_COMM;
    moveDue();
    *count = static_cast<std::uint32_t>(input_.size());
    return 0;
}

std::int32_t InProcessPort::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
    std::lock_guard g(mutex_);
    if (read)
        *read = 0;
    if (disconnected_)
        return KL_E_COMM;
    // Takes no more than has already arrived; a shorter read still succeeds, and *read tells its
    // length.
    std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(input_.size()));
    std::copy_n(input_.begin(), n, static_cast<std::uint8_t*>(buffer));
    input_.erase(input_.begin(), input_.begin() + n);
    if (read)
        *read = n;
    // If a further piece of a split reply is next, the event is raised even with input_ now empty,
    // so that the reader returns to InCount, which moves the piece in.
    updateSignal();
    return 0;
}

std::int32_t InProcessPort::Write(const void* bytes, std::uint32_t length) {
    auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t baud, speed;
    {
        std::lock_guard g(mutex_);
        if (disconnected_)
            return KL_E_COMM;
        written_.insert(written_.end(), p, p + length);
        baud = baud_;
        speed = speed_;
    }
    // Called without mutex_, using the copies of baud and speed taken above, so the port's other
    // methods are not held up meanwhile.
    LineEmulator::Delivery replies = line_->receiveAt(p, length, speed);
    std::lock_guard g(mutex_);
    auto due = std::chrono::steady_clock::now();
    if (baud) {
        std::size_t replyBytes = 0;
        for (auto& r : replies.pieces)
            replyBytes += r.size();
        // Ten bit times are charged per byte, for request and whole reply together: 8 bytes out
        // and 12 back at 9600 make 200 bits, about 20833 microseconds.
        due += std::chrono::microseconds((length + replyBytes) * 10ull * 1000000ull / baud);
    }
    // The emulator's delay runs on the tick when one is set, otherwise on the steady clock. On the
    // tick, moveDue looks at dueTick alone, so the simulated baud time has no effect on that
    // piece.
    const bool onTick = replies.delayMs > 0 && tick_;
    if (replies.delayMs > 0 && !onTick)
        due += std::chrono::milliseconds(replies.delayMs);
    bool first = true;
    for (auto& r : replies.pieces) {
        // Counted when queued, whether or not the bytes are ever read.
        delivered_ += r.size();
        // Only the first piece waits for a time; each later one waits until input_ has been
        // emptied.
        Piece piece{std::move(r), due, !first};
        if (onTick && first) {
            piece.onTick = true;
            piece.dueTick = tick_() + replies.delayMs;
        }
        pending_.push_back(std::move(piece));
        first = false;
    }
    moveDue();
    return 0;
}

std::int32_t InProcessPort::Clear(std::int32_t input, std::int32_t output) {
    std::lock_guard g(mutex_);
    if (disconnected_)
        return KL_E_COMM;
    clears_.emplace_back(input, output);
    moveDue(); // what has arrived by now goes; what is still on the wire stays on its way
    if (input)
        input_.clear();
    updateSignal();
    return 0;
}

void InProcessPort::refuseSpeed(std::uint32_t speed) {
    std::lock_guard g(mutex_);
    refused_.push_back(speed);
}

void InProcessPort::simulateBaud(std::uint32_t baud) {
    std::lock_guard g(mutex_);
    baud_ = baud;
}

void InProcessPort::disconnect() {
    std::lock_guard g(mutex_);
    disconnected_ = true;
    // Input and replies still on their way are both lost, and with the two queues empty
    // updateSignal leaves the event quiet.
    input_.clear();
    pending_.clear();
    updateSignal();
}

void InProcessPort::arriveUnasked(const Bytes& bytes) {
    std::lock_guard g(mutex_);
    // These bytes go straight into input_, ahead of the pending replies, and hold back a waiting
    // split piece until they are read.
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    updateSignal();
}

void InProcessPort::useTick(std::function<std::uint32_t()> tick) {
    std::lock_guard g(mutex_);
    // The function is later called with mutex_ held, so it must not wait for another thread that
    // is using this port.
    tick_ = std::move(tick);
}

Bytes InProcessPort::unread() const {
    std::lock_guard g(mutex_);
    // Includes the pieces not yet due, after the bytes that have arrived, and moves nothing.
    Bytes all(input_.begin(), input_.end());
    for (const auto& p : pending_)
        all.insert(all.end(), p.bytes.begin(), p.bytes.end());
    return all;
}

std::vector<std::pair<std::int32_t, std::int32_t>> InProcessPort::clears() const {
    std::lock_guard g(mutex_);
    return clears_;
}

std::size_t InProcessPort::deliveredBytes() const {
    std::lock_guard g(mutex_);
    return delivered_;
}

Bytes InProcessPort::written() const {
    std::lock_guard g(mutex_);
    return written_;
}

std::uint32_t InProcessPort::speed() const {
    std::lock_guard g(mutex_);
    return speed_;
}

std::uint8_t InProcessPort::eventChar() const {
    std::lock_guard g(mutex_);
    return eventChar_;
}

} // namespace emu
