/*
 * Keeps the shared system clock, built when system() first runs.
 */
#include "base/Clock.h"

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}
