/*
 * Carries messages from any thread to the thread that created the target window. A global table
 * maps each window to its owner's queue and its handler: posting finds the queue there, and
 * pumping takes the whole queue, then looks up each handler just before calling it. The table's
 * lock and a queue's lock are never held together, and handlers run with neither held, so they may
 * post, create and destroy windows themselves.
 */
#include "winmsg/MessageQueue.h"

#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace winmsg {
namespace {

struct Message {
    WindowId window;
    std::uint32_t msg;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// The eventfd counter and the list change together under one mutex, which keeps the descriptor
// readable while messages wait.
class ThreadQueue {
public:
    // Non-blocking, so that reading the counter of an empty queue returns at once instead of
    // hanging the pump.
    ThreadQueue() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_ < 0)
            throw std::runtime_error("eventfd failed");
    }
    ~ThreadQueue() { ::close(fd_); }
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    int fd() const { return fd_; }

    void push(const Message& m) {
        std::lock_guard lock(mutex_);
        messages_.push_back(m);
        std::uint64_t one = 1;
        // The counter only saturates far beyond any real backlog; a failed write leaves the
        // descriptor readable anyway because the counter is already above zero.
        [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
    }

    std::deque<Message> takeAll() {
        std::lock_guard lock(mutex_);
        std::uint64_t value;
        // One read sets the counter back to zero, whatever it was: after three posts it holds 3
        // and a single read clears it.
        [[maybe_unused]] auto n = ::read(fd_, &value, sizeof value);
        std::deque<Message> out;
        out.swap(messages_);
        return out;
    }

private:
    int fd_;
    std::mutex mutex_;
    std::deque<Message> messages_;
};

struct WindowEntry {
    // Shared, so the queue and its descriptor outlive their thread while a window still refers to
    // them.
    std::shared_ptr<ThreadQueue> queue;
    std::shared_ptr<Handler> handler;
};

std::mutex g_windowsMutex;
std::unordered_map<WindowId, WindowEntry> g_windows;
// Numbers are not reused, so a message left from a destroyed window cannot reach a newer one.
WindowId g_nextWindow = 1;

std::shared_ptr<ThreadQueue>& currentQueue() {
    thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

} // namespace

WindowId createWindow(Handler handler) {
    auto entry = WindowEntry{currentQueue(), std::make_shared<Handler>(std::move(handler))};
    std::lock_guard lock(g_windowsMutex);
    WindowId id = g_nextWindow++;
    g_windows.emplace(id, std::move(entry));
    return id;
}

void destroyWindow(WindowId window) {
    // Declared before the lock and so destroyed after it: what the handler captured may call back
    // into this table when it is released.
    std::shared_ptr<Handler> keep; // released outside the lock
    std::lock_guard lock(g_windowsMutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end())
        return;
    keep = std::move(it->second.handler);
    g_windows.erase(it);
}

bool postMessage(WindowId window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard lock(g_windowsMutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end())
            return false;
        queue = it->second.queue;
    }
    // If the window is destroyed just before this push, the message is still queued and
    // processMessages() drops it.
    queue->push(Message{window, msg, wParam, lParam});
    return true;
}

std::size_t processMessages() {
    auto& queue = currentQueue();
    std::size_t delivered = 0;
    for (const Message& m : queue->takeAll()) {
        std::shared_ptr<Handler> handler;
        {
            std::lock_guard lock(g_windowsMutex);
            auto it = g_windows.find(m.window);
            // Looked up for each message, because an earlier handler of the same batch may have
            // destroyed this window. Skipped messages are not counted.
            if (it == g_windows.end() || it->second.queue != queue)
                continue;
            handler = it->second.handler;
        }
        // Calling an empty function would throw; its message still counts as delivered.
        if (*handler)
            (*handler)(m.msg, m.wParam, m.lParam);
        ++delivered;
    }
    return delivered;
}

int queueFd() {
    return currentQueue()->fd();
}

std::size_t windowCount() {
    std::lock_guard lock(g_windowsMutex);
    return g_windows.size();
}

bool waitMessage(int timeoutMs) {
    pollfd p{queueFd(), POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

} // namespace winmsg
