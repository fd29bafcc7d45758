// The proxy service's two dialogues: the connection to a converter it serves, on the port opened
// to the proxy (the work of a converter open with a proxy code), and the list of its
// converters over a TCP connection of the library's own (TX_GetProxyConverters). No library
// lock: several lists may be asked at once.
#pragma once

#include "telvex.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <netinet/in.h>

namespace telvex {

struct WaitSettings;

// CONN on the port and the proxy's one-line answer, read with the opening's reply timeout,
// check period and abort event: 0, TX_E_CVT_NOT_FOUND, TX_E_CVT_BUSY, TX_E_BAD_ANSWER,
// TX_E_NO_ANSWER (the port's input is discarded after a bad or no answer; nothing is repeated),
// TX_E_INVALIDARG for a code no command can carry. Port failures and cancellation are raised.
std::int32_t ConnectThroughProxy(void* port, std::uint32_t serial, std::string_view code,
                                 const WaitSettings& opening);

// The work of TX_GetProxyConverters (results as its declaration says).
std::int32_t GetProxyConverters(std::uint16_t* serials, std::int32_t size, std::int32_t* count,
                                const char16_t* address, const char* code,
                                const TX_CvtWaitSettings* wait);

// Resolves a host name to its first IPv4 address: 0 or a getaddrinfo error code (EAI_...).
using HostResolver = int (*)(const std::string& host, in_addr* address);
// Tests put their own resolver in place; null restores the system's.
void setHostResolver(HostResolver resolver);

} // namespace telvex
