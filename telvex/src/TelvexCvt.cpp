/*
 * Runs the text dialogue with a converter: a request goes out, the reply is cut into lines and
 * parsed, and silence leads to another try. ProbeConverter does this on a bare port; the object
 * takes such findings through SetCvtInfo, and Attach asks for them itself only while the serial
 * number is 0. The object's commands go through sendText to readReply, which keeps unread bytes in
 * input_ between calls, so each command first clears the port.
 */
#include "TelvexCvt.h"

#include "Boundary.h"
#include "LineReader.h"
#include "TextReply.h"
#include "kanlo.h"

#include <algorithm>
#include <cstring>

namespace telvex {

namespace {
// Lines of the information reply the probe reads, and the request reads.
constexpr std::int32_t kProbeLines = 7;
constexpr std::int32_t kInfoLines = 8;
// The first silence of a probe gets one more attempt after this pause.
constexpr std::uint32_t kProbePauseMs = 300;
// The information request's first attempt waits this long for its first line.
constexpr std::uint32_t kFirstInfoWaitMs = 300;
// First byte of a line that reports an error; readReply passes the bytes after it to
// MapErrorReply.
constexpr std::uint8_t kErrorLine = 0x02;

void clearBoth(void* port) {
    checkKanlo(KL_Clear(port, 1, 1));
}
} // namespace

std::int32_t ProbeConverter(void* port, const WaitSettings& wait, std::uint32_t extraMs,
                            ProbeResult* out) {
    if (wait.tries < 1)
        return TX_E_FAIL;
    // The extra time applies to the first request only; after one read the wait falls back to the
    // plain reply timeout.
    std::uint32_t firstLine = wait.replyTimeout + extraMs;
    bool repeated = false;
    std::int32_t result = TX_E_NO_ANSWER;
    for (std::int32_t attempt = 0; attempt < wait.tries;) {
        checkKanlo(
            KL_Write(port, kInfoRequest.data(), static_cast<std::uint32_t>(kInfoRequest.size())));
        std::string text;
        result = ReadLines(port, &text, kProbeLines, firstLine, wait.checkPeriod, wait.abortFd);
        firstLine = wait.replyTimeout;
        // This repeat does not use up an attempt, so with tries at 1 a silent port is still asked
        // twice, and with 3 four times. The pause comes before the clearing, so that a reply
        // arriving during it is dropped as well.
        if (result == TX_E_NO_ANSWER && !repeated) {
            // A converter that has just woken up may miss the first request: once per probe.
            repeated = true;
            clock().sleep(kProbePauseMs);
            clearBoth(port);
            continue;
        }
        ++attempt;
        // The result of a failed attempt is kept only until the next one, so the caller gets the
        // code of the last. The output is written only after a reply has parsed.
        if (result == 0) {
            ProbeResult r;
            if (ParseCvtInfo(text, &r.serial, &r.version, &r.cvtType, &r.mode)) {
                r.text = std::move(text);
                *out = std::move(r);
                return 0;
            }
            result = TX_E_BAD_ANSWER;
        }
        clearBoth(port);
    }
    return result;
}

CTelvexCvt::CTelvexCvt(void* port, std::int32_t channel) : CQConverter(port), channel_(channel) {}

// A serial number of 0 stored here counts as unknown and makes Attach send the information
// request.
void CTelvexCvt::SetCvtInfo(std::uint16_t serial, std::uint32_t version, std::int32_t mode,
                            std::string_view text) {
    serial_ = serial;
    version_ = version;
    mode_ = mode;
    infoText_ = FromCp1251(text);
    infoLines_ = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
}

std::int32_t CTelvexCvt::Attach(TX_CvtInfo* info) {
    std::int32_t r = CQConverter::Attach(nullptr);
    if (r < 0)
        return r;
    // The base class's part is filled in before the request, so the caller has it even if the
    // request fails. The full GetInformation below runs once serial number, version and mode are
    // known.
    if (info)
        CQConverter::GetInformation(info);
    if (serial_ == 0) {
        std::uint16_t serial = 0;
        std::uint32_t version = 0;
        std::int32_t mode = 0;
        r = RequestCvtInfo(&serial, &version, nullptr, &mode, nullptr);
        if (r < 0)
            return r;
        serial_ = serial;
        version_ = version;
        mode_ = mode;
    }
    if (info)
        GetInformation(info);
    if (mode_ == TX_CvtModeNormal) {
        // Normal mode carries plain frames at the caller's speed; the first one wakes the line.
        checkKanlo(KL_SetBaudAndEvChar(port_, speed_, 0xF5));
        firstWrite_ = true;
        return 0;
    }
    // The bitmap itself is dropped, but its result becomes that of Attach. As each try waits at
    // least 15 s, a silent line with 3 tries holds Attach for 45 s or more.
    if (mode_ == TX_CvtModeAdvanced && channel_ == 5)
        return RequestCtrBitmap(nullptr);
    return 0;
}

std::int32_t CTelvexCvt::GetInformation(TX_CvtInfo* info) {
    CQConverter::GetInformation(info); // type and speed
    info->serialNumber = serial_;
    info->version = version_;
    info->mode = mode_;
    if (info->text && info->textSize > 0) {
        // One place is kept for the terminator: a textSize of 10 takes at most 9 characters.
        std::size_t n = std::min(infoText_.size(), static_cast<std::size_t>(info->textSize - 1));
        std::copy_n(infoText_.begin(), n, info->text);
        info->text[n] = 0;
    }
    return 0;
}

// Both stores must go together: a line left in input_ would otherwise be read as the start of the
// next reply. Takes the lock itself, also when RequestCvtInfo already holds it, so the lock has to
// be recursive.
void CTelvexCvt::ClearPort() {
    Locked l(*this);
    input_.clear();
    CQConverter::ClearPort();
}

std::int32_t CTelvexCvt::RequestCvtInfo(std::uint16_t* serial, std::uint32_t* version,
                                        std::int32_t* cvtType, std::int32_t* mode,
                                        std::string* text) {
    return guarded([&] {
        Locked l(*this);
        const WaitSettings stored = waitSettings();
        std::int32_t result = TX_E_FAIL;
        for (std::int32_t i = 0; i < stored.tries; ++i) {
            // sendText gets a single try each time so that the wait can differ between tries: with
            // a reply timeout of 1000 ms and 3 tries, the first lines are awaited for 300, 1000
            // and 1000 ms.
            WaitSettings once = stored;
            once.tries = 1;
            once.replyTimeout = i == 0 ? kFirstInfoWaitMs : stored.replyTimeout;
            if (i > 0)
                ClearPort();
            std::string reply;
            result = sendText(kInfoRequest, kInfoLines, once, &reply);
            // An error reply ends the request at once; only silence and a reply that does not
            // parse are tried again. A reply that stops before its eighth line counts as silence,
            // because readReply succeeds only at the full line count.
            if (result != 0 && result != TX_E_NO_ANSWER)
                return result;
            if (result == 0) {
                // Parsed into locals: a reply that fails leaves the caller's outputs alone.
                std::uint16_t s = 0;
                std::uint32_t v = 0;
                std::int32_t t = 0, m = 0;
                if (ParseCvtInfo(reply, serial ? &s : nullptr, version ? &v : nullptr,
                                 cvtType ? &t : nullptr, mode ? &m : nullptr)) {
                    if (serial)
                        *serial = s;
                    if (version)
                        *version = v;
                    if (cvtType)
                        *cvtType = t;
                    if (mode)
                        *mode = m;
                    if (text)
                        *text = std::move(reply);
                    return 0;
                }
                result = TX_E_BAD_ANSWER;
            }
            ClearPort();
        }
        return result;
    });
}

std::int32_t CTelvexCvt::GetCvtShortInfo(std::uint16_t* serial, std::int32_t* mode) {
    return guarded([&] {
        Locked l(*this);
        std::string line;
        std::int32_t r = sendText(kShortInfoRequest, 1, waitSettings(), &line);
        if (r < 0)
            return r;
        // A line that does not parse is not asked for again; sendText repeats only after silence.
        return ParseShortInfo(line, serial, mode) ? 0 : TX_E_BAD_ANSWER;
    });
}

// The serial number, version and mode are already stored when TX_E_BUFFER_TOO_SMALL is returned.
// The terminator has to fit as well, so 100 bytes of text need a size of 101.
std::int32_t CTelvexCvt::GetLongInfo(std::uint16_t* serial, std::uint32_t* version,
                                     std::int32_t* mode, char* text, std::int32_t size) {
    std::string reply;
    std::int32_t r = RequestCvtInfo(serial, version, nullptr, mode, text ? &reply : nullptr);
    if (r < 0 || !text)
        return r;
    if (reply.size() >= static_cast<std::size_t>(size))
        return TX_E_BUFFER_TOO_SMALL;
    std::memcpy(text, reply.c_str(), reply.size() + 1);
    return 0;
}

std::int32_t CTelvexCvt::SendTextCommand(std::string_view command, std::int32_t maxLines,
                                         const TX_CvtWaitSettings* wait, std::string* text) {
    return sendText(command, maxLines, waitFor(wait), text);
}

std::int32_t CTelvexCvt::sendText(std::string_view command, std::int32_t maxLines,
                                  const WaitSettings& ws, std::string* text) {
    if (ws.tries < 1)
        return TX_E_FAIL;
    for (std::int32_t i = 0; i < ws.tries; ++i) {
        // A line that came late (the eighth of the probe's reply, a reply after its timeout)
        // must not pass for this command's.
        ClearPort();
        checkKanlo(KL_Write(port_, command.data(), static_cast<std::uint32_t>(command.size())));
        std::int32_t r = readReply(text, nullptr, maxLines, ws);
        if (r != TX_E_NO_ANSWER)
            return r;
    }
    return TX_E_NO_ANSWER;
}

std::int32_t CTelvexCvt::ReadReply(std::string* text, frame::Bytes* frame, std::int32_t maxLines,
                                   const TX_CvtWaitSettings* wait) {
    return readReply(text, frame, maxLines, waitFor(wait));
}

std::int32_t CTelvexCvt::readReply(std::string* text, frame::Bytes* frame, std::int32_t maxLines,
                                   const WaitSettings& ws) {
    Clock& clk = clock();
    std::uint32_t start = clk.tick();
    std::uint32_t timeout = ws.replyTimeout;
    std::size_t taken = 0;    // bytes read from the port in this call
    std::int32_t counted = 0; // text lines counted
    bool textArrived = false; // any text line, counted or not
    std::uint32_t count = 0;  // what the last input wait found
    for (;;) {
        // The port is read only when no complete line is buffered, so bytes behind the last line
        // taken stay in input_ for the next call.
        if (input_.find('\r') == std::string::npos) {
            taken += ReadWaiting(port_, input_, count);
            count = 0;
            if (taken > kMaxReplyBytes)
                return TX_E_BAD_ANSWER;
        }
        if (std::optional<std::string> line = takeLine(input_)) {
            // The line comes without its end, so an empty one is given '\r' as its kind and passes
            // for text below.
            const std::uint8_t first = line->empty() ? '\r' : static_cast<std::uint8_t>((*line)[0]);
            if (first == kErrorLine)
                return MapErrorReply(reinterpret_cast<const std::uint8_t*>(line->data()) + 1,
                                     line->size() - 1);
            if ((first == '\r' || first >= 0x21) && text) {
                if (!textArrived)
                    text->clear();
                textArrived = true;
                // Empty lines before the first filled one are neither stored nor counted, later
                // ones are: with maxLines at 3, the lines "", "A", "", "B" end the call at "B"
                // with three lines stored.
                if (counted > 0 || !line->empty()) {
                    text->append(*line).append("\r\n");
                    if (++counted == maxLines)
                        return 0;
                }
                // Only text lines restart the timer. Dropped lines do not, so a stream of them
                // cannot prolong the wait.
                start = clk.tick();
                timeout = kNextLineMs;
            }
            if ((first == adv::kTypeRequest || first == adv::kTypeInfo) && frame) {
                std::optional<frame::Bytes> decoded = adv::decodeFrame(
                    reinterpret_cast<const std::uint8_t*>(line->data()), line->size(), channel_);
                // A frame that does not decode, or decodes to nothing, ends the call instead of
                // being skipped; the repeat is left to the caller.
                if (decoded && !decoded->empty()) {
                    *frame = std::move(*decoded);
                    return 0;
                }
                frame->clear();
                return TX_E_BAD_ANSWER;
            }
            continue; // other lines, and the kinds nobody asked for, are dropped
        }
        // The difference is unsigned and so holds across a wrap of the tick. Testing it against
        // the timeout first keeps the remaining time from going below zero and turning into a huge
        // wait.
        const std::uint32_t elapsed = clk.tick() - start;
        if (elapsed >= timeout || !WaitInput(&count, timeout - elapsed, ws.abortFd, ws.checkPeriod))
            return maxLines == kUntilSilence && textArrived ? 0 : TX_E_NO_ANSWER;
    }
}

} // namespace telvex
