#pragma once

#include <memory>

class QSocketNotifier;

// Pumps the interface thread's message queue (winmsg) from the Qt event loop, so the hidden
// windows the controller library makes on this thread get their notifications, also while a
// modal dialog runs a loop of its own. Made once, on the interface thread, at start-up.
class MessagePump {
public:
    MessagePump();
    ~MessagePump();
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};
