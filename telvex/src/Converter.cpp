/*
 * Sends framed requests over a port and reads back the answers, and keeps the open controllers
 * told when an address moves. Open settles what kind of converter is on the port and hands the
 * port to the new object; Shutdown, reached from Close, LastReleased or DetachPort, takes it away
 * again. A controller command goes through CtrRequest, Exchange, WriteFrame and readFrame; Exec
 * and the information requests join at Exchange, while Send and Receive each use one half of it.
 * The line and the controller list are used under one lock, taken through Locked, which must nest
 * because Exchange takes it again beneath callers that hold it.
 */
#include "Converter.h"

#include "CtrModels.h"
#include "LineReader.h"
#include "ProxyService.h"
#include "ProxyText.h"
#include "TelvexCvt.h"
#include "TxLib.h"
#include "kanlo.h"
#include "kanlo_port.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>

namespace telvex {

namespace {
// The converter type that Open does not probe: it runs at the caller's speed with event character
// 0xF5, where other types get 230400 and 0x0D.
constexpr std::int32_t kPlain = 1;
// Port types on which Open may fall back to a plain converter; on others the same failure is
// raised.
bool isSerialKind(std::int32_t portType) {
    return portType == 1 || portType == 2;
}
// The pointer value is itself the descriptor number, so a handle of 7 means descriptor 7.
// GetWaitSettings makes the reverse conversion.
int eventFdOf(void* handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

// What both controller information replies give at the same places, into the optional outputs.
void putInfoHead(const ctr::CtrInfoReply& r, std::uint8_t* type, std::uint16_t* version,
                 std::int32_t* lines, std::int32_t* flags) {
    if (type)
        *type = r.type;
    if (version)
        *version = r.version;
    if (lines)
        *lines = r.lines;
    if (flags)
        *flags = r.flags;
}
} // namespace

// Zero or null fields mean "not given" and keep the default: with defaults of 500 ms and 3 tries,
// a record holding only tries = 5 gives 500 ms and 5 tries. A null record gives the defaults
// unchanged.
WaitSettings resolveWait(const TX_CvtWaitSettings* w, const WaitSettings& defaults) {
    WaitSettings s = defaults;
    if (!w)
        return s;
    if (w->replyTimeout)
        s.replyTimeout = w->replyTimeout;
    if (w->tries)
        s.tries = static_cast<std::int32_t>(w->tries);
    if (w->abortEvent)
        s.abortFd = eventFdOf(w->abortEvent);
    if (w->checkPeriod)
        s.checkPeriod = w->checkPeriod;
    return s;
}

namespace {
// An abort event the caller names must be one the library can wait on; otherwise every later wait
// would fail instead of waiting.
void checkAbortEvent(const TX_CvtWaitSettings* w, const WaitSettings& resolved) {
    // F_GETFD changes nothing and fails on a descriptor that is not open, so a stale number is
    // caught here. Without a named event the default descriptor stands and is not tested.
    if (w && w->abortEvent && (resolved.abortFd < 0 || ::fcntl(resolved.abortFd, F_GETFD) < 0))
        throw tx_error(TX_E_INVALIDARG);
}
} // namespace

// Until Open or SetWaitSettings replaces the settings, waits end on the converter's own event, the
// one Shutdown sets.
CQConverter::CQConverter(void* port) : port_(port) {
    wait_.abortFd = ownAbort_.fd();
}

CQConverter::~CQConverter() = default;

bool CQConverter::LastReleased() {
    Close(kInfinite); // on the worker thread itself the stop does not wait for it
    return true;
}

void CQConverter::Shutdown(bool closePort, std::uint32_t waitMs) {
    // The order matters: the event first ends waits in progress, so the worker can stop and the
    // lock comes free, and only then does the port go. The lock below is taken without abort
    // because the event just set would end an abortable wait for it.
    ownAbort_.set();
    StopWorker(waitMs);
    // Taken so that a worker left behind finishes its step before the port goes.
    Locked l(*this, false);
    notify_.stop();
    found_.reset();
    if (closePort && port_)
        KL_CloseHandle(port_);
    port_ = nullptr;
    inputFd_ = -1;
}

std::int32_t CQConverter::Close(std::uint32_t waitMs) {
    // Shutdown leaves port_ null, so a second close, or a close after DetachPort gave the port
    // away, does nothing.
    if (port_)
        Shutdown(true, waitMs);
    return 0;
}

// Gives the raw port back when it can. A result of 0 with *port still null means the converter
// kept it because something else holds a reference; the count of 1 tested below is self alone.
std::int32_t CQConverter::DetachPort(Ref<CQConverter> self, void** port) {
    if (!port)
        throw tx_error(TX_E_INVALIDARG);
    *port = nullptr;
    // A worker holds a reference of its own during a pass; without controllers it works only
    // for the converter, whose handle is going now.
    bool workerOnly;
    {
        Locked l(*self, false);
        workerOnly = self->worker_ && self->controllers_.empty();
    }
    // Stopping the worker also ends the reference it may hold during a pass, so the count is read
    // afresh afterwards. With controllers in the list the worker is left running.
    if (workerOnly && self->refCount() > 1)
        self->StopWorker(kInfinite);
    // Only when nothing else (a controller, a call in progress) holds the converter can its port
    // be taken away from under it.
    if (self->refCount() == 1 && self->port_) {
        // Saved first, because Shutdown clears port_; passing false leaves the port open for the
        // caller.
        void* p = self->port_;
        self->Shutdown(false, kInfinite);
        *port = p;
    }
    return 0;
}

std::int32_t CQConverter::Attach(TX_CvtInfo* info) {
    int fd = -1;
    // The input event is optional: if the port cannot give one, attaching still succeeds and
    // inputFd_ stays as it was.
    if (KL_StartWaitEvent(port_, &fd) >= 0)
        inputFd_ = fd;
    if (info)
        GetInformation(info);
    rescan_ = true;
    return 0;
}

std::int32_t CQConverter::GetInformation(TX_CvtInfo* info) {
    if (!info)
        throw tx_error(TX_E_INVALIDARG);
    // A converter without details of its own reports its type and speed and zeros for the rest.
    // The text pointer and textSize are inputs set by the caller, so they are read and not
    // overwritten.
    info->cvtType = type_;
    info->speed = speed_;
    info->serialNumber = 0;
    info->version = 0;
    info->mode = 0;
    if (info->text && info->textSize > 0)
        info->text[0] = 0;
    return 0;
}

// An abortable lock gives up by exception when the abort descriptor fires, before there is
// anything to unlock. Cleanup paths pass false, since they must get the lock even after an abort.
CQConverter::Locked::Locked(CQConverter& c, bool abortable) : c_(c) {
    c_.lock_.lock(abortable ? c_.waitSettings().abortFd : -1);
}
CQConverter::Locked::~Locked() {
    c_.lock_.unlock();
}

std::int32_t CQConverter::SetCapture() {
    Locked l(*this);
    // Captures are counted, so two SetCapture calls need two releases before controller polling
    // resumes.
    ++capture_;
    return 0;
}

std::int32_t CQConverter::ReleaseCapture() {
    Locked l(*this);
    if (--capture_ == 0)
        WakeWorker(); // the scan and the checks resume
    return 0;
}

std::int32_t CQConverter::captureCount() const {
    return capture_;
}

// These settings have their own mutex because Locked needs the abort descriptor before it holds
// the line lock.
WaitSettings CQConverter::waitSettings() const {
    std::lock_guard g(waitMutex_);
    return wait_;
}

WaitSettings CQConverter::defaultWait() const {
    WaitSettings d;
    d.abortFd = ownAbort_.fd();
    return d;
}

// Fields given for one call lie over the converter's current settings, which stay unchanged.
WaitSettings CQConverter::waitFor(const TX_CvtWaitSettings* w) const {
    return resolveWait(w, waitSettings());
}

std::int32_t CQConverter::SetWaitSettings(const TX_CvtWaitSettings* w) {
    if (!w)
        throw tx_error(TX_E_INVALIDARG);
    // Resolved against the defaults and not the current settings, so a zero field resets: after a
    // timeout of 2000, a call giving only tries = 5 brings the default timeout back.
    WaitSettings s = resolveWait(w, defaultWait());
    checkAbortEvent(w, s);
    // The line lock keeps the settings from changing in the middle of an exchange. It must come
    // before the mutex, because taking it reads the settings and so locks that same mutex.
    Locked l(*this);
    std::lock_guard g(waitMutex_);
    wait_ = s;
    return 0;
}

std::int32_t CQConverter::GetWaitSettings(TX_CvtWaitSettings* w) const {
    if (!w)
        throw tx_error(TX_E_INVALIDARG);
    WaitSettings s = waitSettings();
    w->replyTimeout = s.replyTimeout;
    w->tries = static_cast<std::uint32_t>(s.tries);
    w->abortEvent = reinterpret_cast<void*>(static_cast<intptr_t>(s.abortFd));
    w->reserved = 0;
    w->checkPeriod = s.checkPeriod;
    return 0;
}

void CQConverter::ClearPort() {
    checkKanlo(KL_Clear(port_, 1, 0));
}

std::int32_t CQConverter::Clear() {
    Locked l(*this);
    ClearPort();
    return 0;
}

// The list holds bare pointers and no references, so a controller must be removed before it is
// destroyed.
void CQConverter::AddController(ControllerLink* c) {
    Locked l(*this);
    controllers_.push_back(c);
}

// Not abortable, so removal still works during a shutdown. A pointer that is not in the list is
// ignored.
void CQConverter::RemoveController(ControllerLink* c) {
    Locked l(*this, false);
    auto it = std::find(controllers_.begin(), controllers_.end(), c);
    if (it != controllers_.end())
        controllers_.erase(it);
}

bool CQConverter::WaitInput(std::uint32_t* count, std::uint32_t timeout, int abortFd,
                            std::int32_t checkPeriod) {
    return WaitPortInput(port_, count, timeout, abortFd, checkPeriod);
}

// Expects the line lock to be held. The size limit applies to the payload as given, before
// encoding.
void CQConverter::WriteFrame(const std::uint8_t* payload, std::size_t length) {
    if (length > frame::kMaxPayload)
        throw tx_error(TX_E_MESSAGE_TOO_LARGE);
    frame::Bytes bytes = frame::encode(payload, length);
    auto write = [&] {
        checkKanlo(KL_Write(port_, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    };
    if (!firstWrite_) {
        write();
        return;
    }
    // The first frame after opening wakes a sleeping line: repeat it until something answers,
    // then start clean with one more copy whose reply the caller reads.
    firstWrite_ = false;
    WaitSettings ws = waitSettings();
    std::uint32_t count = 0;
    write();
    // The wait only sees that input has arrived and does not read it, so the reply stays in the
    // port for the caller.
    if (WaitInput(&count, 500, ws.abortFd, ws.checkPeriod))
        return;
    // A silent line gets at most six copies: the first, four here and the final one, with about
    // 500 + 4 * 60 + 250 ms of waiting.
    for (int i = 0; i < 4; ++i) {
        write();
        if (WaitInput(&count, 60, ws.abortFd, ws.checkPeriod))
            break;
    }
    // The pause lets answers to the repeated copies arrive, so that the clear removes them too and
    // only the last copy's reply is left.
    clock().sleep(250);
    ClearPort();
    write();
}

std::optional<frame::Bytes> CQConverter::ReadFrame(std::size_t minLength,
                                                   const TX_CvtWaitSettings* w) {
    return readFrame(minLength, waitFor(w));
}

// Silence returns nullopt, which Exchange may retry; a damaged, short or overlong answer raises
// TX_E_BAD_ANSWER, which leaves Exchange at once without another try.
std::optional<frame::Bytes> CQConverter::readFrame(std::size_t minLength, const WaitSettings& ws) {
    Clock& clk = clock();
    std::uint32_t start = clk.tick();
    frame::FrameScanner scanner;
    std::vector<std::uint8_t> chunk;
    std::uint32_t n = 0;
    // Input that is already in the port is read before any waiting starts.
    checkKanlo(KL_GetInCount(port_, &n));
    for (;;) {
        // The count comes from the look before the read: the input wait's, after the first.
        if (n > 0) {
            chunk.resize(n);
            std::uint32_t got = 0;
            checkKanlo(KL_Read(port_, chunk.data(), n, &got));
            scanner.append(chunk.data(), got);
            if (scanner.state() == frame::FrameScanner::State::Frame) {
                auto decoded = frame::decode(scanner.frame().data(), scanner.frame().size());
                if (!decoded || decoded->empty())
                    throw tx_error(TX_E_BAD_ANSWER);
                if (minLength > 0 && decoded->size() < minLength)
                    throw tx_error(TX_E_BAD_ANSWER);
                return std::move(*decoded);
            }
            // A line that never sends the end byte must not grow the buffer without bound.
            if (scanner.state() == frame::FrameScanner::State::Overflow)
                throw tx_error(TX_E_BAD_ANSWER);
            n = 0;
        }
        // The timeout covers the whole frame and not each piece: with 500 ms allowed and a piece
        // arriving after 200, the next wait gets 300. The unsigned difference stays right when the
        // tick counter wraps.
        std::uint32_t elapsed = clk.tick() - start;
        if (elapsed >= ws.replyTimeout)
            return std::nullopt;
        if (!WaitInput(&n, ws.replyTimeout - elapsed, ws.abortFd, ws.checkPeriod))
            return std::nullopt;
    }
}

// Holds the lock over all tries, so no other thread's frame comes between a request and its reply.
// A non-null command marks a controller request, which clears the port before each write and has
// its reply checked for refusal.
frame::Bytes CQConverter::Exchange(const std::uint8_t* request, std::size_t length,
                                   std::size_t minLength, const TX_CvtWaitSettings* w,
                                   const ctr::Request* command) {
    Locked l(*this);
    const WaitSettings ws = waitFor(w);
    std::int32_t last = TX_E_FAIL; // no try at all (a negative count) is a failure, never garbage
    for (std::int32_t i = 0; i < ws.tries; ++i) {
        // A reply that came late for an earlier request must not pass for this one's.
        if (command)
            ClearPort();
        WriteFrame(request, length);
        std::optional<frame::Bytes> reply = readFrame(minLength, ws);
        if (!reply) {
            last = TX_E_NO_ANSWER;
            // Controller requests clear before each write anyway; the others clear only here,
            // after a silence, so a late answer is not taken for the next try's.
            if (!command)
                ClearPort();
            continue;
        }
        // A refusal is retried like a silence.
        if (command && Refused(*reply, *command)) {
            last = TX_E_CTR_REFUSED;
            continue;
        }
        return std::move(*reply);
    }
    // The last try decides the error: a refusal followed by two silences raises TX_E_NO_ANSWER.
    throw tx_error(last);
}

frame::Bytes CQConverter::CtrRequest(std::uint8_t address, const ctr::Request& request,
                                     const TX_CvtWaitSettings* w) {
    frame::Bytes payload = ctr::payload(address, request);
    frame::Bytes reply =
        Exchange(payload.data(), payload.size(), ctr::kReplyMinLength, w, &request);
    return ctr::replyData(reply, request);
}

bool CQConverter::Refused(const frame::Bytes& reply, const ctr::Request&) const {
    return ctr::classifyReply(reply) == ctr::ReplyKind::Refusal;
}

frame::Bytes CQConverter::InfoRequest(const ctr::CvtRequest& request) {
    // With no command given, the reply is not tested for refusal, and the converter's own wait
    // settings apply.
    return Exchange(request.payload.data(), request.payload.size(), request.minReply, nullptr);
}

std::int32_t CQConverter::Send(const void* bytes, std::int32_t length) {
    // A negative length would turn into a huge size in the cast below, so it is stopped here.
    if (!bytes || length <= 0)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this);
    WriteFrame(static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length));
    return 0;
}

std::int32_t CQConverter::Receive(void* buffer, std::int32_t size, std::int32_t minLength,
                                  std::int32_t* length) {
    if (!buffer || size <= 0)
        throw tx_error(TX_E_INVALIDARG);
    std::optional<frame::Bytes> payload;
    {
        Locked l(*this);
        payload = ReadFrame(static_cast<std::size_t>(std::max(minLength, 0)), nullptr);
    }
    if (!payload)
        throw tx_error(TX_E_NO_ANSWER);
    auto n = static_cast<std::int32_t>(payload->size());
    // With a length output, a payload shorter than the buffer is accepted and its size reported.
    // Without one, the caller asks for exactly size bytes: for size 8, a payload of 5 fails and
    // one of 10 gives its first 8. The frame has left the port in either case.
    if (length) {
        *length = n; // also when it does not fit: the caller learns the size it needs
        if (n > size)
            throw tx_error(TX_E_BAD_ANSWER);
        std::memcpy(buffer, payload->data(), payload->size());
        return 0;
    }
    if (n < size)
        throw tx_error(TX_E_BAD_ANSWER);
    std::memcpy(buffer, payload->data(), static_cast<std::size_t>(size));
    return 0;
}

std::int32_t CQConverter::Exec(const void* request, std::int32_t requestLength, void* reply,
                               std::int32_t replySize, std::int32_t minLength,
                               std::int32_t* replyLength) {
    if (!request || requestLength < 0 || (!reply && replySize > 0) || replySize < 0)
        throw tx_error(TX_E_INVALIDARG);
    frame::Bytes answer =
        Exchange(static_cast<const std::uint8_t*>(request), static_cast<std::size_t>(requestLength),
                 static_cast<std::size_t>(std::max(minLength, 0)), nullptr);
    auto n = static_cast<std::int32_t>(answer.size());
    // With replyLength a null reply asks for the length alone. Without it the reply must fill
    // replySize, and anything beyond that is dropped.
    if (replyLength) {
        if (reply && n > 0 && n > replySize)
            throw tx_error(TX_E_BAD_ANSWER);
        if (reply)
            std::memcpy(reply, answer.data(), answer.size());
        *replyLength = n;
        return 0;
    }
    if (n < replySize)
        throw tx_error(TX_E_BAD_ANSWER);
    if (reply)
        std::memcpy(reply, answer.data(), static_cast<std::size_t>(replySize));
    return 0;
}

ctr::VersionBytes CQConverter::QueryVersion(std::uint8_t address, const TX_CvtWaitSettings* w) {
    frame::Bytes data = CtrRequest(address, ctr::version(), w);
    ctr::VersionBytes v{};
    // A short reply leaves the remaining bytes zero, and a long one is cut to the array.
    std::copy_n(data.begin(), std::min(data.size(), v.size()), v.begin());
    return v;
}

std::int32_t CQConverter::GetCtrVersion(std::uint8_t address, std::uint8_t* version5,
                                        const TX_CvtWaitSettings* wait) {
    if (!version5)
        throw tx_error(TX_E_INVALIDARG);
    std::memset(version5, 0, 5); // a failed query leaves no stale bytes behind
    ctr::VersionBytes v = QueryVersion(address, wait);
    std::copy(v.begin(), v.end(), version5);
    return 0;
}

std::int32_t CQConverter::GetCtrInfoNorm(std::uint8_t address, std::uint8_t* type,
                                         std::uint16_t* serial, std::uint16_t* version,
                                         std::int32_t* lines, std::int32_t* flags, std::uint8_t*,
                                         std::int32_t, std::int32_t* blockLength) {
    ctr::CtrInfoReply r = ctr::decodeInfoByAddress(InfoRequest(ctr::infoByAddress(address)));
    putInfoHead(r, type, version, lines, flags);
    if (serial)
        *serial = r.serial;
    if (blockLength)
        *blockLength = 0;
    return 0;
}

ctr::CtrInfoReply CQConverter::InfoBySerial(std::uint16_t serial) {
    return ctr::decodeInfoBySerial(InfoRequest(ctr::infoBySerial(serial)));
}

frame::Bytes CQConverter::InfoLine(std::uint16_t serial, std::int32_t line) {
    return ctr::decodeInfoLine(InfoRequest(ctr::infoLine(serial, line)));
}

std::int32_t CQConverter::GetCtrInfoBySn(std::uint16_t serial, std::uint8_t* type,
                                         std::uint8_t* address, std::uint16_t* version,
                                         std::int32_t* lines, std::int32_t* flags) {
    ctr::CtrInfoReply r = InfoBySerial(serial);
    putInfoHead(r, type, version, lines, flags);
    if (address)
        *address = r.address;
    return 0;
}

std::int32_t CQConverter::GetCtrInfoLine(std::uint16_t serial, std::int32_t line, char* text,
                                         std::int32_t size, std::int32_t* length) {
    // The text gets no terminating zero, so the caller needs length to know where it ends.
    if (line < 0 || !text || size <= 0)
        throw tx_error(TX_E_INVALIDARG);
    frame::Bytes r = InfoLine(serial, line);
    auto n = static_cast<std::int32_t>(r.size());
    if (n > size)
        throw tx_error(TX_E_BUFFER_TOO_SMALL);
    std::copy(r.begin(), r.end(), text); // an empty line too (memcpy may not see a null source)
    if (length)
        *length = n;
    return 0;
}

void CQConverter::SetCtrAddrBySn(std::uint16_t serial, std::uint8_t address) {
    // The reply's content is dropped: success means that a valid frame of the required length came
    // back.
    InfoRequest(ctr::setAddressBySerial(serial, address));
}

// Tells only the first match and expects the lock to be held, since it walks the list. The
// controller's SetAddr also queues the address notification.
template <class Match> void CQConverter::tellController(Match&& match, std::uint8_t newAddress) {
    for (ControllerLink* c : controllers_) {
        if (match(*c)) {
            c->SetAddr(newAddress);
            break;
        }
    }
}

void CQConverter::tellMoved(std::uint16_t serial, std::int32_t model, std::uint8_t oldAddress,
                            std::uint8_t newAddress) {
    tellController(
        [&](const ControllerLink& c) {
            // A serial number of 0 identifies nothing, so the old address decides instead; the
            // model must agree in both cases.
            bool same = serial != 0 ? c.serialNumber() == serial : c.address() == oldAddress;
            return same && c.model() == model;
        },
        newAddress);
}

std::int32_t CQConverter::SetAddrBySnAndModel(std::uint16_t serial, std::uint8_t newAddress,
                                              std::int32_t model) {
    if (serial == 0 || newAddress == 255)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this);
    SetCtrAddrBySn(serial, newAddress);
    // The model is asked for at the new address because the controller has already moved there.
    if (model == 0) {
        std::uint8_t type = 0;
        GetCtrInfoNorm(newAddress, &type, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        model = ModelOf(type, QueryVersion(newAddress));
    }
    UpdateFoundAddr(serial, model, 255, newAddress);
    tellController(
        [&](const ControllerLink& c) { return c.serialNumber() == serial && c.model() == model; },
        newAddress);
    return 0;
}

// Every request goes to the old address, and the command to take the new one comes last, after it
// is stored in the clock page and in both EEPROM banks. A failure on the way raises before that
// last command is sent.
void CQConverter::ChangeAddrAt(std::uint8_t oldAddress, std::uint8_t newAddress,
                               std::int32_t model) {
    Locked l(*this);
    const std::uint8_t write = MemoryCommandsOf(model).write;
    CtrRequest(oldAddress,
               ctr::writeMemory(write, 0, ctr::kPageClock, ctr::kAddressAt, &newAddress, 1));
    for (std::uint8_t bank : {0, 1})
        CtrRequest(oldAddress, ctr::writeMemory(write, bank, ctr::kPageEeprom, ctr::kAddressAt,
                                                &newAddress, 1));
    CtrRequest(oldAddress, ctr::takeAddress());
}

std::int32_t CQConverter::SetCtrAddr(std::uint8_t oldAddress, std::uint8_t newAddress) {
    if (oldAddress != 255 || newAddress == 255)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this);
    // One try of 500 ms, so an absent controller is noticed quickly; the zero fields keep the
    // converter's abort event and check period. This query comes before any write, so a failure
    // here changes nothing.
    const TX_CvtWaitSettings once{500, 1, nullptr, 0, 0};
    ctr::VersionBytes v = QueryVersion(255, &once);
    std::uint8_t type = 0;
    std::uint16_t serial = 0;
    GetCtrInfoNorm(255, &type, &serial, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    std::int32_t model = ModelOf(type, v);
    ChangeAddrAt(255, newAddress, model);
    UpdateFoundAddr(serial, model, 255, newAddress);
    tellMoved(serial, model, 255, newAddress);
    return 0;
}

Ref<CQConverter> CQConverter::Open(const TX_CvtOpenParams& p, bool attach, TX_CvtInfo* info) {
    const bool byName = p.portName != nullptr;
    if (!byName && !p.portHandle)
        throw tx_error(TX_E_INVALIDARG);
    std::int32_t type = p.cvtType;
    const std::uint32_t speed = p.speed ? p.speed : 19200;
    const bool proxy = p.proxyCode && *p.proxyCode;
    // The code goes only into its bounded command, and never carries a second one.
    if (proxy && !proxy::connCommand(p.serialNumber, p.proxyCode))
        throw tx_error(TX_E_INVALIDARG);
    // The abort descriptor defaults to -1 because no converter exists yet to lend its own event.
    const WaitSettings opening = resolveWait(p.waitSettings, WaitSettings{500, 3, -1, -1});
    checkAbortEvent(p.waitSettings, opening); // before any port is opened or touched

    std::uint32_t lineSpeed = proxy ? 0 : type == kPlain ? speed : 230400;
    std::uint8_t eventChar = proxy ? 0 : type == kPlain ? 0xF5 : 0x0D;

    // A port opened here is closed again on every way out but success; a port handed in never.
    struct HeldPort {
        void* port;
        bool owned;
        ~HeldPort() {
            if (owned && port)
                KL_CloseHandle(port);
        }
    } held{byName ? nullptr : p.portHandle, byName};
    std::int32_t portType = p.portType;
    // Opens a named port, or sets up one handed in after asking it for its type. With a proxy, a
    // handed-in port's line settings are left alone until the connection is made.
    auto openPort = [&]() -> std::int32_t {
        if (byName) {
            void* h = nullptr;
            std::int32_t r = KL_Open(&h, p.portName, p.portType, lineSpeed, eventChar, p.portFlags);
            if (r >= 0)
                held.port = h;
            return r;
        }
        portType = static_cast<kanlo::Port*>(held.port)->PortType();
        return proxy ? 0 : KL_SetBaudAndEvChar(held.port, lineSpeed, eventChar);
    };

    std::int32_t r = openPort();
    // A serial port that cannot be set to 230400 is tried once more at the caller's speed as a
    // plain converter, which also skips the probe.
    if (r == TX_E_PORT_CONFIG && !proxy && lineSpeed == 230400 && isSerialKind(portType)) {
        lineSpeed = speed;
        eventChar = 0xF5;
        type = kPlain;
        r = openPort();
    }
    checkKanlo(r);
    // Extra time that the probe is allowed on these port types; a proxy connection sets it back to
    // 0.
    std::uint32_t extraMs = portType == 3 ? 4000 : portType == 4 ? 10000 : 0;
    if (proxy) {
        if (std::int32_t r = ConnectThroughProxy(held.port, p.serialNumber, p.proxyCode, opening))
            throw tx_error(r);
        checkKanlo(KL_SetBaudAndEvChar(held.port, 230400, 0x0D));
        extraMs = 0;
    }
    ProbeResult probe;
    if (type != kPlain) {
        std::int32_t pr = ProbeConverter(held.port, opening, extraMs, &probe);
        // Only a port opened here by name may fall back; on a port handed in, silence is raised as
        // an error.
        if (pr == TX_E_NO_ANSWER && byName && isSerialKind(portType)) {
            // Nothing answers the text dialogue on a serial line: a plain converter.
            checkKanlo(KL_SetBaudAndEvChar(held.port, speed, 0xF5));
            type = kPlain;
        } else if (pr < 0) {
            throw tx_error(pr);
        } else {
            type = probe.cvtType;
        }
    }

    Ref<CQConverter> cvt(type == kPlain ? new CQConverter(held.port)
                                        : new CTelvexCvt(held.port, p.channel ? p.channel : 5));
    held.owned = false; // the converter closes its port from now on
    if (type == kPlain)
        cvt->firstWrite_ = true;
    else
        static_cast<CTelvexCvt&>(*cvt).SetCvtInfo(probe.serial, probe.version, probe.mode,
                                                  probe.text);
    cvt->type_ = type;
    cvt->speed_ = speed;
    {
        std::lock_guard g(cvt->waitMutex_);
        // Resolved again now that the converter's own abort event exists; the 500 ms and 3 tries
        // used for opening are not carried over.
        cvt->wait_ = resolveWait(p.waitSettings, cvt->defaultWait());
    }
    if (attach) {
        // A failure releases the object, which closes a port opened here; a port handed in is
        // given back to the caller first.
        auto giveBack = [&] {
            // Shutdown without closing clears port_, so the release that follows finds no port to
            // close.
            if (!byName)
                cvt->Shutdown(false, kInfinite);
        };
        std::int32_t attached;
        try {
            attached = cvt->Attach(info);
        } catch (...) {
            giveBack();
            throw;
        }
        // Attach can fail by a negative result as well as by an exception, and both ways must give
        // the port back.
        if (attached < 0) {
            giveBack();
            throw tx_error(attached);
        }
    }
    return cvt;
}

} // namespace telvex
