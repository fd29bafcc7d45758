// One fuzz target per file. Built for fuzzing (TELVEX_LIBFUZZER, clang), a file is a libFuzzer
// program of its own whose seeds FuzzSeeds.cpp writes out; in every other build the targets
// register themselves, and the replay test runs each over its seeds and seeded random inputs.
//
//   TELVEX_FUZZ_SEEDS(Name) { return {"seed", ...}; }
//   TELVEX_FUZZ_TARGET(Name) { ... data, size ...; TELVEX_FUZZ_CHECK(property); return 0; }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telvex_fuzz {

using Seeds = std::vector<std::string>;
using Run = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;
    Run run;
    Seeds (*seeds)();
};

std::vector<Target>& targets();

// A property a target checks did not hold: the fuzzing run stops with the input; the replay
// reports it as a failure of the target (the result, 1).
int failed(const char* what);

struct Registration {
    Registration(const char* name, Run run, Seeds (*seeds)()) {
        targets().push_back({name, run, seeds});
    }
};

} // namespace telvex_fuzz

#ifdef TELVEX_LIBFUZZER
#define TELVEX_FUZZ_SEEDS(Name) telvex_fuzz::Seeds telvexFuzzSeeds()
#define TELVEX_FUZZ_TARGET(Name)                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define TELVEX_FUZZ_SEEDS(Name) static telvex_fuzz::Seeds Name##Seeds()
#define TELVEX_FUZZ_TARGET(Name)                                                                   \
    static int Name##Run(const std::uint8_t* data, std::size_t size);                              \
    static telvex_fuzz::Registration Name##Registration(#Name, Name##Run, Name##Seeds);            \
    static int Name##Run(const std::uint8_t* data, std::size_t size)
#endif

#define TELVEX_FUZZ_CHECK(condition)                                                               \
    do {                                                                                           \
        if (!(condition))                                                                          \
            return telvex_fuzz::failed(#condition);                                                \
    } while (0)
