// The network search: the registered request by UDP broadcast (and to hosts named for tests), the
// replies that come within the time given, each with its sender, through the registered reply
// callback.
#include "Registry.h"
#include "kanlo_port.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kanlo {
namespace {

// Longest reply kept, in bytes; recvfrom cuts off the rest of a longer datagram.
constexpr std::size_t kMaxReply = 2048;

// Where the request goes: the broadcast address and each host of the list, "host[:port]"
// entries separated by ';' or ','.
std::vector<sockaddr_in> targets(const IpKind& kind, const char* extraHosts) {
    std::vector<sockaddr_in> out;
    sockaddr_in broadcast{};
    broadcast.sin_family = AF_INET;
    broadcast.sin_port = htons(static_cast<std::uint16_t>(kind.port));
    broadcast.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    // The broadcast address is in the list even when no hosts are named, so the result is never
    // empty.
    out.push_back(broadcast);
    if (!extraHosts)
        return out;
    for (const std::string& item : splitList(extraHosts)) {
        // An entry without a port uses the registered one. With kind.port 4000, "alpha;beta:5000"
        // asks alpha on 4000 and beta on 5000. A host that does not resolve is skipped without an
        // error.
        std::string host = item, service = std::to_string(kind.port);
        if (auto colon = item.rfind(':'); colon != std::string::npos) {
            host = item.substr(0, colon);
            service = item.substr(colon + 1);
        }
        addrinfo hints{};
        // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0 && found) {
            out.push_back(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
            ::freeaddrinfo(found);
        }
    }
    return out;
}

// Stands between the registered reply callback and the caller's proc. Once proc returns zero,
// stopped stays set: further offers from the same reply do not reach proc, and the receive loop in
// enumIpDevices ends.
struct Offers {
    KL_NetDeviceProc proc;
    void* user;
    bool stopped = false;
    static int32_t offer(void* record, KL_PortInfo* port, void* self) {
        auto* o = static_cast<Offers*>(self);
        if (o->stopped)
            return 0;
        if (!o->proc(record, port, o->user))
            o->stopped = true;
        return o->stopped ? 0 : 1;
    }
};

} // namespace

std::int32_t enumIpDevices(KL_NetDeviceProc proc, void* user, std::uint32_t timeoutMs) {
    // Works on a copy of the registration, so a change made during the search does not affect it.
    // With no search registered the result is success with no devices.
    std::optional<IpKind> kind = registeredIpKind();
    if (!kind || !kind->replyProc)
        return 0;
    UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd() < 0)
        return KL_E_FAIL;
    int on = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Requests go out and replies come in on the same socket, since a device answers to the port
    // that the request came from.
    for (const sockaddr_in& to : targets(*kind, std::getenv("KANLO_EXTRA_HOSTS")))
        // A network without broadcast refuses it; the named hosts are still asked.
        ::sendto(s.fd(), kind->request.data(), kind->request.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);

    Offers offers{proc, user};
    std::set<std::string> answered; // a device answers once, however it was asked
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<char> reply(kMaxReply);
    // At least one KL_NetDeviceInfo in size, even when the registered size is smaller.
    // KL_RegIpDevice refuses negative sizes, so the cast cannot wrap.
    std::vector<std::uint8_t> record(std::max<std::size_t>(
        static_cast<std::size_t>(kind->recordSize), sizeof(KL_NetDeviceInfo)));
    while (!offers.stopped) {
        // Recomputed on each pass so that replies do not extend the search: with 500 ms allowed
        // and a reply after 100, the next wait is at most 400.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd p{s.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(s.fd(), reply.data(), reply.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            continue;
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        const std::string sender =
            std::string(address) + ":" + std::to_string(ntohs(from.sin_port));
        // The key holds address and port, so two ports on one host count as two senders. The first
        // datagram settles it: later ones from that sender are dropped whatever the callback made
        // of the first.
        if (!answered.insert(sender).second)
            continue;
        KL_PortInfo port{};
        port.portType = KL_PORT_TCP;
        // Copies character by character into the name's own element type. The bound leaves the
        // last element at the zero set by the initializer, so the name stays terminated. The text
        // has the "host:port" form that TcpPort::open parses.
        for (std::size_t i = 0; i < sender.size() && i + 1 < std::size(port.name); ++i)
            port.name[i] = static_cast<unsigned char>(sender[i]);
        // The buffer is shared by all replies, so it is cleared lest fields of the previous device
        // show through. For the same reason proc must copy whatever it wants to keep after it
        // returns.
        std::fill(record.begin(), record.end(), 0);
        int32_t result = 0;
        kind->replyProc(reply.data(), static_cast<int32_t>(n), &result, record.data(), &port,
                        Offers::offer, &offers);
    }
    return 0;
}

} // namespace kanlo
