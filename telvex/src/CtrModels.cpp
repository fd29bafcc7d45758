/*
 * Turns the type byte, firmware version and memory size of a controller into a model number, then
 * into memory commands, block size, features and capacities. ScanRecord shows the whole path:
 * ModelOfType picks the model, CapacitiesOf asks CapabilitiesOf about that model and version, and
 * the results fill the record. The functions keep no state, so a result depends on the arguments
 * alone.
 */
#include "CtrModels.h"

#include "telvex.h"

namespace telvex {

namespace {
// From version 2.5 on.
bool fromTwoFive(std::uint8_t major, std::uint8_t minor) {
    // The parts compare as numbers, not as a decimal: 2.10 passes because 10 >= 5, and 3.0 passes
    // on its major number alone.
    return major > 2 || (major == 2 && minor >= 5);
}
} // namespace

bool Capabilities::offers(Gate gate) const {
    switch (gate) {
    case Gate::EmergencyUnlock:
        return features & FeatureEmergencyUnlock;
    case Gate::Power:
        return features & FeaturePower;
    case Gate::FireAndSecurity:
        return fireAndSecurity;
    }
    // Reached only by a value outside the enumerators, which is then refused.
    return false;
}

Capabilities CapabilitiesOf(std::int32_t model, std::uint16_t version) {
    // Version 0x0502 gives major 2 and minor 5.
    const std::uint8_t major = version & 0xFF, minor = version >> 8;
    Capabilities c;
    c.memory = {ctr::kCmdReadMem, ctr::kCmdWriteMem};
    switch (model) {
    case CtrModelOmbrelNet:
        c.block = ctr::kBlockLong;
        if (fromTwoFive(major, minor))
            c.features |= FeatureEmergencyUnlock;
        // An exact match, unlike the test above: version 4.0 gets emergency unlocking but not
        // power.
        if (major == 3)
            c.features |= FeaturePower;
        break;
    case CtrModelQ2mNet:
    case CtrModelQ2mNetXl:
        // Version 1.5 still gets the short block, 1.6 the long one.
        c.block = major == 0 || (major == 1 && minor <= 5) ? ctr::kBlockShort : ctr::kBlockLong;
        if (fromTwoFive(major, minor))
            c.features |= FeatureEmergencyUnlock;
        break;
    case CtrModelQ4:
        c.block = ctr::kBlockLong;
        break;
    case CtrModelDorvelNet:
        c.block = ctr::kBlockDorvel;
        c.keyBanks = true;
        c.fireAndSecurity = true; // model 5 only: model 8 is refused like every other
        break;
    case CtrModelDorvelNet2:
        c.block = ctr::kBlockDorvel;
        c.keyBanks = true;
        break;
    default: // Lintor, the generic controller and a model not known yet
        c.memory = {ctr::kCmdReadMemLintor, ctr::kCmdWriteMemLintor};
        c.block = ctr::kBlockShort;
    }
    return c;
}

std::int32_t BlockThrough(std::int32_t model, std::int32_t block, std::int32_t cvtType,
                          std::int32_t cvtMode) {
    const bool dorvel = model == CtrModelDorvelNet || model == CtrModelDorvelNet2;
    // The advanced block replaces whatever block was passed in; in every other case that block
    // comes back unchanged.
    return dorvel && cvtType == 2 && cvtMode == TX_CvtModeAdvanced ? ctr::kBlockDorvelAdvanced
                                                                   : block;
}

MemoryCommands MemoryCommandsOf(std::int32_t model) {
    // Version 0 will do because CapabilitiesOf picks the commands by model alone; a command that
    // depended on the version would need it passed here.
    return CapabilitiesOf(model, 0).memory;
}

std::int32_t ModelOfType(std::uint8_t type, std::uint32_t memorySize) {
    switch (type) {
    case 0x21:
        return CtrModelLintor;
    case 0x24:
        return CtrModelOmbrelNet;
    case 0x25:
        // The two models share a type byte, so only the memory size separates them: 65535 bytes
        // gives the first, 65536 the second.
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

std::int32_t ModelOf(std::uint8_t type, const ctr::VersionBytes& version) {
    return ModelOfType(type, ctr::decodeVersion(version).memorySize);
}

VersionInfo DecodeVersionReply(const ctr::VersionBytes& v, std::int32_t model,
                               std::uint16_t version) {
    return CapacitiesOf(ctr::decodeVersion(v), model, version);
}

VersionInfo CapacitiesOf(const ctr::VersionReply& memory, std::int32_t model,
                         std::uint16_t version) {
    VersionInfo r;
    r.memorySize = memory.memorySize;
    r.flags = memory.flags;
    // A controller that reports no memory (or less than the header) has no room for keys; the
    // unsigned subtraction would otherwise wrap to a huge capacity.
    std::uint32_t keyBytes =
        r.memorySize > ctr::kKeyRecordsAt ? r.memorySize - ctr::kKeyRecordsAt : 0;
    // A partial record at the end is dropped: 4100 bytes hold 1025 short keys or 512 long ones.
    r.keyCapacity = static_cast<std::int32_t>(keyBytes / ((r.flags & CtrFlagShortKeys) ? 4 : 8));
    const Capabilities caps = CapabilitiesOf(model, version);
    if (caps.keyBanks) {
        // Interleaved and per-direction banks exclude each other, so one flag is cleared or set
        // according to the other. The doubled count matches decodePassEvent, which numbers an
        // interleaved list in half-record steps.
        if (r.flags & CtrFlagInterleaved) {
            r.keyCapacity *= 2;
            r.flags &= ~CtrFlagDirBanks;
        } else {
            r.flags |= CtrFlagDirBanks;
        }
    }
    r.eventCapacity = static_cast<std::int32_t>(r.memorySize / ctr::kEventRecordBytes);
    if (caps.offers(Gate::Power))
        r.flags |= CtrFlagPower;
    return r;
}

TX_CtrScanInfo BareScanRecord(std::uint8_t type, std::uint8_t address, std::uint16_t serial,
                              std::uint16_t version) {
    TX_CtrScanInfo r{};
    r.typeByte = type;
    r.address = address;
    r.serialNumber = serial;
    r.version = version;
    return r;
}

TX_CtrScanInfo ScanRecord(std::uint8_t type, std::uint8_t address, std::uint16_t serial,
                          std::uint16_t version, const ctr::VersionReply& memory,
                          std::int32_t versionByte5) {
    TX_CtrScanInfo r = BareScanRecord(type, address, serial, version);
    r.model = ModelOfType(type, memory.memorySize);
    // Needs r.model from the line above, since the key banks and the power flag depend on the
    // model.
    const VersionInfo v = CapacitiesOf(memory, r.model, version);
    r.keyCapacity = v.keyCapacity;
    r.eventCapacity = v.eventCapacity;
    r.flags = v.flags;
    r.versionByte5 = versionByte5;
    return r;
}

} // namespace telvex
