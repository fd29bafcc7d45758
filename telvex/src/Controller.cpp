#include "Controller.h"

#include "TxLib.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace telvex {

namespace {

std::uint8_t toBcd(unsigned v) {
    return static_cast<std::uint8_t>((v & 0xFF) + ((v & 0xFF) / 10) * 6);
}
unsigned fromBcd(std::uint8_t b) {
    return (b >> 4) * 10u + (b & 0x0F);
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int daysIn(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

int currentLocalYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Windows-1251, the code page of the controllers' Russian information lines.
char16_t fromAnsi(std::uint8_t c) {
    if (c < 0x80)
        return c;
    if (c >= 0xC0)
        return static_cast<char16_t>(0x0410 + (c - 0xC0));
    if (c == 0xA8)
        return u'Ё';
    if (c == 0xB8)
        return u'ё';
    return c; // the few other signs of the code page are shown as their Latin-1 neighbours
}

} // namespace

VersionInfo DecodeVersionReply(const std::uint8_t* v, std::int32_t model, std::uint16_t version) {
    VersionInfo r;
    r.memorySize = (v[0] >> 4) * 8192u;
    bool b2bit8 = v[2] & 0x08;
    if ((b2bit8 && (v[1] & 0x0F) == 1) || (!b2bit8 && (v[1] >> 4) == 1))
        r.flags |= CtrFlagReversedKeys;
    if (v[2] & 0x01)
        r.flags |= CtrFlagInterleaved;
    if (v[2] & 0x02)
        r.flags |= CtrFlagShortKeys;
    if (v[2] & 0x04)
        r.flags |= CtrFlag20;
    if (v[2] & 0x08)
        r.flags |= CtrFlag40;
    // A controller that reports no memory (or less than the header) has no room for keys; the
    // unsigned subtraction would otherwise wrap to a huge capacity.
    std::uint32_t keyBytes = r.memorySize > 192 ? r.memorySize - 192 : 0;
    r.keyCapacity = static_cast<std::int32_t>(keyBytes / ((r.flags & CtrFlagShortKeys) ? 4 : 8));
    if (model == CtrModelDorvelNet || model == CtrModelDorvelNet2) {
        if (r.flags & CtrFlagInterleaved) {
            r.keyCapacity *= 2;
            r.flags &= ~CtrFlagDirBanks;
        } else {
            r.flags |= CtrFlagDirBanks;
        }
    }
    r.eventCapacity = static_cast<std::int32_t>(r.memorySize / 8);
    if (model == CtrModelOmbrelNet && (version & 0xFF) == 3)
        r.flags |= CtrFlagPower;
    return r;
}

std::uint8_t Crc8(const std::uint8_t* data, std::size_t length) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t b = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            bool mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

int ClockYear(std::uint8_t bcdYear, int currentYear) {
    int y = static_cast<int>(fromBcd(bcdYear));
    int year = (currentYear / 100) * 100 + y;
    if (y > currentYear % 100 + 50)
        year -= 100;
    return year;
}

CQController::CQController(Ref<CQConverter> converter) : converter_(std::move(converter)) {}

CQController::~CQController() {
    Close();
}

void CQController::Close() {
    if (closed_)
        return;
    closed_ = true;
    // No worker thread polls the controllers yet, so the controller leaves the list itself.
    converter_->RemoveController(this);
}

class CQControllerFactory {
public:
    static CQController* make(std::int32_t model, Ref<CQConverter> c) {
        switch (model) {
        case CtrModelLintor:
            return new CLintorCtr(std::move(c));
        case CtrModelOmbrelNet:
            return new COmbrelNetCtr(std::move(c));
        case CtrModelQ2mNet:
            return new CQ2mNetCtr(std::move(c));
        case CtrModelQ2mNetXl:
            return new CQ2mNetXlCtr(std::move(c));
        case CtrModelDorvelNet:
        case CtrModelDorvelNet2:
            return new CDorvelNetCtr(std::move(c));
        case CtrModelGeneric:
            return new CGenericCtr(std::move(c));
        case CtrModelQ4:
            return new CQ4Ctr(std::move(c));
        default:
            return nullptr;
        }
    }
};

std::int32_t CQController::Open(CQConverter& cvt, std::uint8_t address, std::uint16_t serial,
                                TX_CtrInfo* info, Ref<CQController>* out) {
    CQConverter::Locked lock(cvt);
    std::uint8_t type = 0;
    std::uint16_t version = 0;
    std::int32_t lines = 0;
    std::uint8_t v[5] = {};
    auto versionQuery = [&](std::uint8_t at) {
        std::memset(v, 0, sizeof v);
        return cvt.CtrRequest(at, 9, nullptr, 0, v, 5, 4, nullptr, nullptr);
    };
    std::int32_t r;
    if (address == 255) {
        r = cvt.GetCtrInfoBySn(serial, &type, &address, &version, &lines, nullptr);
        if (r < 0)
            return r;
        r = versionQuery(address);
        if (r < 0)
            return r;
    } else {
        r = versionQuery(address);
        if (r < 0)
            return r;
        r = cvt.GetCtrInfoNorm(address, &type, &serial, &version, &lines, nullptr, nullptr, 0,
                               nullptr);
        if (r < 0)
            return r;
    }
    std::int32_t model = ModelOfType(type, MemorySizeOfVersion(v));
    if (model == CtrModelUnknown)
        return TX_E_FAIL;
    VersionInfo vi = DecodeVersionReply(v, model, version);

    Ref<CQController> c =
        Ref<CQController>(CQControllerFactory::make(model, Ref<CQConverter>(&cvt)));
    c->model_ = model;
    c->type_ = type;
    c->address_ = address;
    c->serial_ = serial;
    c->version_ = version;
    c->flags_ = vi.flags;
    c->keyCapacity_ = vi.keyCapacity;
    c->eventCapacity_ = vi.eventCapacity;
    c->infoLines_ = lines;
    std::int32_t block = 48;
    switch (model) {
    case CtrModelOmbrelNet:
    case CtrModelQ2mNet:
    case CtrModelQ2mNetXl:
    case CtrModelQ4:
        block = 92;
        break;
    case CtrModelDorvelNet:
    case CtrModelDorvelNet2:
        block = 96;
        break; // 88 only on an advanced-mode converter
    default:
        block = 48;
    }
    c->readBlock_ = c->writeBlock_ = block;
    cvt.AddController(c.get());
    r = c->Init(info);
    if (r < 0)
        return r; // releasing the object takes it off the list again
    *out = std::move(c);
    return r;
}

std::int32_t CQController::Init(TX_CtrInfo* info) {
    closing_ = std::make_unique<ManualResetEvent>();
    keyTop_[0] = keyTop_[1] = -1;
    if (info)
        return GetInformation(info);
    return 0;
}

std::int32_t CQ2mNetCtr::Init(TX_CtrInfo* info) {
    std::uint8_t major = version_ & 0xFF, minor = version_ >> 8;
    if (major == 0 || (major == 1 && minor <= 5))
        readBlock_ = writeBlock_ = 48;
    if (major > 2 || (major == 2 && minor >= 5))
        features_ |= FeatureEmergencyUnlock;
    return CQController::Init(info);
}

std::int32_t COmbrelNetCtr::Init(TX_CtrInfo* info) {
    std::uint8_t major = version_ & 0xFF, minor = version_ >> 8;
    if (major > 2 || (major == 2 && minor >= 5))
        features_ |= FeatureEmergencyUnlock;
    if (major == 3)
        features_ |= FeaturePower;
    std::int32_t r = CQController::Init(info);
    if (r < 0 || !(features_ & FeaturePower))
        return r;
    if (!power_)
        power_ = std::make_unique<TX_CtrElectroConfig>();
    TX_CtrElectroConfig ignored;
    std::int32_t pr = ReadElectroConfig(&ignored);
    return pr < 0 ? pr : r;
}

void CQController::buildInfoText(char16_t* text, std::int32_t size) {
    std::string work(static_cast<std::size_t>(size), '\0');
    std::int32_t remaining = size;
    std::size_t pos = 0;
    for (std::int32_t i = 0; remaining >= 2 && i < infoLines_; ++i) {
        std::int32_t n = 0;
        if (converter_->GetCtrInfoLine(serial_, i, work.data() + pos, remaining, &n) < 0)
            break;
        pos += static_cast<std::size_t>(n);
        remaining -= n;
        if (remaining >= 2) {
            work[pos++] = '\r';
            work[pos++] = '\n';
            remaining -= 2;
        }
    }
    std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(size - remaining),
                                             static_cast<std::size_t>(size - 1));
    for (std::size_t i = 0; i < used; ++i)
        text[i] = fromAnsi(static_cast<std::uint8_t>(work[i]));
    text[used] = 0;
}

std::int32_t CQController::GetInformation(TX_CtrInfo* info) {
    if (!info)
        return TX_E_INVALIDARG;
    info->model = model_;
    info->typeByte = type_;
    info->address = address_;
    info->serialNumber = serial_;
    info->version = version_;
    info->infoLineCount = infoLines_;
    info->keyCapacity = keyCapacity_;
    info->eventCapacity = eventCapacity_;
    info->flags = flags_;
    info->readBlock8 = readBlock_ / 8;
    info->writeBlock8 = writeBlock_ / 8;
    if (info->text && info->textSize >= 1) {
        if (infoLines_ > 0) {
            CQConverter::Locked lock(*converter_);
            buildInfoText(info->text, info->textSize);
        } else {
            info->text[0] = 0;
        }
    }
    return 0;
}

std::int32_t CQController::SetNewAddress(std::uint8_t address) {
    if (address == 255)
        return TX_E_INVALIDARG;
    CQConverter::Locked lock(*converter_);
    std::uint8_t old = address_;
    std::int32_t r;
    if (serial_ != 0) {
        r = converter_->SetCtrAddrBySn(serial_, address);
    } else {
        r = WriteMem(0, 0xD0, 32, &address, 1);
        if (r >= 0)
            r = WriteMem(0, 0xA0, 32, &address, 1);
        if (r >= 0)
            r = WriteMem(1, 0xA0, 32, &address, 1);
        if (r >= 0)
            r = Request(11, nullptr, 0, nullptr, 0, nullptr);
    }
    if (r < 0)
        return r;
    address_ = address;
    converter_->UpdateFoundAddr(serial_, model_, old, address);
    return 0;
}

std::int32_t CQController::AssignAddr(std::uint8_t address) {
    if (address == 255)
        return TX_E_INVALIDARG;
    address_ = address;
    return 0;
}

std::int32_t CQController::Request(std::uint8_t command, const std::uint8_t* data,
                                   std::int32_t length, std::uint8_t* reply, std::int32_t replySize,
                                   std::int32_t* replyLength, bool shortForm) {
    return converter_->CtrRequest(address_, command, data, length, reply, replySize, 0, replyLength,
                                  nullptr, shortForm);
}

std::int32_t CQController::ReadMem(std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                                   std::uint8_t count, std::uint8_t* buffer) {
    const std::uint8_t request[] = {bank, page, count, static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address)};
    CQConverter::Locked lock(*converter_);
    return converter_->CtrRequest(address_, MemoryCommandsOf(model_).read, request, 5, buffer,
                                  count, count, nullptr, nullptr, true);
}

