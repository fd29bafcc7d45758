/*
 * Puts the emulated line behind loopback sockets: a TCP service that passes each client through
 * its own ProxyFront to one shared LineEmulator, and a UDP socket that answers one fixed request
 * text. Each service has a thread that blocks in poll on its sockets and on an eventfd; the
 * destructor writes the eventfd, joins the thread and then closes the descriptors. Command log and
 * request counter are read from other threads, so they sit under a mutex. Delays are slept on the
 * serving thread, so one client's late answer holds up the others.
 */
#include "NetworkServices.h"

#include <chrono>
#include <cstring>
#include <list>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace emu {

namespace {

int boundSocket(int type, std::uint16_t port, std::uint16_t* actual) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The address is used twice: bind takes the wanted port from it, then getsockname overwrites
    // it with the port really bound, so asking for port 0 still reports a usable number.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 8) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *actual = ntohs(a.sin_port);
    return fd;
}

void sendAll(int fd, const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// What the line or the proxy sends back, as late and in the pieces it comes.
void deliver(int fd, const std::vector<Bytes>& pieces, std::uint32_t delayMs) {
    if (delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The pause keeps TCP from readily merging the pieces into one read; three pieces with a
        // delay of 20 ms take about 30 ms.
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sendAll(fd, pieces[i]);
    }
}

// Makes an eventfd readable. The serving loops poll it without reading it, so it stays readable
// once written.
void signal(int fd) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
}

} // namespace

struct ProxyServer::Client {
    int fd;
    ProxyFront front;
};

ProxyServer::ProxyServer(LineEmulator& line, const ProxyModel& model, std::uint16_t port)
    : line_(line), model_(model) {
    listen_ = boundSocket(SOCK_STREAM, port, &port_);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (listen_ >= 0)
        thread_ = std::thread([this] { run(); });
}

ProxyServer::~ProxyServer() {
    if (thread_.joinable()) {
        signal(wake_);
        thread_.join();
    }
    if (listen_ >= 0)
        ::close(listen_);
    ::close(wake_);
}

std::vector<std::string> ProxyServer::commands() const {
    std::lock_guard g(mutex_);
    return commands_;
}

bool ProxyServer::serve(Client& c) {
    std::uint8_t buffer[4096];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    // The front's list grows for as long as the client lives. With 2 commands before receive and 3
    // after, just index 2 is copied to the shared log.
    const std::size_t seen = c.front.commands().size();
    ProxyFront::Output out = c.front.receive(buffer, static_cast<std::size_t>(n));
    {
        std::lock_guard g(mutex_);
        const auto& all = c.front.commands();
        commands_.insert(commands_.end(), all.begin() + static_cast<std::ptrdiff_t>(seen),
                         all.end());
    }
    // The proxy's answer goes first: a CONN followed by data in one arrival produces both "OK" and
    // bytes for the line, and the client must see them in that order.
    deliver(c.fd, out.pieces, out.delayMs);
    if (!out.toLine.empty()) {
        LineEmulator::Delivery d = line_.relay(out.toLine.data(), out.toLine.size());
        deliver(c.fd, d.pieces, d.delayMs);
    }
    return !out.hangUp;
}

void ProxyServer::run() {
    std::list<Client> clients;
    for (;;) {
        std::vector<pollfd> fds{{wake_, POLLIN, 0}, {listen_, POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back({fd, ProxyFront(&model_)});
        }
        std::size_t i = 2;
        // The index also advances on an erase, because fds still holds the erased client's slot. A
        // client accepted in this pass lies past the end of fds and waits for the next poll.
        for (auto it = clients.begin(); it != clients.end(); ++i) {
            if (i < fds.size() && fds[i].revents && !serve(*it)) {
                ::close(it->fd);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Client& c : clients)
        ::close(c.fd);
}

SearchResponder::SearchResponder(std::string reply, std::uint16_t port) : reply_(std::move(reply)) {
    socket_ = boundSocket(SOCK_DGRAM, port, &port_);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (socket_ >= 0)
        thread_ = std::thread([this] { run(); });
}

SearchResponder::~SearchResponder() {
    if (thread_.joinable()) {
        signal(wake_);
        thread_.join();
    }
    if (socket_ >= 0)
        ::close(socket_);
    ::close(wake_);
}

int SearchResponder::requests() const {
    std::lock_guard g(mutex_);
    return requests_;
}

void SearchResponder::run() {
    for (;;) {
        pollfd fds[2] = {{wake_, POLLIN, 0}, {socket_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            return;
        char request[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(socket_, request, sizeof request, 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        // The whole datagram must match: the 11 bytes of the request with a newline added are
        // ignored.
        if (n < 0 || std::string(request, static_cast<std::size_t>(n)) != kRequest)
            continue;
        {
            std::lock_guard g(mutex_);
            // Counted before the reply goes out, so a client holding the reply finds its request
            // counted.
            ++requests_;
        }
        ::sendto(socket_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 length);
    }
}

} // namespace emu
