#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

// A pseudo-terminal: the test plays the device on the master side.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string path;
    PtyPair() {
        char name[128];
        termios tio{};
        cfmakeraw(&tio);
        if (openpty(&master, &slave, name, &tio, nullptr) == 0)
            path = name;
        // The library opens the slave by name; the test's own slave descriptor would only keep
        // the line alive after the master closes.
        ::close(slave);
        slave = -1;
    }
    ~PtyPair() { closeMaster(); }
    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void send(const std::string& bytes) const {
        [[maybe_unused]] auto n = ::write(master, bytes.data(), bytes.size());
    }
    std::string receive(int timeoutMs = 1000) const;
};

#include <poll.h>
inline std::string PtyPair::receive(int timeoutMs) const {
    std::string out;
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, out.empty() ? timeoutMs : 20) > 0) {
        char buf[256];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}
