/*
 * Plays the device side of two firmware uploads. CtrBootLoader is polled: prog() starts it, next()
 * repeats the outstanding request or makes a new one, data() and information() accept an answer
 * only if it matches that request, and check() tells when the restart after Finished is over.
 * CvtBootLoader takes a byte stream: receive() cuts it into frames, frameDone() decodes and stores
 * them, and ask() words the next request. Settings made by a test add silences, repeats and wrong
 * requests to either dialogue.
 */
#include "BootLoaders.h"

#include <algorithm>
#include <cstdio>

namespace emu {

namespace {
constexpr std::uint8_t kEnd = 0xC0, kEscape = 0xDB, kEscEnd = 0xDC, kEscEscape = 0xDD;
constexpr std::uint32_t kTrailerBlock = 999;
} // namespace

// With progAfter at 2 the third call starts the loader; a negative value means it does not start.
// Calls while it runs are only counted.
void CtrBootLoader::prog() {
    ++progs;
    if (running || progAfter < 0 || progs <= progAfter)
        return;
    // A new start: the dialogue begins again.
    running = true;
    // The request counter and the block count are not reset, so numbering continues across
    // restarts.
    finished = false;
    received.clear();
    infoSeen.clear();
    checks = 0;
    checksAfterRestart_ = 0;
    bootSent_ = false;
    current_.reset();
}

std::optional<BootAnswer> CtrBootLoader::next() {
    if (!running)
        return std::nullopt;
    ++nexts;
    if (silentNexts > 0) {
        --silentNexts;
        return std::nullopt;
    }
    if (bootFirst && !bootSent_) {
        bootSent_ = true;
        return BootAnswer{BootAnswer::Boot};
    }
    if (stuckBoot > 0) {
        --stuckBoot;
        return BootAnswer{BootAnswer::Boot};
    }
    if (current_)
        return current_; // asked again: the same request
    return request();
}

// The offset is simply the number of bytes received so far. The counter advances even when the
// loader then stays silent.
std::optional<BootAnswer> CtrBootLoader::request() {
    const auto offset = static_cast<std::uint32_t>(received.size());
    BootAnswer a;
    a.counter = ++counter_;
    if (offset < expected.size()) {
        const int k = blocksAsked_;
        if (silentFrom >= 0 && k >= silentFrom)
            return std::nullopt;
        // Neither current_ nor the block count is set here, so the next poll asks for the same
        // offset under a new counter.
        if (k == askAgainAt && !askedAgain_) {
            askedAgain_ = true;
            return BootAnswer{BootAnswer::AskAgain, a.counter};
        }
        ++blocksAsked_;
        a.kind = BootAnswer::Block;
        a.offset = offset;
        a.length =
            static_cast<std::uint8_t>(std::min<std::size_t>(block, expected.size() - offset));
        if (pastEnd && offset + a.length == expected.size())
            a.length = static_cast<std::uint8_t>(a.length + 1);
        // The complete request is stored as current_, and only the reply sent now is marked short;
        // the next poll repeats it properly.
        if (k == shortAt && !shortSent_) {
            shortSent_ = true;
            --blocksAsked_;
            current_ = a;
            BootAnswer s = a;
            s.kind = BootAnswer::ShortBlock;
            return s;
        }
    } else if (!info.empty() && infoSeen.empty()) {
        a.kind = BootAnswer::Info;
    } else {
        a.kind = BootAnswer::Finished;
        a.status = received == expected && infoSeen == info ? 0 : 1;
        finished = true;
        running = false;
        finishedAt_ = clock ? clock() : 0;
        current_.reset();
        return a;
    }
    current_ = a;
    return a;
}

std::optional<BootAnswer> CtrBootLoader::data(std::uint16_t counter, std::uint32_t offset,
                                              std::uint8_t length, const Bytes& bytes) {
    if (!running || !current_ || current_->kind != BootAnswer::Block)
        return std::nullopt;
    // Nothing is stored on a mismatch, and the same request goes out again.
    if (counter != current_->counter || offset != current_->offset || length != current_->length ||
        bytes.size() != length)
        return current_; // not the block asked: ask again
    ++dataFrames;
    received.insert(received.end(), bytes.begin(), bytes.end());
    current_.reset();
    // dataFrames was just raised, so the index is zero-based. The bytes are already stored, and
    // the next poll moves on to a new request.
    if (dataFrames - 1 == badAt)
        return BootAnswer{BootAnswer::Bad, counter_};
    if (dataFrames - 1 == shortReplyAt)
        return BootAnswer{BootAnswer::Short, counter_};
    return request();
}

std::optional<BootAnswer> CtrBootLoader::information(std::uint16_t counter,
                                                     const std::string& text) {
    if (!running || !current_ || current_->kind != BootAnswer::Info || counter != current_->counter)
        return std::nullopt;
    // An empty text leaves infoSeen empty, so request() asks for the information again.
    infoSeen = text;
    current_.reset();
    return request();
}

// With checksIgnored at 2 the third check after the restart time succeeds; a negative value never
// does. Without a clock there is no restart time to wait for.
bool CtrBootLoader::check() {
    if (!finished)
        return false;
    ++checks;
    if (clock && clock() - finishedAt_ < restartMs)
        return false; // still restarting
    ++checksAfterRestart_;
    return checksIgnored >= 0 && checksAfterRestart_ > checksIgnored;
}

namespace {
// Lowest byte first: 0x1234 is appended as 34 12 00 00.
void putLength(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
} // namespace

// The size includes the four length bytes at the end. Writing i + 4 < size avoids an unsigned
// underflow for sizes below 4.
Bytes sampleControllerImage(std::uint32_t size) {
    Bytes b;
    for (std::uint32_t i = 0; i + 4 < size; ++i)
        b.push_back(static_cast<std::uint8_t>(i * 7 + (i >> 8))); // 0xC0, 0xDB and the rest
    putLength(b, size);
    return b;
}

SampleConverterImage sampleConverterImage(std::uint32_t body, std::uint32_t trailer) {
    SampleConverterImage s;
    for (std::uint32_t i = 0; i < body; ++i)
        s.buffer.push_back(static_cast<std::uint8_t>(i * 13 + 0xC0));
    for (std::uint32_t i = 0; i < trailer; ++i)
        s.trailer.push_back(static_cast<std::uint8_t>(0xDB - i));
    s.buffer.insert(s.buffer.end(), s.trailer.begin(), s.trailer.end());
    putLength(s.buffer, trailer);
    // The total counts both length fields: body 100 and trailer 10 give 118.
    putLength(s.buffer, body + trailer + 8);
    return s;
}

// The end byte must be present and be the last one; a lone 0xC0 decodes to empty data, which
// differs from no result.
std::optional<Bytes> slipDecode(const Bytes& framed) {
    Bytes out;
    for (std::size_t i = 0; i < framed.size(); ++i) {
        const std::uint8_t b = framed[i];
        if (b == kEnd)
            return i + 1 == framed.size() ? std::optional<Bytes>(out) : std::nullopt;
        if (b != kEscape) {
            out.push_back(b);
            continue;
        }
        if (++i >= framed.size())
            return std::nullopt;
        if (framed[i] == kEscEnd)
            out.push_back(kEnd);
        else if (framed[i] == kEscEscape)
            out.push_back(kEscape);
        else
            return std::nullopt;
    }
    return std::nullopt;
}

std::string CvtBootLoader::ask() {
    if (silentAfter >= 0 && blocks_ >= silentAfter)
        return {};
    // Rounds up: 1000 bytes in blocks of 256 make 4. A zero block size gives no blocks, so the
    // trailer is asked at once.
    const std::uint32_t count =
        block ? static_cast<std::uint32_t>((expected.size() + block - 1) / block) : 0;
    char line[48];
    if (stuck)
        std::snprintf(line, sizeof line, "ASK%X 0\r\n", block);
    else if (outOfRange && blocks_ == 0)
        std::snprintf(line, sizeof line, "ASK%X %u\r\n", block, count);
    else if (nextBlock_ < count)
        std::snprintf(line, sizeof line, "ASK%X %u\r\n", block, nextBlock_);
    else
        std::snprintf(line, sizeof line, "ASK%X %u\r\n",
                      static_cast<unsigned>(expectedTrailer.size()), kTrailerBlock);
    return line;
}

std::string CvtBootLoader::start() {
    ++progs;
    active = true;
    done = false;
    nextBlock_ = 0;
    blocks_ = 0;
    // Sized in advance because blocks are copied to their offsets.
    received.assign(expected.size(), 0);
    trailer.clear();
    frame_.clear();
    return ask();
}

std::string CvtBootLoader::frameDone(const Bytes& framed) {
    std::optional<Bytes> data = slipDecode(framed);
    // A frame that failed to decode compares unequal and falls through to the rejection below.
    if (data == Bytes{'P', 'R', 'O', 'G'})
        return start(); // the host starts over
    const std::uint32_t count =
        block ? static_cast<std::uint32_t>((expected.size() + block - 1) / block) : 0;
    if (!data) {
        ++rejectedFrames;
        return ask();
    }
    if (stuck)
        return ask();          // never further than the first block
    if (nextBlock_ >= count) { // the trailer
        trailer = *data;
        done = true;
        active = false;
        return {};
    }
    const std::size_t offset = static_cast<std::size_t>(nextBlock_) * block;
    // The last block may be shorter: 1000 bytes in blocks of 256 leave 232 for it.
    if (data->size() != std::min<std::size_t>(block, expected.size() - offset)) {
        ++rejectedFrames;
        return ask();
    }
    std::copy(data->begin(), data->end(), received.begin() + static_cast<std::ptrdiff_t>(offset));
    ++nextBlock_;
    ++blocks_;
    return ask();
}

// An unfinished frame stays in frame_ between calls, so the input may be split anywhere. Once the
// trailer clears active, the remaining bytes are ignored.
std::string CvtBootLoader::receive(const std::uint8_t* bytes, std::size_t length) {
    std::string replies;
    for (std::size_t i = 0; i < length && active; ++i) {
        if (frame_.empty() && bytes[i] == '\r')
            continue; // the line end after "PROG" C0
        frame_.push_back(bytes[i]);
        if (bytes[i] == kEnd) {
            Bytes framed;
            framed.swap(frame_);
            replies += frameDone(framed);
        }
    }
    return replies;
}

} // namespace emu