std::int32_t CQController::WriteMem(std::uint8_t bank, std::uint8_t page, std::uint16_t address,
                                    const std::uint8_t* data, std::uint8_t count) {
    std::vector<std::uint8_t> request{bank, page, count, static_cast<std::uint8_t>(address >> 8),
                                      static_cast<std::uint8_t>(address)};
    request.insert(request.end(), data, data + count);
    CQConverter::Locked lock(*converter_);
    return converter_->CtrRequest(address_, MemoryCommandsOf(model_).write, request.data(),
                                  static_cast<std::int32_t>(request.size()), nullptr, 0, 0, nullptr,
                                  nullptr, true);
}

std::int32_t CQController::ReadData(std::int32_t bank, std::int32_t address, std::int32_t count,
                                    std::uint8_t* buffer, std::int32_t* read,
                                    TX_ProgressProc progress, void* user) {
    if (count <= 0 || !buffer || !read || bank < 0 || bank > 255)
        return TX_E_INVALIDARG;
    const std::int32_t block = std::clamp(readBlock_, 1, 255);
    const std::int32_t total = (count + block - 1) / block;
    *read = 0;
    for (std::int32_t number = 1; *read < count; ++number) {
        auto n = static_cast<std::uint8_t>(std::min(count - *read, block));
        std::int32_t r = ReadMem(static_cast<std::uint8_t>(bank), 0xA0,
                                 static_cast<std::uint16_t>(address + *read), n, buffer + *read);
        if (r < 0)
            return r;
        *read += n;
        if (progress && !progress(number, total, user))
            return TX_S_CANCELLED;
    }
    return 0;
}

