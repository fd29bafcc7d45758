#include "Converter.h"

#include "TxLib.h"
#include "kanlo.h"
#include "kanlo_port.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>

namespace telvex {

namespace {
std::int32_t noTextProbe(void*, const WaitSettings&, std::uint32_t, ProbeResult*) {
    return TX_E_NOTIMPL;
}
constexpr std::int32_t kPlain = 1;
bool isSerialKind(std::int32_t portType) {
    return portType == 1 || portType == 2;
}
int eventFdOf(void* handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}
} // namespace

std::int32_t (*probeTextConverter)(void*, const WaitSettings&, std::uint32_t,
                                   ProbeResult*) = noTextProbe;

WaitOverride WaitOverride::from(const TX_CvtWaitSettings* w) {
    WaitOverride o;
    if (w) {
        o.replyTimeout = w->replyTimeout;
        o.tries = static_cast<std::int32_t>(w->tries);
        o.abortFd = eventFdOf(w->abortEvent);
        o.checkPeriod = w->checkPeriod;
    }
    return o;
}

std::uint32_t MemorySizeOfVersion(const std::uint8_t* v) {
    return (v[0] >> 4) * 8192u;
}

std::int32_t ModelOfType(std::uint8_t type, std::uint32_t memorySize) {
    switch (type) {
    case 0x21:
        return CtrModelLintor;
    case 0x24:
        return CtrModelOmbrelNet;
    case 0x25:
        return memorySize < 65536 ? CtrModelQ2mNet : CtrModelQ2mNetXl;
    case 0x27:
        return CtrModelDorvelNet;
    case 0x28:
        return CtrModelDorvelNet2;
    case 0x30:
        return CtrModelGeneric;
    case 0x31:
        return CtrModelQ4;
    default:
        return CtrModelUnknown;
    }
}

MemoryCommands MemoryCommandsOf(std::int32_t model) {
    switch (model) {
    case CtrModelOmbrelNet:
    case CtrModelQ2mNet:
    case CtrModelQ2mNetXl:
    case CtrModelDorvelNet:
    case CtrModelQ4:
    case CtrModelDorvelNet2:
        return {2, 3};
    default: // Lintor, the generic controller and a model not known yet
        return {4, 5};
    }
}

CQConverter::CQConverter(void* port) : port_(port) {
    wait_.abortFd = ownAbort_.fd();
}

CQConverter::~CQConverter() {
    if (port_)
        Shutdown(true);
}

void CQConverter::Shutdown(bool closePort) {
    ownAbort_.set();
    if (closePort && port_)
        KL_CloseHandle(port_);
    port_ = nullptr;
    inputFd_ = -1;
}

std::int32_t CQConverter::Close(std::uint32_t) {
    if (port_)
        Shutdown(true);
    return 0;
}

std::int32_t CQConverter::DetachPort(Ref<CQConverter> self, void** port) {
    if (!port)
        return TX_E_INVALIDARG;
    *port = nullptr;
    // Only when nothing else (a controller, a call in progress) holds the converter can its port
    // be taken away from under it.
    if (self->refCount() == 1 && self->port_) {
        void* p = self->port_;
        self->Shutdown(false);
        *port = p;
    }
    return 0;
}

std::int32_t CQConverter::Attach(TX_CvtInfo* info) {
    int fd = -1;
    if (KL_StartWaitEvent(port_, &fd) >= 0)
        inputFd_ = fd;
    if (info)
        GetInformation(info);
    return 0;
}

std::int32_t CQConverter::GetInformation(TX_CvtInfo* info) {
    if (!info)
        return TX_E_INVALIDARG;
    info->cvtType = type_;
    info->speed = speed_;
    info->serialNumber = 0;
    info->version = 0;
    info->mode = 0;
    if (info->text && info->textSize > 0)
        info->text[0] = 0;
    return 0;
}

CQConverter::Locked::Locked(CQConverter& c, bool abortable) : c_(c) {
    c_.lock_.lock(abortable ? c_.waitSettings().abortFd : -1);
}
CQConverter::Locked::~Locked() {
    c_.lock_.unlock();
}

std::int32_t CQConverter::SetCapture() {
    Locked l(*this);
    ++capture_;
    return 0;
}

std::int32_t CQConverter::ReleaseCapture() {
    Locked l(*this);
    --capture_;
    return 0;
}

std::int32_t CQConverter::captureCount() const {
    return capture_;
}

WaitSettings CQConverter::waitSettings() const {
    std::lock_guard g(waitMutex_);
    return wait_;
}

std::int32_t CQConverter::SetWaitSettings(const TX_CvtWaitSettings& w) {
    int abortFd = w.abortEvent ? eventFdOf(w.abortEvent) : ownAbort_.fd();
    if (abortFd < 0 || ::fcntl(abortFd, F_GETFD) < 0)
        return TX_E_INVALIDARG; // not an event the library could wait on
    Locked l(*this);
    std::lock_guard g(waitMutex_);
    wait_.replyTimeout = w.replyTimeout ? w.replyTimeout : 1500;
    wait_.tries = w.tries ? static_cast<std::int32_t>(w.tries) : 3;
    wait_.abortFd = abortFd;
    wait_.checkPeriod = w.checkPeriod ? w.checkPeriod : -1;
    return 0;
}

void CQConverter::GetWaitSettings(TX_CvtWaitSettings* w) const {
    WaitSettings s = waitSettings();
    w->replyTimeout = s.replyTimeout;
    w->tries = static_cast<std::uint32_t>(s.tries);
    w->abortEvent = reinterpret_cast<void*>(static_cast<intptr_t>(s.abortFd));
    w->reserved = 0;
    w->checkPeriod = s.checkPeriod;
}

void CQConverter::ClearPort() {
    checkKanlo(KL_Clear(port_, 1, 0));
}

std::int32_t CQConverter::Clear() {
    Locked l(*this);
    ClearPort();
    return 0;
}

void CQConverter::AddController(ControllerLink* c) {
    Locked l(*this);
    controllers_.push_back(c);
}

void CQConverter::RemoveController(ControllerLink* c) {
    Locked l(*this, false);
    auto it = std::find(controllers_.begin(), controllers_.end(), c);
    if (it != controllers_.end())
        controllers_.erase(it);
}

bool CQConverter::WaitInput(std::uint32_t* count, std::uint32_t timeout, int abortFd,
                            std::int32_t checkPeriod) {
    Clock& clk = clock();
    std::uint32_t start = clk.tick();
    std::uint32_t slice = static_cast<std::uint32_t>(checkPeriod);
    for (;;) {
        int inputFd = -1;
        if (KL_StartWaitEvent(port_, &inputFd) < 0) {
            inputFd = -1;
            if (slice >= 100)
                slice = 100; // without the input event, look at the port at least this often
        }
        checkKanlo(KL_GetInCount(port_, count));
        if (*count > 0)
            return true;
        std::uint32_t elapsed = clk.tick() - start; // modulo 2^32: survives the tick wrap
        if (elapsed >= timeout)
            return false;
        std::uint32_t wait = std::min(timeout - elapsed, slice);
        int fds[2];
        int n = 0, abortIndex = -1;
        if (inputFd >= 0)
            fds[n++] = inputFd;
        if (abortFd >= 0) {
            abortIndex = n;
            fds[n++] = abortFd;
        }
        int which = clk.waitAny(fds, n, wait);
        if (which >= 0 && which == abortIndex)
            throw cvt_cancelled();
    }
}

std::int32_t CQConverter::WriteFrame(const std::uint8_t* payload, std::size_t length) {
    if (length > frame::kMaxPayload)
        return TX_E_MESSAGE_TOO_LARGE;
    frame::Bytes bytes = frame::encode(payload, length);
    auto write = [&] {
        checkKanlo(KL_Write(port_, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    };
    if (!firstWrite_) {
        write();
        return 0;
    }
    // The first frame after opening wakes a sleeping line: repeat it until something answers,
    // then start clean with one more copy whose reply the caller reads.
    firstWrite_ = false;
    WaitSettings ws = waitSettings();
    std::uint32_t count = 0;
    write();
    if (WaitInput(&count, 500, ws.abortFd, ws.checkPeriod))
        return 0;
    for (int i = 0; i < 4; ++i) {
        write();
        if (WaitInput(&count, 60, ws.abortFd, ws.checkPeriod))
            break;
    }
    clock().sleep(250);
    ClearPort();
    write();
    return 0;
}

std::int32_t CQConverter::ReadFrame(frame::Bytes* payload, std::size_t minLength,
                                    const WaitOverride* w) {
    WaitSettings ws = waitSettings();
    if (w) {
        if (w->replyTimeout)
            ws.replyTimeout = w->replyTimeout;
        if (w->abortFd)
            ws.abortFd = w->abortFd;
        if (w->checkPeriod)
            ws.checkPeriod = w->checkPeriod;
    }
    Clock& clk = clock();
    std::uint32_t start = clk.tick();
    frame::FrameScanner scanner;
    std::vector<std::uint8_t> chunk;
    for (;;) {
        std::uint32_t n = 0;
        checkKanlo(KL_GetInCount(port_, &n));
        if (n > 0) {
            chunk.resize(n);
            std::uint32_t got = 0;
            checkKanlo(KL_Read(port_, chunk.data(), n, &got));
            scanner.append(chunk.data(), got);
            if (scanner.state() == frame::FrameScanner::State::Frame) {
                auto decoded = frame::decode(scanner.frame().data(), scanner.frame().size());
                if (!decoded || decoded->empty())
                    return TX_E_BAD_ANSWER;
                if (minLength > 0 && decoded->size() < minLength)
                    return TX_E_BAD_ANSWER;
                *payload = std::move(*decoded);
                return 0;
            }
            // A line that never sends the end byte must not grow the buffer without bound.
            if (scanner.state() == frame::FrameScanner::State::Overflow)
                return TX_E_BAD_ANSWER;
        }
        std::uint32_t elapsed = clk.tick() - start;
        if (elapsed >= ws.replyTimeout)
            return TX_E_NO_ANSWER;
        if (!WaitInput(&n, ws.replyTimeout - elapsed, ws.abortFd, ws.checkPeriod))
            return TX_E_NO_ANSWER;
    }
}

std::int32_t CQConverter::Exchange(const std::uint8_t* request, std::size_t length,
                                   frame::Bytes* reply, std::size_t minLength,
                                   const WaitOverride* w) {
    Locked l(*this);
    std::int32_t tries = w && w->tries ? w->tries : waitSettings().tries;
    std::int32_t r = TX_E_FAIL; // no try at all (a negative count) is a failure, never garbage
    for (std::int32_t i = 0; i < tries; ++i) {
        r = WriteFrame(request, length);
        if (r < 0)
            return r;
        r = ReadFrame(reply, minLength, w);
        if (r != TX_E_NO_ANSWER)
            return r;
        ClearPort();
    }
    return r;
}

std::int32_t CQConverter::CtrRequest(std::uint8_t address, std::uint8_t command,
                                     const std::uint8_t* data, std::int32_t dataLength,
                                     std::uint8_t* reply, std::int32_t replySize,
                                     std::int32_t minData, std::int32_t* replyLength,
                                     const WaitOverride* w, bool) {
    if ((data && dataLength <= 0) || (!data && dataLength > 0) || (reply && replySize <= 0))
        return TX_E_INVALIDARG;
    Locked l(*this);
    std::int32_t tries = w && w->tries ? w->tries : waitSettings().tries;
    frame::Bytes request{0x01, address, command};
    if (data)
        request.insert(request.end(), data, data + dataLength);
    std::int32_t r = TX_E_FAIL;
    for (std::int32_t i = 0; i < tries; ++i) {
        // A reply that came late for an earlier request must not pass for this one's.
        ClearPort();
        r = WriteFrame(request.data(), request.size());
        if (r < 0)
            return r;
        frame::Bytes answer;
        r = ReadFrame(&answer, 6, w);
        if (r == TX_E_NO_ANSWER)
            continue;
        if (r < 0)
            return r;
        if (answer[4] == 'U' && answer[5] == 'U') {
            // An acknowledgement carries no data: for a request that needs data it is no answer.
            if (minData > 0)
                return TX_E_BAD_ANSWER;
            if (replyLength)
                *replyLength = 0;
            return 0;
        }
        if (answer[4] == 'U') {
            r = TX_E_CTR_REFUSED;
            continue;
        }
        std::int32_t length = static_cast<std::int32_t>(answer.size() - 5);
        if (minData > 0 && length < minData)
            return TX_E_BAD_ANSWER;
        if (reply) {
            std::int32_t copied = std::min(replySize, length);
            std::memcpy(reply, answer.data() + 5, static_cast<std::size_t>(copied));
            length = copied;
        }
        if (replyLength)
            *replyLength = length;
        return 0;
    }
    return r;
}

std::int32_t CQConverter::InfoRequest(const std::uint8_t* request, std::size_t length,
                                      frame::Bytes* reply, std::size_t minLength) {
    Locked l(*this);
    std::int32_t tries = waitSettings().tries;
    std::int32_t r = TX_E_FAIL;
    for (std::int32_t i = 0; i < tries; ++i) {
        r = WriteFrame(request, length);
        if (r < 0)
            return r;
        r = ReadFrame(reply, minLength, nullptr);
        if (r != TX_E_NO_ANSWER)
            return r;
        ClearPort();
    }
    return r;
}

namespace {

// What both controller information replies carry at the same places: type, version, lines
// and flags.
void readInfoHead(const frame::Bytes& r, std::uint8_t* type, std::uint16_t* version,
                  std::int32_t* lines, std::int32_t* flags) {
    if (type)
        *type = r[7];
    if (version)
        *version = static_cast<std::uint16_t>(r[8] | (r[9] << 8));
    if (lines)
        *lines = r[10] & 0x3F;
    if (flags)
        *flags = r[10] >> 6;
}

} // namespace

std::int32_t CQConverter::GetCtrInfoNorm(std::uint8_t address, std::uint8_t* type,
                                         std::uint16_t* serial, std::uint16_t* version,
                                         std::int32_t* lines, std::int32_t* flags, std::uint8_t*,
                                         std::int32_t, std::int32_t* blockLength) {
    const std::uint8_t request[] = {0x20, address, 0xFF, 0xFD, 0x00};
    frame::Bytes r;
    std::int32_t result = InfoRequest(request, sizeof request, &r, 15);
    if (result < 0)
        return result;
    readInfoHead(r, type, version, lines, flags);
    if (serial)
        *serial = static_cast<std::uint16_t>(r[13] | (r[14] << 8));
    if (blockLength)
        *blockLength = 0;
    return result;
}

std::int32_t CQConverter::GetCtrInfoBySn(std::uint16_t serial, std::uint8_t* type,
                                         std::uint8_t* address, std::uint16_t* version,
                                         std::int32_t* lines, std::int32_t* flags) {
    const std::uint8_t request[] = {0x20, static_cast<std::uint8_t>(serial),
                                    static_cast<std::uint8_t>(serial >> 8), 0xFD, 0x00};
    frame::Bytes r;
    std::int32_t result = InfoRequest(request, sizeof request, &r, 12);
    if (result < 0)
        return result;
    readInfoHead(r, type, version, lines, flags);
    if (address)
        *address = r[11];
    return result;
}

std::int32_t CQConverter::GetCtrInfoLine(std::uint16_t serial, std::int32_t line, char* text,
                                         std::int32_t size, std::int32_t* length) {
    // The line number travels as line + 1 in one byte; larger indexes would name another line.
    if (line < 0 || line > 254 || !text || size <= 0)
        return TX_E_INVALIDARG;
    const std::uint8_t request[] = {0x20, static_cast<std::uint8_t>(serial),
                                    static_cast<std::uint8_t>(serial >> 8), 0xFD,
                                    static_cast<std::uint8_t>(line + 1)};
    frame::Bytes r;
    std::int32_t result = InfoRequest(request, sizeof request, &r, 7);
    if (result < 0)
        return result;
    std::int32_t n = static_cast<std::int32_t>(r.size() - 7);
    if (n > size)
        return TX_E_BUFFER_TOO_SMALL;
    std::memcpy(text, r.data() + 7, static_cast<std::size_t>(n));
    if (length)
        *length = n;
    return result;
}

std::int32_t CQConverter::SetCtrAddrBySn(std::uint16_t serial, std::uint8_t address) {
    const std::uint8_t request[] = {0x21,
                                    static_cast<std::uint8_t>(serial),
                                    static_cast<std::uint8_t>(serial >> 8),
                                    0xF0,
                                    0x01,
                                    address};
    frame::Bytes r;
    return InfoRequest(request, sizeof request, &r, 8);
}

void CQConverter::UpdateFoundAddr(std::uint16_t, std::int32_t, std::uint8_t, std::uint8_t) {
    // The found-controller table exists only with the periodic line scan, which this converter
    // does not keep yet: nothing to update.
}

std::int32_t CQConverter::MemoryWrite(std::uint8_t address, std::uint8_t bank, std::uint8_t page,
                                      std::uint16_t memAddress, const std::uint8_t* data,
                                      std::uint8_t n, std::uint8_t command) {
    frame::Bytes request{bank, page, n, static_cast<std::uint8_t>(memAddress >> 8),
                         static_cast<std::uint8_t>(memAddress)};
    request.insert(request.end(), data, data + n);
    return CtrRequest(address, command, request.data(), static_cast<std::int32_t>(request.size()),
                      nullptr, 0, 0, nullptr, nullptr);
}

std::int32_t CQConverter::SetAddrBySnAndModel(std::uint16_t serial, std::uint8_t newAddress,
                                              std::int32_t model) {
    if (serial == 0 || newAddress == 255)
        return TX_E_INVALIDARG;
    Locked l(*this);
    std::int32_t r = SetCtrAddrBySn(serial, newAddress);
    if (r < 0)
        return r;
    if (model == 0) {
        std::uint8_t type = 0;
        r = GetCtrInfoNorm(newAddress, &type, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                           nullptr);
        if (r < 0)
            return r;
        std::uint8_t v[5] = {};
        r = CtrRequest(newAddress, 9, nullptr, 0, v, 5, 4, nullptr, nullptr);
        if (r < 0)
            return r;
        model = ModelOfType(type, MemorySizeOfVersion(v));
    }
    UpdateFoundAddr(serial, model, 255, newAddress);
    for (ControllerLink* c : controllers_) {
        if (c->serialNumber() == serial && c->model() == model) {
            c->SetAddr(newAddress);
            break;
        }
    }
    return 0;
}

std::int32_t CQConverter::ChangeAddrAt(std::uint8_t oldAddress, std::uint8_t newAddress,
                                       std::int32_t model) {
    Locked l(*this);
    std::uint8_t writeCommand = MemoryCommandsOf(model).write;
    const std::uint8_t clockWrite[] = {0x00, 0xD0, 0x01, 0x00, 0x20, newAddress};
    std::int32_t r = CtrRequest(oldAddress, writeCommand, clockWrite, sizeof clockWrite, nullptr, 0,
                                0, nullptr, nullptr);
    if (r < 0)
        return r;
    for (std::uint8_t bank : {0, 1}) {
        r = MemoryWrite(oldAddress, bank, 0xA0, 0x0020, &newAddress, 1, writeCommand);
        if (r < 0)
            return r;
    }
    r = CtrRequest(oldAddress, 11, nullptr, 0, nullptr, 0, 0, nullptr, nullptr);
    return r < 0 ? r : 0;
}

std::int32_t CQConverter::SetCtrAddr(std::uint8_t oldAddress, std::uint8_t newAddress) {
    if (oldAddress != 255 || newAddress == 255)
        return TX_E_INVALIDARG;
    Locked l(*this);
    std::uint8_t v[5] = {};
    WaitOverride once;
    once.replyTimeout = 500;
    once.tries = 1;
    std::int32_t r = CtrRequest(255, 9, nullptr, 0, v, 5, 4, nullptr, &once);
    if (r < 0)
        return r;
    std::uint8_t type = 0;
    std::uint16_t serial = 0;
    r = GetCtrInfoNorm(255, &type, &serial, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    if (r < 0)
        return r;
    std::int32_t model = ModelOfType(type, MemorySizeOfVersion(v));
    r = ChangeAddrAt(255, newAddress, model);
    if (r < 0)
        return r;
    UpdateFoundAddr(serial, model, 255, newAddress);
    for (ControllerLink* c : controllers_) {
        bool same = serial != 0 ? c->serialNumber() == serial : c->address() == 255;
        if (same && c->model() == model) {
            c->SetAddr(newAddress);
            break;
        }
    }
    return 0;
}

std::int32_t CQConverter::Open(const TX_CvtOpenParams& p, bool attach, TX_CvtInfo* info,
                               Ref<CQConverter>* out) {
    const bool byName = p.portName != nullptr;
    if (!byName && !p.portHandle)
        return TX_E_INVALIDARG;
    std::int32_t type = p.cvtType;
    const std::uint32_t speed = p.speed ? p.speed : 19200;
    const bool proxy = p.proxyCode && *p.proxyCode;

    WaitSettings opening;
    const TX_CvtWaitSettings* w = p.waitSettings;
    opening.replyTimeout = w && w->replyTimeout ? w->replyTimeout : 500;
    opening.tries = w && w->tries ? static_cast<std::int32_t>(w->tries) : 3;
    opening.abortFd = w && w->abortEvent ? eventFdOf(w->abortEvent) : -1;
    opening.checkPeriod = w && w->checkPeriod ? w->checkPeriod : -1;

    std::uint32_t lineSpeed = proxy ? 0 : type == kPlain ? speed : 230400;
    std::uint8_t eventChar = proxy ? 0 : type == kPlain ? 0xF5 : 0x0D;

    void* port = byName ? nullptr : p.portHandle;
    std::int32_t portType = p.portType;
    auto openPort = [&]() -> std::int32_t {
        if (byName) {
            void* h = nullptr;
            std::int32_t r = KL_Open(&h, p.portName, p.portType, lineSpeed, eventChar, p.portFlags);
            if (r >= 0)
                port = h;
            return r;
        }
        portType = static_cast<kanlo::Port*>(port)->PortType();
        return proxy ? 0 : KL_SetBaudAndEvChar(port, lineSpeed, eventChar);
    };
    auto closeOwned = [&] {
        if (byName && port)
            KL_CloseHandle(port);
        port = nullptr;
    };

    std::int32_t r = openPort();
    if (r == TX_E_PORT_CONFIG && !proxy && lineSpeed == 230400 && isSerialKind(portType)) {
        lineSpeed = speed;
        eventChar = 0xF5;
        type = kPlain;
        r = openPort();
    }
    if (r < 0) {
        closeOwned();
        return r;
    }
    std::uint32_t extraMs = portType == 3 ? 4000 : portType == 4 ? 10000 : 0;
    if (proxy) {
        closeOwned(); // the proxy service dialogue is not built into this library yet
        return TX_E_NOTIMPL;
    }
    if (type != kPlain) {
        ProbeResult probe;
        std::int32_t pr = probeTextConverter(port, opening, extraMs, &probe);
        if (pr == TX_E_NO_ANSWER && byName && isSerialKind(portType)) {
            pr = KL_SetBaudAndEvChar(port, speed, 0xF5);
            if (pr < 0) {
                closeOwned();
                return pr;
            }
            type = kPlain;
        } else {
            closeOwned();
            // A converter that answers the text probe needs the text-protocol converter object,
            // which this library does not have yet.
            return pr < 0 ? pr : TX_E_NOTIMPL;
        }
    }

    Ref<CQConverter> cvt;
    try {
        cvt = Ref<CQConverter>(new CQConverter(port));
    } catch (...) {
        closeOwned(); // a port opened here is not left busy when the object cannot be made
        throw;
    }
    cvt->firstWrite_ = true;
    cvt->type_ = type;
    cvt->speed_ = speed;
    {
        std::lock_guard g(cvt->waitMutex_);
        cvt->wait_.replyTimeout = w && w->replyTimeout ? w->replyTimeout : 1500;
        cvt->wait_.tries = w && w->tries ? static_cast<std::int32_t>(w->tries) : 3;
        cvt->wait_.abortFd = w && w->abortEvent ? eventFdOf(w->abortEvent) : cvt->ownAbort_.fd();
        cvt->wait_.checkPeriod = w && w->checkPeriod ? w->checkPeriod : -1;
    }
    if (attach) {
        std::int32_t a = cvt->Attach(info);
        if (a < 0)
            return a; // releasing the object closes the port
        r = a;
    }
    *out = std::move(cvt);
    return r;
}

} // namespace telvex
