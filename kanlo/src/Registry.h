// Device kinds the caller registered, and the device search over them.
#pragma once

#include "kanlo.h"

#include <cstdint>
#include <optional>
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

// The registered network search.
struct IpKind {
    std::int32_t kind = 0;
    std::string request;
    KL_SearchReplyProc replyProc = nullptr;
    std::int32_t recordSize = 0;
    std::int32_t port = 0;
};

// A serial device seen by the search: its path and USB product id (0 when none is known).
struct FoundPort {
    std::string path;
    std::uint16_t productId = 0;
    std::int32_t kind = 0; // a kind named with an extra port, or 0
};

// The non-empty entries of a list separated by ';' or ',' (an environment variable's).
std::vector<std::string> splitList(const char* list);

std::vector<SerialKind> registeredKinds();
// Nothing when no network search is registered.
std::optional<IpKind> registeredIpKind();

std::int32_t enumIpDevices(KL_NetDeviceProc proc, void* user, std::uint32_t timeoutMs);

// USB serial devices under <sysfsRoot>/class/tty, then the extra ports of the environment.
std::vector<FoundPort> findSerialPorts(const std::string& sysfsRoot, const char* extraPorts);

std::int32_t enumSerialDevices(std::uint32_t kindMask, KL_EnumDeviceProc proc, void* user);

} // namespace kanlo
