// What each controller model is and what it offers, decided in one place: the model of a type
// byte, and from the model and its firmware version the memory commands, the transfer block,
// the features and the gated operations.
#pragma once

#include "CtrCommands.h"

#include <cstdint>

namespace telvex {

// Feature flags of a controller (never exported).
constexpr std::uint32_t FeatureEmergencyUnlock = 0x1;
constexpr std::uint32_t FeaturePower = 0x2;

// Operations only some models offer; the others refuse them with TX_E_NOINTERFACE.
enum class Gate { EmergencyUnlock, Power, FireAndSecurity };

struct MemoryCommands {
    std::uint8_t read;
    std::uint8_t write;
};

struct Capabilities {
    MemoryCommands memory{};
    std::int32_t block = ctr::kBlockShort; // bytes of one memory transfer, read and write
    std::uint32_t features = 0;
    bool fireAndSecurity = false; // the fire and security modes
    bool keyBanks = false;        // keys in two banks, interleaved or one per pass direction
    bool offers(Gate gate) const;
};

// For a model and its version (major number in the low byte) on a plain converter.
Capabilities CapabilitiesOf(std::int32_t model, std::uint16_t version);
// The transfer block of a model through a converter of a type and mode: models 5 and 8 take
// smaller blocks through a type-2 converter in its advanced mode.
std::int32_t BlockThrough(std::int32_t model, std::int32_t block, std::int32_t cvtType,
                          std::int32_t cvtMode);
// The memory commands alone (the address change of a controller not opened needs them).
MemoryCommands MemoryCommandsOf(std::int32_t model);

// Model from the type byte and the memory size of the version reply; 0 for an unknown type.
std::int32_t ModelOfType(std::uint8_t type, std::uint32_t memorySize);
std::int32_t ModelOf(std::uint8_t type, const ctr::VersionBytes& version);

// What the version reply tells about a controller of a model: flags and capacities.
struct VersionInfo {
    std::uint32_t memorySize = 0;
    std::int32_t flags = 0;
    std::int32_t keyCapacity = 0;
    std::int32_t eventCapacity = 0;
};
VersionInfo DecodeVersionReply(const ctr::VersionBytes& v, std::int32_t model,
                               std::uint16_t version);
// The same from a memory size and the flags that come with it (a version reply's, or the ones an
// advanced converter reports for a controller).
VersionInfo CapacitiesOf(const ctr::VersionReply& memory, std::int32_t model,
                         std::uint16_t version);

// The record of a controller found on a line: the model from the type byte and the memory, the
// capacities and flags as the controller object derives them, and the version reply's fifth
// byte.
TX_CtrScanInfo ScanRecord(std::uint8_t type, std::uint8_t address, std::uint16_t serial,
                          std::uint16_t version, const ctr::VersionReply& memory,
                          std::int32_t versionByte5);
// What is known without a version reply: type, address, serial number and version alone.
TX_CtrScanInfo BareScanRecord(std::uint8_t type, std::uint8_t address, std::uint16_t serial,
                              std::uint16_t version);

} // namespace telvex
