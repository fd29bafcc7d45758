// The proxy service's answers: a LIST answer into a buffer (byte 0 the buffer's size, byte 1 the
// count the caller starts from), and the CONN dialogue over a port answering the rest of the
// input, read by the line reader on virtual time. Nothing is stored beyond the buffer, the
// count never passes its size, and the dialogue gives one of its results.
#include "Converter.h"
#include "FuzzClock.h"
#include "FuzzTarget.h"
#include "ProxyService.h"
#include "ProxyText.h"
#include "ScriptedPort.h"

#include <vector>

TELVEX_FUZZ_SEEDS(ProxyReplies) {
    return {
        std::string("\x08\x00", 2) + "LIST 1A2B 0000 00FF ",
        std::string("\x01\x00", 2) + "LIST 1A2B 0000 00FF ",
        std::string("\x08\x07", 2) + "LIST FFFFF 1 2 3 4 5 6 7 8 9",
        std::string("\x00\x00", 2) + "\x04OK\r\n",
        std::string("\x02\x01", 2) + "\x07\nBUSY\r\n",
        std::string("\x02\x01", 2) + std::string(300, 'x'),
    };
}

TELVEX_FUZZ_TARGET(ProxyReplies) {
    if (size < 2)
        return 0;
    const std::int32_t bufferSize = data[0] & 15;
    std::int32_t count = data[1] & 15;
    const std::int32_t start = count;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<std::uint16_t> buffer(static_cast<std::size_t>(bufferSize) + 1, 0xEEEE);
    telvex::proxy::readList(rest, bufferSize ? buffer.data() : nullptr, bufferSize, &count);
    TELVEX_FUZZ_CHECK(count >= start);
    TELVEX_FUZZ_CHECK(count <= std::max(start, bufferSize));
    TELVEX_FUZZ_CHECK(buffer[static_cast<std::size_t>(bufferSize)] == 0xEEEE);
    telvex::proxy::listAnswerComplete(rest);

    telvex_fuzz::VirtualTimeScope time;
    auto* port = telvex_fuzz::ScriptedPort::create(data + 2, size - 2);
    try {
        telvex::WaitSettings opening{500, 3, -1, -1};
        const std::int32_t r = telvex::ConnectThroughProxy(port, 0x1A2B, "secret", opening);
        TELVEX_FUZZ_CHECK(r == 0 || r == TX_E_CVT_NOT_FOUND || r == TX_E_CVT_BUSY ||
                          r == TX_E_BAD_ANSWER || r == TX_E_NO_ANSWER);
    } catch (const telvex::tx_error&) {
    }
    port->Release();
    return 0;
}
