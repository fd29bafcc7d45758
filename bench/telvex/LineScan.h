// What the discovery benchmarks share, on the in-process line and on the pseudo-terminal: the
// enumeration of a converter's controllers and the address-poll cycle taken step by step.
#pragma once

#include "BenchArgs.h"
#include "Converter.h"
#include "telvex.h"

#include <cstdint>
#include <utility>

namespace bench_telvex {

// The controllers an enumeration lists; -1 when it fails.
inline int enumerated(TX_HANDLE cvt) {
    int n = 0;
    auto count = [](const TX_CtrScanInfo*, int32_t, int32_t, void* u) -> TX_BOOL {
        ++*static_cast<int*>(u);
        return 1;
    };
    return TX_Cvt_EnumControllers(cvt, count, &n, 0) == 0 ? n : -1;
}

// The last address of the poll cycles: 0 to 254, or a few in a short run.
inline std::uint32_t pollLastAddress() {
    return benchSize(254u, 15u);
}

// The converter's line scan with the benchmark taking the steps: the worker stays idle, and the
// search, asked for, finds nobody on a line whose controllers are not searchable, so the scan
// polls address after address, from 0 to pollLastAddress().
class PollSteps {
public:
    explicit PollSteps(TX_HANDLE cvt)
        : m_converter(*static_cast<telvex::CQConverter*>(static_cast<telvex::TxObject*>(cvt))) {
        TX_Cvt_SetCapture(cvt);
        TX_CvtNotifySettings s{0x1, [](int32_t, const void*, void*) {}, nullptr, 5000,
                               pollLastAddress()};
        TX_Cvt_FindNotification(cvt, &s);
    }

    // One step: its result and whether the cycle is complete with it.
    std::pair<std::int32_t, bool> step() {
        bool complete = false;
        telvex::CQConverter::Locked l(m_converter, false);
        const std::int32_t r = m_converter.ScanStep(false, false, &complete);
        return {r, complete};
    }

    // Steps to the end of the cycle; the steps that succeeded (an answer from each address).
    int cycle() {
        int found = 0;
        for (;;) {
            auto [r, complete] = step();
            found += r == 0;
            if (complete)
                return found;
        }
    }

private:
    telvex::CQConverter& m_converter;
};

} // namespace bench_telvex
