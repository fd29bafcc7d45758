/*
 * Queues notification blocks and decides how each leaves: through the hidden window, through the
 * worker, or by the caller's own pull. Taking a call from the queue is kept apart from running it,
 * so the lock can be released in between. The pending flag limits a pulling caller to one
 * invitation per batch.
 */
#include "Notify.h"

namespace telvex {

// An unknown kind gives 0, which no mask contains, so Notifier::queue drops it.
std::uint32_t notify::cvtBitOf(std::int32_t kind) {
    switch (kind) {
    case kCvtFound:
    case kCvtLost:
        return kCvtScan;
    case kCvtChange:
        return kCvtChanged;
    case kCvtScanError:
        return kCvtErrors;
    default:
        return 0;
    }
}

void callBack(TX_NotifyProc callback, const NotifyBlock& block, void* user) {
    callback(block.kind, block.data.empty() ? nullptr : block.data.data(), user);
}

void NotifyQueue::push(std::int32_t kind, const void* data, std::size_t length) {
    NotifyBlock block;
    block.kind = kind;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    block.data.assign(bytes, bytes + length);
    blocks_.push_back(std::move(block));
    pending_.store(true);
}

void NotifyQueue::clear() {
    blocks_.clear();
    pending_.store(false);
}

// The queue must not be empty; both callers here test that first.
NotifyBlock NotifyQueue::pop() {
    NotifyBlock block = std::move(blocks_.front());
    blocks_.pop_front();
    return block;
}

void NotifyCall::run() const {
    if (block)
        callBack(target.callback, *block, target.user);
    else
        target.callback(notify::kInvitation, nullptr, target.user);
}

std::optional<NotifyCall> nextDelivery(NotifyQueue& queue, const std::optional<NotifyTarget>& s,
                                       DeliveryPath path) {
    if (queue.empty()) {
        queue.clearPending();
        return std::nullopt;
    }
    if (!s)
        return std::nullopt;
    // Window and worker may both ask for the same queue; only the path named by the settings gets
    // anything.
    const bool byWindow = (s->mask & notify::kByWindow) != 0;
    if (byWindow != (path == DeliveryPath::Window))
        return std::nullopt;
    if (s->mask & notify::kByPull) {
        // Inviting again for blocks the caller already knows of would keep this thread (the
        // worker: every other controller and the line scan) busy until the caller pulls.
        if (!queue.takePending())
            return std::nullopt;
        return NotifyCall{*s, std::nullopt};
    }
    queue.clearPending();
    return NotifyCall{*s, queue.pop()};
}

std::int32_t nextPulled(NotifyQueue& queue, const std::optional<NotifyTarget>& s,
                        std::optional<NotifyBlock>* out) {
    // An empty queue is success even without settings, so a pull that drains the queue ends with
    // 0.
    if (queue.empty())
        return 0;
    if (!s || !(s->mask & notify::kByPull))
        return TX_E_INVALIDARG;
    *out = queue.pop();
    return 0;
}

void NotifyWindow::create(TxObject* object, std::function<void()> deliver) {
    auto owner = std::make_shared<Owner>();
    owner->object = object;
    id_ = winmsg::createWindow(
        [owner, deliver = std::move(deliver)](std::uint32_t msg, std::uintptr_t, std::intptr_t) {
            if (msg != notify::kMessage)
                return;
            Ref<TxObject> hold;
            {
                // The mutex covers only taking the reference; deliver runs after its release, so a
                // callback may lead to destroy without a deadlock.
                std::lock_guard g(owner->mutex);
                if (!owner->object || !owner->object->tryAddRef())
                    return;
                hold = Ref<TxObject>::adopt(owner->object);
            }
            deliver();
        });
    owner_ = std::move(owner);
}

void NotifyWindow::destroy() {
    if (!id_)
        return;
    {
        // The owner is cleared before the window goes, so a message handled from now on finds null
        // and delivers nothing.
        std::lock_guard g(owner_->mutex);
        owner_->object = nullptr;
    }
    winmsg::destroyWindow(id_.exchange(0));
    owner_.reset();
}

void NotifyWindow::post() const {
    if (const winmsg::WindowId id = id_.load())
        winmsg::postMessage(id, notify::kMessage, 0, 0);
}

} // namespace telvex
