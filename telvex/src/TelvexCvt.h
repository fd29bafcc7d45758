// CTelvexCvt: a converter of the Dorvel family (types 2 to 5). Besides the plain frames of its
// normal mode it speaks a line-oriented text dialogue: the information request, the short
// information and error lines; in its advanced mode (mode 2) every request travels in advanced
// frames, and the frame, request and controller-information operations below take that path;
// in every other mode they are CQConverter's.
// Request results are returned as codes where the dialogue branches on them; port failures and
// cancellations are raised (Errors.h).
#pragma once

#include "AdvFrameCodec.h"
#include "Converter.h"

#include <string>
#include <string_view>

namespace telvex {

// What the probe learns of a converter that answers the information request.
struct ProbeResult {
    std::int32_t cvtType = 0;
    std::uint16_t serial = 0;
    std::uint32_t version = 0;
    std::int32_t mode = 0;
    std::string text; // 8-bit, lines ended by CR LF
};

// Asks the converter on a port (no converter object yet) for its information, 7 lines at a
// time: the first wait is the reply timeout plus extraMs; the first silence of the probe is
// given one more attempt after 300 ms. 0, TX_E_NO_ANSWER, TX_E_BAD_ANSWER (no attempt parsed),
// TX_E_FAIL (tries below 1); port failures and cancellation are raised.
std::int32_t ProbeConverter(void* port, const WaitSettings& wait, std::uint32_t extraMs,
                            ProbeResult* out);

class CTelvexCvt : public CQConverter {
public:
    static constexpr std::int32_t kUntilSilence = 0x7FFFFFFF;
    // Every call of the reply reader takes at most this much input, so a babbling line cannot
    // hold the converter's lock.
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024;

    CTelvexCvt(void* port, std::int32_t channel);

    // The probe's results, the text from the 8-bit code page.
    void SetCvtInfo(std::uint16_t serial, std::uint32_t version, std::int32_t mode,
                    std::string_view text);

    // The information request afresh (under the lock, failures as codes): 0, TX_E_NO_ANSWER,
    // TX_E_BAD_ANSWER, an error reply's code, TX_E_FAIL for tries below 1, E_ABORT, a port code.
    std::int32_t RequestCvtInfo(std::uint16_t* serial, std::uint32_t* version,
                                std::int32_t* cvtType, std::int32_t* mode, std::string* text);
    // Serial number and mode from the one-line short information; codes as above.
    std::int32_t GetCvtShortInfo(std::uint16_t* serial, std::int32_t* mode);
    // The work of TX_Cvt_GetLongInfo: nothing is stored; text (8-bit) when a buffer is given,
    // terminated, or TX_E_BUFFER_TOO_SMALL.
    std::int32_t GetLongInfo(std::uint16_t* serial, std::uint32_t* version, std::int32_t* mode,
                             char* text, std::int32_t size);

    // Under the caller's lock: writes the command and reads up to maxLines text lines, repeating
    // after silence up to the tries of the wait settings (null: the converter's); each try
    // starts from a clean input.
    std::int32_t SendTextCommand(std::string_view command, std::int32_t maxLines,
                                 const TX_CvtWaitSettings* wait, std::string* text);
    // Under the caller's lock: the receive side of every exchange (see readReply).
    std::int32_t ReadReply(std::string* text, frame::Bytes* frame, std::int32_t maxLines,
                           const TX_CvtWaitSettings* wait);

    // Under the caller's lock, advanced mode: the payload (4 to 256 bytes, else
    // TX_E_INVALIDARG or TX_E_MESSAGE_TOO_LARGE) in one frame with the next sequence.
    void WriteAdvFrame(const std::uint8_t* payload, std::size_t length);
    // The controller bitmap (addresses that answer, adv::answeringAddresses): one frame sent on
    // every try, each waiting 15 s at least. 0, E_NOINTERFACE outside advanced mode, TX_E_FAIL
    // for tries below 1, TX_E_NO_ANSWER, TX_E_BAD_ANSWER, an error reply's code; port failures
    // and cancellation are raised. No lock of its own: its callers hold it or run before the
    // converter is shared.
    std::int32_t RequestCtrBitmap(adv::Bitmap* bitmap);

