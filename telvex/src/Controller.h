// CQController and its model classes: a controller opened by address (or serial number) on a
// converter line, its memory, clock, modes, electric power and notifications. Each operation
// builds its request with the command codec (CtrCommands.h), asks the capabilities
// (CtrModels.h) whether the model offers it, and raises tx_error on failure; results returned
// are 0 or informational.
#pragma once

#include "Converter.h"
#include "CtrCommands.h"
#include "CtrModels.h"
#include "Notify.h"
#include "Sync.h"
#include "TxObject.h"
#include "telvex.h"

#include <atomic>
#include <memory>

namespace telvex {

class CQController : public TxObject, public ControllerLink {
public:
    // The opening dialogue, all under the converter's lock; the new object holds one reference.
    static Ref<CQController> Open(CQConverter& converter, std::uint8_t address,
                                  std::uint16_t serial, TX_CtrInfo* info);
    ~CQController() override;

    // ControllerLink
    std::uint16_t serialNumber() const override { return serial_; }
    std::int32_t model() const override { return model_; }
    std::uint8_t address() const override { return address_.load(); }
    // The converter moved the controller: it takes the address and announces it.
    void SetAddr(std::uint8_t address) override;
    bool hasNotification() const override { return notify_.settings() != nullptr; }
    void QueuePollError(std::int32_t code) override;
    // The worker's visit: drop when closing, deliver what waits, check when the period is up.
    void Poll(std::uint32_t& nextWait, bool input) override;
    void signalDropped() override;
    void waitDropped() override;

    virtual void Close();
    virtual std::int32_t Init(TX_CtrInfo* info);
    std::int32_t GetInformation(TX_CtrInfo* info);
    std::int32_t SetNewAddress(std::uint8_t address);
    std::int32_t AssignAddr(std::uint8_t address);

    // Notifications (TX_Ctr_FindNotification, TX_Ctr_ProcessMessages).
    std::int32_t FindNotification(const TX_CtrNotifySettings* settings);
    std::int32_t ProcessMessages(TX_NotifyProc callback, void* user);

    // One command through the converter's controller request: the reply data.
    frame::Bytes Execute(const ctr::Request& request);

    // Memory (the memory commands of the model).
    virtual frame::Bytes ReadMem(std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                                 std::uint8_t count);
    virtual void WriteMem(std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                          const std::uint8_t* data, std::uint8_t count);
    std::int32_t ReadData(std::int32_t bank, std::int32_t address, std::int32_t count,
                          std::uint8_t* buffer, std::int32_t* read, TX_ProgressProc progress,
                          void* user);
    std::int32_t WriteData(std::int32_t bank, std::int32_t address, const std::uint8_t* data,
                           std::int32_t count, std::int32_t* written, TX_ProgressProc progress,
                           void* user);

    // Lock times, time zones and keys of banks 0 and 1 (CtrKeys.cpp). Zones and lock times take
    // the lock per request; key operations hold it from their first top read to their last write.
    std::int32_t ReadLockTimes(std::int32_t* open, std::int32_t* let, std::int32_t* maximum,
                               std::int32_t bank);
    virtual std::int32_t WriteLockTimes(std::uint32_t mask, std::int32_t open, std::int32_t let,
                                        std::int32_t maximum, std::int32_t bank);
    std::int32_t ReadTimeZones(std::int32_t start, TX_CtrTimeZone* zones, std::int32_t count,
                               TX_ProgressProc progress, void* user, std::int32_t bank);
    virtual std::int32_t WriteTimeZones(std::int32_t start, const TX_CtrTimeZone* zones,
                                        std::int32_t count, TX_ProgressProc progress, void* user,
                                        std::int32_t bank);
    std::int32_t EnumTimeZones(std::int32_t start, TX_EnumZoneProc callback, void* user,
                               std::int32_t bank);
    std::int32_t ReadKeys(std::int32_t start, TX_CtrKey* keys, std::int32_t count,
                          TX_ProgressProc progress, void* user, std::int32_t bank);
    virtual std::int32_t WriteKeys(std::int32_t start, const TX_CtrKey* keys, std::int32_t count,
                                   TX_ProgressProc progress, void* user, std::int32_t bank,
                                   bool updateTop);
    virtual std::int32_t ClearKeys(std::int32_t start, std::int32_t count, TX_ProgressProc progress,
                                   void* user, std::int32_t bank, bool updateTop);
    // One bank's top, or on interleaved controllers the top of the combined list.
    std::int32_t GetKeyTopIndex(std::int32_t* top, std::int32_t bank);
    std::int32_t EnumKeys(std::int32_t start, TX_EnumRecordProc callback, void* user,
                          std::int32_t bank);
    // The key top index of one bank, where its used records end (the notification poll's too),
    // and its change.
    std::int32_t KeyTopIndex(std::uint8_t bank);
    void WriteKeyTop(std::uint8_t bank, std::int32_t index);

