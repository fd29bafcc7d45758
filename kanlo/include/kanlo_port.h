// The object behind a port handle. Ports made outside the library (an in-process line of an
// emulator, for instance) derive from it and are driven by the same KL_ functions.
#pragma once

#include "kanlo.h"

#include <atomic>
#include <cstdint>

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

} // namespace kanlo
