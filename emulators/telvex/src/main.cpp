// telvex-emu: a converter line with controllers on a pseudo-terminal, for demonstrations. The
// port library's device search finds it when its path is named in KANLO_EXTRA_PORTS. Lines on
// standard input make the controllers act by themselves (new events, a clock off, a key top, a
// controller falling silent, an event logged); each is answered "ok" or "error: ..." on standard
// output. The line keeps running when the input ends. A converter of the text-protocol family in
// front of the line answers the information dialogue and, in advanced mode, advanced frames.
// Every power command a controller gets is printed as it arrives, as its plain payload
// ("power 01 03 10 01": marker, address, command, on).
#include "LineEmulator.h"
#include "NetworkServices.h"
#include "PacedPty.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
// 16 is 0x10, the third byte of a line such as "power 01 03 10 01".
constexpr std::uint8_t kPowerCommand = 16;
// The handler does no more than set this flag, which a signal handler may do at any point; the
// main loop reads it at each turn.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

void usage() {
    std::fprintf(
        stderr,
        "usage: telvex-emu [--link PATH] [--controller "
        "ADDR:SERIAL:TYPE[:MAJOR.MINOR[:VERSION]]]...\n"
        "                  [--converter TYPE:MODE[:SERIAL[:CVTVERSION]]] [--trace]\n"
        "                  [--proxy PORT [--proxy-code CODE] [--proxy-serials HEX,...]]\n"
        "                  [--search PORT [--search-reply TEXT]] [--cvt-boot BODY:TRAILER:BLOCK]\n"
        "VERSION: the five bytes of the version reply in hex, 1F00000000 when left out (8 KB;\n"
        "byte 2: 01 interleaved keys, 02 4-byte keys; byte 1 10: reversed key numbers).\n"
        "Defaults: controllers 1:10001:0x24:3.5, 2:10002:0x24:3.5 and 3:10003:0x24:3.5,\n"
        "the controllers of the demo database, each with the power output (0x25 has none),\n"
        "behind a plain converter (type 1).\n"
        "--converter: TYPE 1 to 5, MODE a number 0 to 4 or a word (none, normal,\n"
        "advanced, test, accept; the reply spells it as written), CVTVERSION a.b.c.d.\n"
        "--trace: the bytes in and out in hexadecimal on standard error.\n"
        "Each power command is printed as \"power\" and its plain payload in hex.\n"
        "--proxy PORT: a proxy service on 127.0.0.1:PORT (0: any free port, printed as\n"
        "PROXY=127.0.0.1:PORT) in front of the same line; --proxy-code CODE (default\n"
        "secret) and --proxy-serials HEX,HEX (default 1A2B,00FF) set what it serves.\n"
        "--cvt-boot BODY:TRAILER:BLOCK: the converter's boot loader expects the sample image\n"
        "of a body and a trailer of these sizes, asked in blocks of BLOCK bytes; the converter\n"
        "(type 2 unless another text-protocol type is given) answers in advanced mode.\n"
        "--search PORT: answers the network search request \"SEEK Q718IP\" on 127.0.0.1:PORT\n"
        "(printed as KANLO_EXTRA_HOSTS=127.0.0.1:PORT) with --search-reply TEXT (default\n"
        "a converter Q718-WEB with line 1 on port 5000 and line 2 connected to 10.0.0.7).\n"
        "Commands on standard input, one a line:\n"
        "  pointers ADDR N [R]      N new events (the read pointer R records on)\n"
        "  drift ADDR SECONDS       the clock runs SECONDS off the host's\n"
        "  keytop ADDR BANK INDEX   the key top of a bank after INDEX records\n"
        "  silent ADDR [0|1]        the controller stops (1) or resumes (0) answering\n"
        "  event ADDR CODE [B1 B2]  the controller logs an event of CODE with bytes 1 and 2\n"
        "                           (bytes 3-7: its clock's second, minute, hour, day, month in\n"
        "                           BCD); 16 and 17 a pass, 0x55 an unknown key\n"
        "  record ADDR HEX16        the controller logs the 8 bytes of an event as given\n");
}

