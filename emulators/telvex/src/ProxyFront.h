// The proxy service in front of the emulated line, written from the dialogue's description: a
// client's "CONN hhhh code" (ended by a zero byte) is answered with one line, and after "OK"
// everything the client sends goes to the line; "LIST code" (what arrived with it) is answered
// with "LIST " and a 5-character field per converter served. Faults a test switches on.
#pragma once

#include "EmuFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emu {

struct ProxyModel {
    std::string code = "secret";
    std::vector<std::uint16_t> serials{0x1A2B, 0x00FF}; // converters served
    std::vector<std::uint16_t> busy;                    // held by another client
    std::string refusal = "DENY";                       // the answer to a wrong code
    // Faults, counted over commands still to come.
    int silent = 0;              // no answer at all
    std::size_t splitChunk = 0;  // answers arrive in pieces of this many bytes
    std::uint32_t delayMs = 0;   // answers arrive this late
    bool closeAfterList = false; // the service hangs up after a LIST answer
};

class ProxyFront {
public:
    explicit ProxyFront(const ProxyModel* model) : model_(model) {}

    struct Output {
        std::vector<Bytes> pieces; // the answer, in the pieces in which it arrives
        std::uint32_t delayMs = 0;
        Bytes toLine; // what the client sent after its connection was made
        bool hangUp = false;
    };
    // Bytes the client sent, as one arrival.
    Output receive(const std::uint8_t* bytes, std::size_t length);
    bool connected() const { return connected_; }
    // The CONN and LIST commands seen, in order (their bytes without a terminator).
    const std::vector<std::string>& commands() const { return commands_; }

    static constexpr std::size_t kMaxCommand = 4096;

private:
    Output answer(const std::string& text, Output out) const;

    const ProxyModel* model_;
    bool connected_ = false;
    std::string buffer_;
    std::vector<std::string> commands_;
    int silentLeft_ = -1; // taken from the model at the first command
};

// The answer a CONN command gets ("OK", "NONE", "BUSY" or the refusal), from the command's
// text after "CONN ".
std::string connAnswer(const ProxyModel& model, const std::string& arguments);
// The answer to "LIST code".
std::string listAnswer(const ProxyModel& model, const std::string& code);

} // namespace emu
