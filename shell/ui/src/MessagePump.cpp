#include "shell/MessagePump.h"

#include "winmsg/MessageQueue.h"

#include <QSocketNotifier>

MessagePump::MessagePump()
    : m_notifier(std::make_unique<QSocketNotifier>(winmsg::queueFd(), QSocketNotifier::Read)) {
    // The descriptor stays readable while messages wait; delivering them all quiets it.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated,
                     [] { winmsg::processMessages(); });
}

MessagePump::~MessagePump() = default;
