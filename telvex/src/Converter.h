// CQConverter: one open port with a plain-protocol converter on it, the lock that serializes the
// line, the wait settings of every exchange, the controllers opened on the line, and the worker
// thread that polls them for notifications. Failures are raised as tx_error (Errors.h); results
// returned are 0 or informational.
#pragma once

#include "CtrCommands.h"
#include "FirmwareCodec.h"
#include "FoundTable.h"
#include "FrameCodec.h"
#include "Notify.h"
#include "Sync.h"
#include "TxObject.h"
#include "telvex.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace telvex {

// What the converter needs of a controller opened on it: identity for address changes, and for
// the worker thread its poll and its closing.
class ControllerLink {
public:
    virtual std::uint16_t serialNumber() const = 0;
    virtual std::int32_t model() const = 0;
    virtual std::uint8_t address() const = 0;
    virtual void SetAddr(std::uint8_t address) = 0;

    // Under the converter's lock.
    virtual bool hasNotification() const = 0;
    virtual void QueuePollError(std::int32_t code) = 0;
    // Without the lock; the worker lowers nextWait to the time until the controller's next check.
    virtual void Poll(std::uint32_t& nextWait, bool input) = 0;

    // The controller asks the worker to drop it from the list, and waits until it has.
    std::atomic<bool> closing{false};
    virtual void signalDropped() = 0;
    virtual void waitDropped() = 0;

    // Bit 0: still to be polled in this pass of the worker (under the converter's lock).
    std::uint32_t pollFlags = 0;

protected:
    ~ControllerLink() = default;
};

// Wait settings in force; abortFd < 0 never happens once stored (the own event is the default).
struct WaitSettings {
    std::uint32_t replyTimeout = 1500;
    std::int32_t tries = 3;
    int abortFd = -1;
    std::int32_t checkPeriod = -1;
};

// The caller's settings over defaults: each zero value (or null event) keeps the default's. The
// one resolver of wait settings: stored settings, opening settings and per-call overrides.
WaitSettings resolveWait(const TX_CvtWaitSettings* w, const WaitSettings& defaults);

class CQConverter : public TxObject {
public:
    // Open with the fall-backs between the protocols; attach for TX_Cvt_Open. A port opened here
    // is closed again on failure; a port handed in never is.
    static Ref<CQConverter> Open(const TX_CvtOpenParams& params, bool attach, TX_CvtInfo* info);

    explicit CQConverter(void* port);
    ~CQConverter() override;

    // Shuts down: the worker is given waitMs (kInfinite: without limit) to end.
    virtual std::int32_t Close(std::uint32_t waitMs);
    // Hands the port out when the caller's reference (held by `self`) is the only one.
    static std::int32_t DetachPort(Ref<CQConverter> self, void** port);
    virtual std::int32_t Attach(TX_CvtInfo* info);
    virtual std::int32_t GetInformation(TX_CvtInfo* info);
    std::int32_t SetCapture();
    std::int32_t ReleaseCapture();
    std::int32_t captureCount() const;

    // Converter-level requests about a controller on the line.
    virtual std::int32_t GetCtrInfoNorm(std::uint8_t address, std::uint8_t* type,
                                        std::uint16_t* serial, std::uint16_t* version,
                                        std::int32_t* lines, std::int32_t* flags,
                                        std::uint8_t* block, std::int32_t blockSize,
                                        std::int32_t* blockLength);
    virtual std::int32_t GetCtrInfoBySn(std::uint16_t serial, std::uint8_t* type,
                                        std::uint8_t* address, std::uint16_t* version,
                                        std::int32_t* lines, std::int32_t* flags);
    virtual std::int32_t GetCtrInfoLine(std::uint16_t serial, std::int32_t line, char* text,
                                        std::int32_t size, std::int32_t* length);
    // The request alone; taken under the caller's lock.
    virtual void SetCtrAddrBySn(std::uint16_t serial, std::uint8_t address);
    // The found-controller table's entry of a controller (serial number 0: the first at the old
    // address) takes the new address.
    virtual void UpdateFoundAddr(std::uint16_t serial, std::int32_t model, std::uint8_t oldAddress,
                                 std::uint8_t newAddress);