std::int32_t CQController::WriteData(std::int32_t bank, std::int32_t address,
                                     const std::uint8_t* data, std::int32_t count,
                                     std::int32_t* written, TX_ProgressProc progress, void* user) {
    if (count <= 0 || !data || !written || bank < 0 || bank > 255)
        return TX_E_INVALIDARG;
    const std::int32_t block = std::clamp(writeBlock_, 1, 255);
    const std::int32_t total = (count + block - 1) / block;
    *written = 0;
    for (std::int32_t number = 1; *written < count; ++number) {
        auto n = static_cast<std::uint8_t>(std::min(count - *written, block));
        std::int32_t r =
            WriteMem(static_cast<std::uint8_t>(bank), 0xA0,
                     static_cast<std::uint16_t>(address + *written), data + *written, n);
        if (r < 0)
            return r;
        *written += n;
        if (progress && !progress(number, total, user))
            return TX_S_CANCELLED;
    }
    return 0;
}

void CQController::fillClock(const std::uint8_t* b, TX_CtrClock* c) const {
    c->stopped = (b[0] & 0x80) ? 1 : 0;
    c->second = static_cast<std::uint16_t>(fromBcd(b[0] & 0x7F));
    c->minute = static_cast<std::uint16_t>(fromBcd(b[1]));
    c->hour = static_cast<std::uint16_t>(fromBcd(b[2]));
    c->day = static_cast<std::uint16_t>(fromBcd(b[4]));
    c->month = static_cast<std::uint16_t>(fromBcd(b[5]));
    c->year = static_cast<std::uint16_t>(ClockYear(b[6], currentLocalYear()));
}

