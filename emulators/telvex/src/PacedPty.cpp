/*
 * Serves a LineEmulator on a pseudo-terminal and times both directions as a serial line would. The
 * serving thread reads what the host wrote and the speed set on the terminal, hands the bytes to
 * the emulator, and writes the reply byte by byte at computed due times. Each poll here also
 * watches the stop eventfd, so the destructor can end the thread in the middle of a reply. Traffic
 * counts and recorded exchanges are shared with callers under one mutex; the request being
 * gathered belongs to the thread alone, so startRecording asks for its reset through a flag.
 */
#include "PacedPty.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace emu {

namespace {

// Monotonic, so a change of the system's wall clock cannot shift the due times computed from it.
std::int64_t nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

std::uint32_t HostLineSpeed(int master) {
    termios tio{};
    if (::tcgetattr(master, &tio) != 0)
        return 0;
    // termios gives a speed code, not a number of bauds, hence the table. A speed outside it
    // yields 0, which serve takes as no time per byte.
    switch (::cfgetispeed(&tio)) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B921600:
        return 921600;
    default:
        return 0;
    }
}

PacedPty::PacedPty(std::shared_ptr<LineEmulator> line) : line_(std::move(line)) {
    // Non-blocking: a host that stops reading must not hold the serving thread (and its stop).
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // An early return leaves the thread unstarted, so ok() is false, and the destructor closes
    // whatever was opened.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return;
    path_ = ::ptsname(master_);
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (slave_ < 0 || stop_ < 0)
        return;
    // Raw mode before the host opens the terminal: otherwise the kernel would echo bytes,
    // translate line ends and hold input back until a line is complete.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    thread_ = std::thread([this] { serve(); });
}

PacedPty::~PacedPty() {
    if (thread_.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
        thread_.join();
    }
    for (int fd : {stop_, slave_, master_})
        if (fd >= 0)
            ::close(fd);
}

PacedPty::Traffic PacedPty::traffic() const {
    std::lock_guard g(mutex_);
    return traffic_;
}

void PacedPty::startRecording() {
    std::lock_guard g(mutex_);
    recording_ = true;
    recorded_.clear();
    dropPending_ = true;
}

std::vector<PacedPty::Exchange> PacedPty::stopRecording() {
    std::lock_guard g(mutex_);
    recording_ = false;
    // Moving leaves the member in an unspecified state; startRecording clears it before anything
    // is added again.
    return std::move(recorded_);
}

bool PacedPty::waitUntil(std::int64_t dueNs) const {
    for (;;) {
        // The remaining time is computed anew on each turn, so an interrupted wait goes on to the
        // same due time instead of starting over.
        const std::int64_t left = dueNs - nowNs();
        if (left <= 0)
            return true;
        pollfd p{stop_, POLLIN, 0};
        const timespec t{static_cast<time_t>(left / 1000000000),
                         static_cast<long>(left % 1000000000)};
        const int r = ::ppoll(&p, 1, &t, nullptr);
        if (r > 0)
            return false;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

bool PacedPty::put(std::uint8_t byte) const {
    for (;;) {
        if (::write(master_, &byte, 1) == 1)
            return true;
        if (errno != EAGAIN && errno != EINTR)
            return true; // the byte is lost, as on a line nobody listens to
        // The terminal's buffer is full: wait until the host reads or the stop comes, then try the
        // same byte again.
        pollfd p[2] = {{master_, POLLOUT, 0}, {stop_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return false;
        if (p[1].revents)
            return false;
    }
}

void PacedPty::serve() {
    // A byte at 230400 baud takes 43 us: the default slack of a timed wait would blur it.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    std::int64_t hostWireFree = 0; // when the host's last byte has reached the converter
    Bytes request;                 // written since the last reply
    for (;;) {
        pollfd p[2] = {{master_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents)
            return;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        const std::int64_t now = nowNs();
        const std::uint32_t speed = HostLineSpeed(master_);
        // Ten bits a byte: at 9600 baud this is 1041666 ns.
        const std::int64_t byteNs = speed ? 10000000000LL / speed : 0;
        // Bytes read while earlier ones are still on the wire queue up behind them; after a quiet
        // time the count starts from now.
        hostWireFree = std::max(hostWireFree, now) + byteNs * n;
        const LineEmulator::Delivery d =
            line_->receiveAt(buffer, static_cast<std::size_t>(n), speed);
        Bytes reply;
        for (const Bytes& piece : d.pieces)
            reply.insert(reply.end(), piece.begin(), piece.end());
        {
            std::lock_guard g(mutex_);
            // Requests nobody answered before the recording began are not the recorded
            // exchange's: a replay would write them again.
            if (std::exchange(dropPending_, false))
                request.clear();
            traffic_.hostBytes += static_cast<std::uint64_t>(n);
            traffic_.wireSeconds += static_cast<double>(byteNs * n) / 1e9;
        }
        request.insert(request.end(), buffer, buffer + n);
        // No reply yet: the bytes stay in request, so a request arriving over several reads is
        // recorded whole.
        if (reply.empty())
            continue;
        {
            // Counted before the reply goes: a host that has read it finds it counted.
            std::lock_guard g(mutex_);
            traffic_.lineBytes += reply.size();
            ++traffic_.replies;
            traffic_.wireSeconds +=
                static_cast<double>(byteNs * static_cast<std::int64_t>(reply.size()) +
                                    std::int64_t(d.delayMs) * 1000000) /
                1e9;
            if (recording_)
                recorded_.push_back(Exchange{request, reply.size()});
        }
        // The reply starts when the request has left the wire and the delay is over. At 9600 baud
        // with a delay of 5 ms, its first byte is due 6041666 ns after hostWireFree and its third
        // 8124998 ns after it. Adding to due rather than to the current time keeps a late wake-up
        // from delaying the bytes behind it.
        std::int64_t due = hostWireFree + static_cast<std::int64_t>(d.delayMs) * 1000000;
        for (std::uint8_t byte : reply) {
            due += byteNs;
            if (!waitUntil(due) || !put(byte))
                return;
        }
        request.clear();
    }
}

} // namespace emu
