/*
 * Carries bytes for serial and TCP ports alike over one non-blocking descriptor. A static open
 * function prepares the descriptor and wraps it in a port object, which owns it until the
 * destructor closes it. Callers wait on the descriptor from InputEvent, ask InCount how much has
 * come and then call Read; Write does its own waiting. The derived classes add only what differs:
 * line settings, clearing, and how the device or connection is opened.
 */
#include "FdPorts.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace kanlo {

FdPort::~FdPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Lends out the port's own descriptor for use with poll. The port still closes it, so the caller
// must not, and the number means nothing once the port is destroyed.
std::int32_t FdPort::InputEvent(int* fd) {
    if (!fd)
        return KL_E_INVALIDARG;
    *fd = fd_;
    return 0;
}

std::int32_t FdPort::InCount(std::uint32_t* count) {
    if (!count)
        return KL_E_INVALIDARG;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0)
        return KL_E_COMM;
    if (n > 0) {
        *count = static_cast<std::uint32_t>(n);
        return 0;
    }
    // Nothing waits: tell a quiet line from a peer that has gone (a closed pty master or TCP
    // peer leaves the descriptor readable for ever, which would turn every wait into a spin).
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return KL_E_COMM;
        // The peek is meant for sockets: recv gives 0 when a TCP peer has closed in an orderly
        // way. On a tty recv fails with ENOTSOCK, r is -1, and the bits tested above decide alone.
        // A byte that arrives after FIONREAD is only looked at, so this call reports 0 and the
        // next one counts it.
        if (p.revents & POLLIN) {
            char c;
            ssize_t r = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (r == 0)
                return KL_E_COMM;
        }
    }
    *count = 0;
    return 0;
}

// With nothing waiting, the non-blocking read gives EAGAIN, which becomes result 0 with *read at
// 0. End of file gives the same answer, so a caller learns of a lost peer from InCount, not from
// here.
std::int32_t FdPort::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
    if (read)
        *read = 0;
    if (!buffer && count > 0)
        return KL_E_INVALIDARG;
    ssize_t r = ::read(fd_, buffer, count);
    if (r < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        return KL_E_COMM;
    }
    if (read)
        *read = static_cast<std::uint32_t>(r);
    return 0;
}

std::int32_t FdPort::Write(const void* bytes, std::uint32_t length) {
    if (!bytes && length > 0)
        return KL_E_INVALIDARG;
    auto p = static_cast<const char*>(bytes);
    std::uint32_t done = 0;
    while (done < length) {
        ssize_t w = socket_ ? ::send(fd_, p + done, length - done, MSG_NOSIGNAL)
                            : ::write(fd_, p + done, length - done);
        if (w > 0) {
            done += static_cast<std::uint32_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EAGAIN) {
            // The output buffer is full. The 2000 ms limit starts afresh after each bit of
            // progress, so it bounds a stall and not the whole write. On failure the count in done
            // is not reported, so sending the whole buffer again may repeat bytes.
            pollfd pfd{fd_, POLLOUT, 0};
            if (::poll(&pfd, 1, 2000) <= 0 || (pfd.revents & (POLLERR | POLLHUP)))
                return KL_E_COMM;
            continue;
        }
        return KL_E_COMM;
    }
    return 0;
}

namespace {

// Maps a plain number to the termios constant. On false *out is left unset, so the caller must not
// use it.
bool speedConstant(std::uint32_t speed, speed_t* out) {
    switch (speed) {
    case 1200:
        *out = B1200;
        return true;
    case 2400:
        *out = B2400;
        return true;
    case 4800:
        *out = B4800;
        return true;
    case 9600:
        *out = B9600;
        return true;
    case 19200:
        *out = B19200;
        return true;
    case 38400:
        *out = B38400;
        return true;
    case 57600:
        *out = B57600;
        return true;
    case 115200:
        *out = B115200;
        return true;
    case 230400:
        *out = B230400;
        return true;
    case 460800:
        *out = B460800;
        return true;
    case 921600:
        *out = B921600;
        return true;
    default:
        return false;
    }
}

} // namespace