    // Single commands.
    std::int32_t OpenLock(std::int32_t lock);
    std::int32_t CloseLock();
    std::int32_t ReadRegs(std::uint8_t reg, std::uint8_t count, void* buffer);
    std::int32_t ReadPorts(void* buffer4);
    std::int32_t ControlDevices(std::int32_t device, std::int32_t time);

    // Clock and clock memory.
    std::int32_t GetClock(TX_CtrClock* clock);
    std::int32_t SetClock(const TX_CtrClock* clock);
    std::int32_t ReadLastKeyNum(TX_KeyNum* key);
    std::int32_t ReadRTCState(TX_CtrClock* clock, std::int32_t* writeIndex, std::int32_t* readIndex,
                              TX_KeyNum* key);
    std::int32_t ReadEventIdxs(std::int32_t* writeIndex, std::int32_t* readIndex);

    // Events: the ring in bank 2, its pointers, the records' decoders (CtrEvents.cpp).
    std::int32_t WriteEventIdxs(std::uint32_t mask, std::int32_t writeIndex,
                                std::int32_t readIndex);
    std::int32_t ReadEvents(std::int32_t start, TX_CtrEvent* events, std::int32_t count,
                            TX_ProgressProc progress, void* user);
    std::int32_t EnumEvents(std::int32_t start, std::int32_t count, TX_EnumRecordProc callback,
                            void* user);
    std::int32_t DecodePassEvent(const std::uint8_t* event, std::uint8_t* time5,
                                 std::int32_t* direction, std::int32_t* keyIndex,
                                 std::int32_t* bank) const;
    std::int32_t DecodeEcEvent(const std::uint8_t* event, std::uint8_t* time5,
                               std::int32_t* subEvent, std::int32_t* flags) const;
    std::int32_t DecodeUnkKeyEvent(const std::uint8_t* event, TX_KeyNum* key) const;
    std::int32_t DecodeFireEvent(const std::uint8_t* event, std::uint8_t* time5,
                                 std::int32_t* subEvent, std::int32_t* flags) const;
    std::int32_t DecodeSecurEvent(const std::uint8_t* event, std::uint8_t* time5,
                                  std::int32_t* subEvent, std::int32_t* flags) const;
    std::int32_t DecodeModeEvent(const std::uint8_t* event, std::uint8_t* time5, std::int32_t* mode,
                                 std::int32_t* source) const;
    std::int32_t EnableEmergencyUnlocking(bool on);
    std::int32_t IsEmergencyUnlockingEnabled(TX_BOOL* on);

    // Modes.
    std::int32_t SetFireMode(bool on);
    std::int32_t GetFireInfo(std::int32_t* v0, std::int32_t* v1, std::int32_t* v2,
                             std::int32_t* v3);
    std::int32_t SetFireConfig(std::int32_t first, std::int32_t second, std::int32_t* out0,
                               std::int32_t* out1);
    std::int32_t SetSecurMode(std::int32_t mode);
    std::int32_t GetSecurInfo(std::int32_t* v0, std::int32_t* v1, std::int32_t* v2);
    std::int32_t SetSecurConfig(std::int32_t first, std::int32_t second, std::int32_t* out0);
    std::int32_t SetCtrMode(std::int32_t mode);
    std::int32_t GetCtrModeInfo(std::int32_t* mode, std::int32_t* flags);

