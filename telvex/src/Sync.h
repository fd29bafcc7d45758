// Waiting primitives of the library: events, the converter's abortable recursive lock and the
// clock through which every wait and sleep goes, so tests can run on virtual time.
#pragma once

#include "Errors.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace telvex {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic counter; wraps modulo 2^32.
    virtual std::uint32_t tick() = 0;
    // Waits until one of the descriptors is readable (returns its index) or the timeout passes
    // (returns -1); kInfinite waits without limit. Throws std::runtime_error when the wait fails.
    virtual int waitAny(const int* fds, int count, std::uint32_t timeoutMs) = 0;
    virtual void sleep(std::uint32_t ms) = 0;
};

class SystemClock final : public Clock {
public:
    std::uint32_t tick() override;
    int waitAny(const int* fds, int count, std::uint32_t timeoutMs) override;
    void sleep(std::uint32_t ms) override;
};

// Virtual time: a timed wait that finds nothing ready returns at once and moves the time on by
// its timeout; waits without limit block for real (they end only when another thread acts).
// realGraceMs lets input arriving from another thread or process (a pty) still be seen.
// Stepped, the time moves only by advance(): a timed wait lasts until its descriptors are ready
// or the test has moved the time past its end, so a test walks a worker through its periods.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::uint32_t start = 0, int realGraceMs = 0)
        : now_(start), grace_(realGraceMs) {}
    std::uint32_t tick() override { return now_.load(); }
    int waitAny(const int* fds, int count, std::uint32_t timeoutMs) override;
    void sleep(std::uint32_t ms) override;
    void advance(std::uint32_t ms) { now_ += ms; }
    void setStepped(bool stepped) { stepped_ = stepped; }

private:
    std::atomic<std::uint32_t> now_;
    int grace_;
    std::atomic<bool> stepped_{false};
};

// The clock of the library; setClock(nullptr) restores the system clock.
Clock& clock();
void setClock(Clock* clock);

// Descriptor-level wait shared by every clock.
int pollAny(const int* fds, int count, int timeoutMs);

// A manual-reset event over an eventfd: signalled until reset, visible to poll().
class ManualResetEvent {
public:
    ManualResetEvent();
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;
    void set();
    void reset();
    bool isSet() const;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool isEventSignalled(int fd);

// A lock owned recursively by one thread at a time. A waiter can also watch an abort event:
// the lock wins when both are ready; the abort event alone raises cvt_cancelled.
class AbortableLock {
public:
    AbortableLock();
    ~AbortableLock();
    AbortableLock(const AbortableLock&) = delete;
    AbortableLock& operator=(const AbortableLock&) = delete;
    void lock(int abortFd = -1);
    void unlock();
    bool ownedByCurrentThread() const { return owner_.load() == std::this_thread::get_id(); }
    // Called by a thread that takes the lock again and again (the worker between its polls),
    // while it does not hold it: a thread already waiting gets the lock first, for a few
    // milliseconds at most, so that the two alternate instead of the waiter starving.
    void letWaitersIn();

private:
    bool tryTake();
    int sem_; // eventfd semaphore: 1 while free
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
    std::atomic<int> waiting_{0};         // threads blocked in lock()
    std::atomic<std::uint64_t> taken_{0}; // times the lock was taken
};

class LockGuard {
public:
    LockGuard(AbortableLock& lock, int abortFd) : lock_(lock) { lock_.lock(abortFd); }
    ~LockGuard() { lock_.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    AbortableLock& lock_;
};

} // namespace telvex
