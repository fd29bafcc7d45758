// Notifications: the settings' bits and the kinds, the queued blocks with the queue each converter
// and controller keeps, the delivery step every path shares, and the hidden window through which
// the thread that asked gets them. Queues and windows change only under the converter's lock;
// callbacks always run without it.
#pragma once

#include "Errors.h"
#include "TxObject.h"
#include "telvex.h"
#include "winmsg/MessageQueue.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace telvex {

namespace notify {

// Mask bits of both settings records.
constexpr std::uint32_t kByWindow = 0x4000; // delivered through a hidden window of the thread
constexpr std::uint32_t kByPull = 0x8000;   // the callback is invited to pull (kind 0)

// Converter mask bits.
constexpr std::uint32_t kCvtScan = 0x1; // found and lost controllers
constexpr std::uint32_t kCvtChanged = 0x2;
constexpr std::uint32_t kCvtErrors = 0x4;
constexpr std::uint32_t kCvtRepeatPass = 0x1000; // one more pass while known controllers miss
constexpr std::uint32_t kCvtResolveClashes = 0x2000;
constexpr std::uint32_t kCvtEmptyTable = 0x10000; // a change of settings scans from an empty table

// Controller mask bits.
constexpr std::uint32_t kCtrEvents = 0x1;
constexpr std::uint32_t kCtrDrift = 0x2;
constexpr std::uint32_t kCtrKeyTop = 0x4;
constexpr std::uint32_t kCtrAddress = 0x8;
constexpr std::uint32_t kCtrPollErrors = 0x10;
constexpr std::uint32_t kCtrChecks = kCtrEvents | kCtrDrift | kCtrKeyTop; // need the periodic check

// Kinds. Kind 0 carries nothing: it invites a pulling caller to call ProcessMessages.
constexpr std::int32_t kInvitation = 0;
constexpr std::int32_t kCvtFound = 1;
constexpr std::int32_t kCvtLost = 2;
constexpr std::int32_t kCvtChange = 3;
constexpr std::int32_t kCvtScanError = 4;
constexpr std::int32_t kCtrNewEvents = 1;
constexpr std::int32_t kCtrClockDrift = 2;
constexpr std::int32_t kCtrKeyTopChange = 3;
constexpr std::int32_t kCtrAddressChange = 4;
constexpr std::int32_t kCtrPollError = 5;

// The mask bit that lets a converter kind be queued.
std::uint32_t cvtBitOf(std::int32_t kind);

constexpr std::uint32_t kMessage = winmsg::WM_USER + 1; // tells a window that blocks are queued
constexpr std::uint32_t kDefaultScanPeriod = 5000;
constexpr std::uint32_t kDefaultLastAddress = 31;
constexpr std::uint32_t kDefaultCheckPeriod = 1000;
constexpr std::uint32_t kFailedPollWait = 100; // a failed poll is not repeated sooner

} // namespace notify

// One queued notification: its kind and a copy of its data.
struct NotifyBlock {
    std::int32_t kind = 0;
    std::vector<std::uint8_t> data;
};

// What a callback call needs of the settings in force.
struct NotifyTarget {
    std::uint32_t mask = 0;
    TX_NotifyProc callback = nullptr;
    void* user = nullptr;
};

template <class Settings> std::optional<NotifyTarget> targetOf(const Settings* s) {
    if (!s)
        return std::nullopt;
    return NotifyTarget{s->mask, s->callback, s->user};
}

// Calls back with a block's kind and data (null for none); the data live only for the call.
void callBack(TX_NotifyProc callback, const NotifyBlock& block, void* user);

// A queue of blocks and its pending flag (set when a block is queued). The blocks change only
// under the converter's lock; the flag is atomic and may be looked at or set without it (a pull
// that was aborted sets it again after the lock is let go).
class NotifyQueue {
public:
    void push(std::int32_t kind, const void* data, std::size_t length);
    void clear();
    bool empty() const { return blocks_.empty(); }
    NotifyBlock pop();
    bool pending() const { return pending_.load(); }
    void clearPending() { pending_.store(false); }
    // True once for each time the flag was set: the batch it marks is taken.
    bool takePending() { return pending_.exchange(false); }
    // A pull that stopped short leaves blocks its caller was invited for: invite it again.
    void markPending() { pending_.store(true); }

private:
    std::deque<NotifyBlock> blocks_;
    std::atomic<bool> pending_{false};
};

enum class DeliveryPath { Window, Worker };

// One call of a window or worker delivery: a block, or the invitation of a pulling caller.
struct NotifyCall {
    NotifyTarget target;
    std::optional<NotifyBlock> block;
    void run() const;
};

// Under the lock: the next call of a delivery by the path, or nothing when the queue is empty,
// there are no settings or the settings ask for another path. A block is taken off the queue.
// A pulling caller is invited once for the blocks queued since its last invitation, and nothing
// is taken: it pulls when it likes, and until then the worker goes on with the line.
std::optional<NotifyCall> nextDelivery(NotifyQueue& queue, const std::optional<NotifyTarget>& s,
                                       DeliveryPath path);

