// A controller's notifications: its settings, the check the worker's poll runs (new events,
// clock drift, key tops), its queue and the deliveries of that queue.
#include "Controller.h"

#include <algorithm>
#include <ctime>

namespace telvex {

namespace {

void lower(std::uint32_t& wait, std::uint32_t value) {
    wait = std::min(wait, value);
}

} // namespace

std::int32_t CQController::FindNotification(const TX_CtrNotifySettings* s) {
    if (s && (!s->callback || ((s->mask & notify::kCtrEvents) &&
                               s->readIndex >= static_cast<std::uint32_t>(eventCapacity_))))
        throw tx_error(TX_E_INVALIDARG);
    CQConverter::Locked lock(*converter_);
    if (!s) {
        if (notify_.stop())
            converter_->StartOnDemand();
        return 0;
    }
    notify_.queue().clear(); // a new start: what the old settings queued is not for the new ones
    notify_.set(*s, this, [this] { Deliver(DeliveryPath::Window); });
    TX_CtrNotifySettings& copy = *notify_.settings();
    if (!copy.checkPeriod && (copy.mask & notify::kCtrChecks))
        copy.checkPeriod = notify::kDefaultCheckPeriod;
    checked_ = false;
    lastFailed_ = false;
    driftBeyond_ = false;
    notify_.start([&] { converter_->StartOnDemand(); });
    return 0;
}

std::int32_t CQController::ProcessMessages(TX_NotifyProc callback, void* user) {
    return notify_.pull([&] { return CQConverter::Locked(*converter_); }, callback, user);
}

void CQController::Queue(std::int32_t kind, std::uint32_t bit, const void* data,
                         std::size_t length) {
    CQConverter::Locked lock(*converter_, false);
    notify_.queue(kind, bit, data, length, [&] { converter_->WakeWorker(); });
}

void CQController::SetAddr(std::uint8_t address) {
    address_.store(address);
    Queue(notify::kCtrAddressChange, notify::kCtrAddress, &address, sizeof address);
}

void CQController::QueuePollError(std::int32_t code) {
    Queue(notify::kCtrPollError, notify::kCtrPollErrors, &code, sizeof code);
}

void CQController::ResetDrift() {
    CQConverter::Locked lock(*converter_, false);
    if (notify_.has(notify::kCtrDrift))
        driftBeyond_ = false;
}

bool CQController::LastReleased() {
    Close();
    if (deliveringOn_.load() != std::this_thread::get_id())
        return true;
    releasedInDelivery_ = true;
    return false;
}

void CQController::signalDropped() {
    dropped_->set();
}

void CQController::waitDropped() {
    const int fd = dropped_->fd();
    clock().waitAny(&fd, 1, kInfinite);
    // Taking the signal back reads the descriptor: the worker's last touch of this controller
    // is then ordered before whatever the closing thread does next (its destruction).
    dropped_->reset();
}

void CQController::Deliver(DeliveryPath path) {
    try {
        deliverAll([&]() -> std::optional<NotifyCall> {
            CQConverter::Locked lock(*converter_);
            if (closing)
                return std::nullopt;
            return notify_.next(path);
        });
    } catch (...) {
        // An abort while waiting for the lock ends this delivery; the blocks left wait.
    }
}

void CQController::Poll(std::uint32_t& nextWait, bool) {
    if (closing) {
        converter_->DropController(this); // the last touch: the closing thread goes on
        return;
    }
    bool deliver;
    {
        CQConverter::Locked lock(*converter_, false);
        deliver = notify_.queue().pending() && !notify_.hasWindow();
    }
    if (deliver) {
        // A callback may release the controller: it is dropped at once and destroyed once the
        // delivery is over. A close from another thread waits until this worker drops it.
        deliveringOn_ = std::this_thread::get_id();
        Deliver(DeliveryPath::Worker);
        deliveringOn_ = std::thread::id{};
        if (releasedInDelivery_) {
            delete this;
            return;
        }
        if (closing) {
            converter_->DropController(this);
            return;
        }
    }
    CQConverter::Locked lock(*converter_, false);
    if (converter_->captureCount() > 0 || !notify_.has(notify::kCtrChecks))
        return;
    const TX_CtrNotifySettings& s = *notify_.settings();
    const std::uint32_t now = clock().tick();
    // After a failed check the next one waits a while, whatever the period asks.
    const std::uint32_t period =
        lastFailed_ ? std::max(s.checkPeriod, notify::kFailedPollWait) : s.checkPeriod;
    if (checked_) {
        const std::uint32_t elapsed = now - lastCheck_; // modulo 2^32
        if (elapsed < period) {
            lower(nextWait, period - elapsed);
            return;
        }
    }
    // A failed check counts as a check too, or a controller that keeps failing would be polled
    // again at once, pass after pass.
    checked_ = true;
    lastCheck_ = now;
    lastFailed_ = true;
    // The time the check itself took counts towards the period.
    auto rest = [&](std::uint32_t wait) {
        const std::uint32_t spent = clock().tick() - now;
        return wait > spent ? wait - spent : 0;
    };
    try {
        StateCheck();
    } catch (...) {
        lower(nextWait, rest(std::max(period, notify::kFailedPollWait)));
        throw;
    }
    lastFailed_ = false;
    lower(nextWait, rest(period));
}

void COmbrelNetCtr::Poll(std::uint32_t& nextWait, bool input) {
    if (!closing && power_) {
        CQConverter::Locked lock(converter(), false);
        if (converter().captureCount() > 0)
            return;
    }
    CQController::Poll(nextWait, input);
}

void CQController::StateCheck() {
    TX_CtrNotifySettings& s = *notify_.settings();
    const std::uint32_t mask = s.mask;
    if (mask & (notify::kCtrEvents | notify::kCtrDrift)) {
        frame::Bytes state;
        try {
            state = Execute(ctr::readClockState(caps_.memory.read));
        } catch (...) {
            if (currentIsRequestFailure())
                return; // a controller that does not answer is not a poll error
            throw;
        }
        if (mask & notify::kCtrEvents) {
            // An invalid write pointer ends the check like a failed read: nothing is counted from
            // it and nothing is written back.
            std::optional<std::int32_t> w =
                ctr::eventIndex(state.data() + ctr::kEventPointersAt, eventCapacity_);
            if (!w)
                return;
            const auto r = static_cast<std::int32_t>(s.readIndex);
            if (*w != r) {
                TX_CtrNewEvents e{};
                e.newCount = ctr::newEventCount(*w, r, eventCapacity_);
                e.writeIndex = *w;
                e.previousWriteIndex = r;
                ctr::decodeKeyNum(state.data() + ctr::kLastKeyAt, flags_ & CtrFlagReversedKeys,
                                  &e.lastKey);
                s.readIndex = static_cast<std::uint32_t>(*w);
                Queue(notify::kCtrNewEvents, notify::kCtrEvents, &e, sizeof e);
            }
        }
        if (mask & notify::kCtrDrift) {
            TX_CtrClock shown = ctr::decodeClock(state.data(), ctr::currentLocalYear());
            std::uint64_t drift =
                ctr::clockDrift(shown, static_cast<std::int64_t>(std::time(nullptr)));
            const bool beyond = drift >= s.clockDriftLimit;
            if (beyond != driftBeyond_) {
                driftBeyond_ = beyond;
                if (beyond)
                    Queue(notify::kCtrClockDrift, notify::kCtrDrift, &drift, sizeof drift);
            }
        }
    }
    if (mask & notify::kCtrKeyTop) {
        const std::uint8_t banks = (flags_ & CtrFlagDirBanks) ? 2 : 1;
        for (std::uint8_t bank = 0; bank < banks; ++bank) {
            std::int32_t top;
            try {
                top = KeyTopIndex(bank);
            } catch (...) {
                if (currentIsRequestFailure())
                    continue;
                throw;
            }
            const std::int32_t previous = keyTop_[bank];
            keyTop_[bank] = top;
            if (previous != -1 && previous != top) {
                const std::int32_t change[3] = {bank, top, previous};
                Queue(notify::kCtrKeyTopChange, notify::kCtrKeyTop, change, sizeof change);
            }
        }
    }
}

} // namespace telvex
