/*
 * Holds the proxy service's dialogues, with the texts built and read by the proxy:: functions. The
 * CONN dialogue runs on a port the caller has already opened. The LIST dialogue makes its own
 * non-blocking socket, then resolves to connect, send and receive steps that each return 0 or a
 * TX_E_ code. Every wait on that socket also watches the abort event, if there is one, and raises
 * cvt_cancelled when it is set. The host resolver is the only state shared between calls.
 */
#include "ProxyService.h"

#include "Converter.h"
#include "LineReader.h"
#include "ProxyText.h"
#include "Sync.h"
#include "kanlo.h"
#include "kanlo_port.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace telvex {

namespace {

constexpr std::uint32_t kListTimeoutMs = 2000;
// A LIST answer that came in pieces is complete after this much quiet.
constexpr std::uint32_t kListQuietMs = 50;

int systemResolver(const std::string& host, in_addr* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // AF_INET in the hints makes each result a sockaddr_in, which the cast below relies on. The
    // address is copied before the list that holds it is freed.
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (r != 0)
        return r;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return 0;
}

// Atomic, so that one thread can replace the resolver while another is looking up a host.
std::atomic<HostResolver> g_resolver{systemResolver};

// "host:port" (the last colon counts) as an IPv4 socket address: 0, or the code of the failure.
std::int32_t proxyAddress(const char16_t* text, sockaddr_in* out) {
    const std::string address = kanlo::toUtf8(text);
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return TX_E_INVALIDARG;
    const std::string host = address.substr(0, colon), service = address.substr(colon + 1);
    // Five digits at most keep std::stoul far from overflow; the range test then refuses a value
    // such as 70000.
    if (service.empty() || service.size() > 5 ||
        service.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(service) > 0xFFFF)
        return TX_E_INVALIDARG;
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<std::uint16_t>(std::stoul(service)));
    // A dotted address is taken as it stands, and only other hosts reach the resolver.
    if (::inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1)
        return 0;
    switch (g_resolver.load()(host, &out->sin_addr)) {
    case 0:
        return 0;
    case EAI_NONAME:
    case EAI_NODATA:
        return TX_E_PORT_NOT_EXISTS;
    case EAI_MEMORY:
        return TX_E_OUTOFMEMORY;
    default:
        return TX_E_INVALIDARG;
    }
}

// A TCP socket of the dialogue, closed on every way out.
class Socket : public kanlo::UniqueFd {
public:
    Socket() : UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
};

// Waits for the socket's events or the abort event: 1 ready, 0 time out, raises
// cvt_cancelled for the abort event; -1 when the wait fails.
int waitSocket(int fd, short events, int abortFd, int timeoutMs, short* revents) {
    // Without an abort event the count is 1, so the second entry is not polled.
    pollfd p[2] = {{fd, events, 0}, {abortFd, POLLIN, 0}};
    const int r = ::poll(p, abortFd >= 0 ? 2 : 1, timeoutMs);
    // An interrupted wait counts as a time out. Neither this return nor a failure writes *revents,
    // so callers set it to 0 beforehand.
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    // Tested before the socket, so an abort wins when both are ready.
    if (abortFd >= 0 && (p[1].revents & POLLIN))
        throw cvt_cancelled();
    *revents = p[0].revents;
    return r > 0 ? 1 : 0;
}

std::int32_t connectWithin(const Socket& s, const sockaddr_in& to, const WaitSettings& ws) {
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return 0;
    // On a non-blocking socket EINPROGRESS means the connection is still being made; any other
    // error is final.
    if (errno != EINPROGRESS)
        return TX_E_PORT_NOT_EXISTS;
    short revents = 0;
    if (waitSocket(s.fd(), POLLOUT, ws.abortFd, static_cast<int>(ws.replyTimeout), &revents) <= 0)
        return TX_E_PORT_NOT_EXISTS;
    // POLLOUT is reported for a refused connection as well as for a made one, and SO_ERROR tells
    // them apart.
    int err = 0;
    socklen_t length = sizeof err;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &length) != 0 || err != 0)
        return TX_E_PORT_NOT_EXISTS;
    return 0;
}

std::int32_t sendAll(const Socket& s, const std::string& text, int abortFd) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // A send may take only part of the text, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the
        // process.
        const ssize_t n =
            ::send(s.fd(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return errno == EPIPE || errno == ECONNRESET ? TX_E_NO_ANSWER : TX_E_COMMUNICATION;
        short revents = 0;
        // The wait has no time limit of its own (-1): it ends with room to send, a failed
        // connection or the abort event. After an interrupted wait revents is still 0 and the send
        // is tried again.
        const int w = waitSocket(s.fd(), POLLOUT, abortFd, -1, &revents);
        if (w < 0)
            return TX_E_FAIL;
        if (revents & (POLLHUP | POLLERR))
            return TX_E_NO_ANSWER;
    }
    return 0;
}

