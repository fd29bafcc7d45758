// CTelvexCvt in its advanced mode: frames, controller requests, the converter's own requests
// about the controllers of its line and the controller bitmap. In every other mode each
// operation is CQConverter's.
#include "TelvexCvt.h"

#include "kanlo.h"

#include <algorithm>
#include <cstring>

namespace telvex {

namespace {
// However short the converter's reply timeout, the bitmap gets this long on each try: the
// converter asks its whole line before it answers.
constexpr std::uint32_t kBitmapTimeoutMs = 15000;
} // namespace

void CTelvexCvt::WriteAdvFrame(const std::uint8_t* payload, std::size_t length) {
    if (length > adv::kMaxPayload)
        throw tx_error(TX_E_MESSAGE_TOO_LARGE);
    if (length < adv::kMinPayload)
        throw tx_error(TX_E_INVALIDARG); // no frame to carry it: nothing would be written
    frame::Bytes wire = adv::encodeFrame(payload, length, channel_, ++sequence_);
    checkKanlo(KL_Write(port_, wire.data(), static_cast<std::uint32_t>(wire.size())));
}

void CTelvexCvt::WriteFrame(const std::uint8_t* payload, std::size_t length) {
    if (!advanced())
        return CQConverter::WriteFrame(payload, length);
    if (length > 0 && payload[0] <= adv::kTypeInfo)
        return WriteAdvFrame(payload, length);
    checkKanlo(KL_Write(port_, payload, static_cast<std::uint32_t>(length)));
}

std::optional<frame::Bytes> CTelvexCvt::readFrame(std::size_t minLength, const WaitSettings& ws) {
    if (!advanced())
        return CQConverter::readFrame(minLength, ws);
    std::string text;
    frame::Bytes frame;
    std::int32_t r = readReply(&text, &frame, kUntilSilence, ws);
    if (r == TX_E_NO_ANSWER)
        return std::nullopt;
    if (r < 0)
        throw tx_error(r);
    if (!text.empty()) {
        frame.assign(text.begin(), text.end());
        frame.push_back(0);
        return frame;
    }
    if (minLength > 0 && frame.size() < minLength)
        throw tx_error(TX_E_BAD_ANSWER);
    return frame;
}

bool CTelvexCvt::Refused(const frame::Bytes& reply, const ctr::Request& command) const {
    return advanced() ? adv::refused(reply, command) : CQConverter::Refused(reply, command);
}

frame::Bytes CTelvexCvt::CtrRequest(std::uint8_t address, const ctr::Request& request,
                                    const TX_CvtWaitSettings* wait) {
    if (!advanced())
        return CQConverter::CtrRequest(address, request, wait);
    frame::Bytes payload = adv::ctrRequest(address, request);
    // Each try starts from a clean input (the exchange loop clears it for a controller command),
    // so a reply that came late never passes for the next one's.
    frame::Bytes reply =
        Exchange(payload.data(), payload.size(), adv::kCtrReplyMinLength, wait, &request);
    return adv::replyData(reply, request);
}

std::int32_t CTelvexCvt::GetCtrInfoNorm(std::uint8_t address, std::uint8_t* type,
                                        std::uint16_t* serial, std::uint16_t* version,
                                        std::int32_t* lines, std::int32_t* flags,
                                        std::uint8_t* block, std::int32_t blockSize,
                                        std::int32_t* blockLength) {
    if (!advanced())
        return CQConverter::GetCtrInfoNorm(address, type, serial, version, lines, flags, block,
                                           blockSize, blockLength);
    adv::InfoNormReply r = adv::decodeInfoNorm(InfoRequest(adv::infoByAddress(address)));
    if (type)
        *type = r.type;
    if (serial)
        *serial = r.serial;
    if (version)
        *version = r.version;
    if (flags)
        *flags = r.flags;
    if (!block)
        return 0;
    const auto size = static_cast<std::size_t>(std::max(blockSize, 0));
    if (blockLength) {
        const std::size_t n = std::min(size, r.text.size());
        std::memcpy(block, r.text.data(), n);
        *blockLength = static_cast<std::int32_t>(n);
        return 0;
    }
    if (r.text.size() < size)
        throw tx_error(TX_E_BAD_ANSWER);
    std::memcpy(block, r.text.data(), size);
    return 0;
}

ctr::CtrInfoReply CTelvexCvt::InfoBySerial(std::uint16_t serial) {
    if (!advanced())
        return CQConverter::InfoBySerial(serial);
    return adv::decodeInfoBySerial(InfoRequest(adv::infoBySerial(serial)));
}

frame::Bytes CTelvexCvt::InfoLine(std::uint16_t serial, std::int32_t line) {
    if (!advanced())
        return CQConverter::InfoLine(serial, line);
    return adv::decodeInfoLine(InfoRequest(adv::infoLine(serial, line)));
}

void CTelvexCvt::SetCtrAddrBySn(std::uint16_t serial, std::uint8_t address) {
    if (!advanced())
        return CQConverter::SetCtrAddrBySn(serial, address);
    InfoRequest(adv::setAddressBySerial(serial, address));
    RequestCtrBitmap(nullptr); // the converter looks at its line anew; how it went is not used
}

std::int32_t CTelvexCvt::RequestCtrBitmap(adv::Bitmap* bitmap) {
    if (!advanced())
        return TX_E_NOINTERFACE;
    WaitSettings ws = waitSettings();
    ws.replyTimeout = std::max(ws.replyTimeout, kBitmapTimeoutMs);
    if (ws.tries < 1)
        return TX_E_FAIL;
    const frame::Bytes payload = adv::bitmapRequest();
    // One frame for every try: a repeat carries the same sequence.
    const frame::Bytes wire =
        adv::encodeFrame(payload.data(), payload.size(), channel_, ++sequence_);
    std::int32_t result = TX_E_NO_ANSWER;
    for (std::int32_t i = 0; i < ws.tries; ++i) {
        checkKanlo(KL_Write(port_, wire.data(), static_cast<std::uint32_t>(wire.size())));
        frame::Bytes reply;
        result = readReply(nullptr, &reply, 1, ws);
        if (result == 0) {
            if (reply.size() >= adv::kBitmapReplyLength) {
                if (bitmap)
                    *bitmap = adv::decodeBitmap(reply);
                return 0;
            }
            result = TX_E_BAD_ANSWER;
        }
        if (result != TX_E_BAD_ANSWER && result != TX_E_NO_ANSWER)
            return result;
        ClearPort();
    }
    return result;
}

} // namespace telvex