    // Frames: the payload limit raises TX_E_MESSAGE_TOO_LARGE; a read gives nothing when no
    // reply came in time and raises TX_E_BAD_ANSWER for a broken or short frame.
    virtual void WriteFrame(const std::uint8_t* payload, std::size_t length);
    virtual std::optional<frame::Bytes> ReadFrame(std::size_t minLength,
                                                  const TX_CvtWaitSettings* wait);
    virtual void ClearPort();
    // A controller command to an address: the reply data (Request's reply size at most).
    virtual frame::Bytes CtrRequest(std::uint8_t address, const ctr::Request& request,
                                    const TX_CvtWaitSettings* wait = nullptr);

    // The one exchange loop: write, read, repeat on silence up to the tries of the wait settings;
    // the reply, or TX_E_NO_ANSWER / TX_E_CTR_REFUSED of the last try (TX_E_FAIL for no try).
    // A controller command (`command` given) clears stale input before every try and repeats a
    // refusal; other requests clear only after silence.
    frame::Bytes Exchange(const std::uint8_t* request, std::size_t length, std::size_t minLength,
                          const TX_CvtWaitSettings* wait, const ctr::Request* command = nullptr);
    // TRUE when input waits before the timeout; raises cvt_cancelled on the abort event.
    bool WaitInput(std::uint32_t* count, std::uint32_t timeout, int abortFd,
                   std::int32_t checkPeriod);

    // The work of TX_Cvt_Send, TX_Cvt_Receive, TX_Cvt_Exec and TX_Cvt_GetCtrVersion.
    std::int32_t Send(const void* bytes, std::int32_t length);
    std::int32_t Receive(void* buffer, std::int32_t size, std::int32_t minLength,
                         std::int32_t* length);
    std::int32_t Exec(const void* request, std::int32_t requestLength, void* reply,
                      std::int32_t replySize, std::int32_t minLength, std::int32_t* replyLength);
    std::int32_t GetCtrVersion(std::uint8_t address, std::uint8_t* version5,
                               const TX_CvtWaitSettings* wait);
    // The version query (command 9) to an address, zero-filled beyond what the reply carries.
    ctr::VersionBytes QueryVersion(std::uint8_t address, const TX_CvtWaitSettings* wait = nullptr);

    // Discovery of the controllers on the line (under the caller's lock). A controller whose
    // requests fail is left out; port failures and cancellation are raised.
    // 0 when some controller answered the range of serial numbers within 60 ms, else
    // TX_E_NO_ANSWER.
    std::int32_t ProbeSerialRange(std::uint16_t low, std::uint16_t high);
    // Every serial number that answers, in ascending order; each is handed to `found` as soon as
    // it is known (the search goes on afterwards where it stood).
    void SearchLine(const std::function<void(std::uint16_t)>& found);
    std::vector<std::uint16_t> SearchSerials();
    // The records of the line's controllers and of the sub-devices of those of type 0x27.
    std::vector<TX_CtrScanInfo> CollectLineCtrs();
    // Records at address 0 or 1 or at one an earlier record has get the lowest free addresses
    // from 2: 0, TX_E_FAIL when none is left, or the failing address change's code.
    std::int32_t ResolveAddrClashes(std::vector<TX_CtrScanInfo>& records);
    // The work of TX_Cvt_EnumControllers (flags: kEnumRescan, kEnumResolve) and
    // TX_Cvt_FindController.
    static constexpr std::uint32_t kEnumRescan = 0x1;
    static constexpr std::uint32_t kEnumResolve = 0x2;
    virtual std::int32_t EnumControllers(TX_EnumCtrsProc callback, void* user, std::uint32_t flags);
    virtual std::int32_t FindController(std::uint8_t address, TX_CtrScanInfo* info);
    // One step of the line scan (under the lock, with a found-controller table): a search pass
    // while the rescan flag is set (1; the cycle is complete), else one address poll (the
    // result of its version read or address change).
    std::int32_t ScanStep(bool resolveClashes, bool notify, bool* cycleComplete);