// Ten hexadecimal digits: the five bytes of the version reply.
bool parseVersionReply(const char* hex, std::array<std::uint8_t, 5>* reply) {
    // Both checks are needed: the length refuses an eleventh character, the span refuses signs and
    // blanks that stoul would accept and letters on which it would throw.
    if (std::strlen(hex) != 10 || std::strspn(hex, "0123456789abcdefABCDEF") != 10)
        return false;
    // Two digits make a byte, so 1F00000000 becomes 1F 00 00 00 00.
    for (std::size_t i = 0; i < reply->size(); ++i)
        (*reply)[i] =
            static_cast<std::uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    return true;
}

void trace(const char* direction, const std::uint8_t* bytes, std::size_t length) {
    std::fprintf(stderr, "%s", direction);
    for (std::size_t i = 0; i < length; ++i)
        std::fprintf(stderr, " %02X", bytes[i]);
    std::fprintf(stderr, "\n");
}

// Scans from the left and judges by the count of fields: three are required, a missing version
// stays 2.0, and six mean that a version reply was given. The type is read with %i, so 0x24 and 36
// are the same.
bool parseController(const char* text, emu::EmuController* c) {
    unsigned addr, serial, type, major = 2, minor = 0;
    // Room for the 15 characters %15s may store and the terminating null; a reply of twelve digits
    // arrives whole and is refused for its length.
    char reply[16] = {};
    int n = std::sscanf(text, "%u:%u:%i:%u.%u:%15s", &addr, &serial, &type, &major, &minor, reply);
    // A negative number wraps to a huge unsigned one, so the upper limits refuse it too.
    if (n < 3 || addr > 254 || serial > 0xFFFF || type > 0xFF || major > 255 || minor > 255)
        return false;
    if (n == 6 && !parseVersionReply(reply, &c->versionReply))
        return false;
    c->address = static_cast<std::uint8_t>(addr);
    c->serial = static_cast<std::uint16_t>(serial);
    c->type = static_cast<std::uint8_t>(type);
    // The major number goes into the low byte: 3.5 becomes 3 + 5 * 256, or 0x0503.
    c->version = static_cast<std::uint16_t>(major | (minor << 8));
    c->infoLines = {"Emulated controller " + std::to_string(serial)};
    return true;
}

// The extra %c catches a tail: "5000x" scans as two fields and is refused. The port is written
// only on success, and 0 passes.
bool parsePort(const char* text, std::uint16_t* port) {
    unsigned p = 0;
    char extra = 0;
    if (std::sscanf(text, "%u%c", &p, &extra) != 1 || p > 0xFFFF)
        return false;
    *port = static_cast<std::uint16_t>(p);
    return true;
}

// "1A2B,00FF": the serial numbers of the converters a proxy serves.
bool parseSerials(const std::string& text, std::vector<std::uint16_t>* serials) {
    // The list given by the caller, defaults included, is replaced rather than extended.
    serials->clear();
    std::size_t pos = 0;
    // With <= a trailing comma still gives a last, empty item, which is refused: in "1A2B," the
    // position 5 equals the size.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? comma : comma - pos);
        unsigned v = 0;
        char extra = 0;
        if (item.empty() || std::sscanf(item.c_str(), "%x%c", &v, &extra) != 1 || v > 0xFFFF)
            return false;
        serials->push_back(static_cast<std::uint16_t>(v));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return true;
}
} // namespace

