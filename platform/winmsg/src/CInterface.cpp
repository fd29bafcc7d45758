// The C interface of the queue: thin wrappers that keep every exception on this side.
#include "winmsg/MessageQueue.h"
#include "winmsg/winmsg.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <poll.h>

int winmsg_queue_fd(void) {
    // Making the queue on a thread's first call can throw, and an exception must not pass into a C
    // caller.
    try {
        return winmsg::queueFd();
    } catch (...) {
        return -1;
    }
}

int winmsg_process_messages(void) {
    try {
        const std::size_t n = winmsg::processMessages();
        // A larger count is capped, so that the conversion cannot yield a negative number that
        // reads as failure.
        return n > INT_MAX ? INT_MAX : static_cast<int>(n);
    } catch (...) {
        return -1;
    }
}

int winmsg_wait_message(int timeoutMs) {
    const int fd = winmsg_queue_fd();
    if (fd < 0)
        return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd p{fd, POLLIN, 0};
    int wait = timeoutMs < 0 ? -1 : timeoutMs;
    for (;;) {
        const int r = ::poll(&p, 1, wait);
        if (r > 0)
            return 1;
        if (r == 0)
            return 0;
        // After a signal the wait goes on with what is left: of 100 ms, 70 remain after 30. A
        // limit already passed becomes 0, since poll() takes a negative value as endless.
        if (errno != EINTR)
            return -1;
        if (timeoutMs >= 0) // a signal does not lengthen the caller's limit
            wait = static_cast<int>(std::max<Clock::rep>(
                0,
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
    }
}
