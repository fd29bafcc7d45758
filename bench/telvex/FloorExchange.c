/* The floor of an exchange: write, poll, read. Nothing else happens on its path. */
#include "FloorExchange.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* B0 can serve as the "unsupported" answer because in termios it means hang up and is no usable
   line speed. */
static speed_t speedConstant(unsigned speed) {
    switch (speed) {
    case 19200:
        return B19200;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

int floorOpen(const char* path, unsigned speed) {
    struct termios tio;
    const speed_t constant = speedConstant(speed);
    int fd;
    /* Checked before opening, so a wrong speed leaves the device untouched. */
    if (constant == B0)
        return -1;
    fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (tcgetattr(fd, &tio) != 0) {
        close(fd);
        return -1;
    }
    cfmakeraw(&tio);
    /* CLOCAL ignores the modem control lines and CREAD enables the receiver. */
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, constant);
    cfsetospeed(&tio, constant);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

/* The monotonic clock keeps a change of the system time from stretching or cutting a timeout. */
static long long nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int floorExchange(int fd, const uint8_t* request, size_t requestLength, size_t replyLength,
                  int timeoutMs) {
    uint8_t reply[4096];
    size_t got = 0;
    /* One deadline covers the whole reply: with 100 ms allowed and a first piece after 30, the
       rest has 70. */
    const long long end = nowMs() + timeoutMs;
    if (replyLength > sizeof reply)
        return -1;
    if (write(fd, request, requestLength) != (ssize_t)requestLength)
        return -1;
    while (got < replyLength) {
        struct pollfd p;
        const long long left = end - nowMs();
        ssize_t n;
        if (left <= 0)
            return -1;
        p.fd = fd;
        p.events = POLLIN;
        p.revents = 0;
        /* An interrupted poll falls through to the read, which does not block, and the next turn
           recomputes the time left. */
        if (poll(&p, 1, (int)left) < 0 && errno != EINTR)
            return -1;
        n = read(fd, reply + got, replyLength - got);
        if (n > 0)
            got += (size_t)n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
    }
    return 0;
}

/* Accepts the -1 of a failed floorOpen. */
void floorClose(int fd) {
    if (fd >= 0)
        close(fd);
}
