// CQController and its model classes: a controller opened by address (or serial number) on a
// converter line, its memory, clock, modes and electric power.
#pragma once

#include "Converter.h"
#include "Sync.h"
#include "TxObject.h"
#include "telvex.h"

#include <atomic>
#include <memory>

namespace telvex {

constexpr std::uint32_t FeatureEmergencyUnlock = 0x1;
constexpr std::uint32_t FeaturePower = 0x2;

// What the version reply tells: memory size, capability flags, key and event capacities.
struct VersionInfo {
    std::uint32_t memorySize = 0;
    std::int32_t flags = 0;
    std::int32_t keyCapacity = 0;
    std::int32_t eventCapacity = 0;
};
VersionInfo DecodeVersionReply(const std::uint8_t* v5, std::int32_t model, std::uint16_t version);

// Dallas/Maxim CRC-8 (reflected polynomial 0x8C, initial 0).
std::uint8_t Crc8(const std::uint8_t* data, std::size_t length);
// Year of the clock's two BCD digits in the century window around the current year.
int ClockYear(std::uint8_t bcdYear, int currentYear);

class CQController : public TxObject, public ControllerLink {
public:
    static std::int32_t Open(CQConverter& converter, std::uint8_t address, std::uint16_t serial,
                             TX_CtrInfo* info, Ref<CQController>* out);
    ~CQController() override;

    // ControllerLink
    std::uint16_t serialNumber() const override { return serial_; }
    std::int32_t model() const override { return model_; }
    std::uint8_t address() const override { return address_.load(); }
    void SetAddr(std::uint8_t address) override { address_.store(address); }

    virtual void Close();
    virtual std::int32_t Init(TX_CtrInfo* info);
    std::int32_t GetInformation(TX_CtrInfo* info);
    std::int32_t SetNewAddress(std::uint8_t address);
    std::int32_t AssignAddr(std::uint8_t address);

    virtual std::int32_t ReadMem(std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                                 std::uint8_t count, std::uint8_t* buffer);
    virtual std::int32_t WriteMem(std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                                  const std::uint8_t* data, std::uint8_t count);
    std::int32_t ReadData(std::int32_t bank, std::int32_t address, std::int32_t count,
                          std::uint8_t* buffer, std::int32_t* read, TX_ProgressProc progress,
                          void* user);
    std::int32_t WriteData(std::int32_t bank, std::int32_t address, const std::uint8_t* data,
                           std::int32_t count, std::int32_t* written, TX_ProgressProc progress,
                           void* user);

    std::int32_t Request(std::uint8_t command, const std::uint8_t* data, std::int32_t length,
                         std::uint8_t* reply, std::int32_t replySize, std::int32_t* replyLength,
                         bool shortForm = false);

    std::int32_t GetClock(TX_CtrClock* clock);
    std::int32_t SetClock(const TX_CtrClock& clock);
    std::int32_t ReadLastKeyNum(TX_KeyNum* key);
    std::int32_t ReadRTCState(TX_CtrClock* clock, std::int32_t* writeIndex, std::int32_t* readIndex,
                              TX_KeyNum* key);
    std::int32_t ReadEventIdxs(std::int32_t* writeIndex, std::int32_t* readIndex);
    std::int32_t EnableEmergencyUnlocking(bool on);
    std::int32_t IsEmergencyUnlockingEnabled(TX_BOOL* on);

    std::int32_t readBlock() const { return readBlock_; }
    std::int32_t writeBlock() const { return writeBlock_; }
    std::int32_t flags() const { return flags_; }
    std::uint32_t features() const { return features_; }
    std::int32_t keyCapacity() const { return keyCapacity_; }
    std::int32_t eventCapacity() const { return eventCapacity_; }
    CQConverter& converter() const { return *converter_; }

    explicit CQController(Ref<CQConverter> converter);

protected:
    void fillClock(const std::uint8_t* b, TX_CtrClock* clock) const;
    void fillKey(const std::uint8_t* b, TX_KeyNum* key) const;
    // The event pointers of bytes 0-3 (write, read) as indexes, with invalid requested ones
    // written back as 0.
    std::int32_t eventIndexes(const std::uint8_t* raw, std::int32_t* writeIndex,
                              std::int32_t* readIndex);
    void buildInfoText(char16_t* text, std::int32_t size);

    Ref<CQConverter> converter_;
    std::atomic<std::uint8_t> address_{0};
    std::uint16_t serial_ = 0;
    std::uint16_t version_ = 0;
    std::int32_t model_ = 0;
    std::uint8_t type_ = 0;
    std::int32_t flags_ = 0;
    std::int32_t keyCapacity_ = 0;
    std::int32_t eventCapacity_ = 0;
    std::int32_t infoLines_ = 0;
    std::int32_t keyTop_[2] = {-1, -1};
    std::uint32_t features_ = 0;
    std::unique_ptr<ManualResetEvent> closing_;
    std::int32_t readBlock_ = 48;
    std::int32_t writeBlock_ = 48;
    bool closed_ = false;

    friend class CQControllerFactory;
};

class CLintorCtr final : public CQController {
public:
    using CQController::CQController;
};

class COmbrelNetCtr final : public CQController {
public:
    using CQController::CQController;
    std::int32_t Init(TX_CtrInfo* info) override;
    std::int32_t ReadElectroConfig(TX_CtrElectroConfig* config);
    std::int32_t WriteElectroConfig(const TX_CtrElectroConfig& config, bool full);

private:
    std::unique_ptr<TX_CtrElectroConfig> power_; // cache of the power configuration block
};

class CQ2mNetCtr : public CQController {
public:
    using CQController::CQController;
    std::int32_t Init(TX_CtrInfo* info) override;
};

class CQ2mNetXlCtr final : public CQ2mNetCtr {
public:
    using CQ2mNetCtr::CQ2mNetCtr;
};

class CDorvelNetCtr final : public CQController {
public:
    using CQController::CQController;
};

class CQ4Ctr final : public CQController {
public:
    using CQController::CQController;
};

class CGenericCtr final : public CQController {
public:
    using CQController::CQController;
};

} // namespace telvex