void CQController::fillKey(const std::uint8_t* b, TX_KeyNum* key) const {
    key->length = 6;
    for (int i = 0; i < 6; ++i)
        key->bytes[i] = (flags_ & CtrFlagReversedKeys) ? b[5 - i] : b[i];
}

std::int32_t CQController::GetClock(TX_CtrClock* clock) {
    if (!clock)
        return TX_E_INVALIDARG;
    std::uint8_t b[7]{};
    std::int32_t r = ReadMem(0, 0xD0, 0, 7, b);
    if (r < 0)
        return r;
    fillClock(b, clock);
    return r;
}

std::int32_t CQController::SetClock(const TX_CtrClock& c) {
    // The whole date and time are checked: a month of 13 or a minute of 75 would otherwise be
    // written to the clock as nonsense BCD.
    if (c.year < 1900 || c.year > 2099 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > daysIn(c.month, c.year) || c.hour > 23 || c.minute > 59 || c.second > 59)
        return TX_E_INVALIDARG;
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_isdst = -1;
    if (std::mktime(&t) == static_cast<std::time_t>(-1))
        return TX_E_INVALIDARG;
    int weekday = t.tm_wday == 0 ? 7 : t.tm_wday;
    const std::uint8_t bytes[7] = {
        static_cast<std::uint8_t>(toBcd(c.second) | (c.stopped ? 0x80 : 0)),
        toBcd(c.minute),
        toBcd(c.hour),
        static_cast<std::uint8_t>(weekday),
        toBcd(c.day),
        toBcd(c.month),
        toBcd(static_cast<unsigned>(c.year % 100))};
    return WriteMem(0, 0xD0, 0, bytes, 7);
}

std::int32_t CQController::ReadLastKeyNum(TX_KeyNum* key) {
    if (!key)
        return TX_E_INVALIDARG;
    std::uint8_t b[6]{};
    std::int32_t r = ReadMem(0, 0xD0, 12, 6, b);
    if (r < 0)
        return r;
    fillKey(b, key);
    return r;
}

std::int32_t CQController::eventIndexes(const std::uint8_t* raw, std::int32_t* writeIndex,
                                        std::int32_t* readIndex) {
    std::uint8_t back[4];
    std::memcpy(back, raw, 4);
    bool correct = false;
    auto take = [&](int at, std::int32_t* out) {
        if (!out)
            return;
        std::uint32_t ptr = (std::uint32_t(raw[at]) << 8) | raw[at + 1];
        // With an event capacity of 0 no pointer is valid and nothing divides by it.
        bool valid = ptr % 8 == 0 && ptr < 8u * static_cast<std::uint32_t>(eventCapacity_);
        *out = valid ? static_cast<std::int32_t>(ptr / 8) : 0;
        if (!valid) {
            back[at] = back[at + 1] = 0;
            correct = true;
        }
    };
    take(0, writeIndex);
    take(2, readIndex);
    return correct ? WriteMem(0, 0xD0, 8, back, 4) : 0;
}