std::int32_t SerialPort::open(const std::string& path, std::int32_t portType, std::uint32_t speed,
                              std::uint8_t eventChar, Port** out) {
    *out = nullptr;
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads return at once;
    // O_NOCTTY keeps the device from becoming the controlling terminal of the process.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENXIO || errno == ENODEV ? KL_E_PORT_NOT_EXISTS
                                                                    : KL_E_OPEN;
    // The advisory lock keeps out every other user of this library, root included; TIOCEXCL
    // keeps out other programs that open the tty (unless they run as root).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return KL_E_PORT_BUSY;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return KL_E_OPEN;
    }
    ::ioctl(fd, TIOCEXCL);
    auto* port = new SerialPort(fd, portType);
    // The port owns fd from here on, so the failure path gives up the port instead of closing fd,
    // which would close it twice.
    std::int32_t r = port->SetLine(speed, eventChar);
    if (r < 0) {
        port->Release();
        return r;
    }
    ::tcflush(fd, TCIOFLUSH);
    *out = port;
    return 0;
}

// Exclusive mode belongs to the tty, not to this descriptor, so it is lifted here. The base
// destructor, which closes fd_, runs after this body, so the descriptor is still open.
SerialPort::~SerialPort() {
    ::ioctl(fd_, TIOCNXCL);
}

std::int32_t SerialPort::SetLine(std::uint32_t speed, std::uint8_t eventChar) {
    speed_t constant;
    // Checked before the line is touched: a speed outside the table, such as 12345, leaves the
    // current settings as they were.
    if (!speedConstant(speed, &constant))
        return KL_E_CONFIG;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return KL_E_CONFIG;
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect still works; CREAD
    // turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, constant) != 0 || ::cfsetospeed(&tio, constant) != 0)
        return KL_E_CONFIG;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return KL_E_CONFIG;
    // The event character only marks where a reply ends; readiness comes from the descriptor.
    eventChar_ = eventChar;
    return 0;
}

std::int32_t SerialPort::Clear(std::int32_t input, std::int32_t output) {
    if (input && output)
        ::tcflush(fd_, TCIOFLUSH);
    else if (input)
        ::tcflush(fd_, TCIFLUSH);
    else if (output)
        ::tcflush(fd_, TCOFLUSH);
    return 0;
}

std::int32_t TcpPort::open(const std::string& address, std::int32_t portType, Port** out,
                           int connectTimeoutMs) {
    *out = nullptr;
    // The last colon splits the address, because an IPv6 host has colons of its own: "[::1]:4001"
    // gives host "[::1]" and service "4001", and the brackets are then stripped for getaddrinfo. A
    // missing host or a missing service is refused.
    auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        return KL_E_INVALIDARG;
    std::string host = address.substr(0, colon);
    std::string service = address.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list)
        return KL_E_PORT_NOT_EXISTS;
    std::int32_t result = KL_E_PORT_NOT_EXISTS;
    // Tries the resolved addresses in order and keeps the first that connects. The time limit
    // applies to each address separately. If none connects, the result is the same as for a name
    // that does not resolve.
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          ai->ai_protocol);
        if (fd < 0)
            continue;
        int c = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (c != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            // A failed connect also makes the socket writable, so only SO_ERROR tells success from
            // refusal.
            if (::poll(&p, 1, connectTimeoutMs) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                c = 0;
        }
        if (c == 0) {
            *out = new TcpPort(fd, portType);
            result = 0;
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(list);
    return result;
}

// Reads and drops what has arrived until recv would block or the peer has closed. The output flag
// is ignored: bytes already handed to the kernel's TCP queue cannot be called back.
std::int32_t TcpPort::Clear(std::int32_t input, std::int32_t) {
    if (!input)
        return 0;
    char buf[512];
    while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    return 0;
}

} // namespace kanlo
