// The object behind a port handle. Ports made outside the library (an in-process line of an
// emulator, for instance) derive from it and are driven by the same KL_ functions. Beside it,
// what the port library and its users share in handling names and descriptors.
#pragma once

#include "kanlo.h"

#include <atomic>
#include <cstdint>
#include <string>

#include <unistd.h>

namespace kanlo {

class Port {
public:
    Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // No interface is ever handed out.
    virtual std::int32_t QueryInterface(const void*, void** out) {
        if (out)
            *out = nullptr;
        return KL_E_FAIL;
    }
    virtual std::uint32_t AddRef() { return ++refs_; }
    virtual std::uint32_t Release() {
        std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    // Fourth slot: the port type (KL_PORT_*).
    virtual std::int32_t PortType() const = 0;
    virtual std::int32_t SetLine(std::uint32_t speed, std::uint8_t eventChar) = 0;
    virtual std::int32_t InputEvent(int* fd) = 0;
    virtual std::int32_t InCount(std::uint32_t* count) = 0;
    virtual std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
    virtual std::int32_t Write(const void* bytes, std::uint32_t length) = 0;
    virtual std::int32_t Clear(std::int32_t input, std::int32_t output) = 0;

protected:
    virtual ~Port() = default;

private:
    std::atomic<std::uint32_t> refs_{1};
};

// A wide name (a port, a host) in the system's 8-bit code page, UTF-8.
inline std::string toUtf8(const char16_t* text) {
    std::string out;
    if (!text)
        return out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A descriptor (a socket of a dialogue) closed on every way out.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace kanlo
