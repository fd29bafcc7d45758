#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

// A short run (BRINDOVA_BENCH_SHORT set, and not to 0, as the tests' run of every benchmark sets
// it): each benchmark once, on the smallest data, only to show that it still runs and prints its
// figures, none of which then means anything. Read from the environment, so that the
// registrations made before main can ask too.
inline bool shortRun() {
    const char* v = std::getenv("BRINDOVA_BENCH_SHORT");
    return v && *v && std::strcmp(v, "0") != 0;
}

// A benchmark's iterations, size or minimum time: `normal`, or `small` in a short run.
template <class T> T benchSize(T normal, T small) {
    return shortRun() ? small : normal;
}

// A size of a benchmark's data given on its command line as --name=value, taken out of the
// arguments before Google Benchmark reads them; `fallback` when absent or not a positive number.
inline int takeSizeArg(int& argc, char** argv, const char* name, int fallback) {
    const std::string prefix = std::string("--") + name + "=";
    int value = fallback;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            const long v = std::strtol(argv[i] + prefix.size(), nullptr, 10);
            if (v > 0)
                value = int(v);
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return value;
}