std::int32_t CQController::ReadEventIdxs(std::int32_t* writeIndex, std::int32_t* readIndex) {
    CQConverter::Locked lock(*converter_);
    std::uint8_t raw[4]{};
    std::int32_t r = ReadMem(0, 0xD0, 8, 4, raw);
    if (r < 0)
        return r;
    return eventIndexes(raw, writeIndex, readIndex);
}

std::int32_t CQController::ReadRTCState(TX_CtrClock* clock, std::int32_t* writeIndex,
                                        std::int32_t* readIndex, TX_KeyNum* key) {
    CQConverter::Locked lock(*converter_);
    std::uint8_t b[18]{};
    std::int32_t r = ReadMem(0, 0xD0, 0, 18, b);
    if (r < 0)
        return r;
    if (clock)
        fillClock(b, clock);
    if (key)
        fillKey(b + 12, key);
    if (writeIndex || readIndex)
        r = eventIndexes(b + 8, writeIndex, readIndex);
    return r;
}

std::int32_t CQController::EnableEmergencyUnlocking(bool on) {
    if (!(features_ & FeatureEmergencyUnlock))
        return TX_E_NOINTERFACE;
    std::uint8_t b = on ? 's' : 0;
    return WriteMem(0, 0xD0, 21, &b, 1);
}

std::int32_t CQController::IsEmergencyUnlockingEnabled(TX_BOOL* on) {
    if (!(features_ & FeatureEmergencyUnlock))
        return TX_E_NOINTERFACE;
    if (!on)
        return TX_E_INVALIDARG;
    std::uint8_t b = 0;
    std::int32_t r = ReadMem(0, 0xD0, 21, 1, &b);
    if (r < 0)
        return r;
    *on = b == 's' ? 1 : 0;
    return r;
}

std::int32_t COmbrelNetCtr::ReadElectroConfig(TX_CtrElectroConfig* config) {
    if (!config)
        return TX_E_INVALIDARG;
    if (!(features_ & FeaturePower) || !power_)
        return TX_E_NOINTERFACE;
    CQConverter::Locked lock(*converter_);
    std::uint8_t b[8]{};
    std::int32_t r = ReadMem(0, 0xA0, 168, 8, b);
    if (r < 0)
        return r;
    power_->zone6.days = b[0];
    power_->zone6.beginHour = static_cast<std::uint8_t>(fromBcd(b[1]));
    power_->zone6.beginMinute = static_cast<std::uint8_t>(fromBcd(b[2]));
    power_->zone6.endHour = static_cast<std::uint8_t>(fromBcd(b[3]));
    power_->zone6.endMinute = static_cast<std::uint8_t>(fromBcd(b[4]));
    bool intact = Crc8(b, 7) == b[7];
    power_->powerA = intact ? b[5] : 0;
    power_->powerB = intact ? b[6] : 0;
    *config = *power_;
    return r;
}

std::int32_t COmbrelNetCtr::WriteElectroConfig(const TX_CtrElectroConfig& config, bool full) {
    if (!(features_ & FeaturePower) || !power_)
        return TX_E_NOINTERFACE;
    CQConverter::Locked lock(*converter_);
    const TX_CtrTimeZone& zone = full ? config.zone6 : power_->zone6;
    std::uint8_t b[8] = {zone.days,
                         toBcd(zone.beginHour),
                         toBcd(zone.beginMinute),
                         toBcd(zone.endHour),
                         toBcd(zone.endMinute),
                         static_cast<std::uint8_t>(config.powerA),
                         static_cast<std::uint8_t>(config.powerB),
                         0};
    b[7] = Crc8(b, 7);
    std::int32_t r = full ? WriteMem(0, 0xA0, 168, b, 8) : WriteMem(0, 0xA0, 173, b + 5, 3);
    if (r < 0)
        return r;
    if (full) {
        *power_ = config;
    } else {
        power_->powerA = config.powerA;
        power_->powerB = config.powerB;
    }
    return r;
}

} // namespace telvex
