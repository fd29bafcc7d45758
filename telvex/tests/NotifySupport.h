// Shared by the notification tests: a recorder of callback calls, the pump of the calling
// thread's queue, waits on real time, and the process's threads and descriptors for leak checks.
#pragma once

#include "telvex.h"
#include "winmsg/MessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

using namespace std::chrono_literals;

struct Note {
    int32_t kind = 0;
    std::vector<std::uint8_t> data;
    std::thread::id thread;
};

// Records what a callback gets, from any thread. The data length follows from the kind.
class Recorder {
public:
    explicit Recorder(bool converter = false) : converter_(converter) {}

    static void proc(int32_t kind, const void* data, void* user) {
        static_cast<Recorder*>(user)->add(kind, data);
    }

    void add(int32_t kind, const void* data) {
        Note n;
        n.kind = kind;
        n.thread = std::this_thread::get_id();
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        if (bytes)
            n.data.assign(bytes, bytes + lengthOf(kind));
        std::lock_guard g(mutex_);
        notes_.push_back(std::move(n));
        changed_.notify_all();
    }

    std::vector<Note> notes() const {
        std::lock_guard g(mutex_);
        return notes_;
    }
    void clear() {
        std::lock_guard g(mutex_);
        notes_.clear();
    }
    std::size_t count(int32_t kind) const {
        std::lock_guard g(mutex_);
        std::size_t n = 0;
        for (const auto& note : notes_)
            n += note.kind == kind;
        return n;
    }
    std::size_t size() const {
        std::lock_guard g(mutex_);
        return notes_.size();
    }
    // Waits (real time) until `count` notes of the kind came; false when they did not.
    bool waitFor(int32_t kind, std::size_t count, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock g(mutex_);
        return changed_.wait_for(g, limit, [&] {
            std::size_t n = 0;
            for (const auto& note : notes_)
                n += note.kind == kind;
            return n >= count;
        });
    }
    // The data of the last note of a kind as a record.
    template <class T> T last(int32_t kind) const {
        T out{};
        std::lock_guard g(mutex_);
        for (const auto& note : notes_)
            if (note.kind == kind && note.data.size() >= sizeof out)
                std::memcpy(&out, note.data.data(), sizeof out);
        return out;
    }

private:
    std::size_t lengthOf(int32_t kind) const {
        if (converter_)
            return kind == 3 ? 34 : kind == 4 ? 4 : 26;
        switch (kind) {
        case 1:
            return sizeof(TX_CtrNewEvents);
        case 2:
            return 8;
        case 3:
            return 12;
        case 4:
            return 1;
        default:
            return 4;
        }
    }

    bool converter_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Note> notes_;
};

// Takes steps until the condition holds, for a real time at most.
inline bool until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                  const std::function<void()>& step) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        step();
    }
    return true;
}

// Waits on real time until the condition holds.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = 3000ms) {
    return until(condition, limit, [] { std::this_thread::sleep_for(1ms); });
}

// Pumps the calling thread's message queue, as the program's loop does, until the condition
// holds.
inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = 3000ms) {
    return until(condition, limit, [] {
        if (winmsg::waitMessage(5))
            winmsg::processMessages();
    });
}

inline void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
}

inline std::size_t entriesIn(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// Threads, open descriptors and message windows of the process.
struct ProcessUse {
    std::size_t threads = entriesIn("/proc/self/task");
    std::size_t fds = entriesIn("/proc/self/fd");
    std::size_t windows = winmsg::windowCount();
    // Nothing more than at `start` (a thread that ended just before may still have been listed).
    bool within(const ProcessUse& start) const {
        return threads <= start.threads && fds <= start.fds && windows == start.windows;
    }
};

// The use before a test: after one thread has come and gone, so that a sanitizer's own helper
// thread, started with the process's first thread, is already counted.
inline ProcessUse baseProcessUse() {
    static const bool threadSeen = (std::thread([] {}).join(), true);
    (void)threadSeen;
    return ProcessUse{};
}

inline std::ostream& operator<<(std::ostream& out, const ProcessUse& u) {
    out << u.threads << " threads, " << u.fds << " descriptors (";
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        out << ' ' << e.path().filename().string() << '>'
            << std::filesystem::read_symlink(e.path(), ignored).string();
    }
    return out << "), " << u.windows << " windows";
}

} // namespace testing_support
