// The converter's notifications and its worker thread: the settings, the queue and its deliveries,
// the passes that scan the line and poll the controllers, and the stops of controllers and worker.
#include "Converter.h"

#include "kanlo.h"

#include <algorithm>

namespace telvex {

namespace {

constexpr std::uint32_t kDueForPoll = 0x1;

void lower(std::uint32_t& wait, std::uint32_t value) {
    wait = std::min(wait, value);
}

bool currentIsPortFailure() noexcept {
    try {
        throw;
    } catch (const kanlo_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool CQConverter::Worker::running() {
    std::lock_guard g(mutex);
    return run;
}

bool CQConverter::onWorkerThread() const {
    return thread_.get_id() == std::this_thread::get_id();
}

std::int32_t CQConverter::SetNotification(const TX_CvtNotifySettings* s) {
    if (s && !s->callback)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this);
    if (!s) {
        found_.reset();
        if (notify_.stop())
            StartOnDemand();
        return 0;
    }
    notify_.set(*s, this, [this] { DeliverOnWindow(); });
    TX_CvtNotifySettings& copy = *notify_.settings();
    if (copy.mask & notify::kCvtScan) {
        if (!copy.scanPeriod)
            copy.scanPeriod = notify::kDefaultScanPeriod;
        if (!copy.lastAddress)
            copy.lastAddress = notify::kDefaultLastAddress;
        if (!found_) {
            found_ = std::make_unique<FoundTable>();
            rescan_ = true;
        } else if (copy.mask & notify::kCvtEmptyTable) {
            // The entries stay: the next pass announces what changed since.
            rescan_ = true;
            found_->scanPosition = 0;
            found_->rescanNow = true;
        }
    }
    notify_.start([&] { StartOnDemand(); });
    return 0;
}

std::int32_t CQConverter::ProcessMessages(TX_NotifyProc callback, void* user) {
    auto lock = [&] { return Locked(*this); };
    if (!callback)
        return notify_.pull(lock, callback, user); // dropping the queue is no delivery
    try {
        return notify_.pull(lock, callback, user);
    } catch (...) {
        throw tx_error(TX_E_FAIL); // an abort included
    }
}

std::int32_t CQConverter::GetScanCtrsState(std::int32_t* state) {
    if (!state)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this);
    *state = found_ ? static_cast<std::int32_t>(found_->scanPosition) : 0;
    return 0;
}

void CQConverter::Queue(std::int32_t kind, const void* data, std::size_t length) {
    Locked l(*this, false);
    notify_.queue(kind, notify::cvtBitOf(kind), data, length, [&] { WakeWorker(); });
}

void CQConverter::WakeWorker() {
    if (worker_)
        worker_->wake.set();
}

void CQConverter::StartOnDemand() {
    const bool wanted = notify_.settings() ||
                        std::any_of(controllers_.begin(), controllers_.end(),
                                    [](const ControllerLink* c) { return c->hasNotification(); });
    if (!wanted || !port_)
        return;
    if (!worker_) {
        try {
            auto worker = std::make_shared<Worker>();
            thread_ = std::thread(ThreadProc, worker, this);
            worker_ = std::move(worker);
        } catch (...) {
            throw tx_error(TX_E_FAIL);
        }
    }
    WakeWorker();
}

void CQConverter::StopWorker(std::uint32_t waitMs) {
    std::shared_ptr<Worker> worker;
    std::thread thread;
    {
        Locked l(*this, false);
        worker = std::move(worker_);
        thread = std::move(thread_);
    }
    if (!worker)
        return;
    {
        std::lock_guard g(worker->mutex);
        worker->run = false;
    }
    worker->wake.set();
    // Released on the worker thread: it ends by itself once this destruction returns to it.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
        return;
    }
    const int ended = worker->ended.fd();
    if (clock().waitAny(&ended, 1, waitMs) == 0)
        thread.join();
    else
        thread.detach(); // it sees the cleared run flag and ends without touching the converter
}

void CQConverter::DetachController(ControllerLink* c) {
    {
        Locked l(*this, false);
        auto it = std::find(controllers_.begin(), controllers_.end(), c);
        if (it == controllers_.end())
            return;
        if (!worker_ || onWorkerThread()) {
            controllers_.erase(it);
            return;
        }
        c->closing = true;
        WakeWorker();
    }
    c->waitDropped();
}

void CQConverter::DropController(ControllerLink* c) {
    {
        Locked l(*this, false);
        auto it = std::find(controllers_.begin(), controllers_.end(), c);
        if (it != controllers_.end())
            controllers_.erase(it);
    }
    c->signalDropped();
}

void CQConverter::ThreadProc(std::shared_ptr<Worker> worker, CQConverter* converter) {
    PassState pass;
    for (;;) {
        PassWait wait;
        {
            Ref<CQConverter> self;
            {
                std::lock_guard g(worker->mutex);
                if (!worker->run || !converter->tryAddRef())
                    break;
                self = Ref<CQConverter>::adopt(converter);
            }
            wait = self->ThreadPass(*worker, pass);
        } // the pass's reference goes here: a last one destroys the converter on this thread
        if (!worker->running())
            break;
        if (wait.timeout == 0)
            continue;
        int fds[2] = {worker->wake.fd(), wait.inputFd};
        int which;
        try {
            which = clock().waitAny(fds, wait.inputFd >= 0 ? 2 : 1, wait.timeout);
        } catch (...) {
            // The port's descriptor went away under the wait: the wake event alone this time.
            which = clock().waitAny(fds, 1, wait.timeout);
        }
        if (which == 0) {
            worker->wake.reset();
            pass.error = false;
        } else if (which == 1) {
            pass.input = true;
        }
    }
    worker->ended.set();
}

CQConverter::PassWait CQConverter::ThreadPass(Worker& worker, PassState& pass) {
    std::uint32_t next = kInfinite;
    try {
        DropClosingControllers();
        if (pass.error) {
            DeliverOnWorker();
            return PassWait{};
        }
        pass.portFailed = false;
        ThreadStep(next);
        PollControllers(worker, next, pass);
        DiscardUnreadInput(pass);
        DeliverOnWorker();
    } catch (...) {
        const std::int32_t code = currentErrorCode();
        try {
            Queue(notify::kCvtScanError, &code, sizeof code);
        } catch (...) {
            // Out of memory: this notification is lost; the pass still fails.
        }
        worker.wake.reset();
        pass.error = true;
        return PassWait{0, -1}; // the error pass follows at once: it delivers, then sleeps
    }
    Locked l(*this, false);
    const WaitSettings ws = waitSettings();
    if (ws.checkPeriod >= 0)
        lower(next, static_cast<std::uint32_t>(ws.checkPeriod));
    PassWait wait;
    wait.timeout = next;
    // While captured the caller runs its own exchanges: their input is theirs.
    if (capture_ == 0 && !pass.portFailed)
        wait.inputFd = inputFd_;
    return wait;
}

void CQConverter::ThreadStep(std::uint32_t& nextWait) {
    Locked l(*this, false);
    if (capture_ > 0 || !notify_.has(notify::kCvtScan) || !found_)
        return;
    const TX_CvtNotifySettings& s = *notify_.settings();
    const bool resolve = (s.mask & notify::kCvtResolveClashes) != 0;
    if (rescan_) {
        // A wake-up (a controller's poll, input, a capture's end) brings no search pass before
        // its time.
        if (!ScanDue(nextWait, s.scanPeriod))
            return;
        ScanLine(true, resolve);
        lower(nextWait, s.scanPeriod);
        return;
    }
    bool complete = false;
    PollLineAddr(&complete, true, resolve);
    if (complete)
        lower(nextWait, s.scanPeriod);
    else
        nextWait = 0;
}

bool CQConverter::ScanDue(std::uint32_t& nextWait, std::uint32_t period) {
    FoundTable& table = *found_;
    if (table.scanned && !table.rescanNow) {
        const std::uint32_t elapsed = clock().tick() - table.lastScan;
        if (elapsed < period) {
            lower(nextWait, period - elapsed);
            return false;
        }
    }
    table.rescanNow = false;
    return true;
}

void CQConverter::DropClosingControllers() {
    for (;;) {
        ControllerLink* c = nullptr;
        {
            Locked l(*this, false);
            for (auto it = controllers_.rbegin(); it != controllers_.rend(); ++it) {
                if ((*it)->closing) {
                    c = *it;
                    break;
                }
            }
        }
        if (!c)
            return;
        DropController(c);
    }
}

void CQConverter::PollControllers(Worker& worker, std::uint32_t& nextWait, PassState& pass) {
    {
        Locked l(*this, false);
        for (ControllerLink* c : controllers_)
            c->pollFlags |= kDueForPoll;
    }
    // Each poll tells its wait from its own end; the polls after it count towards that wait, so
    // a controller keeps its period however long the pass takes.
    Clock& clk = clock();
    const std::uint32_t passStart = clk.tick();
    std::uint64_t nextDue = kInfinite; // from the start of the pass
    while (worker.running()) {
        ControllerLink* c = nullptr;
        lock_.letWaitersIn(); // a caller's exchange goes between two polls
        {
            Locked l(*this, false);
            for (ControllerLink* x : controllers_) {
                if (x->pollFlags & kDueForPoll) {
                    c = x;
                    break;
                }
            }
            if (!c)
                break;
            c->pollFlags &= ~kDueForPoll;
        }
        std::uint32_t wait = kInfinite;
        // Without a reference: a controller that closes meanwhile waits for this worker to drop
        // it, which only this thread does.
        try {
            c->Poll(wait, pass.input);
        } catch (...) {
            const std::int32_t code = currentErrorCode();
            if (currentIsPortFailure())
                pass.portFailed = true;
            c->QueuePollError(code);
        }
        if (wait != kInfinite)
            nextDue =
                std::min<std::uint64_t>(nextDue, (clk.tick() - passStart) + std::uint64_t(wait));
    }
    if (nextDue != kInfinite) {
        const std::uint32_t spent = clk.tick() - passStart;
        lower(nextWait, nextDue > spent ? static_cast<std::uint32_t>(nextDue - spent) : 0);
    }
}

void CQConverter::DiscardUnreadInput(PassState& pass) {
    if (!pass.input)
        return;
    pass.input = false;
    Locked l(*this, false);
    if (capture_ > 0 || !port_)
        return;
    try {
        int fd = -1;
        if (KL_StartWaitEvent(port_, &fd) >= 0)
            inputFd_ = fd;
        ClearPort();
    } catch (...) {
        pass.portFailed = true;
    }
}

void CQConverter::DeliverOnWorker() {
    {
        Locked l(*this, false);
        if (notify_.hasWindow())
            return;
    }
    deliverAll([&]() -> std::optional<NotifyCall> {
        // With the pass's reference the only one left, the caller has let the converter go:
        // nothing more is delivered to it.
        if (refCount() <= 1)
            return std::nullopt;
        Locked l(*this, false);
        return notify_.next(DeliveryPath::Worker);
    });
}

void CQConverter::DeliverOnWindow() {
    deliverAll([&] {
        Locked l(*this, false);
        return notify_.next(DeliveryPath::Window);
    });
}

} // namespace telvex
