// The emulated line on the network: a proxy service over TCP on 127.0.0.1 (each client with its
// own proxy front, the line behind shared), and the answer of a network converter to the search
// request over UDP. Each runs on a thread of its own until destroyed.
#pragma once

#include "LineEmulator.h"
#include "ProxyFront.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emu {

class ProxyServer {
public:
    // Listens on 127.0.0.1 at the port (0: any free one); ok() tells whether it does.
    ProxyServer(LineEmulator& line, const ProxyModel& model, std::uint16_t port = 0);
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;
    bool ok() const { return listen_ >= 0; }
    std::uint16_t port() const { return port_; }
    // Every client's CONN and LIST commands, in order.
    std::vector<std::string> commands() const;

private:
    struct Client;
    void run();
    bool serve(Client& c);

    LineEmulator& line_;
    ProxyModel model_;
    int listen_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

// Answers the search request "SEEK Q718IP" with a reply text.
class SearchResponder {
public:
    static constexpr const char* kRequest = "SEEK Q718IP";
    static constexpr const char* kDefaultReply = "Q718-WEB-SW:1.2.3 SN1234 L1_Port:5000 "
                                                 "L2_Port:0 L1_Conn:0.0.0.0 L2_Conn:10.0.0.7";
    // Bound to 127.0.0.1 at the port (0: any free one).
    explicit SearchResponder(std::string reply = kDefaultReply, std::uint16_t port = 0);
    ~SearchResponder();
    SearchResponder(const SearchResponder&) = delete;
    SearchResponder& operator=(const SearchResponder&) = delete;
    bool ok() const { return socket_ >= 0; }
    std::uint16_t port() const { return port_; }
    int requests() const;

private:
    void run();
    std::string reply_;
    int socket_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    int requests_ = 0;
    std::thread thread_;
};

} // namespace emu
