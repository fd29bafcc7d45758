// CQConverter: one open port with a plain-protocol converter on it, the lock that serializes the
// line, the wait settings of every exchange, and the controllers opened on the line.
#pragma once

#include "FrameCodec.h"
#include "Sync.h"
#include "TxObject.h"
#include "telvex.h"

#include <memory>
#include <mutex>
#include <vector>

namespace telvex {

// What the converter needs of a controller opened on it: identity for address changes.
class ControllerLink {
public:
    virtual std::uint16_t serialNumber() const = 0;
    virtual std::int32_t model() const = 0;
    virtual std::uint8_t address() const = 0;
    virtual void SetAddr(std::uint8_t address) = 0;

protected:
    ~ControllerLink() = default;
};

// Stored wait settings; abortFd < 0 never happens once stored (the own event is the default).
struct WaitSettings {
    std::uint32_t replyTimeout = 1500;
    std::int32_t tries = 3;
    int abortFd = -1;
    std::int32_t checkPeriod = -1;
};

// Per-call overrides: zero values keep the converter's.
struct WaitOverride {
    std::uint32_t replyTimeout = 0;
    std::int32_t tries = 0;
    int abortFd = 0;
    std::int32_t checkPeriod = 0;
    static WaitOverride from(const TX_CvtWaitSettings* w);
};

// Converter type -> protocol text probe (the text-protocol converters); a seam until they are
// built. Arguments: port, tries, reply timeout, abort descriptor, check period, extra probe time.
struct ProbeResult {
    std::int32_t cvtType = 0;
    std::uint16_t serial = 0;
    std::uint32_t version = 0;
    std::int32_t mode = 0;
};
extern std::int32_t (*probeTextConverter)(void* port, const WaitSettings& wait,
                                          std::uint32_t extraMs, ProbeResult* out);

class CQConverter : public TxObject {
public:
    // Open with the fall-backs between the protocols; attach for TX_Cvt_Open.
    static std::int32_t Open(const TX_CvtOpenParams& params, bool attach, TX_CvtInfo* info,
                             Ref<CQConverter>* out);

    explicit CQConverter(void* port);
    ~CQConverter() override;

    virtual std::int32_t Close(std::uint32_t waitMs);
    // Hands the port out when the caller's reference (held by `self`) is the only one.
    static std::int32_t DetachPort(Ref<CQConverter> self, void** port);
    virtual std::int32_t Attach(TX_CvtInfo* info);
    virtual std::int32_t GetInformation(TX_CvtInfo* info);
    std::int32_t SetCapture();
    std::int32_t ReleaseCapture();
    std::int32_t captureCount() const;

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
    virtual std::int32_t SetCtrAddrBySn(std::uint16_t serial, std::uint8_t address);
    virtual void UpdateFoundAddr(std::uint16_t serial, std::int32_t model, std::uint8_t oldAddress,
                                 std::uint8_t newAddress);
    virtual std::int32_t WriteFrame(const std::uint8_t* payload, std::size_t length);
    virtual std::int32_t ReadFrame(frame::Bytes* payload, std::size_t minLength,
                                   const WaitOverride* wait);
    virtual void ClearPort();
    // shortForm matters to advanced-mode converters only.
    virtual std::int32_t CtrRequest(std::uint8_t address, std::uint8_t command,
                                    const std::uint8_t* data, std::int32_t dataLength,
                                    std::uint8_t* reply, std::int32_t replySize,
                                    std::int32_t minData, std::int32_t* replyLength,
                                    const WaitOverride* wait, bool shortForm = false);

    // Exchange with retries: write, read, clear and repeat on no answer.
    std::int32_t Exchange(const std::uint8_t* request, std::size_t length, frame::Bytes* reply,
                          std::size_t minLength, const WaitOverride* wait);
    // TRUE when input waits before the timeout; raises cvt_cancelled on the abort event.
    bool WaitInput(std::uint32_t* count, std::uint32_t timeout, int abortFd,
                   std::int32_t checkPeriod);

    std::int32_t MemoryWrite(std::uint8_t address, std::uint8_t bank, std::uint8_t page,
                             std::uint16_t memAddress, const std::uint8_t* data, std::uint8_t n,
                             std::uint8_t command);
    std::int32_t SetAddrBySnAndModel(std::uint16_t serial, std::uint8_t newAddress,
                                     std::int32_t model);
    std::int32_t ChangeAddrAt(std::uint8_t oldAddress, std::uint8_t newAddress, std::int32_t model);
    std::int32_t SetCtrAddr(std::uint8_t oldAddress, std::uint8_t newAddress);

    std::int32_t SetWaitSettings(const TX_CvtWaitSettings& w);
    void GetWaitSettings(TX_CvtWaitSettings* w) const;
    WaitSettings waitSettings() const;
    std::int32_t Clear();

    void AddController(ControllerLink* c);
    void RemoveController(ControllerLink* c);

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
    void* port() const { return port_; }
    int ownAbortFd() const { return ownAbort_.fd(); }

protected:
    void Shutdown(bool closePort);
    std::int32_t InfoRequest(const std::uint8_t* request, std::size_t length, frame::Bytes* reply,
                             std::size_t minLength);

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
};

// The memory commands of a model; the address change and the memory access both use it.
struct MemoryCommands {
    std::uint8_t read;
    std::uint8_t write;
};
MemoryCommands MemoryCommandsOf(std::int32_t model);

// Model from the type byte and the memory size of the version reply; 0 for an unknown type.
std::int32_t ModelOfType(std::uint8_t type, std::uint32_t memorySize);
std::uint32_t MemorySizeOfVersion(const std::uint8_t* version5);

} // namespace telvex
