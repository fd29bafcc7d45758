// Virtual time for one fuzz input: no wait of the code under test costs real time, and the
// library's clock is the system clock again afterwards.
#pragma once

#include "Sync.h"

namespace telvex_fuzz {

class VirtualTimeScope {
public:
    VirtualTimeScope() { telvex::setClock(&clock_); }
    ~VirtualTimeScope() { telvex::setClock(nullptr); }
    VirtualTimeScope(const VirtualTimeScope&) = delete;
    VirtualTimeScope& operator=(const VirtualTimeScope&) = delete;

private:
    telvex::VirtualClock clock_;
};

} // namespace telvex_fuzz
