// Ports over a file descriptor: serial devices through termios, TCP connections.
#pragma once

#include "kanlo_port.h"

#include <string>

namespace kanlo {

class FdPort : public Port {
public:
    std::int32_t InputEvent(int* fd) override;
    std::int32_t InCount(std::uint32_t* count) override;
    std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    std::int32_t Write(const void* bytes, std::uint32_t length) override;

protected:
    // A socket is written with send() so that a peer gone away gives an error, not SIGPIPE
    // (which would end the whole program).
    explicit FdPort(int fd, bool socket = false) : fd_(fd), socket_(socket) {}
    ~FdPort() override;
    int fd_;
    bool socket_;
};

class SerialPort final : public FdPort {
public:
    // Opens the device exclusively and sets it raw at the given speed.
    static std::int32_t open(const std::string& path, std::int32_t portType, std::uint32_t speed,
                             std::uint8_t eventChar, Port** out);
    std::int32_t PortType() const override { return type_; }
    std::int32_t SetLine(std::uint32_t speed, std::uint8_t eventChar) override;
    std::int32_t Clear(std::int32_t input, std::int32_t output) override;

private:
    SerialPort(int fd, std::int32_t type) : FdPort(fd), type_(type) {}
    ~SerialPort() override;
    std::int32_t type_;
    std::uint8_t eventChar_ = 0;
};

class TcpPort final : public FdPort {
public:
    // "host:port"; waits at most connectTimeoutMs for the connection.
    static std::int32_t open(const std::string& address, std::int32_t portType, Port** out,
                             int connectTimeoutMs = 5000);
    std::int32_t PortType() const override { return type_; }
    std::int32_t SetLine(std::uint32_t, std::uint8_t) override { return 0; }
    std::int32_t Clear(std::int32_t input, std::int32_t output) override;

private:
    TcpPort(int fd, std::int32_t type) : FdPort(fd, true), type_(type) {}
    std::int32_t type_;
};

} // namespace kanlo
