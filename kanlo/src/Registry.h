// Device kinds the caller registered, and the device search over them.
#pragma once

#include "kanlo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kanlo {

struct SerialKind {
    std::int32_t kind = 0;
    std::string probe;
    KL_ProbeProc probeProc = nullptr;
    std::int32_t infoSize = 0;
    std::vector<std::uint16_t> productIds;
    std::uint32_t speed = 0;
    std::uint8_t eventChar = 0;
};

// A serial device seen by the search: its path and USB product id (0 when none is known).
struct FoundPort {
    std::string path;
    std::uint16_t productId = 0;
    std::int32_t kind = 0; // a kind named with an extra port, or 0
};

std::vector<SerialKind> registeredKinds();

// USB serial devices under <sysfsRoot>/class/tty, then the extra ports of the environment.
std::vector<FoundPort> findSerialPorts(const std::string& sysfsRoot, const char* extraPorts);

std::int32_t enumSerialDevices(std::uint32_t kindMask, KL_EnumDeviceProc proc, void* user);

} // namespace kanlo
