// A port whose far end answers each write with the next reply of a script: the fuzzer's bytes
// as length-prefixed replies (a length of 0 is silence, an input that runs out is silence from
// then on). No line, no timing: on virtual time every wait for a reply costs nothing.
#pragma once

#include "kanlo_port.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

namespace telvex_fuzz {

class ScriptedPort final : public kanlo::Port {
public:
    static ScriptedPort* create(const std::uint8_t* data, std::size_t size) {
        return new ScriptedPort(data, size);
    }
    std::int32_t PortType() const override { return KL_PORT_SERIAL; }
    std::int32_t SetLine(std::uint32_t, std::uint8_t) override { return 0; }
    // No input event: readers look at the port every slice of their wait.
    std::int32_t InputEvent(int*) override { return KL_E_FAIL; }
    std::int32_t InCount(std::uint32_t* count) override {
        *count = static_cast<std::uint32_t>(input_.size());
        return 0;
    }
    std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
        const auto n = std::min<std::size_t>(count, input_.size());
        std::copy_n(input_.begin(), n, static_cast<std::uint8_t*>(buffer));
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
        if (read)
            *read = static_cast<std::uint32_t>(n);
        return 0;
    }
    std::int32_t Write(const void* bytes, std::uint32_t length) override {
        const auto* b = static_cast<const std::uint8_t*>(bytes);
        written_.insert(written_.end(), b, b + length);
        ++writes_;
        if (at_ >= script_.size())
            return 0;
        const std::size_t wanted = script_[at_++];
        const std::size_t n = std::min(wanted, script_.size() - at_);
        input_.insert(input_.end(), script_.begin() + static_cast<std::ptrdiff_t>(at_),
                      script_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return 0;
    }
    std::int32_t Clear(std::int32_t in, std::int32_t) override {
        if (in)
            input_.clear();
        return 0;
    }
    const std::vector<std::uint8_t>& written() const { return written_; }
    std::size_t writes() const { return writes_; }

private:
    ScriptedPort(const std::uint8_t* data, std::size_t size) : script_(data, data + size) {}
    std::vector<std::uint8_t> script_;
    std::size_t at_ = 0;
    std::deque<std::uint8_t> input_;
    std::vector<std::uint8_t> written_;
    std::size_t writes_ = 0;
};

} // namespace telvex_fuzz
