// The network search reply callback over any reply: the port record's texts stay terminated
// within their fields, at most two lines are offered, and each offer carries the record.
#include "FuzzTarget.h"
#include "ProbeCallback.h"
#include "telvex.h"

#include <string>

TELVEX_FUZZ_SEEDS(SearchReply) {
    return {
        "Q718-WEB-SW:1.2.3 SN1234 L1_Port:5000 L2_Port:0 L1_Conn:0.0.0.0 L2_Conn:10.0.0.7",
        "Q718IP-ALL-SW:255.255.255 SN65535 L1_Port:49151 L2_Port:49152 L1_Conn:x L2_Conn:y",
        "Q2M-VCP-SW: SN L1_Port: L2_Port: L1_Conn: L2_Conn:",
        "Q718-WEB-SW:1 SN1 L1_Port:1 L2_Port:1 L1_Conn:" + std::string(300, 'c') + " L2_Conn:b",
        std::string("Q718-WEB-SW:1\0 SN1", 18),
    };
}

namespace {
struct Seen {
    int offers = 0;
    bool terminated = true;
};
int32_t offer(void* record, KL_PortInfo* port, void* user) {
    auto* s = static_cast<Seen*>(user);
    ++s->offers;
    s->terminated = s->terminated && record && port->name[std::size(port->name) - 1] == 0 &&
                    port->connection[std::size(port->connection) - 1] == 0;
    return 1;
}
} // namespace

TELVEX_FUZZ_TARGET(SearchReply) {
    KL_PortInfo port{};
    const std::u16string sender = u"10.1.2.3:9000";
    std::copy(sender.begin(), sender.end(), port.name);
    KL_NetDeviceInfo device{};
    std::int32_t result = 0;
    Seen seen;
    // An exact-size copy: a read past the reply is one past the allocation.
    std::string reply(reinterpret_cast<const char*>(data), size);
    const std::int32_t r =
        telvex::searchReplyCallback(size ? reply.data() : nullptr, static_cast<std::int32_t>(size),
                                    &result, &device, &port, offer, &seen);
    TELVEX_FUZZ_CHECK(seen.offers <= 2 && seen.terminated);
    TELVEX_FUZZ_CHECK(r == 0 || (seen.offers == 2 && device.state == -1));
    TELVEX_FUZZ_CHECK(result == 0 || result == TX_S_NOT_FOUND);
    return 0;
}
