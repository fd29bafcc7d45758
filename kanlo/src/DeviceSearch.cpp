/*
 * Searches for serial devices and offers them to a callback. Candidate ports come first from
 * sysfs, where a tty counts only if a USB product id is found above it, and then from a
 * caller-supplied list. Each port is tried against the registered kinds in order: a kind must
 * match by number or product id, and if it has a probe callback, that callback must accept the
 * reply to a request sent over the briefly opened port. Kinds are fetched once as a search starts,
 * so they have to be registered before it.
 */
#include "FdPorts.h"
#include "Registry.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <poll.h>

namespace fs = std::filesystem;

namespace kanlo {
namespace {

// How long a probed device has to answer its probe request.
constexpr int kProbeReplyMs = 300;

// Parses the first whitespace-delimited word as hexadecimal, so "6001" gives 0x6001. On failure
// *value is left untouched.
bool readHex(const fs::path& file, std::uint16_t* value) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text))
        return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 16);
    // No digits leaves end at the start of the text. The range check keeps the cast from dropping
    // high bits: "10000" is 65536 and is refused.
    if (end == text.c_str() || v > 0xFFFF)
        return false;
    *value = static_cast<std::uint16_t>(v);
    return true;
}

// The USB device that a tty hangs under carries idVendor and idProduct; interface folders and
// the tty's own folder do not.
bool usbProductOf(const fs::path& ttyClassEntry, std::uint16_t* product) {
    std::error_code ec;
    // Resolving the links first makes parent_path() climb the real device tree instead of the
    // class folder. An entry without a device link ends here.
    fs::path dev = fs::canonical(ttyClassEntry / "device", ec);
    if (ec)
        return false;
    // Looks at the resolved folder and at most five of its ancestors, stopping early at the root.
    for (int depth = 0; depth < 6 && dev.has_relative_path(); ++depth) {
        if (fs::exists(dev / "idProduct", ec) && fs::exists(dev / "idVendor", ec))
            return readHex(dev / "idProduct", product);
        dev = dev.parent_path();
    }
    return false;
}

// Throws when the port cannot be opened, but returns an empty string when the write fails or
// nothing answers, so the caller can tell the two apart.
std::string probeReply(const std::string& path, const SerialKind& kind) {
    Port* port = nullptr;
    if (SerialPort::open(path, KL_PORT_SERIAL_USB, kind.speed, kind.eventChar, &port) < 0)
        throw std::runtime_error("cannot open");
    std::string reply;
    // Bytes queued before the request would otherwise be taken for the start of the reply.
    port->Clear(1, 1);
    if (port->Write(kind.probe.data(), static_cast<std::uint32_t>(kind.probe.size())) >= 0) {
        int fd = -1;
        port->InputEvent(&fd);
        // An absolute deadline, so trickling bytes cannot prolong the wait. A line end only brings
        // it nearer: one at 100 ms moves it to 130 ms, one at 290 ms leaves it at 300 ms.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeReplyMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            std::uint32_t n = 0;
            if (port->InCount(&n) < 0)
                break;
            // Readable with nothing to count would make poll return at once again; the pause keeps
            // the loop from spinning until the deadline.
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::string chunk(n, '\0');
            std::uint32_t got = 0;
            port->Read(chunk.data(), n, &got);
            reply.append(chunk.data(), got);
            // A text reply is complete once a line has ended after some content; allow a short
            // tail for the rest of a multi-line reply.
            if (reply.find('\n') != std::string::npos)
                deadline = std::min(deadline, std::chrono::steady_clock::now() +
                                                  std::chrono::milliseconds(30));
        }
    }
    port->Release();
    return reply;
}

} // namespace

// Empty items are dropped and spaces kept: "a;;b," gives "a" and "b". Null gives an empty list.
std::vector<std::string> splitList(const char* list) {
    std::vector<std::string> items;
    if (!list)
        return items;
    const std::string text = list;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = text.find_first_of(";,", pos);
        if (end == std::string::npos)
            end = text.size();
        if (end > pos)
            items.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return items;
}

std::vector<FoundPort> findSerialPorts(const std::string& sysfsRoot, const char* extraPorts) {
    std::vector<FoundPort> found;
    std::error_code ec;
    fs::path ttyClass = fs::path(sysfsRoot) / "class" / "tty";
    if (fs::is_directory(ttyClass, ec)) {
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(ttyClass, ec))
            entries.push_back(e.path());
        // Directory order is unspecified; sorting makes the search order repeatable. It compares
        // text, so ttyUSB10 comes before ttyUSB2.
        std::sort(entries.begin(), entries.end());
        for (const auto& entry : entries) {
            std::uint16_t product = 0;
            if (usbProductOf(entry, &product))
                found.push_back({"/dev/" + entry.filename().string(), product, 0});
        }
    }
    // Extra ports: "path[=kind]" entries separated by ';' or ','; they have no USB product id.
    for (const std::string& item : splitList(extraPorts)) {
        FoundPort p;
        auto eq = item.find('=');
        // Without '=', eq is npos and substr takes the whole item.
        p.path = item.substr(0, eq);
        if (eq != std::string::npos)
            p.kind = std::atoi(item.c_str() + eq + 1);
        if (!p.path.empty())
            found.push_back(p);
    }
    return found;
}

std::int32_t enumSerialDevices(std::uint32_t kindMask, KL_EnumDeviceProc proc, void* user) {
    const char* root = std::getenv("KANLO_SYSFS_ROOT");
    auto ports = findSerialPorts(root && *root ? root : "/sys", std::getenv("KANLO_EXTRA_PORTS"));
    auto kinds = registeredKinds();
    for (const auto& port : ports) {
        // The name field holds 32 units including the terminating zero, so 31 characters is the
        // longest path accepted.
        if (port.path.size() >= std::size(KL_PortInfo{}.name))
            continue; // a name the port record cannot hold could not be opened again
        for (const auto& kind : kinds) {
            // The range test must precede the shift, which is undefined for negative counts or
            // counts above 31. Kind 3 needs mask bit 0x8.
            if (kind.kind < 0 || kind.kind > 31 || !(kindMask & (1u << kind.kind)))
                continue;
            // A kind given with the port overrides product id matching; 0 means none was given.
            bool matches = port.kind != 0
                               ? port.kind == kind.kind
                               : std::find(kind.productIds.begin(), kind.productIds.end(),
                                           port.productId) != kind.productIds.end();
            if (!matches)
                continue;
            // Made afresh for each kind, so values written by a callback that refused the device
            // do not reach the next one.
            KL_DeviceInfo info{};
            info.kind = kind.kind;
            if (kind.probeProc) {
                std::string reply;
                if (!kind.probe.empty()) {
                    try {
                        reply = probeReply(port.path, kind);
                    } catch (...) {
                        continue; // a port that cannot be opened (busy, gone) is not offered
                    }
                }
                int32_t result = 0;
                if (!kind.probeProc(reply.empty() ? nullptr : reply.c_str(),
                                    static_cast<int32_t>(reply.size()), &result, &info, 0, 0, 0))
                    continue;
                // The callback had the whole record to write to, so the kind is set again.
                info.kind = kind.kind;
            }
            KL_PortInfo pi{};
            pi.portType = port.productId != 0 ? KL_PORT_SERIAL_USB : KL_PORT_SERIAL;
            std::size_t i = 0;
            for (unsigned char c : port.path)
                pi.name[i++] = c; // device paths are ASCII
            proc(&pi, &info, user);
            break; // one offer per device: the first kind that takes it
        }
    }
    return 0;
}

} // namespace kanlo