    // Firmware updates through the boot loaders, under the lock from start to end; the
    // callback gets (offset, L) before each block and (L, L) once at the end, FALSE cancels
    // (TX_S_CANCELLED). Results as the exports' declarations say.
    std::int32_t UpdateCtrFirmware(std::uint16_t serial, const void* buffer, std::int32_t length,
                                   const char* text, TX_ProgressProc progress, void* user);
    std::int32_t UpdateCvtFirmware(TX_ProgressProc progress, void* user, const void* buffer,
                                   std::int32_t length);
    // The work of TX_UpdateCvtFirmware: the converter opened without attaching, updated, and
    // destroyed again with its port.
    static std::int32_t UpdateCvtFirmwareOnPort(std::int32_t length, const TX_CvtOpenParams* params,
                                                const void* buffer, TX_ProgressProc progress,
                                                void* user);
    // The controller boot loader's requests (any reply, and a reply of at least minLength):
    // 0 or the request's failure; port failures and cancellation are raised.
    std::int32_t SendProg(std::uint16_t serial, const TX_CvtWaitSettings* wait);
    std::int32_t SendNext(std::uint16_t serial, frame::Bytes* reply, std::size_t minLength,
                          const TX_CvtWaitSettings* wait);

    // Address changes, with the open controllers told.
    std::int32_t SetAddrBySnAndModel(std::uint16_t serial, std::uint8_t newAddress,
                                     std::int32_t model);
    void ChangeAddrAt(std::uint8_t oldAddress, std::uint8_t newAddress, std::int32_t model);
    std::int32_t SetCtrAddr(std::uint8_t oldAddress, std::uint8_t newAddress);

    std::int32_t SetWaitSettings(const TX_CvtWaitSettings* w);
    std::int32_t GetWaitSettings(TX_CvtWaitSettings* w) const;
    WaitSettings waitSettings() const;
    std::int32_t Clear();

    void AddController(ControllerLink* c);
    void RemoveController(ControllerLink* c);
    // The controller stop: the controller leaves the list; while the worker may be inside it, the
    // worker drops it and this waits until it has. On the worker thread itself (a callback
    // closed it) it is dropped at once.
    void DetachController(ControllerLink* c);
    // On the worker: the controller leaves the list and learns it (the last touch of it).
    void DropController(ControllerLink* c);

    // Notifications of the converter (TX_Cvt_FindNotification, TX_Cvt_ProcessMessages).
    virtual std::int32_t SetNotification(const TX_CvtNotifySettings* settings);
    std::int32_t ProcessMessages(TX_NotifyProc callback, void* user);
    std::int32_t GetScanCtrsState(std::int32_t* state);
    // Queues a converter notification when the mask asks for its kind.
    void Queue(std::int32_t kind, const void* data, std::size_t length);
    // Under the lock: starts the worker when the converter or a controller on it has settings
    // (raises TX_E_FAIL when it cannot), then wakes it.
    void StartOnDemand();
    // Under the lock: a running worker looks at everything again.
    void WakeWorker();
    bool onWorkerThread() const;

    // Takes the line lock; callers' operations watch the abort event, the worker's do not.
    class Locked {
    public:
        Locked(CQConverter& c, bool abortable = true);
        ~Locked();
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        CQConverter& c_;
    };

    std::int32_t cvtType() const { return type_; }
    // TX_CvtMode: the plain converter has none.
    virtual std::int32_t cvtMode() const { return TX_CvtModeNone; }
    void* port() const { return port_; }
    int ownAbortFd() const { return ownAbort_.fd(); }

protected:
    bool LastReleased() override;
    void Shutdown(bool closePort, std::uint32_t waitMs);

