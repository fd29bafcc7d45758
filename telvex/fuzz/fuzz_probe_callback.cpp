// The serial probe callback the device search calls; the first byte chooses the device kind,
// an input of one byte stands for a device that did not answer.
#include "FuzzTarget.h"
#include "ProbeCallback.h"

TELVEX_FUZZ_SEEDS(ProbeCallback) {
    return {
        "\x05",
        "\x01",
        std::string("\x05") + "DORVEL Q718-WEB converter\r\nS/N: 4660\r\nVersion 1.2.3.4\r\n"
                              "Current mode : Normal\r\n",
        std::string("\x01") + "\nS/N:1",
    };
}

TELVEX_FUZZ_TARGET(ProbeCallback) {
    if (size == 0)
        return 0;
    KL_DeviceInfo info{};
    info.kind = data[0] & 1 ? 1 : 5;
    const char* reply = size > 1 ? reinterpret_cast<const char*>(data + 1) : nullptr;
    telvex::serialProbeCallback(reply, static_cast<std::int32_t>(size - 1), nullptr, &info, 0, 0,
                                0);
    return 0;
}
