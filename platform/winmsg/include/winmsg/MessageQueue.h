// Per-thread message queues standing in for hidden windows and posted messages.
//
// A "window" is a message target owned by the thread that created it. Any thread may post to it;
// the messages are delivered by processMessages() on the owning thread only. Each thread's queue
// has an eventfd that becomes readable while messages wait, so an event loop (a Qt socket
// notifier, poll()) can pump it without busy waiting. Callers in C pump it through winmsg.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace winmsg {

using WindowId = std::uint64_t; // 0 is never a window
using Handler = std::function<void(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)>;

constexpr std::uint32_t WM_USER = 0x0400;

// Creates a message target on the calling thread's queue.
WindowId createWindow(Handler handler);
// Removes a target; messages still queued for it are dropped. May be called from any thread; a
// handler running at the same moment on the owning thread finishes its current message.
void destroyWindow(WindowId window);
// Queues a message for the window's owning thread; false when the window does not exist.
bool postMessage(WindowId window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
// Delivers the messages waiting for the calling thread's windows, in posting order; returns how
// many were delivered. Messages posted by the handlers themselves wait for the next call.
std::size_t processMessages();
// The calling thread's queue descriptor: readable while messages wait for this thread.
int queueFd();
// Waits up to timeoutMs (negative: without limit) for a message for the calling thread.
bool waitMessage(int timeoutMs);
// Windows that exist in the process, on every thread (leak checks).
std::size_t windowCount();

} // namespace winmsg