    std::int32_t Attach(TX_CvtInfo* info) override;
    std::int32_t GetInformation(TX_CvtInfo* info) override;
    // Drops the bytes the reply reader kept, then the port's input.
    void ClearPort() override;
    std::int32_t cvtMode() const override { return mode_; }

    // Advanced mode: a payload (first byte 0x20 or below) goes in a frame, other bytes are text
    // for the converter, written as they are.
    void WriteFrame(const std::uint8_t* payload, std::size_t length) override;
    frame::Bytes CtrRequest(std::uint8_t address, const ctr::Request& request,
                            const TX_CvtWaitSettings* wait = nullptr) override;
    // Advanced mode: no line count (left as it is); the reply's text into the block buffer.
    std::int32_t GetCtrInfoNorm(std::uint8_t address, std::uint8_t* type, std::uint16_t* serial,
                                std::uint16_t* version, std::int32_t* lines, std::int32_t* flags,
                                std::uint8_t* block, std::int32_t blockSize,
                                std::int32_t* blockLength) override;
    // Advanced mode: then one bitmap request, whose result is not used.
    void SetCtrAddrBySn(std::uint16_t serial, std::uint8_t address) override;

    // Discovery: in normal mode CQConverter's; in every other mode from the controller bitmap
    // (E_NOINTERFACE outside advanced mode). The lookup asks the information first.
    std::int32_t EnumControllers(TX_EnumCtrsProc callback, void* user,
                                 std::uint32_t flags) override;
    std::int32_t FindController(std::uint8_t address, TX_CtrScanInfo* info) override;
    // Under the lock, without a found-controller table: each controller of the bitmap with its
    // bit index and the count 104.
    std::int32_t EnumCtrsByBitmap(TX_EnumCtrsProc callback, void* user);
    // Under the lock, with a found-controller table: one pass over the bitmap. 0, or the
    // bitmap's failure (nothing is removed then).
    std::int32_t ScanLineAdvanced(bool notify);

protected:
    // Advanced mode: the reply reader until silence; text that came replaces the frame (with a
    // zero byte after it), so TX_Cvt_Receive hands it over.
    std::optional<frame::Bytes> readFrame(std::size_t minLength, const WaitSettings& ws) override;
    bool Refused(const frame::Bytes& reply, const ctr::Request& command) const override;
    void ThreadStep(std::uint32_t& nextWait) override;
    std::int32_t RescanForEnum(bool resolveClashes) override;
    const fw::BootProtocol& bootProtocol() const override {
        return advanced() ? fw::advancedBoot() : fw::plainBoot();
    }
    ctr::CtrInfoReply InfoBySerial(std::uint16_t serial) override;
    frame::Bytes InfoLine(std::uint16_t serial, std::int32_t line) override;

private:
    bool advanced() const { return mode_ == TX_CvtModeAdvanced; }
    // A controller of the bitmap: its information and the version reply, or without the reply
    // what the information's flags byte tells; nothing when the information fails.
    std::optional<TX_CtrScanInfo> ControllerByAddress(std::uint8_t address, bool versionByte5);
    std::int32_t sendText(std::string_view command, std::int32_t maxLines, const WaitSettings& ws,
                          std::string* text);
    // Lines of the input: error lines end the call with their code; text lines go to `text`
    // (the first empties it; an empty first line is not counted) and make the rest of the call
    // wait 500 ms at most for the next; frame lines are decoded into `frame`; other lines and
    // the kinds nobody asked for are dropped. kUntilSilence ends with 0 at the first silence
    // after a text line. Bytes after the reply stay for the next call.
    std::int32_t readReply(std::string* text, frame::Bytes* frame, std::int32_t maxLines,
                           const WaitSettings& ws);
    std::uint16_t serial_ = 0;
    std::uint32_t version_ = 0;
    std::int32_t mode_ = TX_CvtModeNone;
    std::u16string infoText_;
    std::int32_t infoLines_ = 0;
    std::int32_t channel_;
    std::uint8_t sequence_ = 0; // of the advanced frames; the first frame carries 1
    std::string input_;         // received, not yet taken by the reply reader (under the lock)
};

} // namespace telvex
