#pragma once

#include <QDateTime>
#include <cstdint>

// The one source of "now" for the program's rules, devices and windows: each takes a
// `const Clock*` (null means the system clock) so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The system clock, shared.
    static const Clock& system();
    // The reading of `clock`, or of the system clock when it is null.
    static QDateTime now(const Clock* clock) { return (clock ? *clock : system()).now(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that shows what it was set to.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime t = {}) : m_t(std::move(t)) {}
    void set(QDateTime t) { m_t = std::move(t); }
    void advanceSeconds(int64_t s) { m_t = m_t.addSecs(s); }
    QDateTime now() const override { return m_t; }

private:
    QDateTime m_t;
};