// Under the lock: the next block for ProcessMessages into `out` (left empty when the queue is
// drained); TX_E_INVALIDARG when blocks wait but the settings do not ask for pulling.
std::int32_t nextPulled(NotifyQueue& queue, const std::optional<NotifyTarget>& s,
                        std::optional<NotifyBlock>* out);

// Delivers until `next` (which takes the owner's lock itself) has nothing more; each call runs
// unlocked.
template <class Next> void deliverAll(Next&& next) {
    while (std::optional<NotifyCall> call = next())
        call->run();
}

// ProcessMessages' loop: `take` (under the owner's lock) as nextPulled; each block goes to the
// callback unlocked.
template <class Take> std::int32_t pullAll(Take&& take, TX_NotifyProc callback, void* user) {
    for (;;) {
        std::optional<NotifyBlock> block;
        std::int32_t r = take(&block);
        if (r < 0 || !block)
            return r;
        callBack(callback, *block, user);
    }
}

// The hidden window of a converter or controller: a message target on the thread that asked for
// window delivery. Its handler delivers only while the owner can still be referenced, and holds
// a reference for the delivery, so nothing reaches an object whose count already fell to zero.
class NotifyWindow {
public:
    NotifyWindow() = default;
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;
    ~NotifyWindow() { destroy(); }

    // On the calling thread; `deliver` runs there for each message. Raises on failure.
    void create(TxObject* owner, std::function<void()> deliver);
    // From any thread; a delivery running at that moment finishes with its own reference.
    void destroy();
    bool exists() const { return id_ != 0; }
    // From any thread, with or without the converter's lock: a window destroyed meanwhile gets
    // nothing.
    void post() const;

private:
    struct Owner {
        std::mutex mutex;
        TxObject* object = nullptr; // null once the window is destroyed
    };
    std::shared_ptr<Owner> owner_;
    std::atomic<winmsg::WindowId> id_{0};
};

// What each owner (a converter, a controller) keeps, changed only under the converter's lock:
// its copy of the caller's settings, its queue of blocks and its window.
template <class Settings> class Notifier {
public:
    Settings* settings() const { return settings_.get(); }
    bool has(std::uint32_t bit) const { return settings_ && (settings_->mask & bit); }
    std::optional<NotifyTarget> target() const { return targetOf(settings_.get()); }
    NotifyQueue& queue() { return queue_; }
    bool hasWindow() const { return window_.exists(); }

    // Copies the settings (the copy is made the first time); with 0x4000 makes the window of the
    // calling thread unless there is one. A window that cannot be made drops the copy
    // (TX_E_FAIL).
    void set(const Settings& s, TxObject* owner, std::function<void()> deliverOnWindow) {
        if (!settings_)
            settings_ = std::make_unique<Settings>();
        *settings_ = s;
        if (!(s.mask & notify::kByWindow) || window_.exists())
            return;
        try {
            window_.create(owner, std::move(deliverOnWindow));
        } catch (...) {
            settings_.reset();
            throw tx_error(TX_E_FAIL);
        }
    }
    // Starts what delivers (the worker); its failure drops the settings and is raised.
    template <class Start> void start(Start&& f) {
        try {
            f();
        } catch (...) {
            settings_.reset();
            throw;
        }
    }
    // Settings, window and queue go; false when there were no settings.
    bool stop() {
        const bool had = settings_ != nullptr;
        settings_.reset();
        window_.destroy();
        queue_.clear();
        return had;
    }
    // Queues a block when the mask has the bit and tells the window, or else calls `wake`.
    template <class Wake>
    void queue(std::int32_t kind, std::uint32_t bit, const void* data, std::size_t length,
               Wake&& wake) {
        if (!has(bit))
            return;
        queue_.push(kind, data, length);
        if (settings_->mask & notify::kByWindow)
            window_.post();
        else
            wake();
    }
    std::optional<NotifyCall> next(DeliveryPath path) {
        return nextDelivery(queue_, target(), path);
    }
    // ProcessMessages: `lock` gives the converter's lock for a step; a null callback drops the
    // queue.
    template <class Lock> std::int32_t pull(Lock&& lock, TX_NotifyProc callback, void* user) {
        if (!callback) {
            auto held = lock();
            queue_.clear();
            return 0;
        }
        try {
            return pullAll(
                [&](std::optional<NotifyBlock>* block) {
                    auto held = lock();
                    return nextPulled(queue_, target(), block);
                },
                callback, user);
        } catch (...) {
            // An abort may leave blocks: they make the next delivery an invitation again. The
            // worker sees the flag on its next pass; a window is told now, as nothing else would
            // post to it before new blocks come.
            queue_.markPending();
            window_.post();
            throw;
        }
    }

private:
    std::unique_ptr<Settings> settings_;
    NotifyQueue queue_;
    NotifyWindow window_;
};

} // namespace telvex