// One try's answer, read until it is complete, the peer closes, 50 ms pass without more or
// the try's time is up. TX_E_NO_ANSWER when nothing came in time, or the peer closed or failed
// before anything came.
std::int32_t receiveAnswer(const Socket& s, const WaitSettings& ws, std::string* answer) {
    Clock& clk = clock();
    const std::uint32_t start = clk.tick();
    answer->clear();
    char chunk[proxy::kListAnswerMax];
    for (;;) {
        // The room left is never 0, because listAnswerComplete ends the loop at kListAnswerMax
        // bytes. A request for 0 bytes would return 0 and look like a closed peer.
        const ssize_t n = ::recv(s.fd(), chunk, proxy::kListAnswerMax - answer->size(), 0);
        if (n > 0) {
            answer->append(chunk, static_cast<std::size_t>(n));
            if (proxy::listAnswerComplete(*answer))
                return 0;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return answer->empty() ? TX_E_NO_ANSWER : 0; // closed: what came is the answer
        // Unsigned subtraction gives the right time even when the tick count wraps between the two
        // readings.
        const std::uint32_t elapsed = clk.tick() - start;
        if (elapsed >= ws.replyTimeout)
            return answer->empty() ? TX_E_NO_ANSWER : 0;
        // The quiet time never extends the try: with a timeout of 2000 ms and 1980 gone, the wait
        // is 20 ms, not 50.
        std::uint32_t wait = ws.replyTimeout - elapsed;
        if (!answer->empty())
            wait = std::min(wait, kListQuietMs);
        const int fds[2] = {s.fd(), ws.abortFd};
        int which;
        try {
            which = clk.waitAny(fds, ws.abortFd >= 0 ? 2 : 1, wait);
        } catch (...) {
            throw tx_error(TX_E_FAIL);
        }
        if (which == 1)
            throw cvt_cancelled();
        // With nothing received yet the loop goes round once more, and the elapsed time decides.
        if (which < 0 && !answer->empty())
            return 0; // quiet: the answer is all there
    }
}

} // namespace

void setHostResolver(HostResolver resolver) {
    g_resolver.store(resolver ? resolver : systemResolver);
}

std::int32_t ConnectThroughProxy(void* port, std::uint32_t serial, std::string_view code,
                                 const WaitSettings& opening) {
    std::optional<std::string> command = proxy::connCommand(serial, code);
    if (!command)
        return TX_E_INVALIDARG;
    // The size includes the zero byte that connCommand appends, so the terminator is sent too.
    checkKanlo(KL_Write(port, command->data(), static_cast<std::uint32_t>(command->size())));
    std::string text;
    std::int32_t r =
        ReadLines(port, &text, 1, opening.replyTimeout, opening.checkPeriod, opening.abortFd);
    if (r == 0) {
        // connAnswer compares whole words, so "OK" with its line end still on would be a bad
        // answer.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        r = proxy::connAnswer(text);
    }
    // Discarding the input keeps a late or garbled answer from being read as the reply to a later
    // command. NONE and BUSY are complete answers and leave nothing to discard.
    if (r == TX_E_BAD_ANSWER || r == TX_E_NO_ANSWER)
        checkKanlo(KL_Clear(port, 1, 1));
    return r;
}

std::int32_t GetProxyConverters(std::uint16_t* serials, std::int32_t size, std::int32_t* count,
                                const char16_t* address, const char* code,
                                const TX_CvtWaitSettings* wait) {
    if (!address || !code || !count || *count < 0 || (serials && size <= 0))
        return TX_E_INVALIDARG;
    // The code goes only into a bounded command, and never carries a second one.
    const std::optional<std::string> command = proxy::listCommand(code);
    if (!command)
        return TX_E_INVALIDARG;
    const WaitSettings ws = resolveWait(wait, WaitSettings{kListTimeoutMs, 1, -1, -1});
    sockaddr_in to{};
    if (std::int32_t r = proxyAddress(address, &to))
        return r;
    Socket s;
    if (s.fd() < 0)
        return TX_E_SOCKET;
    if (std::int32_t r = connectWithin(s, to, ws))
        return r;
    // Also the result when no try is made. receiveAnswer returns either 0 or this code, so another
    // try follows only when nothing came.
    std::int32_t result = TX_E_NO_ANSWER;
    for (std::int32_t i = 0; i < ws.tries; ++i) {
        if (std::int32_t r = sendAll(s, *command, ws.abortFd))
            return r;
        std::string answer;
        result = receiveAnswer(s, ws, &answer);
        if (result == TX_E_NO_ANSWER)
            continue;
        // Serials are added from the caller's *count on; on the failure paths *count keeps its
        // value.
        proxy::readList(answer, serials, size, count);
        return 0;
    }
    return result;
}

} // namespace telvex