// Returns 2 for a wrong command line, 1 when the terminal, the link or a service cannot be set up,
// and 0 after SIGINT, SIGTERM or --help. No terminal or service is opened before all options are
// read.
int main(int argc, char** argv) {
    emu::LineEmulator line;
    std::string link;
    bool any = false, tracing = false;
    bool proxy = false, search = false;
    std::uint16_t proxyPort = 0, searchPort = 0;
    emu::ProxyModel proxyModel;
    std::string searchReply = emu::SearchResponder::kDefaultReply;
    std::optional<std::array<unsigned, 3>> cvtBoot; // body, trailer, block
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (a == "--converter" && i + 1 < argc) {
            emu::ConverterModel m;
            if (!emu::parseConverter(argv[++i], &m)) {
                usage();
                return 2;
            }
            line.setConverter(m);
        } else if (a == "--trace") {
            tracing = true;
        } else if (a == "--proxy" && i + 1 < argc && parsePort(argv[i + 1], &proxyPort)) {
            // The condition has already parsed the port, so this only records it and steps over
            // the argument. With a bad port the condition fails and the chain ends in the usage
            // text.
            proxy = true;
            ++i;
        } else if (a == "--proxy-code" && i + 1 < argc) {
            proxyModel.code = argv[++i];
        } else if (a == "--proxy-serials" && i + 1 < argc &&
                   parseSerials(argv[i + 1], &proxyModel.serials)) {
            ++i;
        } else if (a == "--search" && i + 1 < argc && parsePort(argv[i + 1], &searchPort)) {
            search = true;
            ++i;
        } else if (a == "--cvt-boot" && i + 1 < argc) {
            unsigned body = 0, trailer = 0, block = 0;
            if (std::sscanf(argv[++i], "%u:%u:%u", &body, &trailer, &block) != 3 || !block) {
                usage();
                return 2;
            }
            cvtBoot = {body, trailer, block};
        } else if (a == "--search-reply" && i + 1 < argc) {
            searchReply = argv[++i];
        } else if (a == "--controller" && i + 1 < argc) {
            emu::EmuController c;
            if (!parseController(argv[++i], &c)) {
                usage();
                return 2;
            }
            line.addController(c);
            // One --controller is enough to leave out all three default controllers.
            any = true;
        } else {
            usage();
            return a == "--help" ? 0 : 2;
        }
    }
    if (cvtBoot) { // after --converter, which sets the whole converter
        emu::SampleConverterImage image = emu::sampleConverterImage((*cvtBoot)[0], (*cvtBoot)[1]);
        // converter() hands out the line's own model, so the changes are made under the line's
        // mutex.
        std::lock_guard g(line.mutex());
        line.converter().boot.expected = image.buffer;
        line.converter().boot.expectedTrailer = image.trailer;
        line.converter().boot.block = (*cvtBoot)[2];
        // A converter in its boot loader answers the probe in advanced mode: only there does
        // "PROG" C0 0D reach it unframed.
        if (line.converter().type == 1)
            line.converter().type = 2;
        // This overrides a mode given with --converter: 3:1 with --cvt-boot keeps type 3 but runs
        // in mode 2.
        line.converter().mode = 2;
    }
    if (!any) {
        // The controllers of the demo database: bus addresses 1 to 3, factory numbers
        // 10001 to 10003, each feeding its hall's power.
        for (const char* text : {"1:10001:0x24:3.5", "2:10002:0x24:3.5", "3:10003:0x24:3.5"}) {
            emu::EmuController c;
            parseController(text, &c);
            line.addController(c);
        }
    }

    // A power command shows on the console as it arrives, as its plain payload: marker 01, the
    // controller's address, the command, its data.
    line.setCommandWatcher([](std::uint8_t address, std::uint8_t command, const emu::Bytes& data) {
        if (command != kPowerCommand)
            return;
        std::string text = "power 01";
        // A blank, two digits and the terminating null fill the four bytes.
        char hex[4];
        for (std::uint8_t b : emu::Bytes{address, command}) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
        for (std::uint8_t b : data) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
        std::printf("%s\n", text.c_str());
        // Into a pipe, standard output is buffered in blocks, so without the flush a reader would
        // get the line much later.
        std::fflush(stdout);
    });

    // The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps the terminal from
    // becoming the program's controlling one.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("telvex-emu: pty");
        return 1;
    }
    // ptsname returns a static buffer, so the name is copied at once.
    std::string path = ::ptsname(master);
    // Holding the slave open keeps the master readable between the host's sessions.
    int keep = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    // Raw mode is set on the slave: otherwise the terminal would echo replies back to the
    // emulator, turn a CR into a LF and hold input until a line is complete.
    termios tio{};
    ::tcgetattr(keep, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(keep, TCSANOW, &tio);
    // symlink fails when the path exists, so a link left from an earlier run goes first. From here
    // on the link is the name that is printed.
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(path.c_str(), link.c_str()) != 0) {
            std::perror("telvex-emu: link");
            return 1;
        }
        path = link;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("KANLO_EXTRA_PORTS=%s\n", path.c_str());
    // Declared after line, so it is destroyed first and does not outlive the emulator it serves.
    std::unique_ptr<emu::ProxyServer> proxyServer;
    if (proxy) {
        proxyServer = std::make_unique<emu::ProxyServer>(line, proxyModel, proxyPort);
        if (!proxyServer->ok()) {
            std::perror("telvex-emu: proxy");
            return 1;
        }
        // The server is asked for its port because --proxy 0 leaves the choice to the system.
        std::printf("PROXY=127.0.0.1:%u\n", proxyServer->port());
    }
    std::unique_ptr<emu::SearchResponder> responder;
    if (search) {
        responder = std::make_unique<emu::SearchResponder>(searchReply, searchPort);
        if (!responder->ok()) {
            std::perror("telvex-emu: search");
            return 1;
        }
        std::printf("KANLO_EXTRA_HOSTS=127.0.0.1:%u\n", responder->port());
    }
    std::fflush(stdout);

    bool input = true; // standard input is still open
    std::string pending;
    while (!g_stop) {
        pollfd p[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Once the input has ended, only the master is watched; a closed input would be reported
        // as ready each time and the loop would spin. A stop flag set just before poll is seen
        // after 200 ms at the latest.
        if (::poll(p, input ? 2 : 1, 200) <= 0)
            continue;
        // revents is not tested for POLLIN alone, since a closed pipe may report only POLLHUP; the
        // read then returns 0.
        if (input && p[1].revents) {
            char text[256];
            ssize_t n = ::read(STDIN_FILENO, text, sizeof text);
            if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
                input = false; // the end of the commands, not of the line
            } else if (n > 0) {
                pending.append(text, static_cast<std::size_t>(n));
                // One read may hold several commands or half of one. Full lines are answered in
                // order and the rest waits in pending: "drift 3 " and then "90" with its newline
                // run as one command.
                for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                    std::string reply = line.command(pending.substr(0, eol));
                    pending.erase(0, eol + 1);
                    std::printf("%s\n", reply.c_str());
                    std::fflush(stdout);
                }
            }
        }
        if (!p[0].revents)
            continue;
        std::uint8_t buf[512];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) {
            // A lasting error makes poll return at once each time; the pause keeps the loop from
            // spinning.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (tracing)
            trace("in ", buf, static_cast<std::size_t>(n));
        emu::LineEmulator::Delivery d =
            line.receiveAt(buf, static_cast<std::size_t>(n), emu::HostLineSpeed(master));
        if (d.delayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(d.delayMs));
        for (const auto& piece : d.pieces) {
            if (tracing)
                trace("out", piece.data(), piece.size());
            [[maybe_unused]] auto w = ::write(master, piece.data(), piece.size());
            // Without the pause the terminal could merge the pieces, and the host would read them
            // as one.
            if (line.faults().splitChunk)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (!link.empty())
        ::unlink(link.c_str());
    ::close(keep);
    ::close(master);
    return 0;
}
