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

#include <chrono>
#include <poll.h>
#include <thread>
// Reads what the library wrote; while nobody has the slave open the master reports a hang-up,
// which only means "not yet".
inline std::string PtyPair::receive(int timeoutMs) const {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        int wait = out.empty() ? 10 : 20;
        int r = ::poll(&p, 1, wait);
        char buf[256];
        ssize_t n = r > 0 ? ::read(master, buf, sizeof buf) : 0;
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (!out.empty() || std::chrono::steady_clock::now() >= deadline)
            return out;
        if (r > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
