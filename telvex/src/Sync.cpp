/*
 * Builds waiting and mutual exclusion on poll() and eventfd descriptors. Both clocks end in
 * pollAny, so events, locks and input can be waited for in one call. The lock keeps its free state
 * as the single count of a semaphore eventfd, with the owner and depth beside it: lock() takes the
 * count, waiting through the installed clock, and the last unlock() gives it back. setClock keeps
 * just the pointer, so a clock has to outlive its use.
 */
#include "Sync.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace telvex {

void VirtualClock::sleep(std::uint32_t ms) {
    if (!stepped_) {
        now_ += ms;
        return;
    }
    // The unsigned difference stays right when the counter wraps: a sleep of 0x20 begun at
    // 0xFFFFFFF0 ends once the time reaches 0x10.
    const std::uint32_t start = now_.load();
    while (now_.load() - start < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int pollAny(const int* fds, int count, int timeoutMs) {
    // Every wait of the library comes here, a reply's bytes one wait each: no allocation for the
    // usual few descriptors.
    constexpr int kFew = 4;
    pollfd few[kFew];
    std::vector<pollfd> many;
    pollfd* p = few;
    if (count > kFew) {
        many.resize(static_cast<std::size_t>(count));
        p = many.data();
    }
    for (int i = 0; i < count; ++i)
        p[i] = pollfd{fds[i], POLLIN, 0};
    for (;;) {
        int r = ::poll(p, static_cast<nfds_t>(count), timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw std::runtime_error("WaitForMultipleObjects error.");
        if (r == 0)
            return -1;
        // The lowest index wins when several descriptors are ready, so callers list the preferred
        // one first. A hang-up or an error counts as ready too.
        for (int i = 0; i < count; ++i) {
            if (p[i].revents & POLLNVAL)
                throw std::runtime_error("WaitForMultipleObjects error.");
            if (p[i].revents)
                return i;
        }
        return -1;
    }
}

std::uint32_t SystemClock::tick() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int SystemClock::waitAny(const int* fds, int count, std::uint32_t timeoutMs) {
    // kInfinite is tested before the cap, or it would become a finite wait of INT_MAX
    // milliseconds.
    int t = timeoutMs == kInfinite ? -1 : timeoutMs > INT_MAX ? INT_MAX : int(timeoutMs);
    return pollAny(fds, count, t);
}

void SystemClock::sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int VirtualClock::waitAny(const int* fds, int count, std::uint32_t timeoutMs) {
    if (timeoutMs == kInfinite)
        return pollAny(fds, count, -1);
    if (stepped_) {
        const std::uint32_t start = now_.load();
        for (;;) {
            int r = pollAny(fds, count, 1); // a real millisecond: another look at the time
            if (r >= 0)
                return r;
            if (now_.load() - start >= timeoutMs)
                return -1;
        }
    }
    // Input that is ready costs no virtual time. Only when the grace wait finds nothing either
    // does the time move, by the whole timeout: a wait of 500 begun at 1000 ends at 1500.
    int r = pollAny(fds, count, 0);
    if (r < 0 && grace_ > 0 && timeoutMs > 0)
        r = pollAny(fds, count, grace_);
    if (r < 0)
        now_ += timeoutMs;
    return r;
}

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};
} // namespace

Clock& clock() {
    return *g_clock.load();
}
void setClock(Clock* c) {
    g_clock.store(c ? c : &g_systemClock);
}

ManualResetEvent::ManualResetEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0)
        throw std::bad_alloc();
}

ManualResetEvent::~ManualResetEvent() {
    ::close(fd_);
}

void ManualResetEvent::set() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

// One read takes the whole count, however many times set() ran; on an event that is not set the
// non-blocking read returns at once.
void ManualResetEvent::reset() {
    std::uint64_t v;
    [[maybe_unused]] auto n = ::read(fd_, &v, sizeof v);
}

bool ManualResetEvent::isSet() const {
    return isEventSignalled(fd_);
}

bool isEventSignalled(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

AbortableLock::AbortableLock() : sem_(::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE)) {
    if (sem_ < 0)
        throw std::bad_alloc();
}

AbortableLock::~AbortableLock() {
    ::close(sem_);
}

bool AbortableLock::tryTake() {
    std::uint64_t v;
    return ::read(sem_, &v, sizeof v) == static_cast<ssize_t>(sizeof v);
}

void AbortableLock::lock(int abortFd) {
    auto me = std::this_thread::get_id();
    // Only the owner can find its own id here, so the depth needs no further protection.
    if (owner_.load() == me) {
        ++depth_;
        return;
    }
    if (!tryTake()) {
        // The destructor also runs when cvt_cancelled is thrown; a count left behind would make
        // letWaitersIn pause for nobody.
        struct Waiting {
            std::atomic<int>& count;
            explicit Waiting(std::atomic<int>& c) : count(c) { ++count; }
            ~Waiting() { --count; }
        } waiting(waiting_);
        for (;;) {
            if (tryTake())
                break;
            int fds[2] = {sem_, abortFd};
            int which = clock().waitAny(fds, abortFd >= 0 ? 2 : 1, kInfinite);
            // Index 1 means the semaphore was not ready in that poll; the extra try lets a lock
            // freed since then still win over the abort.
            if (which == 1 && !tryTake())
                throw cvt_cancelled();
            if (which == 1)
                break;
        }
    }
    owner_.store(me);
    depth_ = 1;
    ++taken_;
}

void AbortableLock::letWaitersIn() {
    const std::uint64_t seen = taken_.load();
    for (int i = 0; i < 100 && waiting_.load() > 0 && taken_.load() == seen; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void AbortableLock::unlock() {
    if (--depth_ > 0)
        return;
    // The owner is cleared before the semaphore is released; in the other order this store could
    // wipe out the id of the next owner.
    owner_.store(std::thread::id{});
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(sem_, &one, sizeof one);
}

} // namespace telvex