    // The worker thread: state shared with the converter, so that a worker left behind (not
    // ended within the stop's wait) sees it must end without touching the converter again.
    struct Worker {
        std::mutex mutex;
        bool run = true; // guarded by mutex
        ManualResetEvent wake;
        ManualResetEvent ended;
        bool running();
    };
    // What the worker carries from one pass to the next.
    struct PassState {
        bool error = false;      // a pass failed: sleep until woken
        bool input = false;      // port input was seen since the last pass
        bool portFailed = false; // not waited on before the next check
    };
    struct PassWait {
        std::uint32_t timeout = kInfinite;
        int inputFd = -1; // -1: the wake event alone
    };
    // The thread's body: one pass at a time, each holding a counted reference to the converter.
    static void ThreadProc(std::shared_ptr<Worker> worker, CQConverter* converter);
    PassWait ThreadPass(Worker& worker, PassState& pass);
    // One step of the line scan (idle while captured or without the scan bit).
    virtual void ThreadStep(std::uint32_t& nextWait);
    // Whether a scan pass may run now: the first, one asked for afresh, or one a scan period
    // after the last; otherwise nextWait is lowered to the rest of the period.
    bool ScanDue(std::uint32_t& nextWait, std::uint32_t period);
    // The line scan's search pass over the serial numbers and its step of the address poll.
    virtual void ScanLine(bool notify, bool resolveClashes);
    virtual std::int32_t PollLineAddr(bool* cycleComplete, bool notify, bool resolveClashes);
    // The scan an enumeration over the table runs first (without notifications).
    virtual std::int32_t RescanForEnum(bool resolveClashes);
    // The enumeration over the found-controller table.
    std::int32_t EnumFoundTable(TX_EnumCtrsProc callback, void* user, std::uint32_t flags);
    // A controller seen by a pass enters the table: found and changed are queued as asked.
    void NoteSeen(const TX_CtrScanInfo& record, bool firstPass, bool notify);
    // Entries a later pass did not see leave the table, announced as lost.
    void DropUnseen(bool notify);
    // A controller by its serial number: its information and the version reply at its address
    // (versionRead tells whether that came); nothing when the information fails.
    std::optional<TX_CtrScanInfo> ControllerBySerial(std::uint16_t serial, bool* versionRead);
    std::vector<std::uint16_t> SubDeviceSerials(std::uint16_t serial);
    void PollControllers(Worker& worker, std::uint32_t& nextWait, PassState& pass);
    void DropClosingControllers();
    // Input no exchange read: dropped, so the level-triggered wait does not wake for it again.
    void DiscardUnreadInput(PassState& pass);
    void DeliverOnWorker();
    void DeliverOnWindow();
    // Gives the worker up to waitMs to end; a worker that does not is left to end by itself.
    void StopWorker(std::uint32_t waitMs);
    // The stored settings with the per-call overrides applied.
    WaitSettings waitFor(const TX_CvtWaitSettings* w) const;
    WaitSettings defaultWait() const;
    // The frame reader of the protocol in use (ReadFrame and the exchange loop read with it).
    virtual std::optional<frame::Bytes> readFrame(std::size_t minLength, const WaitSettings& ws);
    // Whether a controller refused a command; the exchange loop then tries again.
    virtual bool Refused(const frame::Bytes& reply, const ctr::Request& command) const;
    // A converter-level request with the converter's wait settings.
    frame::Bytes InfoRequest(const ctr::CvtRequest& request);
    // The information requests by serial number, decoded, in the protocol in use.
    virtual ctr::CtrInfoReply InfoBySerial(std::uint16_t serial);
    virtual frame::Bytes InfoLine(std::uint16_t serial, std::int32_t line);
    // The frames the controller boot loader's dialogue travels in.
    virtual const fw::BootProtocol& bootProtocol() const { return fw::plainBoot(); }
    // How a step of a firmware dialogue ended: with `code` for good (a cancel, a failure that
    // ends the update) or to be tried again.
    struct DialogueEnd {
        std::int32_t code;
        bool final;
    };
    DialogueEnd BlockDialogue(std::uint16_t serial, const fw::Image& image, std::string_view text,
                              TX_ProgressProc progress, void* user);
    std::int32_t CheckNewFirmware(std::uint16_t serial);
    DialogueEnd CvtUpdateAttempt(const fw::ConverterImage& image, TX_ProgressProc progress,
                                 void* user);

    // The first open controller on the line that the predicate names takes the new address.
    template <class Match> void tellController(Match&& match, std::uint8_t newAddress);
    // The open controller of a serial number and model (serial number 0: at the old address)
    // takes the new address.
    void tellMoved(std::uint16_t serial, std::int32_t model, std::uint8_t oldAddress,
                   std::uint8_t newAddress);
    // The scan's clash step: entries at 0, 1 or a taken address move to free ones.
    void ResolveTableClashes(bool notify);
    // The address poll's pending move to a silent address.
    std::int32_t MovePending(std::uint8_t address, bool announce,
                             std::vector<TX_CtrScanChange>& changes);

    void* port_;
    std::int32_t type_ = 1;
    std::uint32_t speed_ = 19200;
    mutable std::mutex waitMutex_; // the settings change as one, never half applied
    WaitSettings wait_;
    ManualResetEvent ownAbort_;
    AbortableLock lock_;
    int inputFd_ = -1;
    bool firstWrite_ = false;
    std::vector<ControllerLink*> controllers_;
    std::int32_t capture_ = 0;

    // Notification state, under the lock.
    Notifier<TX_CvtNotifySettings> notify_;
    std::unique_ptr<FoundTable> found_;
    bool rescan_ = false;
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

} // namespace telvex
