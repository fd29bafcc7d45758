// Firmware updates through the boot loaders: a controller's through its converter (the start of
// its boot loader, the block dialogue, the check that the new firmware runs), in the frames of
// the converter's protocol; a converter's own through its boot loader's ASK requests.
#include "Converter.h"

#include "kanlo.h"

#include <algorithm>
#include <string>

namespace telvex {

namespace {
// The information flag that tells that a controller's boot loader runs.
constexpr std::int32_t kBootLoaderRuns = 0x2;
// Time for the controller to switch to its boot loader before it is asked for its flags.
constexpr std::uint32_t kAfterProgMs = 100;
// Lets the rest of a damaged frame arrive, so that clearing the port removes all of it.
constexpr std::uint32_t kAfterBadReplyMs = 100;
constexpr std::uint32_t kRestartMs = 1000;
// A boot loader that asks for NEXT again and again without end is stuck: after this many in a
// row its reply counts as bad.
constexpr int kMaxRepeatsInARow = 1000;
// The limit for the whole wait for one request, however many frames are read in that time.
constexpr std::uint32_t kCvtNextAskMs = 2000;
// A converter boot loader asks each block once; one that keeps asking beyond this many requests
// more than the image has bytes is stuck, and the attempt fails.
constexpr std::uint64_t kMaxExtraAsks = 1000;

// The two failures that another try may cure. The block dialogue and the firmware check end at
// once on other codes.
bool isSilenceOrBad(std::int32_t code) {
    return code == TX_E_NO_ANSWER || code == TX_E_BAD_ANSWER;
}

// The dialogue's own wait settings: 400 ms, 3 tries, the converter's abort event and slice.
const TX_CvtWaitSettings kDialogueWait{400, 3, nullptr, 0, 0};
} // namespace

std::int32_t CQConverter::SendProg(std::uint16_t serial, const TX_CvtWaitSettings* wait) {
    const frame::Bytes request = fw::progRequest(bootProtocol(), serial);
    return requestCode([&] { Exchange(request.data(), request.size(), 0, wait); });
}

std::int32_t CQConverter::SendNext(std::uint16_t serial, frame::Bytes* reply, std::size_t minLength,
                                   const TX_CvtWaitSettings* wait) {
    const frame::Bytes request = fw::nextRequest(bootProtocol(), serial);
    const std::int32_t r =
        requestCode([&] { *reply = Exchange(request.data(), request.size(), minLength, wait); });
    // BlockDialogue takes an empty reply as the sign to ask NEXT again, so no part of a failed
    // reply may stay behind.
    if (r != 0)
        reply->clear();
    return r;
}

// Each attempt makes sure that the boot loader runs, lets BlockDialogue send the image and, if
// that succeeds, returns what CheckNewFirmware finds. A final end stops the update; any other end
// uses up the attempt and starts over.
std::int32_t CQConverter::UpdateCtrFirmware(std::uint16_t serial, const void* buffer,
                                            std::int32_t length, const char* text,
                                            TX_ProgressProc progress, void* user) {
    const std::optional<fw::Image> image =
        fw::controllerImage(static_cast<const std::uint8_t*>(buffer), length);
    if (!image)
        throw tx_error(TX_E_INVALIDARG);
    // Held through the restart check as well, so that requests from other threads do not get
    // between the frames of the update.
    Locked l(*this);
    const fw::BootProtocol& p = bootProtocol();
    const std::string_view info = text ? text : "";
    // The answer must fit its frame: refused before the boot loader is started.
    if (info.size() > fw::maxInfoText(p))
        return TX_E_MESSAGE_TOO_LARGE;
    const std::int32_t tries = waitSettings().tries;
    std::int32_t freeStarts = p.freeStarts;
    std::int32_t result = TX_E_FAIL; // no attempt at all
    // The loop header does not count. A boot loader that fails to start first uses up the free
    // starts: with 3 tries and 2 free starts, PROG is sent up to 5 times.
    for (std::int32_t attempt = 0; attempt < tries;) {
        std::int32_t flags = 0;
        auto askFlags = [&] {
            return requestCode(
                [&] { GetCtrInfoBySn(serial, nullptr, nullptr, nullptr, nullptr, &flags); });
        };
        // The boot loader may be running already, for example after an attempt that broke off, and
        // then PROG is skipped.
        if (std::int32_t r = askFlags())
            return r;
        if (!(flags & kBootLoaderRuns)) {
            if (std::int32_t r = SendProg(serial, &kDialogueWait))
                return r;
            // The pause and the clearing belong together: bytes left over from the switch would
            // otherwise be read as the answer to the next request.
            clock().sleep(kAfterProgMs);
            ClearPort();
            if (std::int32_t r = askFlags())
                return r;
            if (!(flags & kBootLoaderRuns)) {
                result = TX_E_BOOTLOADER;
                if (freeStarts > 0)
                    --freeStarts;
                else
                    ++attempt;
                continue;
            }
        }
        ++attempt;
        const DialogueEnd end = BlockDialogue(serial, *image, info, progress, user);
        if (end.code == 0)
            return CheckNewFirmware(serial);
        if (end.final)
            return end.code;
        result = end.code; // back to the start with the attempts left
    }
    return result;
}

// The boot loader leads the dialogue: each reply says what it wants, and the reply to our answer
// is its next request. An empty reply means that it must be asked with NEXT, which is also how the
// dialogue begins. The turns are one budget for the whole dialogue and are not refilled. Blocks
// that go well cost none, so the image size does not matter; a bad reply costs one, and the NEXT
// after it another.
CQConverter::DialogueEnd CQConverter::BlockDialogue(std::uint16_t serial, const fw::Image& image,
                                                    std::string_view text, TX_ProgressProc progress,
                                                    void* user) {
    const fw::BootProtocol& p = bootProtocol();
    const auto total = static_cast<std::int32_t>(image.length);
    std::int32_t turns = std::max(waitSettings().tries, p.nextTurns);
    frame::Bytes reply, previous; // previous: the last data frame (empty before the first)
    std::int32_t last = TX_E_BAD_ANSWER;
    int repeats = 0;
    // No value means that the dialogue goes on, even after silence: the reply is then empty and
    // the loop asks again, this time counted.
    auto next = [&](bool counted) -> std::optional<DialogueEnd> {
        if (counted)
            --turns;
        const std::int32_t r = SendNext(serial, &reply, p.minReply, &kDialogueWait);
        if (r == 0)
            return std::nullopt;
        last = r;
        if (!isSilenceOrBad(r))
            return DialogueEnd{r, true};
        return std::nullopt;
    };
    auto badReply = [&] {
        clock().sleep(kAfterBadReplyMs);
        ClearPort();
        reply.clear();
        --turns;
    };
    // Silence costs no turn here, because the reply is emptied and the NEXT that follows is
    // counted. A bad answer goes through badReply; other failures end the update.
    auto exchange = [&](const frame::Bytes& out,
                        const TX_CvtWaitSettings* wait) -> std::optional<DialogueEnd> {
        const std::int32_t r =
            requestCode([&] { reply = Exchange(out.data(), out.size(), p.minReply, wait); });
        if (r == 0)
            return std::nullopt;
        last = r;
        reply.clear();
        if (r == TX_E_BAD_ANSWER)
            badReply();
        else if (r != TX_E_NO_ANSWER)
            return DialogueEnd{r, true};
        return std::nullopt;
    };
    // Without a callback nothing is ever cancelled.
    auto cancelled = [&](std::int32_t position) {
        return progress && !progress(position, total, user);
    };
    while (turns > 0) {
        if (reply.empty()) {
            if (auto end = next(true))
                return *end;
            continue;
        }
        const fw::BootReply r = fw::readBootReply(p, reply);
        if (r.kind == fw::BootReply::Boot || r.kind == fw::BootReply::AskAgain) {
            // The boot loader's own requests for NEXT cost no turn, so this counter bounds them:
            // 1000 in a row are served, and the 1001st is handled as a bad reply. Any other kind
            // of reply sets it back to 0.
            if (++repeats > kMaxRepeatsInARow) {
                repeats = 0;
                last = TX_E_BAD_ANSWER;
                badReply();
            } else if (auto end = next(false)) {
                return *end;
            }
            continue;
        }
        repeats = 0;
        std::optional<DialogueEnd> end;
        switch (r.kind) {
        case fw::BootReply::Block: {
            std::optional<frame::Bytes> data = fw::blockFrame(p, reply, r, image);
            // The end is final because a new attempt would offer the same image.
            if (!data)
                return {TX_E_FILESIZE, true};
            if (cancelled(static_cast<std::int32_t>(r.offset)))
                return {TX_S_CANCELLED, true};
            // Kept before it is sent, since a ShortBlock reply has this same frame sent again.
            previous = std::move(*data);
            end = exchange(previous, &kDialogueWait);
            break;
        }
        case fw::BootReply::ShortBlock:
            end = exchange(previous, &kDialogueWait);
            break;
        // Progress reports the full length here. The text fits its frame because UpdateCtrFirmware
        // checked its size before starting.
        case fw::BootReply::Info:
            if (cancelled(total))
                return {TX_S_CANCELLED, true};
            end = exchange(fw::infoAnswer(p, reply, text), nullptr);
            break;
        case fw::BootReply::Finished:
            // A status other than 0 fails the attempt only, so UpdateCtrFirmware may begin again.
            return {r.status == 0 ? 0 : TX_E_FAIL, false};
        default:
            last = TX_E_BAD_ANSWER;
            badReply();
        }
        if (end)
            return *end;
    }
    // The turns are used up; the last failure seen becomes the result if no attempt is left.
    return {last, false};
}

// Waits for the restart, then asks until the controller answers with at least checkMin bytes; what
// they say is not examined. With 5 checks at 19200, a silent controller takes about 1 s + 5 x (3 x
// 200 + 200) ms = 5 s before TX_E_NO_FIRMWARE_START. The caller returns that code without sending
// the image again.
std::int32_t CQConverter::CheckNewFirmware(std::uint16_t serial) {
    const fw::BootProtocol& p = bootProtocol();
    clock().sleep(kRestartMs);
    const std::uint32_t timeout = speed_ == 19200 ? 200 : 100;
    const TX_CvtWaitSettings wait{timeout, 3, nullptr, 0, 0};
    const frame::Bytes check = fw::checkRequest(p, serial);
    for (std::int32_t i = 0; i < p.checks; ++i) {
        const std::int32_t r =
            requestCode([&] { Exchange(check.data(), check.size(), p.checkMin, &wait); });
        if (r == 0)
            return 0;
        if (!isSilenceOrBad(r))
            return r;
        clock().sleep(timeout);
    }
    return TX_E_NO_FIRMWARE_START;
}

std::int32_t CQConverter::UpdateCvtFirmware(TX_ProgressProc progress, void* user,
                                            const void* buffer, std::int32_t length) {
    const std::optional<fw::ConverterImage> image =
        fw::converterImage(static_cast<const std::uint8_t*>(buffer), length);
    if (!image)
        throw tx_error(TX_E_INVALIDARG);
    Locked l(*this);
    const std::int32_t tries = waitSettings().tries;
    std::int32_t result = TX_E_FAIL; // no attempt at all
    for (std::int32_t i = 0; i < tries; ++i) {
        const DialogueEnd end = CvtUpdateAttempt(*image, progress, user);
        // Success is a final end too, so this line returns 0 as well as the failures that a retry
        // cannot cure.
        if (end.final)
            return end.code;
        // Leftovers of the failed attempt must not be read as the reply to the next start request.
        ClearPort();
        result = TX_E_BAD_ANSWER;
    }
    return result;
}

// Starts the boot loader and answers its ASK requests, each with one SLIP frame, until it asks for
// the trailer. No reply to the trailer is awaited, so success means that it was written. Silence
// or an unreadable request gives an end that is not final, and the caller may start over.
CQConverter::DialogueEnd CQConverter::CvtUpdateAttempt(const fw::ConverterImage& image,
                                                       TX_ProgressProc progress, void* user) {
    constexpr DialogueEnd again{TX_E_BAD_ANSWER, false};
    const auto total = static_cast<std::int32_t>(image.image.length);
    const frame::Bytes prog = fw::converterProg();
    const TX_CvtWaitSettings progWait{20, 10, nullptr, 0, 0};
    frame::Bytes reply;
    if (requestCode([&] { reply = Exchange(prog.data(), prog.size(), 0, &progWait); }))
        return again;
    std::string text(reply.begin(), reply.end());
    for (std::uint64_t asks = 0;; ++asks) {
        // For an image of 5000 bytes, 6001 requests are answered and the next one fails the
        // attempt.
        if (asks > image.image.length + kMaxExtraAsks)
            return again;
        const std::optional<fw::Ask> ask = fw::parseAsk(text);
        if (!ask)
            return again;
        // The trailer has a block number of its own and lies outside the image data, so it skips
        // the range check.
        const bool trailer = ask->block == fw::kTrailerBlock;
        const std::uint8_t* bytes = image.trailer;
        std::uint32_t count = image.trailerLength;
        if (!trailer) {
            const auto range = fw::askedRange(*ask, image.image.length);
            if (!range)
                return {TX_E_FILESIZE, true};
            if (progress && !progress(static_cast<std::int32_t>(range->first), total, user))
                return {TX_S_CANCELLED, true};
            bytes = image.image.data + range->first;
            count = range->second;
        }
        // SLIP escapes some byte values, so the frame can be longer than count; the write uses the
        // frame's own size.
        const frame::Bytes framed = fw::slipFrame(bytes, count);
        checkKanlo(KL_Write(port_, framed.data(), static_cast<std::uint32_t>(framed.size())));
        if (trailer) {
            if (progress && !progress(total, total, user))
                return {TX_S_CANCELLED, true};
            ClearPort();
            return {0, true};
        }
        // The boot loader asks for the next block within 2 s.
        Clock& clk = clock();
        const std::uint32_t start = clk.tick();
        text.clear();
        while (text.find("ASK") == std::string::npos) {
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
            // 0x00000100 it is 512 ms.
            const std::uint32_t elapsed = clk.tick() - start;
            if (elapsed >= kCvtNextAskMs)
                return again;
            WaitSettings ws = waitSettings();
            // Each read gets only the time that is left: after 1500 ms it may wait 500. The test
            // above keeps the difference above 0, and ws is a copy, so the converter's own
            // settings do not change.
            ws.replyTimeout = kCvtNextAskMs - elapsed;
            std::optional<frame::Bytes> read;
            if (requestCode([&] { read = readFrame(0, ws); }) || !read)
                return again;
            // Replaces the text instead of adding to it, so ASK must stand whole within one frame;
            // frames without it are dropped.
            text.assign(read->begin(), read->end());
        }
    }
}

// Needs a port name: unlike TX_Cvt_Open, a port handle alone is refused.
std::int32_t CQConverter::UpdateCvtFirmwareOnPort(std::int32_t length,
                                                  const TX_CvtOpenParams* params,
                                                  const void* buffer, TX_ProgressProc progress,
                                                  void* user) {
    if (!params || !params->portName || !buffer || length <= 0)
        throw tx_error(TX_E_INVALIDARG);
    // Only for the call: its last reference goes at the end, and the port with it.
    Ref<CQConverter> cvt = Open(*params, false, nullptr);
    return cvt->UpdateCvtFirmware(progress, user, buffer, length);
}

} // namespace telvex