    // Electric power.
    std::int32_t ReadElectroConfig(TX_CtrElectroConfig* config);
    std::int32_t WriteElectroConfig(const TX_CtrElectroConfig* config, bool full);
    std::int32_t GetElectroState(TX_CtrElectroState* state);
    std::int32_t SetElectroPower(bool on);

    std::uint32_t features() const { return caps_.features; }
    std::int32_t flags() const { return flags_; }
    std::int32_t keyCapacity() const { return keyCapacity_; }
    // Key records of one bank: on interleaved controllers half the key capacity.
    std::int32_t keyBankCapacity() const;
    std::int32_t blockSize() const { return caps_.block; }
    std::int32_t eventCapacity() const { return eventCapacity_; }
    CQConverter& converter() const { return *converter_; }

    explicit CQController(Ref<CQConverter> converter);

protected:
    // Closed; released by a callback of its own delivery on the worker, it is destroyed when
    // that delivery returns.
    bool LastReleased() override;
    // The check of a poll: new events, clock drift, key tops; queues what changed.
    void StateCheck();
    // Queues a notification of a kind when the mask has its bit (under the converter's lock).
    void Queue(std::int32_t kind, std::uint32_t bit, const void* data, std::size_t length);
    void Deliver(DeliveryPath path);
    void ResetDrift();

    // Raises TX_E_NOINTERFACE when the model does not offer the operation; then, for a record
    // the operation needs, TX_E_INVALIDARG when it is null (the model is looked at first).
    void require(Gate gate) const;
    void require(Gate gate, const void* record) const;
    // The cached power configuration; only the model with power keeps one.
    virtual TX_CtrElectroConfig& powerCache();
    // The event pointers of clock-memory bytes 8-11 as indexes; an invalid pointer asked for is
    // given as 0 and only it is written back, as 0 (the other may have moved meanwhile).
    void eventIndexes(const std::uint8_t* raw, std::int32_t* writeIndex, std::int32_t* readIndex);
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
    Capabilities caps_;
    std::unique_ptr<ManualResetEvent> dropped_; // the worker dropped it from the list
    bool closed_ = false;

    // Notification state, under the converter's lock.
    Notifier<TX_CtrNotifySettings> notify_;
    bool checked_ = false; // the first poll after the settings checks at once
    std::uint32_t lastCheck_ = 0;
    bool lastFailed_ = false;                     // the last check raised a failure
    std::atomic<std::thread::id> deliveringOn_{}; // the worker, while it delivers on its poll
    bool releasedInDelivery_ = false;             // on the worker only
    bool driftBeyond_ = false;

    friend class CQControllerFactory;
};

// The hotel event needs no controller (TX_DecodeHotelEvent takes no handle).
std::int32_t DecodeHotelEvent(const std::uint8_t* event, std::uint8_t* time5, std::int32_t* mode,
                              std::int32_t* subEvent, std::int32_t* flags);

class CLintorCtr final : public CQController {
public:
    using CQController::CQController;
};

class COmbrelNetCtr final : public CQController {
public:
    using CQController::CQController;
    // With power, the configuration is read into the cache: a failure fails the open.
    std::int32_t Init(TX_CtrInfo* info) override;
    // With power, nothing at all while the converter is captured.
    void Poll(std::uint32_t& nextWait, bool input) override;
    // With power, zone 6 of bank 0 goes into the power configuration block.
    std::int32_t WriteTimeZones(std::int32_t start, const TX_CtrTimeZone* zones, std::int32_t count,
                                TX_ProgressProc progress, void* user, std::int32_t bank) override;

protected:
    TX_CtrElectroConfig& powerCache() override;

private:
    std::unique_ptr<TX_CtrElectroConfig> power_;
};

class CQ2mNetCtr : public CQController {
public:
    using CQController::CQController;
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
